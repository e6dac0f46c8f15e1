#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class PrimaryButton;
class LinkButton;

// The panel in which the user accepts the Terms of Service and acknowledges the Privacy Policy
// before any project window opens. Acceptance is stored in the settings; closing the panel or
// "Quit" without accepting ends the program.
class EULAAcceptanceWindowController : public QWidget {
    Q_OBJECT
public:
    static inline const QString kAcceptedKey = QStringLiteral("com.zentu.eulaAccepted_v1");
    static inline const QString kAcceptedAtKey = QStringLiteral("com.zentu.eulaAcceptedAt_v1");
    static constexpr int kWidth = 580;

    // `onAccepted` runs once, after the acceptance is stored and the panel closed.
    explicit EULAAcceptanceWindowController(std::function<void()> onAccepted);

    // The panel on screen (kept alive while it is up), or null. The launch sets it.
    static QPointer<EULAAcceptanceWindowController>& live();

    // Ends the program when the user quits or closes the panel without accepting; the
    // application's quit unless replaced.
    std::function<void()> onTerminateRequested;

    QCheckBox* checkbox() const { return m_checkbox; }
    PrimaryButton* continueButton() const { return m_continueButton; }
    // Clicking the sentence beside the checkbox flips it.
    void checkboxLabelClicked();
    LinkButton* quitLink() const { return m_quitLink; }
    // The line under the agreement that says why "Continue" does nothing yet; empty until then.
    QLabel* hintLabel() const { return m_hint; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkboxToggled();
    void continueTapped();
    void accept();
    QWidget* buildFooter();

    std::function<void()> m_onAccepted;
    QCheckBox* m_checkbox = nullptr;
    PrimaryButton* m_continueButton = nullptr;
    LinkButton* m_quitLink = nullptr;
    QLabel* m_hint = nullptr;
    bool m_closingAfterAcceptance = false;
};
