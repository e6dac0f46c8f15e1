#pragma once

#include <QColor>
#include <QLineEdit>
#include <QStringList>

#include <functional>

// A field that records one key combination. Giving it focus (a click, Tab) starts recording; the
// next key press becomes the shortcut, unless the program reserves that key or shortcut for
// itself (a warning says what for) or the owner reports it in use elsewhere (the user may
// reassign it). Backspace and Delete clear it; Ctrl+A selects its text, as in any text field, and
// is never taken for the shortcut. The shortcut is kept in the stored form ("cmd+shift+k") and
// shown with this system's key names ("Ctrl+Shift+K").
class KeyboardShortcutRecorderField : public QLineEdit {
    Q_OBJECT
public:
    struct Alert {
        QString message;
        QString informativeText;
        QStringList buttons;
    };

    explicit KeyboardShortcutRecorderField(QWidget* parent = nullptr);

    // The recorded shortcut in its stored form, empty for none.
    const QString& shortcut() const { return m_shortcut; }
    // Sets the shortcut shown (the owner fills in the edited button's shortcut).
    void setShortcut(const QString& shortcut);

    bool isRecording() const { return m_isRecording; }
    const QString& originalValue() const { return m_originalValue; }
    QColor borderColor() const { return m_borderColor; }

    // Ends a recording (putting back what was shown when it began), then empties the field.
    void resetRecorderState();

    // Called with each recorded shortcut, and with the empty text when the shortcut is cleared;
    // installed by the build mode's button editor (BuildModeView), whose panel places this field.
    std::function<void(const QString&)> onShortcutRecorded;
    // Answers whether a shortcut is already used elsewhere; installed by the build mode's editor.
    std::function<bool(const QString&)> onShortcutConflict;
    // Shows an application-modal warning and answers the index of the button chosen. A test seam:
    // by default a message box.
    std::function<int(const Alert&)> alertPresenter;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showShortcutConflictDialog(const QString& shortcut);
    void showReservedKeyAlert();
    void showReservedShortcutAlert(const QString& shortcut);
    void finishRecording(const QString& shortcut);
    void refuse();
    int presentAlert(const Alert& alert);
    void setFocusedLook(bool focused);

    QString m_shortcut;
    QString m_originalValue;
    bool m_isRecording = false;
    QColor m_borderColor;
};
