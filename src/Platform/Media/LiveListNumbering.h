#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "Platform/Media/OlderListTime.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace Platform::Media {

// Carries a live list's numbering on where the stream restarts it. A restarted encoder numbers its
// segments from 0 again; FFmpeg's playlist reader, waiting for the number after the last one it
// read, would wait until the new numbering got there (or give up, and end the stream). Each list read
// for it passes through here: once a list restarts its numbering (LiveStreamSpan's rule), its media
// sequence number, and that of every later list of the same address, is moved on so that its first
// segment follows the last one numbered before. A list numbered below what was read that is no
// restart (an older list from a cache or a CDN edge out of step, which the reader waits out) is read
// as it is: one that lists a number it listed before under another address is a restart, and so is
// one that holds no more footage than a stream restarted since the list last listed something new
// could have made; any other is an older list. One thread at a time.
class LiveListNumbering {
public:
    // The playlist `body` read from `list` at `nowSeconds` (any steady clock; by default the host
    // clock), its #EXT-X-MEDIA-SEQUENCE moved on where the numbering restarted; any other text, and a
    // list that is not a media playlist, as it is.
    QByteArray carriedOn(const QUrl& list, const QByteArray& body);
    QByteArray carriedOn(const QUrl& list, const QByteArray& body, double nowSeconds);
    // Whether a media playlist read through here said that no segment follows (#EXT-X-ENDLIST).
    bool sawEnd() const { return m_sawEnd; }

    // How many recent numbers' addresses each list keeps.
    static constexpr std::size_t kKeptAddresses = 4096;

private:
    struct Numbering {
        std::int64_t next = 0;  // the number after the newest seen, as the stream numbers
        std::int64_t shift = 0; // added to the stream's numbers
        OlderListTime olderLists;
        std::map<std::int64_t, QByteArray> addresses; // the stream's numbers
    };
    // Whether the list of `addresses` numbered from `first`, with `listedSeconds` of footage, is a
    // restart rather than an older list.
    static bool isRestart(Numbering& numbering, std::int64_t first, const std::vector<QByteArray>& addresses,
                          double listedSeconds, double nowSeconds);
    static void noteAddresses(Numbering& numbering, std::int64_t first,
                              const std::vector<QByteArray>& addresses);
    std::map<QString, Numbering> m_lists;
    bool m_sawEnd = false;
};

} // namespace Platform::Media
