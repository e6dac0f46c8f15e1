#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

struct AVFrame;

// A picture with transparency laid over decoded 8-bit YUV 4:2:0 frames without turning them into
// RGB: the overlay is converted once (premultiplied, in the matrix the movie writer tags for that
// frame size: BT.709 from 720 lines, BT.601 below, limited range), and each frame then costs one
// blend over the overlay's area. Any thread; blendInto() only reads the overlay.
class YuvOverlay {
public:
    // `image` with its top-left corner at `topLeft` on frames of `frameSize`; what lies outside the
    // frame is left out.
    YuvOverlay(const QImage& image, QPoint topLeft, QSize frameSize);

    // `frame` must be a writable YUV 4:2:0 frame of the frame size.
    void blendInto(AVFrame* frame) const;
    // The frame area the overlay covers (even-aligned).
    QRect area() const { return m_area; }

private:
    QRect m_area;
    // Per luma pixel of the area: the overlay's premultiplied Y and the background's remaining share,
    // both scaled by 256; the same per chroma sample (its 2 x 2 pixels averaged).
    std::vector<std::uint16_t> m_y;
    std::vector<std::uint16_t> m_yKeep;
    std::vector<std::uint16_t> m_u;
    std::vector<std::uint16_t> m_v;
    std::vector<std::uint16_t> m_cKeep;
};
