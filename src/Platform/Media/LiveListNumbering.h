#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <map>

namespace Platform::Media {

// Carries a live list's numbering on where the stream restarts it. A restarted encoder numbers its
// segments from 0 again; FFmpeg's playlist reader, waiting for the number after the last one it
// read, would wait until the new numbering got there (or give up, and end the stream). Each list read
// for it passes through here: once a list restarts its numbering (LiveStreamSpan's rule), its media
// sequence number, and that of every later list of the same address, is moved on so that its first
// segment follows the last one numbered before. One thread at a time.
class LiveListNumbering {
public:
    // The playlist `body` read from `list`, its #EXT-X-MEDIA-SEQUENCE moved on where the numbering
    // restarted; any other text, and a list that is not a media playlist, as it is.
    QByteArray carriedOn(const QUrl& list, const QByteArray& body);
    // Whether a media playlist read through here said that no segment follows (#EXT-X-ENDLIST).
    bool sawEnd() const { return m_sawEnd; }

private:
    struct Numbering {
        std::int64_t next = 0;  // the number after the newest seen, as the stream numbers
        std::int64_t shift = 0; // added to the stream's numbers
    };
    std::map<QString, Numbering> m_lists;
    bool m_sawEnd = false;
};

} // namespace Platform::Media
