#pragma once

#include <QColor>

class QWidget;

// The two hairlines of the timeline and stack panes: the opaque grey between rows and under the row
// labels, and the system separator between the panes' parts. Callers place and size the lines.
namespace TrackLineStyle {

QColor rowAreaSeparatorColor();
QColor universalSeparatorColor();
QWidget* createRowAreaSeparator(QWidget* parent = nullptr);
QWidget* createUniversalSeparator(QWidget* parent = nullptr);

} // namespace TrackLineStyle
