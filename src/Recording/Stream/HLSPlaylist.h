#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <vector>

// Reading the text of an HLS media playlist (the segment list of one variant). Pure functions: no
// network, file or clock; any thread. What a line does not say in a form we read is skipped and the
// defaults stay in place, so nothing here fails loudly.
namespace HLSPlaylist {

// A sub-range of a resource: `length` bytes from `start`.
struct ByteRange {
    std::int64_t length = 0;
    std::int64_t start = 0;

    // The byte after the range, or nothing when it does not fit 64 bits.
    std::optional<std::int64_t> end() const;
    // Whether the range can be asked for: a positive length, a start at or after 0, an end that fits.
    bool isRequestable() const;
    // The "Range" header's value: "bytes=<first>-<last>".
    QByteArray headerValue() const;
    bool operator==(const ByteRange&) const = default;
};

// One listed segment: its absolute address, the duration its #EXTINF gave (0 when none read), its
// media sequence number and the sub-range of the address that holds it (none: all of it). A
// duration the list cannot mean (negative, not finite, or far beyond its target duration, by
// Platform::Media::HlsSegmentDuration) reads as 0, and its text is kept in `faultyDuration`.
// `discontinuity`: an #EXT-X-DISCONTINUITY came before it; `programDateTime`: the text of the
// #EXT-X-PROGRAM-DATE-TIME before it, when one came.
struct Segment {
    QUrl url;
    double duration = 0;
    std::int64_t sequence = 0;
    std::optional<ByteRange> byteRange;
    std::optional<QString> faultyDuration;
    bool discontinuity = false;
    std::optional<QString> programDateTime;
    bool operator==(const Segment&) const = default;
};

// The initialisation section named by #EXT-X-MAP.
struct InitSection {
    QUrl url;
    std::optional<ByteRange> byteRange;
    bool operator==(const InitSection&) const = default;
};

// The segments of `text` in playlist order, addresses resolved against `playlistUrl`.
std::vector<Segment> parseSegments(const QString& text, const QUrl& playlistUrl);
// The #EXT-X-TARGETDURATION of `text` when it is one a list can mean (above 0, at most ten
// minutes), or nothing.
std::optional<double> targetDuration(const QString& text);
// "<length>[@<start>]"; without a readable start the range begins at `previousEnd`.
std::optional<ByteRange> parseByteRange(const QString& text, std::int64_t previousEnd);
// The first #EXT-X-MAP line (unindented) with its URI and optional BYTERANGE.
std::optional<InitSection> parseInitSegment(const QString& text, const QUrl& playlistUrl);
// The value of `name`= in `line`: a quoted value up to its closing quote (none when unclosed), or
// an unquoted one up to the next comma. A plain substring search.
std::optional<QString> quotedAttribute(const QString& line, const QString& name);

// Whether the list is finished: "#EXT-X-ENDLIST" anywhere in the text.
bool isEnded(const QString& text);
// The encryption method of the first #EXT-X-KEY whose METHOD is not NONE ("AES-128",
// "SAMPLE-AES"), or nothing for a stream in the clear. We record no encrypted stream.
std::optional<QString> encryptionMethod(const QString& text);

// The lines of `text`, split at every newline character (line feed, carriage return, vertical tab,
// form feed, U+0085, U+2028, U+2029); empty lines kept.
QStringList splitLines(const QString& text);

} // namespace HLSPlaylist
