/*
 * Keeps a symbol name and a tint and hands both to SymbolImage when painting; each setter
 * schedules the repaint that makes its change visible.
 */
#include "Player/ui/SymbolIconView.h"

#include "Controls/ui/SymbolImage.h"

#include <QPainter>

SymbolIconView::SymbolIconView(QWidget* parent)
    : QWidget(parent) {}

void SymbolIconView::setSymbolName(const QString& name) {
    m_symbol = name;
    update();
}

void SymbolIconView::setTint(const QColor& tint) {
    m_tint = tint;
    update();
}

void SymbolIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolImage::paint(painter, m_symbol, QRectF(rect()), m_tint);
}
