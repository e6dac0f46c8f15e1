#pragma once

#include <QColor>

class QWidget;

// The fill of a timeline row, derived from the row's colour.
namespace TrackRowStyling {
// The row colour's lighter shade; blended 22 % toward the surface grey when the row is not selected.
QColor rowFill(const QColor& color, bool isSelected);
// Paints `row`'s background with rowFill; a null widget is left alone.
void applyRowFill(QWidget* row, const QColor& color, bool isSelected);
} // namespace TrackRowStyling
