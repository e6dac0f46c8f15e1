#pragma once

#include <QObject>

class QWidget;

// The focused text object that edit commands try first: a line edit, text edit, plain text edit or
// spin box (a spin box edits through its line edit).
namespace TextResponder {

// The focus widget of the active window when it is a text object, else null.
QWidget* current();
bool isTextResponder(const QWidget* widget);

// Asks the text responder to cut, copy, paste or select all. False when there is none or it
// cannot do it (a read-only field cannot cut or paste).
bool perform(const QString& action);

} // namespace TextResponder

// Lets typing in a text field win over menu keys without Ctrl, Alt or Meta (Space, arrows, Tab,
// Backspace, "=", "]", "\", 1 to 6, Shift+I…): installed once on the application, it claims such
// keys for a focused text field before the menu's shortcut sees them.
class TextFieldKeyGuard : public QObject {
    Q_OBJECT
public:
    explicit TextFieldKeyGuard(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
