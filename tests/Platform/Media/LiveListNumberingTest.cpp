// A live list's numbering carried on, in what FFmpeg's playlist reader reads, where the stream
// restarts it.
#include "Platform/Media/LiveListNumbering.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using Platform::Media::LiveListNumbering;

namespace {

// A live list of `count` one-second segments numbered from `first` (no tag: from 0), each named
// after its number with `prefix` before it.
QByteArray numberedList(std::optional<qint64> first, int count, const QByteArray& extra = {},
                        const QByteArray& prefix = "seg") {
    QByteArray text = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    if (first)
        text += "#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(*first) + "\n";
    text += extra;
    for (int i = 0; i < count; ++i)
        text += "#EXTINF:1.0,\n" + prefix + QByteArray::number(first.value_or(0) + i) + ".ts\n";
    return text;
}

// The first number a list gives, as the reader reads it.
qint64 firstNumber(const QByteArray& text) {
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith("#EXT-X-MEDIA-SEQUENCE:"))
            return line.mid(22).toLongLong();
    return 0;
}

} // namespace

TEST(LiveListNumbering, CarriesARestartedNumberingOn) {
    struct Read {
        QByteArray text;
        qint64 read;             // the first number FFmpeg reads
        double afterSeconds = 1; // after the read before
    };
    struct Case {
        const char* name;
        std::vector<Read> reads;
    };
    const QByteArray master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nlow.m3u8\n";
    const std::vector<Case> cases = {
        {"a list that slides on is read as it is",
         {{numberedList(100, 6), 100}, {numberedList(101, 6), 101}, {numberedList(103, 6), 103}}},
        {"a stale list is read as it is",
         {{numberedList(100, 6), 100}, {numberedList(98, 6), 98}, {numberedList(101, 6), 101}}},
        {"a restarted numbering follows the last number read, and goes on from there",
         {{numberedList(100, 6), 100},
          {numberedList(0, 1), 106},
          {numberedList(0, 2), 106},
          {numberedList(1, 3), 107}}},
        {"a list without the tag numbers from 0",
         {{numberedList(50, 6), 50}, {numberedList(std::nullopt, 2), 56, 3}}},
        {"two restarts add up",
         {{numberedList(100, 6), 100},
          {numberedList(0, 3), 106, 4},
          {numberedList(20, 3), 126},
          {numberedList(0, 3), 129, 4}}},
        {"a restart with a break marked in the list",
         {{numberedList(100, 6), 100}, {numberedList(0, 2, "#EXT-X-DISCONTINUITY\n"), 106, 3}}},
        // An older list (a cache, a CDN edge out of step) below everything read is waited out as it
        // is, unless its footage could be a restart's: more than a stream restarted since the list
        // last moved could have made, it cannot.
        {"an older list from before what was read, right after the list moved, is read as it is",
         {{numberedList(100, 6), 100},
          {numberedList(101, 6), 101, 0.5},
          {numberedList(80, 6), 80, 0.5},
          {numberedList(80, 6), 80, 0.5},
          {numberedList(102, 6), 102, 0.5}}},
        {"older lists for longer than they list are read as they are",
         {{numberedList(100, 6), 100},
          {numberedList(101, 6), 101, 0.5},
          {numberedList(80, 6), 80, 0.5},
          {numberedList(81, 6), 81, 4},
          {numberedList(82, 6), 82, 4},
          {numberedList(108, 6), 108, 4}}},
        {"an older list of what was read is read as it is",
         {{numberedList(100, 6), 100}, {numberedList(101, 6), 101, 0.5}, {numberedList(90, 6), 90, 0.5}}},
        {"a list that lists a number read before under another name is a restart, however long",
         {{numberedList(100, 6), 100},
          {numberedList(110, 6), 110, 0.5},
          {numberedList(100, 6, {}, "new"), 116, 0.5}}},
        {"a list of playlists and an ended list are read as they are",
         {{master, 0}, {numberedList(100, 6), 100}, {numberedList(0, 2) + "#EXT-X-ENDLIST\n", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveListNumbering numbering;
        const QUrl address(QStringLiteral("http://127.0.0.1/live.m3u8"));
        double at = 1000;
        for (const Read& read : c.reads) {
            at += read.afterSeconds;
            const QByteArray text = numbering.carriedOn(address, read.text, at);
            EXPECT_EQ(firstNumber(text), read.read) << read.text.toStdString();
            EXPECT_EQ(text.count("#EXTINF:"), read.text.count("#EXTINF:")) << "every segment is still listed";
            EXPECT_EQ(text.count("#EXT-X-MEDIA-SEQUENCE:"), text.count("#EXTINF:") ? 1 : 0);
        }
    }
    // Each list address keeps its own numbering: a rendition's list is not moved by a variant's.
    LiveListNumbering numbering;
    const QUrl video(QStringLiteral("http://127.0.0.1/video.m3u8"));
    const QUrl sound(QStringLiteral("http://127.0.0.1/sound.m3u8"));
    EXPECT_EQ(firstNumber(numbering.carriedOn(video, numberedList(100, 6), 10)), 100);
    EXPECT_EQ(firstNumber(numbering.carriedOn(sound, numberedList(5, 6), 10)), 5);
    EXPECT_EQ(firstNumber(numbering.carriedOn(video, numberedList(0, 2), 15)), 106);
    EXPECT_EQ(firstNumber(numbering.carriedOn(sound, numberedList(6, 6), 15)), 6);
}
