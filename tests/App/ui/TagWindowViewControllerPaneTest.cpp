// The tag-window controller as the project window's tag-window pane: placed in its quadrant, fed
// by the window's player and undo manager, and reached by the window's key routing.
#include "App/TagWindowViewControllerPane.h"
#include "Analytics/ui/AnalyticsView.h"
#include "App/Commands/WindowCommands.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainMenuModel.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "App/MultiRowTrackControllerPane.h"
#include "App/Selection/WindowSelection.h"
#include "Controls/ui/EditBarButton.h"
#include "FakeWindowPanes.h"
#include "Layout/ui/QuadrantLayoutController.h"
#include "Platform/UndoManager.h"
#include "Platform/UserDefaults.h"
#include "Player/ui/VideoPlayerView.h"
#include "TagWindows/CustomTagManager.h"
#include "TagWindows/TagModeEngine.h"
#include "TagWindows/TagWindowPresets.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/BuildModeView.h"
#include "TagWindows/ui/LiveTaggingButtonView.h"
#include "TagWindows/ui/TagModeView.h"
#include "TagWindows/ui/TagWindowViewController.h"
#include "Tagging/TagManager.h"
#include "Track/ui/MultiRowTrackController.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/ProfessionalTrackToggleRow.h"
#include "Track/ui/TagWindowTrackRow.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"

#include <QKeyEvent>

#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A shown project window with the real tag window, a stand-in timeline and the preset open.
struct PresetWindow {
    // Builds the whole fixture: the timeline maker is set before loadView(), the view goes into a
    // shown 1600 by 1000 host, and only then are the pane pointers read. A constructor cannot use
    // the ASSERT macros, which return from the function, so checks here are EXPECT and each test
    // asserts that controller is not null before going on.
    PresetWindow() {
        window.paneMakers.timeline = [this](MainWindowController& owner) {
            // The raw pointer is kept before ownership leaves with the returned unique_ptr, so the
            // test can inspect the pane while the window owns it.
            auto pane = std::make_unique<FakeTimelinePane>(owner.tagManager.get());
            timeline = pane.get();
            return pane;
        };
        window.loadView();
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(window.view());
        host.resize(1600, 1000);
        host.show();
        host.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        // The cast gives null when the window made another kind of pane, and controller then stays
        // null too.
        pane = dynamic_cast<TagWindowViewControllerPane*>(window.tagWindowPane());
        controller = pane ? pane->controller() : nullptr;
    }

    // Needs a non-null controller. The preset is adopted first, then the video is loaded and
    // started, and Tag mode is entered only once the player reports that it plays, for which it
    // waits up to 15 seconds. On return the video is still playing, which callers rely on.
    void openPresetWithVideo() {
        controller->adoptPreset(TagWindowPresets::all().front());
        window.footage().loadVideoFile(QUrl::fromLocalFile(TestSupport::MediaFixtures::movie()), true);
        window.videoPlayerView()->setPlaying(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.tagWindowPlayer()->isPlaying(); }, 15000));
        controller->switchToMode(TagWindowMode::tag);
        // The button views follow the shared state on a later turn.
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            const std::vector<CustomTagButton> buttons = presetTagButtons();
            // all_of is true for an empty list, so without this check the wait could end before
            // there was a single button to look at.
            return !buttons.empty() &&
                   std::all_of(buttons.begin(), buttons.end(), [&](const CustomTagButton& b) {
                       // The view may not exist yet on an early poll, so it is tested for null
                       // before its visibility is asked.
                       const LiveTaggingButtonView* view = controller->tagModeView()->buttonView(b.id);
                       return view && view->isVisible();
                   });
        }));
    }

    // The preset's one-press tag buttons.
    std::vector<CustomTagButton> presetTagButtons() const {
        // Returns copies, so a caller can keep the ids and shortcuts after the template changes. A
        // template must be selected, because the result of selectedTemplate() is dereferenced
        // unchecked.
        std::vector<CustomTagButton> buttons;
        for (const CustomTagButton& button :
             controller->windowState().selectedTemplate()->tagWindow.allButtons()) {
            // Label buttons are left out, and so are tag buttons with any behaviour other than a
            // single press, since one click or key on those need not give exactly one tag.
            if (button.kind == CustomTagButtonKind::tag && button.tagBehavior == TagBehavior::singlePress)
                buttons.push_back(button);
        }
        return buttons;
    }

    // Declared before window, so it is destroyed after it. The layout makes the window's view a
    // child of this widget, and a host destroyed first would delete that view while the controller
    // still existed.
    QWidget host;
    MainWindowController window;
    // Not owned, like the two pointers below; it is filled in by the maker lambda when the window
    // asks for its timeline.
    FakeTimelinePane* timeline = nullptr;
    TagWindowViewControllerPane* pane = nullptr;
    TagWindowViewController* controller = nullptr;
};

TEST(TagWindowViewControllerPane, IsTheWindowsDefaultTagWindow) {
    PresetWindow shown;
    ASSERT_NE(shown.controller, nullptr);
    MainWindowController& window = shown.window;
    // Either placement passes: the controller nested somewhere inside the quadrant's tag-window
    // view, or being that view itself.
    EXPECT_TRUE(window.quadrantLayoutController()->tagWindowView()->isAncestorOf(shown.controller) ||
                window.quadrantLayoutController()->tagWindowView() == shown.controller);
    EXPECT_TRUE(shown.controller->isVisible());
    // The library was made for the window and edits go to the window's undo manager.
    ASSERT_TRUE(window.customTagManager);
    // The library holds the undo manager weakly, so lock() would give null if it had gone. The
    // comparison is one of identity: an equal but separate manager would fail.
    EXPECT_EQ(window.customTagManager->undoManager.lock(), window.globalUndoManager());
    EXPECT_EQ(window.tagWindowPlayer(), window.tagModePlayer());
}

TEST(TagWindowViewControllerPane, PresetButtonsAndHotkeysTagThePlayingVideo) {
    PresetWindow shown;
    ASSERT_NE(shown.controller, nullptr);
    shown.openPresetWithVideo();
    ASSERT_EQ(shown.controller->windowState().currentMode(), TagWindowMode::tag);
    const std::vector<CustomTagButton> buttons = shown.presetTagButtons();
    // The first button is pressed with the mouse and the second through its key, so that each tag
    // can be traced to its own source button.
    ASSERT_GE(buttons.size(), 2u);
    TagManager& store = *shown.window.tagManager;

    // A press in Tag mode clears the timeline's selection and stamps a tag.
    shown.timeline->selection.selectTagsByIds({QUuid::createUuid()});
    LiveTaggingButtonView* first = shown.controller->tagModeView()->buttonView(buttons[0].id);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isVisible());
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.tags().size() == 1; }, 3000));
    // Repeats the waited condition as an ASSERT, because the next line indexes the list and must
    // not run when the tag is missing.
    ASSERT_EQ(store.tags().size(), 1u);
    EXPECT_EQ(store.tags()[0].sourceButtonId, buttons[0].id);
    EXPECT_FALSE(shown.timeline->selection.hasSelection());

    // The second button's hotkey typed anywhere in the window.
    const QString key = *buttons[1].keyboardShortcut;
    // Only the first character is sent below, so a longer shortcut would be typed wrongly. The
    // preset must also give this button a shortcut, as the optional is dereferenced.
    ASSERT_EQ(key.size(), 1) << key.toStdString();
    // The key goes to the window's view and not to the button, so the tag can only come from the
    // window's key routing.
    QTest::keyClick(shown.window.view(), key.at(0).toLatin1());
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.tags().size() == 2; }, 3000));
    ASSERT_EQ(store.tags().size(), 2u);
    EXPECT_EQ(store.tags()[1].sourceButtonId, buttons[1].id);
}

TEST(TagWindowViewControllerPane, CloseTemplateIsUndoneInTheWindow) {
    PresetWindow shown;
    ASSERT_NE(shown.controller, nullptr);
    shown.openPresetWithVideo();
    // Copied out before closing, since afterwards there is no selected template to read it from.
    const QUuid presetId = shown.controller->windowState().selectedTemplate()->tagWindow.id;
    shown.window.windowCommands().menuCloseTemplate();
    EXPECT_FALSE(shown.controller->windowState().selectedTemplate());
    // One undo has to bring back both the template, recognised by its id, and the mode it was in.
    shown.window.keyTargets().globalUndo();
    ASSERT_TRUE(shown.controller->windowState().selectedTemplate());
    EXPECT_EQ(shown.controller->windowState().selectedTemplate()->tagWindow.id, presetId);
    EXPECT_EQ(shown.controller->windowState().currentMode(), TagWindowMode::tag);
}

TEST(TagWindowViewControllerPane, BuildModeSelectionTakesTheWindowsDeleteKey) {
    PresetWindow shown;
    ASSERT_NE(shown.controller, nullptr);
    shown.controller->adoptPreset(TagWindowPresets::all().front());
    shown.controller->switchToMode(TagWindowMode::build);
    // Build mode alone is not enough to claim the key; something on the canvas has to be selected.
    EXPECT_FALSE(shown.window.keyTargets().shouldBuildModeHandleDeleteKey());
    BuildModeView* build = shown.controller->buildModeView();
    build->selectionManager.selectSingle(shown.presetTagButtons().front().id);
    EXPECT_TRUE(shown.window.keyTargets().shouldBuildModeHandleDeleteKey());
    // Another pane's selection clears the canvas's.
    shown.window.selection().clearOtherSelections(WindowSelection::Source::track);
    EXPECT_FALSE(build->selectionManager.hasSelection());
    EXPECT_FALSE(shown.window.keyTargets().shouldBuildModeHandleDeleteKey());
}

TEST(TagWindowViewControllerPane, ReportSelectionSelectsItsTagsAndSeeksToTheEarliest) {
    PresetWindow shown;
    ASSERT_NE(shown.controller, nullptr);
    shown.openPresetWithVideo();
    // This is a toggle, so it pauses only because openPresetWithVideo() left the video playing.
    shown.window.videoPlayerView()->togglePlayPause(); // paused, so the seek is where it stays
    TagManager& store = *shown.window.tagManager;
    const QUrl url = *shown.window.footage().currentVideoURL();
    const QUuid category = QUuid::createUuid();
    // Gives the new tag's id, or a null id when the store returns no tag, which the isNull()
    // checks below turn into a clear failure.
    const auto add = [&](double seconds) {
        const std::optional<VideoTag> tag =
            store.addTag(Platform::MediaTime::fromSeconds(seconds), category, "T", {}, url);
        return tag ? tag->id : QUuid();
    };
    // The later tag is added first and also listed first in the report, so taking the first entry
    // would seek to 1.5 instead of the expected 0.5.
    const QUuid late = add(1.5);
    const QUuid early = add(0.5);
    ASSERT_FALSE(late.isNull());
    ASSERT_FALSE(early.isNull());
    // Lies before both reported tags: a seek to the earliest tag in the whole store would stop at
    // 0.2 and fail.
    add(0.2); // not in the report

    // Notified through the tag window's report callback, as the report screen does.
    shown.controller->onReportSelectionTagsChanged({late, early});
    // The set is wrapped in parentheses because the macro would otherwise split its braces at the
    // comma.
    EXPECT_EQ(shown.timeline->selection.getSelectedTagIds(), (QSet<QUuid>{late, early}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto time = shown.window.tagWindowPlayer()->currentTime();
            // The time can be absent, so it is tested first. The tolerance takes 0.46 or 0.54 but
            // neither 0.2 nor 1.5.
            return time && std::abs(time->seconds() - 0.5) < 0.05;
        },
        5000));

    // No tags: the selection clears and the player stays.
    shown.controller->onReportSelectionTagsChanged({});
    EXPECT_FALSE(shown.timeline->selection.hasSelection());
}

// A tag window that records what the key routing hands it.
class RecordingTagWindowPane : public FakeTagWindowPane {
public:
    // Answers from a flag the test flips, so routing can be checked without a canvas or a real
    // selection.
    bool hasBuildModeSelection() const override { return buildSelection; }
    // Returns true to report the key as handled, and counts the call so the test can tell a routed
    // key from one that went elsewhere.
    bool handleBuildModeDeleteKey() override {
        ++deletes;
        return true;
    }
    int deletes = 0;
};

TEST(TagWindowViewControllerPane, KeyRoutingReachesTheTagWindow) {
    MainWindowController window;
    RecordingTagWindowPane* recording = nullptr;
    // Must be set before loadView(), which is when the replacement pane is made and recording gets
    // its value.
    window.paneMakers.tagWindow = [&](MainWindowController&) {
        auto pane = std::make_unique<RecordingTagWindowPane>();
        recording = pane.get();
        return pane;
    };
    window.loadView();
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(window.view());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_NE(recording, nullptr);

    QTest::keyClick(window.view(), Qt::Key_Delete);
    EXPECT_EQ(recording->deletes, 0) << "no Build-mode selection: not the tag window's key";
    // Only the flag changes between the two identical key presses, so the count going from 0 to 1
    // is due to the selection alone.
    recording->buildSelection = true;
    QTest::keyClick(window.view(), Qt::Key_Delete);
    EXPECT_EQ(recording->deletes, 1);
}

// Writes the window with the preset and a playing video when ZENTU_SCREENSHOT_DIR names a folder
// (run under Xvfb with the xcb platform); skipped otherwise.
TEST(TagWindowViewControllerPane, Screenshot) {
    if (qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR"))
        GTEST_SKIP() << "set ZENTU_SCREENSHOT_DIR to write the picture";
    PresetWindow shown;
    ASSERT_NE(shown.controller, nullptr);
    shown.openPresetWithVideo();
    // Stamps a tag first, so that the picture has one to show.
    QTest::keyClick(shown.window.view(), shown.presetTagButtons().front().keyboardShortcut->at(0).toLatin1());
    // A fixed pause, as there is no single condition that says the whole window has been drawn.
    QTest::qWait(800);
    const QString folder = qEnvironmentVariable("ZENTU_SCREENSHOT_DIR");
    // save() does not create folders and returns false on failure, so the named folder must
    // already exist.
    EXPECT_TRUE(shown.host.grab().save(folder + "/tag-window-in-window.png"));
}

} // namespace

// The tag window and the real timeline meet in the window: a held toggle grows as a preview box on
// its button's row, the pre-population setting makes one row per tag button, and the analytics
// switches of both panes follow each other.
TEST(TagWindowViewControllerPane, HeldTogglesPrepopulationAndAnalyticsReachTheTimeline) {
    MainWindowController window;
    // No maker is replaced here, so the window builds its own timeline pane, which the cast below
    // confirms.
    window.loadView();
    auto* pane = dynamic_cast<TagWindowViewControllerPane*>(window.tagWindowPane());
    auto* timeline = dynamic_cast<MultiRowTrackControllerPane*>(window.timelinePane());
    ASSERT_TRUE(pane && timeline);
    TagWindowViewController* controller = pane->controller();
    MultiRowTrackView& view = *timeline->controller().trackView();
    controller->adoptPreset(TagWindowPresets::all().front());
    const QUrl video("file:///clips/match.mp4");
    // The clip is only a name: its length of 60 seconds is given by hand, here and to the player
    // view's state, so the times 10 and 14 used below fall inside it.
    timeline->controller().loadVideo(video, Platform::MediaTime::fromSeconds(60));
    window.videoPlayerView()->playerState.duration = Platform::MediaTime::fromSeconds(60);
    // Reads the rows afresh on each call, so the same lambda serves before and after they change.
    const auto rowLabels = [&view] {
        QStringList labels;
        for (const TagWindowTrackRow* row : view.rows())
            labels << row->button().label;
        return labels;
    };
    std::vector<CustomTagButton> tagButtons;
    for (const CustomTagButton& button :
         controller->windowState().selectedTemplate()->tagWindow.allButtons()) {
        // Wider than presetTagButtons(): tag buttons of every behaviour count, because each is
        // expected to get a row.
        if (button.kind == CustomTagButtonKind::tag)
            tagButtons.push_back(button);
    }
    ASSERT_GE(tagButtons.size(), 2u);

    // A held toggle: its row appears with a box from where it began.
    TagModeEngine& engine = controller->tagModeView()->engine();
    // The window must have connected all three callbacks; calling an empty std::function would
    // throw. They are called directly below, so no button is really held down.
    ASSERT_TRUE(engine.onPreviewTagStarted && engine.onPreviewTagUpdated && engine.onPreviewTagStopped);
    engine.onPreviewTagStarted(tagButtons[0], Platform::MediaTime::fromSeconds(10));
    ASSERT_EQ(rowLabels(), QStringList{tagButtons[0].label});
    ASSERT_TRUE(view.rows()[0]->previewSnapshot());
    engine.onPreviewTagUpdated(tagButtons[0], Platform::MediaTime::fromSeconds(14));
    EXPECT_DOUBLE_EQ(view.rows()[0]->previewSnapshot()->current, 14);
    engine.onPreviewTagStopped(tagButtons[0]);
    // The preview ends but its row is still there to be asked. It must not be doubled when
    // pre-population adds the others.
    EXPECT_FALSE(view.rows()[0]->previewSnapshot());

    // Pre-population: one row per tag button (label buttons make none), and away again when off.
    Platform::UserDefaults::standard().set(TagWindowViewController::prepopulateRowsKey(), true);
    ASSERT_TRUE(controller->onPrepopulateRequested);
    controller->onPrepopulateRequested();
    QStringList expected;
    for (const CustomTagButton& button : tagButtons)
        expected << button.label;
    QStringList shown = rowLabels();
    // Both lists are sorted because only the set of rows matters here, not their order. Repeated
    // labels still count, so a missing or doubled row shows up.
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    // The defaults are shared by the whole process, so the key is removed and not left for later
    // tests.
    Platform::UserDefaults::standard().remove(TagWindowViewController::prepopulateRowsKey());
    ASSERT_TRUE(controller->onPrepopulateTurnedOff);
    controller->onPrepopulateTurnedOff();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.rows().empty(); }, 2000)) << "no tag uses them";

    // Analytics: the timeline's switch flips the report screen, whose state the switch then shows.
    ProfessionalTrackToggleRow* bar = timeline->controller().toolbarView();
    ASSERT_TRUE(bar && bar->onAnalyticsToggled);
    bar->onAnalyticsToggled();
    EXPECT_TRUE(controller->isAnalyticsActive());
    EXPECT_TRUE(bar->analyticsButton()->isSelected());
}

TEST(TagWindowViewControllerPane, TagWindowMenuOpensAndClosesTheReportScreen) {
    PresetWindow shown;
    ASSERT_NE(shown.controller, nullptr);
    shown.openPresetWithVideo();
    const MainMenuItem* item = MainMenuModel::item(QStringLiteral("menuToggleReports"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title, QStringLiteral("Reports"));
    const MenuItemRequest request{item->action};

    MenuCommandState state = shown.window.commands().validate(request);
    EXPECT_TRUE(state.enabled);
    // Compared as a filled optional: an unset check state would not equal false and would fail.
    EXPECT_EQ(state.checked, std::optional<bool>(false));
    ASSERT_TRUE(shown.window.commands().perform(request));
    EXPECT_TRUE(shown.controller->isAnalyticsActive());
    // The active flag is expected at once, but the view is given up to two seconds to become
    // visible.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.controller->analyticsView()->isVisible(); }, 2000));
    EXPECT_EQ(shown.window.commands().validate(request).checked, std::optional<bool>(true));

    // The same request is performed again, so one menu item both opens and closes the screen.
    ASSERT_TRUE(shown.window.commands().perform(request));
    EXPECT_FALSE(shown.controller->isAnalyticsActive());
}
