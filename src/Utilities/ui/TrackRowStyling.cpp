/*
 * Derives a timeline row's fill from its colour and applies it through the widget's palette.
 */
#include "Utilities/ui/TrackRowStyling.h"

#include "Utilities/AppColors.h"
#include "Utilities/ColorShades.h"

#include <QPalette>
#include <QWidget>

namespace TrackRowStyling {
namespace {
constexpr float kUnselectedBlend = 0.22f;

// Mixes each channel linearly, alpha included: 1.0 toward 0.5 at 0.22 gives 0.78 + 0.11 = 0.89.
QColor blend(const QColor& from, const QColor& to, float fraction) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const auto mix = [fraction](float x, float y) { return x * (1 - fraction) + y * fraction; };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}
} // namespace

QColor rowFill(const QColor& color, bool isSelected) {
    const QColor fill = ColorShades::lighterShade(color);
    return isSelected ? fill : blend(fill, AppColors::surface(), kUnselectedBlend);
}

void applyRowFill(QWidget* row, const QColor& color, bool isSelected) {
    if (!row) {
        return;
    }
    // Working on a copy of the current palette keeps the row's other colour roles.
    QPalette palette = row->palette();
    palette.setColor(QPalette::Window, rowFill(color, isSelected));
    row->setPalette(palette);
    // Qt fills a child widget with its Window colour only when this is on.
    row->setAutoFillBackground(true);
}

} // namespace TrackRowStyling
