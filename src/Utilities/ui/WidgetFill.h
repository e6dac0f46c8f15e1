#pragma once

class QColor;
class QWidget;

// Widgets painted in one colour through their palette's Window role. Main thread.
namespace WidgetFill {

// Fills the widget's whole background with `color`.
void fillBackground(QWidget* widget, const QColor& color);

// A plain child of `parent` filled with `color` that lets the pointer through to what lies under
// it: separator lines, track bars and playhead markers.
QWidget* filledView(QWidget* parent, const QColor& color);

} // namespace WidgetFill
