/*
 * Runs a MultiRowTrackController against a real tag store, row store and undo manager, and checks
 * what reaches its view, its overlay, the stores and its callbacks. Input arrives as changes made
 * straight to the tag store, as tag-created notifications posted by hand, or as direct calls to
 * the controller and to callbacks of its view, toolbar and overlay. Several tests look at deferred
 * work twice: at first it must not have happened, and after the event loop has run it must have.
 * The trim tests follow one session from begin through update to end or cancel, then look at the
 * undo manager that the controller shares with both stores.
 */
#include "Track/ui/MultiRowTrackController.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UndoManager.h"
#include "TagWindows/TagModeEngine.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowStore.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/ProfessionalTrackToggleRow.h"
#include "Track/ui/TagWindowTrackRow.h"
#include "Track/ui/TrackEmptyStateView.h"

#include "support/EventWait.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using Platform::MediaTime;

namespace {

// load() opens this URL and paneTag() stamps it on tags by default, so a tag belongs to the loaded
// video unless a test passes another URL.
constexpr const char* kPaneVideo = "file:///clips/match.mp4";

// Builds a tag without storing it, under a new id on each call. The notes carry the origin: the
// prefix "Button: " marks a tag as button-made, while "Imported" makes the pane treat it as coming
// from elsewhere. A `duration` of nullopt gives a moment, which has a start but no end.
VideoTag paneTag(const QString& title, double start, std::optional<double> duration, bool buttonMade = true,
                 const char* video = kPaneVideo) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.title = title;
    tag.timestamp = start;
    tag.duration = duration;
    tag.notes = buttonMade ? QStringLiteral("Button: %1").arg(title) : QStringLiteral("Imported");
    tag.videoURL = QUrl(video);
    return tag;
}

// The text colour is set explicitly because the press test compares the colour of the stored row
// with exactly this value.
CustomTagButton paneButton(const QString& label, int order) {
    CustomTagButton button =
        CustomTagButton::make(label, std::nullopt, 0, 0, QColor(200, 40, 40), true, CustomTagButtonKind::tag,
                              LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    button.order = order;
    button.buttonStyle.textColor = CodableColor{1, 1, 1, 1};
    return button;
}

// Collects every post of one notification name while alive.
struct PanePostRecorder {
    // The callback captures `this`, so a recorder has to stay where it was built; a copy or a move
    // would leave the observer writing to the old object. Posts from any sender are recorded,
    // which is why tests compare the `object` of a post themselves.
    explicit PanePostRecorder(const QString& name)
        : token(Platform::NotificationCenter::defaultCenter(),
                Platform::NotificationCenter::defaultCenter().addObserver(
                    name, [this](const Platform::Notification& note) { posts.push_back(note); })) {}
    std::vector<Platform::Notification> posts;
    // Declared after `posts` because members are built in order and destroyed in reverse: the list
    // exists before the observer is added and is still there when the token goes.
    Platform::ObserverToken token;
};

} // namespace

// A pane over a 100-second video, wired like a window wires it: a row store and an undo manager
// with explicit groups. Seeks and editing hand-offs are recorded.
class TrackControllerTest : public ::testing::Test {
protected:
    // With grouping by event switched off, an undo step spans exactly what a test puts inside
    // userStep(), however many event-loop turns pass. Both stores get the same manager, so a
    // change to tags and a change to rows can land in one step.
    TrackControllerTest() {
        undo->setGroupsByEvent(false);
        store.undoManagerProvider = undo;
        rows.undoManager = undo;
        make();
    }

    // Builds a new controller over the existing stores. Table tests call it again for each case so
    // that no trim session, closed state or selection carries over; the stores, the undo stack and
    // the recorded lists are left as they are, and a test that needs them empty must clear them.
    void make() {
        controller = std::make_unique<MultiRowTrackController>(&store);
        controller->trackRowStore = &rows;
        // The view holds its own pointer to the row store, so setting the one on the controller is
        // not enough here.
        controller->trackView()->trackRowStore = &rows;
        controller->initializeEditing(nullptr, undo);
        controller->onSeekRequested = [this](MediaTime time) { seeks.push_back(time.seconds()); };
        controller->onTagEditingStarted = [this](const VideoTag& tag) { editingStarted.push_back(tag.id); };
        controller->onTagEditingEnded = [this](const VideoTag& tag) { editingEnded.push_back(tag.id); };
        pane()->resize(1120, 334);
        // The pane has to be shown because isVisible() on the overlay is true only when its
        // ancestors are visible too.
        pane()->show();
    }

    QWidget* pane() const { return controller->getContainerView(); }
    MultiRowTrackView& view() const { return *controller->trackView(); }
    TrackEmptyStateView& overlay() const { return *controller->emptyStateView(); }
    // isHidden() reports whether the widget itself was hidden, whatever its ancestors do. The view
    // and the toolbar have to be shown together; one of them alone does not count as a timeline.
    bool timelineShown() const { return !view().isHidden() && !controller->toolbarView()->isHidden(); }

    void load(double duration = 100) {
        controller->loadVideo(QUrl(kPaneVideo), MediaTime::fromSeconds(duration));
    }

    // Returns null while the view has no row for the label. Tests look the row up again after a
    // refresh or an undo instead of keeping the pointer, as the view may have rebuilt its rows.
    const TagWindowTrackRow* row(const QString& label) const {
        for (const TagWindowTrackRow* candidate : view().rows()) {
            if (candidate->button().label == label) {
                return candidate;
            }
        }
        return nullptr;
    }

    // Stands for one action of the user: whatever `step` registers with the undo manager becomes a
    // single undo step. A step that registers nothing leaves nothing to undo, which the row
    // deletion test relies on.
    void userStep(const std::function<void()>& step) {
        undo->beginUndoGrouping();
        step();
        undo->endUndoGrouping();
    }

    // Announces a tag the way tag mode does, but does not put it in the store; a test that needs
    // it there adds it first. `sender` is compared by address, so passing &store is what makes the
    // tag the pane's own. Without a button the "sourceButton" key is absent, not empty.
    void postCreated(const void* sender, const VideoTag& tag, std::optional<CustomTagButton> button = {}) {
        QVariantMap info{{QStringLiteral("tag"), QVariant::fromValue(tag)}};
        if (button) {
            info.insert(QStringLiteral("sourceButton"), QVariant::fromValue(*button));
        }
        Platform::NotificationCenter::defaultCenter().post(TagModeEngine::tagCreatedNotification(), sender,
                                                           info);
    }

    std::shared_ptr<Platform::UndoManager> undo = std::make_shared<Platform::UndoManager>();
    TagManager store;
    TrackRowStore rows;
    // Declared after `store` and `rows` because it holds plain pointers to both; destruction runs
    // in reverse, so the controller goes first.
    std::unique_ptr<MultiRowTrackController> controller;
    std::vector<double> seeks;
    std::vector<QUuid> editingStarted;
    std::vector<QUuid> editingEnded;
};

// --- What the pane shows ---------------------------------------------------------------------------

TEST_F(TrackControllerTest, PaneShowsOverlayOrTimelineByVideoAndContent) {
    struct Case {
        const char* name;
        bool loadVideo;
        std::vector<VideoTag> tags;
        bool withCategory;
        bool timeline;
        bool overlay;
    };
    const std::vector<Case> cases = {
        {"no video", false, {paneTag("Pass", 1, 2)}, false, false, true},
        {"video without tags", true, {}, false, false, true},
        {"tag of another video",
         true,
         {paneTag("Pass", 1, 2, true, "file:///clips/other.mp4")},
         false,
         false,
         true},
        // The same path under another host still names the same file.
        {"tag of the same path",
         true,
         {paneTag("Pass", 1, 2, true, "file://host/clips/match.mp4")},
         false,
         true,
         false},
        {"categories only", true, {}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces tags and categories together, so a case inherits neither from the one before.
        // It runs ahead of make(), which means the new controller finds the content already in the
        // store instead of hearing of it as a change.
        store.setData(c.tags,
                      c.withCategory ? std::vector<TagCategory>{TagCategory{}} : std::vector<TagCategory>{});
        make();
        if (c.loadVideo) {
            load();
        }
        EXPECT_EQ(timelineShown(), c.timeline);
        EXPECT_EQ(overlay().isVisible(), c.overlay);
        // Back mode belongs to a pane that was closed, and nothing is closed here.
        EXPECT_FALSE(overlay().isBackMode());
    }
}

// Where the empty state's texts are drawn in `picture`: the left and right of the pixels that stand
// out from the background, or none.
std::optional<std::pair<int, int>> textSpan(const QImage& picture) {
    // The pixel near the corner stands for the background, so it must lie clear of the text.
    const QColor background = picture.pixelColor(2, 2);
    int left = picture.width(), right = -1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Lightness runs from 0 to 255, so a pixel counts once it differs by more than 25.
            // Text that has barely begun to fade in stays below that and yields no span.
            if (std::abs(picture.pixelColor(x, y).lightness() - background.lightness()) > 25) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // `right` starts at -1 and moves only when a pixel counts, so a negative value means the
    // picture held no text.
    return right < 0 ? std::nullopt : std::optional<std::pair<int, int>>({left, right});
}

// The window places the pane in its quadrant with setGeometry. The empty state's texts are drawn
// centred inside the pane while the view fades in and once it has, never shifted towards the right
// edge and clipped there.
TEST_F(TrackControllerTest, EmptyStateTextIsDrawnCentredInsideASmallPane) {
    QWidget window;
    window.resize(1280, 760);
    pane()->setParent(&window);
    pane()->setGeometry(0, 390, 640, 370);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    load(); // a video without tags: the empty state fades in
    ASSERT_TRUE(overlay().isVisible());
    const QLabel* title = overlay().primaryLabel();
    const QRect titleInPane(title->mapTo(pane(), QPoint(0, 0)), title->size());
    EXPECT_TRUE(pane()->rect().contains(titleInPane)) << "laid out inside the pane";

    // For the 640-pixel pane the middle is 320: the span's centre must lie between 308 and 332,
    // and its right end must stay left of 620.
    const double middle = pane()->width() / 2.0;
    bool faded = false;
    while (!faded) {
        // The level is read before the picture is taken, so the last pass through the loop looks
        // at a picture of the fully shown view. During the fade a missing span is accepted; on
        // that last pass it is a failure.
        faded = overlay().viewOpacity() == 1.0;
        if (const auto span = textSpan(pane()->grab().toImage())) {
            EXPECT_NEAR((span->first + span->second) / 2.0, middle, 12)
                << "at level " << overlay().viewOpacity();
            EXPECT_LT(span->second, pane()->width() - 20) << "clipped at level " << overlay().viewOpacity();
        } else {
            EXPECT_FALSE(faded) << "the texts are drawn once faded in";
        }
        // Runs the event loop, without which the fade would not advance and the loop would not
        // end.
        QTest::qWait(10);
    }
    // A QWidget deletes its children, and `window` goes at the end of this test. Taking the pane
    // out first leaves it to the controller.
    pane()->setParent(nullptr);
}

// Closing has to stop a running fade and put the overlay at full opacity in the same call. The
// level is read again after a 250 ms wait to catch an animation that was left running and would
// change it afterwards.
TEST_F(TrackControllerTest, ClosedPaneShowsBackOverlayAtOnceAndReopens) {
    store.setTags({paneTag("Pass", 1, 2)});
    load();
    ASSERT_TRUE(timelineShown());
    overlay().showWithAnimation(); // a fade in flight must not leave the overlay half transparent
    controller->closeTrack();
    EXPECT_TRUE(overlay().isBackMode());
    EXPECT_TRUE(overlay().isVisible());
    EXPECT_FALSE(timelineShown());
    EXPECT_DOUBLE_EQ(overlay().viewOpacity(), 1.0);
    QTest::qWait(250); // the stopped fade does nothing later
    EXPECT_DOUBLE_EQ(overlay().viewOpacity(), 1.0);

    // Calls the callback that the overlay offers for reopening; the timeline must be back without
    // a turn of the event loop.
    overlay().onReopen();
    EXPECT_FALSE(controller->isTrackClosed());
    EXPECT_TRUE(timelineShown());
}

// Without a length there is no scale to place tags on, so content alone does not bring up the
// timeline. Loading the same URL again with a real length must be taken as a change, not skipped
// as already loaded.
TEST_F(TrackControllerTest, ZeroLengthVideoKeepsTimelineHiddenEvenWithContent) {
    store.setTags({paneTag("Pass", 1, 2)});
    controller->loadVideo(QUrl(kPaneVideo), MediaTime::zero());
    EXPECT_FALSE(timelineShown());
    EXPECT_FALSE(controller->hasLoadedVideoDuration());
    load();
    EXPECT_TRUE(timelineShown());
    EXPECT_TRUE(controller->hasLoadedVideoDuration());
}

// The answer depends on whether the timeline is shown as well as on the selection: the test
// selects one tag, closes the pane, and expects the answer to turn false without clearing the
// selection itself.
TEST_F(TrackControllerTest, HasActiveSelectionsIsFalseWhileTimelineHidden) {
    const VideoTag tag = paneTag("Pass", 1, 2);
    store.setTags({tag});
    load();
    view().selectionManager()->selectTag(tag);
    EXPECT_TRUE(controller->hasActiveSelections());
    controller->closeTrack();
    EXPECT_FALSE(controller->hasActiveSelections());
}

// --- Tag store changes ---------------------------------------------------------------------------

TEST_F(TrackControllerTest, NonButtonTagsCoalesceIntoOneRefreshAndReopenPane) {
    load();
    controller->closeTrack();
    for (int i = 0; i < 10; ++i) {
        store.addTag(MediaTime::fromSeconds(i), QUuid::createUuid(), QStringLiteral("Import"),
                     QStringLiteral("Imported"), QUrl(kPaneVideo));
    }
    EXPECT_FALSE(controller->isTrackClosed());
    EXPECT_TRUE(view().isRefreshPending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view().isRefreshPending(); }, 2000));
}

// A tag whose notes begin with "Button: " is left to the tag-created notification. The store
// change by itself must neither reopen the pane nor schedule a refresh; PressReopensClosedPane
// shows the same press with the notification added.
TEST_F(TrackControllerTest, ButtonTagFromStoreAloneChangesNothing) {
    load();
    controller->closeTrack();
    store.addTag(MediaTime::fromSeconds(1), QUuid::createUuid(), QStringLiteral("Pass"),
                 QStringLiteral("Button: Pass"), QUrl(kPaneVideo));
    EXPECT_TRUE(controller->isTrackClosed());
    EXPECT_FALSE(view().isRefreshPending());
}

// --- Tags arriving from tag mode ----------------------------------------------------------------

TEST_F(TrackControllerTest, PressesEnsureRowsAtOnceAndAddInstancesLaterInOrder) {
    load();
    PanePostRecorder added(MultiRowTrackController::trackTagAddedNotification());
    const std::vector<QString> labels = {"Pass", "Shot", "Pass"};
    std::vector<VideoTag> tags;
    for (size_t i = 0; i < labels.size(); ++i) {
        const std::optional<VideoTag> tag = store.addTag(
            MediaTime::fromSeconds(double(i) * 10), QUuid::createUuid(), labels[i],
            QStringLiteral("Button: %1").arg(labels[i]), QUrl(kPaneVideo), MediaTime::fromSeconds(2));
        ASSERT_TRUE(tag);
        tags.push_back(*tag);
        postCreated(&store, *tag, paneButton(labels[i], labels[i] == "Pass" ? 3 : 4));
    }
    // The rows exist during the posts (one per label, with the button's colours and order)...
    ASSERT_EQ(rows.rows().size(), 2u);
    EXPECT_EQ(rows.rows()[0].label, "Pass");
    EXPECT_EQ(rows.rows()[0].order, 3);
    EXPECT_EQ(rows.rows()[0].textColor, (CodableColor{1, 1, 1, 1}));
    EXPECT_EQ(rows.rows()[1].label, "Shot");
    EXPECT_TRUE(added.posts.empty());
    // ...the instances follow on later turns, in press order.
    EXPECT_TRUE(QTest::qWaitFor([&] { return added.posts.size() == 3; }, 2000));
    for (size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(added.posts[i].object, controller.get());
        EXPECT_EQ(added.posts[i].userInfo.value("tag").value<VideoTag>().id, tags[i].id);
    }
    // The rows are new to the timeline: its coalesced refresh shows them with their instances.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return row("Pass") && row("Pass")->buttonInstances().size() == 2; }, 2000));
}

// Each case breaks one condition and keeps the others: the sender is another store, the sender is
// missing, or the notes lack the button prefix. Checking the rows as well as the posts shows that
// a refused tag does not even get the immediate part of the work.
TEST_F(TrackControllerTest, OnlyOwnStoresButtonTagsAreTaken) {
    load();
    PanePostRecorder added(MultiRowTrackController::trackTagAddedNotification());
    TagManager otherWindow;
    struct Case {
        const char* name;
        const void* sender;
        VideoTag tag;
    };
    const std::vector<Case> cases = {
        {"another window's store", &otherWindow, paneTag("Pass", 1, 2)},
        {"no sender", nullptr, paneTag("Pass", 1, 2)},
        {"not button-made", &store, paneTag("Pass", 1, 2, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        postCreated(c.sender, c.tag, paneButton("Pass", 1));
    }
    // Nothing is expected to happen, so there is no condition to wait for; the fixed wait gives a
    // deferred step time to run and be noticed.
    QTest::qWait(50);
    EXPECT_TRUE(added.posts.empty());
    EXPECT_TRUE(rows.rows().empty());
}

// With no store the controller's own pointer is null, and a post without a sender carries null
// too. Comparing the two alone would accept the tag, so a missing store has to be refused
// separately.
TEST_F(TrackControllerTest, StorelessPaneRefusesAnonymousPresses) {
    MultiRowTrackController storeless(nullptr);
    PanePostRecorder added(MultiRowTrackController::trackTagAddedNotification());
    postCreated(nullptr, paneTag("Pass", 1, 2));
    QTest::qWait(50);
    EXPECT_TRUE(added.posts.empty());
}

TEST_F(TrackControllerTest, PressReopensClosedPane) {
    load();
    controller->closeTrack();
    const std::optional<VideoTag> tag =
        store.addTag(MediaTime::fromSeconds(5), QUuid::createUuid(), "Pass", "Button: Pass", QUrl(kPaneVideo),
                     MediaTime::fromSeconds(2));
    postCreated(&store, *tag, paneButton("Pass", 1));
    // The reopening may come on a later turn, unlike the one caused by an imported tag, so the
    // test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->isTrackClosed(); }, 2000));
    EXPECT_TRUE(timelineShown());
}

TEST_F(TrackControllerTest, ControllerGoneBeforeDeferredStepAddsNothing) {
    load();
    PanePostRecorder added(MultiRowTrackController::trackTagAddedNotification());
    const VideoTag tag = paneTag("Pass", 1, 2);
    postCreated(&store, tag, paneButton("Pass", 1));
    // The controller goes after the post and before the event loop runs, so the deferred step is
    // still outstanding and has to cope with its controller being gone.
    controller.reset();
    QTest::qWait(50);
    EXPECT_TRUE(added.posts.empty());
    EXPECT_EQ(rows.rows().size(), 1u); // the row made during the post stays
}

// --- Trim sessions -------------------------------------------------------------------------------

TEST_F(TrackControllerTest, EndDragPastVideoEndClampsAndLeavesPlayerOnClampedEnd) {
    const VideoTag tag = paneTag("Pass", 90, 5);
    store.setTags({tag});
    load();
    view().selectionManager()->selectTag(tag);
    controller->beginTrackTrim(tag.id, 90, 95, TrackTrimEdge::end);
    controller->updateTrackTrim(tag.id, 90, 120, TrackTrimEdge::end);
    EXPECT_DOUBLE_EQ(seeks.back(), 120); // the player follows the mouse
    controller->endTrackTrim(tag.id, 90, 130, TrackTrimEdge::end);
    const VideoTag trimmed = *store.tag(tag.id);
    EXPECT_NEAR(trimmed.timestamp + *trimmed.duration, 100 - 0.001, 1.0 / 600);
    EXPECT_NEAR(seeks.back(), 100 - 0.001, 1.0 / 600);
    EXPECT_FALSE(controller->activeTrackTrimTagId());
    EXPECT_EQ(view().selectionManager()->editableTagId(), std::optional<QUuid>(tag.id));
    EXPECT_EQ(editingStarted.back(), tag.id);
}

// Each case gives the start and end reported when the drag is released, and the times that must be
// stored. "start below floor" reports -3: the start stops at 0 and the end stays at 12, so the
// length is 12. "moment's end" asks for 0.02 s, which is raised to 0.1 s, and the moment gains a
// duration it did not have.
TEST_F(TrackControllerTest, TrimEdgeTable) {
    struct Case {
        const char* name;
        VideoTag tag;
        TrackTrimEdge edge;
        double start;
        double end;
        double expectedStart;
        double expectedDuration;
    };
    const std::vector<Case> cases = {
        // A start reported past the end stays where reported; the end moves to keep 0.1 s.
        {"start past end", paneTag("Pass", 10, 2), TrackTrimEdge::start, 12.5, 12, 12.5, 0.1},
        {"start earlier", paneTag("Pass", 10, 2), TrackTrimEdge::start, 4, 12, 4, 8},
        {"start below floor", paneTag("Pass", 10, 2), TrackTrimEdge::start, -3, 12, 0, 12},
        {"moment's end", paneTag("Pass", 10, std::nullopt), TrackTrimEdge::end, 10, 10.02, 10, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.setTags({c.tag});
        make();
        load();
        // A moment has no end, so its session begins with the end equal to the start.
        controller->beginTrackTrim(c.tag.id, c.tag.timestamp, c.tag.timestamp + c.tag.duration.value_or(0),
                                   c.edge);
        controller->endTrackTrim(c.tag.id, c.start, c.end, c.edge);
        const VideoTag trimmed = *store.tag(c.tag.id);
        EXPECT_NEAR(trimmed.timestamp, c.expectedStart, 0.002);
        ASSERT_TRUE(trimmed.duration);
        EXPECT_NEAR(*trimmed.duration, c.expectedDuration, 0.002);
    }
}

// The restored times are compared exactly. 2.0001 s is chosen because it does not fall on a 600th
// of a second: rounded that way it would come back as 2.0 and fail. A moment has to return to
// having no duration, not one of zero.
TEST_F(TrackControllerTest, UndoRestoresExactTimesInOneStepWithoutRedo) {
    struct Case {
        const char* name;
        VideoTag tag;
        TrackTrimEdge edge;
    };
    const std::vector<Case> cases = {
        {"start at zero", paneTag("Pass", 0, 2.0001), TrackTrimEdge::start},
        {"moment", paneTag("Pass", 30, std::nullopt), TrackTrimEdge::end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.setTags({c.tag});
        // Drops whatever setTags() or the previous case recorded, so the check that nothing is
        // left to undo speaks for this trim alone.
        undo->removeAllActions();
        make();
        load();
        userStep([&] {
            // The end passed here equals the start even for the tag that is 2.0001 s long. The
            // undo still has to restore that length, so it cannot rely on the reported end.
            controller->beginTrackTrim(c.tag.id, c.tag.timestamp, c.tag.timestamp, c.edge);
            controller->updateTrackTrim(c.tag.id, 1, 33, c.edge);
            controller->endTrackTrim(c.tag.id, 1.5, 34, c.edge);
        });
        ASSERT_NE(store.tag(c.tag.id)->duration, c.tag.duration);
        EXPECT_EQ(undo->undoActionName(), "Trim Track Tag");
        seeks.clear();
        // Leaves the tag selected but not editable, so the editable id found after the undo must
        // have been set by the undo.
        view().selectionManager()->clearAllSelections();
        view().selectionManager()->selectTag(c.tag);
        view().selectionManager()->setEditableTag(std::nullopt);
        undo->undo();
        const VideoTag restored = *store.tag(c.tag.id);
        EXPECT_EQ(restored.timestamp, c.tag.timestamp);
        EXPECT_EQ(restored.duration, c.tag.duration);
        EXPECT_FALSE(undo->canRedo());
        // The update and the end both changed the tag, yet one undo uses up the whole step.
        EXPECT_FALSE(undo->canUndo());
        EXPECT_EQ(view().selectionManager()->editableTagId(), std::optional<QUuid>(c.tag.id));
        ASSERT_FALSE(seeks.empty());
        // Undo also sends the player to the edge that was dragged: 0 for the start case, and 30
        // for the moment, whose end counts as its start.
        EXPECT_NEAR(seeks.back(),
                    c.tag.timestamp + (c.edge == TrackTrimEdge::end ? c.tag.duration.value_or(0) : 0),
                    1.0 / 600);
    }
}

// An update writes to the store at once, so the start is already 2 before the cancel. The cancel
// comes after the undo group has closed and must still remove that step, or the user could undo a
// trim that never took effect.
TEST_F(TrackControllerTest, CancelRestoresOriginalTimesAndLeavesNoUndoStep) {
    const VideoTag tag = paneTag("Pass", 0, 4);
    store.setTags({tag});
    load();
    userStep([&] {
        controller->beginTrackTrim(tag.id, 0, 4, TrackTrimEdge::start);
        controller->updateTrackTrim(tag.id, 2, 4, TrackTrimEdge::start);
    });
    ASSERT_NEAR(store.tag(tag.id)->timestamp, 2, 0.002);
    controller->cancelTrackTrim(tag.id);
    EXPECT_EQ(store.tag(tag.id)->timestamp, 0);
    EXPECT_EQ(store.tag(tag.id)->duration, 4);
    EXPECT_FALSE(controller->activeTrackTrimTagId());
    EXPECT_FALSE(undo->canUndo());
}

// A session belongs to one tag. An update for the other tag is ignored while the session runs, and
// so is an update for the trimmed tag once it has ended; the end itself reports the original
// times, so neither duration may change.
TEST_F(TrackControllerTest, ReportsForAnotherTagOrAfterTheSessionChangeNothing) {
    const VideoTag trimmed = paneTag("Pass", 10, 2);
    const VideoTag other = paneTag("Pass", 30, 2);
    store.setTags({trimmed, other});
    load();
    controller->beginTrackTrim(trimmed.id, 10, 12, TrackTrimEdge::end);
    controller->updateTrackTrim(other.id, 30, 40, TrackTrimEdge::end);
    controller->endTrackTrim(trimmed.id, 10, 12, TrackTrimEdge::end);
    controller->updateTrackTrim(trimmed.id, 10, 20, TrackTrimEdge::end);
    EXPECT_EQ(store.tag(other.id)->duration, other.duration);
    EXPECT_EQ(store.tag(trimmed.id)->duration, trimmed.duration);
}

// Times are relative to the current video, which here follows a 60-second one, so a start may go
// down to -60. Seeks use the time of the whole timeline, 60 more. A request for -20 is kept and
// seeks to 40; a request for -90 stops at -60 and seeks to 0.
TEST_F(TrackControllerTest, StartCrossesIntoPreviousVideoOfContinuousTimelineButNotBeforeIt) {
    SourceGroup group;
    group.entries = {SourceGroup::Entry{QStringLiteral("file:///clips/first.mp4"), 60},
                     SourceGroup::Entry{QString::fromLatin1(kPaneVideo), 100}};
    const VideoTag tag = paneTag("Pass", 5, 4);
    store.setTags({tag});
    load();
    controller->setSourceGroup(group);
    for (const double requested : {-20.0, -90.0}) {
        controller->beginTrackTrim(tag.id, 5, 9, TrackTrimEdge::start);
        controller->endTrackTrim(tag.id, requested, 9, TrackTrimEdge::start);
        EXPECT_NEAR(store.tag(tag.id)->timestamp, std::max(requested, -60.0), 0.002);
        EXPECT_NEAR(seeks.back(), std::max(requested, -60.0) + 60, 0.002); // global time
    }
}

TEST_F(TrackControllerTest, EdgeDragOnTheTimelineRetimesOnceUndoablyAndCancelPutsItBack) {
    const VideoTag tag = paneTag("Pass", 10, 2);
    // The view shows stored rows that have tags, so the row must exist before load() for the
    // lookup below to find it.
    rows.ensureRow("Pass", {}, {}, 1);
    store.setTags({tag});
    load();
    ASSERT_NE(row("Pass"), nullptr);
    // The row's width covers the 100 seconds of the video, which lets the drags below be written
    // in seconds.
    const double pixelsPerSecond = row("Pass")->width() / 100.0;

    userStep([&] {
        view().beginTrim({0, tag, TrackTrimEdge::end});
        // Drag distances count from where the drag began, not from the last report. Moving by 2 s
        // and releasing at 3 s puts the end at 12 + 3 = 15, a length of 5; adding the two up would
        // give 7.
        view().updateActiveTrimDrag(2 * pixelsPerSecond);
        view().endTrim(3 * pixelsPerSecond);
    });
    EXPECT_NEAR(*store.tag(tag.id)->duration, 5, 0.01);
    EXPECT_NEAR(seeks.back(), 15, 0.01);
    EXPECT_EQ(undo->undoActionName(), "Trim Track Tag");
    undo->undo();
    EXPECT_EQ(store.tag(tag.id)->duration, tag.duration);

    userStep([&] {
        view().beginTrim({0, tag, TrackTrimEdge::start});
        view().updateActiveTrimDrag(-4 * pixelsPerSecond);
    });
    EXPECT_NEAR(store.tag(tag.id)->timestamp, 6, 0.01);
    view().cancelTrim();
    EXPECT_EQ(store.tag(tag.id)->timestamp, tag.timestamp);
    EXPECT_EQ(store.tag(tag.id)->duration, tag.duration);
    // The first trim was undone and the second cancelled, so neither may remain as a step.
    EXPECT_FALSE(undo->canUndo());
}

// --- Rows and selection hand-off -----------------------------------------------------------------

TEST_F(TrackControllerTest, DeletingEmptyRowsNamesTheUndoByLabelCount) {
    store.setTags({paneTag("Pass", 1, 2)});
    rows.ensureRow("Pass", {}, {}, 1);
    load();
    ASSERT_NE(row("Pass"), nullptr);
    userStep([&] { controller->deleteEmptyRows({"Pass", "Nowhere"}); });
    EXPECT_EQ(row("Pass"), nullptr);
    EXPECT_TRUE(rows.rows().empty());
    EXPECT_EQ(undo->undoActionName(), "Delete 2 Rows");
    undo->undo();
    EXPECT_NE(row("Pass"), nullptr);
    EXPECT_EQ(rows.rows().size(), 1u);

    undo->removeAllActions();
    userStep([&] { controller->deleteEmptyRows({"Nowhere"}); });
    EXPECT_FALSE(undo->canUndo());
}

// The stored order follows the template, here from 1 to 7. The second Pass button, with order 2,
// must not overwrite it.
TEST_F(TrackControllerTest, TemplateButtonsResyncStoredOrdersFirstLabelWins) {
    rows.ensureRow("Pass", {}, {}, 1);
    controller->setTemplateButtons({paneButton("Pass", 7), paneButton("Pass", 2)});
    EXPECT_EQ(rows.rows()[0].order, 7);
}

// Deselecting twice is the point: without a selected tag it must not report an end, and with one
// it reports that tag once. The editor hears of both changes, first the tag and then an empty
// value.
TEST_F(TrackControllerTest, DeselectWithoutTagReportsNoEditingEnd) {
    controller->deselectTag();
    EXPECT_TRUE(editingEnded.empty());
    const VideoTag tag = paneTag("Pass", 1, 2);
    std::vector<std::optional<VideoTag>> toEditor;
    controller->onEditingTagChanged = [&](const std::optional<VideoTag>& t) { toEditor.push_back(t); };
    controller->selectTagForEditing(tag);
    controller->deselectTag();
    EXPECT_EQ(editingEnded, std::vector<QUuid>{tag.id});
    ASSERT_EQ(toEditor.size(), 2u);
    EXPECT_EQ(toEditor[0]->id, tag.id);
    EXPECT_FALSE(toEditor[1]);
    EXPECT_FALSE(controller->selectedTag());
}

// For a short time after a seek the player may still report its old position, which would pull the
// playhead back. Updates are dropped during that hold; the same update to 50 is ignored at first
// and taken once the hold is over.
TEST_F(TrackControllerTest, SeekRequestHoldsTimeUpdatesBriefly) {
    store.setTags({paneTag("Pass", 1, 2)});
    load();
    view().onSeekRequested(MediaTime::fromSeconds(10));
    EXPECT_EQ(seeks, std::vector<double>{10});
    controller->updateCurrentTime(MediaTime::fromSeconds(50));
    EXPECT_NE(view().currentTime().seconds(), 50);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !controller->isSeeking(); }, 2000)); // a 100 ms hold
    controller->updateCurrentTime(MediaTime::fromSeconds(50));
    EXPECT_EQ(view().currentTime().seconds(), 50);
}

// --- Edit bar relays ---------------------------------------------------------------------------

TEST_F(TrackControllerTest, ExportAlertsOnlyWithoutAnySelection) {
    store.setTags({paneTag("Pass", 1, 2)});
    load();
    std::vector<std::pair<QString, QString>> alerts;
    controller->alertPresenter = [&](const QString& message, const QString& text) {
        alerts.emplace_back(message, text);
    };
    std::vector<std::vector<VideoTag>> exported;
    controller->onExportRequested = [&](const std::vector<VideoTag>& tags) { exported.push_back(tags); };

    controller->handleExportToggle();
    EXPECT_TRUE(alerts.empty()); // shown on a later turn
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alerts.empty(); }, 2000));
    EXPECT_EQ(alerts[0].first, "No Tags Selected");
    EXPECT_EQ(alerts[0].second, "Select tags in the track first.");
    EXPECT_TRUE(exported.empty());

    view().selectionManager()->selectRow(QStringLiteral("Empty Row"));
    controller->handleExportToggle();
    // Gives a second alert time to appear, since alerts are shown on a later turn.
    QTest::qWait(20);
    EXPECT_EQ(alerts.size(), 1u);
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_TRUE(exported[0].empty());
}

// Replacing `fileRevealer` records the file instead of handing it to the desktop, so the file does
// not have to exist. Progress is shown first because that is the toolbar's state when an export
// finishes.
TEST_F(TrackControllerTest, FinishedExportIsRevealedNotOpened) {
    std::vector<QUrl> revealed;
    controller->fileRevealer = [&](const QUrl& file) { revealed.push_back(file); };
    controller->toolbarView()->showExportProgress();
    view().onExportFinished(QUrl::fromLocalFile("/tmp/export.mp4"));
    EXPECT_EQ(revealed, std::vector<QUrl>{QUrl::fromLocalFile("/tmp/export.mp4")});
}

// Both entry points post the level, but only handleZoomChanged() passes it on to the view.
TEST_F(TrackControllerTest, ZoomFromSliderOrGesturePostsLevel) {
    store.setTags({paneTag("Pass", 1, 2)});
    load();
    PanePostRecorder zoomed(MultiRowTrackController::trackZoomChangedNotification());
    controller->handleZoomChanged(3);
    EXPECT_DOUBLE_EQ(view().zoomLevel(), 3);
    controller->handleZoomChangedFromGesture(2);
    ASSERT_EQ(zoomed.posts.size(), 2u);
    EXPECT_DOUBLE_EQ(zoomed.posts[0].userInfo.value("zoomLevel").toDouble(), 3);
    EXPECT_DOUBLE_EQ(zoomed.posts[1].userInfo.value("zoomLevel").toDouble(), 2);
    EXPECT_EQ(zoomed.posts[1].object, controller.get());
    EXPECT_DOUBLE_EQ(view().zoomLevel(), 3); // the gesture's zoom is the view's own
}

// Clearing reports whether there was a search to clear, so an empty one gives false. Text typed
// into the toolbar has to reach the tag store.
TEST_F(TrackControllerTest, LabelSearchClearsOnlyWhenSet) {
    load();
    EXPECT_FALSE(controller->clearLabelSearch());
    controller->toolbarView()->onLabelSearchChanged(QStringLiteral("pa"));
    EXPECT_EQ(store.labelSearchText(), "pa");
}
