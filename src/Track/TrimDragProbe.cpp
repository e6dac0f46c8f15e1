#include "Track/TrimDragProbe.h"

#include "Utilities/Diagnostics.h"

#include <algorithm>
#include <numeric>

namespace {

struct Stat {
    double mean = 0;
    double p90 = 0;
    double max = 0;

    explicit Stat(std::vector<double> values) {
        if (values.empty()) {
            return;
        }
        const size_t n = values.size();
        mean = std::accumulate(values.begin(), values.end(), 0.0) / double(n);
        std::sort(values.begin(), values.end());
        p90 = values[std::min(size_t(double(n) * 0.9), n - 1)];
        max = values.back();
    }

    QString text() const { return QString::asprintf("mean %.2f p90 %.2f max %.2f ms", mean, p90, max); }
};

double milliseconds(std::uint64_t from, std::uint64_t to) {
    return double(to - from) / 1'000'000.0;
}

} // namespace

void TrimDragProbe::record(std::uint64_t startedAt, std::uint64_t previewDoneAt, std::uint64_t commitDoneAt) {
    if (previewDoneAt < startedAt || commitDoneAt < previewDoneAt ||
        (lastEventAt && startedAt < *lastEventAt)) {
        return;
    }
    previewMs.push_back(milliseconds(startedAt, previewDoneAt));
    commitMs.push_back(milliseconds(previewDoneAt, commitDoneAt));
    if (lastEventAt) {
        gapMs.push_back(milliseconds(*lastEventAt, startedAt));
    }
    lastEventAt = startedAt;
}

std::optional<QString> TrimDragProbe::summary() const {
    const auto events = static_cast<int>(previewMs.size());
    if (events < kMinimumEvents) {
        return std::nullopt;
    }
    const Stat preview(previewMs);
    const Stat commit(commitMs);
    if (!(preview.mean + commit.mean > kSlowStepMs)) {
        return std::nullopt;
    }
    return QStringLiteral(
               "trim drag: %1 events over %2 tags | preview %3 | commit %4 | gap between events %5")
        .arg(events)
        .arg(tagCount)
        .arg(preview.text(), commit.text(), Stat(gapMs).text());
}

void TrimDragProbe::report() const {
    if (const std::optional<QString> line = summary()) {
        zentuDiagnostic(QStringLiteral("Trim"), *line);
    }
}
