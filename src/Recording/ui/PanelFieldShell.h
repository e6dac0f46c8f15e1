#pragma once

#include <QString>

class FieldShellView;
class QLineEdit;
class QWidget;

// The text fields of the live-source panel: a borderless 13-pixel field in a rounded shell whose
// border shows the field's focus, and the labelled rows of the feed editor. Main thread.
namespace PanelFieldShell {

// Styles `field` (no frame or background of its own, `placeholder`) and wraps it in a new shell of
// `width` × `height` that follows the field's focus.
FieldShellView* wrap(QLineEdit* field, const QString& placeholder, int width, int height);

// A row of `width`: the title right-aligned in a 74-point column, then the shell (`width` - 84 wide).
QWidget* labelledRow(const QString& title, QWidget* shell, int width, QWidget* parent);

inline constexpr int kTitleWidth = 74;
inline constexpr int kRowSpacing = 10;

} // namespace PanelFieldShell
