/*
 * Moves a live list's media sequence number on after the stream restarts its numbering, so that a
 * reader sees numbers that keep rising. Each body is parsed and looked up by its address; the
 * entry found there holds the next expected number, the shift in force and recent segment
 * addresses. A list far below the expected number is judged a restart or an older copy, and only a
 * restart changes the shift. Entries last from call to call, so lists must be passed in the order
 * they were read.
 */
#include "Platform/Media/LiveListNumbering.h"

#include "Platform/Log.h"
#include "Platform/Media/LiveReviewPlaylist.h"
#include "Platform/Media/LiveStreamSpan.h"
#include "Platform/Media/SampleBuffer.h"

#include <QList>

#include <algorithm>
#include <limits>

namespace Platform::Media {
namespace {

// A quarter of the range leaves room to add a count or a shift to a number within this limit
// without overflow.
constexpr std::int64_t kLargestNumber = std::numeric_limits<std::int64_t>::max() / 4;

QByteArray withSequence(const QByteArray& body, std::int64_t sequence) {
    QList<QByteArray> lines = body.split('\n');
    const QByteArray tag = "#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(qint64(sequence));
    bool replaced = false;
    for (QByteArray& line : lines) {
        if (line.trimmed().startsWith("#EXT-X-MEDIA-SEQUENCE:")) {
            // Splitting at '\n' leaves the '\r' of a CRLF list on the line, so it is put back
            // here.
            line = tag + (line.endsWith('\r') ? "\r" : "");
            replaced = true;
        }
    }
    if (!replaced)
        lines.insert(1, tag); // a list without the tag starts at 0; the first line is #EXTM3U
    return lines.join('\n');
}

// The address line of each segment, in order (what follows each #EXTINF).
std::vector<QByteArray> segmentAddresses(const QByteArray& body) {
    std::vector<QByteArray> addresses;
    bool expecting = false;
    for (const QByteArray& raw : body.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("#EXTINF:"))
            expecting = true;
        else if (expecting && !line.isEmpty() && !line.startsWith('#')) {
            addresses.push_back(line);
            expecting = false;
        }
    }
    return addresses;
}

} // namespace

QByteArray LiveListNumbering::carriedOn(const QUrl& list, const QByteArray& body) {
    return carriedOn(list, body, HostClock::nowSeconds());
}

QByteArray LiveListNumbering::carriedOn(const QUrl& list, const QByteArray& body, double nowSeconds) {
    const auto playlist = LiveReviewPlaylist::parse(body);
    // Noted before the return below, which an ended list takes too.
    if (playlist && playlist->ended)
        m_sawEnd = true;
    if (!playlist || playlist->segments == 0 || playlist->ended)
        return body;
    const std::int64_t first = playlist->mediaSequence;
    const std::int64_t count = playlist->segments;
    if (first > kLargestNumber)
        return body;
    const std::vector<QByteArray> addresses = segmentAddresses(body);
    const QString key = list.toString();
    const auto known = m_lists.find(key);
    // The first list of an address sets the baseline: 5 segments from 100 make 105 the next
    // number, with shift 0.
    if (known == m_lists.end()) {
        Numbering& numbering = m_lists[key];
        numbering.next = first + count;
        numbering.olderLists.grew(nowSeconds);
        noteAddresses(numbering, first, addresses);
        return body;
    }
    Numbering& numbering = known->second;
    if (LiveStreamSpan::restartsNumbering(first, count, numbering.next) &&
        numbering.next + numbering.shift <= kLargestNumber) {
        // An older list gets the shift in force but leaves next and the addresses untouched.
        if (!isRestart(numbering, first, addresses, playlist->listedSeconds, nowSeconds))
            return numbering.shift == 0 ? body : withSequence(body, first + numbering.shift);
        // With next 105 and shift 0, a list from 0 gets shift 105 and reads on as 105. If that
        // numbering reaches next 50 and restarts at 0, the shift becomes 50 + 105 - 0 = 155.
        const std::int64_t shift = numbering.next + numbering.shift - first;
        Log::info("[Zentu.Media]",
                  QStringLiteral("the stream's list numbers its segments from %1 again, after %2 — "
                                 "read on as %3")
                      .arg(first)
                      .arg(numbering.next - 1)
                      .arg(first + shift));
        // The entry starts anew: addresses kept from the former numbering would clash with the new
        // ones under the same numbers.
        numbering = Numbering{first + count, shift, {}, {}};
        numbering.olderLists.grew(nowSeconds);
    } else if (first + count > numbering.next) {
        numbering.next = first + count;
        numbering.olderLists.grew(nowSeconds);
    }
    noteAddresses(numbering, first, addresses);
    return numbering.shift == 0 ? body : withSequence(body, first + numbering.shift);
}

bool LiveListNumbering::isRestart(Numbering& numbering, std::int64_t first,
                                  const std::vector<QByteArray>& addresses, double listedSeconds,
                                  double nowSeconds) {
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const auto listed = numbering.addresses.find(first + std::int64_t(i));
        if (listed != numbering.addresses.end() && listed->second != addresses[i])
            return true; // a number listed before under another address
    }
    return numbering.olderLists.fitsARestart(listedSeconds, nowSeconds);
}

void LiveListNumbering::noteAddresses(Numbering& numbering, std::int64_t first,
                                      const std::vector<QByteArray>& addresses) {
    for (std::size_t i = 0; i < addresses.size(); ++i)
        numbering.addresses[first + std::int64_t(i)] = addresses[i];
    // The map is sorted by number, so the lowest numbers are dropped first.
    while (numbering.addresses.size() > kKeptAddresses)
        numbering.addresses.erase(numbering.addresses.begin());
}

} // namespace Platform::Media
