/*
 * Converts a picture once into scaled Y, U and V shares, then blends them over any number of
 * frames with integer arithmetic. The constructor fixes the covered area and fills the arrays;
 * blendInto() walks the same area in each plane, so both must index rows by the area's width, or
 * half of it for chroma. An overlay that misses the frame keeps an empty area, which makes
 * blending do nothing.
 */
#include "Export/YuvOverlay.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// Limited-range coefficients for R, G, B in 0 … 1: Y = 16 + …, U and V = 128 + ….
struct YuvMatrix {
    double yr, yg, yb, ur, ug, ub, vr, vg, vb;
};
// In both matrices the Y coefficients sum to 219 and those of U and of V to 0, so white gives 16 +
// 219 = 235 and greys stay at the neutral 128.
constexpr YuvMatrix kOverlayBt709{46.559, 156.629, 15.812, -25.664, -86.336, 112.0, 112.0, -101.730, -10.270};
constexpr YuvMatrix kOverlayBt601{65.481, 128.553, 24.966, -37.797, -74.203, 112.0, 112.0, -93.786, -18.214};

// Fixed point with 8 fraction bits: 1.0 becomes 256, and the largest luma, 235, becomes 60160,
// which still fits 16 bits.
std::uint16_t scaledBy256(double value) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(value * 256.0), 0L, 65535L));
}

} // namespace

YuvOverlay::YuvOverlay(const QImage& image, QPoint topLeft, QSize frameSize) {
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QRect covered = QRect(topLeft, source.size()).intersected(QRect(QPoint(0, 0), frameSize));
    if (covered.isEmpty() || source.isNull())
        return;
    // Whole chroma samples: widen to even edges.
    const int left = covered.left() & ~1;
    const int top = covered.top() & ~1;
    // QRect's right() is the last pixel inside, so adding 2 and clearing the low bit rounds the
    // exclusive end up to even: right 10 gives 12, right 9 gives 10.
    const int right = std::min(frameSize.width(), (covered.right() + 2) & ~1);
    const int bottom = std::min(frameSize.height(), (covered.bottom() + 2) & ~1);
    m_area = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    const YuvMatrix& m = frameSize.height() >= 720 ? kOverlayBt709 : kOverlayBt601;

    const int width = m_area.width();
    const int height = m_area.height();
    m_y.resize(static_cast<std::size_t>(width) * height);
    m_yKeep.resize(m_y.size());
    std::vector<double> alpha(m_y.size());
    std::vector<double> uPremultiplied(m_y.size());
    std::vector<double> vPremultiplied(m_y.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QPoint at(m_area.left() + x - topLeft.x(), m_area.top() + y - topLeft.y());
            // Pixels added by the widening lie outside the picture and count as fully transparent.
            const QRgb pixel = source.rect().contains(at) ? source.pixel(at) : 0;
            const double a = qAlpha(pixel) / 255.0;
            const double r = qRed(pixel) / 255.0; // premultiplied already
            const double g = qGreen(pixel) / 255.0;
            const double b = qBlue(pixel) / 255.0;
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            // The offset 16 is scaled by alpha too, because the background brings its own share of
            // it: opaque black gives 16, a transparent pixel 0.
            m_y[i] = scaledBy256(16 * a + m.yr * r + m.yg * g + m.yb * b);
            m_yKeep[i] = scaledBy256(1 - a);
            alpha[i] = a;
            uPremultiplied[i] = 128 * a + m.ur * r + m.ug * g + m.ub * b;
            vPremultiplied[i] = 128 * a + m.vr * r + m.vg * g + m.vb * b;
        }
    }
    const int chromaWidth = width / 2;
    const int chromaHeight = height / 2;
    m_u.resize(static_cast<std::size_t>(chromaWidth) * chromaHeight);
    m_v.resize(m_u.size());
    m_cKeep.resize(m_u.size());
    for (int y = 0; y < chromaHeight; ++y) {
        for (int x = 0; x < chromaWidth; ++x) {
            double a = 0;
            double u = 0;
            double v = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const std::size_t i = static_cast<std::size_t>(2 * y + dy) * width + 2 * x + dx;
                    a += alpha[i];
                    u += uPremultiplied[i];
                    v += vPremultiplied[i];
                }
            }
            const std::size_t c = static_cast<std::size_t>(y) * chromaWidth + x;
            // Each chroma sample is the mean of four premultiplied pixels. One opaque pixel beside
            // three transparent ones leaves a keep of 256 * 3/4 = 192.
            m_u[c] = scaledBy256(u / 4);
            m_v[c] = scaledBy256(v / 4);
            m_cKeep[c] = scaledBy256(1 - a / 4);
        }
    }
}

void YuvOverlay::blendInto(AVFrame* frame) const {
    if (m_area.isEmpty() || !frame)
        return;
    const int width = m_area.width();
    const auto blendRow = [](std::uint8_t* row, const std::uint16_t* over, const std::uint16_t* keep,
                             int count) {
        for (int x = 0; x < count; ++x) {
            if (keep[x] == 256)
                continue; // transparent here
            // The 128 rounds to nearest. White at alpha 128 is stored as 30198 with keep 127; over
            // a background of 16 that gives (30198 + 2032 + 128) >> 8 = 126.
            row[x] = static_cast<std::uint8_t>(std::min(255u, (over[x] + keep[x] * row[x] + 128u) >> 8));
        }
    };
    for (int y = 0; y < m_area.height(); ++y) {
        // Rows are stepped by linesize, not by the width, because a frame's rows may be padded.
        std::uint8_t* row = frame->data[0] +
                            static_cast<std::ptrdiff_t>(m_area.top() + y) * frame->linesize[0] +
                            m_area.left();
        const std::size_t offset = static_cast<std::size_t>(y) * width;
        blendRow(row, m_y.data() + offset, m_yKeep.data() + offset, width);
    }
    const int chromaWidth = width / 2;
    for (int y = 0; y < m_area.height() / 2; ++y) {
        const std::size_t offset = static_cast<std::size_t>(y) * chromaWidth;
        const int rowIndex = m_area.top() / 2 + y;
        std::uint8_t* u =
            frame->data[1] + static_cast<std::ptrdiff_t>(rowIndex) * frame->linesize[1] + m_area.left() / 2;
        std::uint8_t* v =
            frame->data[2] + static_cast<std::ptrdiff_t>(rowIndex) * frame->linesize[2] + m_area.left() / 2;
        blendRow(u, m_u.data() + offset, m_cKeep.data() + offset, chromaWidth);
        blendRow(v, m_v.data() + offset, m_cKeep.data() + offset, chromaWidth);
    }
}
