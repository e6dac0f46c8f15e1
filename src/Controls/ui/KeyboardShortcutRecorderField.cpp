/*
 * Turns key presses in a read-only line edit into a stored shortcut text. Focus or a click starts
 * the recording and saves the present value; keyPressEvent then puts each key through a fixed
 * series of tests before finishRecording() stores the result and tells the owner. A refused key
 * ends in refuse(), which puts the saved value back. The alerts run modally inside the key
 * handler, so focus can leave and return in the middle of it; the focus handlers therefore leave
 * the recording state alone when the cause is window activation or a popup.
 */
#include "Controls/ui/KeyboardShortcutRecorderField.h"

#include "Controls/ReservedKeyboardShortcuts.h"
#include "Controls/ShortcutText.h"
#include "Controls/ui/StyledFieldLook.h"
#include "Platform/KeyCodes.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Keys that keep their usual meaning in the field: Tab moves focus, Return and Escape go to the
// dialog.
bool passesThrough(const QKeyEvent* event) {
    const auto code = Platform::KeyCodes::macKeyCode(event->key(), event->modifiers());
    using namespace Platform::KeyCodes;
    return code && (*code == kTab || *code == kReturn || *code == kKeypadEnter || *code == kEscape);
}

// Ctrl+A selects the field's text, as in every text field: it is never taken for the shortcut.
bool selectsAll(const QKeyEvent* event) {
    return event->matches(QKeySequence::SelectAll);
}

bool clearsShortcut(const QKeyEvent* event) {
    const auto code = Platform::KeyCodes::macKeyCode(event->key(), event->modifiers());
    return code && (*code == Platform::KeyCodes::kDelete || *code == Platform::KeyCodes::kForwardDelete);
}

// A modal dialog taking activation is not the field losing focus.
bool isWindowActivationChange(const QFocusEvent* event) {
    return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

} // namespace

KeyboardShortcutRecorderField::KeyboardShortcutRecorderField(QWidget* parent)
    : QLineEdit(parent) {
    setFocusedLook(false);
    setPlaceholderText(QStringLiteral("click..."));
    // Read-only keeps QLineEdit from inserting typed characters, while key events still arrive
    // here; the text changes through setShortcut().
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::StrongFocus);
}

void KeyboardShortcutRecorderField::setFocusedLook(bool focused) {
    StyledFieldLook::apply(*this, focused);
    m_borderColor = focused ? StyledFieldLook::focusedBorderColor() : StyledFieldLook::restBorderColor();
}

// Calls no callback and leaves m_originalValue alone, so a refusal during a recording still goes
// back to the value saved at its start.
void KeyboardShortcutRecorderField::setShortcut(const QString& shortcut) {
    m_shortcut = shortcut;
    setText(ShortcutText::displayText(shortcut));
}

void KeyboardShortcutRecorderField::resetRecorderState() {
    if (m_isRecording) {
        setShortcut(m_originalValue);
    }
    m_isRecording = false;
    setShortcut(QString());
}

void KeyboardShortcutRecorderField::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // When the click itself brings the focus, focusInEvent starts the recording; this branch
    // covers a field that already has it.
    if (hasFocus() && !m_isRecording) {
        // A click starts recording also when the field kept focus after a refused shortcut.
        m_originalValue = m_shortcut;
        m_isRecording = true;
        return;
    }
    setFocus(Qt::MouseFocusReason);
}

void KeyboardShortcutRecorderField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // QLineEdit selects the whole text when focus comes by Tab, so the selection is removed after
    // the base call, not before it.
    deselect();
    setFocusedLook(true);
    // Focus that returns during a recording must not save again: m_originalValue has to stay the
    // value from the start of that recording.
    if (!m_isRecording && !isWindowActivationChange(event)) {
        m_originalValue = m_shortcut;
        m_isRecording = true;
    }
}

void KeyboardShortcutRecorderField::focusOutEvent(QFocusEvent* event) {
    // Recording survives an alert taking activation, but moving to another field ends it. The
    // focused look goes in both cases.
    if (!isWindowActivationChange(event)) {
        m_isRecording = false;
    }
    setFocusedLook(false);
    QLineEdit::focusOutEvent(event);
}

bool KeyboardShortcutRecorderField::event(QEvent* event) {
    // While recording, every key is the field's, and Ctrl+A always is: no menu or window shortcut
    // may take it first.
    if (event->type() == QEvent::ShortcutOverride &&
        (m_isRecording || selectsAll(static_cast<QKeyEvent*>(event)))) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (!passesThrough(keyEvent)) {
            // An accepted override makes Qt deliver the key to this field as an ordinary key press
            // instead of firing the action bound to it.
            keyEvent->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

// The order of the tests matters. Pass-through keys come first, so they can't be recorded; select
// all and clearing come before the recording test, so they also work when no recording runs.
void KeyboardShortcutRecorderField::keyPressEvent(QKeyEvent* event) {
    if (passesThrough(event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (selectsAll(event)) {
        selectAll();
        return;
    }
    if (clearsShortcut(event)) {
        setShortcut(QString());
        // Without this, a key refused later in the same recording would bring the cleared shortcut
        // back.
        m_originalValue.clear();
        if (onShortcutRecorded) {
            onShortcutRecorded(QString());
        }
        return;
    }
    if (!m_isRecording) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (ShortcutText::isModifierKey(event->key())) {
        return; // a modifier alone records nothing; the key that follows it does
    }
    const auto code = Platform::KeyCodes::macKeyCode(event->key(), event->modifiers());
    // Both reserved tests come before the conflict test, so the user is never offered to reassign
    // a shortcut that the program keeps for itself.
    if (code && ReservedKeyboardShortcuts::reservedKeyCodes().contains(*code)) {
        showReservedKeyAlert();
        return;
    }
    const QString shortcut = ShortcutText::fromKey(event->key(), event->modifiers());
    if (ReservedKeyboardShortcuts::isReserved(shortcut)) {
        showReservedShortcutAlert(shortcut);
        return;
    }
    if (onShortcutConflict && onShortcutConflict(shortcut)) {
        showShortcutConflictDialog(shortcut);
        return;
    }
    finishRecording(shortcut);
}

void KeyboardShortcutRecorderField::finishRecording(const QString& shortcut) {
    setShortcut(shortcut);
    if (onShortcutRecorded) {
        onShortcutRecorded(shortcut);
    }
    // While the field keeps focus the next key press replaces the shortcut again.
    if (window()->focusWidget() == this) {
        // focusWidget() still names this field while its window is inactive, as it can be just
        // after an alert, when hasFocus() would be false. The new value becomes the one to fall
        // back on: record "cmd+shift+k", press a reserved key next, and "cmd+shift+k" returns.
        m_originalValue = shortcut;
    } else {
        m_isRecording = false;
    }
}

// Recording stops even if the field keeps focus, so further keys record nothing until a click or a
// new focus. The owner isn't called, since its value hasn't changed.
void KeyboardShortcutRecorderField::refuse() {
    m_isRecording = false;
    setShortcut(m_originalValue);
}

void KeyboardShortcutRecorderField::showReservedKeyAlert() {
    presentAlert({QStringLiteral("Reserved Shortcut"),
                  QStringLiteral("This key is reserved for Zentu controls. Please choose another shortcut."),
                  {QStringLiteral("OK")}});
    refuse();
}

void KeyboardShortcutRecorderField::showReservedShortcutAlert(const QString& shortcut) {
    presentAlert({QStringLiteral("Reserved Shortcut"),
                  QStringLiteral("This shortcut is reserved for ") +
                      ReservedKeyboardShortcuts::descriptionForReservedShortcut(shortcut) +
                      QStringLiteral(". Please choose another."),
                  {QStringLiteral("OK")}});
    refuse();
}

void KeyboardShortcutRecorderField::showShortcutConflictDialog(const QString& shortcut) {
    const int answer = presentAlert({QStringLiteral("Shortcut Conflict"),
                                     QStringLiteral("The shortcut '") + ShortcutText::displayText(shortcut) +
                                         QStringLiteral("' is already in use. Do you want to reassign it?"),
                                     {QStringLiteral("Reassign Shortcut"), QStringLiteral("Cancel")}});
    // Index 0 is the reassign button; any other answer, -1 included, refuses. A reassigned
    // shortcut is reported just like a free one, so nothing here takes it from its earlier holder.
    if (answer == 0) {
        finishRecording(shortcut);
    } else {
        refuse();
    }
}

int KeyboardShortcutRecorderField::presentAlert(const Alert& alert) {
    if (alertPresenter) {
        return alertPresenter(alert);
    }
    QMessageBox box(QMessageBox::Warning, alert.message, alert.message);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(alert.informativeText);
    box.setWindowModality(Qt::ApplicationModal);
    QList<QAbstractButton*> buttons;
    for (const QString& title : alert.buttons) {
        // The first title gets the accept role and the others the reject role. With two buttons,
        // Escape therefore counts as the second one, and the answer is 1.
        buttons << box.addButton(title,
                                 buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    }
    if (!buttons.isEmpty()) {
        box.setDefaultButton(static_cast<QPushButton*>(buttons.first()));
    }
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}
