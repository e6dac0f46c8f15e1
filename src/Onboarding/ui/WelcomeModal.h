#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class PrimaryButton;
class LinkButton;
class QLabel;

// The welcome panel: what the program is for in three steps, "Open Video" and "Not now". Either
// button dismisses it for good. Window-modal on the main window when there is one, otherwise a
// free panel centred on the screen.
class WelcomeWindowController : public QDialog {
    Q_OBJECT
public:
    explicit WelcomeWindowController(QWidget* host);

    PrimaryButton* primaryButton() const { return m_primaryButton; }
    LinkButton* notNowButton() const { return m_notNowButton; }
    // The detail line of a step (0 to 2).
    QString stepDetail(int index) const;

    // Set by WelcomeModal: the open-video command, run after the panel has gone.
    std::function<void()> onOpenVideo;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* featureRow(const QString& symbol, const QString& title, const QString& detail);
    QWidget* buildFooter();

    PrimaryButton* m_primaryButton = nullptr;
    LinkButton* m_notNowButton = nullptr;
    std::vector<QLabel*> m_details;
};

namespace WelcomeModal {

inline const QString kDismissedKey = QStringLiteral("zentu.onboarding.welcome.dismissed");

// The key text of the menu's "Open Video…" command ("Ctrl+L"), for the first step's line. The menu
// lives above this folder, so it installs the provider; without one the line names no key.
std::function<QString()>& openVideoKeyProvider();

// Shows the panel unless it was dismissed before or is up already. `openVideo` is the program's
// "Open Video…" command; "Open Video" runs it on the event loop's next turn, after the panel has
// gone. Main thread.
void showIfNeeded(QWidget* host, std::function<void()> openVideo);

// Stores the dismissal and closes the panel if it is up.
void dismiss();

// The panel on screen, or null.
WelcomeWindowController* liveController();

} // namespace WelcomeModal
