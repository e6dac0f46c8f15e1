#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/Commands/WindowCommands.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "App/Presentation/WindowPresentation.h"
#include "App/StackClips/StopFrameEditing.h"
#include "App/Stacks/StackLifecycle.h"
#include "App/Stacks/StackPlayback.h"
#include "App/WindowPlayhead.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Controls/ui/TransientNotice.h"
#include "Document/ProjectTestSupport.h"
#include "FakeFootageDialogs.h"
#include "FakeWindowPanes.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/SafePath.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "PlayerTestSupport.h"
#include "Shared/JsonCoding.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackContentChecks.h"
#include "Stack/StackManager.h"
#include "Track/TrackRowStore.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QDir>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using Platform::MediaTime;

namespace {

QUrl stopFramesMovie(double seconds, int width) {
    TestSupport::MovieRecipe recipe;
    recipe.durationSeconds = seconds;
    recipe.width = width;
    recipe.frameRate = 20;
    recipe.keyFrameInterval = 10;
    recipe.withAudio = false;
    return QUrl::fromLocalFile(TestSupport::MediaFixtures::movie(recipe));
}

StackItem stopFramesClip(const QUrl& video, double start, double end) {
    StackClip content{QUuid::createUuid(), video, start, end, start, end};
    return StackItem::make(StackItemContent::clip(content));
}

StackItem stopFramesStill(const QUrl& video, const QString& filename) {
    return StackItem::make(StackItemContent::stopFrame(StackStopFrame{video, 1, 2, filename}));
}

// Like the stack editor: selecting a stop frame reports it, and the window shows it over the player.
// With reporting off the selection never reaches the screen.
class StopFramesReportingPane : public FakeStackPane {
public:
    void selectClip(const QUuid& itemId, std::optional<double> seekTo) override {
        FakeStackPane::selectClip(itemId, seekTo);
        const std::optional<StackItem> item = manager ? manager->item(itemId) : std::nullopt;
        const StackStopFrame* still = item ? item->content.asStopFrame() : nullptr;
        if (reports && still && onStopFrameSelected)
            onStopFrameSelected(itemId, still->imageFilename, still->videoURL, still->captureTime,
                                still->displayDuration);
    }
    bool reports = true;
};

// A project window over a document whose stack pane behaves as above.
struct StopFramesWindow {
    StopFramesWindow() {
        window.paneMakers.timeline = [](MainWindowController& owner) {
            return std::make_unique<FakeTimelinePane>(owner.tagManager.get());
        };
        window.paneMakers.stack = [this](MainWindowController&) {
            auto pane = std::make_unique<StopFramesReportingPane>();
            stack = pane.get();
            return pane;
        };
        window.paneMakers.tagWindow = [](MainWindowController&) {
            return std::make_unique<FakeTagWindowPane>();
        };
        window.trackRowStore = &rows;
        window.documentProvider = [this] { return document.get(); };
        window.stackManager = std::make_shared<StackManager>(Stack::make());
        window.loadView();
        undo().setGroupsByEvent(false);
        window.stackLifecycle().setupStackController();
        window.stopFrames().setupStopFrameImageDrop();
        player()->alertPresenter = [](const QString&, const QString&) {};
    }

    void showStack(const Stack& stack) {
        document->stacksData.clear();
        document->stacksData["Main"] = stack.encode();
        document->currentStackName = "Main";
        window.installActiveStackManager(*document);
    }
    // The window's video with the playhead held at `seconds` (the live edge the player is pinned to).
    void playheadAt(const QUrl& video, double seconds) {
        window.footage().setCurrentVideoURL(video);
        player()->liveEdgeProvider = [seconds] { return seconds; };
        player()->isPinnedToLiveEdge = true;
    }
    // The stack changes once the captured frame has come back and was inserted.
    bool waitForStackChange() {
        const Stack before = shown();
        return QTest::qWaitFor([&] { return !(shown() == before); }, 20000);
    }

    Platform::UndoManager& undo() { return *window.globalUndoManager(); }
    VideoPlayerView* player() const { return window.videoPlayerView(); }
    AnnotationOverlayView* drawings() const { return player()->annotationOverlay(); }
    const Stack& shown() const { return window.stackManager->stack(); }
    std::vector<QUuid> idsOfRow(size_t row) const {
        std::vector<QUuid> ids;
        for (const StackItem& item : shown().rows.at(row).items)
            ids.push_back(item.id);
        return ids;
    }
    static bool stillExists(const StackItem& item) {
        const StackStopFrame* still = item.content.asStopFrame();
        return still && QFile::exists(FrameCaptureUtility::framesDirectory(still->videoURL) + "/" +
                                      still->imageFilename);
    }
    int stillCount(const QUrl& video) const {
        return int(QDir(FrameCaptureUtility::framesDirectory(video)).entryList(QDir::Files).size());
    }

    TrackRowStore rows;
    std::unique_ptr<ProjectDocument> document = std::make_unique<ProjectDocument>();
    MainWindowController window;
    StopFramesReportingPane* stack = nullptr;
};

// The items as the user sees them: every field but the edit stamp, which any insertion renews.
std::vector<StackItem> stopFramesUnstamped(std::vector<StackItem> items) {
    for (StackItem& item : items)
        item.modifiedAt = {};
    return items;
}

QImage stopFramesPicture(QColor colour = Qt::darkGreen) {
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

// Which clip the playhead commands act on, and where a stop frame goes: the selected clip first,
// else the clip of the playhead's video whose trim holds it (start inclusive, end exclusive). Inside
// the clip splits it; within 0.1 s of an end (the first frame, where a clip is entered) the stop
// frame stands beside the clip; a playhead outside the selected clip inserts nothing and leaves no
// picture behind.
TEST(MainWindowStopFrames, ThePlayheadFindsItsClipAndInsertsInsideOrBesideIt) {
    const QUrl movie = QUrl::fromLocalFile("/footage/match.mov");
    const QUrl other = QUrl::fromLocalFile("/footage/other.mov");
    StopFramesWindow w;
    Stack stack = Stack::make(movie);
    StackRow row = StackRow::make("Attack");
    const StackItem first = stopFramesClip(movie, 2, 5);
    const StackItem second = stopFramesClip(movie, 5, 9);
    const StackItem still = stopFramesStill(movie, "still.png");
    const StackItem elsewhere = stopFramesClip(other, 0, 20);
    row.items = {first, second, still, elsewhere};
    stack.rows.push_back(row);
    w.showStack(stack);

    struct Case {
        const char* name;
        double playhead;
        std::optional<QUuid> selected;
        std::optional<QUuid> target;
    };
    const Case cases[] = {
        {"at one clip's end the next clip of the video starts", 5.0, {}, second.id},
        {"just before the end", 4.99, {}, first.id},
        {"at the last clip's end", 9.0, {}, std::nullopt},
        {"before every clip", 1.0, {}, std::nullopt},
        {"a selected clip wins wherever the playhead is", 3.0, second.id, second.id},
        {"a selected stop frame falls back to the playhead", 3.0, still.id, first.id},
        {"a selection that is gone falls back too", 3.0, QUuid::createUuid(), first.id},
    };
    for (const Case& c : cases) {
        w.playheadAt(movie, c.playhead);
        w.stack->selected.clear();
        if (c.selected)
            w.stack->selected = {*c.selected};
        EXPECT_EQ(WindowPlayhead::clipId(w.window), c.target) << c.name;
        const auto playhead = WindowPlayhead::sourceAndLocalTime(w.window);
        ASSERT_TRUE(playhead) << c.name;
        EXPECT_EQ(playhead->first, movie) << c.name;
        EXPECT_DOUBLE_EQ(playhead->second, c.playhead) << c.name;
    }

    struct Split {
        const char* name;
        QUuid clip;
        double at;
        bool inserted;
    };
    const Split splits[] = {
        {"a selected clip elsewhere: the playhead lies outside it", second.id, 3.5, false},
        {"within 0.1 s of the start: just before the clip", first.id, 2.05, true},
        {"within 0.1 s of the end: just after the clip", first.id, 4.95, true},
        {"inside", first.id, 3.5, true},
    };
    for (const Split& s : splits) {
        const Stack before = w.shown();
        const int stills = w.stillCount(movie);
        const std::optional<QUuid> made = w.window.stopFrames().insertStopFrame(
            stopFramesPicture(), s.at, s.clip, movie, "Insert Stop Frame", std::nullopt);
        EXPECT_EQ(made.has_value(), s.inserted) << s.name;
        if (!s.inserted) {
            EXPECT_EQ(w.shown(), before) << s.name;
            EXPECT_EQ(w.stillCount(movie), stills) << s.name << ": no picture is left behind";
            EXPECT_FALSE(w.undo().canUndo()) << s.name;
        }
    }
    // Before the first clip, the split first clip around the one inside it, after it; then the rest.
    const std::vector<StackItem>& items = w.shown().rows[0].items;
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0].content.asStopFrame()->captureTime, 2.05);
    const StackItem& left = items[1];
    const StackItem& inserted = items[2];
    const StackItem& right = items[3];
    EXPECT_EQ(items[4].content.asStopFrame()->captureTime, 4.95);
    EXPECT_EQ(items[5].id, second.id);
    EXPECT_EQ(left.content.asClip()->trimStart, 2.0);
    EXPECT_EQ(left.content.asClip()->trimEnd, 3.5);
    EXPECT_EQ(right.content.asClip()->trimStart, 3.5);
    EXPECT_EQ(right.content.asClip()->trimEnd, 5.0);
    EXPECT_EQ(*inserted.content.asStopFrame(),
              (StackStopFrame{movie, 3.5, 2.0, FrameCaptureUtility::frameFilename(inserted.id)}));
    EXPECT_TRUE(StopFramesWindow::stillExists(inserted));
    EXPECT_TRUE(StopFramesWindow::stillExists(items[0]));
    EXPECT_EQ(w.stack->selected, QSet<QUuid>{inserted.id});

    // Undo takes the stop frames out again, the one beside the clip included.
    w.undo().undo();
    w.undo().undo();
    w.undo().undo();
    ASSERT_EQ(w.shown().rows[0].items.size(), 4u);
    EXPECT_TRUE(w.shown().rows[0].items[0].content.isClip());
}

// With no clip to act on, the stop frame goes to the end of the row "Stop Frames", which is made at
// the end of the stack the first time.
TEST(MainWindowStopFrames, WithoutAClipStopFramesCollectInTheirOwnRow) {
    const QUrl movie = stopFramesMovie(6, 320);
    StopFramesWindow w;
    Stack stack = Stack::make(movie);
    StackRow row = StackRow::make("Attack");
    row.items = {stopFramesClip(movie, 0, 1)};
    stack.rows.push_back(row);
    w.showStack(stack);

    for (const double seconds : {3.0, 4.5}) {
        w.playheadAt(movie, seconds);
        w.window.menuInsertStopFrame();
        ASSERT_TRUE(w.waitForStackChange()) << seconds;
    }
    ASSERT_EQ(w.shown().rows.size(), 2u);
    EXPECT_EQ(w.shown().rows[1].name, "Stop Frames");
    ASSERT_EQ(w.shown().rows[1].items.size(), 2u);
    const StackItem& later = w.shown().rows[1].items[1];
    EXPECT_EQ(later.content.asStopFrame()->captureTime, 4.5);
    EXPECT_EQ(later.content.asStopFrame()->videoURL, movie);
    EXPECT_TRUE(StopFramesWindow::stillExists(later));
    EXPECT_EQ(w.stack->selected, QSet<QUuid>{later.id});
    EXPECT_EQ(w.undo().undoActionName(), "Insert Stop Frame");

    // Presenting: nothing is captured or inserted.
    w.window.presentation().stateForTesting().pendingEnter = true;
    const Stack before = w.shown();
    w.window.keyTargets().addStopFrameAtPlayhead();
    EXPECT_FALSE(w.waitForStackChange());
    EXPECT_EQ(w.shown(), before);
}

// A stop frame or title card that cannot be made is never a silent key: the window beeps and says why.
TEST(MainWindowStopFrames, ThePlayheadCommandsSayWhyTheyDoNothing) {
    const QUrl movie = QUrl::fromLocalFile("/footage/match.mov");
    struct Case {
        const char* name;
        bool titleCard;
        bool presenting;
        std::optional<double> playhead;
        bool selectClip;
        QString says;
    };
    const Case cases[] = {
        {"presenting", false, true, 3.0, false, "No stop frame can be added while presenting."},
        {"no video", true, false, std::nullopt, false,
         "Open a video first: a title card shows the frame under the playhead."},
        {"the selected clip lies elsewhere", false, false, 8.0, true,
         "The playhead is outside the selected clip: move it into the clip or clear the selection."},
    };
    for (const Case& c : cases) {
        StopFramesWindow w;
        int beeps = 0;
        w.window.windowCommands().systemBeep = [&beeps] { ++beeps; };
        Stack stack = Stack::make(movie);
        StackRow row = StackRow::make("Attack");
        const StackItem clip = stopFramesClip(movie, 2, 5);
        row.items = {clip};
        stack.rows.push_back(row);
        w.showStack(stack);
        if (c.playhead)
            w.playheadAt(movie, *c.playhead);
        if (c.selectClip)
            w.stack->selected = {clip.id};
        w.window.presentation().stateForTesting().pendingEnter = c.presenting;
        c.titleCard ? w.window.keyTargets().addTitleCardAtPlayhead()
                    : w.window.keyTargets().addStopFrameAtPlayhead();
        EXPECT_EQ(beeps, 1) << c.name;
        const TransientNotice* notice = TransientNotice::current(w.player());
        ASSERT_NE(notice, nullptr) << c.name;
        EXPECT_EQ(notice->text(), c.says) << c.name;
        EXPECT_EQ(w.shown().rows[0].items.size(), 1u) << c.name;
    }
}

// A clip is entered at its first frame; a title card made there goes just before the clip.
TEST(MainWindowStopFrames, ATitleCardOnAClipsFirstFrameGoesBeforeIt) {
    const QUrl movie = stopFramesMovie(6, 320);
    StopFramesWindow w;
    int beeps = 0;
    w.window.windowCommands().systemBeep = [&beeps] { ++beeps; };
    Stack stack = Stack::make(movie);
    StackRow row = StackRow::make("Attack");
    const StackItem clip = stopFramesClip(movie, 1, 4);
    row.items = {clip};
    stack.rows.push_back(row);
    w.showStack(stack);
    w.stack->selected = {clip.id};
    w.playheadAt(movie, 1.0);
    w.window.keyTargets().addTitleCardAtPlayhead();
    ASSERT_TRUE(w.waitForStackChange());
    const std::vector<StackItem>& items = w.shown().rows[0].items;
    ASSERT_EQ(items.size(), 2u);
    ASSERT_TRUE(items[0].content.isStopFrame());
    EXPECT_EQ(items[0].content.asStopFrame()->captureTime, 1.0);
    EXPECT_EQ(items[1].id, clip.id) << "the clip is left whole";
    EXPECT_EQ(w.undo().undoActionName(), "Insert Title Card");
    EXPECT_EQ(beeps, 0);
}

// A project of two videos on one timeline: the picture comes from the video under the playhead,
// while a selected clip of the other video is split where the playhead lies on that video's time.
TEST(MainWindowStopFrames, ASelectedClipOfAnotherSourceIsSplitOnItsOwnTime) {
    const QUrl first = stopFramesMovie(4, 320);
    const QUrl second = stopFramesMovie(6, 352);
    StopFramesWindow w;
    w.document->sourceGroup.append(JsonCoding::urlString(first), 4);
    w.document->sourceGroup.append(JsonCoding::urlString(second), 6);
    Platform::Media::Composition composition;
    composition.appendSegment(first, {MediaTime::fromSeconds(0), MediaTime::fromSeconds(4)});
    composition.appendSegment(second, {MediaTime::fromSeconds(0), MediaTime::fromSeconds(6)});
    w.window.footage().setCurrentVideoURL(first);
    w.player()->sourceGroupProvider = [&w] { return std::optional<SourceGroup>(w.document->sourceGroup); };
    w.player()->sourceURLResolver = [](const QString& key) { return std::optional<QUrl>(QUrl(key)); };
    w.player()->loadVideo(first, composition);
    ASSERT_TRUE(PlayerTests::waitUntilReady(*w.player()));
    ASSERT_TRUE(PlayerTests::seekAndWait(*w.player(), 6));

    const auto playhead = WindowPlayhead::sourceAndLocalTime(w.window);
    ASSERT_TRUE(playhead);
    EXPECT_EQ(playhead->first.path(), second.path());
    EXPECT_DOUBLE_EQ(playhead->second, 2.0);
    EXPECT_DOUBLE_EQ(*WindowPlayhead::localTime(w.window, first), 6.0);
    EXPECT_DOUBLE_EQ(*WindowPlayhead::localTime(w.window, second), 2.0);

    // A clip of the first video whose trim runs on into the second.
    Stack stack = Stack::make(first);
    StackRow row = StackRow::make("Attack");
    const StackItem spanning = stopFramesClip(first, 1, 9);
    row.items = {spanning};
    stack.rows.push_back(row);
    w.showStack(stack);
    w.stack->selected = {spanning.id};
    EXPECT_TRUE(w.window.commands().perform(MenuItemRequest{QStringLiteral("menuInsertStopFrame")}));
    ASSERT_TRUE(w.waitForStackChange());

    ASSERT_EQ(w.shown().rows[0].items.size(), 3u);
    EXPECT_EQ(w.shown().rows[0].items[0].content.asClip()->trimEnd, 6.0);
    EXPECT_EQ(w.shown().rows[0].items[2].content.asClip()->trimStart, 6.0);
    const StackStopFrame* still = w.shown().rows[0].items[1].content.asStopFrame();
    ASSERT_TRUE(still);
    EXPECT_EQ(still->videoURL.path(), second.path());
    EXPECT_DOUBLE_EQ(still->captureTime, 2.0);
    const std::optional<QByteArray> bytes =
        FrameCaptureUtility::readFrameFile(still->videoURL, still->imageFilename);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(QImage::fromData(*bytes).width(), 352) << "the picture of the second video";
}

// Undo joins the halves into one clip (a new id, the left half's note and labels); redo puts back the
// very same three items, drawings made since included; neither removes the picture file, and the
// manager's own "Delete Item" never reaches the Edit menu.
TEST(MainWindowStopFrames, UndoAndRedoKeepIdsAndPictureFiles) {
    const QUrl movie = QUrl::fromLocalFile("/footage/undo.mov");
    StopFramesWindow w;
    w.stack->reports = false; // the drawing below is written to the model, not made on screen
    Stack stack = Stack::make(movie);
    StackRow row = StackRow::make("Attack");
    StackItem clip = stopFramesClip(movie, 2, 8);
    clip.note = QStringLiteral("Press high");
    clip.appliedLabels = {AssignedTagLabel{QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("Good"),
                                           QDateTime::currentDateTimeUtc()}};
    clip.labelsDetached = true;
    row.items = {stopFramesClip(movie, 0, 1), clip};
    stack.rows.push_back(row);
    w.showStack(stack);

    std::optional<QUuid> made;
    w.window.globalUndoManager()->beginUndoGrouping();
    made = w.window.stopFrames().insertStopFrame(stopFramesPicture(), 5, clip.id, movie, "Insert Title Card",
                                                 std::nullopt);
    w.window.globalUndoManager()->endUndoGrouping();
    ASSERT_TRUE(made);
    SerializableAnnotation drawing;
    drawing.kind = SerializableAnnotation::Kind::label;
    drawing.text = QStringLiteral("Title");
    drawing.isTitleCard = true;
    w.window.stackManager->updateAnnotations(*made, {drawing});
    const std::vector<StackItem> pieces = w.shown().rows[0].items;
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(w.undo().undoActionName(), "Insert Title Card");

    w.undo().undo();
    ASSERT_EQ(w.shown().rows[0].items.size(), 2u);
    const StackItem joined = w.shown().rows[0].items[1];
    EXPECT_NE(joined.id, clip.id);
    EXPECT_EQ(joined.content.asClip()->trimStart, 2);
    EXPECT_EQ(joined.content.asClip()->trimEnd, 8);
    EXPECT_EQ(joined.note, clip.note);
    EXPECT_EQ(joined.appliedLabels, clip.appliedLabels);
    EXPECT_TRUE(joined.labelsDetached);
    EXPECT_EQ(w.stack->selected, QSet<QUuid>{joined.id});
    EXPECT_TRUE(StopFramesWindow::stillExists(pieces[2])) << "the picture stays for the redo";
    EXPECT_EQ(w.undo().redoActionName(), "Insert Title Card");

    for (int round = 0; round < 2; ++round) {
        w.undo().redo();
        EXPECT_EQ(stopFramesUnstamped(w.shown().rows[0].items), stopFramesUnstamped(pieces))
            << "round " << round;
        EXPECT_EQ(w.stack->selected, QSet<QUuid>{*made});
        EXPECT_EQ(w.undo().undoActionName(), "Insert Title Card");
        w.undo().undo();
        ASSERT_EQ(w.shown().rows[0].items.size(), 2u);
        EXPECT_EQ(w.shown().rows[0].items[1].id, joined.id) << "the same joined clip each time";
    }
    EXPECT_FALSE(w.undo().canUndo()) << "one step, and no stray entry of the manager's own";
    EXPECT_TRUE(StopFramesWindow::stillExists(pieces[2]));

    // A standalone stop frame: undo takes it out, redo puts the same item back where it stood.
    w.undo().removeAllActions();
    w.window.globalUndoManager()->beginUndoGrouping();
    const std::optional<QUuid> alone = w.window.stopFrames().insertStopFrame(
        stopFramesPicture(Qt::blue), 3, std::nullopt, movie, "Insert Stop Frame");
    w.window.globalUndoManager()->endUndoGrouping();
    ASSERT_TRUE(alone);
    const Stack withStill = w.shown();
    w.undo().undo();
    ASSERT_EQ(w.shown().rows.size(), 2u);
    EXPECT_TRUE(w.shown().rows[1].items.empty());
    EXPECT_TRUE(StopFramesWindow::stillExists(withStill.rows[1].items[0]));
    w.undo().redo();
    ASSERT_EQ(w.shown().rows.size(), 2u);
    EXPECT_EQ(w.shown().rows[1].id, withStill.rows[1].id);
    EXPECT_EQ(stopFramesUnstamped(w.shown().rows[1].items), stopFramesUnstamped(withStill.rows[1].items));
    w.undo().undo();
    EXPECT_FALSE(w.undo().canUndo());
}

// The title is drawn one turn after the insertion, and only when the new stop frame is on screen.
TEST(MainWindowStopFrames, ATitleCardGetsItsTitleOnlyWhenShown) {
    const QUrl movie = stopFramesMovie(6, 320);
    for (const bool shown : {true, false}) {
        StopFramesWindow w;
        w.player()->resize(640, 360);
        w.drawings()->resize(640, 360);
        w.stack->reports = shown;
        w.showStack(Stack::make(movie));
        w.playheadAt(movie, 2.5);
        w.window.keyTargets().addTitleCardAtPlayhead();
        ASSERT_TRUE(w.waitForStackChange()) << shown;
        const QUuid card = w.shown().rows.at(0).items.at(0).id;
        EXPECT_EQ(w.undo().undoActionName(), "Insert Title Card");
        QTest::qWait(0); // the deferred step
        QCoreApplication::processEvents();
        const std::vector<SerializableAnnotation> records = w.window.stackManager->item(card)->annotations;
        if (shown) {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_TRUE(records[0].isTitleCard.value_or(false));
            EXPECT_EQ(records[0].text, QStringLiteral("Title"));
        } else {
            EXPECT_TRUE(records.empty());
            EXPECT_TRUE(w.drawings()->annotationLayers(card).empty());
        }
        // The backdrop is stored in the video's frames folder under the card's id.
        const StackItem item = *w.window.stackManager->item(card);
        const std::optional<QByteArray> bytes =
            FrameCaptureUtility::readFrameFile(movie, item.content.asStopFrame()->imageFilename);
        ASSERT_TRUE(bytes);
        EXPECT_FALSE(QImage::fromData(*bytes).isNull());
    }
}

// Pictures dropped on a stop frame become image drawings at the centre, each under the name the
// still gave it; a dropped JPEG is carried by the project package and comes back on reopening.
TEST(MainWindowStopFrames, DroppedPicturesAreDrawnAndSurviveSaveAndReopen) {
    TestSupport::TempDir dir;
    const QUrl movie = QUrl::fromLocalFile(dir.filePath("drop.mov"));
    StopFramesWindow w;
    w.player()->resize(640, 360);
    w.drawings()->resize(640, 360);
    const StackItem still = stopFramesStill(movie, FrameCaptureUtility::frameFilename(QUuid::createUuid()));
    ASSERT_TRUE(FrameCaptureUtility::saveImageAnnotation(stopFramesPicture(),
                                                         still.content.asStopFrame()->imageFilename, movie));
    Stack stack = Stack::make(movie);
    StackRow row = StackRow::make("Frames");
    row.items = {still};
    stack.rows.push_back(row);
    w.showStack(stack);
    w.window.stackPlayback().handleStopFrameSelected(still.id, still.content.asStopFrame()->imageFilename,
                                                     movie, 1, 2);
    ASSERT_TRUE(w.drawings()->stopFrameMode());

    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::red);
    ASSERT_TRUE(photo.save(dir.filePath("photo one.jpg"), "JPG"));
    ASSERT_TRUE(photo.save(dir.filePath("second.jpg"), "JPG"));
    for (const char* name : {"photo one.jpg", "second.jpg"}) {
        QMimeData drop;
        drop.setUrls({QUrl::fromLocalFile(dir.filePath(name))});
        EXPECT_TRUE(w.player()->stopFrameOverlay()->performDrop(&drop)) << name;
    }
    const std::vector<AnnotationLayerPtr> layers = w.drawings()->annotationLayers(still.id);
    ASSERT_EQ(layers.size(), 2u);
    for (const AnnotationLayerPtr& layer : layers)
        EXPECT_EQ(layer->frame.center(), QRectF(w.drawings()->rect()).center());
    const std::vector<SerializableAnnotation> records = w.window.stackManager->item(still.id)->annotations;
    ASSERT_EQ(records.size(), 2u);
    const QString dropped = records[0].imageFilename.value_or(QString());
    EXPECT_TRUE(QRegularExpression("^[0-9A-F-]{36}_photo one\\.jpg$").match(dropped).hasMatch())
        << dropped.toStdString();
    EXPECT_NE(records[1].imageFilename, records[0].imageFilename);

    const QString package = dir.filePath("Drops.zentu");
    ASSERT_FALSE(ProjectTests::saveAndWait(*w.document, package));
    EXPECT_TRUE(QFile::exists(package + "/frames/" + dropped));
    // Opened where the frame store lacks the picture (another computer): the package restores it.
    QFile::remove(FrameCaptureUtility::framesDirectory(movie) + "/" + dropped);
    const std::unique_ptr<ProjectDocument> reopened = ProjectTests::openPackage(package);
    const Stack again = Stack::decode(reopened->stacksData.at("Main"));
    ASSERT_EQ(again.rows.at(0).items.at(0).annotations.size(), 2u);
    EXPECT_EQ(again.rows[0].items[0].annotations[0].imageFilename, dropped);
    const std::optional<QString> path = FrameCaptureUtility::framePath(movie, dropped);
    ASSERT_TRUE(path);
    EXPECT_FALSE(QImage(*path).isNull());
}

// A dropped file's name becomes a still name that can be stored, however long or odd it is; a
// drop whose picture cannot be stored is refused with a message and adds no drawing.
TEST(MainWindowStopFrames, DroppedPictureNamesAreStorableAndAFailedStoreRefusesTheDrop) {
    TestSupport::TempDir dir;
    const QUrl movie = QUrl::fromLocalFile(dir.filePath("names.mov"));
    StopFramesWindow w;
    auto dialogs = std::make_shared<FakeFootageDialogs>();
    w.window.setFootageDialogs(dialogs);
    w.player()->resize(640, 360);
    w.drawings()->resize(640, 360);
    const StackItem still = stopFramesStill(movie, FrameCaptureUtility::frameFilename(QUuid::createUuid()));
    ASSERT_TRUE(FrameCaptureUtility::saveImageAnnotation(stopFramesPicture(),
                                                         still.content.asStopFrame()->imageFilename, movie));
    Stack stack = Stack::make(movie);
    StackRow row = StackRow::make("Frames");
    row.items = {still};
    stack.rows.push_back(row);
    w.showStack(stack);
    w.window.stackPlayback().handleStopFrameSelected(still.id, still.content.asStopFrame()->imageFilename,
                                                     movie, 1, 2);
    ASSERT_TRUE(w.drawings()->stopFrameMode());

    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    const QString longName = QString(226, u'a') + ".png"; // 230 bytes: with the prefix, over 255
    for (const QString& name : {longName, QStringLiteral("tab\there.png")}) {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(photo.save(path, "PNG")) << name.toStdString();
        QMimeData drop;
        drop.setUrls({QUrl::fromLocalFile(path)});
        EXPECT_TRUE(w.player()->stopFrameOverlay()->performDrop(&drop));
    }
    const std::vector<SerializableAnnotation> records = w.window.stackManager->item(still.id)->annotations;
    ASSERT_EQ(records.size(), 2u);
    for (const SerializableAnnotation& record : records) {
        const QString stored = record.imageFilename.value_or(QString());
        EXPECT_TRUE(Platform::SafePath::isSingleComponent(stored)) << stored.toStdString();
        EXPECT_TRUE(stored.endsWith(".png")) << stored.toStdString();
        EXPECT_TRUE(FrameCaptureUtility::readFrameFile(movie, stored).has_value()) << stored.toStdString();
    }
    EXPECT_FALSE(StackContentChecks::problemWith(w.shown()).has_value());
    EXPECT_TRUE(dialogs->alerts.empty());

    // Without a video to store the picture with, the drop is refused and said so.
    w.drawings()->currentVideoURL.reset();
    QMimeData refused;
    refused.setUrls({QUrl::fromLocalFile(dir.filePath(longName))});
    w.player()->stopFrameOverlay()->performDrop(&refused);
    EXPECT_EQ(w.window.stackManager->item(still.id)->annotations.size(), 2u);
    EXPECT_EQ(w.drawings()->annotationLayers(still.id).size(), 2u);
    ASSERT_EQ(dialogs->alerts.size(), 1u);
    EXPECT_EQ(dialogs->alerts[0].message, "The picture could not be added");
}
