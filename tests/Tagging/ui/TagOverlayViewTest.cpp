/*
 * Exercises a real tag overlay lying over a click-counting widget in a shown window: which tags
 * get markers, how these look, and whether a click is taken or passes through. Tests put tags into
 * the fixture's store, name the current video, and then send clicks to the window or read pixels
 * from a rendering of the overlay. A click taken by a marker adds a title to one list, and a click
 * that passes through raises the counter of the widget beneath, so the two together show where it
 * went. Positions come from the strip's fixed scale of 3.2 pixels per second, starting at x 40.
 */
#include "Tagging/ui/TagOverlayView.h"
#include "Tagging/TagManager.h"

#include <QMouseEvent>
#include <QTest>
#include <QTextDocument>
#include <QWidget>
#include <gtest/gtest.h>

using Platform::MediaTime;

namespace {

// Stands for the player under the overlay: counts the clicks that reach it.
class Below : public QWidget {
public:
    using QWidget::QWidget;
    int clicks = 0;

protected:
    // Counts presses of any button. The base handler is not called, so the event stays accepted
    // and does not travel on to the window.
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

// The text a tooltip shows: Qt renders it as rich text when it looks like markup, else as is.
QString shownText(const QString& toolTip) {
    // Follows the same choice Qt makes, so a test compares what the user sees, whether or not the
    // tooltip text was escaped.
    if (!Qt::mightBeRichText(toolTip)) {
        return toolTip;
    }
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

QUrl video(const char* name = "game.mp4") {
    return QUrl::fromLocalFile(QStringLiteral("/videos/") + QString::fromLatin1(name));
}

} // namespace

// The member order matters. The store copies red while it is being constructed, so red comes
// first; the window is declared after the store, so it and its child widgets are destroyed while
// the store still exists. The two raw pointers belong to the window as their parent.
class TagOverlayTest : public ::testing::Test {
protected:
    TagOverlayTest() {
        window.resize(400, 200);
        below = new Below(&window);
        below->setGeometry(0, 0, 400, 200);
        // Created after the widget below, because later siblings are stacked on top.
        overlay = new TagOverlayView(&window);
        overlay->setGeometry(0, 0, 400, 200);
        overlay->setTagManager(&store);
        overlay->onTagClicked = [this](const VideoTag& tag) { clicked << tag.title; };
        window.show();
        // Clicks go through the native window handle, so the window has to be on screen before a
        // test starts.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    VideoTag add(const QString& title, double start, const QUuid& category, const QString& notes = {},
                 const QUrl& url = video()) {
        // The result is dereferenced unchecked, so tests must pass values that the store accepts.
        return *store.addTag(MediaTime::fromSeconds(start), category, title, notes, url,
                             MediaTime::fromSeconds(1));
    }

    // Clicks through the window, so the click lands on whichever widget is really there.
    void clickAt(QPoint point, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(window.windowHandle(), button, {}, point);
    }

    // Maps a time to the middle of its marker: 10 s gives x 72 and 100 s gives x 360. Fractions of
    // a pixel are cut off, so 60.3 s gives 232.
    static QPoint centreOf(double seconds) { return QPoint(int(40 + seconds * 3.2), 16); }

    // Renders the overlay alone, so the widget beneath adds nothing to the colour.
    QColor pixel(QPoint point) { return overlay->grab().toImage().pixelColor(point); }

    QStringList visibleTitles() const {
        QStringList titles;
        for (const VideoTag& tag : overlay->visibleTags()) {
            titles << tag.title;
        }
        return titles;
    }

    TagCategory red{QUuid::createUuid(), "Red", {1, 0, 0, 1}, true};
    TagManager store{{}, std::vector<TagCategory>{red}};
    QWidget window;
    Below* below = nullptr;
    TagOverlayView* overlay = nullptr;
    QStringList clicked;
};

TEST_F(TagOverlayTest, MarksOnlyTheTagsOfThisVideoThatTagModeDidNotMake) {
    add("Mine", 0, red.id);
    add("FromButton", 50, red.id, "Lead: 1s | Button: Shot");
    add("OtherVideo", 25, red.id, {}, video("other.mp4"));
    add("NoCategory", 75, QUuid::createUuid());
    overlay->updateVideoURL(video());
    // The notes with "Button:" mark a tag made in tag mode, and those are left out. NoCategory
    // refers to a category the store does not have: it counts as visible, yet gets neither a
    // marker nor clicks.
    EXPECT_EQ(visibleTitles(), QStringList({"Mine", "NoCategory"}));

    EXPECT_EQ(pixel(centreOf(0)), QColor(Qt::red));
    for (double seconds : {25.0, 50.0, 75.0}) {
        EXPECT_NE(pixel(centreOf(seconds)), QColor(Qt::red)) << seconds;
    }
    clickAt(centreOf(75)); // no marker drawn, so no click taken
    EXPECT_TRUE(clicked.isEmpty());
    EXPECT_EQ(below->clicks, 1);
}

TEST_F(TagOverlayTest, TheStripStandsForTheFirstHundredSeconds) {
    EXPECT_DOUBLE_EQ(overlay->markerRect(100).center().x(), 360.0);
    EXPECT_DOUBLE_EQ(overlay->markerRect(0).center().x(), 40.0);
    EXPECT_DOUBLE_EQ(overlay->markerRect(0).top(), 10.0);
    EXPECT_DOUBLE_EQ(overlay->markerRect(0).height(), TagOverlayView::kMarkerSize);
    // 120 s is centred at 40 + 384 = 424, so even the left edge lies outside the 400-pixel
    // overlay.
    EXPECT_GT(overlay->markerRect(120).left(), 400.0);
}

TEST_F(TagOverlayTest, MarkersNearThePlayheadAreRinged) {
    add("Near", 10, red.id);
    overlay->updateVideoURL(video());
    // Eight pixels left of the centre is beyond the marker itself, which reaches six, but within
    // the ring.
    const QPoint ring = centreOf(10) - QPoint(8, 0);
    overlay->updateCurrentTime(MediaTime::fromSeconds(10.4));
    const QColor lit = pixel(ring);
    EXPECT_GT(lit.red(), 200);
    EXPECT_GT(lit.green(), 200);
    EXPECT_LT(lit.blue(), 80);
    // A distance of 0.4 s is ringed and 0.5 s no longer is, so the limit is exclusive.
    overlay->updateCurrentTime(MediaTime::fromSeconds(10.5));
    EXPECT_LT(pixel(ring).green(), 100);
}

TEST_F(TagOverlayTest, SmallTimeStepsAreIgnored) {
    overlay->updateCurrentTime(MediaTime::fromSeconds(0.01));
    EXPECT_EQ(overlay->currentTime(), MediaTime::zero());
    // The step is measured from the last accepted time, still zero here, since 0.01 was ignored.
    overlay->updateCurrentTime(MediaTime::fromSeconds(0.02));
    EXPECT_EQ(overlay->currentTime(), MediaTime::fromSeconds(0.02));
}

TEST_F(TagOverlayTest, ClicksOnMarkersReportTheirTagOthersPassThrough) {
    add("First", 60, red.id);
    add("Second", 60.5, red.id); // overlaps the first
    overlay->updateVideoURL(video());
    // Lands at x 232, inside both markers, which start at 226 and 227.6. The earlier tag is the
    // one reported.
    clickAt(centreOf(60.3));
    EXPECT_EQ(clicked, QStringList({"First"}));
    EXPECT_EQ(below->clicks, 0);
    clickAt(centreOf(30));
    clickAt(QPoint(200, 150));
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(below->clicks, 2);
    EXPECT_EQ(overlay->hitTest(centreOf(60)), overlay);
    // A null result is how the overlay leaves a point to whatever lies beneath it.
    EXPECT_EQ(overlay->hitTest(centreOf(30)), nullptr);
}

TEST_F(TagOverlayTest, ClicksBesideAMarkerPassThroughRingedOrNot) {
    add("Mine", 30, red.id); // its marker covers x 130…142, y 10…22
    overlay->updateVideoURL(video());
    // Four points lie three pixels outside an edge and the last is two pixels off the corner
    // diagonally, where the ring is drawn. The ring is decoration and must not enlarge the
    // clickable area.
    const QPoint beside[] = {{127, 16}, {145, 16}, {136, 7}, {136, 25}, {128, 8}};
    for (const double now : {80.0, 30.0}) { // far from the playhead, then ringed
        overlay->updateCurrentTime(MediaTime::fromSeconds(now));
        below->clicks = 0;
        for (const QPoint& point : beside) {
            clickAt(point);
        }
        EXPECT_EQ(below->clicks, static_cast<int>(std::size(beside))) << now;
        EXPECT_TRUE(clicked.isEmpty()) << now;
        clickAt(QPoint(130, 10)); // the marker's own corner is still the marker's
        clickAt(QPoint(142, 22));
        EXPECT_EQ(clicked.size(), 2) << now;
        clicked.clear();
    }
}

TEST_F(TagOverlayTest, AHiddenOrMovedOverlayTakesClicksOnlyWhereItsMarkersAre) {
    add("Mine", 30, red.id);
    overlay->updateVideoURL(video());
    overlay->hide();
    clickAt(centreOf(30));
    EXPECT_TRUE(clicked.isEmpty());
    EXPECT_EQ(below->clicks, 1);
    overlay->show();
    overlay->move(0, 50);
    // The marker moved down with the overlay to y 66, so its old place belongs to the widget
    // beneath.
    clickAt(centreOf(30));
    EXPECT_EQ(below->clicks, 2);
    clickAt(centreOf(30) + QPoint(0, 50));
    EXPECT_EQ(clicked, QStringList({"Mine"}));

    // An overlay added to a window already shown takes no clicks until it is shown itself.
    auto* late = new TagOverlayView(&window);
    late->setGeometry(0, 0, 400, 200);
    late->setTagManager(&store);
    late->updateVideoURL(video());
    int lateClicks = 0;
    late->onTagClicked = [&](const VideoTag&) { ++lateClicks; };
    clickAt(centreOf(30) + QPoint(0, 50));
    EXPECT_EQ(lateClicks, 0);
    EXPECT_EQ(clicked.size(), 2);
    late->show();
    // The late overlay was not moved, so its marker is at y 16, where the first overlay no longer
    // has one.
    clickAt(centreOf(30));
    EXPECT_EQ(lateClicks, 1);
}

TEST_F(TagOverlayTest, WithoutAVideoNothingIsShownOrClaimed) {
    add("Mine", 0, red.id);
    overlay->updateVideoURL(std::nullopt);
    EXPECT_TRUE(overlay->visibleTags().empty());
    clickAt(centreOf(0));
    EXPECT_TRUE(clicked.isEmpty());
    EXPECT_EQ(below->clicks, 1);
}

TEST_F(TagOverlayTest, FollowsTheStoreSoAClickNeverJumpsToADeletedTag) {
    overlay->updateVideoURL(video());
    const VideoTag tag = add("Fresh", 20, red.id);
    EXPECT_EQ(visibleTitles(), QStringList({"Fresh"})); // shown without a video change
    store.deleteTag(tag.id);
    EXPECT_TRUE(overlay->visibleTags().empty());
    clickAt(centreOf(20));
    EXPECT_TRUE(clicked.isEmpty());
    EXPECT_EQ(below->clicks, 1);

    TagManager other;
    // Uses the same video and category id, so only the identity of the store keeps this tag out.
    other.addTag(MediaTime::fromSeconds(5), red.id, "Elsewhere", {}, video());
    EXPECT_TRUE(overlay->visibleTags().empty()); // another window's store is not followed
}

TEST_F(TagOverlayTest, SecondaryClickOverAMarkerAsksForATagThere) {
    add("Mine", 50, red.id);
    overlay->updateVideoURL(video());
    std::optional<MediaTime> requested;
    overlay->onCreateTagRequested = [&](MediaTime time) { requested = time; };
    clickAt(centreOf(50) + QPoint(2, 0), Qt::RightButton);
    ASSERT_TRUE(requested);
    // Two pixels to the right is 2 / 3.2 = 0.625 s later. The tolerance of 0.4 is smaller than
    // that, so returning the tag's own time of 50 s would fail: the time has to come from the
    // click position.
    EXPECT_NEAR(requested->seconds(), 50.0 + 2 / 3.2, 0.4);
    EXPECT_TRUE(clicked.isEmpty());
}

TEST_F(TagOverlayTest, TooltipsComeAndGoWithPresentations) {
    add("<b>Mine</b>", 0, red.id);
    overlay->updateVideoURL(video());
    // Setting a video creates no tooltips; they exist between updateTooltips and
    // removeAllToolTips.
    EXPECT_FALSE(overlay->hasToolTips());
    overlay->updateTooltips();
    EXPECT_TRUE(overlay->hasToolTips());
    overlay->removeAllToolTips();
    EXPECT_FALSE(overlay->hasToolTips());
}

// The titles look like markup or entities and must still be displayed literally; "&amp;" has to
// stay five characters and not turn into "&". The tags keep their default timestamp, shown as
// 00:00, and notes follow on a second line.
TEST_F(TagOverlayTest, TooltipsShowTitlesAndNotesAsTyped) {
    struct Case {
        QString title;
        QString notes;
        QString shown;
    };
    const Case cases[] = {
        {"<b>Mine</b>", {}, QString::fromUtf8("<b>Mine</b> — 00:00")},
        {"Q&A", {}, QString::fromUtf8("Q&A — 00:00")},
        {"Goal > Shot", {}, QString::fromUtf8("Goal > Shot — 00:00")},
        {"&amp;", {}, QString::fromUtf8("&amp; — 00:00")},
        {"Q&A", "a < b & c", QString::fromUtf8("Q&A — 00:00\na < b & c")},
    };
    for (const Case& c : cases) {
        VideoTag tag;
        tag.title = c.title;
        tag.notes = c.notes;
        EXPECT_EQ(shownText(TagOverlayView::toolTipText(tag)), c.shown) << c.title.toStdString();
    }
}

TEST_F(TagOverlayTest, AReleasedStoreLeavesNothing) {
    auto owned = std::make_unique<TagManager>(std::vector<VideoTag>{}, std::vector<TagCategory>{red});
    owned->addTag(MediaTime::fromSeconds(0), red.id, "Mine", {}, video());
    overlay->setTagManager(owned.get());
    overlay->updateVideoURL(video());
    // Shows that the tag was visible first, so the empty list below really results from the
    // store's destruction.
    EXPECT_EQ(overlay->visibleTags().size(), 1u);
    owned.reset();
    overlay->updateVisibleTags();
    EXPECT_TRUE(overlay->visibleTags().empty());
    // Schedules a repaint, and the wait lets the event loop carry it out, so painting without a
    // store is covered too.
    overlay->update();
    QTest::qWait(10);
}
