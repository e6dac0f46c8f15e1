/*
 * Walks the top-level boxes of a movie file and collects its complete fragments, the time span of
 * its tracks and the key frames of its picture track. scan() drives the walk: it holds back a moof
 * until its mdat is whole, and has parseMoov run before the first parseMoof, which needs the track
 * defaults and the picture track's id. The offset and the held moof are members, so a later scan()
 * resumes where this one stopped. fragmentIndex() then builds its box from the collected tables
 * without touching the file.
 */
#include "Platform/Media/FragmentedMovieScan.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace Platform::Media {
namespace {

// Packs a four-letter name into the big-endian number found in a box head: "moov" becomes
// 0x6d6f6f76. The array has five elements because of the literal's closing null. The casts through
// uint8_t keep a negative char from spreading its sign into the higher bits.
constexpr std::uint32_t boxType(const char (&name)[5]) {
    return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16) |
           (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

// An index box is small; anything larger is not one we read.
constexpr std::int64_t kMaxIndexBoxBytes = 16 << 20;
// Bytes read at the start of each box: its head, and usually all of a fragment's index.
constexpr std::int64_t kHeadReadBytes = 2048;
// Sample flags of a fragment's track run.
constexpr std::uint32_t kSampleIsNonSync = 0x00010000;
// The low bit of a two-bit field: 1 there means the sample depends on others, while 2 (0x02000000)
// means it does not and leaves this bit clear.
constexpr std::uint32_t kSampleDependsOnOthers = 0x01000000;

// Opened without blocking: a FIFO named like a movie must not hold the reader (size() refuses it).
class ScanFile {
public:
    explicit ScanFile(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~ScanFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    ScanFile(const ScanFile&) = delete;
    ScanFile& operator=(const ScanFile&) = delete;
    bool isOpen() const { return m_fd >= 0; }
    // Gives -1 for a file that did not open and for anything but a regular file. It asks the open
    // descriptor, not the path, so the answer is about the file being read.
    std::int64_t size() const {
        struct stat info {};
        return m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;
    }
    // Fills the whole buffer or returns false; pread may deliver less than was asked, so it is
    // repeated for the rest. Reaching the end of the file early counts as failure, and the buffer
    // may then be partly filled.
    bool read(std::int64_t offset, void* buffer, std::size_t length) const {
        auto* bytes = static_cast<char*>(buffer);
        while (length > 0) {
            const ssize_t got = ::pread(m_fd, bytes, length, offset);
            if (got <= 0)
                return false;
            bytes += got;
            offset += got;
            length -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int m_fd = -1;
};

// Big-endian reading inside one box's bytes; every read past the end fails the reader.
class BoxReader {
public:
    // Does not own the bytes: the buffer must outlive this reader and the child readers made from
    // it.
    BoxReader(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size) {}
    bool ok() const { return m_ok; }
    std::size_t position() const { return m_position; }
    // Zero after a failure, which also ends any loop over child().
    std::size_t remaining() const { return m_ok ? m_size - m_position : 0; }
    // Reads up to 8 bytes, most significant first: 00 00 02 58 gives 600. After a failure it
    // returns 0 and stays failed, so a caller can read several fields and check ok() once. The
    // position never passes the size, so the subtraction cannot wrap.
    std::uint64_t number(int bytes) {
        if (!m_ok || m_size - m_position < static_cast<std::size_t>(bytes)) {
            m_ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | m_data[m_position++];
        return value;
    }
    void skip(std::size_t bytes) {
        if (!m_ok || m_size - m_position < bytes) {
            m_ok = false;
            return;
        }
        m_position += bytes;
    }
    // The next child box: its type and a reader over its body. False at the end or on a bad size.
    bool child(std::uint32_t* type, BoxReader* body) {
        // Fewer than 8 bytes left cannot hold a box head. That ends the iteration without marking
        // the reader as failed.
        if (remaining() < 8)
            return false;
        std::uint64_t size = number(4);
        *type = static_cast<std::uint32_t>(number(4));
        std::size_t head = 8;
        // Size 1 announces a 64-bit size after the type, and size 0 means the rest of the parent.
        // With 100 bytes left after the 8-byte head, size 0 becomes 108 and the body 100.
        if (size == 1) {
            size = number(8);
            head = 16;
        } else if (size == 0) {
            size = head + remaining();
        }
        // The comparison with head comes first, because size - head would wrap around for a
        // smaller size.
        if (!m_ok || size < head || size - head > remaining()) {
            m_ok = false;
            return false;
        }
        *body = BoxReader(m_data + m_position, static_cast<std::size_t>(size - head));
        // The parent moves past the whole body at once, so the next child is found however much of
        // this one the caller reads. A failure in the body's reader does not reach the parent.
        m_position += static_cast<std::size_t>(size - head);
        return true;
    }

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_position = 0;
    bool m_ok = true;
};

// Reads a range of the file into bytes, which is resized to fit. The size comes from the file, so
// it is checked against the 16 MiB limit before memory is allocated for it; an empty range is
// refused too.
bool readBox(const ScanFile& file, std::int64_t offset, std::int64_t size, std::vector<std::uint8_t>* bytes) {
    if (size <= 0 || size > kMaxIndexBoxBytes)
        return false;
    bytes->resize(static_cast<std::size_t>(size));
    return file.read(offset, bytes->data(), bytes->size());
}

} // namespace

FragmentedMovieScan::FragmentedMovieScan(QString path)
    : m_path(std::move(path)) {}

// A track has no span until a complete fragment has brought samples for it.
std::optional<FragmentedMovieScan::TrackSpan> FragmentedMovieScan::track(std::uint32_t trackId) const {
    const auto found = m_tracks.find(trackId);
    if (found == m_tracks.end())
        return std::nullopt;
    return found->second;
}

// Opens the file anew and takes its size once, so bytes added meanwhile wait for the next call.
// Leaving the loop by break means "no further for now": m_offset still points at the box that
// stopped it, and the next call starts there. The result says whether a moov and a fragment have
// been seen in any call, not whether this one found something new.
bool FragmentedMovieScan::scan() {
    ScanFile file(m_path);
    const std::int64_t fileSize = file.size();
    if (!file.isOpen() || fileSize < 0)
        return false;
    // One read gives a box's head and, for a fragment's index, usually the whole box.
    std::uint8_t head[kHeadReadBytes];
    while (!m_finished && fileSize - m_offset >= 8) {
        const auto headBytes =
            static_cast<std::size_t>(std::min<std::int64_t>(kHeadReadBytes, fileSize - m_offset));
        if (!file.read(m_offset, head, headBytes))
            break;
        std::int64_t size = (std::int64_t(head[0]) << 24) | (std::int64_t(head[1]) << 16) |
                            (std::int64_t(head[2]) << 8) | std::int64_t(head[3]);
        const std::uint32_t type = (std::uint32_t(head[4]) << 24) | (std::uint32_t(head[5]) << 16) |
                                   (std::uint32_t(head[6]) << 8) | std::uint32_t(head[7]);
        std::int64_t headSize = 8;
        // The 64-bit size takes bytes 8 to 15 of the box. If the file ends before them, the next
        // scan tries again.
        if (size == 1) {
            if (headBytes < 16)
                break;
            std::uint64_t large = 0;
            for (int i = 8; i < 16; ++i)
                large = (large << 8) | head[i];
            if (large > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                return false;
            size = static_cast<std::int64_t>(large);
            headSize = 16;
        } else if (size == 0) {
            break; // "to the end of the file": a box still being written
        }
        // Also guarantees progress: an accepted box moves m_offset on by at least 8 bytes.
        if (size < headSize)
            return false; // not a movie we can follow
        // Written as a subtraction so that a huge size cannot overflow m_offset + size. An mdat of
        // 1000000 bytes with 400000 in the file stops here, and its moof stays pending until a
        // later scan finds the rest.
        if (size > fileSize - m_offset)
            break; // not all there yet
        if (type == boxType("moov")) {
            // Read once a fragment shows the movie is fragmented: an ordinary movie's index may be
            // large, and nothing here needs it.
            m_moovOffset = m_offset + headSize;
            m_moovSize = size - headSize;
            m_sawMoov = true;
        } else if (type == boxType("moof")) {
            // Done once, at the first moof after the moov, since parseMoof relies on what it fills
            // in.
            if (m_sawMoov && !m_moovParsed) {
                if (!parseMoov(m_moovOffset, m_moovSize))
                    return false;
                m_moovParsed = true;
            }
            // A moof of 1200 bytes is already whole in head and is copied from there; one of 5000
            // bytes needs a second read.
            if (size <= static_cast<std::int64_t>(headBytes))
                m_pendingMoof.assign(head, head + size);
            else if (!readBox(file, m_offset, size, &m_pendingMoof))
                return false;
            m_pendingMoofOffset = m_offset;
        } else if (type == boxType("mdat")) {
            // An mdat with no moof pending, as in an ordinary movie, is passed over. The moof is
            // parsed only now, so the tables do not run ahead of the sample data.
            if (m_pendingMoofOffset >= 0) {
                // A fragment is complete once its sample data is all in the file.
                Fragment fragment;
                fragment.offset = m_pendingMoofOffset;
                fragment.end = m_offset + size;
                if (!parseMoof(m_pendingMoof, &fragment))
                    return false;
                m_fragmentList.push_back(fragment);
                m_sawFragment = true;
                m_pendingMoofOffset = -1;
                m_pendingMoof.clear();
            }
        } else if (type == boxType("mfra")) {
            m_finished = true;
        }
        // Boxes of other types come straight here and are skipped by their size, with their
        // contents unparsed.
        m_offset += size;
    }
    return m_sawMoov && m_sawFragment;
}

// Takes the range of the moov's body, without its head. Fills m_pictureTrackId from the trak boxes
// and m_trackDefaults from the trex boxes inside mvex. It opens the file itself; if that fails,
// the read fails too and the result is false.
bool FragmentedMovieScan::parseMoov(std::int64_t offset, std::int64_t size) {
    ScanFile file(m_path);
    std::vector<std::uint8_t> bytes;
    if (!readBox(file, offset, size, &bytes))
        return false;
    BoxReader moov(bytes.data(), bytes.size());
    std::uint32_t type = 0;
    BoxReader box(nullptr, 0);
    while (moov.child(&type, &box)) {
        if (type == boxType("trak")) {
            // The first track whose handler says pictures.
            std::uint32_t trackId = 0;
            bool pictures = false;
            std::uint32_t inner = 0;
            BoxReader child(nullptr, 0);
            while (box.child(&inner, &child)) {
                if (inner == boxType("tkhd")) {
                    const auto version = child.number(1);
                    // Version 1 stores the two times in 64 bits each, otherwise they take 32. So
                    // 19 or 11 bytes are skipped before the track id.
                    child.skip(3 + (version == 1 ? 16 : 8)); // flags, creation and modification times
                    trackId = static_cast<std::uint32_t>(child.number(4));
                } else if (inner == boxType("mdia")) {
                    BoxReader media(nullptr, 0);
                    std::uint32_t mediaType = 0;
                    while (child.child(&mediaType, &media)) {
                        if (mediaType != boxType("hdlr"))
                            continue;
                        media.skip(8); // version, flags and pre-defined
                        pictures = media.number(4) == boxType("vide");
                    }
                }
            }
            // Decided after all children are read, so tkhd and mdia may come in either order.
            // Later picture tracks do not replace the first.
            if (pictures && trackId != 0 && m_pictureTrackId == 0)
                m_pictureTrackId = trackId;
            continue;
        }
        if (type != boxType("mvex"))
            continue;
        BoxReader trex(nullptr, 0);
        std::uint32_t inner = 0;
        while (box.child(&inner, &trex)) {
            if (inner != boxType("trex"))
                continue;
            trex.skip(4); // version and flags
            const auto trackId = static_cast<std::uint32_t>(trex.number(4));
            trex.skip(4); // sample description index
            const auto duration = static_cast<std::uint32_t>(trex.number(4));
            trex.skip(4); // size
            const auto flags = static_cast<std::uint32_t>(trex.number(4));
            // A trex that is cut short is left out, so its missing fields are not stored as zeros.
            if (trex.ok())
                m_trackDefaults[trackId] = TrackDefaults{duration, flags};
        }
    }
    return moov.ok();
}

// Adds one fragment's samples to m_tracks and m_keyFrames and sets fragment->pictureStart. Within
// a traf the order matters: a trun is read only after a tfhd has named the track and a tfdt has
// given the start time.
bool FragmentedMovieScan::parseMoof(const std::vector<std::uint8_t>& bytes, Fragment* fragment) {
    BoxReader outer(bytes.data(), bytes.size());
    std::uint32_t type = 0;
    BoxReader moof(nullptr, 0);
    if (!outer.child(&type, &moof) || type != boxType("moof"))
        return false;
    BoxReader traf(nullptr, 0);
    while (moof.child(&type, &traf)) {
        if (type != boxType("traf"))
            continue;
        std::uint32_t trackId = 0;
        bool haveTrack = false;
        TrackDefaults defaults;
        std::optional<std::int64_t> baseTime;
        std::int64_t decodeTime = 0;
        std::optional<std::int64_t> firstPresentation;
        // The lowest possible value, so the first sample's end replaces it.
        std::int64_t end = std::numeric_limits<std::int64_t>::min();
        BoxReader box(nullptr, 0);
        while (traf.child(&type, &box)) {
            if (type == boxType("tfhd")) {
                box.skip(1);
                const auto flags = static_cast<std::uint32_t>(box.number(3));
                trackId = static_cast<std::uint32_t>(box.number(4));
                haveTrack = box.ok();
                const auto found = m_trackDefaults.find(trackId);
                // Starts from the movie-wide trex values; the tfhd fields below override them for
                // this fragment.
                defaults = found != m_trackDefaults.end() ? found->second : TrackDefaults{};
                // Each flag bit says that an optional field is present. The fields follow one
                // another without gaps, so even the unused ones must be skipped or the later ones
                // would be read from the wrong place.
                if (flags & 0x01)
                    box.skip(8); // base data offset
                if (flags & 0x02)
                    box.skip(4); // sample description index
                if (flags & 0x08)
                    defaults.sampleDuration = static_cast<std::uint32_t>(box.number(4));
                if (flags & 0x10)
                    box.skip(4); // default size
                if (flags & 0x20)
                    defaults.sampleFlags = static_cast<std::uint32_t>(box.number(4));
            } else if (type == boxType("tfdt")) {
                const auto version = box.number(1);
                box.skip(3);
                baseTime = static_cast<std::int64_t>(box.number(version == 1 ? 8 : 4));
                decodeTime = *baseTime;
                if (!box.ok())
                    return false;
                // The first tfdt of the picture track sets the start; a further one in the same
                // fragment leaves it alone.
                if (haveTrack && trackId == m_pictureTrackId && fragment->pictureStart < 0)
                    fragment->pictureStart = *baseTime;
            } else if (type == boxType("trun") && haveTrack && baseTime) {
                const auto version = box.number(1);
                const auto flags = static_cast<std::uint32_t>(box.number(3));
                const auto count = box.number(4);
                if (flags & 0x001)
                    box.skip(4); // data offset
                std::optional<std::uint32_t> firstFlags;
                if (flags & 0x004)
                    firstFlags = static_cast<std::uint32_t>(box.number(4));
                for (std::uint64_t i = 0; i < count && box.ok(); ++i) {
                    const std::int64_t duration =
                        (flags & 0x100) ? static_cast<std::int64_t>(box.number(4)) : defaults.sampleDuration;
                    if (flags & 0x200)
                        box.skip(4); // size
                    // Flags are chosen in rising priority: the default, the sample's own, then the
                    // run's special value for its first sample. With a default of 0x01010000 and
                    // first flags of 0x02000000, only sample 0 counts as a key frame.
                    std::uint32_t sampleFlags = defaults.sampleFlags;
                    if (flags & 0x400)
                        sampleFlags = static_cast<std::uint32_t>(box.number(4));
                    if (i == 0 && firstFlags)
                        sampleFlags = *firstFlags;
                    std::int64_t offsetToPresentation = 0;
                    if (flags & 0x800) {
                        // The raw value 0xFFFFFC00 is 4294966272 in version 0, but -1024 in later
                        // versions, where the offset is signed.
                        const auto raw = static_cast<std::uint32_t>(box.number(4));
                        offsetToPresentation =
                            version == 0 ? std::int64_t(raw) : std::int64_t(static_cast<std::int32_t>(raw));
                    }
                    if (!box.ok())
                        return false;
                    // A sample that is neither marked as not a sync sample nor as depending on others.
                    if (trackId == m_pictureTrackId &&
                        !(sampleFlags & (kSampleIsNonSync | kSampleDependsOnOthers)))
                        m_keyFrames.push_back(decodeTime);
                    // Samples are stored in decode order, so the earliest and latest presentation
                    // times must be searched for. From 9000, with durations of 1000 and offsets
                    // 1000, 2000 and 0, the presentations are 10000, 12000 and 11000: the span
                    // runs from 10000 to 13000.
                    const std::int64_t presentation = decodeTime + offsetToPresentation;
                    firstPresentation =
                        firstPresentation ? std::min(*firstPresentation, presentation) : presentation;
                    end = std::max(end, presentation + duration);
                    // Carries on across the runs of one traf, so a second trun starts where the
                    // first one ended.
                    decodeTime += duration;
                }
                if (!box.ok())
                    return false;
            }
        }
        if (!haveTrack || !firstPresentation)
            continue;
        // The first fragment with samples fixes firstPresentation; later ones can only extend the
        // end.
        auto [span, inserted] = m_tracks.try_emplace(trackId, TrackSpan{*firstPresentation, end});
        if (!inserted)
            span->second.end = std::max(span->second.end, end);
    }
    return moof.ok();
}

// Writes an mfra box holding one tfra table and a closing mfro. Fragments without a picture start
// get no entry, and no usable entry at all gives an empty result.
QByteArray FragmentedMovieScan::fragmentIndex() const {
    if (m_pictureTrackId == 0)
        return {};
    std::vector<const Fragment*> entries;
    entries.reserve(m_fragmentList.size());
    for (const Fragment& fragment : m_fragmentList)
        if (fragment.pictureStart >= 0)
            entries.push_back(&fragment);
    if (entries.empty())
        return {};
    QByteArray out;
    // Appends the lowest bytes of value, most significant first: put(600, 4) adds 00 00 02 58.
    const auto put = [&out](std::uint64_t value, int bytes) {
        for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
            out.append(static_cast<char>((value >> shift) & 0xff));
    };
    // Version 1 entries: 64-bit time and offset, then one byte each for the fragment's track run,
    // run and sample numbers.
    constexpr std::uint64_t kEntryBytes = 8 + 8 + 3;
    // The sizes are needed before anything is written, as each box begins with its own. Three
    // fragments give 24 + 3 * 19 = 81 bytes for tfra and 8 + 81 + 16 = 105 for mfra.
    const std::uint64_t tfraSize = 8 + 4 + 4 + 4 + 4 + kEntryBytes * entries.size();
    const std::uint64_t mfroSize = 16;
    const std::uint64_t mfraSize = 8 + tfraSize + mfroSize;
    // The sizes are written as 32-bit numbers, so a larger index is not built.
    if (mfraSize > std::numeric_limits<std::uint32_t>::max())
        return {};
    out.reserve(static_cast<qsizetype>(mfraSize));
    put(mfraSize, 4);
    put(boxType("mfra"), 4);
    put(tfraSize, 4);
    put(boxType("tfra"), 4);
    put(0x01000000, 4); // version 1, no flags
    put(m_pictureTrackId, 4);
    put(0, 4); // every number field one byte long
    put(entries.size(), 4);
    for (const Fragment* fragment : entries) {
        // Not negative here, since entries holds only fragments with a picture start. The offset
        // below counts from the start of the file.
        put(static_cast<std::uint64_t>(fragment->pictureStart), 8);
        put(static_cast<std::uint64_t>(fragment->offset), 8);
        put(1, 1);
        put(1, 1);
        put(1, 1);
    }
    put(mfroSize, 4);
    put(boxType("mfro"), 4);
    put(0, 4);
    // Repeats the size of the whole mfra as its last four bytes, so a reader at the end of the
    // file can find the beginning: with 105, it steps back 105 bytes.
    put(mfraSize, 4);
    return out;
}

} // namespace Platform::Media
