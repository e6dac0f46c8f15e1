// The project window's screen recording: the Recording menu of the window's menu bar and its device
// submenus reach the window's recording, Start Recording presents inside the window and records, the
// key routing and the shell's hooks see the recording, and a recording outlives neither its window
// nor its start.
#include "App/Recording/WindowRecording.h"
#include "App/AppDelegate.h"
#include "App/MainMenuBar.h"
#include "App/MainWindow.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "App/Presentation/WindowPresentation.h"
#include "Document/ProjectDocument.h"
#include "Input/ui/KeyboardInputHandler.h"
#include "Platform/StandardPaths.h"
#include "Recording/RecordingSettings.h"
#include "Recording/ui/RecordingCoordinator.h"
#include "Recording/ui/RecordingUiTestSupport.h"
#include "Recording/ui/WindowRecordingCommands.h"

#include "support/FakeInterchangeDialogs.h"
#include "support/MediaFixtures.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using RecordingUiTest::FakeScreenSource;
using RecordingUiTest::StandIns;

namespace {

// Only composes the path and does not create the folder, so the menu test checks separately that
// the directory exists once the show-folder command has run.
QString recordingsFolder() {
    return Platform::StandardPaths::movies() + QStringLiteral("/Zentu");
}

// Lists the finished files by name. Movies from earlier cases may still be there, so the tests
// take a list before they start and compare sizes instead of expecting an absolute count. A folder
// that does not exist gives an empty list.
QStringList movies() {
    return QDir(recordingsFolder()).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);
}

// Looks only at the menu's direct entries and needs the exact title. An entry without a submenu is
// passed over even when its text matches, and null means not found, which callers must check
// before use.
QMenu* submenu(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// Separators are kept as "-" so that a position in this list is also the index in menu.actions().
// A test can read the titles and then trigger an entry by the same number.
QStringList titles(const QMenu& menu) {
    QStringList list;
    for (QAction* action : menu.actions())
        list << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

// The window's menu bar, as the shell gives it to a project window.
class RecordingMenu : public ::testing::Test {
protected:
    // The hooks go into the delegate before the project is made, so its window is created with
    // them in place. Each pointer is asserted before the next step uses it, and a fatal failure
    // here keeps the test body from running.
    void SetUp() override {
        delegate = std::make_unique<AppDelegate>();
        MainWindow::installWindowHooks(delegate->windowHooks);
        delegate->terminate = [] {};
        ProjectDocument* document = delegate->newEmptyProject();
        ASSERT_NE(document, nullptr);
        window = qobject_cast<MainWindow*>(delegate->window(document));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        bar = qobject_cast<MainMenuBar*>(window->menuBar());
        ASSERT_NE(bar, nullptr);
        menu = bar->menu(QStringLiteral("Recording"));
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override { delegate.reset(); }

    // Validates the menu before handing out the action, so text, enabled state and check mark are
    // current. Call it again after a change instead of keeping an earlier reading.
    QAction* item(const char* action) {
        bar->validateMenu(menu);
        return bar->action(QString::fromLatin1(action));
    }

    StandIns standIns;
    std::unique_ptr<AppDelegate> delegate;
    MainWindow* window = nullptr;
    MainMenuBar* bar = nullptr;
    QMenu* menu = nullptr;
};

// A project window on a real video whose recording pictures come from a stand-in source, with short
// waits and the alerts answered by the test.
struct RecordedWindow {
    // Everything the recording will use is put in place before the window is shown and long before
    // a start: dialogs, short waits, picture source and a reveal that does nothing. The
    // coordinator is therefore requested here, early, so that its settings can be changed before
    // the first countdown.
    RecordedWindow() {
        document.videoURL =
            QUrl::fromLocalFile(QFileInfo(TestSupport::MediaFixtures::movie()).absoluteFilePath());
        window = std::make_unique<MainWindow>(document);
        MainWindowController& controller = window->controller();
        controller.recording().dialogs = dialogs;
        WindowRecordingCommands& commands = controller.recording().commands();
        commands.presentationSettleMs = 20;
        commands.fullScreenPollMs = 10;
        RecordingCoordinator& coordinator = commands.ensureCoordinator();
        // Each source made here shares the one record held by this struct, so the picture, start
        // and stop counts can still be read after the source itself is gone.
        coordinator.screenSourceFactory = [this] { return std::make_unique<FakeScreenSource>(screen); };
        coordinator.countdownStepMs = 150;
        coordinator.countdownTailMs = 20;
        coordinator.finalizingHoldMs = 50;
        coordinator.revealFile = [](const QString&) {};
        // No AppDelegate exists here. The hooks are filled into a plain member, and the tests call
        // them directly in the shell's place.
        MainWindow::installWindowHooks(hooks);
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Stops the recording while the window is alive, then waits up to 30 seconds for the movie
    // before the members go. This also covers a test that left early through a failed assertion.
    // EXPECT is used because the fatal ASSERT macros cannot be used in a constructor or
    // destructor.
    ~RecordedWindow() {
        if (window)
            window->controller().recording().stop();
        EXPECT_TRUE(RecordingCoordinator::waitForFinalizingRecordings(30000));
    }

    MainWindowController& controller() const { return window->controller(); }
    MenuCommandState state(const char* action) const {
        return controller().commands().validate({QString::fromLatin1(action)});
    }
    RecordingCoordinator* coordinator() const {
        return controller().recording().commands().recordingCoordinator();
    }
    // Starts from the menu once the window has something to present; true when the countdown runs.
    bool startFromTheMenu() {
        // The command becomes available only after some event processing, so this polls for up to
        // 10 seconds before performing it. Success means the countdown is running, not that
        // recording has begun; callers that need pictures must also wait for isRecording().
        if (!QTest::qWaitFor([&] { return state("menuToggleRecording").enabled; }, 10000))
            return false;
        return controller().commands().perform({QStringLiteral("menuToggleRecording")}) &&
               QTest::qWaitFor([&] { return controller().keyTargets().isRecordingCountingDown(); }, 5000);
    }
    // Escape as the window's key routing gets it; true when the routing took it.
    bool pressEscape() const {
        // The offscreen platform activates the status window it shows (a desktop leaves the focus).
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The event is handed straight to the handler instead of being posted, so its return value
        // tells whether the key was consumed.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        return controller().keyboardHandler()->handleKeyEvent(escape);
    }

    StandIns standIns;
    ProjectDocument document;
    std::shared_ptr<TestSupport::FakeInterchangeDialogs> dialogs =
        std::make_shared<TestSupport::FakeInterchangeDialogs>();
    std::shared_ptr<FakeScreenSource::Record> screen = std::make_shared<FakeScreenSource::Record>();
    AppDelegate::WindowHooks hooks;
    // Declared last so that it is destroyed first: the window refers to the document, and its
    // recording uses the dialogs and the picture record above.
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(RecordingMenu, ItsItemsAndDeviceSubmenusReachTheWindowsRecording) {
    // Nothing to present yet: nothing to record; what needs a finished recording waits for one.
    EXPECT_EQ(item("menuToggleRecording")->text(), "Start Recording");
    EXPECT_FALSE(item("menuToggleRecording")->isEnabled());
    for (const char* later :
         {"menuPauseRecording", "menuDiscardRecording", "menuRevealLastRecording", "menuOpenLastRecording"})
        EXPECT_FALSE(item(later)->isEnabled()) << later;
    EXPECT_FALSE(item("menuPauseRecording")->isCheckable()) << "only Include Camera carries a mark";

    ASSERT_TRUE(item("menuToggleCamera")->isEnabled());
    EXPECT_FALSE(item("menuToggleCamera")->isChecked());
    ASSERT_TRUE(bar->trigger(item("menuToggleCamera")));
    EXPECT_TRUE(RecordingSettings::cameraEnabled());
    EXPECT_TRUE(item("menuToggleCamera")->isChecked());

    QStringList opened;
    // Replaces the opener so that the test notes the path and no outside program starts.
    window->controller().recording().commands().openWithDefaultApplication = [&](const QString& path) {
        opened << path;
    };
    ASSERT_TRUE(bar->trigger(item("menuShowRecordingsFolder")));
    EXPECT_EQ(opened, QStringList{recordingsFolder()});
    EXPECT_TRUE(QFileInfo(recordingsFolder()).isDir());

    // The submenus list the machine's devices as they open, and a choice reaches this window.
    QMenu* cameras = submenu(menu, QStringLiteral("Camera"));
    QMenu* microphones = submenu(menu, QStringLiteral("Microphone"));
    ASSERT_NE(cameras, nullptr);
    ASSERT_NE(microphones, nullptr);
    // The device list is filled by validation, so this must come before the titles are read. Index
    // 3 below is "Camera": "System Default" is 0, the separator 1 and "Window" 2.
    bar->validateMenu(cameras);
    ASSERT_EQ(titles(*cameras), QStringList({"System Default", "-", "Window", "Camera"}));
    cameras->actions()[3]->trigger();
    EXPECT_EQ(RecordingSettings::cameraDeviceID(), QString("stand-in:camera"));
    bar->validateMenu(microphones);
    EXPECT_TRUE(titles(*microphones).contains("Microphone")) << titles(*microphones).join(", ").toStdString();
}

TEST(WindowRecording, StartRecordingPresentsInTheWindowAndEscapeStopsBoth) {
    RecordedWindow recorded;
    MainWindowController& controller = recorded.controller();
    const QStringList before = movies();
    ASSERT_TRUE(recorded.startFromTheMenu());
    EXPECT_TRUE(controller.presentation().isPresentationModeEnabled());
    EXPECT_FALSE(recorded.window->isFullScreen()) << "the presentation plays inside the recorded window";
    // The hook is tested for being set first, because calling an empty std::function throws.
    EXPECT_TRUE(recorded.hooks.isFinalizing && !recorded.hooks.isFinalizing(recorded.window.get()));

    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded.coordinator()->isRecording(); }, 10000));
    EXPECT_EQ(recorded.state("menuToggleRecording").title, QString("Stop Recording"));
    EXPECT_TRUE(recorded.state("menuPauseRecording").enabled);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded.screen->pictures > 30; }, 10000));

    // Escape in the presentation: the recording stops first, then the presentation ends.
    ASSERT_TRUE(recorded.pressEscape());
    // Checked without waiting: the recording has already stopped when the key handler returns,
    // while the end of the presentation is given up to 5 seconds further down.
    EXPECT_FALSE(recorded.coordinator()->isRecording());
    EXPECT_TRUE(recorded.hooks.isFinalizing(recorded.window.get())) << "the shell waits for the movie";
    EXPECT_FALSE(recorded.hooks.isCapturing(recorded.window.get()));
    EXPECT_FALSE(recorded.state("menuToggleRecording").enabled) << "not while the movie is being saved";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !controller.presentation().isPresentationModeEnabled(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorded.hooks.isFinalizing(recorded.window.get()); }, 30000));

    ASSERT_TRUE(recorded.coordinator()->lastOutputPath());
    EXPECT_GT(QFileInfo(*recorded.coordinator()->lastOutputPath()).size(), 0);
    EXPECT_EQ(movies().size(), before.size() + 1);
    EXPECT_TRUE(recorded.state("menuRevealLastRecording").enabled);
    EXPECT_TRUE(recorded.dialogs->alerts.empty());
}

TEST(WindowRecording, WhatEndsTheWindowOrItsStartLeavesNoRecordingRunning) {
    struct Case {
        const char* name;
        // False ends the case as soon as the countdown runs, so no movie is expected. True waits
        // for the recording itself, which must leave exactly one movie.
        bool waitForRecording;
        std::function<void(RecordedWindow&)> end;
        int newMovies;
    };
    const std::vector<Case> cases = {
        {"Escape during the countdown", false, [](RecordedWindow& w) { EXPECT_TRUE(w.pressEscape()); }, 0},
        {"the window closes during the countdown", false, [](RecordedWindow& w) { w.window->close(); }, 0},
        {"the window closes while recording", true, [](RecordedWindow& w) { w.window->close(); }, 1},
        {"the shell stops the window's capture", true,
         [](RecordedWindow& w) { w.hooks.stopCapture(w.window.get()); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case and destroyed at the end of the pass, so no window or
        // coordinator carries over. The movies on disk do, which is why the list is taken again
        // each time.
        RecordedWindow recorded;
        const QStringList before = movies();
        ASSERT_TRUE(recorded.startFromTheMenu());
        if (c.waitForRecording) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return recorded.coordinator()->isRecording(); }, 10000));
        }
        c.end(recorded);
        EXPECT_FALSE(recorded.controller().keyTargets().isRecordingCountingDown());
        EXPECT_FALSE(recorded.controller().recording().isRecording());
        // The program's end waits for the movie, which is then complete.
        ASSERT_TRUE(RecordingCoordinator::waitForFinalizingRecordings(30000));
        // With steps of 150 ms and a tail of 20 ms, 700 ms outlasts a countdown of four steps (620
        // ms). Longer steps in the constructor would need a longer wait here.
        QTest::qWait(700); // past the end of the countdown: a start called off stays off
        EXPECT_FALSE(recorded.controller().recording().isRecording());
        EXPECT_EQ(movies().size(), before.size() + c.newMovies);
        // Holds for a source that was never started (0 and 0) as well as for one that ran, so one
        // check serves the countdown and the recording cases.
        EXPECT_EQ(recorded.screen->starts, recorded.screen->stops);
    }
}
