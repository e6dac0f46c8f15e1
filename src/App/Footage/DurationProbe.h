#pragma once

#include "Platform/Media/MediaAsset.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

// Durations of video files, measured for the window's footage commands and its source health.
namespace DurationProbe {

// Each file with the seconds measured, in the order asked.
using Results = std::vector<std::pair<QUrl, double>>;

// Measures the files concurrently off the main thread, each within `timeoutMs` (a file that cannot
// be measured gives 0), and runs `completion` once on the main thread; on a later turn for no files.
void measure(const QList<QUrl>& urls, std::function<void(const Results& results)> completion,
             int timeoutMs = Platform::Media::MediaAsset::kDefaultTimeoutMs);

// As measure(), and also hands over the files that are no video that can be read (no file, no
// container FFmpeg opens, no picture track it can decode), in the order asked.
void measureVideos(const QList<QUrl>& urls,
                   std::function<void(const Results& results, const QList<QUrl>& notVideos)> completion,
                   int timeoutMs = Platform::Media::MediaAsset::kDefaultTimeoutMs);

} // namespace DurationProbe
