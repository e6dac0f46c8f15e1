/*
 * Checks the table that maps action names to commands and decides for each menu entry whether it
 * is enabled, what its title is and whether it is checked. Tests bring the wired window into a
 * state such as no video, a chosen input context, a presentation or stored device settings, then
 * validate requests by name, tag and value. Where only the enabling rule matters, recording
 * commands are installed first through `offerEverything`. Later tests pass whole menus, both Qt
 * menus and request lists, and follow an undo entry from its title to its effect.
 */
#include "App/MainWindowCommandTable.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/Commands/WindowCommands.h"
#include "App/Footage/VideoLoading.h"
#include "App/Presentation/WindowPresentation.h"
#include "App/Selection/WindowSelection.h"
#include "Platform/Media/Player.h"
#include "Platform/UserDefaults.h"
#include "Player/ui/VideoPlayerView.h"
#include "WindowTestSupport.h"
#include "support/MediaFixtures.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Window = MainWindowController;

// Every listed command gets a recording command, so validation shows the rule alone.
void offerEverything(MainWindowCommandTable& table, const QStringList& actions) {
    for (const QString& action : actions)
        table.setPerform(action, [](const MenuItemRequest&) {});
}

// Validates one entry by itself and keeps just its enabled state. The tag is the entry's number
// where one action serves several entries, such as the tools.
bool enabled(WiredWindow& wired, const QString& action, int tag = 0) {
    return wired.window.commands().validate({action, tag}).enabled;
}

// The same list is used twice: all of it must be off without a video and on once one has loaded,
// so an action added here has to follow both rules.
const QStringList kVideoRows{"menuPlayPause",       "menuToggleMute",      "menuNextFrame",
                             "menuPreviousFrame",   "menuSeekForwardHalf", "menuSeekBackwardHalf",
                             "menuSeekForward1_5",  "menuSeekBackward1_5", "menuAddToStack",
                             "menuInsertStopFrame", "menuAddNewRow",       "menuToggleStackMode",
                             "menuSelectTool",      "menuCloseVideo",      "menuCloseTrack"};

TEST(MainWindowCommandTable, WithoutVideoTheVideoCommandsAreOff) {
    WiredWindow wired;
    offerEverything(wired.window.commands(), kVideoRows);
    for (const QString& action : kVideoRows)
        EXPECT_FALSE(enabled(wired, action)) << action.toStdString();
    // Unknown actions are on, an entry without a command is off.
    EXPECT_TRUE(enabled(wired, "orderFrontStandardAboutPanel"));
    EXPECT_FALSE(enabled(wired, QString()));
}

TEST(MainWindowCommandTable, ARowTakesItsFeaturesCommandAndUnknownActionsTakeNone) {
    WiredWindow wired;
    MainWindowCommandTable& table = wired.window.commands();
    // The live capture gives its rows their commands; a new one replaces the old.
    EXPECT_TRUE(enabled(wired, "menuToggleLiveCapture"));
    // The counter belongs to the replacement, so reaching 1 shows that the new command ran in
    // place of the live capture's own.
    int toggled = 0;
    EXPECT_TRUE(table.setPerform("menuToggleLiveCapture", [&](const MenuItemRequest&) { ++toggled; }));
    EXPECT_TRUE(table.perform({"menuToggleLiveCapture"}));
    EXPECT_EQ(toggled, 1);
    // Without a running capture there is nothing to pause and no live edge to go to.
    EXPECT_FALSE(enabled(wired, "menuPauseLiveCapture"));
    EXPECT_FALSE(enabled(wired, "menuGoToLive"));
    // An action the table does not list cannot be given a command, and the false result tells the
    // caller so.
    EXPECT_FALSE(table.setPerform("noSuchCommand", [](const MenuItemRequest&) {}));

    // Actions sharing a rule keep their own commands.
    int next = 0;
    table.setPerform("navigateToNextTag", [&](const MenuItemRequest&) { ++next; });
    // The stack context with one selected clip is what makes navigation available, so the two
    // commands below can really be performed.
    wired.window.setVideoInputContext(Window::VideoInputContext::stack);
    wired.stack->selected = {QUuid::createUuid()};
    EXPECT_TRUE(enabled(wired, "navigateToNextTag"));
    // Performing the previous-tag action must not run the handler installed for the next-tag
    // action, although one rule enables both; the counter therefore stays at 0 until the next-tag
    // action itself is performed.
    EXPECT_TRUE(table.perform({"navigateToPreviousTag"}));
    EXPECT_EQ(next, 0);
    EXPECT_TRUE(table.perform({"navigateToNextTag"}));
    EXPECT_EQ(next, 1);
}

TEST(MainWindowCommandTable, BoundaryAndNavigationFollowTheInputContext) {
    WiredWindow wired;
    MainWindowCommandTable& table = wired.window.commands();
    offerEverything(table, {"setTagStartTimeToPlayhead", "extendEndTimeSmall", "navigateToNextTag",
                            "navigateToPreviousTagIncludingEnds", "menuDuplicateTag", "editTrackTagNote",
                            "editStackClipNote"});
    // The first line of flags describes the state to arrange, the second the expected results.
    // Neither the edit of a track tag's note nor that of a stack clip's note depends on the
    // context.
    struct Case {
        const char* name;
        Window::VideoInputContext context;
        bool stackClip, boundaryTag, navigation;
        bool boundary, navigate, duplicate, stackNote;
    };
    using C = Window::VideoInputContext;
    // The context decides which state counts. In the stack, one selected clip enables boundary and
    // navigation, while a remembered tag and a selected row do not. On the track it is the
    // reverse: with a stack clip selected and a row engaged, navigation is on but boundary is off.
    // Duplicate follows the remembered tag in both contexts, and the stack note follows the
    // selected clip in both.
    const Case cases[] = {
        {"stack, one clip", C::stack, true, false, false, true, true, false, true},
        {"stack, nothing selected", C::stack, false, true, true, false, false, true, false},
        {"track, boundary tag", C::track, false, true, false, true, false, true, false},
        {"track, navigation engaged", C::track, true, false, true, false, true, false, true},
        {"track, nothing", C::track, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // One window serves all cases, so context, selection, edited tag and row selection are all
        // written anew in each pass.
        wired.window.setVideoInputContext(c.context);
        wired.stack->selected = c.stackClip ? QSet<QUuid>{QUuid::createUuid()} : QSet<QUuid>{};
        // A remembered tag is the boundary tag; a selected row engages navigation.
        wired.window.selection().setEditedTag(c.boundaryTag ? std::optional<VideoTag>(VideoTag{})
                                                            : std::nullopt);
        wired.timeline->selection.clearAllSelections();
        if (c.navigation)
            wired.timeline->selection.selectRow(QStringLiteral("Attack"));
        EXPECT_EQ(enabled(wired, "setTagStartTimeToPlayhead"), c.boundary) << c.name;
        EXPECT_EQ(enabled(wired, "extendEndTimeSmall"), c.boundary) << c.name;
        EXPECT_EQ(enabled(wired, "navigateToNextTag"), c.navigate) << c.name;
        EXPECT_EQ(enabled(wired, "navigateToPreviousTagIncludingEnds"), c.navigate) << c.name;
        EXPECT_EQ(enabled(wired, "menuDuplicateTag"), c.duplicate) << c.name;
        // The expected value is the arranged flag itself: a remembered tag is all that this entry
        // needs.
        EXPECT_EQ(enabled(wired, "editTrackTagNote"), c.boundaryTag) << c.name;
        EXPECT_EQ(enabled(wired, "editStackClipNote"), c.stackNote) << c.name;
    }
}

TEST(MainWindowCommandTable, PresentationPendingAlreadyCountsAsPresenting) {
    WiredWindow wired;
    MainWindowCommandTable& table = wired.window.commands();
    offerEverything(table, {"menuTogglePresentation", "menuExportSingleVideo", "menuExportStackAsProject",
                            "splitClipAtPlayhead"});
    wired.window.windowCommands().stackExportPerformer = [](int) {};
    Stack stack = Stack::make();
    StackRow row = StackRow::make("Row");
    // A single default clip is enough content for presenting, exporting and splitting, so the
    // entries start out enabled and can be seen to change.
    row.items.push_back(StackItem::make(StackItemContent::clip(StackClip{})));
    stack.rows.push_back(row);
    wired.window.stackManager = std::make_shared<StackManager>(stack);
    wired.window.setVideoInputContext(Window::VideoInputContext::stack);

    // The state before the pending flag is recorded first, so each check after it has an opposite
    // to compare with.
    MenuCommandState presentation = table.validate({"menuTogglePresentation"});
    EXPECT_EQ(presentation.title, "Start Presentation");
    EXPECT_TRUE(presentation.enabled); // the stack's clip can be presented
    EXPECT_TRUE(enabled(wired, "menuExportSingleVideo"));
    EXPECT_TRUE(enabled(wired, "menuExportStackAsProject"));
    EXPECT_TRUE(enabled(wired, "splitClipAtPlayhead"));

    // Only the pending flag is raised and `active` is left as it was, so the changed title and the
    // blocked export and split entries come from the pending state alone.
    wired.window.presentation().stateForTesting().pendingEnter = true;
    presentation = table.validate({"menuTogglePresentation"});
    EXPECT_EQ(presentation.title, "Exit Presentation");
    EXPECT_TRUE(presentation.enabled);
    EXPECT_FALSE(enabled(wired, "menuExportSingleVideo"));
    EXPECT_FALSE(enabled(wired, "menuExportStackAsProject"));
    EXPECT_FALSE(enabled(wired, "splitClipAtPlayhead"));
}

TEST(MainWindowCommandTable, StopFramesAloneCannotBecomeAProject) {
    WiredWindow wired;
    MainWindowCommandTable& table = wired.window.commands();
    offerEverything(table, {"menuExportStackAsProject"});
    wired.window.windowCommands().stackExportPerformer = [](int) {};
    Stack stack = Stack::make();
    StackRow row = StackRow::make("Row");
    row.items.push_back(StackItem::make(StackItemContent::stopFrame(StackStopFrame{})));
    stack.rows.push_back(row);
    wired.window.stackManager = std::make_shared<StackManager>(stack);
    // A project export needs at least one clip, since a stop frame alone is refused. Exporting row
    // by row and closing the stack accept a stack whose one item is a stop frame.
    EXPECT_FALSE(enabled(wired, "menuExportStackAsProject"));
    EXPECT_TRUE(enabled(wired, "menuExportRowByRow"));
    EXPECT_TRUE(enabled(wired, "menuCloseStack"));
}

TEST(MainWindowCommandTable, DeviceEntriesShowTheStoredChoice) {
    WiredWindow wired;
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    // The standard defaults outlive a single test, so both keys are removed to get the state of a
    // fresh installation.
    defaults.remove("zentu.recording.cameraDeviceID");
    defaults.remove("zentu.recording.cameraEnabled");
    MainWindowCommandTable& table = wired.window.commands();
    // A fresh installation: the system-default entry is the chosen one.
    EXPECT_EQ(table.validate({"menuSelectCamera", 0, QVariant()}).checked, true);
    EXPECT_EQ(table.validate({"menuSelectCamera", 0, QString("cam-2")}).checked, false);
    EXPECT_EQ(table.validate({"menuToggleCamera"}).checked, false);

    // Choosing a stored device moves the check mark from the system-default entry to the entry
    // whose value equals the stored id, "cam-2".
    defaults.set("zentu.recording.cameraDeviceID", "cam-2");
    defaults.set("zentu.recording.cameraEnabled", true);
    EXPECT_EQ(table.validate({"menuSelectCamera", 0, QVariant()}).checked, false);
    EXPECT_EQ(table.validate({"menuSelectCamera", 0, QString("cam-2")}).checked, true);
    // The microphone has its own stored choice, so its default entry stays checked although a
    // camera was picked.
    EXPECT_EQ(table.validate({"menuSelectMicrophone", 0, QVariant()}).checked, true);
    EXPECT_EQ(table.validate({"menuToggleCamera"}).checked, true);
    // A disabled entry still shows its current wording.
    const MenuCommandState live = table.validate({"menuToggleLiveCapture"});
    EXPECT_EQ(live.title, "Start Live Capture…");
    // Removed again so that tests run later in the same process do not find a chosen camera.
    defaults.remove("zentu.recording.cameraDeviceID");
    defaults.remove("zentu.recording.cameraEnabled");
}

// With a video loaded: text focus takes the frame keys but not play and mute; the tool entries show
// the overlay's tool.
TEST(MainWindowCommandTable, VideoRowsWithTextFocusAndTools) {
    WiredWindow wired;
    MainWindowCommandTable& table = wired.window.commands();
    offerEverything(table, kVideoRows);
    wired.window.view()->resize(900, 600);
    // The field is a child of the window's view, which deletes it, so it needs no delete here.
    auto* field = new QLineEdit(wired.window.view());
    wired.window.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wired.window.view()));
    wired.window.footage().loadVideoFile(QUrl::fromLocalFile(TestSupport::MediaFixtures::movie()), false);
    // Loading is asynchronous; the play entry turning on serves as the sign that the video is
    // ready. Checking the rows earlier would find them still off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return enabled(wired, "menuPlayPause"); }, 15000));
    for (const QString& action : kVideoRows)
        EXPECT_TRUE(enabled(wired, action)) << action.toStdString();

    wired.window.view()->activateWindow();
    // Qt reports a focus widget only for the active window, so the window must be active before
    // the field can be seen to hold the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(wired.window.view()));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 2000));
    EXPECT_TRUE(enabled(wired, "menuPlayPause"));
    EXPECT_TRUE(enabled(wired, "menuToggleMute"));
    // Stepping and seeking use keys that a text field needs for moving its cursor, so these
    // entries go off while the field has the focus.
    EXPECT_FALSE(enabled(wired, "menuNextFrame"));
    EXPECT_FALSE(enabled(wired, "menuSeekBackward1_5"));

    AnnotationOverlayView* overlay = wired.window.videoPlayerView()->annotationOverlay();
    overlay->setCurrentTool(DrawingTool::arrow);
    // The request's tag is the tool's index, and the entry is checked when it matches the
    // overlay's tool: 2 is the arrow, so 2 is checked and 0 is not.
    EXPECT_EQ(table.validate({"menuSelectTool", 2}).checked, true);
    EXPECT_EQ(table.validate({"menuSelectTool", 0}).checked, false);
    // An index beyond the tools matches nothing. The entry stays enabled, and its check state is
    // absent instead of false.
    const MenuCommandState beyond = table.validate({"menuSelectTool", 6});
    EXPECT_TRUE(beyond.enabled);
    EXPECT_FALSE(beyond.checked.has_value());
}

TEST(MainWindowCommandTable, AQtMenuIsValidatedInPlace) {
    WiredWindow wired;
    wired.window.windowCommands().stackExportPerformer = [](int) {};
    QMenu menu;
    QAction* presentation = menu.addAction("Presentation");
    // This property links a menu action to the table; the text is only a starting value that
    // validation may replace.
    presentation->setProperty("zentuCommand", "menuTogglePresentation");
    QAction* closeStack = menu.addAction("Close Stack");
    closeStack->setProperty("zentuCommand", "menuCloseStack");
    QAction* clipNotes = menu.addAction("Clip Notes");
    clipNotes->setProperty("zentuCommand", "menuToggleClipNotes");
    QAction* plain = menu.addAction("Not a window command");
    // Disabled beforehand as a probe: an unknown action would validate as enabled, so staying off
    // shows that an action without the property is skipped.
    plain->setEnabled(false);

    wired.window.presentation().stateForTesting().active = true;
    wired.window.commands().validateMenu(menu);
    EXPECT_EQ(presentation->text(), "Exit Presentation");
    EXPECT_TRUE(presentation->isEnabled()); // leaving is offered while presenting
    EXPECT_FALSE(closeStack->isEnabled());  // a stack without rows
    // A new QAction is not checkable, so validation must have turned that on in order to show the
    // switch's state.
    EXPECT_TRUE(clipNotes->isCheckable());
    EXPECT_FALSE(clipNotes->isChecked());
    EXPECT_FALSE(plain->isEnabled()); // left alone
}

TEST(MainWindowCommandTable, AWholeMenuBuildsThePresentationSequenceOnce) {
    WiredWindow wired;
    int builds = 0;
    // Stands in for the building of the presentation sequence and counts how often it is asked
    // for. Validating a menu as a whole has to share one answer among its entries.
    wired.window.commands().canPresentProvider = [&] {
        ++builds;
        return true;
    };
    std::vector<MenuItemRequest> menu;
    // The list mixes entries that depend on a presentation with others, and ends with an action
    // that is not one of the window's.
    for (const char* action : {"menuTogglePresentation", "menuToggleRecording", "menuAddToStack",
                               "menuCloseVideo", "menuSelectTool", "globalUndo", "copy:"})
        menu.push_back({action});
    const std::vector<MenuCommandState> states = wired.window.commands().validateMenu(menu);
    EXPECT_EQ(builds, 1);
    // The states come back in the order of the requests, one for each, so the size is checked
    // before the first state is read.
    ASSERT_EQ(states.size(), menu.size());
    EXPECT_EQ(states[0].title, "Start Presentation");
    // Entry by entry, each validation builds it again.
    for (const MenuItemRequest& item : menu)
        wired.window.commands().validate(item);
    // The whole menu cost one build and its seven entries, validated singly, cost one each, which
    // makes eight.
    EXPECT_EQ(builds, 1 + int(menu.size()));
}

TEST(MainWindowCommandTable, UndoEntriesNameTheStep) {
    WiredWindow wired;
    MainWindowCommandTable& table = wired.window.commands();
    // With an empty history the undo entry is off, so its later state can be put down to the
    // rename.
    EXPECT_FALSE(table.validate({"globalUndo"}).enabled);
    wired.timeline->rows = {"A"};
    wired.userStep([&] { wired.timeline->onRowRenamed("A", "B"); });
    const MenuCommandState undo = table.validate({"globalUndo"});
    EXPECT_TRUE(undo.enabled);
    // The entry's title joins "Undo" with the name of the latest step, and after the undo the same
    // name appears behind "Redo".
    EXPECT_EQ(undo.title, "Undo Rename Row");
    // Undo is performed through the table, as a menu would do it, and has to restore the row's
    // name in the timeline.
    EXPECT_TRUE(table.perform({"globalUndo"}));
    EXPECT_EQ(wired.timeline->rows, QStringList{"A"});
    EXPECT_EQ(table.validate({"globalRedo"}).title, "Redo Rename Row");
}

} // namespace
