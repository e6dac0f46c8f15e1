/*
 * Takes pictures and sound from producers, queues them and encodes them on one worker thread. The
 * order is create(), startWriting(), appends, markAsFinished() per input, then finishWriting().
 * Producers either poll isReadyForMoreMediaData() or register a pump, which is scheduled whenever
 * its input has room. m_mutex guards the status, queues and pumps, and is released while samples
 * are encoded and while pumps and completions run. The worker alone uses the encoder until it
 * ends; complete() then finishes or abandons the file.
 */
#include "Platform/Media/AssetWriter.h"

#include "Platform/Log.h"
#include "Platform/Media/AssetWriterEncoder.h"
#include "Platform/SerialQueue.h"

#include <QFile>

#include <cmath>

namespace Platform::Media {
namespace {

std::mutex& writerFaultMutex() {
    static std::mutex mutex;
    return mutex;
}

// One injector serves all writers in the process; an empty one injects nothing.
std::function<bool(AssetWriter::FaultPoint, std::int64_t)>& writerFaultInjector() {
    static std::function<bool(AssetWriter::FaultPoint, std::int64_t)> injector;
    return injector;
}

// The injector runs with its mutex held, so it must not call setFaultInjector() itself.
bool writerInjectedFault(AssetWriter::FaultPoint point, std::int64_t index) {
    std::lock_guard lock(writerFaultMutex());
    return writerFaultInjector() && writerFaultInjector()(point, index);
}

MediaError writerInjectedError() {
    return makeMediaError(MediaErrorCode::WriteFailed,
                          QStringLiteral("The movie file could not be written."));
}

double writerSecondsOr(MediaTime time, double fallback) {
    return time.isNumeric() ? time.seconds() : fallback;
}

} // namespace

void AssetWriter::setFaultInjector(std::function<bool(FaultPoint, std::int64_t)> injector) {
    std::lock_guard lock(writerFaultMutex());
    writerFaultInjector() = std::move(injector);
}

AssetWriter::AssetWriter(Settings settings)
    : m_settings(std::move(settings)) {
    m_video.present = m_settings.video.has_value();
    m_audio.present = m_settings.audio.has_value();
    m_video.finished = !m_video.present;
    m_audio.finished = !m_audio.present;
}

// Checks settings up front because later arithmetic relies on them: the frame duration is a
// divisor in videoQueueCapacity(), and the sample rate is a time scale in appendAudio().
std::shared_ptr<AssetWriter> AssetWriter::create(Settings settings, MediaError* error) {
    auto refuse = [&](const QString& text) -> std::shared_ptr<AssetWriter> {
        if (error)
            *error = makeMediaError(MediaErrorCode::EncodeFailed, text);
        return nullptr;
    };
    if (settings.segmentOutput) {
        // Written as a negated comparison so that NaN is refused too; "less than 0.1" would let it
        // through. The fragment interval below is tested the same way.
        if (!settings.path.isEmpty() || !settings.video || settings.fileType != FileType::mpeg4 ||
            !(settings.segmentIntervalSeconds >= 0.1) || settings.segmentIntervalSeconds > 60)
            return refuse(QStringLiteral("The movie cannot be written in segments with these settings."));
    } else if (settings.path.isEmpty()) {
        return refuse(QStringLiteral("The movie has no file to be written to."));
    }
    if (!settings.video && !settings.audio)
        return refuse(QStringLiteral("A movie needs a video or an audio track."));
    if (settings.video) {
        const VideoSettings& video = *settings.video;
        if (video.size.width() <= 0 || video.size.height() <= 0 || video.size.width() % 2 != 0 ||
            video.size.height() % 2 != 0 || video.size.width() > kMaxVideoDimension ||
            video.size.height() > kMaxVideoDimension)
            return refuse(QStringLiteral("A movie of %1 x %2 pixels cannot be written.")
                              .arg(video.size.width())
                              .arg(video.size.height()));
        if (!video.frameDuration.isNumeric() || video.frameDuration <= MediaTime::zero() ||
            video.maxKeyFrameInterval < 1 || video.timeScale < 0)
            return refuse(QStringLiteral("The movie's frame timing cannot be written."));
    }
    if (!(settings.movieFragmentIntervalSeconds >= 0) || settings.movieFragmentIntervalSeconds > 3600)
        return refuse(QStringLiteral("The movie's fragment length cannot be written."));
    if (settings.audio && (settings.audio->sampleRate < 8000 || settings.audio->sampleRate > 192000 ||
                           settings.audio->channels < 1 || settings.audio->channels > 8))
        return refuse(QStringLiteral("The movie's sound settings cannot be written."));
    // Must be owned by a shared_ptr, as schedulePumpLocked() relies on weak_from_this().
    return std::shared_ptr<AssetWriter>(new AssetWriter(std::move(settings)));
}

AssetWriter::~AssetWriter() {
    {
        std::lock_guard lock(m_mutex);
        if (m_status == Status::writing) {
            // Dropped while writing: nothing will complete the file, so it goes.
            m_status = Status::cancelled;
        }
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        // The last reference may be released on the worker itself, for instance by the completion
        // it calls. A thread cannot join itself, so it is detached and runs out.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    // No lock is needed: the worker has been joined, or this is the worker. If complete() already
    // abandoned the file, this is a second call, which abandon() has to bear.
    if (m_encoder && m_status != Status::completed)
        m_encoder->abandon(m_settings.removesFileOnFailure);
}

// Works once per writer: any status but unknown, including a cancel before the start, returns
// false.
bool AssetWriter::startWriting() {
    std::unique_lock lock(m_mutex);
    if (m_status != Status::unknown)
        return false;
    MediaError error;
    if (writerInjectedFault(FaultPoint::startWriting, 0)) {
        failLocked(writerInjectedError());
        return false;
    }
    // Opened before the thread exists, so the worker can use m_encoder without checking it.
    m_encoder = AssetWriterEncoder::open(m_settings, &error);
    if (!m_encoder) {
        failLocked(error);
        return false;
    }
    m_status = Status::writing;
    m_thread = std::thread([this] { run(); });
    // Pumps registered before the start were held back by the status and get their first call
    // here.
    schedulePumpsLocked();
    return true;
}

// Tells whether a producer should deliver more. The append methods do not ask this, so a producer
// that ignores it can grow the queues past their limits.
bool AssetWriter::readyLocked(Input input) const {
    const InputState& own = state(input);
    if (m_status != Status::writing || !own.present || own.finished || m_finishRequested)
        return false;
    if (input == Input::video && m_videoQueue.size() >= videoQueueCapacity())
        return false;
    // The sound limit counts frames, not chunks, so the chunk size does not change how many
    // seconds may wait.
    if (input == Input::audio && m_settings.audio &&
        m_queuedAudioFrames >= static_cast<std::int64_t>(kAudioQueueSeconds * m_settings.audio->sampleRate))
        return false;
    const InputState& other = state(input == Input::video ? Input::audio : Input::video);
    // Keeps the tracks close together: with video appended up to 5 s and sound up to 3.5 s, the
    // video's lead is 1.5 s. A finished input holds nothing back, or a short sound track would
    // stall the video for good. Real-time inputs are exempt.
    if (other.present && !other.finished && !m_settings.expectsMediaDataInRealTime) {
        const double lead = writerSecondsOr(own.lastAppended, 0) - writerSecondsOr(other.lastAppended, 0);
        if (lead > kMaxInputLeadSeconds)
            return false;
    }
    return true;
}

// In real time the queue must span a stretch of time, whatever the frame rate: a span of 1 s at
// 1/30 s per picture would need 30 places. The small subtraction stops a rounding error just above
// 30 from making it 31.
std::size_t AssetWriter::videoQueueCapacity() const {
    if (!m_settings.expectsMediaDataInRealTime || !m_settings.video)
        return kVideoQueueCapacity;
    const double pictures =
        std::ceil(kRealTimeVideoQueueSeconds / m_settings.video->frameDuration.seconds() - 1e-9);
    return std::max(kRealTimeVideoQueueCapacity, static_cast<std::size_t>(pictures));
}

bool AssetWriter::isReadyForMoreMediaData(Input input) const {
    std::lock_guard lock(m_mutex);
    return readyLocked(input);
}

bool AssetWriter::appendVideo(VideoSample sample) {
    std::unique_lock lock(m_mutex);
    if (m_status != Status::writing || !m_video.present || m_video.finished)
        return false;
    const bool fits =
        m_settings.video->scalesOtherSizes || (sample.width() == m_settings.video->size.width() &&
                                               sample.height() == m_settings.video->size.height());
    // An empty or ill-fitting picture fails the whole writer instead of being skipped.
    if (sample.isEmpty() || !fits) {
        failLocked(makeMediaError(MediaErrorCode::EncodeFailed,
                                  QStringLiteral("A picture of %1 x %2 does not fit a movie of %3 x %4.")
                                      .arg(sample.width())
                                      .arg(sample.height())
                                      .arg(m_settings.video->size.width())
                                      .arg(m_settings.video->size.height())));
        return false;
    }
    // Read before the sample is moved into the queue.
    m_video.lastAppended = sample.time;
    m_videoQueue.push_back(std::move(sample));
    m_wake.notify_all();
    schedulePumpLocked(Input::audio); // the sound may now be allowed further ahead
    return true;
}

bool AssetWriter::appendAudio(AudioSample sample) {
    std::unique_lock lock(m_mutex);
    if (m_status != Status::writing || !m_audio.present || m_audio.finished)
        return false;
    // Sound is measured to the end of the chunk: 1024 frames at 44100 Hz starting at 1 s count as
    // appended up to about 1.023 s.
    m_audio.lastAppended = sample.time.isNumeric()
                               ? sample.time + MediaTime(sample.frameCount(m_settings.audio->channels),
                                                         m_settings.audio->sampleRate)
                               : sample.time;
    // writeNext() subtracts the same count when it takes the chunk; the two must match or the
    // sound limit drifts.
    m_queuedAudioFrames += sample.frameCount(m_settings.audio->channels);
    m_audioQueue.push_back(std::move(sample));
    m_wake.notify_all();
    schedulePumpLocked(Input::video);
    return true;
}

void AssetWriter::markAsFinished(Input input) {
    std::lock_guard lock(m_mutex);
    // Later appends to this input are refused; samples already queued are still written.
    state(input).finished = true;
    m_wake.notify_all();
    schedulePumpsLocked(); // the other input is no longer held back by this one
}

// May be called before startWriting(); the pump then waits for it. A new pump replaces the old
// one, though a call already scheduled still runs the old block.
void AssetWriter::requestMediaDataWhenReady(Input input, std::shared_ptr<SerialQueue> queue,
                                            std::function<void()> pump) {
    std::lock_guard lock(m_mutex);
    Pump& entry = state(input).pump;
    entry.queue = std::move(queue);
    entry.block = std::move(pump);
    schedulePumpLocked(input);
}

void AssetWriter::schedulePumpsLocked() {
    schedulePumpLocked(Input::video);
    schedulePumpLocked(Input::audio);
}

// Keeps at most one call per input in flight. A call is due when the input has room, or once more
// after a failure or cancel so that the producer learns of the end.
void AssetWriter::schedulePumpLocked(Input input) {
    InputState& own = state(input);
    Pump& pump = own.pump;
    if (!pump.block || !pump.queue || pump.scheduled)
        return;
    const bool ended = m_status == Status::failed || m_status == Status::cancelled;
    const bool finalCall = ended && pump.finalCallPending;
    if (!readyLocked(input) && !finalCall)
        return;
    pump.scheduled = true;
    pump.finalCallPending = false;
    // A weak reference, so a waiting call does not keep a dropped writer alive.
    std::weak_ptr<AssetWriter> weakSelf = weak_from_this();
    std::function<void()> block = pump.block;
    // m_mutex is held here and taken again after the block, so the queue must not run the block
    // inside async().
    pump.queue->async([weakSelf, block, input] {
        // Runs without the lock, so the pump may append and query the status.
        block();
        if (auto self = weakSelf.lock()) {
            // Declared after `self`, so the mutex is released before a reference that may be the
            // last one.
            std::lock_guard lock(self->m_mutex);
            self->state(input).pump.scheduled = false;
            // Calls again for as long as the input is ready. A pump with nothing left must mark
            // its input finished, or it is called over and over.
            self->schedulePumpLocked(input);
        }
    });
}

void AssetWriter::failLocked(const MediaError& error) {
    // An ended writer keeps its first outcome, so an encoder error after a cancel does not turn it
    // into a failure.
    if (m_status == Status::failed || m_status == Status::cancelled || m_status == Status::completed)
        return;
    m_status = Status::failed;
    m_error = error;
    m_videoQueue.clear();
    m_audioQueue.clear();
    m_queuedAudioFrames = 0;
    Log::warning(QStringLiteral("[Zentu.Media]"),
                 QStringLiteral("movie writer failed: %1").arg(error.description));
    // Must come before the scheduling below, which makes the final call only if this is set.
    // Finished inputs expect nothing more and get none.
    for (Input input : {Input::video, Input::audio}) {
        if (state(input).present && !state(input).finished)
            state(input).pump.finalCallPending = true;
    }
    m_wake.notify_all();
    schedulePumpsLocked();
}

// The completion runs once the file's fate is settled: on the worker if that is still busy,
// otherwise at once on the caller's thread.
void AssetWriter::finishWriting(std::function<void()> completion) {
    std::unique_lock lock(m_mutex);
    m_video.finished = true;
    m_audio.finished = true;
    m_finishRequested = true;
    m_completion = std::move(completion);
    // The second condition covers a writer that has failed or been cancelled while its worker is
    // still abandoning the file.
    if (m_status == Status::writing || (m_thread.joinable() && !m_workerDone)) {
        // The worker completes the file (or removes it) and then calls the completion.
        m_wake.notify_all();
        return;
    }
    // Never started, or already ended: nothing to flush.
    if (m_status == Status::unknown)
        failLocked(makeMediaError(MediaErrorCode::WriteFailed, QStringLiteral("Writing never started.")));
    std::function<void()> done = std::move(m_completion);
    // Released first, as the completion may call status() or error(), which take the same mutex.
    lock.unlock();
    if (done)
        done();
}

// Returns without waiting: the worker finishes the sample in hand, then abandons the file.
// Cancelling before the start makes startWriting() return false.
void AssetWriter::cancelWriting() {
    std::lock_guard lock(m_mutex);
    if (m_status != Status::writing && m_status != Status::unknown)
        return;
    m_status = Status::cancelled;
    m_videoQueue.clear();
    m_audioQueue.clear();
    m_queuedAudioFrames = 0;
    for (Input input : {Input::video, Input::audio}) {
        if (state(input).present && !state(input).finished)
            state(input).pump.finalCallPending = true;
    }
    m_wake.notify_all();
    schedulePumpsLocked();
}

AssetWriter::Status AssetWriter::status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<MediaError> AssetWriter::error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::int64_t AssetWriter::writtenVideoFrameCount() const {
    std::lock_guard lock(m_mutex);
    return m_writtenVideoFrames;
}

std::int64_t AssetWriter::flushedFragmentCount() const {
    return m_flushedFragments.load();
}

bool AssetWriter::isFileReadable() const {
    if (status() == Status::completed)
        return true;
    // With fragments, what has been flushed can be read before the movie is complete, even after a
    // failure, provided the file was not removed.
    return m_settings.movieFragmentIntervalSeconds > 0 && m_flushedFragments.load() > 0 &&
           QFile::exists(m_settings.path);
}

void AssetWriter::run() {
    // The worker holds no reference of its own: a writer dropped while writing is cancelled by its
    // destructor, which then waits for this thread.
    m_encoder->deliverInitializationSegment(); // segmented movies: on this thread, outside the lock
    while (writeNext()) {}
    complete();
}

// Writes one sample and returns whether to go on. False means the writer has ended or everything
// queued before finishWriting() is written.
bool AssetWriter::writeNext() {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] {
        return m_status != Status::writing || !m_videoQueue.empty() || !m_audioQueue.empty() ||
               m_finishRequested;
    });
    if (m_status != Status::writing)
        return false;
    if (m_videoQueue.empty() && m_audioQueue.empty())
        return !m_finishRequested; // everything queued is written: finish
    // The earlier of the two heads first, so the muxer holds few packets back.
    bool takeVideo = !m_videoQueue.empty();
    // With a picture at 0.04 s and sound at 0.023 s the sound goes first; on a tie the picture
    // does. A time that is not numeric counts as 0.
    if (takeVideo && !m_audioQueue.empty())
        takeVideo =
            writerSecondsOr(m_videoQueue.front().time, 0) <= writerSecondsOr(m_audioQueue.front().time, 0);
    std::optional<VideoSample> video;
    std::optional<AudioSample> audio;
    std::int64_t index = 0;
    if (takeVideo) {
        video = std::move(m_videoQueue.front());
        m_videoQueue.pop_front();
        // The picture count rises only after a successful write, as writtenVideoFrameCount()
        // reports it; the sound index can advance at once.
        index = m_writtenVideoFrames;
    } else {
        audio = std::move(m_audioQueue.front());
        m_audioQueue.pop_front();
        m_queuedAudioFrames -= audio->frameCount(m_settings.audio->channels);
        index = m_writtenAudioSamples++;
    }
    // Taking the sample made room, so the producer can refill while this one is encoded.
    schedulePumpLocked(takeVideo ? Input::video : Input::audio);
    // Encoding is slow, so it runs unlocked. The sample was moved out of its queue, so a cancel
    // that clears the queues does not touch it.
    lock.unlock();

    MediaError error;
    bool written = false;
    if (video) {
        written =
            !writerInjectedFault(FaultPoint::videoFrame, index) && m_encoder->writeVideo(*video, &error);
    } else {
        written =
            !writerInjectedFault(FaultPoint::audioFrame, index) && m_encoder->writeAudio(*audio, &error);
    }
    lock.lock();
    if (!written) {
        // An injected fault leaves `error` without a description, so the stock error stands in.
        failLocked(error.description.isEmpty() ? writerInjectedError() : error);
        return false;
    }
    if (video)
        ++m_writtenVideoFrames;
    m_flushedFragments.store(m_encoder->flushedFragmentCount());
    return true;
}

void AssetWriter::complete() {
    std::unique_lock lock(m_mutex);
    if (m_status == Status::writing) {
        lock.unlock();
        MediaError error;
        // Unlocked, so the status can still be read and a cancel can still arrive.
        const bool finished = !writerInjectedFault(FaultPoint::finishWriting, 0) && m_encoder->finish(&error);
        lock.lock();
        // A cancel during finish() wins: the status stays cancelled and the file is abandoned
        // below, even if finish() succeeded.
        if (m_status == Status::writing) {
            if (finished)
                m_status = Status::completed;
            else
                failLocked(error.description.isEmpty() ? writerInjectedError() : error);
        }
    }
    if (m_status != Status::completed && m_encoder)
        m_encoder->abandon(m_settings.removesFileOnFailure);
    // Set under the same lock that reads m_finishRequested, so a later finishWriting() sees it and
    // calls its completion itself; neither side misses it or calls it twice.
    m_workerDone = true;
    // The completion is set by finishWriting(); a writer that failed or was cancelled before that
    // calls it when finishWriting() comes.
    std::function<void()> done = m_finishRequested ? std::move(m_completion) : nullptr;
    m_completion = nullptr;
    lock.unlock();
    // The completion may drop the last reference to the writer, so no member may be used after it.
    if (done)
        done();
}

} // namespace Platform::Media
