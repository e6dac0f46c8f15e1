// The window's recording commands: starting out of full screen into the windowed presentation, the
// menu's states, the camera and microphone choices and their menus, the camera picture, and the
// recordings folder.
#include "RecordingUiTestSupport.h"

#include "Recording/RecordingSettings.h"
#include "Recording/ui/RecordingCoordinator.h"
#include "Recording/ui/WindowRecordingCommands.h"

#include "Platform/Media/CameraCapture.h"
#include "Platform/Media/MicCapture.h"
#include "Platform/StandardPaths.h"
#include "support/FakeInterchangeDialogs.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace RecordingUiTest;

namespace {

// The members' order matters, as they are destroyed in reverse: commands goes first, while the
// widget and the values its callbacks use still exist, and standIns goes last, so the simulated
// devices stay registered until then. The callbacks capture this, so a Window must stay where it
// was made.
struct Window {
    StandIns standIns;
    QWidget widget;
    // Owned by widget, which deletes it as a child. It stands for the area below a 40-pixel strip,
    // and the camera picture is placed in it.
    QWidget* content = new QWidget(&widget);
    std::shared_ptr<TestSupport::FakeInterchangeDialogs> dialogs =
        std::make_shared<TestSupport::FakeInterchangeDialogs>();
    // Shared with each FakeScreenSource the factory makes, so its counts and failure texts outlive
    // any single source.
    std::shared_ptr<FakeScreenSource::Record> screen = std::make_shared<FakeScreenSource::Record>();
    bool fullScreen = false;
    int fullScreenWaitsLeft = 0; // polls until the window reports windowed
    bool presenting = false;
    QStringList steps;
    std::shared_ptr<WindowRecordingCommands> commands;

    Window() {
        widget.resize(1000, 700);
        content->setGeometry(0, 40, 1000, 660);
        widget.show();
        WindowRecordingCommands::Context context;
        context.window = &widget;
        context.dialogs = dialogs;
        context.contentProvider = [this] { return content; };
        context.presentationActiveProvider = [this] { return presenting; };
        // Only logs: presenting keeps its value. The case that starts presenting in full screen
        // therefore expects no windowed presentation step after this one.
        context.exitPresentationMode = [this] { steps << "exit presentation"; };
        context.enterWindowedPresentationForRecording = [this] {
            steps << "windowed presentation";
            presenting = true;
        };
        context.canPresentProvider = [] { return true; };
        commands = std::make_shared<WindowRecordingCommands>(context);
        commands->fullScreenProvider = [this] {
            // Counts down once per poll while full screen is on. With fullScreenWaitsLeft at 3,
            // three polls answer true and the fourth answers false; with 0 the first poll already
            // reports windowed.
            if (fullScreen && fullScreenWaitsLeft-- <= 0)
                fullScreen = false;
            return fullScreen;
        };
        // Logs the request and leaves fullScreen alone, since a real window also leaves full
        // screen some time after it is asked. The polls above end it.
        commands->setFullScreen = [this](bool on) { steps << (on ? "full screen" : "leave full screen"); };
        commands->fullScreenPollMs = 10;
        commands->presentationSettleMs = 20;
        // Asked for here so that the picture source and the short waits are in place before a test
        // starts its first recording.
        RecordingCoordinator& coordinator = commands->ensureCoordinator();
        coordinator.screenSourceFactory = [this] { return std::make_unique<FakeScreenSource>(screen); };
        coordinator.countdownStepMs = 20;
        coordinator.countdownTailMs = 20;
        coordinator.finalizingHoldMs = 50;
        // Does nothing, so a finished recording opens no file manager while the tests run.
        coordinator.revealFile = [](const QString&) {};
    }
    // A failed ASSERT can leave a test with its recording still running. It is discarded and its
    // end awaited here, while the members its callbacks use are still alive. The wait gives up
    // after 30 seconds without failing the test.
    ~Window() {
        if (commands->recordingCoordinator() && commands->recordingCoordinator()->isRecording()) {
            commands->recordingCoordinator()->discard();
            (void)QTest::qWaitFor([&] { return !commands->isFinalizing(); }, 30000);
        }
    }
};

} // namespace

TEST(WindowRecordingCommands, StartingLeavesFullScreenThenPresentsInTheWindowThenStarts) {
    struct Case {
        const char* name;
        bool fullScreen;
        int waits;
        bool presenting;
        QStringList steps;
    };
    // In the last case the window would report full screen for 1000 polls of 10 ms, about as long
    // as the 10-second wait below. The case passes only if the start stops waiting for the window
    // before that and goes on in the windowed presentation.
    for (const Case& c : {Case{"windowed", false, 0, false, {"windowed presentation"}},
                          Case{"full screen", true, 3, false, {"leave full screen", "windowed presentation"}},
                          Case{"presenting in full screen", true, 2, true, {"exit presentation"}},
                          Case{"full screen that never ends",
                               true,
                               1000,
                               false,
                               {"leave full screen", "windowed presentation"}}}) {
        SCOPED_TRACE(c.name);
        Window window;
        window.fullScreen = c.fullScreen;
        window.fullScreenWaitsLeft = c.waits;
        window.presenting = c.presenting;
        window.commands->menuToggleRecording();
        // Checked before the event loop runs again, so even the windowed case must not start
        // inside the menu call.
        EXPECT_FALSE(window.commands->isRecording()) << "the start waits for the window to settle";
        // The limit has to cover the full-screen polls, the settling time and the countdown, all
        // of which the fixture shortens.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return window.commands->recordingCoordinator()->isRecording(); }, 10000));
        EXPECT_EQ(window.steps, c.steps);
        EXPECT_EQ(window.commands->menuState("menuToggleRecording")->title, "Stop Recording");
        // The same command starts and stops. The recording is over when the call returns, but the
        // movie is still being saved.
        window.commands->menuToggleRecording(); // stops at once
        EXPECT_FALSE(window.commands->recordingCoordinator()->isRecording());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.commands->isFinalizing(); }, 30000));
    }
}

TEST(WindowRecordingCommands, TheMenuShowsWhatCanBeDoneNow) {
    Window window;
    // Dereferences the optional, so it may be called only with actions that the commands know.
    auto state = [&](const QString& action) { return *window.commands->menuState(action); };
    EXPECT_EQ(state("menuToggleRecording").title, "Start Recording");
    EXPECT_TRUE(state("menuToggleRecording").enabled);
    EXPECT_FALSE(state("menuPauseRecording").enabled);
    EXPECT_FALSE(state("menuDiscardRecording").enabled);
    EXPECT_FALSE(state("menuRevealLastRecording").enabled);
    EXPECT_FALSE(state("menuOpenLastRecording").enabled);
    // Unchecked because StandIns removed the stored camera setting before the commands were made.
    EXPECT_FALSE(state("menuToggleCamera").checked);
    // An action that is no recording command gets no state at all, which differs from a disabled
    // one.
    EXPECT_FALSE(window.commands->menuState("menuCopy").has_value());

    window.commands->menuToggleRecording();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.commands->recordingCoordinator()->isRecording(); }, 10000));
    EXPECT_TRUE(state("menuPauseRecording").enabled);
    window.commands->menuPauseRecording();
    // The window's menu and the status item's menu have to change together, so both texts are read
    // after one pause.
    EXPECT_EQ(state("menuPauseRecording").title, "Resume Recording");
    EXPECT_TRUE(window.commands->recordingCoordinator()->statusItem().pauseAction()->text() ==
                "Resume Recording");
    window.commands->menuPauseRecording();
    EXPECT_EQ(state("menuPauseRecording").title, "Pause Recording");
    window.commands->stopRecordingIfActive(); // Escape in presentation mode
    // No event has been processed since the stop, so the finalizing state must be set before the
    // stop returns. Otherwise Start Recording would be enabled for a moment during the save.
    EXPECT_TRUE(window.commands->isFinalizing());
    EXPECT_FALSE(state("menuToggleRecording").enabled) << "not while the movie is being saved";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.commands->isFinalizing(); }, 30000));
    // Disabled at the start of this test: a last recording exists only once a movie has been
    // saved.
    EXPECT_TRUE(state("menuRevealLastRecording").enabled);
}

// Uses a bare context in place of the Window fixture, because only menu states are read and
// nothing is recorded. StandIns is here to clear the stored settings before and after.
TEST(WindowRecordingCommands, StartIsUnavailableWhileTheWindowCapturesLive) {
    StandIns clean;
    QWidget widget;
    bool capturing = true;
    WindowRecordingCommands::Context context;
    context.window = &widget;
    context.canPresentProvider = [] { return true; };
    // Captured by reference and asked again for each menu state, so changing the variable below is
    // enough to change the next answer.
    context.liveCaptureRunningProvider = [&] { return capturing; };
    WindowRecordingCommands commands(context);
    EXPECT_FALSE(commands.menuState("menuToggleRecording")->enabled);
    capturing = false;
    EXPECT_TRUE(commands.menuState("menuToggleRecording")->enabled);
    context.canPresentProvider = [] { return false; };
    // A second set of commands is built from the changed context. Live capture is off by now, so
    // the missing content alone disables the start.
    EXPECT_FALSE(WindowRecordingCommands(context).menuState("menuToggleRecording")->enabled)
        << "nothing to present, nothing to record";
}

TEST(WindowRecordingCommands, DeviceChoicesAreStoredAndShownInTheirMenus) {
    Window window;
    window.commands->becomeDeviceDelegate();
    // One menu object serves the whole process, so the device lists set on it outlast this window
    // and must be put back at the end.
    RecordingDevicesMenu& devices = RecordingDevicesMenu::shared();
    // Two cameras with one name, told apart by their id alone. The ampersand in the name also has
    // to survive as menu text.
    devices.camerasProvider = [] {
        using Platform::Media::CaptureDevice;
        return std::vector<CaptureDevice>{{CaptureDevice::Kind::camera, "/dev/v4l/by-id/a", "USB & Camera"},
                                          {CaptureDevice::Kind::camera, "/dev/v4l/by-id/b", "USB & Camera"}};
    };
    devices.microphonesProvider = [] { return std::vector<Platform::Media::CaptureDevice>{}; };
    QMenu cameras;
    window.commands->fillDeviceMenu("cameraDevices", &cameras);
    auto titles = [](QMenu& menu) {
        QStringList list;
        for (QAction* action : menu.actions())
            list << (action->isSeparator() ? QString("-")
                                           : action->text() + (action->isChecked() ? " ✓" : ""));
        return list;
    };
    // Qt reads a single ampersand in an action's text as a shortcut mark, so the name's ampersand
    // is doubled to be shown as one.
    EXPECT_EQ(titles(cameras), QStringList({"System Default ✓", "-", "USB && Camera", "USB && Camera"}));
    // Index 3 because System Default and the separator take 0 and 1. A choice matched by name
    // would store the first camera's id, ending in a, instead of b.
    cameras.actions()[3]->trigger(); // the second of two cameras of one name
    EXPECT_EQ(RecordingSettings::cameraDeviceID(), QString("/dev/v4l/by-id/b"));
    // The menu is already filled. Updating it must replace its rows, not add to them, and move the
    // check mark to the stored camera.
    devices.menuNeedsUpdate(&cameras);
    EXPECT_EQ(titles(cameras), QStringList({"System Default", "-", "USB && Camera", "USB && Camera ✓"}));

    QMenu microphones;
    window.commands->fillDeviceMenu("microphoneDevices", &microphones);
    // Without devices a disabled row takes their place, and System Default can still be chosen.
    EXPECT_EQ(titles(microphones), QStringList({"System Default ✓", "-", "(No devices found)"}));
    EXPECT_FALSE(microphones.actions()[2]->isEnabled());
    RecordingSettings::setMicDeviceID(QString("unplugged"));
    devices.menuNeedsUpdate(&microphones);
    EXPECT_EQ(titles(microphones).first(), "System Default") << "a saved device that is gone checks nothing";
    // Triggered while unchecked, since the stored id matches no device. The setting is removed,
    // not stored as an empty text, so reading it gives no value.
    microphones.actions()[0]->trigger();
    EXPECT_FALSE(RecordingSettings::micDeviceID().has_value()) << "System Default removes the choice";

    window.commands->menuToggleCamera();
    EXPECT_TRUE(RecordingSettings::cameraEnabled());
    EXPECT_TRUE(window.commands->menuState("menuToggleCamera")->checked);
    devices.camerasProvider = [] { return Platform::Media::CameraCapture::availableDevices(); };
    devices.microphonesProvider = [] { return Platform::Media::AudioDeviceEnumerator::inputDevices(); };
}

TEST(WindowRecordingCommands, TheCameraPictureIsShownOnceOverTheContent) {
    Window window;
    auto preview = std::make_shared<Platform::Media::CameraPreview>();
    window.commands->showPiP(preview);
    // A QPointer turns null when its object is destroyed, which lets the test see below that the
    // first view is really gone and not just hidden.
    QPointer<PiPCameraView> first = window.commands->pipView();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), window.content);
    // The content is 1000 wide and 660 high, so the side is 1000 × 0.14 = 140 and the top is 660 −
    // 24 − 140 = 496: a square 24 pixels in from the left and bottom edges.
    EXPECT_EQ(first->geometry(), QRect(24, 660 - 24 - 140, 140, 140)) << "14 % of a 1000-wide host";
    window.commands->showPiP(preview);
    // No event loop runs between the calls, so the old view must be deleted at once; a deferred
    // deletion would still leave two views here.
    EXPECT_TRUE(first.isNull()) << "the first view is removed before the second is added";
    EXPECT_EQ(window.content->findChildren<PiPCameraView*>().size(), 1);
    window.commands->hidePiP();
    EXPECT_EQ(window.content->findChildren<PiPCameraView*>().size(), 0);
}

TEST(WindowRecordingCommands, TheRecordingsFolderIsMadeAndOpenedAndLastRecordingsNeedOne) {
    Window window;
    QStringList opened;
    QStringList revealed;
    window.commands->openWithDefaultApplication = [&](const QString& path) { opened << path; };
    window.commands->revealFile = [&](const QString& path) { revealed << path; };
    const QString folder = Platform::StandardPaths::movies() + "/Zentu";
    // Deletes the folder with everything in it, so that the command has to create it.
    QDir(folder).removeRecursively();
    window.commands->menuShowRecordingsFolder();
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(opened, QStringList{folder});
    window.commands->menuRevealLastRecording();
    window.commands->menuOpenLastRecording();
    EXPECT_TRUE(revealed.isEmpty()) << "nothing before a recording has finished";
    // Opening the folder and opening a recording use the same callback, so the one entry is the
    // folder from above and the last-recording command added nothing.
    EXPECT_EQ(opened.size(), 1);
}
