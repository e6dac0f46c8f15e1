/*
 * Checks MultiRowTrackView on its own, without a controller: the layout of its parts, its key and
 * mouse seeks, and the way it chooses, orders and rebuilds rows. The fixture supplies the view, a
 * tag store and the list of requested seeks. Most positions follow from one scale: a 120-pixel
 * label column leaves 1000 pixels of the 1120 for the timeline, so 100 seconds run at 10 pixels
 * per second. Tests that use a row store lend the view a local one and take it back before it
 * goes.
 */
#include "TimelineViewFixture.h"

#include "Controls/ui/ColumnDividerView.h"
#include "Track/TrackRowStore.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace {

// The ruler takes the top 30 pixels and the label column the 270 below it. Those 270 are also the
// height the separator gains once a row exists.
TEST_F(TimelineViewFixture, FrameBeforeAnyRows) {
    EXPECT_EQ(view.labelColumn()->geometry(), QRect(0, 30, 120, 270));
    EXPECT_EQ(view.scrollArea()->geometry().x(), 120);
    EXPECT_EQ(view.columnSeparator()->geometry().x(), 120);
    EXPECT_EQ(view.columnSeparator()->height(), 0); // spans only the ruler until there are rows
    EXPECT_EQ(view.header()->geometry(), QRect(0, 0, 1120, 30));
    load({buttonTag("Shot", 10)});
    EXPECT_EQ(view.columnSeparator()->height(), 270);
}

// Left and Right move by 1 s, or by 10 s with Shift, and stop at 0 and at the 60 s length: 56 + 10
// becomes 60, and 0.5 - 1 becomes 0. Up and Down go to the nearest tag start before or after the
// current time, whatever row it is in, so from 20 they reach 10 and 40. Every key asks for one
// seek, even when the time stays the same.
TEST_F(TimelineViewFixture, ArrowKeysSeekWithinTheTimeline) {
    load({buttonTag("Shot", 10), buttonTag("Pass", 40), buttonTag("Shot", 70)}, 60);
    struct Case {
        double now;
        int key;
        Qt::KeyboardModifiers modifiers;
        double expected;
    };
    const Case cases[] = {
        {56, Qt::Key_Right, Qt::ShiftModifier, 60}, {0.5, Qt::Key_Left, Qt::NoModifier, 0},
        {20, Qt::Key_Right, Qt::NoModifier, 21},    {20, Qt::Key_Left, Qt::ShiftModifier, 10},
        {20, Qt::Key_Down, Qt::NoModifier, 40},     {20, Qt::Key_Up, Qt::NoModifier, 10},
        {5, Qt::Key_Up, Qt::NoModifier, 5}, // nothing earlier: stays
    };
    for (const Case& c : cases) {
        seeks.clear();
        view.updateCurrentTime(Platform::MediaTime::fromSeconds(c.now, 600));
        QTest::keyClick(&view, Qt::Key(c.key), c.modifiers);
        ASSERT_EQ(seeks.size(), 1u) << c.now;
        EXPECT_NEAR(seeks[0], c.expected, 1e-9) << c.now << " key " << c.key;
    }
}

// Without a length the rows cannot be placed, so the layout stays pending although the store has a
// tag, and a key causes no seek.
TEST_F(TimelineViewFixture, KeysPassOnWithoutDuration) {
    store.setTags({buttonTag("Shot", 10)});
    view.loadVideo(QUrl(kVideo), Platform::MediaTime());
    EXPECT_TRUE(view.pendingInitialLayout());
    EXPECT_TRUE(view.rows().empty());
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_TRUE(seeks.empty());
    // The same video with a length lays the rows out once.
    view.loadVideo(QUrl(kVideo), Platform::MediaTime::fromSeconds(30, 600));
    EXPECT_FALSE(view.pendingInitialLayout());
    EXPECT_EQ(view.rows().size(), 1u);
}

// The two sources make 150 s together, so a jump of 10 s from 98 may run past the end of the first
// one.
TEST_F(TimelineViewFixture, KeysClampToTheWholeMultiSourceTimeline) {
    SourceGroup group;
    group.append(kVideo, 100);
    group.append("file:///clips/second.mp4", 50);
    view.setSourceGroup(group);
    load({buttonTag("Shot", 10)}, 100);
    view.updateCurrentTime(Platform::MediaTime::fromSeconds(98, 600));
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(seeks[0], 108); // not stopped at the current video's 100 s
}

TEST_F(TimelineViewFixture, PlayheadAndRulerSeekAndReportScrubbing) {
    load({buttonTag("Shot", 10)});
    std::vector<bool> scrubbing;
    view.onScrubGestureActive = [&](bool active) { scrubbing.push_back(active); };
    // A press on the ruler at 25 s, a drag to 50 s, a release.
    const int y = 15;
    // At 10 pixels per second and with the 120-pixel column taken off, x = 370 is 25 s and x = 620
    // is 50 s.
    QTest::mousePress(view.header(), Qt::LeftButton, {}, QPoint(370, y));
    // QTest::mouseMove takes no buttons, so the drag is sent as an event built by hand that states
    // the left button is held.
    QMouseEvent move(QEvent::MouseMove, QPointF(620, y), view.header()->mapToGlobal(QPointF(620, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.header(), &move);
    QTest::mouseRelease(view.header(), Qt::LeftButton, {}, QPoint(620, y));
    EXPECT_EQ(scrubbing, (std::vector<bool>{true, false}));
    // Press, drag and release are three events but give two seeks: the release at the position
    // already reached adds none.
    ASSERT_EQ(seeks.size(), 2u);
    EXPECT_NEAR(seeks[0], 25, 1e-9);
    EXPECT_NEAR(seeks[1], 50, 1e-9);
    // A press inside the timer column does nothing.
    QTest::mouseClick(view.header(), Qt::LeftButton, {}, QPoint(60, y));
    EXPECT_EQ(seeks.size(), 2u);
}

// The copies taken here still run after the view has gone, so they must notice that and do
// nothing, or return an empty order. After the reset only the copies are used, not the raw
// pointers.
TEST_F(TimelineViewFixture, CallbacksGivenAwayOutliveTheViewHarmlessly) {
    auto owned = std::make_unique<MultiRowTrackView>();
    auto* playhead = owned->playhead();
    TrackSelectionManager* model = owned->selectionManager();
    bool reached = false;
    owned->onSeekRequested = [&](Platform::MediaTime) { reached = true; };
    auto seek = playhead->onSeekRequested;
    auto order = model->rowOrderProvider;
    owned.reset();
    seek(Platform::MediaTime::fromSeconds(1, 600)); // the copy of the callback outlives the view
    EXPECT_FALSE(reached);
    EXPECT_TRUE(order().isEmpty());
}

// Without a row store the rows come from the tags of the loaded video. Boxes are numbered by time,
// not by the order of loading: the tag at 10 s is loaded second but comes first, and the one at 30
// s is number 2. The Shot tag of the other video gets no box and uses up no number.
TEST_F(TimelineViewFixture, LegacyRowsShowNumberedBoxesPlacedInTime) {
    VideoTag a = buttonTag("Shot", 10, 5.0);
    VideoTag b = buttonTag("Shot", 30, std::nullopt);
    AssignedTagLabel label;
    label.labelNameSnapshot = "On Target";
    b.appliedLabels = {label};
    load({b, a, buttonTag("Assist", 50), buttonTag("Shot", 1, 1.0, "file:///clips/other.mp4")});
    EXPECT_EQ(rowLabels(), (QStringList{"Assist", "Shot"}));
    const TagWindowTrackRow* shot = view.rows()[1];
    ASSERT_EQ(shot->instanceViews().size(), 2u);
    // 10 s at 10 pixels per second gives x = 100, and 5 s a width of 50. The moment has no length
    // to draw and gets 8 pixels.
    EXPECT_EQ(shot->instanceViews()[0].frame, QRectF(100, 2, 50, 20));
    EXPECT_EQ(shot->instanceViews()[1].frame, QRectF(300, 2, 8, 20));
    EXPECT_EQ(shot->instanceViews()[1].displayText(), "2 | On Target");
    EXPECT_EQ(shot->geometry(), QRect(0, 24, 1000, 24));
    EXPECT_EQ(view.labelViews()[1]->text(), "Shot");
}

TEST_F(TimelineViewFixture, StoredRowsDecideWhichRowsShow) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The stored orders are 2, 1 and 0, so Pass comes before Shot although it is listed later.
    // Unused has a stored row but no tag, NoRow has a tag but no stored row, and neither is shown.
    TrackRowStore rows(
        {{QUuid::createUuid(), "Shot", CodableColor{1, 0, 0, 1}, CodableColor{1, 1, 1, 1}, 2, now, now},
         {QUuid::createUuid(), "Pass", CodableColor{0, 1, 0, 1}, CodableColor{1, 1, 1, 1}, 1, now, now},
         {QUuid::createUuid(), "Unused", CodableColor{0, 0, 1, 1}, CodableColor{1, 1, 1, 1}, 0, now, now}});
    view.trackRowStore = &rows;
    load({buttonTag("Shot", 10), buttonTag("Pass", 20), buttonTag("NoRow", 30)});
    EXPECT_EQ(rowLabels(), (QStringList{"Pass", "Shot"}));
    // A custom order re-lists the rows without rebuilding them.
    const TagWindowTrackRow* shotRow = view.rows()[1];
    view.customRowOrder = QStringList{"Shot", "Pass"};
    view.reorderExistingRows();
    EXPECT_EQ(rowLabels(), (QStringList{"Shot", "Pass"}));
    EXPECT_EQ(view.rows()[0], shotRow);
    EXPECT_EQ(shotRow->geometry().y(), 0);
    EXPECT_EQ(view.labelViews()[0]->text(), "Shot");
    EXPECT_EQ(view.labelViews()[1]->geometry().y(), 24);
    // `rows` is local to this test while the view belongs to the fixture and outlives it, so the
    // pointer has to be cleared.
    view.trackRowStore = nullptr;
}

// Works on a copy, since the store need not keep its rows sorted. The stable sort leaves rows with
// equal orders in their stored sequence.
QStringList storedOrder(const TrackRowStore& store) {
    std::vector<TrackRow> rows = store.rows();
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TrackRow& a, const TrackRow& b) { return a.order < b.order; });
    QStringList labels;
    for (const TrackRow& row : rows) {
        labels << row.label;
    }
    return labels;
}

// What is saved reads as what is drawn: a button held before its first tag, whose tag-window order
// comes first, gets its row where the store will put it (below the others), and the user's reorder
// is stored.
TEST_F(TimelineViewFixture, DrawnRowsFollowTheStoredOrder) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TrackRowStore rows(
        {{QUuid::createUuid(), "Shot", CodableColor{1, 0, 0, 1}, CodableColor{1, 1, 1, 1}, 2, now, now},
         {QUuid::createUuid(), "Goal", CodableColor{1, 1, 0, 1}, CodableColor{1, 1, 1, 1}, 3, now, now}});
    view.trackRowStore = &rows;
    load({buttonTag("Shot", 10), buttonTag("Goal", 20)});
    CustomTagButton attack =
        CustomTagButton::make("Attack", std::nullopt, 0, 0, Qt::green, true, CustomTagButtonKind::tag,
                              LabelAssignmentMode::latestEngaged, TagBehavior::toggle);
    attack.order = 1;
    view.registerButtonActivation(attack);
    EXPECT_EQ(rowLabels(), (QStringList{"Shot", "Goal", "Attack"}));
    // The order passed in is 1, which would sort ahead of Shot's 2. The store puts the new row
    // last all the same, and the view has to have drawn it there before the store knew of it.
    rows.ensureRow("Attack", attack.color, attack.buttonStyle.textColor, int(attack.order));
    EXPECT_EQ(storedOrder(rows), rowLabels());

    // The custom order must also be written to the row store, not just applied to the drawn rows.
    view.customRowOrder = QStringList{"Goal", "Attack", "Shot"};
    view.reorderExistingRows();
    EXPECT_EQ(rowLabels(), (QStringList{"Goal", "Attack", "Shot"}));
    EXPECT_EQ(storedOrder(rows), rowLabels());
    view.trackRowStore = nullptr;
}

// The first layout makes a row for each button, so there are three. The reorder goes by label and
// keeps two.
TEST_F(TimelineViewFixture, DuplicateTemplateLabelsShareNoRowView) {
    // Two template buttons with one label: a re-listing keeps one row for it and removes the other.
    auto make = [](const QString& label, qint64 order) {
        CustomTagButton b =
            CustomTagButton::make(label, std::nullopt, 0, 0, Qt::red, true, CustomTagButtonKind::tag,
                                  LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
        b.order = order;
        return b;
    };
    view.setTemplateButtons({make("Shot", 1), make("Shot", 2), make("Pass", 3)});
    ASSERT_EQ(view.rows().size(), 3u);
    view.reorderExistingRows();
    EXPECT_EQ(rowLabels(), (QStringList{"Shot", "Pass"}));
    // A deleteLater() takes effect only when deferred deletions are processed, so they are flushed
    // here. Otherwise the removed row could still be counted among the children below.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int rowViews = 0;
    for (QObject* child : view.contentView()->children()) {
        rowViews += dynamic_cast<TagWindowTrackRow*>(child) ? 1 : 0;
    }
    EXPECT_EQ(rowViews, 2);
}

// Changing the store does not refresh the view by itself, and neither request acts at once. The
// pending refresh reads the store when it runs, so the added Pass row then appears.
TEST_F(TimelineViewFixture, CoalescedRefreshRunsOnceAfterTheLastRequest) {
    load({buttonTag("Shot", 10)});
    store.setTags({buttonTag("Shot", 10), buttonTag("Pass", 20)});
    view.scheduleRefresh();
    view.scheduleRefresh();
    EXPECT_EQ(view.rows().size(), 1u); // not yet
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isRefreshPending(); }, 2000));
    EXPECT_EQ(view.rows().size(), 2u);
}

} // namespace
