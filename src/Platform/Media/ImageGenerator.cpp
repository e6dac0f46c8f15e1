/*
 * Produces still pictures from a video on a queue of its own. generateImage() records the
 * request's settings and the current cancel epoch, looks for a frame that a player already shows,
 * and queues the rest. The job converts that frame or opens the file at first need and seeks in
 * it, then answers waiters through the shared State and posts the completion to the main thread.
 * Cancelling is cooperative: a flag per request and an epoch for the whole generator are checked
 * before decoding, handed to the reader's seek, and checked again before the completion runs.
 */
#include "Platform/Media/ImageGenerator.h"

#include "Platform/Log.h"
#include "Platform/Media/FrameRenderer.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/VideoTrackReader.h"
#include "Platform/SerialQueue.h"

#include <atomic>
#include <vector>

namespace Platform::Media {

// Shared by the caller's request and the queued job. The mutex guards finished and result, while
// cancelled is atomic so the decoder can poll it without locking.
struct ImageRequest::State {
    std::atomic<bool> cancelled{false};
    mutable std::mutex mutex;
    mutable std::condition_variable done;
    bool finished = false;
    std::optional<GeneratedImage> result;
};

// Sets a flag and returns at once. A thread in wait() is released when the job notices the flag
// and finishes, or when the generator is destroyed.
void ImageRequest::cancel() {
    if (m_state)
        m_state->cancelled.store(true);
}

bool ImageRequest::isCancelled() const {
    return m_state && m_state->cancelled.load();
}

// Blocks until finish() has run and may be called more than once, since the result is copied out.
// A request without state returns nothing at once.
std::optional<GeneratedImage> ImageRequest::wait() const {
    if (!m_state)
        return std::nullopt;
    std::unique_lock lock(m_state->mutex);
    // The condition covers a result that arrived before the wait began as well as spurious
    // wakeups.
    m_state->done.wait(lock, [&] { return m_state->finished; });
    return m_state->result;
}

// Lives as long as queued work refers to it; the reader is touched only on the queue's thread.
struct ImageGenerator::Worker {
    explicit Worker(MediaLocation where)
        : location(std::move(where))
        , queue(std::make_unique<SerialQueue>(QStringLiteral("Zentu image generator"))) {}

    MediaLocation location;
    std::shared_ptr<MediaAsset> asset;
    std::unique_ptr<SerialQueue> queue;
    std::unique_ptr<VideoTrackReader> reader;
    FrameRenderer renderer;
    std::optional<MediaTrack> track;
    bool openFailed = false;
    std::atomic<std::uint64_t> cancelEpoch{0};
    // Requests not yet answered, so a generator going away can release their waiters.
    std::mutex pendingMutex;
    // Weak references, so a request nobody refers to any more costs no memory for its picture;
    // generateImage() clears out the expired ones.
    std::vector<std::weak_ptr<ImageRequest::State>> pending;

    // The first answer stands. The destructor can therefore run this over its whole list without
    // overwriting results already delivered.
    static void finish(const std::shared_ptr<ImageRequest::State>& state,
                       std::optional<GeneratedImage> result) {
        {
            std::lock_guard lock(state->mutex);
            if (state->finished)
                return;
            state->result = std::move(result);
            state->finished = true;
        }
        state->done.notify_all();
    }

    // Opens the reader at the first request that needs decoding and keeps it for later ones. A
    // failure is remembered too, so a broken file is tried and logged once, not for each picture.
    bool ensureOpen() {
        if (reader)
            return true;
        if (openFailed)
            return false;
        // An asset still loading is not waited for: the location is loaded again here,
        // synchronously, on the queue's thread.
        if (!asset || asset->status() == MediaAsset::Status::Loading)
            asset = MediaAsset::loadSync(location);
        track = asset->firstVideoTrack();
        MediaError error;
        if (asset->status() == MediaAsset::Status::Loaded && track && track->isDecodable) {
            const MediaTime origin = MediaTime::fromSeconds(asset->originSeconds(), 1000000);
            constexpr int kThreads = VideoTrackReader::kBurstThreads;
            // The container the asset's probe opened, when it kept it: the file is not opened twice.
            if (auto input = asset->takeOpenedInput())
                reader = VideoTrackReader::open(std::move(input), track->trackId, origin, kThreads, &error);
            else
                reader = VideoTrackReader::open(location, track->trackId, origin, kThreads, &error);
        }
        if (!reader) {
            openFailed = true;
            Log::warning("[Zentu.Media]",
                         QStringLiteral("no pictures from %1: %2")
                             .arg(Log::redactedUrl(location.url()),
                                  track ? error.description : QStringLiteral("no video track")));
        }
        return reader != nullptr;
    }

    std::optional<GeneratedImage> generate(MediaTime time, SeekTolerance tolerance, QSize maximumSize,
                                           const std::function<bool()>& cancelled) {
        if (!ensureOpen())
            return std::nullopt;
        MediaError error;
        auto decoded = reader->seek(time, tolerance, snapFor(time), cancelled, &error);
        if (!decoded)
            return std::nullopt;
        // The picture carries the time of the frame found, which may differ from the time asked
        // for. The track is set whenever ensureOpen() succeeds.
        return picture(decoded->frame, decoded->time, *track, maximumSize);
    }

    // `frame` upright, at most `maximumSize`.
    std::optional<GeneratedImage> picture(const SharedFrame& frame, MediaTime time, const MediaTrack& ofTrack,
                                          QSize maximumSize) {
        QSize size = ofTrack.uprightSize();
        // Pictures are shrunk but not enlarged: 1920x1080 within 640x640 becomes 640x360, and
        // within 4000x4000 it stays as it is. An empty maximum means no limit.
        if (!maximumSize.isEmpty() &&
            (size.width() > maximumSize.width() || size.height() > maximumSize.height()))
            size = size.scaled(maximumSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        // Runs on the queue's thread for shown and decoded frames alike, which keeps the renderer
        // to one thread.
        QImage image =
            renderer.convert(frame.get(), size, FrameRenderer::orientationOf(ofTrack.preferredTransform),
                             FrameRenderer::Quality::High);
        if (image.isNull())
            return std::nullopt;
        return GeneratedImage{std::move(image), time};
    }

    // Half a tick of the caller's time scale: a time rounded to 1/600 s still finds its frame.
    static MediaTime snapFor(MediaTime time) {
        // A time in 1/600 s gets a snap of 1/1200 s. The limit keeps the doubled scale at
        // 1000000000 or less, within a signed 32-bit number; beyond it, and for non-numeric times,
        // there is no snap.
        return time.isNumeric() && time.timeScale() <= 500000000 ? MediaTime(1, time.timeScale() * 2)
                                                                 : MediaTime::zero();
    }
};

ImageGenerator::ImageGenerator(const QUrl& fileUrl)
    : m_worker(std::make_shared<Worker>(MediaLocation::localFile(fileUrl))) {}

// The location is read before the body moves the asset away. A null asset leaves an empty
// location.
ImageGenerator::ImageGenerator(std::shared_ptr<MediaAsset> asset)
    : m_worker(std::make_shared<Worker>(asset ? asset->location() : MediaLocation())) {
    m_worker->asset = std::move(asset);
}

// The order matters: cancelling shortens the running decode, stopping ends the jobs that use the
// Worker through a raw pointer, and then the requests whose jobs were dropped are answered with
// nothing, so their waiters do not hang.
ImageGenerator::~ImageGenerator() {
    cancelAllRequests(); // a request being decoded notices between frames
    // The queue finishes the running request and drops the rest; its thread joins here.
    m_worker->queue->stop();
    std::lock_guard lock(m_worker->pendingMutex);
    for (const auto& weak : m_worker->pending)
        if (auto state = weak.lock())
            Worker::finish(state, std::nullopt);
}

// Uses the same snap as generateImage(), so a true answer means that a zero-tolerance request made
// now would find the picture without decoding.
bool ImageGenerator::isShownByAPlayer(const QUrl& fileUrl, MediaTime time) {
    return fileUrl.isLocalFile() &&
           Player::shownPicture(fileUrl.toLocalFile(), time, Worker::snapFor(time)).has_value();
}

// Requests remember the epoch they were made in. Raising it from 3 to 4 cancels those made at 3,
// while later ones carry 4 and run normally.
void ImageGenerator::cancelAllRequests() {
    m_worker->cancelEpoch.fetch_add(1);
}

// Tolerances and maximum size are copied now, so changing them later affects later requests alone.
// The completion runs on the main thread, with an empty result if no picture could be made, and
// not at all once the request is cancelled or the generator is gone.
ImageRequest ImageGenerator::generateImage(MediaTime time, Completion completion) {
    auto state = std::make_shared<ImageRequest::State>();
    const std::uint64_t epoch = m_worker->cancelEpoch.load();
    const SeekTolerance tolerance{m_toleranceBefore, m_toleranceAfter};
    const QSize maximumSize = m_maximumSize;
    std::weak_ptr<Worker> weakWorker = m_worker;
    Worker* worker = m_worker.get();
    // The frame a player shows already: only its conversion is left (on the worker, as usual).
    std::optional<Player::ShownPicture> shown;
    // A caller that allows some tolerance goes through the reader instead. A hit here also spares
    // opening the file.
    if (tolerance.isZero() && m_worker->location.url().isLocalFile())
        shown = Player::shownPicture(m_worker->location.url().toLocalFile(), time, Worker::snapFor(time));
    {
        std::lock_guard lock(m_worker->pendingMutex);
        std::erase_if(m_worker->pending, [](const auto& weak) { return weak.expired(); });
        // Registered before it is queued, so the destructor can find the request even if its job
        // never starts.
        m_worker->pending.push_back(state);
    }
    // The raw pointer serves the job itself, which ends before the Worker does. The weak one is
    // for the main-thread step, which can run after the generator is gone.
    m_worker->queue->async([worker, weakWorker, state, epoch, time, tolerance, maximumSize, completion,
                            shown = std::move(shown)] {
        auto cancelled = [worker, state, epoch] {
            return state->cancelled.load() || worker->cancelEpoch.load() != epoch;
        };
        std::optional<GeneratedImage> result;
        if (!cancelled())
            result = shown ? worker->picture(shown->decoded, shown->sourceTime, shown->track, maximumSize)
                           : worker->generate(time, tolerance, maximumSize, cancelled);
        // Comes before the cancellation check, so that waiters are released for cancelled requests
        // too.
        Worker::finish(state, result);
        if (cancelled())
            return;
        runOnMain([weakWorker, state, epoch, result = std::move(result), completion] {
            const auto alive = weakWorker.lock();
            // Asked again because the request may have been cancelled, or the generator destroyed,
            // while this step waited for the main thread.
            if (!alive || state->cancelled.load() || alive->cancelEpoch.load() != epoch)
                return;
            if (completion)
                completion(result);
        });
    });
    return ImageRequest(state);
}

} // namespace Platform::Media
