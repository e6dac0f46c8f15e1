/*
 * Presents the complete part of a movie still being recorded, followed by an index built in
 * memory, as one seekable input for FFmpeg. open() continues the scan kept for the path, copies it
 * into the new source and then opens its own descriptor and AVIO context. From there readPacket()
 * and seek() work on that copy and on m_position, so fragments added later stay invisible until
 * the file is opened again. The key frame and fragment lookups answer from the same copied scan.
 * Kept scans are shared by the whole process under two locks, taken in a fixed order.
 */
#include "Platform/Media/GrowingMovieSource.h"

#include <QFile>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace Platform::Media {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// Scans kept for files opened lately: a live recording, its review and a few more.
constexpr std::size_t kKeptScans = 8;
// The bytes that tell one file from another under the same name and inode (an inode is reused once
// a file is deleted): a recording's header, with its creation time.
constexpr qint64 kIdentityBytes = 4096;

struct KeptScan {
    std::mutex mutex; // guards everything below
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray head; // the file's first bytes when the scan began
    // Read and written under g_keptMutex, unlike the other fields, so that finding the oldest
    // entry need not lock each scan.
    std::uint64_t lastUse = 0;
    FragmentedMovieScan scan{QString()};
};

// Never destroyed: an asset still loading on its own thread may open a movie while the program's
// statics are torn down at exit.
std::mutex& g_keptMutex = *new std::mutex; // guards g_kept and g_useCounter
std::map<QString, std::shared_ptr<KeptScan>>& g_kept = *new std::map<QString, std::shared_ptr<KeptScan>>;
std::uint64_t g_useCounter = 0;

// Finds or creates the entry for a path and marks it the latest used. A ninth path drops the one
// unused for longest; the new entry has the highest counter, so it cannot be the one dropped. A
// caller still working on a dropped scan keeps it alive through its own shared pointer.
std::shared_ptr<KeptScan> keptScanFor(const QString& path) {
    std::lock_guard lock(g_keptMutex);
    auto& entry = g_kept[path];
    if (!entry)
        entry = std::make_shared<KeptScan>();
    entry->lastUse = ++g_useCounter;
    while (g_kept.size() > kKeptScans) {
        auto oldest = std::min_element(g_kept.begin(), g_kept.end(), [](const auto& a, const auto& b) {
            return a.second->lastUse < b.second->lastUse;
        });
        g_kept.erase(oldest);
    }
    return entry;
}

void forgetKeptScan(const QString& path) {
    std::lock_guard lock(g_keptMutex);
    g_kept.erase(path);
}

} // namespace

void GrowingMovieSource::forgetKeptScans() {
    std::lock_guard lock(g_keptMutex);
    g_kept.clear();
}

std::unique_ptr<GrowingMovieSource> GrowingMovieSource::open(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    std::unique_ptr<GrowingMovieSource> source(new GrowingMovieSource());
    {
        // keptScanFor() has released g_keptMutex before the scan's own mutex is taken, and
        // forgetKeptScan() takes g_keptMutex while that mutex is held. Locking a scan under
        // g_keptMutex would reverse the order and could deadlock.
        const std::shared_ptr<KeptScan> kept = keptScanFor(path);
        std::lock_guard lock(kept->mutex);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return nullptr;
        // The kept head may be shorter than this one: a scan begun when the file had 1000 bytes
        // still matches if the 4096 bytes read now start with those 1000.
        const QByteArray head = file.read(kIdentityBytes);
        // Another file under the same name, or one cut shorter: read it from its start.
        if (kept->device != info.st_dev || kept->inode != info.st_ino || kept->head.isEmpty() ||
            !head.startsWith(kept->head) ||
            kept->scan.scannedBytes() > static_cast<std::int64_t>(info.st_size)) {
            kept->scan = FragmentedMovieScan(path);
            kept->device = info.st_dev;
            kept->inode = info.st_ino;
            kept->head = head;
        }
        // scan() must run first, since the two questions after it are about what it found.
        const bool growing =
            kept->scan.scan() && !kept->scan.isFinished() && kept->scan.pictureTrackId() != 0;
        if (!growing) {
            // This may drop the map's reference, but kept still owns the scan, and the lock,
            // declared after it, is released before it goes.
            forgetKeptScan(path);
            return nullptr;
        }
        // The copy lets reads and lookups go on without the lock, while a later open() of the same
        // path carries the kept scan further.
        source->m_scan = kept->scan;
    }
    source->m_index = source->m_scan.fragmentIndex();
    source->m_fileBytes = source->m_scan.completeBytes();
    if (source->m_index.isEmpty() || source->m_fileBytes <= 0)
        return nullptr;
    source->m_fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    if (source->m_fd < 0)
        return nullptr;
    // FFmpeg may replace this buffer with another, so it has to come from av_malloc. It is freed
    // here if no context takes it; the early returns leave the descriptor to the destructor.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer)
        return nullptr;
    // The context keeps this raw pointer for its callbacks. Moving the unique_ptr is fine, as the
    // object itself stays where it is.
    source->m_io = avio_alloc_context(buffer, kIoBufferBytes, 0, source.get(),
                                      &GrowingMovieSource::readPacket, nullptr, &GrowingMovieSource::seek);
    if (!source->m_io) {
        av_free(buffer);
        return nullptr;
    }
    return source;
}

GrowingMovieSource::~GrowingMovieSource() {
    if (m_io) {
        // avio_context_free() leaves the buffer alone, so it is freed first, through the context,
        // which knows the current one.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

// A call serves the file part or the index, not both. With 1000 file bytes, a 200 byte index and a
// position of 900, a request for 300 yields 100 bytes from the file; the next one yields the 200
// of the index, and then comes the end.
int GrowingMovieSource::readPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<GrowingMovieSource*>(opaque);
    if (size <= 0)
        return 0;
    if (self->m_position >= self->size())
        return AVERROR_EOF;
    if (self->m_position < self->m_fileBytes) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(size, self->m_fileBytes - self->m_position));
        const ssize_t got = ::pread(self->m_fd, buffer, wanted, self->m_position);
        if (got < 0)
            return AVERROR(errno);
        if (got == 0)
            return AVERROR_EOF; // the file was cut shorter under us
        self->m_position += got;
        return static_cast<int>(got);
    }
    const std::int64_t at = self->m_position - self->m_fileBytes;
    const int count = static_cast<int>(std::min<std::int64_t>(size, self->m_index.size() - at));
    std::memcpy(buffer, self->m_index.constData() + at, static_cast<std::size_t>(count));
    self->m_position += count;
    return count;
}

std::int64_t GrowingMovieSource::seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<GrowingMovieSource*>(opaque);
    std::int64_t target = 0;
    // The force flag may be combined with the others and changes nothing here. A size query leaves
    // the position as it is.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return self->size();
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = self->m_position + offset;
        break;
    case SEEK_END:
        target = self->size() + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    // A position past the end is accepted, and the next read reports the end of the file.
    self->m_position = target;
    return target;
}

// With key frames at 0, 100 and 200, a time of 100 gives 100 and 99 gives 0. Both lookups are
// binary searches and need the list in ascending order.
std::optional<std::int64_t> GrowingMovieSource::keyFrameAtOrBefore(std::int64_t timestamp) const {
    const auto& keys = m_scan.pictureKeyFrames();
    auto after = std::upper_bound(keys.begin(), keys.end(), timestamp);
    if (after == keys.begin())
        return std::nullopt;
    return *std::prev(after);
}

std::optional<std::int64_t> GrowingMovieSource::keyFrameAtOrAfter(std::int64_t timestamp) const {
    const auto& keys = m_scan.pictureKeyFrames();
    auto found = std::lower_bound(keys.begin(), keys.end(), timestamp);
    if (found == keys.end())
        return std::nullopt;
    return *found;
}

// With fragments starting at 0, 100, 200 and 300, a time of 250 lies in the one at 200 and gives
// 100, while 50 lies in the first and gives 0. Negative starts are raised to 0, and without
// fragments the time comes back unchanged.
std::int64_t GrowingMovieSource::fragmentStartBefore(std::int64_t pictureTimestamp) const {
    const auto& fragments = m_scan.fragments();
    auto holding = std::upper_bound(fragments.begin(), fragments.end(), pictureTimestamp,
                                    [](std::int64_t time, const FragmentedMovieScan::Fragment& fragment) {
                                        return time < fragment.pictureStart;
                                    });
    // The time lies before the first fragment, or there are none.
    if (holding == fragments.begin())
        return fragments.empty() ? pictureTimestamp
                                 : std::max<std::int64_t>(fragments.front().pictureStart, 0);
    // holding is one past the fragment with the time; stepping back once makes it that fragment,
    // so the return below reads the one before.
    if (std::prev(holding) != fragments.begin())
        --holding;
    return std::max<std::int64_t>(std::prev(holding)->pictureStart, 0);
}

} // namespace Platform::Media
