/*
 * Converts a decoded frame to RGB32 with libswscale and puts it where the timeline segment wants
 * it. When a placement is axis-aligned, render() reduces it to a pixel rectangle plus a quarter
 * turn or mirroring, and convert() scales straight to that size; other placements are converted at
 * coded size and drawn through QPainter. The target images come from a pool in which an image is
 * free once the pool holds the last reference, so callers recycle a buffer by dropping their
 * image. The scaler, its colour settings and the pool carry over between calls without a lock.
 */
#include "Platform/Media/FrameRenderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace Platform::Media {
namespace {

// Rounding noise counts as zero: the cosine of 90 degrees comes out near 6e-17, and taking it for
// 1 would spoil the test for a quarter turn in convert().
int signOf(double value) {
    constexpr double kEpsilon = 1e-9;
    return value > kEpsilon ? 1 : (value < -kEpsilon ? -1 : 0);
}

int colorspaceFor(const AVFrame* frame) {
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        // Untagged material: HD and larger is normally BT.709.
        return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// The YUVJ formats mean full range by themselves, so they count even when the frame's colour range
// is not tagged.
bool isFullRange(const AVFrame* frame) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    return frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
           format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
}

} // namespace

FrameRenderer::~FrameRenderer() {
    sws_freeContext(m_scaler);
}

// A 1920x1080 render size with a 1280x1280 hint gives 1280x720. Very flat shapes can round to
// nothing, as 4000x10 in 100x100 does to 100x0, so both sides are raised to at least 2.
QSize FrameRenderer::outputSizeFor(QSize renderSize, QSize hint) {
    if (renderSize.isEmpty())
        return QSize(2, 2);
    if (hint.isEmpty())
        return renderSize;
    QSize size = renderSize.scaled(hint, Qt::KeepAspectRatio);
    return size.expandedTo(QSize(2, 2));
}

QImage FrameRenderer::blackImage(QSize size) {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// Keeps the signs of the four matrix terms: a quarter turn scaled by half, (0, 0.5, -0.5, 0),
// becomes (0, 1, -1, 0). The result stands for a pure turn or mirroring only if the transform is
// axis-aligned.
QTransform FrameRenderer::orientationOf(const QTransform& transform) {
    return QTransform(signOf(transform.m11()), signOf(transform.m12()), signOf(transform.m21()),
                      signOf(transform.m22()), 0, 0);
}

QImage FrameRenderer::reusableImage(QSize size) {
    constexpr std::size_t kPoolSize = 14; // more than the frames a player queues and shows at once
    for (QImage& pooled : m_pool) {
        // Being detached means the pool's own reference is the last one, so no caller still shows
        // this picture and its pixels may be overwritten.
        if (pooled.size() == size && pooled.isDetached())
            return pooled; // shares the buffer; we write it before anyone else sees it
    }
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // The pool grows to its limit first. Once it is full and each image is in use, the new image
    // goes out unpooled and is freed when its last holder drops it.
    if (m_pool.size() < kPoolSize) {
        m_pool.push_back(image);
    } else {
        // Replace a pooled image nobody uses (of an old size), if any.
        for (QImage& pooled : m_pool) {
            if (pooled.isDetached()) {
                pooled = image;
                break;
            }
        }
    }
    return image;
}

void FrameRenderer::prepareImage(QSize size) {
    if (size.isEmpty())
        return;
    for (const QImage& pooled : m_pool) {
        if (pooled.size() == size && pooled.isDetached())
            return;
    }
    // The local reference ends with this function, which leaves the pooled image detached again,
    // so the next convert() of this size picks it up.
    QImage image = reusableImage(size);
    // Written through the shared buffer, as convert() does: the pool holds the other reference.
    if (!image.isNull())
        std::memset(const_cast<uchar*>(image.constBits()), 0, static_cast<std::size_t>(image.sizeInBytes()));
}

QImage FrameRenderer::convert(const AVFrame* frame, QSize uprightSize, const QTransform& orientation,
                              Quality quality) {
    if (!frame || uprightSize.isEmpty())
        return {};
    // Without m11 and m22 the axes swap, so the picture is scaled to the transposed size and
    // turned afterwards: an upright 1080x1920 is scaled to 1920x1080 first.
    const bool turned = orientation.m11() == 0 && orientation.m22() == 0;
    const QSize scaledSize = turned ? uprightSize.transposed() : uprightSize;
    const auto sourceFormat = static_cast<AVPixelFormat>(frame->format);
    if (sourceFormat == AV_PIX_FMT_NONE || frame->width <= 0 || frame->height <= 0)
        return {};
    const bool scaling = scaledSize.width() != frame->width || scaledSize.height() != frame->height;
    // At equal size there is no scaling left to filter, so the cheapest filter is used whatever
    // the quality asked for.
    const int flags = !scaling ? SWS_POINT : (quality == Quality::High ? SWS_BICUBIC : SWS_BILINEAR);
    // Returns the same context while sizes, formats and flags stay the same; otherwise it frees
    // the old one and makes another, so m_scaler must take the result even when it is null.
    m_scaler = sws_getCachedContext(m_scaler, frame->width, frame->height, sourceFormat, scaledSize.width(),
                                    scaledSize.height(), AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
    if (!m_scaler)
        return {};
    const int colorspace = colorspaceFor(frame);
    const bool fullRange = isFullRange(frame);
    if (m_scaler != m_detailsScaler || colorspace != m_detailsColorspace || fullRange != m_detailsFullRange) {
        // The output is full-range RGB. Brightness 0 with contrast and saturation at 1 << 16,
        // which is 1.0 in 16.16 fixed point, leaves the picture unadjusted.
        sws_setColorspaceDetails(m_scaler, sws_getCoefficients(colorspace), fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        m_detailsScaler = m_scaler;
        m_detailsColorspace = colorspace;
        m_detailsFullRange = fullRange;
    }

    // BGRA in memory is Qt's RGB32 on little-endian machines.
    QImage image = reusableImage(scaledSize);
    if (image.isNull())
        return {};
    // The pool holds the other reference to this buffer and never reads it: write without detaching.
    std::uint8_t* destination[4] = {const_cast<std::uint8_t*>(image.constBits()), nullptr, nullptr, nullptr};
    int destinationStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    const int rows =
        sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, destination, destinationStride);
    if (rows <= 0)
        return {};
    // An upright picture shares the pool's buffer, which stays out of reuse while the caller holds
    // it. A turned one is a new image, so the pooled buffer is free again on return.
    if (orientation.isIdentity())
        return image;
    return image.transformed(orientation, Qt::FastTransformation);
}

QImage FrameRenderer::render(const AVFrame* frame, const TimelineSegment& segment,
                             const PlaybackTimeline& timeline, QSize outputSize, Quality quality) {
    const QSize renderSize = timeline.renderSize();
    if (!frame || renderSize.isEmpty() || outputSize.isEmpty())
        return blackImage(outputSize);
    // The width alone sets the scale, so outputSize must keep the aspect of the render size, as
    // outputSizeFor() arranges. A 1920 wide render size on a 960 wide output gives 0.5, applied
    // after the segment's placement.
    const double factor = static_cast<double>(outputSize.width()) / renderSize.width();
    const QTransform placement = segment.placement * QTransform::fromScale(factor, factor);
    // Placements are made for the track's natural size; a stream may code another size.
    const QSize natural = segment.video && !segment.video->naturalSize.isEmpty()
                              ? segment.video->naturalSize
                              : QSize(frame->width, frame->height);
    const QRectF source(QPointF(0, 0), QSizeF(natural));

    if (isAxisAligned(placement)) {
        const QRectF target = placement.mapRect(source);
        // Position and size are rounded separately, and a side never falls below one pixel,
        // because convert() returns nothing for an empty size.
        const QRect pixels(
            QPoint(static_cast<int>(std::lround(target.left())), static_cast<int>(std::lround(target.top()))),
            QSize(std::max(1, static_cast<int>(std::lround(target.width()))),
                  std::max(1, static_cast<int>(std::lround(target.height())))));
        QImage picture = convert(frame, pixels.size(), orientationOf(placement), quality);
        if (picture.isNull())
            return blackImage(outputSize);
        // A single file needs no canvas, and a composition picture that covers the output exactly
        // would hide it, so both skip the extra copy.
        if (!timeline.isComposition() || pixels == QRect(QPoint(0, 0), outputSize))
            return picture;
        QImage canvas = blackImage(outputSize);
        QPainter painter(&canvas);
        painter.drawImage(pixels.topLeft(), picture);
        return canvas;
    }

    // A free rotation or shear: draw the whole picture through the transform.
    QImage picture = convert(frame, QSize(frame->width, frame->height), QTransform(), quality);
    QImage canvas = blackImage(outputSize);
    if (picture.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, quality == Quality::High);
    painter.setTransform(placement);
    // Drawing into the natural-size rectangle stretches the coded picture to the size the
    // placement was made for.
    painter.drawImage(source, picture);
    return canvas;
}

} // namespace Platform::Media
