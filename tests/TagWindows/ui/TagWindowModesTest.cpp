/*
 * Exercises the whole tag window pane: its Build, Tag and report screens, the rules for moving
 * between them, and the autosave, bars and player connection around them. The tests call the
 * pane's methods or its buttons' callbacks and then read the visible parts, the tag store, the
 * alerts and the library on disk. Much of it depends on the player's URL, which the tests set by
 * hand; the pane picks it up when it opens a template, switches mode, connects or loads a video.
 * Updates that wait for the event loop need settle() before they can be checked.
 */
#include "TagWindowPaneFixture.h"

#include "Analytics/ReportSlicePasteboard.h"
#include "Analytics/ui/AnalyticsEditBarView.h"
#include "Analytics/ui/AnalyticsView.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/EditBarView.h"
#include "Controls/ui/HorizontalStackView.h"
#include "TagWindows/ui/BuildModeView.h"
#include "TagWindows/ui/LiveTaggingButtonView.h"
#include "TagWindows/ui/TagModeView.h"
#include "TagWindows/ui/TagWindowEmptyStateView.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>

using namespace TagWindowPaneTest;

using TagWindowModes = PaneFixture;

TEST_F(TagWindowModes, TagModeNeedsAVideoAndAlwaysLeavesTheReportScreen) {
    makePane({paneWindow(QStringLiteral("W"), {paneButton(QStringLiteral("Shot"), QStringLiteral("s"))})});
    std::vector<bool> analyticsChanges;
    pane->onAnalyticsActiveChanged = [&](bool active) { analyticsChanges.push_back(active); };
    int prepopulateRequests = 0;
    pane->onPrepopulateRequested = [&] { ++prepopulateRequests; };
    EXPECT_EQ(mode(), TagWindowMode::build); // buttons, but no video

    pane->setAnalyticsActive(true);
    // The player has no URL yet, so the switch is refused with an alert, and neither the mode nor
    // the report screen may change.
    pane->switchToMode(TagWindowMode::tag);
    EXPECT_EQ(dialogs->alerts,
              QStringList{QStringLiteral("Video Required: Open a video before switching to Tag Mode.")});
    EXPECT_EQ(mode(), TagWindowMode::build);
    EXPECT_TRUE(pane->isAnalyticsActive());
    // The pane itself has not been shown, so isVisible() would be false for every child.
    // isVisibleTo() tells whether the child would appear if the pane did.
    EXPECT_TRUE(pane->analyticsView()->isVisibleTo(pane.get()));
    EXPECT_TRUE(pane->modeToggleBar()->isHidden());
    EXPECT_FALSE(pane->analyticsEditBar()->isHidden());

    player->url = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));
    pane->switchToMode(TagWindowMode::tag);
    settle();
    EXPECT_EQ(mode(), TagWindowMode::tag);
    EXPECT_FALSE(pane->isAnalyticsActive());
    // One change to true and one to false: the refused switch reported nothing.
    EXPECT_EQ(analyticsChanges, (std::vector<bool>{true, false}));
    // Two switches were tried but one request was made, so the refused one must not ask for it.
    EXPECT_EQ(prepopulateRequests, 1);
    EXPECT_TRUE(pane->tagModeView()->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->buildModeView()->isVisibleTo(pane.get()));
    EXPECT_TRUE(pane->tagModeButton()->isSelected());
    // The Build canvas keeps its layout frozen while it is out of sight, and returning to Build
    // mode must release it.
    EXPECT_TRUE(pane->buildModeView()->isLayoutFrozen);
    EXPECT_TRUE(pane->actionButtonStack()->isHidden()); // the action group belongs to Build mode

    pane->switchToMode(TagWindowMode::build);
    settle();
    EXPECT_TRUE(pane->buildModeButton()->isSelected());
    EXPECT_FALSE(pane->buildModeView()->isLayoutFrozen);
    // Back in Build mode the action group is shown unless the bar is too narrow for it, so the
    // expectation follows the folded state instead of assuming a width.
    EXPECT_EQ(pane->actionButtonStack()->isHidden(), pane->actionGroupIsFolded());
}

// The automatic mode: Tag only for a template with buttons while a video is loaded.
TEST_F(TagWindowModes, TemplatesOpenInTagModeOnlyWithButtonsAndAVideo) {
    player->url = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));
    makePane({paneWindow(QStringLiteral("Empty"), {})});
    // The video is there, but a template without buttons has nothing to press, so it opens in
    // Build mode.
    EXPECT_EQ(mode(), TagWindowMode::build);
    pane->loadTemplateIntoView(paneWindow(QStringLiteral("Full"), {paneButton(QStringLiteral("Shot"), {})}));
    settle();
    EXPECT_EQ(mode(), TagWindowMode::tag);
    EXPECT_TRUE(pane->emptyStateView()->isHidden());

    pane->createNewLabel(); // does nothing in Tag mode
    EXPECT_EQ(selectedWindow().allButtons().size(), 1u);
}

TEST_F(TagWindowModes, PaneWithoutTemplateShowsOnlyTheEmptyState) {
    makePane();
    // Without a template there is no mode at all, neither Build nor Tag, so callers have to handle
    // the empty optional.
    EXPECT_FALSE(mode().has_value());
    EXPECT_FALSE(pane->emptyStateView()->isHidden());
    EXPECT_TRUE(pane->modeToggleBar()->isHidden());
    EXPECT_TRUE(pane->analyticsEditBar()->isHidden());
    EXPECT_FALSE(pane->buildModeView()->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->tagModeView()->isVisibleTo(pane.get()));
}

// Leaving Tag mode closes open recordings where a press would now be stamped: at the live edge less
// the preview delay while pinned, not at the review player's time.
TEST_F(TagWindowModes, LeavingTagModeClosesOpenRecordingsAtThePressClock) {
    player->url = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));
    makePane({paneWindow(QStringLiteral("W"), {paneButton(QStringLiteral("Attack"), QStringLiteral("a"),
                                                          TagBehavior::toggle, 0)})});
    ASSERT_EQ(mode(), TagWindowMode::tag);
    // The first press of a toggle button opens a recording, which stays pending until a second
    // press or, as here, until Tag mode is left.
    EXPECT_TRUE(pane->handleCodingShortcut(QStringLiteral("a")));
    ASSERT_EQ(pane->tagModeView()->engine().pendingRecordings().size(), 1u);

    // The player's time and the press clock are set apart on purpose: the clock gives 40 - 2 = 38,
    // while the player stands at 20. A tag that ended at 20 would show that the wrong one was
    // read.
    player->time = MediaTime::fromSeconds(20);
    player->edge = 40;
    player->pinned = true;
    player->previewDelay = 2;
    pane->switchToMode(TagWindowMode::build);

    EXPECT_TRUE(pane->tagModeView()->engine().pendingRecordings().empty());
    ASSERT_EQ(store.tags().size(), 1u);
    EXPECT_NEAR(store.tags()[0].timestamp, 10, 0.01);
    ASSERT_TRUE(store.tags()[0].duration);
    // The recording began at 10, so it ends up 28 s long.
    EXPECT_NEAR(store.tags()[0].timestamp + *store.tags()[0].duration, 38, 0.01);
    EXPECT_FALSE(pane->handleCodingShortcut(QStringLiteral("a"))); // hotkeys do nothing in Build mode
}

TEST_F(TagWindowModes, AutosaveWritesTheLibraryOnceAfterABurstOfEdits) {
    const CustomTagWindow window = paneWindow(QStringLiteral("Burst"), {paneButton(QStringLiteral("B"), {})});
    makePane({window});
    int managerChanges = 0;
    manager->onDataChanged = [&] { ++managerChanges; };
    ASSERT_FALSE(pane->windowState().isTemplateModified());

    // Short enough to wait for in a test, yet meant to be longer than the ten edits take, so that
    // no save falls between them.
    pane->autosaveInterval = 0.3;
    for (int i = 0; i < 10; ++i) {
        edit(QStringLiteral("edit %1").arg(i));
        EXPECT_TRUE(pane->windowState().isTemplateModified());
        EXPECT_TRUE(pane->isAutosavePending());
    }
    // In the middle of the burst nothing is on disk yet: the edits live in the pane's state until
    // the timer fires.
    EXPECT_FALSE(CustomTagManager::existingLibraryFile(window));
    ASSERT_TRUE(waitForAutosave());

    EXPECT_FALSE(pane->windowState().isTemplateModified());
    // Ten edits lead to one change of the manager, not ten.
    EXPECT_EQ(managerChanges, 1);
    const std::optional<QString> file = CustomTagManager::existingLibraryFile(window);
    ASSERT_TRUE(file);
    // The file must hold the last edit. Keeping the text of the first one, which started the wait,
    // would lose the other nine.
    EXPECT_EQ(TemplateFile::read(*file, TemplateFile::Links::refuse).description, QStringLiteral("edit 9"));
    EXPECT_EQ(manager->activeWindow()->description, QStringLiteral("edit 9"));
}

// A failed autosave keeps the modified mark and says so once, until a write succeeds again.
TEST_F(TagWindowModes, FailedAutosaveKeepsTheModifiedMarkAndTellsOnce) {
    makePane({paneWindow(QStringLiteral("Blocked"), {paneButton(QStringLiteral("B"), {})})});
    const QString library = CustomTagManager::libraryDirectory();
    // A plain file now sits where the library folder was, so nothing can be written below that
    // path and the save has to fail.
    ASSERT_TRUE(QDir(library).removeRecursively());
    TemplateLibraryTest::writeFile(library, "a file where the folder should be");

    edit(QStringLiteral("one"));
    ASSERT_TRUE(waitForAutosave());
    edit(QStringLiteral("two"));
    ASSERT_TRUE(waitForAutosave());
    // After two failed saves the edits are still marked as unsaved, and there is one alert, not
    // two.
    EXPECT_TRUE(pane->windowState().isTemplateModified());
    ASSERT_EQ(dialogs->alerts.size(), 1);
    EXPECT_TRUE(dialogs->alerts[0].startsWith(QStringLiteral("Autosave Failed: ")));

    // Just the blocking file is removed and the folder is not put back, so a successful save here
    // also shows that saving creates the folder.
    ASSERT_TRUE(QFile::remove(library));
    edit(QStringLiteral("three"));
    ASSERT_TRUE(waitForAutosave());
    EXPECT_FALSE(pane->windowState().isTemplateModified());
    EXPECT_TRUE(CustomTagManager::existingLibraryFile(selectedWindow()));
}

TEST_F(TagWindowModes, GridToggleEditsTheTemplateOnlyWhenOneIsSelected) {
    makePane();
    // With no template to edit, the toggle changes the canvas's own setting.
    pane->gridToggleButton()->onTapped();
    EXPECT_TRUE(pane->buildModeView()->dragDropConfig.snapToGrid);
    EXPECT_TRUE(pane->gridToggleButton()->isSelected());

    makePane({paneWindow(QStringLiteral("Grid"), {})});
    pane->gridToggleButton()->onTapped();
    // With a template selected the same tap is an edit of it: the setting is stored in the
    // template, which becomes modified and is due for autosave.
    EXPECT_TRUE(selectedWindow().dragDropConfig.snapToGrid);
    EXPECT_TRUE(pane->windowState().isTemplateModified());
    EXPECT_TRUE(pane->isAutosavePending());
}

TEST_F(TagWindowModes, ActionGroupFoldsWhenTheBarIsTooNarrow) {
    makePane({paneWindow(QStringLiteral("Fold"), {})});
    // The pane is really shown here because the folding depends on laid out widths.
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    const int natural = EditBarView::naturalWidth(pane->modeToggleBar()->buttonStack());
    const int reserve = pane->modeToggleBar()->closeAreaReservedWidth();
    EXPECT_EQ(reserve, 49);

    // The first width leaves exactly the natural width once the reserve and the padding are taken
    // off, so the group just fits. The second must come out too narrow, since the check after the
    // loop expects the group to be folded.
    for (const int width : {natural + reserve + EditBarView::kEdgePadding, natural + reserve + 7}) {
        pane->resize(width, 300);
        settle();
        const bool folded = width - reserve - EditBarView::kEdgePadding < natural;
        EXPECT_EQ(pane->actionGroupIsFolded(), folded) << width;
        EXPECT_EQ(pane->actionButtonStack()->isHidden(), folded) << width;
        EXPECT_EQ(pane->modeToggleSeparatorGroup().front()->isHidden(), folded) << width;
    }
    // A hidden bar keeps the last decision.
    pane->setAnalyticsActive(true);
    // At 2000 there is ample room, so a bar that still measured itself while hidden would unfold
    // the group.
    pane->resize(2000, 300);
    settle();
    EXPECT_TRUE(pane->actionGroupIsFolded());
}

TEST_F(TagWindowModes, LiveCaptureStateShowsOnTheModeBar) {
    makePane({paneWindow(QStringLiteral("Live"), {})});
    TagWindowViewController::LiveCaptureState capture;
    // The lambda holds `capture` by reference, so assigning to it changes the next answer. The
    // pane learns of the change from the notification, which is why each assignment is followed by
    // a post.
    pane->liveCaptureStateProvider = [&] { return capture; };
    int toggles = 0;
    pane->onToggleLiveCapture = [&] { ++toggles; };
    pane->recordButton()->onTapped();
    EXPECT_EQ(toggles, 1);

    // The first flag turns the record button into Stop and shows the pause button. The second
    // turns that one into Resume and stops the pulsing.
    capture = {true, true, false};
    Platform::NotificationCenter::defaultCenter().post(
        TagWindowViewController::liveCaptureStateDidChangeNotification());
    EXPECT_EQ(pane->recordButton()->tooltipText(), QStringLiteral("Stop Live Capture"));
    EXPECT_FALSE(pane->recordButton()->isPulsing());
    EXPECT_EQ(pane->livePauseButton()->tooltipText(), QStringLiteral("Resume Live Capture"));
    EXPECT_FALSE(pane->livePauseButton()->isHidden());

    // The third flag disables the record button. With the first one off, the pause button is
    // hidden as well.
    capture = {false, false, true};
    Platform::NotificationCenter::defaultCenter().post(
        TagWindowViewController::liveCaptureStateDidChangeNotification());
    EXPECT_EQ(pane->recordButton()->tooltipText(), QStringLiteral("Start Live Capture"));
    EXPECT_FALSE(pane->recordButton()->isButtonEnabled());
    EXPECT_TRUE(pane->livePauseButton()->isHidden());
}

TEST_F(TagWindowModes, ReportBarSearchAndClipboardState) {
    makePane({paneWindow(QStringLiteral("Report"), {})});
    // Outside the report screen there is no clipboard state at all, which differs from a state
    // that forbids everything.
    EXPECT_FALSE(pane->reportClipboardState());
    pane->setAnalyticsActive(true);

    // Spaces at the ends and capitals are dropped, so both searches lead to the same filter
    // "possession".
    pane->analyticsEditBar()->onSearchChanged(QStringLiteral("  Possession "));
    pane->analyticsEditBar()->onSearchChanged(QStringLiteral("possession"));
    EXPECT_EQ(pane->analyticsView()->chipFilterText, QStringLiteral("possession"));
    EXPECT_EQ(pane->analyticsView()->chipSignature(), QStringLiteral("|filter:possession"));

    ReportSlicePayload copiedCell;
    copiedCell.cells = std::map<qint64, ReportSlicePayload::SliceCell>{{0, {{}, ReportValueType::duration}}};
    // One write puts two forms on the clipboard: the payload that read() gives back unchanged, and
    // plain text for other programs.
    ReportSlicePasteboard::write(copiedCell, QStringLiteral("1:15"));
    EXPECT_EQ(ReportSlicePasteboard::read(), copiedCell);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1:15"));
    // Without a report the screen opens in the builder grid; the bar's toggle shows the tables.
    EXPECT_TRUE(pane->analyticsEditBar()->gridToggleButton()->isSelected());
    pane->analyticsEditBar()->gridToggleButton()->onTapped();
    EXPECT_FALSE(pane->analyticsView()->isGridModeActive());
    std::optional<TagWindowViewController::ReportClipboardState> state = pane->reportClipboardState();
    ASSERT_TRUE(state);
    // Table mode gives a state, but one that allows neither pasting nor changes, although a copied
    // cell is waiting on the clipboard.
    EXPECT_FALSE(state->canPaste); // table mode
    EXPECT_FALSE(state->canMutate);
    // Adding a table leaves table mode and returns to the grid, where both become possible.
    pane->analyticsEditBar()->onAddTable();
    EXPECT_TRUE(pane->analyticsView()->isGridModeActive());
    EXPECT_TRUE(pane->analyticsEditBar()->gridToggleButton()->isSelected());
    state = pane->reportClipboardState();
    EXPECT_TRUE(state->canPaste);
    EXPECT_TRUE(state->canMutate);
    // The new table is selected on the next turn, and the menu validation sees it.
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->reportClipboardState()->selection->kind(), ReportSelection::Kind::tables);
}

TEST_F(TagWindowModes, PlayerConnectionAddsOneObserverPerCallAndLoadsOnlyNewVideos) {
    makePane();
    pane->connectToVideoPlayer(player);
    pane->connectToVideoPlayer(player);
    // Connecting the same player twice adds two observers: the pane does not check whether it is
    // connected already.
    EXPECT_EQ(player->observers.size(), 2u);

    const QUrl video = QUrl::fromLocalFile(QStringLiteral("/videos/a.mp4"));
    pane->loadVideo(video);
    pane->loadVideo(video);
    pane->loadVideo(std::nullopt);
    // Three calls, one load: the repeated URL is skipped, and an empty one loads nothing.
    EXPECT_EQ(player->loads, 1);
}

// Tag buttons are dimmed while no video is loaded and lit as soon as one is, playing or not.
TEST_F(TagWindowModes, TagButtonsLightUpWhenAVideoArrivesNotAtTheFirstPlay) {
    player->playing = false;
    const CustomTagButton shot = paneButton(QStringLiteral("Shot"), QStringLiteral("s"));
    makePane({paneWindow(QStringLiteral("W"), {shot})});
    // Asks for the button view on each call, because the pane may have replaced it in the
    // meantime.
    const auto opacity = [&] { return pane->tagModeView()->buttonView(shot.id)->buttonOpacity(); };
    // Empties the player and connects again so that the pane sees it without a video. The URL then
    // comes back silently, leaving `videoArrives` as the one step that can light the button.
    const auto playerEmptiedThen = [&](const std::function<void()>& videoArrives) {
        player->url.reset();
        pane->connectToVideoPlayer(player);
        EXPECT_DOUBLE_EQ(opacity(), 0.8);
        player->url = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));
        videoArrives();
        settle();
        EXPECT_DOUBLE_EQ(opacity(), 1.0);
    };
    playerEmptiedThen([&] { pane->switchToMode(TagWindowMode::tag); });
    playerEmptiedThen([&] { pane->loadVideo(player->url); }); // the window loaded it already
    // The player had the URL already, so loadVideo() must refresh the buttons without loading the
    // video a second time.
    EXPECT_EQ(player->loads, 0);
}

// The pane answers the Edit menu for its canvas in Build mode only, and saves what the canvas edits.
TEST_F(TagWindowModes, BuildModeAnswersTheEditMenuAndItsEditsAreSaved) {
    const CustomTagWindow window =
        paneWindow(QStringLiteral("Edit"), {paneButton(QStringLiteral("Shot"), {})});
    makePane({window});
    ASSERT_EQ(mode(), TagWindowMode::build);
    BuildModeView* build = pane->buildModeView();
    const QUuid shot = selectedWindow().rows[0].buttons[0].id;
    // The answer has three values: true and false say whether the canvas allows the command now,
    // and an empty one says that the canvas does not answer for it, as in Tag mode below. With
    // nothing selected, copying is known but not allowed.
    EXPECT_EQ(pane->buildModeAllowsEdit(QStringLiteral("copyTagSelection")), false);
    build->selectionManager.selectSingle(shot);
    EXPECT_EQ(pane->buildModeAllowsEdit(QStringLiteral("copyTagSelection")), true);
    EXPECT_TRUE(pane->performBuildModeEdit(QStringLiteral("copyTagSelection")));
    EXPECT_TRUE(pane->performBuildModeEdit(QStringLiteral("pasteTagSelection")));
    settle();
    ASSERT_EQ(selectedWindow().allButtons().size(), 2u);
    // The pasted copy gets a number after its name, so the two buttons can be told apart.
    EXPECT_EQ(selectedWindow().allButtons()[1].label, QStringLiteral("Shot (1)"));
    EXPECT_TRUE(pane->isAutosavePending());
    ASSERT_TRUE(waitForAutosave());
    const std::optional<QString> file = CustomTagManager::existingLibraryFile(window);
    ASSERT_TRUE(file);
    EXPECT_EQ(TemplateFile::read(*file, TemplateFile::Links::refuse).allButtons().size(), 2u);

    // Even in Build mode a command can be turned down: the false result tells the caller that
    // nothing was done here.
    EXPECT_FALSE(pane->performBuildModeEdit(QStringLiteral("selectAll")));
    player->url = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));
    pane->switchToMode(TagWindowMode::tag);
    settle();
    EXPECT_FALSE(pane->buildModeAllowsEdit(QStringLiteral("pasteTagSelection")).has_value());
    EXPECT_FALSE(pane->performBuildModeEdit(QStringLiteral("pasteTagSelection")));
    // The refused paste must leave the template as it was, with two buttons.
    EXPECT_EQ(selectedWindow().allButtons().size(), 2u);
}

// The report screen without a template, turned on that way and left on while the template closes:
// it stays and says why it is empty rather than leaving the pane to the tag window's empty state.
TEST_F(TagWindowModes, ReportScreenWithoutTemplateShowsItsEmptyText) {
    struct Case {
        const char* name;
        bool templateAtStart;
    };
    for (const Case& c :
         {Case{"opened without a template", false}, Case{"template closed while open", true}}) {
        // Adds the case's name to any failure below, since both cases run through the same lines.
        SCOPED_TRACE(c.name);
        if (c.templateAtStart) {
            makePane(
                {paneWindow(QStringLiteral("W"), {paneButton(QStringLiteral("Shot"), QStringLiteral("s"))})});
        } else {
            makePane();
        }
        pane->resize(600, 400);
        pane->show();
        pane->setAnalyticsActive(true);
        if (c.templateAtStart) {
            pane->closeTemplate();
            settle();
            // When the template closes under an open report, the text appears some time later, so
            // it is waited for. Opened without a template, it is expected at once.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !pane->analyticsView()->emptyLabel()->isHidden(); }, 2000));
        }
        ASSERT_FALSE(pane->windowState().selectedTemplate().has_value());
        AnalyticsView* report = pane->analyticsView();
        EXPECT_TRUE(report->isVisibleTo(pane.get()));
        EXPECT_TRUE(report->emptyLabel()->isVisibleTo(pane.get()));
        EXPECT_EQ(report->emptyLabel()->text(), QStringLiteral("No tag buttons to report on yet."));
        EXPECT_TRUE(pane->emptyStateView()->isHidden());

        // Leaving the report screen hands the pane back to the tag window's own empty state.
        pane->setAnalyticsActive(false);
        EXPECT_FALSE(report->isVisibleTo(pane.get()));
        EXPECT_FALSE(pane->emptyStateView()->isHidden());
        // Destroys the pane before the next case builds its own, so nothing from this one is left
        // running.
        pane.reset();
    }
}
