#pragma once

#include <optional>

namespace Platform::Media {

// Whether a list numbered entirely below what was read restarted the stream, by what it holds: a
// stream restarted since its list last listed something new lists no more than it made by the time
// such lists began to come; one that lists more is an older list (a cache, a CDN edge out of step),
// which moves nothing. Fed every list read, with the time it was read on any steady clock.
class OlderListTime {
public:
    // A list that listed something new.
    void grew(double nowSeconds) {
        m_grewAt = nowSeconds;
        m_olderSince.reset();
    }
    // A list numbered below what was read, holding `listedSeconds` of footage: whether it fits a
    // restart (else it is an older list).
    bool fitsARestart(double listedSeconds, double nowSeconds) {
        if (!m_olderSince)
            m_olderSince = nowSeconds;
        return !m_grewAt || listedSeconds <= *m_olderSince - *m_grewAt + kSlackSeconds;
    }

    // The readings' own timing.
    static constexpr double kSlackSeconds = 1.0;

private:
    std::optional<double> m_grewAt;
    std::optional<double> m_olderSince;
};

} // namespace Platform::Media
