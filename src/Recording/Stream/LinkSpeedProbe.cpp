/*
 * Times a download while it runs and turns the rate into two decisions: which rung to start on,
 * and which side of a slow link is slow. measure fetches on a second thread and polls a shared
 * byte count from the calling one. measureSide runs it against the control address and lets sideOf
 * judge the result, while choose compares a measurement with what the rungs of the ladder need.
 * Both treat a quick, small sample as too little to judge by.
 */
#include "Recording/Stream/LinkSpeedProbe.h"

#include "Platform/UserDefaults.h"

#include <QElapsedTimer>

#include <atomic>
#include <thread>

using Platform::Media::StreamDownload;

namespace LinkSpeedProbe {

double neededRate(const StreamProbe::Variant& variant) {
    // A bandwidth of 4,000,000 gives 500,000 bytes per second, doubled 1,000,000, with headroom
    // 1,250,000.
    return variant.bandwidth * 0.125 * 2 * 1.25;
}

std::optional<Measurement> measure(const StreamDownload::Request& request, double clearsAt,
                                   double budgetSeconds) {
    auto bytes = std::make_shared<std::atomic<std::int64_t>>(0);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto download = std::make_shared<StreamDownload>([bytes](std::int64_t n) { *bytes += n; });
    QElapsedTimer clock;
    clock.start();
    std::thread fetching([download, request, ended] {
        download->fetch(request);
        *ended = true;
    });
    std::optional<Measurement> answer;
    while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Measurement m;
        m.seconds = clock.nsecsElapsed() / 1e9;
        m.bytes = bytes->load();
        m.bytesPerSecond = m.seconds > 0 ? double(m.bytes) / m.seconds : 0;
        // The rate is averaged from the start, connecting included. The wait of 0.4 s keeps a
        // first burst from deciding alone.
        if (m.seconds >= 0.4 && m.bytesPerSecond >= clearsAt) {
            download->cancel();
            answer = m;
            break;
        }
        // A finished download and a failed one are treated alike: what counts is whether bytes
        // arrived.
        if (ended->load()) {
            if (m.bytes >= 1)
                answer = m;
            break;
        }
        if (m.seconds >= budgetSeconds) {
            download->cancel();
            if (m.bytes >= 1)
                answer = m;
            break;
        }
    }
    // The join is needed on each way out of the loop, as destroying a thread that is still
    // joinable ends the program.
    fetching.join(); // returns at once after a cancel
    return answer;
}

std::optional<QUrl> controlUrl() {
    const auto text = Platform::UserDefaults::standard().string(kControlUrlKey);
    if (!text)
        return std::nullopt;
    // Strict parsing makes a malformed setting invalid rather than repaired, and it then counts as
    // no control address.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

SideAnswer measureSide(double clearsAt, const std::optional<QUrl>& control,
                       const Platform::Media::StreamAddressRules& rules, std::function<bool()> shouldStop) {
    if (!control)
        return {};
    StreamDownload::Request request;
    request.url = *control;
    request.rules = rules;
    request.timeoutMs = kRequestTimeoutMs;
    request.totalTimeoutMs = kRequestTimeoutMs;
    request.range = std::pair<std::int64_t, std::int64_t>{0, 524288};
    // The cap leaves 1024 bytes of room above the requested range.
    request.maxBytes = 524288 + 1024;
    request.shouldStop = std::move(shouldStop);
    const auto measured = measure(request, clearsAt, kBudgetSeconds);
    return {sideOf(measured, clearsAt), measured};
}

Side sideOf(const std::optional<Measurement>& control, double clearsAt) {
    if (!control)
        return Side::undecided;
    if (control->bytesPerSecond >= clearsAt)
        return Side::streamsLink;
    // The order matters: the rate was already found too low, so time alone is enough here. 524,288
    // bytes in 0.5 s fall short of 2,500,000 per second and, being over 512,000, still blame this
    // computer's connection; 100,000 bytes in 0.3 s decide nothing.
    if (control->seconds >= 0.75)
        return Side::coachsConnection;
    if (control->bytes < 512000)
        return Side::undecided;
    return Side::coachsConnection;
}

std::optional<Choice> choose(const std::vector<StreamProbe::Variant>& ladder,
                             const std::optional<Measurement>& measured) {
    if (ladder.empty())
        return std::nullopt;
    const auto& top = ladder.back();
    const Choice topChoice{top, std::nullopt, false};
    if (!measured || neededRate(top) <= measured->bytesPerSecond)
        return topChoice;
    // Too small a sample does not lower the picture: the top rung is taken without a note.
    if (measured->seconds < 0.75 && measured->bytes < 512000)
        return topChoice;
    auto noted = [](const StreamProbe::Variant& v, bool below) {
        const QString what = v.height ? QString::number(*v.height) + u'p' : v.label();
        return Choice{v, QStringLiteral("RECORDING ") + what, below};
    };
    // The search runs from the highest rung down. For bandwidths of 2, 4 and 8 million the needs
    // are 625,000, 1,250,000 and 2,500,000, so 1,500,000 measured picks the middle one.
    for (auto it = ladder.rbegin(); it != ladder.rend(); ++it) {
        if (neededRate(*it) <= measured->bytesPerSecond)
            return noted(*it, false);
    }
    // Even the lowest rung needs more than was measured; it is taken anyway and marked as such.
    return noted(ladder.front(), true);
}

} // namespace LinkSpeedProbe
