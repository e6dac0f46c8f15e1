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

constexpr std::uint32_t boxType(const char (&name)[5]) {
    return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16) |
           (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

// An index box is small; anything larger is not one we read.
constexpr std::int64_t kMaxIndexBoxBytes = 16 << 20;

// Opened without blocking: a FIFO named like a movie must not hold the reader (size() refuses it).
class ScanFile {
public:
    explicit ScanFile(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~ScanFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ScanFile(const ScanFile&) = delete;
    ScanFile& operator=(const ScanFile&) = delete;
    bool isOpen() const { return m_fd >= 0; }
    std::int64_t size() const {
        struct stat info {};
        return m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;
    }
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
    BoxReader(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size) {}
    bool ok() const { return m_ok; }
    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_ok ? m_size - m_position : 0; }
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
        if (remaining() < 8)
            return false;
        std::uint64_t size = number(4);
        *type = static_cast<std::uint32_t>(number(4));
        std::size_t head = 8;
        if (size == 1) {
            size = number(8);
            head = 16;
        } else if (size == 0) {
            size = head + remaining();
        }
        if (!m_ok || size < head || size - head > remaining()) {
            m_ok = false;
            return false;
        }
        *body = BoxReader(m_data + m_position, static_cast<std::size_t>(size - head));
        m_position += static_cast<std::size_t>(size - head);
        return true;
    }

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_position = 0;
    bool m_ok = true;
};

bool readBox(const ScanFile& file, std::int64_t offset, std::int64_t size, std::vector<std::uint8_t>* bytes) {
    if (size <= 0 || size > kMaxIndexBoxBytes)
        return false;
    bytes->resize(static_cast<std::size_t>(size));
    return file.read(offset, bytes->data(), bytes->size());
}

} // namespace

FragmentedMovieScan::FragmentedMovieScan(QString path)
    : m_path(std::move(path)) {}

std::optional<FragmentedMovieScan::TrackSpan> FragmentedMovieScan::track(std::uint32_t trackId) const {
    const auto found = m_tracks.find(trackId);
    if (found == m_tracks.end())
        return std::nullopt;
    return found->second;
}

bool FragmentedMovieScan::scan() {
    ScanFile file(m_path);
    const std::int64_t fileSize = file.size();
    if (!file.isOpen() || fileSize < 0)
        return false;
    std::int64_t lastComplete = -1;
    std::int64_t lastCompleteSize = 0;
    bool firstFragmentPending = m_fragments == 0;
    while (!m_finished && fileSize - m_offset >= 8) {
        std::uint8_t head[16];
        if (!file.read(m_offset, head, 8))
            break;
        std::int64_t size = (std::int64_t(head[0]) << 24) | (std::int64_t(head[1]) << 16) |
                            (std::int64_t(head[2]) << 8) | std::int64_t(head[3]);
        const std::uint32_t type = (std::uint32_t(head[4]) << 24) | (std::uint32_t(head[5]) << 16) |
                                   (std::uint32_t(head[6]) << 8) | std::uint32_t(head[7]);
        std::int64_t headSize = 8;
        if (size == 1) {
            if (fileSize - m_offset < 16 || !file.read(m_offset + 8, head + 8, 8))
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
        if (size < headSize)
            return false; // not a movie we can follow
        if (size > fileSize - m_offset)
            break; // not all there yet
        if (type == boxType("moov")) {
            if (!parseMoov(m_offset + headSize, size - headSize))
                return false;
            m_sawMoov = true;
        } else if (type == boxType("moof")) {
            m_pendingMoof = m_offset;
            m_pendingMoofSize = size;
        } else if (type == boxType("mdat")) {
            if (m_pendingMoof >= 0) {
                // A fragment is complete once its sample data is all in the file.
                ++m_fragments;
                m_sawFragment = true;
                if (firstFragmentPending) {
                    firstFragmentPending = false;
                    if (!parseMoof(m_pendingMoof, m_pendingMoofSize))
                        return false;
                }
                lastComplete = m_pendingMoof;
                lastCompleteSize = m_pendingMoofSize;
                m_pendingMoof = -1;
            }
        } else if (type == boxType("mfra")) {
            m_finished = true;
        }
        m_offset += size;
    }
    if (lastComplete >= 0 && !parseMoof(lastComplete, lastCompleteSize))
        return false;
    return m_sawMoov && m_sawFragment;
}

bool FragmentedMovieScan::parseMoov(std::int64_t offset, std::int64_t size) {
    ScanFile file(m_path);
    std::vector<std::uint8_t> bytes;
    if (!readBox(file, offset, size, &bytes))
        return false;
    BoxReader moov(bytes.data(), bytes.size());
    std::uint32_t type = 0;
    BoxReader box(nullptr, 0);
    while (moov.child(&type, &box)) {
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
            if (trex.ok())
                m_trackDefaults[trackId].sampleDuration = duration;
        }
    }
    return moov.ok();
}

bool FragmentedMovieScan::parseMoof(std::int64_t offset, std::int64_t size) {
    ScanFile file(m_path);
    std::vector<std::uint8_t> bytes;
    if (!readBox(file, offset, size, &bytes))
        return false;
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
        std::uint32_t defaultDuration = 0;
        std::optional<std::int64_t> baseTime;
        std::int64_t decodeTime = 0;
        std::optional<std::int64_t> firstPresentation;
        std::int64_t end = std::numeric_limits<std::int64_t>::min();
        BoxReader box(nullptr, 0);
        while (traf.child(&type, &box)) {
            if (type == boxType("tfhd")) {
                box.skip(1);
                const auto flags = static_cast<std::uint32_t>(box.number(3));
                trackId = static_cast<std::uint32_t>(box.number(4));
                haveTrack = box.ok();
                const auto found = m_trackDefaults.find(trackId);
                defaultDuration = found != m_trackDefaults.end() ? found->second.sampleDuration : 0;
                if (flags & 0x01)
                    box.skip(8); // base data offset
                if (flags & 0x02)
                    box.skip(4); // sample description index
                if (flags & 0x08)
                    defaultDuration = static_cast<std::uint32_t>(box.number(4));
            } else if (type == boxType("tfdt")) {
                const auto version = box.number(1);
                box.skip(3);
                baseTime = static_cast<std::int64_t>(box.number(version == 1 ? 8 : 4));
                decodeTime = *baseTime;
                if (!box.ok())
                    return false;
            } else if (type == boxType("trun") && haveTrack && baseTime) {
                const auto version = box.number(1);
                const auto flags = static_cast<std::uint32_t>(box.number(3));
                const auto count = box.number(4);
                if (flags & 0x001)
                    box.skip(4); // data offset
                if (flags & 0x004)
                    box.skip(4); // first sample's flags
                for (std::uint64_t i = 0; i < count && box.ok(); ++i) {
                    const std::int64_t duration =
                        (flags & 0x100) ? static_cast<std::int64_t>(box.number(4)) : defaultDuration;
                    if (flags & 0x200)
                        box.skip(4); // size
                    if (flags & 0x400)
                        box.skip(4); // flags
                    std::int64_t offsetToPresentation = 0;
                    if (flags & 0x800) {
                        const auto raw = static_cast<std::uint32_t>(box.number(4));
                        offsetToPresentation =
                            version == 0 ? std::int64_t(raw) : std::int64_t(static_cast<std::int32_t>(raw));
                    }
                    if (!box.ok())
                        return false;
                    const std::int64_t presentation = decodeTime + offsetToPresentation;
                    firstPresentation =
                        firstPresentation ? std::min(*firstPresentation, presentation) : presentation;
                    end = std::max(end, presentation + duration);
                    decodeTime += duration;
                }
                if (!box.ok())
                    return false;
            }
        }
        if (!haveTrack || !firstPresentation)
            continue;
        auto [span, inserted] = m_tracks.try_emplace(trackId, TrackSpan{*firstPresentation, end});
        if (!inserted)
            span->second.end = std::max(span->second.end, end);
    }
    return moof.ok();
}

} // namespace Platform::Media
