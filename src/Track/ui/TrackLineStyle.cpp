#include "Track/ui/TrackLineStyle.h"

#include "Utilities/SystemColors.h"
#include "Utilities/ui/WidgetFill.h"

#include <QPalette>
#include <QWidget>

namespace TrackLineStyle {
namespace {} // namespace

QColor rowAreaSeparatorColor() {
    return QColor::fromRgbF(0.28f, 0.28f, 0.28f, 1.0f);
}

QColor universalSeparatorColor() {
    return SystemColors::color(SystemColors::Name::separator);
}

QWidget* createRowAreaSeparator(QWidget* parent) {
    return WidgetFill::filledView(parent, rowAreaSeparatorColor());
}

QWidget* createUniversalSeparator(QWidget* parent) {
    return WidgetFill::filledView(parent, universalSeparatorColor());
}

} // namespace TrackLineStyle
