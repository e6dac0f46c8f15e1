#pragma once

#include "Platform/Media/PlaybackTimeline.h"

#include <QImage>
#include <QSize>
#include <QTransform>

#include <vector>

struct AVFrame;
struct SwsContext;

namespace Platform::Media {

// Turns decoded pictures into images ready to paint: converted to RGB, scaled, turned upright and,
// for compositions, placed on the canvas. Keeps its scaler between calls; one thread at a time.
class FrameRenderer {
public:
    enum class Quality { Fast, High };

    FrameRenderer() = default;
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // `frame` of `segment` on an output canvas of `outputSize` (see outputSizeFor). For a single file
    // the canvas is the upright picture itself.
    QImage render(const AVFrame* frame, const TimelineSegment& segment, const PlaybackTimeline& timeline,
                  QSize outputSize, Quality quality = Quality::Fast);
    // Makes sure an image of `size` nobody holds is ready for the next conversion, its memory
    // already touched, so converting into it costs no page faults.
    void prepareImage(QSize size);
    // `frame` at `uprightSize`, turned by `orientation` (quarter turns and mirroring only).
    QImage convert(const AVFrame* frame, QSize uprightSize, const QTransform& orientation, Quality quality);

    // The largest size with the aspect of `renderSize` inside `hint` (the render size itself when
    // `hint` is empty), at least 2 x 2.
    static QSize outputSizeFor(QSize renderSize, QSize hint);
    static QImage blackImage(QSize size);
    // The rotation and mirroring part of `transform`, without scale or translation.
    static QTransform orientationOf(const QTransform& transform);

private:
    // An image of `size` nobody else holds any more, or a new one (kept for reuse). Frames of one
    // size follow each other, so their buffers are recycled instead of allocated per frame.
    QImage reusableImage(QSize size);

    SwsContext* m_scaler = nullptr;
    // The colour conversion the scaler was last set up for; setting it again rebuilds its tables.
    SwsContext* m_detailsScaler = nullptr;
    int m_detailsColorspace = -1;
    bool m_detailsFullRange = false;
    std::vector<QImage> m_pool;
};

} // namespace Platform::Media
