#include "Controls/ui/ClosureMenuItem.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

// The partial check mark: a short horizontal bar in the text colour, where a tick would be. Menus
// draw an entry's icon in the check column, and greyed when the entry is disabled.
QIcon mixedStateMark() {
    constexpr int kSize = 16;
    constexpr qreal kScale = 2; // drawn at twice the size, so it stays sharp on dense screens
    QPixmap pixmap(static_cast<int>(kSize * kScale), static_cast<int>(kSize * kScale));
    pixmap.setDevicePixelRatio(kScale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRectF(4, 7, 8, 2), QGuiApplication::palette().color(QPalette::WindowText));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

ClosureMenuItem::ClosureMenuItem(const QString& title, Qt::CheckState state, std::function<void()> handler,
                                 QObject* parent)
    : QAction(title, parent)
    , handler(std::move(handler))
    , m_state(state) {
    // A ticked entry shows a tick and a mixed one a dash; the mark is the owner's to set, never
    // toggled by a click.
    setCheckable(state == Qt::Checked);
    setChecked(state == Qt::Checked);
    if (state == Qt::PartiallyChecked) {
        setIcon(mixedStateMark());
        setIconVisibleInMenu(true);
    }
    connect(this, &QAction::triggered, this, [this] {
        setChecked(m_state == Qt::Checked);
        fire();
    });
}

void ClosureMenuItem::fire() {
    if (handler) {
        handler();
    }
}
