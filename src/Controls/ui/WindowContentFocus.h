#pragma once

class QWidget;

// Keyboard focus at the window level: after a control has done its job, keys go back to the
// window's content (its central widget, or the window itself) rather than staying in the control.
namespace WindowContentFocus {

// Gives focus to the content of `widget`'s window. Does nothing when `widget` is itself a window
// without content (a control shown on its own).
void focusContent(QWidget* widget);

// Leaves `widget`'s window with no focused widget.
void clearFocus(QWidget* widget);

} // namespace WindowContentFocus
