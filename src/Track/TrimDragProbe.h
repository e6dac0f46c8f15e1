#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Times each step of one trim drag (preview drawn, tag changed, time between movements) and writes
// one summary to the diagnostic log at the end when the drag was slow on average. Readings are
// nanoseconds of one monotonic clock. Recording only appends; the text is built once, at the end.
struct TrimDragProbe {
    static constexpr int kMinimumEvents = 5;
    static constexpr double kSlowStepMs = 8.0; // mean preview + mean commit above this is reported

    std::vector<double> previewMs;
    std::vector<double> commitMs;
    std::vector<double> gapMs;
    std::optional<std::uint64_t> lastEventAt;
    int tagCount = 0;

    // Readings out of order cannot come from a monotonic clock; such an event is skipped.
    void record(std::uint64_t startedAt, std::uint64_t previewDoneAt, std::uint64_t commitDoneAt);
    // The summary line, when there are enough events and they were slow.
    std::optional<QString> summary() const;
    // Writes the summary under "Trim", when there is one.
    void report() const;
};
