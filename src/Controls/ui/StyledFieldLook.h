#pragma once

#include <QColor>

class QLineEdit;

// The flat look of build mode's fields: a faint separator-coloured fill, a 1 px rounded border that
// turns to the accent colour while the field has focus, centred text inset 4 px by 2 px.
namespace StyledFieldLook {

// How a field warns: not at all, with a 2 px red border, or with a red border and red text.
enum class Alert { none, border, borderAndText };

QColor restBorderColor();
QColor focusedBorderColor();
void apply(QLineEdit& field, bool focused, Alert alert = Alert::none);

} // namespace StyledFieldLook
