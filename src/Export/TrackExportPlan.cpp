/*
 * Walks the tags in order, asks the resolver for each one's file, and either counts the tag as
 * missing or refused or turns it into a time range. That range joins the first segment of the same
 * file it overlaps, or else starts a new one.
 */
#include "Export/TrackExportPlan.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

using Platform::MediaTime;
using Platform::MediaTimeRange;

namespace TrackExportPlan {
namespace {

constexpr double kPlanMomentSeconds = 3.0;

// Half-open: the end lies outside and an empty range contains nothing, so 0 to 3 s and 3 to 5 s of
// one file stay two segments.
bool planRangeContains(const MediaTimeRange& range, MediaTime time) {
    return range.duration > MediaTime::zero() && time >= range.start && time < range.end();
}

} // namespace

void sortByScalars(QStringList& names) {
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
        const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
    });
}

Plan make(const std::vector<VideoTag>& tags,
          const std::function<std::optional<QUrl>(const VideoTag&)>& resolve) {
    Plan plan;
    for (const VideoTag& tag : tags) {
        const std::optional<QUrl> file = resolve ? resolve(tag) : std::nullopt;
        if (!file) {
            ++plan.missingTagCount;
            const QString name = QFileInfo(tag.videoURL.path()).fileName();
            if (!plan.missingNames.contains(name))
                plan.missingNames << name;
            continue;
        }
        const double lengthSeconds = tag.duration.value_or(kPlanMomentSeconds);
        // Tested before the conversion to MediaTime, so NaN and infinity never reach it. A
        // negative length passes here and becomes 0 below.
        if (!std::isfinite(tag.timestamp) || !std::isfinite(lengthSeconds)) {
            ++plan.refusedTagCount;
            continue;
        }
        const MediaTimeRange range{MediaTime::fromSeconds(tag.timestamp),
                                   MediaTime::fromSeconds(std::max(lengthSeconds, 0.0))};
        bool merged = false;
        for (Segment& segment : plan.segments) {
            if (segment.sourceURL.path() != file->path())
                continue;
            // Testing both starts also catches a range that encloses the other. A tag at 10 to 15
            // s and one at 14 s without a duration (14 to 17 s) become 10 to 17 s.
            if (!planRangeContains(segment.range, range.start) &&
                !planRangeContains(range, segment.range.start))
                continue;
            const MediaTime start = std::min(segment.range.start, range.start);
            const MediaTime end = std::max(segment.range.end(), range.end());
            segment = Segment{*file, MediaTimeRange{start, end - start}};
            merged = true;
            break;
        }
        if (!merged)
            plan.segments.push_back(Segment{*file, range});
    }
    sortByScalars(plan.missingNames);
    return plan;
}

} // namespace TrackExportPlan
