/*
 * Paints the same box once through the cached raster and once as vectors, and compares the two
 * pictures pixel by pixel. The helpers build a box, a canvas of a given device pixel ratio and one
 * painting of either kind. The counter of images made is shared by all painters, so the tests
 * compare it before and after a step and never expect a fixed number.
 */
#include "Track/ui/TrackBoxRaster.h"

#include "Track/ui/InstanceBoxView.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The box spans y 2 to 22 on the 24-point canvas, which leaves room above and below for anything
// drawn just outside its edge.
InstanceBoxView box(double x, double width) {
    const CustomTagButton button =
        CustomTagButton::make("Shot", std::nullopt, 0, 0, QColor(40, 160, 90), true, CustomTagButtonKind::tag,
                              LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.title = "Shot";
    tag.timestamp = 1;
    tag.duration = 2;
    AssignedTagLabel label;
    label.labelNameSnapshot = "On Target";
    tag.appliedLabels.push_back(label);
    InstanceBoxView view(tag, button, false);
    view.setSequenceNumber(7);
    view.frame = QRectF(x, 2, width, 20);
    return view;
}

QImage canvas(double scale) {
    // The size is in pixels: scale 2 gives 800 × 48. With the ratio set as well, painting still
    // happens in points, so a box keeps its coordinates at either scale.
    QImage image(QSize(400, 24) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(50, 50, 50));
    return image;
}

QImage painted(const InstanceBoxView& view, double scale, bool raster) {
    QImage image = canvas(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (raster) {
        TrackBoxRaster boxes(painter);
        // Without this check a raster that had fallen back to vectors would compare equal and
        // prove nothing.
        EXPECT_TRUE(boxes.isActive());
        boxes.paint(view);
    } else {
        view.paint(painter);
    }
    return image;
}

// Pixels where the two paintings differ clearly, in any channel.
int differingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            const int difference = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                             std::abs(p.blue() - q.blue())});
            // The comparison adds 0 or 1. The largest channel difference decides, and exactly 48
            // does not count yet.
            count += difference > 48;
        }
    }
    return count;
}

} // namespace

TEST(TrackBoxRasterTest, CachedBoxesLookLikeVectorBoxes) {
    struct Case {
        const char* name;
        double width;
        bool selected;
        bool dimmed;
    };
    // A sliver without caption, a box whose caption is cut, and one wide enough to be assembled
    // from its ends and a stretched middle.
    const std::vector<Case> cases = {
        {"sliver", 4, false, false}, {"cut caption", 30, false, false}, {"selected", 30, true, false},
        {"dimmed", 30, false, true}, {"wide", 260, false, false},       {"wide selected", 260, true, false},
    };
    for (const double scale : {1.0, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
            InstanceBoxView view = box(20, c.width);
            view.isSelected = c.selected;
            view.isDimmedBySearch = c.dimmed;
            const QImage vector = painted(view, scale, false);
            const QImage raster = painted(view, scale, true);
            // The box with one point around it, in device pixels. A width of 30 at scale 2 gives
            // 32 × 22 × 4 = 2816, so at most 225 pixels may differ.
            const double area = (c.width + 2) * 22 * scale * scale;
            // Edges fall on whole device pixels and glyphs may sit a fraction of a pixel apart; the
            // rest is the same picture.
            EXPECT_LT(differingPixels(vector, raster), area * 0.08);
            if (c.width > 100) {
                const QPoint middle(int(60 * scale), int(12 * scale)); // body, clear of the caption
                EXPECT_EQ(raster.pixelColor(middle), vector.pixelColor(middle));
                const QPoint top(int(200 * scale), int(2 * scale)); // the border along the top
                EXPECT_EQ(raster.pixelColor(top), vector.pixelColor(top));
            }
        }
    }
}

TEST(TrackBoxRasterTest, RepaintsReuseTheImages) {
    // Place and width are fractional even at scale 2 (20.6 and 115.2 pixels), so reuse has to work
    // for boxes off the pixel grid too.
    const InstanceBoxView view = box(10.3, 57.6);
    painted(view, 2, true);
    // Read after a first painting, which may have to make the images; the three repeats must add
    // none.
    const int before = TrackBoxRaster::imagesMade();
    for (int i = 0; i < 3; ++i) {
        painted(view, 2, true);
    }
    EXPECT_EQ(TrackBoxRaster::imagesMade(), before);
    painted(view, 3, true);
    EXPECT_GT(TrackBoxRaster::imagesMade(), before) << "another device pixel ratio, other images";
}

TEST(TrackBoxRasterTest, RotatedPaintersGetVectors) {
    const InstanceBoxView view = box(20, 80);
    QImage image = canvas(1);
    QPainter painter(&image);
    painter.rotate(10);
    const QTransform before = painter.worldTransform();
    const int made = TrackBoxRaster::imagesMade();
    {
        // The inner scope ends the raster's life before the checks, so the transform is compared
        // after its destructor has run as well.
        TrackBoxRaster boxes(painter);
        EXPECT_FALSE(boxes.isActive());
        boxes.paint(view);
    }
    EXPECT_EQ(TrackBoxRaster::imagesMade(), made);
    EXPECT_EQ(painter.worldTransform(), before) << "the painter is left as it was";
    // Turned back by 10 degrees, pixel (60, 20) is about (62.6, 9.3) in the box's coordinates,
    // well inside x 20 to 100 and y 2 to 22.
    EXPECT_NE(image.pixelColor(60, 20), QColor(50, 50, 50)) << "the box is drawn";
}
