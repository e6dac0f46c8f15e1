// The shell with real project windows: MainWindow fills the delegate's hooks.
#include "App/AppDelegate.h"
#include "App/ApplicationTheme.h"
#include "App/Footage/ProjectFootageCommands.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainMenuBar.h"
#include "App/MainWindow.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "App/RecentProjects.h"
#include "App/ui/FakeFootageDialogs.h"
#include "Document/ProjectDocument.h"
#include "Platform/Media/MediaInput.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Player/ui/VideoPlayerView.h"
#include "support/EventWait.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// Runs the application shell with MainWindow's hooks installed and checks the traffic both ways:
// menu items and delegate hooks reaching the window's command table and footage commands, and
// projects made in a window becoming documents of the shell. FakeFootageDialogs takes the place of
// file panels and alerts: it records the requests and answers from fields that the test sets
// beforehand. Menu actions keep the state of their last validation, so tests call
// validateAllMenus() before reading or triggering them. Loading and saving finish later, so their
// results are awaited with a time limit. The raw pointers are borrowed and end with the delegate.
class ProjectWindowHooks : public ::testing::Test {
protected:
    void SetUp() override {
        delegate = std::make_unique<AppDelegate>();
        // Must come before newEmptyProject, which already relies on the hooks to get a MainWindow
        // for the document.
        MainWindow::installWindowHooks(delegate->windowHooks);
        document = delegate->newEmptyProject();
        ASSERT_NE(document, nullptr);
        window = qobject_cast<MainWindow*>(delegate->window(document));
        ASSERT_NE(window, nullptr);
        bar = qobject_cast<MainMenuBar*>(window->menuBar());
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override { delegate.reset(); }

    void validateAllMenus() {
        // findChildren searches recursively, so submenus are validated as well as the top menus.
        for (QMenu* menu : bar->findChildren<QMenu*>()) {
            bar->validateMenu(menu);
        }
    }

    std::unique_ptr<AppDelegate> delegate;
    ProjectDocument* document = nullptr;
    MainWindow* window = nullptr;
    MainMenuBar* bar = nullptr;
};

} // namespace

TEST_F(ProjectWindowHooks, WindowHoldsTheShellsDocumentAndGetsTheMenuBar) {
    EXPECT_EQ(&window->document(), document);
    EXPECT_EQ(delegate->document(window), document);
    // The content fills the screen's visible frame (never below the minimum size).
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    // expandedTo takes the larger value for width and height separately: a visible frame of 1024
    // by 560 gives a window of 1024 by 600.
    EXPECT_EQ(window->geometry().size(), visible.size().expandedTo(QSize(800, 600)));
    for (const char* title : {"File", "Edit", "Video", "Window"}) {
        EXPECT_NE(bar->menu(title), nullptr) << title;
    }
}

TEST_F(ProjectWindowHooks, MenuStatesFollowTheWindowsTable) {
    // Without a video the table disables the transport and the drawing tools; every item the
    // window answers must show exactly the table's state (items told apart by tag included).
    validateAllMenus();
    MainWindowCommandTable& table = window->controller().commands();
    int checked = 0;
    for (const MainMenuItem* item : MainMenuModel::commandItems()) {
        if (item->target != MainMenuItem::Target::MainWindow) {
            continue;
        }
        QAction* action = bar->action(item->action, item->tag);
        ASSERT_NE(action, nullptr) << item->action.toStdString();
        // The bar is asked with the tag as the model has it, while the table gets negative tags as
        // 0: a tag of -1 becomes 0, and 2 stays 2.
        const MenuCommandState state = table.validate({item->action, std::max(item->tag, 0)});
        EXPECT_EQ(action->isEnabled(), state.enabled) << item->action.toStdString() << ":" << item->tag;
        // The table gives a title only for items whose text depends on state; the others have none
        // to compare.
        if (state.title) {
            EXPECT_EQ(action->text(), *state.title) << item->action.toStdString();
        }
        ++checked;
    }
    // Keeps the loop from passing without having compared anything, for example if no item had the
    // main window as its target.
    EXPECT_GT(checked, 20);
    // The loop shows that bar and table agree, not that they are right. These two fixed
    // expectations pin down what an empty project must disable.
    EXPECT_FALSE(bar->action("menuPlayPause")->isEnabled());
    EXPECT_FALSE(bar->action("menuSelectTool", 2)->isEnabled());
}

TEST_F(ProjectWindowHooks, MenuCommandReachesTheWindowsTable) {
    std::vector<MenuItemRequest> performed;
    // Swaps the command's action for a recorder, so triggering the item shows the way from the
    // menu to the table without opening a folder.
    ASSERT_TRUE(window->controller().commands().setPerform(
        "menuShowRecordingsFolder", [&](const MenuItemRequest& item) { performed.push_back(item); }));
    validateAllMenus();
    QAction* action = bar->action("menuShowRecordingsFolder");
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(bar->trigger(action));
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed.front().action, "menuShowRecordingsFolder");

    // A disabled command never runs, also when its key is pressed.
    EXPECT_FALSE(bar->trigger(bar->action("menuPlayPause")));
}

TEST_F(ProjectWindowHooks, OpeningAVideoThroughTheHookLoadsItAndEnablesPlayback) {
    const QString movie = TestSupport::MediaFixtures::movie();
    // An unset hook fails here with a clear message and is not called empty on the next line.
    ASSERT_TRUE(delegate->windowHooks.openVideoFile);
    delegate->windowHooks.openVideoFile(window, movie);
    // There are two stages to wait for: first the footage side takes the video as current, then
    // the player view reports it too.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return window->controller().footage().currentVideoURL().has_value(); }, 10000));
    EXPECT_EQ(window->controller().footage().currentVideoURL()->toLocalFile(),
              QFileInfo(movie).absoluteFilePath());
    EXPECT_TRUE(
        TestSupport::waitUntil([&] { return window->playerView()->currentVideoURL().has_value(); }, 10000));

    // Without a new validation the actions would still show their state from before the video was
    // loaded.
    validateAllMenus();
    EXPECT_TRUE(bar->action("menuPlayPause")->isEnabled());
    EXPECT_TRUE(bar->action("menuSelectTool", 2)->isEnabled());
}

TEST_F(ProjectWindowHooks, ProjectsMadeByAWindowOpenInWindowsOfTheShell) {
    // This test passes the whole delegate, not just its hook table. It then expects the window's
    // openNewProjectDocument and openProjectPackage to be set and to act on the delegate's
    // documents.
    MainWindow::installWindowHooks(*delegate);
    auto dialogs = std::make_shared<FakeFootageDialogs>();
    window->controller().setFootageDialogs(dialogs);
    ASSERT_TRUE(delegate->windowHooks.newProjectFromVideos);
    delegate->windowHooks.newProjectFromVideos(window);
    EXPECT_EQ(dialogs->openPanels.size(), 1u) << "the menu item asks this window for videos";

    auto made = std::make_unique<ProjectDocument>();
    // The address is kept before the move, since made is empty afterwards. The call takes over
    // ownership and must hand back the same object, not a copy.
    const ProjectDocument* expected = made.get();
    ASSERT_TRUE(window->controller().projectFootage().openNewProjectDocument);
    ProjectDocument* kept = window->controller().projectFootage().openNewProjectDocument(std::move(made));
    EXPECT_EQ(kept, expected);
    EXPECT_NE(qobject_cast<MainWindow*>(delegate->window(kept)), nullptr);
    // The fixture's own project plus the one just made.
    EXPECT_EQ(delegate->documents().size(), 2u);

    // A package that cannot be read: the shell says so once and opens nothing.
    QStringList alerts;
    delegate->showAlert = [&](const QString& title, const QString&) { alerts << title; };
    delegate->showFailure = delegate->showAlert;
    ASSERT_TRUE(window->controller().projectFootage().openProjectPackage);
    window->controller().projectFootage().openProjectPackage(QStringLiteral("/nonexistent/Game.zentu"));
    // Read off the main thread, on a machine that may be busy.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return alerts.size() == 1; }, 10000));
    EXPECT_EQ(alerts.size(), 1);
    // Still two: the unreadable package must not leave an empty project behind.
    EXPECT_EQ(delegate->documents().size(), 2u);
}

// New Project from Videos shows the project's window at once and moves the videos into the package
// at its first save. The window opens them only once that save has ended, from where they are then:
// never at the place the save empties, not even when the window's loading would reach the file only
// after the move (held back here until the old file is gone, as a busy machine may do). A save that
// fails leaves the videos where they were, and the window shows them there.
TEST_F(ProjectWindowHooks, ANewProjectsWindowOpensItsVideosOnlyWhereTheFirstSaveLeftThem) {
    struct Case {
        const char* what;
        bool saveFails;
    };
    // The projects stay open (and saved in place) until the shell goes with the test.
    const TestSupport::TempDir folders;
    for (const Case& c : {Case{"the save moves the videos", false}, Case{"the save fails", true}}) {
        SCOPED_TRACE(c.what);
        // Each pass has its own folder, so files left by the moving pass cannot affect the failing
        // one.
        const QDir dir(folders.filePath(c.saveFails ? "failing" : "moving"));
        ASSERT_TRUE(dir.mkpath("Videos"));
        QStringList oldPaths;
        for (const auto& [name, seconds] :
             {std::pair{"First Half.mp4", 2.0}, std::pair{"Second Half.mp4", 3.0}}) {
            TestSupport::MovieRecipe recipe;
            recipe.durationSeconds = seconds;
            recipe.withAudio = false;
            oldPaths << dir.filePath(QStringLiteral("Videos/") + name);
            // Copies are used because the save moves its videos; the shared fixture files must
            // stay where other tests expect them.
            ASSERT_TRUE(QFile::copy(TestSupport::MediaFixtures::movie(recipe), oldPaths.back()));
        }

        // Every open of a video at its old place from the moment the project's window is made;
        // while the save moves them, each is held back until that place is empty.
        struct Opens {
            // Atomic flag and mutex, because the observer may be called from loading threads while
            // the test body runs on the main thread. The observer and the wrapped callback share
            // this object through a shared_ptr, so it lives as long as either of them.
            std::atomic_bool watching{false};
            std::mutex mutex;
            QStringList paths;
        };
        auto opens = std::make_shared<Opens>();
        // Holding makes sense only when the files will go away. In the failing pass they stay, and
        // each open would wait until the time limit.
        const bool holdUntilMoved = !c.saveFails;
        Platform::Media::MediaInput::setLocalOpenObserver(
            [opens, oldPaths, holdUntilMoved](const QString& path) {
                if (!opens->watching || !oldPaths.contains(path))
                    return;
                {
                    // The lock covers just the append and is released before the wait below; held
                    // through it, it would block other opening threads and the check at the end of
                    // the pass.
                    std::lock_guard lock(opens->mutex);
                    opens->paths << path;
                }
                // The limit ends the hold if the move never happens, so the test fails with a
                // message and does not hang.
                const QDeadlineTimer limit(int(TestSupport::stretchedMost(20000)));
                while (holdUntilMoved && QFile::exists(path) && !limit.hasExpired())
                    QThread::msleep(5);
            });
        // The observer is set through a static call and would outlive the pass. Resetting it in a
        // destructor covers the ways out of the loop body: the normal end, the continue and a
        // failed ASSERT.
        struct ObserverReset {
            ~ObserverReset() { Platform::Media::MediaInput::setLocalOpenObserver({}); }
        } observerReset;
        TestSupport::LogLines log;

        MainWindow::installWindowHooks(*delegate);
        auto dialogs = std::make_shared<FakeFootageDialogs>();
        window->controller().setFootageDialogs(dialogs);
        dialogs->filesToChoose = {oldPaths};
        if (c.saveFails) {
            // An ordinary file named "blocked" makes the location "blocked/Game" impossible, since
            // a file cannot serve as the parent folder. The save then fails at that point.
            QFile blocked(dir.filePath("blocked"));
            ASSERT_TRUE(blocked.open(QIODevice::WriteOnly) &&
                        blocked.write("a file where the folder should be") > 0);
        }
        dialogs->saveLocation = dir.filePath(c.saveFails ? "blocked/Game" : "Game");
        ProjectFootageCommands& footage = window->controller().projectFootage();
        // Wraps the existing callback and does not replace it: the project still opens through the
        // shell, but watching is switched on just before its window is made. Earlier opens at the
        // old paths, while the chosen files are being examined, are therefore not counted.
        footage.openNewProjectDocument =
            [opens, open = footage.openNewProjectDocument](std::unique_ptr<ProjectDocument> made) {
                opens->watching = true;
                return open(std::move(made));
            };
        // The fixture's project, and in the second pass the project from the first, are already
        // open, so the count is compared with this value and not with a fixed number.
        const size_t openBefore = delegate->documents().size();
        footage.newProjectFromVideos();
        // Gathers alerts and log lines for failure messages. It is streamed into the assertions,
        // so it runs only when one of them fails.
        const auto told = [&] {
            QStringList shown;
            for (const FakeFootageDialogs::Alert& alert : dialogs->alerts)
                shown << alert.message + u' ' + alert.informativeText;
            return (shown + log.lines()).join(u'\n').toStdString();
        };
        ASSERT_TRUE(
            TestSupport::waitUntil([&] { return delegate->documents().size() == openBefore + 1; }, 20000))
            << told();
        // The new project is the last one in the list, as documents are added at the end.
        ProjectDocument* project = delegate->documents().back();
        auto* projectWindow = qobject_cast<MainWindow*>(delegate->window(project));
        ASSERT_NE(projectWindow, nullptr);
        EXPECT_TRUE(projectWindow->isVisible()) << "the window waits for no save";

        // The window shows both videos as one timeline, read from where they are now.
        const QString expectedFolder =
            c.saveFails ? dir.filePath("Videos") : dir.filePath("Game.zentu/media");
        // The added slash makes the match end at a folder boundary: with "Videos" expected, a file
        // in "Videos2" does not count. The file must also exist, so a stale URL to a moved video
        // is refused.
        const auto inExpectedFolder = [&](const QUrl& url) {
            return url.toLocalFile().startsWith(expectedFolder + u'/') && QFile::exists(url.toLocalFile());
        };
        VideoPlayerView* player = projectWindow->playerView();
        // Stays false while the player, its item or the composition is not there yet, so it can be
        // polled from the start. Two segments are required, one for each chosen video, and both
        // must lie in the expected folder.
        const auto showsTheVideos = [&] {
            const Platform::Media::Player* playing = player->player();
            const auto& item = playing ? playing->currentItem() : nullptr;
            if (!item || item->status() != Platform::Media::PlayerItem::Status::ReadyToPlay ||
                !item->composition() || item->composition()->segments().size() != 2)
                return false;
            for (const auto& segment : item->composition()->segments()) {
                if (!inExpectedFolder(segment.sourceUrl))
                    return false;
            }
            const std::optional<QUrl>& shown = projectWindow->controller().footage().currentVideoURL();
            return shown && inExpectedFolder(*shown);
        };
        // Both conditions must hold together: videos shown while the save still runs could yet be
        // moved away.
        ASSERT_TRUE(
            TestSupport::waitUntil([&] { return !project->isSaveInFlight() && showsTheVideos(); }, 30000))
            << told();
        if (c.saveFails) {
            ASSERT_EQ(dialogs->alerts.size(), 1u);
            EXPECT_EQ(dialogs->alerts[0].message, "Couldn't save the new project");
            for (const QString& path : oldPaths)
                EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
            // The remaining checks are about moved files. When the save fails, opening the videos
            // at their old place is the right result, so the recorded paths are not examined.
            continue;
        }
        EXPECT_TRUE(dialogs->alerts.empty());
        for (const QString& path : oldPaths) {
            EXPECT_FALSE(QFile::exists(path)) << "moved, not copied: " << path.toStdString();
            // A log line naming an old path would reveal an attempt to use the video there, even
            // if the observer had seen no open.
            EXPECT_FALSE(log.all().contains(path)) << log.all().toStdString();
        }
        // Loading threads may still be running here, so the list is read under the same mutex the
        // observer writes with.
        std::lock_guard lock(opens->mutex);
        EXPECT_TRUE(opens->paths.isEmpty())
            << "opened at the old place: " << opens->paths.join(", ").toStdString();
    }
}

TEST_F(ProjectWindowHooks, NewProjectWithAProjectWindowOpenAsksForVideos) {
    auto dialogs = std::make_shared<FakeFootageDialogs>();
    // With no files set to choose, the fake leaves nothing to make a project from; the test ends
    // at the recorded request for the panel.
    window->controller().setFootageDialogs(dialogs);
    validateAllMenus();
    QAction* item = bar->action("newProjectFromVideos");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(bar->trigger(item));
    ASSERT_EQ(dialogs->openPanels.size(), 1u);
    EXPECT_EQ(dialogs->openPanels[0].title, "New Project");
}

TEST_F(ProjectWindowHooks, SaveAndSaveAsAskForTheProjectsNameAndFolder) {
    TestSupport::TempDir dir;
    // The list is shared through static calls, and a later check compares it exactly with the one
    // saved package.
    RecentProjects::clear();
    auto dialogs = std::make_shared<FakeFootageDialogs>();
    window->controller().setFootageDialogs(dialogs);
    // Marks the document as edited, so that the later check for an unedited document shows an
    // effect of the save.
    document->notifyDataChanged();
    validateAllMenus();
    QAction* save = bar->action("routeSave");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(save->isEnabled());

    // trigger() tells whether the command ran, not how it ended, so it is true here although no
    // location is chosen and nothing is saved.
    EXPECT_TRUE(bar->trigger(save)); // the panel is cancelled
    ASSERT_EQ(dialogs->savePanels.size(), 1u);
    EXPECT_EQ(dialogs->savePanels[0].proposedName, "Untitled");
    EXPECT_EQ(dialogs->savePanels[0].fileType, "zentu");
    EXPECT_FALSE(document->isSaveInFlight());
    EXPECT_FALSE(document->fileURL());

    dialogs->saveLocation = dir.filePath("Game"); // the package extension is added
    EXPECT_TRUE(bar->trigger(save));
    // The save runs on after trigger() returns. Waiting for the URL alone would not do, so the end
    // of the save is awaited as well.
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return document->fileURL() && !document->isSaveInFlight(); }, 10000));
    EXPECT_EQ(*document->fileURL(), dir.filePath("Game.zentu"));
    EXPECT_TRUE(QFileInfo(dir.filePath("Game.zentu")).isDir());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(window->windowTitle(), "Game[*]");
    EXPECT_EQ(RecentProjects::paths(), QStringList({dir.filePath("Game.zentu")}));

    dialogs->saveLocation = dir.filePath("Copy.zentu");
    validateAllMenus();
    EXPECT_TRUE(bar->trigger(bar->action("routeSaveAs")));
    // Three panels by now: the cancelled save, the first real save and this Save As. Index 2 is
    // therefore the newest.
    ASSERT_EQ(dialogs->savePanels.size(), 3u);
    EXPECT_EQ(dialogs->savePanels[2].proposedName, "Game");
    EXPECT_EQ(dialogs->savePanels[2].directory, dir.path()) << "the panel opens where the project is";
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return document->fileURL() == dir.filePath("Copy.zentu"); }, 10000));
    EXPECT_TRUE(QFileInfo(dir.filePath("Copy.zentu")).isDir());
    EXPECT_TRUE(dialogs->sheetAlerts.empty());
}

TEST_F(ProjectWindowHooks, AFailedSaveIsShownOnTheWindowAndKeepsTheEdits) {
    TestSupport::TempDir dir;
    auto dialogs = std::make_shared<FakeFootageDialogs>();
    window->controller().setFootageDialogs(dialogs);
    dialogs->saveLocation = dir.filePath("missing/deeper/Game.zentu"); // a folder that is not there
    document->notifyDataChanged();
    validateAllMenus();
    EXPECT_TRUE(bar->trigger(bar->action("routeSave")));
    // Save errors arrive later and as sheet alerts attached to the window, a separate list from
    // the fake's other alerts.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !dialogs->sheetAlerts.empty(); }, 10000));
    EXPECT_EQ(dialogs->sheetAlerts[0].message, "The project “Untitled” couldn't be saved.");
    EXPECT_TRUE(dialogs->sheetAlerts[0].informativeText.contains("Save As"));
    // The failed save must leave the project as it was, still edited and without a location, so
    // that another Save can ask again.
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->fileURL());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ProjectWindowHooks, HooksIgnoreWindowsThatAreNotProjectWindows) {
    // The hooks take a general widget, so they must find out for themselves whether it is a
    // project window. A plain QWidget exercises the branch where it is not.
    QWidget other;
    EXPECT_EQ(delegate->windowHooks.commandRouter(&other), nullptr);
    MenuEntryState state =
        delegate->windowHooks.validateItem(&other, *MainMenuModel::item("menuPlayPause"), {});
    EXPECT_FALSE(state.enabled);
    MenuValidationContext context;
    delegate->windowHooks.validationFacts(&other, context);
    // The facts must stay at their default for a foreign window; validation then treats it as
    // having no video.
    EXPECT_FALSE(context.hasCurrentVideo);
    delegate->windowHooks.openVideoFile(&other, "missing.mp4"); // nothing to load into, no crash
}

// Writes docs/screenshots/project-window-menu.png when ZENTU_SCREENSHOT_DIR names a folder (run
// under Xvfb with the xcb platform); skipped otherwise.
TEST_F(ProjectWindowHooks, Screenshot) {
    if (qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
        GTEST_SKIP() << "set ZENTU_SCREENSHOT_DIR to write the picture";
    }
    ApplicationTheme::applyDark(*qApp);
    window->openVideo(
        TestSupport::MediaFixtures::movie({.width = 640, .height = 360, .durationSeconds = 4.0}));
    window->resize(1280, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return window->controller().footage().currentVideoURL().has_value(); }, 10000));
    // A fixed pause, because having a current URL does not yet mean that a frame has been drawn
    // for the picture.
    QTest::qWait(1500);
    QMenu* video = bar->menu("Video");
    ASSERT_NE(video, nullptr);
    bar->setActiveAction(video->menuAction());
    QTest::qWait(500);
    // The open menu is its own window: draw the window, then the menu where it opened.
    QPixmap picture = window->grab();
    {
        // The painter has to end before the picture is saved, hence the scope. The menu's position
        // is in screen coordinates and is mapped into the window's.
        QPainter painter(&picture);
        painter.drawPixmap(window->mapFromGlobal(video->pos()), video->grab());
    }
    EXPECT_TRUE(picture.save(qEnvironmentVariable("ZENTU_SCREENSHOT_DIR") + "/project-window-menu.png"));
    // Closes the popup before the fixture takes down the window it belongs to.
    video->hide();
}
