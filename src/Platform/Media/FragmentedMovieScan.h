#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace Platform::Media {

// Reads how far a fragmented QuickTime or MPEG-4 movie (an empty index, then fragments: a `moof`
// box and its `mdat`) can be read while its writer may still be adding to it. Only the boxes' heads
// are read on the way, and the index of the last complete fragment; each scan goes on from where
// the last one stopped, so following a file that grows for hours costs only its new fragments.
//
// One thread at a time.
class FragmentedMovieScan {
public:
    // Per track: decode-time ticks (the track's own time scale) of its fragments read so far.
    struct TrackSpan {
        std::int64_t firstPresentation = 0; // the first sample's presentation time
        std::int64_t end = 0;               // where the last complete fragment's samples end
    };

    explicit FragmentedMovieScan(QString path);

    // Reads the boxes added since the last scan. False when the file cannot be read or is not a
    // fragmented movie (no `moov` first, or no fragment after it yet).
    bool scan();

    bool isFragmented() const { return m_sawFragment; }
    // The writer finished the movie: its fragment index (`mfra`) closes it.
    bool isFinished() const { return m_finished; }
    // Complete fragments read so far.
    std::int64_t fragmentCount() const { return m_fragments; }
    // The file offset up to which whole boxes were read.
    std::int64_t scannedBytes() const { return m_offset; }
    std::optional<TrackSpan> track(std::uint32_t trackId) const;

private:
    struct Defaults {
        std::uint32_t sampleDuration = 0;
    };
    bool parseMoov(std::int64_t offset, std::int64_t size);
    bool parseMoof(std::int64_t offset, std::int64_t size);

    QString m_path;
    std::int64_t m_offset = 0;
    std::int64_t m_pendingMoof = -1; // a `moof` whose `mdat` has not been read yet
    std::int64_t m_pendingMoofSize = 0;
    bool m_sawMoov = false;
    bool m_sawFragment = false;
    bool m_finished = false;
    std::int64_t m_fragments = 0;
    std::map<std::uint32_t, Defaults> m_trackDefaults; // from the `trex` boxes
    std::map<std::uint32_t, TrackSpan> m_tracks;
};

} // namespace Platform::Media
