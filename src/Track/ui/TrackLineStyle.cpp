#include "Track/ui/TrackLineStyle.h"

#include "Utilities/SystemColors.h"

#include <QPalette>
#include <QWidget>

namespace TrackLineStyle {
namespace {
QWidget* line(QWidget* parent, const QColor& color) {
    auto* view = new QWidget(parent);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}
} // namespace

QColor rowAreaSeparatorColor() {
    return QColor::fromRgbF(0.28f, 0.28f, 0.28f, 1.0f);
}

QColor universalSeparatorColor() {
    return SystemColors::color(SystemColors::Name::separator);
}

QWidget* createRowAreaSeparator(QWidget* parent) {
    return line(parent, rowAreaSeparatorColor());
}

QWidget* createUniversalSeparator(QWidget* parent) {
    return line(parent, universalSeparatorColor());
}

} // namespace TrackLineStyle
