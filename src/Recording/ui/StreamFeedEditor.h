#pragma once

#include "Recording/SavedStreamFeed.h"

#include <QWidget>

#include <functional>
#include <optional>

class FieldShellView;
class QCheckBox;
class QLabel;
class QLineEdit;

// The feed editor face of the live-source panel: Name, Address, Username and Password of one saved
// stream feed, each in a labelled row, and whether the camera may be sent its password as a Basic
// login over plain rtsp://. The stored password is never shown: its field stays empty
// ("Unchanged" when one is stored) and only a field that was typed in changes it (emptied, it
// removes it). A password the secret store refuses is told under the rows; the feed itself is kept.
// Main thread.
class StreamFeedEditor : public QWidget {
    Q_OBJECT
public:
    explicit StreamFeedEditor(int width, QWidget* parent = nullptr);

    // Any field changed (what Save Feed offers depends on them).
    std::function<void()> onChanged;

    // Opens on `feed`, or empty for a new one.
    void open(const std::optional<SavedStreamFeed>& feed);
    // The feed being edited; none while a new one is added.
    const std::optional<QUuid>& editingFeedID() const { return m_editingFeedID; }
    bool passwordFieldTouched() const { return m_passwordTouched; }
    // A name and a stream address.
    bool isValid() const;
    // An address is typed that is no stream address.
    bool isAddressInError() const;
    // Saves the feed (its last use kept); its id, or none when the input is not valid or the password
    // could not be stored (then said under the rows, and a second Save replaces the same feed).
    std::optional<QUuid> commit();

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* addressField() const { return m_address; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    QCheckBox* basicLoginBox() const { return m_basicLogin; }
    FieldShellView* addressShell() const { return m_addressShell; }
    QLabel* messageLabel() const { return m_message; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changed();

    std::optional<QUuid> m_editingFeedID;
    bool m_passwordTouched = false;
    bool m_filling = false;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_basicLogin = nullptr;
    QLabel* m_basicLoginLabel = nullptr;
    FieldShellView* m_addressShell = nullptr;
    QLabel* m_message = nullptr;
};
