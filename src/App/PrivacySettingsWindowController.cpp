/*
 * Shows a single window whose switch turns crash and hang reporting on or off. The stored setting
 * is an opt-out, so the switch shows its inverse when the window is built and writes the inverse
 * back when toggled, then starts or closes the reporter. present() creates the window or reuses
 * the one in s_live, and closeEvent() empties s_live so the next call builds a new one.
 */
#include "App/PrivacySettingsWindowController.h"

#include "Controls/ui/LinkButton.h"
#include "Controls/ui/PlainTextLabel.h"
#include "Controls/ui/ToggleSwitch.h"
#include "Platform/CrashReporter.h"
#include "Platform/UserDefaults.h"
#include "Utilities/SystemColors.h"
#include "Utilities/ui/ProductLinks.h"
#include "Utilities/ui/WindowPlacement.h"
#include "Utilities/ui/ZentuBrand.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QPushButton>
#include <QScreen>

// A QPointer turns null by itself when the window is destroyed, so live() cannot return a dangling
// pointer even if the window goes away without a close event.
QPointer<PrivacySettingsWindowController> PrivacySettingsWindowController::s_live;

namespace {
const QString kExplanation = QStringLiteral(
    "When Zentu crashes or freezes, an anonymous diagnostic report is sent so the bug can be fixed in "
    "the next release. Reports include device model, Linux version, app version, and the stack trace of "
    "the crash. They do not include your project files, video content, account name, or email.");

} // namespace

PrivacySettingsWindowController* PrivacySettingsWindowController::live() {
    return s_live.data();
}

PrivacySettingsWindowController* PrivacySettingsWindowController::present() {
    PrivacySettingsWindowController* window = s_live.data();
    if (window == nullptr) {
        window = new PrivacySettingsWindowController;
        s_live = window;
        window->show();
        // Placed only on creation: a window that is already open stays where the user moved it and
        // is just raised below.
        WindowPlacement::centreOnScreen(window);
    }
    window->raise();
    window->activateWindow();
    return window;
}

PrivacySettingsWindowController::PrivacySettingsWindowController()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // Closing deletes the window, so a pointer from present() or live() must not be kept past the
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Privacy Settings"));
    setFixedSize(500, 320);

    auto* heading = makePlainTextLabel(QStringLiteral("Crash diagnostics"), 15, QFont::DemiBold,
                                       SystemColors::label(), this);
    auto* switchLabel = makePlainTextLabel(QStringLiteral("Send anonymous crash and hang reports"), 13,
                                           QFont::Normal, SystemColors::label(), this);
    m_crashSwitch = new ToggleSwitch(this);
    m_crashSwitch->setAccessibleName(switchLabel->text());
    // With nothing stored, value_or(false) means "not disabled" and the switch shows on. The state
    // is set before the signal is connected, so showing the stored value cannot run
    // crashSwitchToggled() and write the setting.
    m_crashSwitch->setChecked(
        !Platform::UserDefaults::standard().boolean(Platform::CrashReporter::kDisabledKey).value_or(false));
    connect(m_crashSwitch, &ToggleSwitch::toggled, this, [this] { crashSwitchToggled(); });
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(8);
    switchRow->addWidget(switchLabel);
    switchRow->addStretch();
    switchRow->addWidget(m_crashSwitch, 0, Qt::AlignVCenter);

    auto* explanation =
        makePlainTextLabel(kExplanation, 12, QFont::Normal, SystemColors::secondaryLabel(), this);
    explanation->setWordWrap(true);

    m_privacyLink = new LinkButton(QStringLiteral("Read the full Privacy Policy →"), this);
    QFont linkFont = m_privacyLink->font();
    linkFont.setPixelSize(12);
    linkFont.setWeight(QFont::DemiBold);
    m_privacyLink->setFont(linkFont);
    QColor resting = ZentuBrand::accent();
    resting.setAlphaF(0.9);
    m_privacyLink->setContentTintColor(resting);
    m_privacyLink->hoverTint = ZentuBrand::accent();
    connect(m_privacyLink, &QPushButton::clicked, this,
            [] { ProductLinks::open(ProductLinks::kPrivacyPolicyPage); });

    auto* stack = new QVBoxLayout;
    stack->setSpacing(0);
    stack->addWidget(heading);
    stack->addSpacing(10);
    stack->addLayout(switchRow);
    stack->addSpacing(18);
    stack->addWidget(explanation);
    stack->addSpacing(20);
    stack->addWidget(m_privacyLink, 0, Qt::AlignLeft);

    m_doneButton = new QPushButton(QStringLiteral("Done"), this);
    m_doneButton->setMinimumWidth(90);
    m_doneButton->setDefault(true); // Return
    // Takes the same route as the title bar's close button: closeEvent() runs first, then the
    // window is deleted.
    connect(m_doneButton, &QPushButton::clicked, this, [this] { close(); });

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(28, 28, 20, 20);
    auto* stackHolder = new QHBoxLayout;
    // The extra 8 on the right gives the text 20 + 8 = 28, equal to its left margin, while the
    // Done button keeps the root's 20.
    stackHolder->setContentsMargins(0, 0, 8, 0);
    stackHolder->addLayout(stack);
    root->addLayout(stackHolder);
    root->addStretch();
    root->addWidget(m_doneButton, 0, Qt::AlignRight);
    m_doneButton->setFocus();
}

void PrivacySettingsWindowController::crashSwitchToggled() {
    const bool on = m_crashSwitch->isChecked();
    // Stored before the reporter is started, so a start that consults the setting finds the new
    // value.
    Platform::UserDefaults::standard().set(Platform::CrashReporter::kDisabledKey, !on);
    if (on) {
        Platform::CrashReporter::startIfEnabled();
    } else {
        Platform::CrashReporter::close();
    }
}

void PrivacySettingsWindowController::closeEvent(QCloseEvent* event) {
    // Qt defers the deletion of a closed window to the event loop. Without this, a present() call
    // in between would raise the closing window instead of making a new one. The comparison keeps
    // a different, newer window registered.
    if (s_live == this) {
        s_live.clear();
    }
    QWidget::closeEvent(event);
}
