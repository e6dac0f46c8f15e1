#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace Platform::Media {

// Reads how far a fragmented QuickTime or MPEG-4 movie (an empty index, then fragments: a `moof`
// box and its `mdat`) can be read while its writer may still be adding to it. Only the boxes' heads
// and the fragments' small indexes are read on the way, never the samples; each scan goes on from
// where the last one stopped, so following a file that grows for hours costs only its new fragments.
//
// What the scan learns also serves as the movie's index: where each complete fragment starts, when
// its picture track starts, and at which times that track has key frames. A demuxer handed that
// index (fragmentIndex()) need not read every fragment before it can play and seek.
//
// One thread at a time.
class FragmentedMovieScan {
public:
    // Per track: decode-time ticks (the track's own time scale) of its fragments read so far.
    struct TrackSpan {
        std::int64_t firstPresentation = 0; // the first sample's presentation time
        std::int64_t end = 0;               // where the last complete fragment's samples end
    };
    // One complete fragment.
    struct Fragment {
        std::int64_t offset = 0;        // of its `moof` box
        std::int64_t end = 0;           // just after its `mdat` box
        std::int64_t pictureStart = -1; // the picture track's decode time at its start; -1 without
    };

    explicit FragmentedMovieScan(QString path);

    // Reads the boxes added since the last scan. False when the file cannot be read or is not a
    // fragmented movie (no `moov` first, or no fragment after it yet).
    bool scan();

    bool isFragmented() const { return m_sawFragment; }
    // The writer finished the movie: its fragment index (`mfra`) closes it.
    bool isFinished() const { return m_finished; }
    // Complete fragments read so far.
    std::int64_t fragmentCount() const { return static_cast<std::int64_t>(m_fragmentList.size()); }
    // The file offset up to which whole boxes were read.
    std::int64_t scannedBytes() const { return m_offset; }
    std::optional<TrackSpan> track(std::uint32_t trackId) const;

    // The picture track's id (0 when the movie has none), its complete fragments in file order and
    // the decode times of its key frames (samples a decoder can start at), ascending.
    std::uint32_t pictureTrackId() const { return m_pictureTrackId; }
    const std::vector<Fragment>& fragments() const { return m_fragmentList; }
    const std::vector<std::int64_t>& pictureKeyFrames() const { return m_keyFrames; }
    // The file's bytes from its start up to the end of the last complete fragment.
    std::int64_t completeBytes() const { return m_fragmentList.empty() ? 0 : m_fragmentList.back().end; }
    // A fragment index (`mfra` box) of the complete fragments, to follow completeBytes(): one random
    // access entry per fragment of the picture track at its start time. Empty without a picture
    // track or a fragment.
    QByteArray fragmentIndex() const;

private:
    struct TrackDefaults {
        std::uint32_t sampleDuration = 0;
        std::uint32_t sampleFlags = 0;
    };
    bool parseMoov(std::int64_t offset, std::int64_t size);
    bool parseMoof(const std::vector<std::uint8_t>& bytes, Fragment* fragment);

    QString m_path;
    std::int64_t m_offset = 0;
    std::vector<std::uint8_t> m_pendingMoof; // a `moof` whose `mdat` has not been read yet
    std::int64_t m_pendingMoofOffset = -1;
    bool m_sawMoov = false;
    bool m_moovParsed = false;
    std::int64_t m_moovOffset = 0;
    std::int64_t m_moovSize = 0;
    bool m_sawFragment = false;
    bool m_finished = false;
    std::uint32_t m_pictureTrackId = 0;
    std::map<std::uint32_t, TrackDefaults> m_trackDefaults; // from the `trex` boxes
    std::map<std::uint32_t, TrackSpan> m_tracks;
    std::vector<Fragment> m_fragmentList;
    std::vector<std::int64_t> m_keyFrames;
};

} // namespace Platform::Media
