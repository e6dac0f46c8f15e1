#pragma once

#include "Platform/Media/FragmentedMovieScan.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct AVIOContext;

namespace Platform::Media {

// A snapshot of a growing fragmented movie (a live recording its writer is still adding fragments
// to), handed to the demuxer as the file's bytes up to its last complete fragment followed by a
// fragment index made from our own scan. FFmpeg's QuickTime demuxer finds the index at the end and
// reads a fragment only when playback or a seek reaches it, instead of walking every fragment of a
// recording hours long before it opens.
//
// The scan of each file is kept for the process (a few files at most) and only goes on over what
// the writer added since, so opening the same recording again costs its new fragments.
//
// Seeks: the demuxer only knows the key frames of the fragments it has read, and it finds a fragment
// by comparing a time with the picture track's times unconverted, whatever the track sought. So a
// seek always goes through the picture track: to the key frame at or before the wanted time
// (keyFrameAtOrBefore), whose fragment the demuxer then reads; for another track, to the picture's
// first sample in the fragment before the one holding the time (fragmentStartBefore), with the
// demuxer placing the other tracks where that sample lies in the file (MediaInput::seekBackward).
//
// The reads come from the demuxer's thread; one demuxer per source.
class GrowingMovieSource {
public:
    ~GrowingMovieSource();
    GrowingMovieSource(const GrowingMovieSource&) = delete;
    GrowingMovieSource& operator=(const GrowingMovieSource&) = delete;

    // The snapshot of `path` as it stands, or null for a file that is not a fragmented movie still
    // being written (an ordinary movie, a finished recording, one without a picture track yet).
    static std::unique_ptr<GrowingMovieSource> open(const QString& path);
    // Forgets every kept scan (tests).
    static void forgetKeptScans();

    // The demuxer's input, owned here: it outlives the format context that reads it.
    AVIOContext* io() const { return m_io; }
    // The scan the snapshot was made from.
    const FragmentedMovieScan& scan() const { return m_scan; }
    // Bytes the demuxer sees: the complete fragments, then the index.
    std::int64_t size() const { return m_fileBytes + m_index.size(); }

    // For the picture track (its timestamps in `timeBase`, the track's own ticks): the decode time
    // of the last key frame at or before `timestamp`, or the first at or after it; none when there is
    // none.
    std::optional<std::int64_t> keyFrameAtOrBefore(std::int64_t timestamp) const;
    std::optional<std::int64_t> keyFrameAtOrAfter(std::int64_t timestamp) const;
    // The picture track's start (its ticks) of the fragment before the one holding `pictureTimestamp`,
    // or of the first fragment when that one holds it.
    std::int64_t fragmentStartBefore(std::int64_t pictureTimestamp) const;

private:
    GrowingMovieSource() = default;
    static int readPacket(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    FragmentedMovieScan m_scan{QString()};
    int m_fd = -1;
    std::int64_t m_fileBytes = 0;
    QByteArray m_index;
    std::int64_t m_position = 0;
    AVIOContext* m_io = nullptr;
};

} // namespace Platform::Media
