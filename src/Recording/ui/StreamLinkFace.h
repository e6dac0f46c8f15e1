#pragma once

#include "Recording/LiveSourceChoice.h"

#include <QWidget>

#include <functional>
#include <optional>

class FieldShellView;
class ProbeStatusView;
class QCheckBox;
class QLabel;
class QLineEdit;

// The Stream Link face of the live-source panel: the address field, an optional login (a password
// field that never shows what it holds), the status line of the address's check, and "Save this
// feed for next time" with the name to save it under. A login written into the address counts as
// typed into the login fields. The panel acts on the callbacks. Main thread.
class StreamLinkFace : public QWidget {
    Q_OBJECT
public:
    StreamLinkFace(int width, int textInset, QWidget* parent = nullptr);

    // The address or the login changed (their check is lost).
    std::function<void()> onAddressChanged;
    // The name to save under changed.
    std::function<void()> onSaveNameChanged;
    // The save box was switched, by itself or by its label.
    std::function<void()> onSaveToggled;

    // The typed address when it is a stream address, without a login; none otherwise.
    std::optional<QUrl> currentURL() const;
    // The login of the fields, else of the address; none when both are empty.
    std::optional<RTSPCredentials> login() const;
    // Shows the address without its login and the login in its fields, changing neither.
    void separateLogin();

    QLineEdit* addressField() const { return m_address; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    FieldShellView* addressShell() const { return m_addressShell; }
    ProbeStatusView* status() const { return m_status; }
    QCheckBox* saveCheckbox() const { return m_saveCheckbox; }
    QLabel* saveLabel() const { return m_saveLabel; }
    QWidget* saveNameRow() const { return m_saveNameRow; }
    QLineEdit* saveNameField() const { return m_saveName; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_address = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    FieldShellView* m_addressShell = nullptr;
    ProbeStatusView* m_status = nullptr;
    QCheckBox* m_saveCheckbox = nullptr;
    QLabel* m_saveLabel = nullptr;
    QWidget* m_saveNameRow = nullptr;
    QLineEdit* m_saveName = nullptr;
    bool m_quiet = false;
};
