// The slot a live source pushes its decoded pictures into, as the painter reads it.
#include "MediaTestSupport.h"

#include "Platform/Media/PreviewSurface.h"

#include <gtest/gtest.h>

#include <QColor>

#include <thread>

extern "C" {
#include <libavutil/frame.h>
}

using namespace Platform;
using namespace Platform::Media;

namespace {

// A planar 4:2:0 picture of one colour (full-range-ish BT.601 values for Y, Cb, Cr).
SharedFrame solidPreviewFrame(int width, int height, std::uint8_t y, std::uint8_t cb, std::uint8_t cr,
                              AVRational sampleAspect = {1, 1}) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    frame->sample_aspect_ratio = sampleAspect;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    for (int row = 0; row < height; ++row)
        std::fill_n(frame->data[0] + row * frame->linesize[0], width, y);
    for (int row = 0; row < (height + 1) / 2; ++row) {
        std::fill_n(frame->data[1] + row * frame->linesize[1], (width + 1) / 2, cb);
        std::fill_n(frame->data[2] + row * frame->linesize[2], (width + 1) / 2, cr);
    }
    return adoptFrame(frame);
}

} // namespace

// Frames pushed from another thread faster than anyone paints: the slot keeps only the newest,
// and the main thread hears once about the whole batch, not once per frame.
TEST(PreviewSurface, KeepsTheNewestFrameAndTellsTheMainThreadOncePerBatch) {
    auto surface = std::make_shared<PreviewSurface>();
    int told = 0;
    surface->onFrameChanged = [&] { ++told; };
    std::thread producer([&] {
        for (int i = 0; i < 50; ++i)
            surface->present(solidPreviewFrame(16, 16, static_cast<std::uint8_t>(16 + i), 128, 128),
                             MediaTime(i, 30));
    });
    producer.join();
    EXPECT_EQ(surface->frameCount(), 50);
    EXPECT_EQ(surface->latestTime(), MediaTime(49, 30));
    ASSERT_NE(surface->latestFrame(), nullptr);
    EXPECT_EQ(surface->latestFrame()->data[0][0], 16 + 49);
    ASSERT_TRUE(MediaTest::waitUntil([&] { return told > 0; }));
    MediaTest::spin(50);
    EXPECT_EQ(told, 1);

    surface->present(solidPreviewFrame(16, 16, 200, 128, 128));
    EXPECT_TRUE(MediaTest::waitUntil([&] { return told == 2; }))
        << "a frame after the batch was seen is told again";
}

// Nothing is converted until the painter asks; then the newest frame comes back at the asked size,
// in its colours, and asking again for the same frame and size reuses the image.
TEST(PreviewSurface, ConvertsTheNewestFrameWhenPaintedAndReusesItUntilAnotherArrives) {
    auto surface = std::make_shared<PreviewSurface>();
    EXPECT_TRUE(surface->image().isNull()) << "no picture before the first frame";

    surface->present(solidPreviewFrame(64, 36, 81, 90, 240)); // red
    const QImage red = surface->image(QSize(32, 18));
    ASSERT_EQ(red.size(), QSize(32, 18));
    const QColor redPixel = red.pixelColor(16, 9);
    EXPECT_GT(redPixel.red(), 200);
    EXPECT_LT(redPixel.green(), 60);
    EXPECT_EQ(surface->image(QSize(32, 18)).cacheKey(), red.cacheKey())
        << "converted once per frame and size";
    EXPECT_EQ(surface->image().size(), QSize(64, 36)) << "the picture's own size when none is asked";

    surface->present(solidPreviewFrame(64, 36, 145, 54, 34)); // green
    const QColor greenPixel = surface->image(QSize(32, 18)).pixelColor(16, 9);
    EXPECT_GT(greenPixel.green(), 200);
    EXPECT_LT(greenPixel.red(), 60);

    surface->clear();
    EXPECT_FALSE(surface->hasFrame());
    EXPECT_TRUE(surface->image(QSize(32, 18)).isNull()) << "a cleared surface paints nothing";
    EXPECT_FALSE(surface->latestTime().isValid());
}

// Frames without a picture do not replace the one shown; a frame with wide pixels reports the size
// it is seen at.
TEST(PreviewSurface, IgnoresEmptyFramesAndAppliesThePixelAspect) {
    auto surface = std::make_shared<PreviewSurface>();
    surface->present(solidPreviewFrame(40, 30, 81, 90, 240, {4, 3}), MediaTime(1, 1));
    surface->present(nullptr);
    surface->present(adoptFrame(av_frame_alloc()));
    EXPECT_EQ(surface->frameCount(), 1);
    EXPECT_EQ(surface->latestTime(), MediaTime(1, 1));
    EXPECT_EQ(surface->pictureSize(), QSize(53, 30));
}
