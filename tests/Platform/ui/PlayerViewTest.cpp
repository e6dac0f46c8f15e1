// The player view: picture placement, rotation, readiness, frame sizing and overlays.
#include "Platform/ui/PlayerView.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Media;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

namespace {

using TestSupport::waitUntil;

QString rotatedMovie() {
    MovieRecipe recipe;
    recipe.withAudio = false;
    const QString plain = MediaFixtures::movie(recipe);
    return MediaFixtures::cachedFfmpegOutput("rotated-view.mp4",
                                             {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}

// Two seconds of one colour, 320 x 240.
QString solidMovie(const QString& colour) {
    return MediaFixtures::cachedFfmpegOutput(
        QStringLiteral("solid-%1.mp4").arg(colour),
        {"-f", "lavfi", "-i", QStringLiteral("color=c=%1:size=320x240:rate=30:duration=2").arg(colour),
         "-c:v", "libx264", "-pix_fmt", "yuv420p"});
}

// A pushed picture of one colour (BT.601 Y, Cb, Cr).
SharedFrame solidFrame(std::uint8_t y, std::uint8_t cb, std::uint8_t cr) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 320;
    frame->height = 240;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    for (int row = 0; row < 240; ++row)
        std::fill_n(frame->data[0] + row * frame->linesize[0], 320, y);
    for (int row = 0; row < 120; ++row) {
        std::fill_n(frame->data[1] + row * frame->linesize[1], 160, cb);
        std::fill_n(frame->data[2] + row * frame->linesize[2], 160, cr);
    }
    return adoptFrame(frame);
}

QColor centreOf(PlayerView& view) {
    return view.grab().toImage().pixelColor(view.width() / 2, view.height() / 2);
}

bool near(QColor a, QColor b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(PlayerView, FitsContentWithItsAspectKept) {
    struct Case {
        QSizeF content;
        QRectF bounds;
        QRectF expected;
    };
    const Case cases[] = {
        {{1920, 1080}, {0, 0, 1000, 600}, {0, 18.75, 1000, 562.5}},
        {{1080, 1920}, {0, 0, 1000, 600}, {331.25, 0, 337.5, 600}},
        {{640, 480}, {10, 20, 640, 480}, {10, 20, 640, 480}},
        {{0, 0}, {0, 0, 100, 100}, {0, 0, 0, 0}},
        {{1920, 1080}, {0, 0, 100, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerView::aspectFitRect(c.content, c.bounds), c.expected);
}

TEST(PlayerView, ShowsRotatedVideoUprightAndSignalsWhenReady) {
    Player player;
    PlayerView view;
    view.resize(400, 400);
    view.setPlayer(&player);
    view.show();
    QSignalSpy ready(&view, &PlayerView::readyForDisplayChanged);
    player.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(rotatedMovie())));
    EXPECT_FALSE(view.isReadyForDisplay());
    ASSERT_TRUE(waitUntil([&] { return view.isReadyForDisplay(); }));
    ASSERT_EQ(ready.count(), 1);
    EXPECT_TRUE(ready.first().first().toBool());

    // 320 x 240 stored with a quarter turn: upright 240 x 320, fitted to 300 x 400 and centred.
    EXPECT_EQ(view.videoRect(), QRect(50, 0, 300, 400));
    // Frames are rendered at the size they are shown: seek once more and the new frame fits exactly.
    player.seek(MediaTime::fromSeconds(1.0), MediaTime::zero(), MediaTime::zero());
    ASSERT_TRUE(
        waitUntil([&] { return player.currentFrame() && player.currentFrame()->time.seconds() > 0.9; }));
    EXPECT_EQ(player.currentFrame()->image.size(), QSize(300, 400) * view.devicePixelRatioF());

    QTest::qWait(20);
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage frame = player.currentFrame()->image.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(50, 0, 300, 400), frame.scaled(300, 400)) << "the picture fills its rectangle";

    // A new item makes the view not ready until its first picture arrives.
    player.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(MediaFixtures::movie({}))));
    EXPECT_FALSE(view.isReadyForDisplay());
    ASSERT_TRUE(waitUntil([&] { return view.isReadyForDisplay(); }));
    EXPECT_EQ(view.videoRect(), QRect(0, 50, 400, 300));
}

TEST(PlayerView, ChildWidgetsAreDrawnOverThePicture) {
    QWidget window;
    window.resize(320, 240);
    window.setAutoFillBackground(true);
    QPalette background = window.palette();
    background.setColor(QPalette::Window, QColor(60, 60, 60));
    window.setPalette(background);
    Player player;
    auto* view = new PlayerView(&window);
    view->setGeometry(0, 0, 320, 240);
    view->setPlayer(&player);
    auto* overlay = new QWidget(view);
    overlay->setGeometry(100, 100, 40, 40);
    overlay->setAutoFillBackground(true);
    QPalette palette = overlay->palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 0));
    overlay->setPalette(palette);
    window.show();
    player.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(MediaFixtures::movie({}))));
    ASSERT_TRUE(waitUntil([&] { return view->isReadyForDisplay(); }));
    QTest::qWait(20);
    const QImage shown = window.grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(120, 120)), QColor(255, 0, 0));
    EXPECT_NE(QColor(shown.pixel(20, 20)), QColor(60, 60, 60)) << "the picture shows around the overlay";
    EXPECT_GT(view->framesPainted(), 0);
}

// After a seek the view is not ready until the picture that seek lands on is shown; of several
// seeks in a row only the last one's picture makes it ready again.
TEST(PlayerView, ReadinessWaitsForThePictureOfTheLatestSeek) {
    Player player;
    PlayerView view;
    view.resize(320, 240);
    view.setPlayer(&player);
    player.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(MediaFixtures::movie({}))));
    ASSERT_TRUE(waitUntil([&] { return view.isReadyForDisplay(); }));
    QSignalSpy ready(&view, &PlayerView::readyForDisplayChanged);
    std::vector<double> shownWhenReady;
    QObject::connect(&view, &PlayerView::readyForDisplayChanged, [&](bool isReady) {
        if (isReady)
            shownWhenReady.push_back(player.currentFrame()->time.seconds());
    });
    for (const double seconds : {0.5, 1.0, 1.5})
        player.seek(MediaTime::fromSeconds(seconds, 600), MediaTime::zero(), MediaTime::zero());
    EXPECT_FALSE(view.isReadyForDisplay()) << "a seek makes the view wait at once";
    EXPECT_FALSE(view.isReadyForDisplay(&player));
    ASSERT_TRUE(waitUntil([&] { return view.isReadyForDisplay(); }));
    ASSERT_EQ(shownWhenReady.size(), 1u);
    EXPECT_NEAR(shownWhenReady.front(), 1.5, 0.02);
    EXPECT_EQ(ready.count(), 2);
}

// Layers are painted bottom first with their opacity in one pass: switching the top one between 0
// and 1 shows the other picture at the very next paint, and a pushed surface paints like a player.
TEST(PlayerView, PaintsItsLayersInOrderWithTheirOpacity) {
    Player red;
    Player blue;
    red.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(solidMovie("red"))));
    blue.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(solidMovie("blue"))));
    auto green = std::make_shared<PreviewSurface>();
    PlayerView view;
    view.resize(320, 240);
    view.setLayers({{&red, nullptr, 1.0}, {&blue, nullptr, 0.0}});
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isReadyForDisplay(); }));
    EXPECT_TRUE(view.isReadyForDisplay(&blue)) << "a hidden layer gets ready too";
    EXPECT_EQ(view.player(), &red);
    const std::int64_t emptyBefore = view.emptyPaints();

    struct Case {
        const char* name;
        std::vector<PlayerView::Layer> layers;
        QColor expected;
    };
    const Case cases[] = {
        {"top hidden", {{&red, nullptr, 1.0}, {&blue, nullptr, 0.0}}, QColor(255, 0, 0)},
        {"top shown", {{&red, nullptr, 1.0}, {&blue, nullptr, 1.0}}, QColor(0, 0, 255)},
        {"top half", {{&red, nullptr, 1.0}, {&blue, nullptr, 0.5}}, QColor(128, 0, 128)},
        {"order swapped", {{&blue, nullptr, 1.0}, {&red, nullptr, 1.0}}, QColor(255, 0, 0)},
        {"surface on top", {{&red, nullptr, 1.0}, {nullptr, green, 1.0}}, QColor(0, 255, 0)},
        {"surface hidden", {{&red, nullptr, 1.0}, {nullptr, green, 0.0}}, QColor(255, 0, 0)},
    };
    green->present(solidFrame(149, 43, 21)); // pure green in BT.601
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setLayers(c.layers);
        // No wait for a frame: the next paint shows the new stack.
        const QColor shown = centreOf(view);
        EXPECT_TRUE(near(shown, c.expected)) << shown.name().toStdString();
    }
    EXPECT_EQ(view.emptyPaints(), emptyBefore);

    // A shown surface asks the view to paint when a frame arrives; once it is no longer a layer it
    // does not.
    view.setLayers({{&red, nullptr, 1.0}, {nullptr, green, 1.0}});
    ASSERT_TRUE(green->onFrameChanged);
    green->present(solidFrame(41, 240, 110)); // blue
    ASSERT_TRUE(waitUntil([&] { return near(centreOf(view), QColor(0, 0, 255), 40); }));
    view.setLayers({{&red, nullptr, 1.0}});
    EXPECT_FALSE(green->onFrameChanged);
    EXPECT_TRUE(near(centreOf(view), QColor(255, 0, 0)));
}

// A player that goes away leaves the view's layers; readiness then follows the players left.
TEST(PlayerView, DropsTheLayerOfAPlayerThatIsDestroyed) {
    Player kept;
    auto dropped = std::make_unique<Player>();
    kept.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(solidMovie("red"))));
    dropped->replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(solidMovie("blue"))));
    PlayerView view;
    view.resize(320, 240);
    view.setLayers({{&kept, nullptr, 1.0}, {dropped.get(), nullptr, 1.0}});
    ASSERT_TRUE(waitUntil([&] { return view.isReadyForDisplay(); }));
    dropped.reset();
    ASSERT_EQ(view.layers().size(), 1u);
    EXPECT_TRUE(view.isReadyForDisplay());
    EXPECT_TRUE(near(centreOf(view), QColor(255, 0, 0)));
}
