// Writes pictures of the shell's windows for the docs when ZENTU_SCREENSHOT_DIR names a folder
// (run under Xvfb with the xcb platform); skipped otherwise.
#include "App/AppDelegate.h"
#include "App/ApplicationTheme.h"
#include "App/EULAAcceptanceWindowController.h"
#include "App/MainMenuBar.h"
#include "App/PrivacySettingsWindowController.h"
#include "App/ShortcutsWindowController.h"
#include "Onboarding/ui/WelcomeModal.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Shows the window and grabs it only after it is exposed and a further 300 ms of events have run,
// so late layout and painting get into the picture. The window is left open; the caller closes,
// hides or deletes it.
void save(QWidget* window, const QString& name) {
    window->show();
    window->raise();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(300);
    const QString folder = qEnvironmentVariable("ZENTU_SCREENSHOT_DIR");
    const QPixmap picture = window->grab();
    // The folder must already exist, because saving a pixmap does not create directories. The
    // suffix selects the PNG format.
    EXPECT_TRUE(picture.save(folder + "/" + name + ".png")) << name.toStdString();
}

} // namespace

TEST(ShellScreenshots, WindowsAndTheMenu) {
    if (qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
        GTEST_SKIP() << "set ZENTU_SCREENSHOT_DIR to write the pictures";
    }
    // Applied before the first window is made, so all the pictures share the dark look.
    ApplicationTheme::applyDark(*qApp);

    AppDelegate delegate;
    // Must be set before `newEmptyProject`, so that the project gets this plain placeholder
    // window, which is the one fetched and cast below.
    delegate.windowHooks.makeWindow = [](ProjectDocument&) {
        auto* window = new QMainWindow;
        auto* placeholder = new QLabel("Project window");
        placeholder->setAlignment(Qt::AlignCenter);
        window->setCentralWidget(placeholder);
        window->resize(900, 560);
        return window;
    };
    delegate.newEmptyProject();
    auto* window = qobject_cast<QMainWindow*>(delegate.activeProjectWindow());
    ASSERT_NE(window, nullptr);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* bar = qobject_cast<MainMenuBar*>(window->menuBar());
    ASSERT_NE(bar, nullptr);
    QMenu* file = bar->menu("File");
    // Opens the menu as a click on its title would, without needing a mouse position.
    bar->setActiveAction(file->menuAction());
    QTest::qWait(400);
    // The open menu is its own window: draw the window, then the menu where it opened.
    QPixmap picture = window->grab();
    {
        QPainter painter(&picture);
        // A popup's position is in screen coordinates. With the window's content at (100, 50) and
        // the menu at (110, 80), the menu is drawn at (10, 30) in the picture.
        const QPoint at = window->mapFromGlobal(file->pos());
        painter.drawPixmap(at, file->grab());
    }
    picture.save(qEnvironmentVariable("ZENTU_SCREENSHOT_DIR") + "/shell-file-menu.png");
    file->hide();

    auto* agreement = new EULAAcceptanceWindowController({});
    save(agreement, "agreement");
    agreement->deleteLater();

    // A stored dismissal would keep the welcome window from showing, so the key is cleared first.
    Platform::UserDefaults::standard().remove(WelcomeModal::kDismissedKey);
    WelcomeModal::showIfNeeded(nullptr, {});
    ASSERT_NE(WelcomeModal::liveController(), nullptr);
    save(WelcomeModal::liveController(), "welcome");
    WelcomeModal::dismiss();

    save(PrivacySettingsWindowController::present(), "privacy-settings");
    PrivacySettingsWindowController::live()->close();
    save(&ShortcutsWindowController::shared(), "keyboard-shortcuts");
    ShortcutsWindowController::shared().hide();
}
