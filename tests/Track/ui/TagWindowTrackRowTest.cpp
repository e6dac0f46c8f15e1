#include "Track/ui/TagWindowTrackRow.h"
#include "Tagging/TagManager.h"
#include "Utilities/ColorShades.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class TagWindowTrackRowTest : public ::testing::Test {
protected:
    TagWindowTrackRowTest()
        : row(CustomTagButton::make("Shot", std::nullopt, 0, 0, Qt::red, true, CustomTagButtonKind::tag,
                                    LabelAssignmentMode::latestEngaged, TagBehavior::singlePress)) {
        row.resize(1000, 24);
        row.show();
        row.tagManager = &store;
        row.videoURL = QUrl("file:///v.mp4");
        row.duration = Platform::MediaTime::fromSeconds(100, 600);
        row.onSeekRequested = [this](Platform::MediaTime t) { seeks.push_back(t.seconds()); };
    }

    static VideoTag tag(double start, std::optional<double> duration = 2.0) {
        VideoTag t;
        t.id = QUuid::createUuid();
        t.title = "Shot";
        t.notes = "Button: Shot";
        t.timestamp = start;
        t.duration = duration;
        t.videoURL = QUrl("file:///v.mp4");
        return t;
    }

    TagManager store;
    TagWindowTrackRow row;
    std::vector<double> seeks;
};

TEST_F(TagWindowTrackRowTest, FallbackSelectionWithoutASelectionModel) {
    store.setTags({tag(10), tag(30)});
    row.refreshInstances();
    std::vector<QUuid> clicked, selected;
    row.onInstanceClicked = [&](const VideoTag& t) { clicked.push_back(t.id); };
    row.onInstanceSelected = [&](const VideoTag& t) { selected.push_back(t.id); };
    row.handleRowClick(QPointF(105, 12), Qt::NoModifier);
    row.handleRowClick(QPointF(305, 12), Qt::NoModifier);
    EXPECT_FALSE(row.instanceViews()[0].isSelected);
    EXPECT_TRUE(row.instanceViews()[1].isSelected);
    EXPECT_EQ(clicked.size(), 2u);
    EXPECT_EQ(selected.size(), 2u);
    // Empty space: seek to x of the width; with Shift, no seek.
    row.handleRowClick(QPointF(500, 12), Qt::ShiftModifier);
    EXPECT_TRUE(seeks.empty());
    row.handleRowClick(QPointF(1500, 12), Qt::NoModifier);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(seeks[0], 100);
}

TEST_F(TagWindowTrackRowTest, FollowsWidthAndLiveDuration) {
    store.setTags({tag(10), tag(20, std::nullopt)});
    row.refreshInstances();
    EXPECT_EQ(row.instanceViews()[1].frame, QRectF(200, 2, 8, 20));
    row.resize(2000, 24);
    EXPECT_EQ(row.instanceViews()[1].frame.x(), 400);
    row.updateLiveDuration(Platform::MediaTime::fromSeconds(200, 600));
    EXPECT_EQ(row.instanceViews()[1].frame.x(), 200);
    EXPECT_EQ(row.instanceViews()[0].frame.width(), 20);
    // No boxes without a timeline length; a row without store empties.
    row.tagManager = nullptr;
    row.refreshInstances();
    EXPECT_TRUE(row.buttonInstances().empty());
}

TEST_F(TagWindowTrackRowTest, AddsOnlyItsOwnNewTagsInOrder) {
    store.setTags({tag(30)});
    row.refreshInstances();
    VideoTag earlier = tag(10);
    row.addButtonInstance(earlier);
    row.addButtonInstance(earlier); // once
    VideoTag otherRow = tag(5);
    otherRow.title = "Pass";
    row.addButtonInstance(otherRow);
    VideoTag imported = tag(5);
    imported.notes = "imported";
    row.addButtonInstance(imported);
    ASSERT_EQ(row.buttonInstances().size(), 2u);
    EXPECT_EQ(row.buttonInstances()[0].id, earlier.id);
    EXPECT_EQ(row.instanceViews()[0].sequenceNumber(), 1);
    EXPECT_EQ(row.instanceViews()[1].sequenceNumber(), 2);
}

TEST_F(TagWindowTrackRowTest, RecordingPreviewGrowsBothWaysAndStops) {
    store.setTags({tag(10), tag(30)});
    row.refreshInstances();
    row.startPreviewInstance(50, 50);
    ASSERT_TRUE(row.previewInstanceView().has_value());
    EXPECT_EQ(row.previewInstanceView()->frame, QRectF(500, 2, 0, 20)); // no minimum width
    EXPECT_EQ(row.previewInstanceView()->displayText(), "3");
    row.updatePreviewInstance(55);
    EXPECT_EQ(row.previewInstanceView()->frame, QRectF(500, 2, 50, 20));
    row.updatePreviewInstance(45); // before the anchor: starts at the current time
    EXPECT_EQ(row.previewInstanceView()->frame, QRectF(450, 2, 50, 20));
    row.startPreviewInstance(0, 47); // already running: only the current time moves
    EXPECT_EQ(row.previewSnapshot()->anchor, 50);
    EXPECT_EQ(row.previewSnapshot()->current, 47);
    row.updatePreviewLabels({"Left"});
    EXPECT_EQ(row.previewInstanceView()->displayText(), "3 | Left");
    EXPECT_EQ(row.previewInstanceView()->look().fill,
              InstanceBoxView(tag(0), row.button(), false).look().fill);
    row.stopPreviewInstance();
    EXPECT_FALSE(row.previewSnapshot().has_value());
    row.updatePreviewLabels({"Kept"}); // remembered even without a preview
    row.stopPreviewInstance();
}

TEST_F(TagWindowTrackRowTest, TrimAndSlidePreviews) {
    const VideoTag a = tag(10);
    const VideoTag b = tag(30);
    store.setTags({a, b});
    row.refreshInstances();
    row.applyTrimPreview(a.id, 12, 12.01); // at least 0.1 s, at least 4 pixels
    EXPECT_EQ(row.instanceViews()[0].frame.x(), 120);
    EXPECT_EQ(row.instanceViews()[0].frame.width(), 4);
    row.refreshInstances();
    row.previewShift({a.id, b.id, QUuid::createUuid()}, 25);
    row.previewShift({a.id, b.id}, 40); // from the start of the slide, not the previous step
    EXPECT_EQ(row.instanceViews()[0].frame.x(), 140);
    EXPECT_EQ(row.instanceViews()[1].frame.x(), 340);
    row.endPreviewShift();
    EXPECT_EQ(row.instanceViews()[0].frame.x(), 100);
    EXPECT_EQ(row.instanceViews()[1].frame.x(), 300);
}

} // namespace

namespace {

TEST_F(TagWindowTrackRowTest, SeekClicksLeaveAFadingDot) {
    row.handleRowClick(QPointF(400, 12), Qt::NoModifier);
    ASSERT_TRUE(row.clickFeedbackPoint().has_value());
    EXPECT_EQ(*row.clickFeedbackPoint(), QPointF(400, 12));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !row.clickFeedbackPoint().has_value(); }, 2000));
}

} // namespace

// A later tag that starts inside an earlier one is painted over it; the earlier box's number moves
// into the part still showing, so "Shot 1" is not hidden under "Shot 2".
TEST_F(TagWindowTrackRowTest, AnOverlappedBoxShowsItsNumberInItsUncoveredPart) {
    struct Case {
        const char* name;
        double laterStart;
        double laterDuration;
        std::optional<double> coveredFrom; // of the first box
    };
    const Case cases[] = {
        {"apart", 30, 4, std::nullopt},
        {"touching", 14, 4, std::nullopt},
        {"overlapping", 12, 4, 120.0},
        {"inside it", 11, 1, 110.0},
    };
    for (const Case& c : cases) {
        store.setTags({tag(10, 4.0), tag(c.laterStart, c.laterDuration)});
        row.refreshInstances();
        const InstanceBoxView& first = row.instanceViews()[0];
        EXPECT_EQ(first.coveredFrom, c.coveredFrom) << c.name;
        EXPECT_FALSE(row.instanceViews()[1].coveredFrom) << c.name;
        const QRectF caption = first.captionRect();
        EXPECT_EQ(caption.left(), 101) << c.name;
        EXPECT_EQ(caption.right(), c.coveredFrom.value_or(140) - 1) << c.name;

        // Painted: the first box's number stands out in the part left of the later box.
        const QImage image = row.grab().toImage();
        const QColor fill = image.pixelColor(103, 4);
        double strongest = 1;
        for (int y = 4; y < 20; ++y) {
            for (int x = 102; x < int(caption.right()); ++x) {
                strongest = std::max(strongest, ColorShades::contrastRatio(image.pixelColor(x, y), fill));
            }
        }
        EXPECT_GE(strongest, ColorShades::kReadableContrast) << c.name;
    }
}
