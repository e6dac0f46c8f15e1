/*
 * Compares a BGRA picture with itself shifted sideways and downwards, and turns five average
 * differences into a verdict. analyze() checks format, pixels and size, wraps the frame's buffer
 * without copying it and takes the averages; decide() holds the thresholds and needs no picture.
 * No state is kept between calls, but the buffer must stay valid during analyze().
 */
#include "Recording/StripeDistortionDetector.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace StripeDistortionDetector {

namespace {

// Large enough for the smallest far shift of 3 lines to leave rows to compare.
constexpr int kMinimumSide = 12;
constexpr int kSampledRows = 72;
constexpr int kSampledColumns = 128;

struct BGRAPicture {
    const std::uint8_t* base;
    int width;
    int height;
    int bytesPerRow; // negative for a picture stored bottom up

    int luma(int x, int y) const {
        // Widening before the multiplication avoids int overflow and lets a negative stride step
        // backwards from base.
        const std::uint8_t* pixel = base + std::ptrdiff_t(y) * bytesPerRow + 4 * std::ptrdiff_t(x);
        // Green counts twice: blue 100, green 150 and red 200 give 600 / 4 = 150.
        return (pixel[0] + 2 * pixel[1] + pixel[2]) >> 2;
    }

    // The mean |luma difference| between (x, y) and (x + dx, y + dy) over the sparse grid.
    double meanDifference(int dx, int dy) const {
        // Rows and columns end early by the shift, so the second pixel never falls outside the
        // picture.
        const int rows = height - dy;
        if (rows < 1)
            return 0.0;
        const int columns = width - dx;
        // At 1920 x 1080 both steps are 15; a side shorter than its sample count uses step 1.
        const int rowStep = std::max(height / kSampledRows, 1);
        const int columnStep = std::max(width / kSampledColumns, 1);
        std::int64_t sum = 0;
        std::int64_t count = 0;
        for (int y = 0; y < rows; y += rowStep) {
            for (int x = 0; x < columns; x += columnStep) {
                sum += std::abs(luma(x, y) - luma(x + dx, y + dy));
                ++count;
            }
        }
        return count == 0 ? 0.0 : double(sum) / double(count);
    }
};

} // namespace

QString Verdict::logLine() const {
    const char* label = tripled ? "TRIPLED" : combed ? "COMBED" : "clean";
    return QString::asprintf("dx⅓=%.1f dx½=%.1f dy1=%.1f dy2=%.1f dyFar=%.1f → %s", dxThird, dxHalf, dy1, dy2,
                             dyFar, label);
}

Verdict decide(double dxThird, double dxHalf, double dy1, double dy2, double dyFar) {
    Verdict verdict;
    verdict.dxThird = dxThird;
    verdict.dxHalf = dxHalf;
    verdict.dy1 = dy1;
    verdict.dy2 = dy2;
    verdict.dyFar = dyFar;
    // The floor of 8 keeps flat pictures out, where both differences are near zero. With dxHalf
    // 41.0 the limit is 10.25, so dxThird 3.2 counts as tripled.
    verdict.tripled = dxHalf >= 8.0 && dxThird <= 0.25 * dxHalf;
    verdict.combed = dy1 >= 10.0 && 2.5 * std::max(dy2, 0.5) <= dy1;
    return verdict;
}

std::optional<Verdict> analyze(const AVFrame& picture) {
    if (picture.format != AV_PIX_FMT_BGRA || !picture.data[0])
        return std::nullopt;
    const int width = picture.width;
    const int height = picture.height;
    // A row shorter than four bytes per pixel would make luma() read beyond it.
    if (width < kMinimumSide || height < kMinimumSide || std::abs(picture.linesize[0]) < 4 * width)
        return std::nullopt;
    const BGRAPicture pixels{picture.data[0], width, height, picture.linesize[0]};
    return decide(pixels.meanDifference(width / 3, 0), pixels.meanDifference(width / 2, 0),
                  pixels.meanDifference(0, 1), pixels.meanDifference(0, 2),
                  pixels.meanDifference(0, std::max(height / 5, 3)));
}

} // namespace StripeDistortionDetector
