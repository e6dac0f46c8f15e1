// The project window's real timeline pane: made by default, fed with the window's videos and tags.
#include "App/MultiRowTrackControllerPane.h"
#include "App/AppDelegate.h"
#include "App/ApplicationTheme.h"
#include "App/Commands/WindowCommands.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainWindow.h"
#include "App/MainWindowController.h"
#include "App/Selection/WindowSelection.h"
#include "App/TimelineCommands/TimelineRowCommands.h"
#include "Controls/ui/NativeColorPicker.h"
#include "Document/ProjectDocument.h"
#include "FakeWindowPanes.h"
#include "Layout/ui/QuadrantLayoutController.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/JsonCoding.h"
#include "Stack/StackManager.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowStore.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/MultiRowTrackController.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/ProfessionalTrackToggleRow.h"
#include "Track/ui/TagWindowTrackRow.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using Platform::MediaTime;

namespace {

VideoTag paneButtonTag(const QString& title, double start, double duration, const QUrl& video) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.title = title;
    tag.timestamp = start;
    tag.duration = duration;
    tag.notes = QStringLiteral("Button: %1 | Lead: 2s, Lag: 3s").arg(title);
    tag.videoURL = video;
    return tag;
}

QStringList paneRowLabels(const MultiRowTrackView& view) {
    QStringList labels;
    for (const TagWindowTrackRow* row : view.rows()) {
        labels << row->button().label;
    }
    return labels;
}

// A window with the default timeline pane beside stand-in stack and tag-window panes.
class TimelinePaneWindow : public ::testing::Test {
protected:
    TimelinePaneWindow() {
        window.paneMakers.stack = [](MainWindowController&) { return std::make_unique<FakeStackPane>(); };
        window.paneMakers.tagWindow = [](MainWindowController&) {
            return std::make_unique<FakeTagWindowPane>();
        };
        window.trackRowStore = &rows;
        window.loadView();
        window.globalUndoManager()->setGroupsByEvent(false);
    }

    MultiRowTrackControllerPane& pane() const {
        return *dynamic_cast<MultiRowTrackControllerPane*>(window.timelinePane());
    }
    MultiRowTrackController& controller() const { return pane().controller(); }
    MultiRowTrackView& view() const { return *controller().trackView(); }

    TrackRowStore rows;
    MainWindowController window;
};

} // namespace

TEST_F(TimelinePaneWindow, WindowPlacesTheRealTimelineWiredToItsModels) {
    ASSERT_NE(dynamic_cast<MultiRowTrackControllerPane*>(window.timelinePane()), nullptr);
    EXPECT_EQ(window.quadrantLayoutController()->trackView(), pane().containerView());
    EXPECT_EQ(controller().tagManager(), window.tagManager.get());
    EXPECT_EQ(controller().trackRowStore, &rows);
    EXPECT_EQ(view().trackRowStore, &rows);
    EXPECT_EQ(controller().videoPlayer(), window.videoPlayerView());
}

TEST_F(TimelinePaneWindow, LoadedVideoShowsItsTagsOnceThePlayerKnowsItsLength) {
    const QUrl movie = QUrl::fromLocalFile(TestSupport::MediaFixtures::movie());
    window.tagManager->setTags(
        {paneButtonTag("Pass", 0.2, 0.5, movie), paneButtonTag("Shot", 1.0, 0.5, movie)});
    rows.ensureRow("Pass", {}, {}, 1);
    rows.ensureRow("Shot", {}, {}, 2);
    window.footage().loadVideoFile(movie, false);
    EXPECT_EQ(controller().currentVideoURL(), std::optional<QUrl>(movie));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().hasLoadedVideoDuration(); }, 10000));
    EXPECT_NEAR(view().duration().seconds(), 2.0, 0.1);
    EXPECT_FALSE(view().isHidden());
    EXPECT_EQ(paneRowLabels(view()), (QStringList{"Pass", "Shot"}));
    EXPECT_EQ(view().rows()[0]->buttonInstances().size(), 1u);
}

TEST_F(TimelinePaneWindow, RowRenameMovesRowTagsAndNotesAndRefusesTakenNames) {
    const QUrl video("file:///clips/match.mp4");
    const VideoTag pass = paneButtonTag("Pass", 1, 2, video);
    window.tagManager->setTags({pass, paneButtonTag("Shot", 5, 2, video)});
    rows.ensureRow("Pass", {}, {}, 1);
    rows.ensureRow("Shot", {}, {}, 2);
    controller().loadVideo(video, MediaTime::fromSeconds(60));
    ASSERT_EQ(paneRowLabels(view()), (QStringList{"Pass", "Shot"}));

    // The inline rename reports to the window, which renames the store and the tags.
    window.globalUndoManager()->beginUndoGrouping();
    pane().onRowRenamed("Pass", "Long Pass");
    window.globalUndoManager()->endUndoGrouping();
    const VideoTag renamed = *window.tagManager->tag(pass.id);
    EXPECT_EQ(renamed.title, "Long Pass");
    EXPECT_EQ(renamed.notes, "Button: Long Pass | Lead: 2s, Lag: 3s");
    EXPECT_EQ(rows.rows()[0].label, "Long Pass");
    EXPECT_EQ(paneRowLabels(view()), (QStringList{"Long Pass", "Shot"}));

    pane().onRowRenamed("Long Pass", "Shot"); // taken: refused, nothing changes
    EXPECT_EQ(window.tagManager->tag(pass.id)->title, "Long Pass");
    EXPECT_EQ(paneRowLabels(view()), (QStringList{"Long Pass", "Shot"}));

    // A tag that took the new label after the rename keeps it when the rename is undone.
    const VideoTag later = paneButtonTag("Long Pass", 9, 2, video);
    std::vector<VideoTag> withLater = window.tagManager->tags();
    withLater.push_back(later);
    window.tagManager->setTags(withLater); // not an undo step of its own
    window.globalUndoManager()->undo();
    EXPECT_EQ(window.tagManager->tag(pass.id)->title, "Pass");
    EXPECT_EQ(window.tagManager->tag(later.id)->title, "Long Pass");
}

// The edit bar's add-to-stack button files the selected tag, as "=" does.
TEST_F(TimelinePaneWindow, TheAddToStackButtonFilesTheSelectedTag) {
    const QUrl video("file:///clips/match.mp4");
    const VideoTag pass = paneButtonTag("Pass", 1, 2, video);
    window.tagManager->setTags({pass});
    rows.ensureRow("Pass", {}, {}, 1);
    controller().loadVideo(video, MediaTime::fromSeconds(60));
    auto* stackPane = dynamic_cast<FakeStackPane*>(window.stackPane());
    stackPane->stackManagerReplaced(std::make_shared<StackManager>(Stack::make()));
    window.stackManager = stackPane->manager;
    view().selectionManager()->selectTagsByIds({pass.id});
    auto* bar = window.timelinePane()->containerView()->findChild<ProfessionalTrackToggleRow*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->onSendToStack);
    bar->onSendToStack();
    ASSERT_EQ(window.stackManager->stack().rows.size(), 1u);
    EXPECT_EQ(window.stackManager->stack().rows[0].items.front().content.asClip()->sourceTagId, pass.id);
}

TEST_F(TimelinePaneWindow, ClosingAndRowOrderGoThroughThePane) {
    const QUrl video("file:///clips/match.mp4");
    window.tagManager->setTags({paneButtonTag("Pass", 1, 2, video), paneButtonTag("Shot", 5, 2, video)});
    rows.ensureRow("Pass", {}, {}, 1);
    rows.ensureRow("Shot", {}, {}, 2);
    controller().loadVideo(video, MediaTime::fromSeconds(60));
    pane().setRowOrder({"Shot", "Pass"});
    EXPECT_EQ(paneRowLabels(view()), (QStringList{"Shot", "Pass"}));
    pane().setTrackClosed(true);
    EXPECT_TRUE(pane().isTrackClosed());
    EXPECT_TRUE(view().isHidden());
    pane().setTrackClosed(false);
    EXPECT_FALSE(view().isHidden());
}

TEST_F(TimelinePaneWindow, BoundaryTagAndKeysWaitForAnEditor) {
    const QUrl video("file:///clips/match.mp4");
    const VideoTag pass = paneButtonTag("Pass", 1, 2, video);
    window.tagManager->setTags({pass});
    controller().loadVideo(video, MediaTime::fromSeconds(60));
    EXPECT_FALSE(pane().handleKeyboardShortcut("delete", Qt::NoModifier));
    EXPECT_FALSE(pane().tagForBoundaryEdit());
    EXPECT_FALSE(pane().isTagNavigationEngaged());
    view().selectionManager()->selectTag(pass);
    EXPECT_EQ(pane().tagForBoundaryEdit()->id, pass.id);
    EXPECT_TRUE(pane().isTagNavigationEngaged());

    QStringList keys;
    controller().editingShortcutHandler = [&](const QString& key, Qt::KeyboardModifiers) {
        keys << key;
        return true;
    };
    controller().boundaryEditTagProvider = [] { return std::optional<VideoTag>(); };
    EXPECT_TRUE(pane().handleKeyboardShortcut("d", Qt::ControlModifier));
    EXPECT_EQ(keys, QStringList{"d"});
    EXPECT_FALSE(pane().tagForBoundaryEdit());
}

// The timeline's menus reach the window: the box menu's commands are enabled by the window's rules
// and run its commands (Duplicate among them), the labels come from the tag window, and the row
// label's "Recolor Row…" opens the row colour picker.
TEST_F(TimelinePaneWindow, TheTimelineMenusReachTheWindow) {
    const QUrl video("file:///clips/match.mp4");
    const VideoTag pass = paneButtonTag("Pass", 1, 2, video);
    window.tagManager->setTags({pass});
    rows.ensureRow("Pass", CodableColor{0.2, 0.4, 0.8, 1}, CodableColor{1, 1, 1, 1}, 1);
    controller().loadVideo(video, MediaTime::fromSeconds(60));
    ASSERT_EQ(paneRowLabels(view()), QStringList{"Pass"});

    const CustomTagButton left =
        CustomTagButton::make("Left", std::nullopt, 0, 0, Qt::gray, true, CustomTagButtonKind::label,
                              LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    CustomTagWindow tagWindow = CustomTagWindow::make("Match", "");
    tagWindow.rows.push_back({QUuid::createUuid(), "Labels", {left}, false});
    auto* tagPane = dynamic_cast<FakeTagWindowPane*>(window.tagWindowPane());
    ASSERT_NE(tagPane, nullptr);
    tagPane->state.setSelectedTemplate(TagWindowTemplate::make("Match", "", tagWindow));
    ASSERT_TRUE(view().labelButtonsProvider);
    ASSERT_EQ(view().labelButtonsProvider().size(), 1u);
    EXPECT_EQ(view().labelButtonsProvider().front().label, "Left");
    ASSERT_TRUE(view().onTagLabelBatchToggleRequested);
    view().onTagLabelBatchToggleRequested(pass, {left});
    ASSERT_EQ(window.tagManager->tag(pass.id)->appliedLabels.size(), 1u)
        << "the label popover labels the tag";

    // A secondary click picks the tag for editing; the menu's commands then go to the window.
    ASSERT_TRUE(view().menuCommandRouter.validate && view().menuCommandRouter.perform);
    EXPECT_FALSE(view().menuCommandRouter.validate("menuDuplicateTag")) << "no tag picked yet";
    view().selectionManager()->selectTag(pass);
    view().onTagSelectedForEditing(pass);                  // what the secondary click on the box reports
    window.setVideoInputContext(VideoInputContext::stack); // the stack had the keys last
    for (const char* command :
         {"editTrackTagNote", "setTagStartTimeToPlayhead", "extendEndTimeSmall", "menuDuplicateTag"}) {
        EXPECT_TRUE(view().menuCommandRouter.validate(command)) << command;
    }
    view().menuCommandRouter.perform("extendStartTimeSmall");
    EXPECT_DOUBLE_EQ(window.tagManager->tag(pass.id)->timestamp, 0.0)
        << "the start moved back to the video's start";

    // The row label's menu.
    ASSERT_TRUE(view().onRowRecolorRequested);
    std::unique_ptr<QMenu> rowMenu(view().makeRowLabelMenu(0));
    ASSERT_TRUE(rowMenu);
    QAction* recolor = nullptr;
    for (QAction* action : rowMenu->actions()) {
        if (action->text().startsWith("Recolor Row"))
            recolor = action;
    }
    ASSERT_NE(recolor, nullptr);
    recolor->trigger();
    EXPECT_NE(window.rowCommands().trackRowColorPicker(), nullptr) << "Recolor Row… opens the colour picker";
}

// What the window's commands read of the timeline and ask of it reaches the real timeline: the row
// order, the videos' bounds, the tag handed out for editing, and a redraw after a row's recolour.
TEST_F(TimelinePaneWindow, TheWindowReadsAndDrivesTheRealTimeline) {
    const QUrl video("file:///clips/match.mp4");
    const VideoTag pass = paneButtonTag("Pass", 1, 2, video);
    const VideoTag shot = paneButtonTag("Shot", 5, 2, video);
    window.tagManager->setTags({pass, shot});
    rows.ensureRow("Pass", CodableColor{0.2, 0.4, 0.8, 1}, CodableColor{1, 1, 1, 1}, 1);
    rows.ensureRow("Shot", CodableColor{0.2, 0.8, 0.4, 1}, CodableColor{1, 1, 1, 1}, 2);
    controller().loadVideo(video, MediaTime::fromSeconds(60));

    EXPECT_EQ(pane().rowOrder(), (QStringList{"Pass", "Shot"}));
    EXPECT_DOUBLE_EQ(pane().timelineSources().trimEndBoundary(pass), 60);
    pane().selectTagForEditing(shot);
    ASSERT_TRUE(window.selection().editedTag());
    EXPECT_EQ(window.selection().editedTag()->id, shot.id);
    EXPECT_EQ(pane().tagForBoundaryEdit()->id, shot.id) << "the keyboard editor took it";

    window.rowCommands().beginTrackRowRecolor({"Pass"}, &view());
    ASSERT_NE(window.rowCommands().trackRowColorPicker(), nullptr);
    window.rowCommands().trackRowColorPicker()->onColorSelected(QColor(255, 0, 0),
                                                                ColorSelectionMode::fillColor);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !view().rows().empty() && view().rows()[0]->button().color.toColor() == QColor(255, 0, 0);
        },
        2000))
        << "the row is drawn in its new colour";
}

// On a project of two videos joined into one timeline the playhead is global; a duplicate of a tag of
// the second video lands where the playhead lies on that video, not at the global time clamped.
TEST_F(TimelinePaneWindow, ADuplicateOnAJoinedTimelineLandsAtThePlayheadOnItsOwnVideo) {
    const QUrl first("file:///clips/first.mp4");
    const QUrl second("file:///clips/second.mp4");
    ProjectDocument document;
    document.sourceGroup.append(JsonCoding::urlString(first), 60);
    document.sourceGroup.append(JsonCoding::urlString(second), 30);
    window.documentProvider = [&document] { return &document; };
    const VideoTag shot = paneButtonTag("Shot", 2, 3, second);
    window.tagManager->setTags({shot});
    rows.ensureRow("Shot", {}, {}, 1);
    controller().setSourceGroup(document.sourceGroup);
    controller().loadVideo(first, MediaTime::fromSeconds(90));
    VideoPlayerView* player = window.videoPlayerView();
    player->liveEdgeProvider = [] { return 70.0; }; // the playhead held at 70 s on the joined timeline
    player->isPinnedToLiveEdge = true;

    view().selectionManager()->selectTag(shot);
    view().onTagSelectedForEditing(shot);
    window.windowCommands().menuDuplicateTag();
    ASSERT_EQ(window.tagManager->tags().size(), 2u);
    const VideoTag& copy = window.tagManager->tags().back();
    EXPECT_EQ(copy.videoURL, second);
    EXPECT_NEAR(copy.timestamp, 10.0, 1e-6) << "70 s on the joined timeline is 10 s into the second video";
}

// A duplicate is drawn at once, on a row of its own, without waiting for anything to rebuild the rows.
TEST_F(TimelinePaneWindow, ADuplicateIsDrawnOnTheTimelineAtOnce) {
    const QUrl video("file:///clips/match.mp4");
    const VideoTag shot = paneButtonTag("Shot", 2, 3, video);
    window.tagManager->setTags({shot, paneButtonTag("Attack", 8, 2, video)});
    rows.ensureRow("Attack", {}, {}, 1);
    rows.ensureRow("Shot", {}, {}, 2);
    controller().loadVideo(video, MediaTime::fromSeconds(90));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return paneRowLabels(view()) == QStringList{"Attack", "Shot"};
        },
        2000));
    VideoPlayerView* player = window.videoPlayerView();
    player->liveEdgeProvider = [] { return 40.0; };
    player->isPinnedToLiveEdge = true;

    view().selectionManager()->selectTag(shot);
    view().onTagSelectedForEditing(shot);
    window.windowCommands().menuDuplicateTag();
    ASSERT_EQ(window.tagManager->tags().size(), 3u);
    const VideoTag copy = window.tagManager->tags().back();
    const auto drawnCopies = [&] {
        for (const TagWindowTrackRow* row : view().rows()) {
            for (const VideoTag& tag : row->buttonInstances()) {
                if (tag.id == copy.id) {
                    return row->button().label;
                }
            }
        }
        return QString();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawnCopies() == QStringLiteral("Shot (Copy)"); }, 2000))
        << "the copy is on its own row without a rebuild";
    EXPECT_EQ(paneRowLabels(view()), (QStringList{"Attack", "Shot", "Shot (Copy)"}));
    // The copy is the one drawn selected, as it is the one the edit commands act on.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<VideoTag> selected = view().selectionManager()->getSelectedTags();
            return selected.size() == 1 && selected.front().id == copy.id;
        },
        2000))
        << "the original is still drawn selected";
}

namespace {

// How many of the row's tags are drawn as boxes on the timeline.
size_t drawnBoxes(const MultiRowTrackView& view, const QString& label) {
    for (const TagWindowTrackRow* row : view.rows()) {
        if (row->button().label == label) {
            return row->instanceViews().size();
        }
    }
    return 0;
}

// A copy of `source` in `folder`, as a save moves a video into the project's package.
QUrl movedCopy(const QString& source, const TestSupport::TempDir& folder, const QString& name) {
    const QString copy = folder.filePath(name);
    EXPECT_TRUE(QFile::copy(source, copy));
    return QUrl::fromLocalFile(copy);
}

} // namespace

// A first save moves a new project's videos into its package. When it did so before the player had
// told the timeline how long they are, the timeline kept waiting on a player that was gone (or for a
// file under its old name), and the tags were drawn only once the project was opened again.
TEST_F(TimelinePaneWindow, TagsOfOneVideoAreDrawnWhenASaveMovesItBeforeItsLengthIsKnown) {
    TestSupport::TempDir package;
    const QString path = TestSupport::MediaFixtures::movie();
    const QUrl movie = QUrl::fromLocalFile(path);
    window.tagManager->setTags({paneButtonTag("Shot", 0.5, 0.5, movie)});
    rows.ensureRow("Shot", {}, {}, 1);
    window.footage().loadVideoFile(movie, false);
    // The save's move lands before the player has read the video (no event handled in between).
    const QUrl moved = movedCopy(path, package, QStringLiteral("Game.mp4"));
    window.footage().updateEmbeddedVideoURL(moved);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().hasLoadedVideoDuration(); }, 10000))
        << "the timeline never learnt the video's length";
    EXPECT_EQ(controller().currentVideoURL(), std::optional<QUrl>(moved));
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawnBoxes(view(), "Shot") == 1; }, 5000))
        << "the tag is not drawn";
}

TEST_F(TimelinePaneWindow, TagsOfTwoVideosAreDrawnWhenASaveMovesThemBeforeTheirLengthIsKnown) {
    TestSupport::TempDir package;
    const QString firstPath = TestSupport::MediaFixtures::movie({.durationSeconds = 2.0});
    const QString secondPath = TestSupport::MediaFixtures::movie({.durationSeconds = 3.0});
    const QUrl first = QUrl::fromLocalFile(firstPath);
    const QUrl second = QUrl::fromLocalFile(secondPath);
    ProjectDocument document;
    // The second video put first on the play-order sheet.
    document.sourceGroup.append(JsonCoding::urlString(second), 3.0);
    document.sourceGroup.append(JsonCoding::urlString(first), 2.0);
    document.videoURL = second;
    document.videoDurationSeconds = 3.0;
    window.documentProvider = [&document] { return &document; };
    window.tagManager->setTags(
        {paneButtonTag("Pass", 1.0, 0.5, second), paneButtonTag("Shot", 0.5, 0.5, first)});
    rows.ensureRow("Pass", {}, {}, 1);
    rows.ensureRow("Shot", {}, {}, 2);
    window.footage().loadVideoFile(second, false);

    // The save moves both videos and the window follows them, before the player has read anything.
    const QUrl secondMoved = movedCopy(secondPath, package, QStringLiteral("Second.mp4"));
    const QUrl firstMoved = movedCopy(firstPath, package, QStringLiteral("First.mp4"));
    document.sourceGroup.entries[0].sourceKey = JsonCoding::urlString(secondMoved);
    document.sourceGroup.entries[1].sourceKey = JsonCoding::urlString(firstMoved);
    window.footage().applyEmbeddedSourceRemapsLive({{second, secondMoved}, {first, firstMoved}},
                                                   document.sourceGroup);
    window.footage().rebuildContinuousComposition();

    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().hasLoadedVideoDuration(); }, 10000))
        << "the timeline never learnt the videos' length";
    EXPECT_NEAR(view().duration().seconds(), 5.0, 0.1) << "the whole timeline";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return drawnBoxes(view(), "Pass") == 1 && drawnBoxes(view(), "Shot") == 1; }, 5000))
        << "the tags are not drawn";
}

// A project window with a 20-second movie and tags on four rows, for the docs' pictures (run under
// Xvfb with the xcb platform; ZENTU_SCREENSHOT_DIR names the folder).
struct ScreenshotWindow {
    bool open() {
        ApplicationTheme::applyDark(*qApp);
        MainWindow::installWindowHooks(delegate.windowHooks);
        ProjectDocument* document = delegate.newEmptyProject();
        window = document ? qobject_cast<MainWindow*>(delegate.window(document)) : nullptr;
        if (!window) {
            return false;
        }
        const QString path = TestSupport::MediaFixtures::movie(
            {.width = 1280, .height = 720, .frameRate = 30, .durationSeconds = 20, .withAudio = false});
        const QUrl movie = QUrl::fromLocalFile(path);
        struct Row {
            const char* label;
            QColor color;
            std::vector<std::pair<double, double>> spans;
        };
        const std::vector<Row> rows = {
            {"Attack", QColor(220, 70, 60), {{1, 2.5}, {7, 3}, {15, 2}}},
            {"Defence", QColor(60, 130, 220), {{3, 2}, {11, 4}}},
            {"Set Piece", QColor(240, 170, 40), {{5.5, 1.5}, {17, 2.5}}},
            {"Turnover", QColor(90, 190, 110), {{9, 1}, {13, 1.5}, {18.5, 1}}},
        };
        int order = 1;
        for (const Row& row : rows) {
            document->trackRowStore.ensureRow(row.label, CodableColor::fromColor(row.color),
                                              CodableColor{1, 1, 1, 1}, order++);
            for (const auto& [start, length] : row.spans) {
                tags.push_back(paneButtonTag(row.label, start, length, movie));
            }
        }
        window->controller().tagManager->setTags(tags);
        window->resize(1600, 900);
        window->show();
        if (!QTest::qWaitForWindowExposed(window)) {
            return false;
        }
        window->openVideo(path);
        pane = dynamic_cast<MultiRowTrackControllerPane*>(window->controller().timelinePane());
        return pane && QTest::qWaitFor([&] { return pane->controller().hasLoadedVideoDuration(); }, 10000);
    }
    TrackSelectionManager& selection() const { return *pane->controller().trackView()->selectionManager(); }
    bool save(const QString& name) const {
        QTest::qWait(1500);
        return window->grab().save(qEnvironmentVariable("ZENTU_SCREENSHOT_DIR") + "/" + name);
    }

    AppDelegate delegate;
    MainWindow* window = nullptr;
    MultiRowTrackControllerPane* pane = nullptr;
    std::vector<VideoTag> tags;
};

// Writes docs/screenshots/timeline-pane.png; skipped without ZENTU_SCREENSHOT_DIR.
TEST(TimelinePaneScreenshot, ProjectWindowWithTagsOnSeveralRows) {
    if (qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
        GTEST_SKIP() << "set ZENTU_SCREENSHOT_DIR to write the picture";
    }
    ScreenshotWindow shot;
    ASSERT_TRUE(shot.open());
    shot.selection().selectTag(shot.tags[3]);
    EXPECT_TRUE(shot.save("timeline-pane.png"));
}

// Writes docs/screenshots/timeline-editing.png: the Defence row selected with one Attack tag added to
// it, and Tab landed on the first selected tag, which is now the edited one.
TEST(TimelinePaneScreenshot, SelectionAcrossRowsWithTheEditedTag) {
    if (qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
        GTEST_SKIP() << "set ZENTU_SCREENSHOT_DIR to write the picture";
    }
    ScreenshotWindow shot;
    ASSERT_TRUE(shot.open());
    shot.selection().selectRow(QStringLiteral("Defence"));
    shot.selection().cmdClickTagSelection(shot.tags[1]);
    shot.window->controller().keyTargets().navigateToNextTag(false);
    EXPECT_TRUE(shot.window->controller().selection().editedTag().has_value());
    EXPECT_TRUE(shot.save("timeline-editing.png"));
}
