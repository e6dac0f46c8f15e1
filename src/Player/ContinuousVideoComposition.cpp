/*
 * Makes a composition of clips with differing sizes or rotations play on one fixed canvas. make
 * resolves a video track for each segment, compares their geometry, picks a canvas from the
 * upright sizes and gives each resolved segment a transform that fits and centres its picture
 * there. It returns nothing when fewer than two segments resolve or when all share one geometry.
 * The track lookup is passed in; fileTrackLookup supplies one that loads local files and caches
 * them.
 */
#include "Player/ContinuousVideoComposition.h"

#include "Platform/Media/MediaAsset.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

using Platform::Media::Composition;
using Platform::Media::CompositionSegment;
using Platform::Media::MediaAsset;
using Platform::Media::MediaTrack;

namespace ContinuousVideoComposition {
namespace {

// Negative zero also equals 0, so both zeros give the same key. 17 digits tell any two different
// doubles apart, and 2 is written as "2.0".
QString componentText(double value) {
    // The default text form of a double as the key writes it: 1.0, -1.0, 0.0.
    if (value == 0) {
        return QStringLiteral("0.0");
    }
    QString text = QString::number(value, 'g', 17);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

double area(QSizeF size) {
    return size.width() * size.height();
}

std::optional<QSizeF> largest(const std::vector<QSizeF>& sizes, const std::function<bool(QSizeF)>& keep) {
    std::optional<QSizeF> best;
    for (const QSizeF& size : sizes) {
        // The strict comparison keeps the first of several sizes with equal area.
        if (keep(size) && (!best || area(size) > area(*best))) {
            best = size;
        }
    }
    return best;
}

// The preferred transform moved so that the upright picture starts at the origin.
QTransform uprightTransform(const Seg& seg) {
    // A quarter turn can map 1920x1080 to x from -1080 to 0; moving by +1080 brings the upright
    // 1080x1920 picture back to the origin.
    const QRectF mapped = seg.transform.mapRect(QRectF(QPointF(0, 0), QSizeF(seg.natural)));
    return seg.transform * QTransform::fromTranslate(-mapped.left(), -mapped.top());
}

} // namespace

// An unrotated clip gives 1920x1080|1.0,0.0,0.0,1.0. The translation is left out because
// uprightTransform cancels it, so clips that differ only there count as equal.
QString geometryKey(const Seg& seg) {
    return QString::number(static_cast<qint64>(std::trunc(seg.display.width()))) + QLatin1Char('x') +
           QString::number(static_cast<qint64>(std::trunc(seg.display.height()))) + QLatin1Char('|') +
           componentText(seg.transform.m11()) + QLatin1Char(',') + componentText(seg.transform.m12()) +
           QLatin1Char(',') + componentText(seg.transform.m21()) + QLatin1Char(',') +
           componentText(seg.transform.m22());
}

QSize even(QSizeF size) {
    const auto evenDimension = [](double value) {
        auto whole = static_cast<qint64>(std::round(value)); // halves away from zero
        // Odd values step towards zero: 1079 gives 1078, and 1080.5 rounds to 1081 and then gives
        // 1080.
        if (whole % 2 != 0) {
            whole += whole > 0 ? -1 : 1;
        }
        return static_cast<int>(whole);
    };
    return QSize(evenDimension(size.width()), evenDimension(size.height()));
}

// Landscape sizes near 16:9 come first, then any landscape, then any size at all. So 1920x1080
// beats a larger 2048x1536, and 1920x1088 still passes at a ratio of 1.765. An empty list gives
// 1920x1080.
QSize chooseCanvas(const std::vector<QSizeF>& displaySizes) {
    std::optional<QSizeF> chosen = largest(displaySizes, [](QSizeF s) {
        return s.height() > 0 && s.height() < s.width() &&
               std::abs(s.width() / s.height() - 16.0 / 9.0) < 0.05;
    });
    if (!chosen) {
        chosen = largest(displaySizes, [](QSizeF s) { return s.height() < s.width(); });
    }
    if (!chosen) {
        chosen = largest(displaySizes, [](QSizeF) { return true; });
    }
    return even(chosen.value_or(QSizeF(1920, 1080)));
}

// The display size must not be zero, which make ensures. 1080x1920 on a 1920x1080 canvas scales by
// 0.5625 to 607.5x1080 with dx = 656.25. QTransform applies the left factor first, so the order is
// upright, scale, centre.
QTransform layerTransform(const Seg& seg, QSize canvas) {
    const double scale =
        std::min(canvas.width() / seg.display.width(), canvas.height() / seg.display.height());
    const double dx = (canvas.width() - seg.display.width() * scale) / 2;
    const double dy = (canvas.height() - seg.display.height() * scale) / 2;
    return uprightTransform(seg) * QTransform::fromScale(scale, scale) * QTransform::fromTranslate(dx, dy);
}

std::optional<Composition> make(const Composition& composition, const TrackLookup& lookup) {
    std::vector<Seg> records;
    std::vector<size_t> recordSegment;
    const auto& segments = composition.segments();
    for (size_t i = 0; i < segments.size(); ++i) {
        const CompositionSegment& segment = segments[i];
        // Segments without a source or with no duration are not measured, but they stay in the
        // result unchanged.
        if (segment.sourceUrl.isEmpty() || !(segment.sourceRange.duration > Platform::MediaTime::zero())) {
            continue;
        }
        const std::optional<MediaTrack> track = lookup ? lookup(segment) : std::nullopt;
        if (!track) {
            continue;
        }
        const QRectF mapped =
            track->preferredTransform.mapRect(QRectF(QPointF(0, 0), QSizeF(track->naturalSize)));
        const double width = std::abs(mapped.width());
        const double height = std::abs(mapped.height());
        if (!(width > 0) || !(height > 0)) {
            continue;
        }
        records.push_back(Seg{{segment.destinationStart, segment.sourceRange.duration},
                              track->naturalSize,
                              track->preferredTransform,
                              QSizeF(width, height)});
        // Records can be fewer than segments, so each one's segment index is kept for writing its
        // transform back.
        recordSegment.push_back(i);
    }
    if (records.size() < 2) {
        return std::nullopt;
    }
    const QString firstKey = geometryKey(records.front());
    if (std::all_of(records.begin(), records.end(),
                    [&](const Seg& s) { return geometryKey(s) == firstKey; })) {
        return std::nullopt;
    }
    std::vector<QSizeF> displays;
    for (const Seg& seg : records) {
        displays.push_back(seg.display);
    }
    const QSize canvas = chooseCanvas(displays);

    Composition result;
    result.setRenderSize(canvas);
    // Starting from a full copy keeps skipped segments in their places, so the timeline does not
    // shift.
    std::vector<CompositionSegment> updated = segments;
    for (size_t r = 0; r < records.size(); ++r) {
        updated[recordSegment[r]].transform = layerTransform(records[r], canvas);
    }
    for (CompositionSegment& segment : updated) {
        result.addSegment(std::move(segment));
    }
    return result;
}

TrackLookup fileTrackLookup() {
    // Shared by every copy of the returned function, so a file is normally loaded once per
    // fileTrackLookup call. An asset that failed to load stays cached as failed and is not tried
    // again.
    auto cache = std::make_shared<std::map<QUrl, std::shared_ptr<MediaAsset>>>();
    return [cache](const CompositionSegment& segment) -> std::optional<MediaTrack> {
        auto& asset = (*cache)[segment.sourceUrl];
        if (!asset) {
            asset = MediaAsset::loadSync(Platform::Media::MediaLocation::localFile(segment.sourceUrl));
        }
        if (!asset || asset->status() != MediaAsset::Status::Loaded) {
            return std::nullopt;
        }
        // The segment's own track is preferred; an unset or unknown id falls back to the first
        // video track.
        if (segment.videoTrackId >= 0) {
            if (auto track = asset->track(segment.videoTrackId)) {
                return track;
            }
        }
        return asset->firstVideoTrack();
    };
}

} // namespace ContinuousVideoComposition
