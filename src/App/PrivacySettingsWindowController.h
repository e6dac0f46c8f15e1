#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;
class ToggleSwitch;
class LinkButton;

// The window where the user switches crash and hang reporting on or off. The switch acts at once:
// off writes the opt-out and closes the reporter, on clears it and starts the reporter. One window
// at a time; asking again brings it to the front.
class PrivacySettingsWindowController : public QWidget {
    Q_OBJECT
public:
    // Shows the one window, making it when needed. Main thread.
    static PrivacySettingsWindowController* present();
    // The window on screen, or null.
    static PrivacySettingsWindowController* live();

    ToggleSwitch* crashSwitch() const { return m_crashSwitch; }
    QPushButton* doneButton() const { return m_doneButton; }
    LinkButton* privacyLink() const { return m_privacyLink; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    PrivacySettingsWindowController();
    void crashSwitchToggled();

    ToggleSwitch* m_crashSwitch = nullptr;
    QPushButton* m_doneButton = nullptr;
    LinkButton* m_privacyLink = nullptr;
    static QPointer<PrivacySettingsWindowController> s_live;
};
