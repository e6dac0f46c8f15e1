/*
 * Translates between times local to one file and times on the joined timeline:
 * handOffGlobalSeconds goes outward when a seek leaves the loaded file, and resolveSource goes
 * back to a file and a local time.
 */
#include "Player/SourceSeams.h"

#include <algorithm>

namespace SourceSeams {

std::optional<double> handOffGlobalSeconds(double localSeconds, double fileDurationSeconds,
                                           double cumulativeOffsetSeconds, double timelineTotalSeconds) {
    if (!(timelineTotalSeconds > 0) || !(fileDurationSeconds > 0)) {
        return std::nullopt;
    }
    if (localSeconds >= -kSeamSlackSeconds && localSeconds <= fileDurationSeconds + kSeamSlackSeconds) {
        return std::nullopt;
    }
    // For a 10 s file starting at 30 on a 60 s timeline, local 12 gives 42, local -3 gives 27, and
    // local 40 is held to 60.
    const double global = std::min(cumulativeOffsetSeconds + localSeconds, timelineTotalSeconds);
    return std::max(global, 0.0);
}

std::optional<ResolvedSource>
resolveSource(double globalSeconds, const SourceGroup& group,
              const std::function<std::optional<QUrl>(const QString&)>& resolver) {
    const auto local = group.localTime(globalSeconds);
    if (!local || !resolver) {
        return std::nullopt;
    }
    const std::optional<QUrl> url = resolver(local->key);
    if (!url) {
        return std::nullopt;
    }
    // The length is taken from the first entry carrying that key.
    const auto entry = std::find_if(group.entries.begin(), group.entries.end(),
                                    [&](const SourceGroup::Entry& e) { return e.sourceKey == local->key; });
    if (entry == group.entries.end()) {
        return std::nullopt;
    }
    return ResolvedSource{*url, Platform::MediaTime::fromSeconds(local->local),
                          Platform::MediaTime::fromSeconds(entry->duration)};
}

} // namespace SourceSeams
