/*
 * Sends cut, copy, paste and select-all commands to the text widget that has the keyboard focus,
 * and claims plain typing keys for it ahead of the menu. perform() looks the widget up through
 * current() on each call and reduces it to a line edit, a QTextEdit or a QPlainTextEdit. The key
 * guard's event filter asks the same current(), so commands and typing agree on what counts as a
 * text field. Nothing is remembered between calls.
 */
#include "App/TextResponder.h"

#include "App/MainMenuModel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace TextResponder {
namespace {

QLineEdit* spinBoxEditor(QWidget* widget) {
    auto* spinBox = qobject_cast<QAbstractSpinBox*>(widget);
    return spinBox != nullptr ? spinBox->findChild<QLineEdit*>() : nullptr;
}

} // namespace

bool isTextResponder(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

QWidget* current() {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        return nullptr;
    }
    // The line edit inside a spin box has the focus: its spin box is the responder.
    if (auto* spinBox = qobject_cast<QAbstractSpinBox*>(focus->parentWidget())) {
        return spinBox;
    }
    return isTextResponder(focus) ? focus : nullptr;
}

bool perform(const QString& action) {
    QWidget* responder = current();
    if (responder == nullptr) {
        return false;
    }
    // A spin box is no QLineEdit, so its inner editor is looked up next; for the two multi-line
    // editors both lookups give null and the later branches take over.
    QLineEdit* line = qobject_cast<QLineEdit*>(responder);
    if (line == nullptr) {
        line = spinBoxEditor(responder);
    }
    const bool cut = action == QLatin1String("cutTagSelection");
    const bool copy = action == QLatin1String("copyTagSelection");
    const bool paste = action == QLatin1String("pasteTagSelection");
    const bool selectAll = action == QLatin1String("selectAllOrTagSelection");
    if (line != nullptr) {
        // Refused up front because cut() and paste() report nothing back; copy and select all
        // still work in a read-only field.
        if ((cut || paste) && line->isReadOnly()) {
            return false;
        }
        // An unknown action name runs void() here, and the return below then yields false.
        cut         ? line->cut()
        : copy      ? line->copy()
        : paste     ? line->paste()
        : selectAll ? line->selectAll()
                    : void();
        return cut || copy || paste || selectAll;
    }
    if (auto* text = qobject_cast<QTextEdit*>(responder)) {
        if ((cut || paste) && text->isReadOnly()) {
            return false;
        }
        cut         ? text->cut()
        : copy      ? text->copy()
        : paste     ? text->paste()
        : selectAll ? text->selectAll()
                    : void();
        return cut || copy || paste || selectAll;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(responder)) {
        if ((cut || paste) && plain->isReadOnly()) {
            return false;
        }
        cut         ? plain->cut()
        : copy      ? plain->copy()
        : paste     ? plain->paste()
        : selectAll ? plain->selectAll()
                    : void();
        return cut || copy || paste || selectAll;
    }
    // Reached by a spin box in which no line edit was found.
    return false;
}

} // namespace TextResponder

TextFieldKeyGuard::TextFieldKeyGuard(QObject* parent)
    : QObject(parent) {}

bool TextFieldKeyGuard::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends ShortcutOverride before it tries shortcuts; accepting it turns the key into an
    // ordinary key press for the focused widget.
    if (event->type() == QEvent::ShortcutOverride && TextResponder::current() != nullptr) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers held =
            key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (held == Qt::NoModifier) {
            const QKeySequence pressed(key->keyCombination());
            // Qt reports Shift+Tab as Key_Backtab, which would not equal a menu key stored as
            // Shift+Tab, so that spelling is built for the comparison too.
            const QKeySequence backtabAsTab(
                QKeyCombination(key->modifiers() & Qt::ShiftModifier, Qt::Key_Tab));
            for (const MainMenuItem* item : MainMenuModel::commandItems()) {
                if (item->takesTypedKey(pressed) ||
                    (key->key() == Qt::Key_Backtab && item->hasBareKey() && item->key == backtabAsTab)) {
                    event->accept(); // the field gets the key as a key press; the menu does not
                    return true;
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
