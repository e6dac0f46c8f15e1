#pragma once

#include "Recording/SavedStreamFeed.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Adds or edits one saved stream feed: its name, address, user name and password (a password-mode
// field; left untouched it keeps the stored password), and whether the camera may be sent its
// password as a Basic login over plain rtsp://. Save stores the feed; a password the secret store
// refuses is told in the editor, which then stays open. Main thread.
class StreamFeedEditor : public QDialog {
    Q_OBJECT
public:
    // `feed`: the feed to edit, none for a new one.
    explicit StreamFeedEditor(std::optional<SavedStreamFeed> feed, QWidget* parent = nullptr);

    // The feed as saved, once Save succeeded.
    const std::optional<SavedStreamFeed>& savedFeed() const { return m_saved; }

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* addressField() const { return m_address; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    QCheckBox* basicLoginBox() const { return m_basicLogin; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* messageLabel() const { return m_message; }
    // Save, as the button does (tests).
    void commit();

private:
    void validate();

    std::optional<SavedStreamFeed> m_feed;
    std::optional<SavedStreamFeed> m_saved;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_basicLogin = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_save = nullptr;
    bool m_passwordEdited = false;
};
