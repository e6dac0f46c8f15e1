#pragma once

#include "Platform/MediaTime.h"
#include "Shared/SourceGroup.h"

#include <QUrl>

#include <functional>
#include <optional>

// How a player that holds one source of a multi-source timeline decides that a seek belongs to
// another source, and how a global time maps back to its source file.
namespace SourceSeams {

// The local seconds may overshoot the loaded file by this much and still stay in it.
constexpr double kSeamSlackSeconds = 0.0001;

// The global seconds to hand to the owner for a seek to `localSeconds` in the loaded file, or none
// when the seek stays in the file: never while the file's length or the timeline's is unknown (0);
// the result is the file's global start plus the local time, held to 0 ... total.
std::optional<double> handOffGlobalSeconds(double localSeconds, double fileDurationSeconds,
                                           double cumulativeOffsetSeconds, double timelineTotalSeconds);

struct ResolvedSource {
    QUrl url;
    Platform::MediaTime local;
    Platform::MediaTime sourceDuration;
};

// The source file under a global time, the time inside it and its length; none for an empty group,
// a key the resolver cannot turn into a file, or a key without an entry.
std::optional<ResolvedSource>
resolveSource(double globalSeconds, const SourceGroup& group,
              const std::function<std::optional<QUrl>(const QString&)>& resolver);

} // namespace SourceSeams
