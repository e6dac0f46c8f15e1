/*
 * Keeps a line edit's look in step with focus and alert: focus events and setAlertLook() all end
 * in setFocusedLook(), which restyles the field and records the border colour.
 */
#include "Controls/ui/CustomStyledTextField.h"

#include "Controls/ui/StyledFieldLook.h"
#include "Utilities/SystemColors.h"

#include <QFocusEvent>
#include <QPointer>
#include <QTimer>

CustomStyledTextField::CustomStyledTextField(QWidget* parent)
    : QLineEdit(parent) {
    setFocusedLook(false);
}

void CustomStyledTextField::setFocusedLook(bool focused) {
    StyledFieldLook::apply(*this, focused, m_alert);
    // An alert outranks focus, so the recorded border stays red whether or not the field is
    // focused.
    if (m_alert != StyledFieldLook::Alert::none) {
        m_borderColor = SystemColors::red();
    } else {
        m_borderColor = focused ? StyledFieldLook::focusedBorderColor() : StyledFieldLook::restBorderColor();
    }
}

void CustomStyledTextField::setAlertLook(StyledFieldLook::Alert alert) {
    if (alert == m_alert) {
        return;
    }
    m_alert = alert;
    // Reapplies with the present focus, so clearing an alert returns to the right look.
    setFocusedLook(hasFocus());
}

void CustomStyledTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    setFocusedLook(true);
    // After the click that gave focus has placed the caret, select the whole text.
    QTimer::singleShot(0, this, [field = QPointer<CustomStyledTextField>(this)] {
        // Focus may have moved on before the timer fires.
        if (field && field->hasFocus() && !field->text().isEmpty()) {
            field->selectAll();
        }
    });
}

void CustomStyledTextField::focusOutEvent(QFocusEvent* event) {
    setFocusedLook(false);
    QLineEdit::focusOutEvent(event);
}
