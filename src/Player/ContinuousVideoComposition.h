#pragma once

#include "Platform/Media/Composition.h"
#include "Platform/Media/MediaTrack.h"

#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <functional>
#include <optional>
#include <vector>

// Lays the sources of a joined multi-source composition on one canvas: every segment upright,
// scaled to fit with its aspect kept and centred. Sources that already agree in size and
// orientation need nothing. Plain functions without state.
namespace ContinuousVideoComposition {

// One usable segment: its place in the composition and its source track's geometry.
struct Seg {
    Platform::MediaTimeRange range;
    QSize natural;
    QTransform transform; // the track's preferred transform
    QSizeF display;       // the natural size turned upright, both dimensions positive
};

// The video track of a segment's source; none when the file or the track cannot be read.
using TrackLookup = std::function<std::optional<Platform::Media::MediaTrack>(
    const Platform::Media::CompositionSegment& segment)>;

// "<width>x<height>|a,b,c,d": equal keys have the same upright size and rotation or mirroring.
QString geometryKey(const Seg& seg);
// Each dimension rounded (halves away from zero), then an odd value reduced by one.
QSize even(QSizeF size);
// The canvas for the segments' upright sizes: the largest near-16:9 landscape size, else the largest
// landscape size, else the largest size (the earlier one on equal area); 1920 x 1080 for none.
QSize chooseCanvas(const std::vector<QSizeF>& displaySizes);
// The preferred transform, then a uniform scale that fits the canvas, then the centring offset.
QTransform layerTransform(const Seg& seg, QSize canvas);

// The composition with its canvas and one transform per usable segment, or none when no video
// composition is needed (fewer than two usable segments, or all of one geometry). Segments that
// cannot be read keep no transform.
std::optional<Platform::Media::Composition> make(const Platform::Media::Composition& composition,
                                                 const TrackLookup& lookup);

// A lookup that opens each distinct source file once (blocking; call it off the main thread).
TrackLookup fileTrackLookup();

} // namespace ContinuousVideoComposition
