#include "Recording/Stream/HLSFootageLedger.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

QByteArray HLSFootageLedger::listingDigest(const Segment& segment) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(segment.url.toEncoded());
    const auto addNumber = [&hash](auto value) {
        char bytes[sizeof(value)];
        std::memcpy(bytes, &value, sizeof(value));
        hash.addData(QByteArrayView(bytes, sizeof(bytes)));
    };
    addNumber(segment.duration);
    addNumber(segment.byteRange.has_value());
    if (segment.byteRange) {
        addNumber(segment.byteRange->start);
        addNumber(segment.byteRange->length);
    }
    addNumber(segment.discontinuity);
    // Each text with a mark of its own before it, so that no two listings hash alike.
    hash.addData(segment.faultyDuration ? QByteArray("\1") + segment.faultyDuration->toUtf8()
                                        : QByteArray("\0", 1));
    hash.addData(segment.programDateTime ? QByteArray("\1") + segment.programDateTime->toUtf8()
                                         : QByteArray("\0", 1));
    return hash.result();
}

void HLSFootageLedger::noteListed(const std::vector<Segment>& segments, double askedAt, double readAt,
                                  const std::function<double(const Segment&)>& secondsOf) {
    double after = 0;
    for (auto segment = segments.rbegin(); segment != segments.rend(); ++segment) {
        m_firstListed.emplace(segment->sequence, FirstListed{m_lastAskedAt.value_or(readAt), readAt, after});
        after += secondsOf(*segment);
        // What a current list says of a number it listed before stands (a restart the follower
        // follows forgets the numbering first): only new numbers are read into the ledger, so that a
        // long event list costs a reading what it adds.
        Footage& number = m_numbers[segment->sequence];
        if (number.listing.isEmpty())
            number.listing = listingDigest(*segment);
    }
    m_lastAskedAt = askedAt;
    if (!segments.empty())
        m_firstListed.erase(m_firstListed.begin(), m_firstListed.lower_bound(segments.front().sequence - 1));
    trim();
}

HLSFootageLedger::Listing HLSFootageLedger::listingOf(const std::vector<Segment>& segments) const {
    bool newestListed = false;
    for (const Segment& segment : segments) {
        const auto number = m_numbers.find(segment.sequence);
        if (number == m_numbers.end() || number->second.listing.isEmpty())
            continue;
        if (number->second.listing != listingDigest(segment))
            return Listing::otherwise;
        newestListed = newestListed || &segment == &segments.back();
    }
    return newestListed ? Listing::asBefore : Listing::beyondWhatWasListed;
}

std::optional<HLSFootageLedger::FirstListed> HLSFootageLedger::firstListed(std::int64_t sequence) const {
    const auto listed = m_firstListed.find(sequence);
    if (listed == m_firstListed.end())
        return std::nullopt;
    return listed->second;
}

std::optional<double> HLSFootageLedger::cameAt(std::int64_t sequence) const {
    const std::optional<FirstListed> listed = firstListed(sequence);
    if (!listed)
        return std::nullopt;
    // What a reading lists after a segment came after it, in real time: a list read late (a starved
    // machine, the first reading of a follower, a list that stood still while the stream went on)
    // lists more, and its first listing says that much less. Between two readings it came half way,
    // as likely as not.
    const double between = std::min(0.5 * (listed->listedAt - listed->notYetAt), 1.0);
    return listed->listedAt - listed->listedAfterSeconds - between;
}

void HLSFootageLedger::noteLeadingDigest(std::int64_t sequence, const QByteArray& leadingDigest) {
    Footage& number = m_numbers[sequence];
    // Other bytes under its number than before: its clock is read anew.
    if (number.leadingDigest != leadingDigest)
        number.clockSeconds.reset();
    number.leadingDigest = leadingDigest;
    trim();
}

void HLSFootageLedger::noteClock(std::int64_t sequence, double streamSeconds) {
    const auto number = m_numbers.find(sequence);
    if (number != m_numbers.end())
        number->second.clockSeconds = streamSeconds;
}

std::optional<QByteArray> HLSFootageLedger::leadingDigest(std::int64_t sequence) const {
    const auto number = m_numbers.find(sequence);
    if (number == m_numbers.end() || number->second.leadingDigest.isEmpty())
        return std::nullopt;
    return number->second.leadingDigest;
}

const HLSFootageLedger::Segment*
HLSFootageLedger::newestWithDigest(const std::vector<Segment>& segments) const {
    // The newest one is the likeliest still to be on the server.
    const auto known = std::find_if(segments.rbegin(), segments.rend(), [this](const Segment& segment) {
        return leadingDigest(segment.sequence).has_value();
    });
    return known == segments.rend() ? nullptr : &*known;
}

std::optional<HLSFootageLedger::ExpectedClock>
HLSFootageLedger::expectedClock(std::int64_t sequence,
                                const std::function<double(std::int64_t)>& secondsOf) const {
    const auto hasClock = [](const auto& entry) { return entry.second.clockSeconds.has_value(); };
    // The nearest number at or after it whose clock is known, else the nearest before it.
    const auto after = std::find_if(m_numbers.lower_bound(sequence), m_numbers.end(), hasClock);
    if (after != m_numbers.end()) {
        double between = 0;
        for (std::int64_t n = sequence; n < after->first; ++n)
            between += secondsOf(n);
        return ExpectedClock{*after->second.clockSeconds - between, between};
    }
    const auto before =
        std::find_if(std::make_reverse_iterator(m_numbers.lower_bound(sequence)), m_numbers.rend(), hasClock);
    if (before == m_numbers.rend())
        return std::nullopt;
    double between = 0;
    for (std::int64_t n = before->first; n < sequence; ++n)
        between += secondsOf(n);
    return ExpectedClock{*before->second.clockSeconds + between, between};
}

double HLSFootageLedger::clockTolerance(double distanceSeconds) {
    // Listed durations are rounded, and those not listed any more are taken as the list's mean.
    return std::max(1.5, 0.05 * std::abs(distanceSeconds));
}

HLSFootageLedger::Verdict HLSFootageLedger::verdictOn(const Evidence& evidence) {
    if (evidence.listing == Listing::otherwise)
        return Verdict::restarted;
    if (evidence.sameFirstBytes)
        return *evidence.sameFirstBytes ? Verdict::olderList : Verdict::restarted;
    if (evidence.listing == Listing::asBefore)
        return Verdict::olderList;
    if (evidence.clockSeconds && evidence.expectedClock &&
        std::abs(*evidence.clockSeconds - evidence.expectedClock->seconds) >
            clockTolerance(evidence.expectedClock->distanceSeconds))
        return Verdict::restarted;
    // A restarted stream lists what it made since it started, after the stream before it last listed
    // something new (with a moment's slack for the readings' own timing).
    constexpr double kSlackSeconds = 1.0;
    return evidence.listedSeconds > evidence.stillForSeconds + kSlackSeconds ? Verdict::olderList
                                                                             : Verdict::restarted;
}

void HLSFootageLedger::forget() {
    m_numbers.clear();
    m_firstListed.clear();
    m_lastAskedAt.reset();
    m_lateness.reset();
}

void HLSFootageLedger::trim() {
    while (m_numbers.size() > kMostKept)
        m_numbers.erase(m_numbers.begin());
}
