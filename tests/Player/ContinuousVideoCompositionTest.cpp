/*
 * Builds small compositions from fake video sources and checks when they need one common canvas
 * and how a segment is placed on it. The fixture keeps the composition and a map from file name to
 * track side by side, and its make() gives CVC::make a callback that looks up a segment's track,
 * with nullopt for a source that has none. An empty result means there was nothing to do. The last
 * two tests call the size and key helpers directly, without a composition.
 */
#include "Player/ContinuousVideoComposition.h"

#include <gtest/gtest.h>

#include <map>

using Platform::MediaTime;
using Platform::MediaTimeRange;
using Platform::Media::Composition;
using Platform::Media::CompositionSegment;
using Platform::Media::MediaTrack;
namespace CVC = ContinuousVideoComposition;

namespace {

MediaTrack track(int width, int height, QTransform transform = {}) {
    MediaTrack t;
    t.mediaType = Platform::Media::MediaType::Video;
    t.naturalSize = QSize(width, height);
    t.preferredTransform = transform;
    return t;
}

// A quarter turn clockwise that keeps the picture in the positive quadrant, as stored by phones.
QTransform quarterTurn(int storedHeight) {
    // Maps a point to (storedHeight - y, x), so a stored 1920x1080 frame becomes 1080 wide and
    // 1920 high. Without the shift by storedHeight the picture would lie at negative x.
    return QTransform(0, 1, -1, 0, storedHeight, 0);
}

struct Fixture {
    Composition composition;
    std::map<QString, std::optional<MediaTrack>> tracks;

    void add(const QString& name, std::optional<MediaTrack> t, double seconds = 10) {
        composition.appendSegment(QUrl("file:///" + name),
                                  {MediaTime::zero(), MediaTime::fromSeconds(seconds)});
        tracks[name] = t;
    }
    std::optional<Composition> make() const {
        return CVC::make(composition, [this](const CompositionSegment& segment) {
            return tracks.at(segment.sourceUrl.path().mid(1));
        });
    }
};

} // namespace

TEST(ContinuousVideoComposition, NothingToDoForOneGeometryOrOneUsableSegment) {
    Fixture same;
    same.add("a.mp4", track(1920, 1080));
    same.add("b.mp4", track(1920, 1080));
    EXPECT_FALSE(same.make());

    Fixture oneUsable;
    oneUsable.add("a.mp4", track(1920, 1080));
    oneUsable.add("broken.mp4", std::nullopt);
    oneUsable.add("empty.mp4", track(0, 0));
    EXPECT_FALSE(oneUsable.make());
}

TEST(ContinuousVideoComposition, SmallerSourceIsScaledToFillTheCanvas) {
    Fixture f;
    f.add("a.mp4", track(1920, 1080));
    f.add("b.mp4", track(1280, 720));
    const auto result = f.make();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->renderSize(), QSize(1920, 1080));
    ASSERT_EQ(result->segments().size(), 2u);
    const QTransform second = *result->segments()[1].transform;
    EXPECT_EQ(second.mapRect(QRectF(0, 0, 1280, 720)), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(result->segments()[1].destinationStart, MediaTime::fromSeconds(10));
}

TEST(ContinuousVideoComposition, UprightSourceIsFittedAndCentred) {
    Fixture f;
    f.add("landscape.mp4", track(1920, 1080));
    f.add("phone.mp4", track(1920, 1080, quarterTurn(1080)));
    const auto result = f.make();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->renderSize(), QSize(1920, 1080));
    // The turned picture is 1080x1920 and shrinks by 1080 / 1920 = 0.5625 to 607.5x1080, which
    // leaves (1920 - 607.5) / 2 = 656.25 on the left. The rectangle passed in is the stored one
    // because the transform already contains the turn.
    const QRectF placed = result->segments()[1].transform->mapRect(QRectF(0, 0, 1920, 1080));
    EXPECT_NEAR(placed.left(), 656.25, 1e-6);
    EXPECT_NEAR(placed.top(), 0, 1e-6);
    EXPECT_NEAR(placed.width(), 607.5, 1e-6);
    EXPECT_NEAR(placed.height(), 1080, 1e-6);
}

TEST(ContinuousVideoComposition, CanvasChoice) {
    struct Case {
        std::vector<QSizeF> sizes;
        QSize canvas;
    };
    // Fractional sizes go to the nearest whole number and an odd result drops by one: 853.5
    // becomes 854, but 853.4 becomes 853 and then 852. With no sizes the canvas falls back to
    // 1920x1080.
    for (const Case& c : {
             Case{{{1440, 1080}, {1280, 720}}, {1280, 720}}, // near 16:9 wins over a larger 4:3
             Case{{{1080, 1920}, {720, 1280}}, {1080, 1920}},
             Case{{{1280, 720}, {720, 1280}, {1280, 720}}, {1280, 720}},
             Case{{{1440, 1080}, {640, 480}}, {1440, 1080}},
             Case{{{853.5, 480}, {640, 480}}, {854, 480}},
             Case{{{853.4, 480}, {640, 480}}, {852, 480}},
             Case{{}, {1920, 1080}},
         }) {
        EXPECT_EQ(CVC::chooseCanvas(c.sizes), c.canvas);
    }
    EXPECT_EQ(CVC::even(QSizeF(1081, 1079.6)), QSize(1080, 1080));
    EXPECT_EQ(CVC::even(QSizeF(1079.4, 720)), QSize(1078, 720));
}

TEST(ContinuousVideoComposition, GeometryKeyIgnoresTranslation) {
    CVC::Seg a{{}, QSize(1920, 1080), QTransform(), QSizeF(1920, 1080)};
    CVC::Seg b = a;
    b.transform = QTransform::fromTranslate(10, 20);
    EXPECT_EQ(CVC::geometryKey(a), "1920x1080|1.0,0.0,0.0,1.0");
    EXPECT_EQ(CVC::geometryKey(a), CVC::geometryKey(b));
    CVC::Seg turned{{}, QSize(1920, 1080), quarterTurn(1080), QSizeF(1080, 1920)};
    EXPECT_EQ(CVC::geometryKey(turned), "1080x1920|0.0,1.0,-1.0,0.0");
}
