#pragma once

#include "Platform/Media/StreamDownloader.h"
#include "Recording/Stream/LinkSpeedSide.h"
#include "Recording/Stream/StreamProbe.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Measures how fast bytes of a download arrive, within a short budget, and picks the rung of a
// stream's ladder the link can carry. Blocking; call off the main thread.
namespace LinkSpeedProbe {

struct Measurement {
    double bytesPerSecond = 0;
    double seconds = 0;
    std::int64_t bytes = 0;
};

struct Choice {
    StreamProbe::Variant variant;
    std::optional<QString> note; // "RECORDING 720p"; none for the top rung
    bool belowEveryRung = false;
};

using Side = LinkSide;

// Bytes per second a rung needs: its bandwidth / 8, doubled, with a quarter of headroom.
double neededRate(const StreamProbe::Variant& variant);
// A climb needs half as much again.
inline double climbRate(const StreamProbe::Variant& variant) {
    return neededRate(variant) * 1.5;
}

// Every measurement of the capture: a budget of 2.5 s, each download at most 8 s overall.
inline constexpr double kBudgetSeconds = 2.5;
inline constexpr int kRequestTimeoutMs = 8000;

// Runs `request` and decides every 100 ms: a rate at or above `clearsAt` after 0.4 s ends it early
// (the download is cancelled); a download that ended by itself, or the budget spent, gives what
// arrived. Nothing when no byte arrived.
std::optional<Measurement> measure(const Platform::Media::StreamDownload::Request& request, double clearsAt,
                                   double budgetSeconds);

// The control download: a large file (at least 512 KB) on a well-connected HTTPS server that has
// nothing to do with any stream, set by the user under kControlUrlKey (no host is ours to name);
// none by default, and then which side of a slow link is slow cannot be decided.
inline const QString kControlUrlKey = QStringLiteral("ZentuLinkProbeControlURL");
std::optional<QUrl> controlUrl();

struct SideAnswer {
    Side side = Side::undecided;
    std::optional<Measurement> control;
};
// What a control measurement says: fast enough for `clearsAt` means the stream's link is slow;
// short of it after 0.75 s, or with (nearly) the whole control, this computer's connection; a quick
// small answer, or none, decides nothing.
Side sideOf(const std::optional<Measurement>& control, double clearsAt);
// Fetches the first 524,288 bytes of `control` (2.5 s budget) and says which side is slow.
// Without a control address the answer is undecided.
// `shouldStop` ends the download early, as a failed one.
SideAnswer measureSide(double clearsAt, const std::optional<QUrl>& control,
                       const Platform::Media::StreamAddressRules& rules = {},
                       std::function<bool()> shouldStop = {});

// The starting rung of `ladder` (ascending bandwidth) for a measurement; nothing for no ladder.
std::optional<Choice> choose(const std::vector<StreamProbe::Variant>& ladder,
                             const std::optional<Measurement>& measured);

} // namespace LinkSpeedProbe
