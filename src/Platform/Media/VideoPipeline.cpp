#include "Platform/Media/VideoPipeline.h"

#include "Platform/Log.h"

#include <QFileInfo>

#include <algorithm>

namespace Platform::Media {
namespace {

constexpr std::size_t kOpenReaders = 3;
// How long after the last seek the frames kept for scrubbing back stay (VideoTrackReader).
constexpr auto kKeepRunAfterSeek = std::chrono::seconds(1);
// How far back of the frame shown an exact seek still continues a backward scrub or step.
const MediaTime kScrubBackReach(2, 1);

} // namespace

VideoPipeline::VideoPipeline(std::shared_ptr<const PlaybackTimeline> timeline, QSize outputHint,
                             std::function<void()> framesAvailable)
    : m_timeline(std::move(timeline))
    , m_framesAvailable(std::move(framesAvailable))
    , m_outputHint(outputHint) {}

std::shared_ptr<VideoPipeline> VideoPipeline::start(std::shared_ptr<const PlaybackTimeline> timeline,
                                                    QSize outputHint, std::function<void()> framesAvailable) {
    std::shared_ptr<VideoPipeline> pipeline(
        new VideoPipeline(std::move(timeline), outputHint, std::move(framesAvailable)));
    pipeline->m_thread = std::thread([pipeline]() mutable {
        pipeline->run();
        {
            std::lock_guard lock(pipeline->m_mutex);
            pipeline->m_finished = true;
        }
        pipeline->m_done.notify_all();
        pipeline.reset(); // may be the last reference: then the pipeline ends here, on its own thread
    });
    return pipeline;
}

VideoPipeline::~VideoPipeline() {
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            stop();
    }
}

void VideoPipeline::stop() {
    std::unique_lock lock(m_mutex);
    m_stopping.store(true);
    for (auto& [key, reader] : m_readers)
        reader->cancel();
    m_wake.notify_all();
    const bool finished =
        m_done.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [&] { return m_finished; });
    lock.unlock();
    if (!m_thread.joinable())
        return;
    if (finished) {
        m_thread.join();
    } else {
        Log::warning("[Zentu.Media]",
                     QStringLiteral("the video reader is stuck (a vanished disk?); leaving it behind"));
        m_thread.detach();
    }
}

void VideoPipeline::seek(std::uint64_t generation, MediaTime target, SeekTolerance tolerance, MediaTime snap,
                         bool frameStep) {
    {
        std::lock_guard lock(m_mutex);
        m_pendingSeek = SeekCommand{generation, target, tolerance, snap, frameStep};
        m_seekPending.store(true);
        m_generation = generation;
        m_queue.clear();
        m_producing = false;
    }
    m_wake.notify_all();
}

void VideoPipeline::setPlaybackRate(double rate) {
    if (rate > 0)
        m_playbackRate.store(rate);
}

void VideoPipeline::setOutputHint(QSize hint) {
    std::lock_guard lock(m_mutex);
    m_outputHint = hint;
}

std::optional<VideoPipeline::Entry> VideoPipeline::peek(std::uint64_t generation) {
    std::lock_guard lock(m_mutex);
    while (!m_queue.empty() && m_queue.front().generation != generation)
        m_queue.pop_front();
    if (m_queue.empty())
        return std::nullopt;
    return m_queue.front();
}

std::optional<VideoPipeline::Entry> VideoPipeline::pop(std::uint64_t generation) {
    std::optional<Entry> entry;
    {
        std::lock_guard lock(m_mutex);
        while (!m_queue.empty() && m_queue.front().generation != generation)
            m_queue.pop_front();
        if (m_queue.empty())
            return std::nullopt;
        entry = std::move(m_queue.front());
        m_queue.pop_front();
    }
    m_wake.notify_all(); // room for the worker
    return entry;
}

void VideoPipeline::recycle(SharedFrame picture) {
    if (!picture)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_recycled.push_back(std::move(picture));
    }
    m_wake.notify_all();
}

std::size_t VideoPipeline::queuedCount() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

bool VideoPipeline::cancelled() const {
    return m_stopping.load() || m_seekPending.load();
}

void VideoPipeline::run() {
    // Decoding runs at the main thread's priority (the decoder's own threads are made from this
    // one and inherit it): below it, any other busy program of normal priority on the machine would
    // take the decoder's time first and playback would fall behind.
    while (true) {
        if (m_runsKeptUntil && std::chrono::steady_clock::now() >= *m_runsKeptUntil)
            releaseDecodedRuns();
        std::unique_lock lock(m_mutex);
        const auto hasWork = [&] {
            return m_stopping.load() || m_pendingSeek.has_value() || !m_recycled.empty() ||
                   (m_producing && m_queue.size() < kQueueCapacity);
        };
        if (m_runsKeptUntil) {
            if (!m_wake.wait_until(lock, *m_runsKeptUntil, hasWork))
                continue; // the scrub is over: its frames go
        } else {
            m_wake.wait(lock, hasWork);
        }
        if (m_stopping.load())
            return;
        if (!m_recycled.empty()) {
            std::vector<SharedFrame> done;
            done.swap(m_recycled);
            lock.unlock();
            done.clear(); // back to the decoders' pools, from this thread
            continue;
        }
        if (m_pendingSeek) {
            const SeekCommand command = *m_pendingSeek;
            m_pendingSeek.reset();
            m_seekPending.store(false);
            lock.unlock();
            performSeek(command);
            continue;
        }
        const std::uint64_t generation = m_generation;
        lock.unlock();
        produceNext(generation);
    }
}

void VideoPipeline::push(std::uint64_t generation, Entry entry) {
    entry.generation = generation;
    bool announce = false;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation || m_stopping.load())
            return; // a newer seek made this stale
        if (entry.kind == Entry::Kind::Frame || entry.kind == Entry::Kind::SeekResult) {
            m_lastEmitted = entry.frame->time;
            m_producing = true;
        } else {
            m_producing = false;
        }
        announce =
            entry.kind != Entry::Kind::Frame || m_queue.empty() || m_queue.size() + 1 >= kQueueCapacity;
        if (entry.kind == Entry::Kind::Frame)
            noteArrival(m_queue.empty(), m_lastFrameWaitedOnSource);
        m_queue.push_back(std::move(entry));
    }
    if (announce && m_framesAvailable)
        m_framesAvailable();
}

void VideoPipeline::ArrivalWatch::noteSeek() {
    // After a seek the queue fills from empty; only later does an empty queue mean a slow reader.
    m_framesSinceSeek = 0;
    m_emptyArrivals = 0;
}

bool VideoPipeline::ArrivalWatch::noteArrival(bool queueWasEmpty, bool waitedOnSource) {
    if (m_prefersThreads || ++m_framesSinceSeek <= kSettleFrames || !queueWasEmpty || waitedOnSource)
        return false;
    if (++m_emptyArrivals < kEmptyArrivalsBeforeThreads)
        return false;
    m_prefersThreads = true;
    return true;
}

void VideoPipeline::noteArrival(bool queueWasEmpty, bool waitedOnSource) {
    m_arrivals.noteArrival(queueWasEmpty, waitedOnSource);
}

void VideoPipeline::adjustReaderPace(VideoTrackReader& reader) {
    reader.setPlaybackRate(m_playbackRate.load());
    if (m_arrivals.prefersThreads() && reader.decodesOnOneThread()) {
        if (!m_loggedThreads)
            Log::info("[Zentu.Media]", QStringLiteral("video decoding fell behind; using frame threads"));
        m_loggedThreads = true;
        reader.preferThreadedDecoding();
    }
}

VideoTrackReader* VideoPipeline::readerFor(int segmentIndex, MediaError* error) {
    const TimelineSegment& segment = m_timeline->segments().at(static_cast<std::size_t>(segmentIndex));
    const QString key =
        segment.location.ffmpegUrl() + QLatin1Char('#') + QString::number(segment.video->trackId);
    {
        // stop() walks the readers from another thread: change the list only under the lock.
        std::lock_guard lock(m_mutex);
        for (auto it = m_readers.begin(); it != m_readers.end(); ++it) {
            if (it->first == key) {
                std::rotate(it, it + 1, m_readers.end()); // most recently used last
                return m_readers.back().second.get();
            }
        }
    }
    const MediaTime origin = MediaTime::fromSeconds(segment.asset->originSeconds(), 1000000);
    // The container the asset's probe opened, when it kept it: the file is not opened twice.
    std::unique_ptr<VideoTrackReader> reader;
    constexpr int threads = VideoTrackReader::kAdaptiveThreads;
    if (auto input = segment.asset->takeOpenedInput())
        reader = VideoTrackReader::open(std::move(input), segment.video->trackId, origin, threads, error);
    else
        reader = VideoTrackReader::open(segment.location, segment.video->trackId, origin, threads, error);
    if (!reader)
        return nullptr;
    std::unique_ptr<VideoTrackReader> evicted;
    std::lock_guard lock(m_mutex);
    if (m_readers.size() >= kOpenReaders) {
        evicted = std::move(m_readers.front().second);
        m_readers.erase(m_readers.begin());
    }
    m_readers.emplace_back(key, std::move(reader));
    return m_readers.back().second.get();
}

void VideoPipeline::noteSeek(VideoTrackReader& reader, MediaTime sourceTarget, const SeekCommand& command) {
    // An exact seek back is how a backward scrub or step starts: from here on the reader keeps what
    // it decodes, so the next targets back find their frames without decoding the interval again.
    // A scrub keeps the whole key-frame interval; a step only the half second before its frame.
    // A jump back further than a key-frame interval is a seek of its own, not the next target of a
    // scrub: copying every frame on its way would cost more than the decoding it saves.
    const MediaTime last = reader.lastReturnedTime();
    const bool back = last.isNumeric() && sourceTarget < last;
    const bool near = back && subtractTimes(last, sourceTarget) <= kScrubBackReach;
    if (command.tolerance.isZero() && near)
        reader.keepDecodedRun(true);
    else if (back && !near)
        reader.keepDecodedRun(false);
    reader.setRunReach(command.frameStep ? VideoTrackReader::kStepRunReachBytes
                                         : VideoTrackReader::kRunBudgetBytes);
    if (reader.keepsDecodedRun())
        m_runsKeptUntil = std::chrono::steady_clock::now() + kKeepRunAfterSeek;
}

void VideoPipeline::releaseDecodedRuns() {
    m_runsKeptUntil.reset();
    for (auto& [key, reader] : m_readers)
        reader->keepDecodedRun(false);
}

std::shared_ptr<VideoFrame> VideoPipeline::makeFrame(const DecodedVideoFrame& decoded, int segmentIndex,
                                                     MediaTime time) {
    // Only the decoded picture is queued: the consumer converts the frames it shows, at the size it
    // shows them (FrameRenderer), so frames that are dropped or replaced are never converted.
    auto frame = std::make_shared<VideoFrame>();
    frame->time = time;
    frame->duration = decoded.duration;
    frame->decoded = decoded.frame;
    frame->sourceTime = decoded.time;
    frame->segmentIndex = segmentIndex;
    return frame;
}

VideoFramePtr VideoPipeline::makeBlackFrame(MediaTime time) {
    auto frame = std::make_shared<VideoFrame>();
    frame->time = time;
    frame->duration = MediaTime::invalid();
    return frame;
}

void VideoPipeline::pushFirstFrameOf(std::uint64_t generation, int segmentIndex, Entry::Kind kind) {
    const TimelineSegment& segment = m_timeline->segments().at(static_cast<std::size_t>(segmentIndex));
    m_segment = segmentIndex;
    if (!segment.video) {
        push(generation, Entry{kind, 0, makeBlackFrame(segment.destinationStart), {}});
        return;
    }
    MediaError error;
    VideoTrackReader* reader = readerFor(segmentIndex, &error);
    std::optional<DecodedVideoFrame> decoded;
    if (reader)
        decoded = reader->seek(
            segment.sourceRange.start, SeekTolerance::exact(), MediaTime::zero(),
            [this] { return cancelled(); }, &error);
    if (cancelled())
        return;
    if (!decoded) {
        push(generation, Entry{Entry::Kind::Failed, 0, nullptr, error});
        return;
    }
    push(generation, Entry{kind, 0, makeFrame(*decoded, segmentIndex, segment.destinationStart), {}});
}

void VideoPipeline::performSeek(const SeekCommand& command) {
    const std::uint64_t generation = command.generation;
    const auto& segments = m_timeline->segments();
    MediaTime target = command.target.isNumeric() ? command.target : MediaTime::zero();
    if (target < MediaTime::zero())
        target = MediaTime::zero();
    const MediaTime duration = m_timeline->duration();
    const bool pastEnd = duration.isNumeric() && target >= duration;
    int index = pastEnd ? -1 : m_timeline->segmentIndexAt(target);
    if (pastEnd && !segments.empty() && segments.back().destinationEnd() >= duration) {
        // The end itself shows the last frame of the last segment.
        index = static_cast<int>(segments.size()) - 1;
        target = duration;
    }

    if (index < 0 || !segments[static_cast<std::size_t>(index)].video) {
        m_segment = -1;
        m_gapPosition = target;
        if (index >= 0)
            m_gapPosition = segments[static_cast<std::size_t>(index)].destinationEnd();
        push(generation, Entry{Entry::Kind::SeekResult, 0, makeBlackFrame(target), {}});
        return;
    }

    const TimelineSegment& segment = segments[static_cast<std::size_t>(index)];
    MediaError error;
    VideoTrackReader* reader = readerFor(index, &error);
    if (!reader) {
        push(generation, Entry{Entry::Kind::Failed, 0, nullptr, error});
        return;
    }
    MediaTime sourceTarget = segment.toSource(target);
    if (target >= segment.destinationEnd())
        // The end shows the last frame that starts before it: a growing movie has more after it.
        sourceTarget =
            subtractTimes(subtractTimes(segment.toSource(segment.destinationEnd()),
                                        command.snap.isNumeric() ? command.snap : MediaTime::zero()),
                          MediaTime(1, 1000000));
    m_arrivals.noteSeek();
    adjustReaderPace(*reader);
    noteSeek(*reader, sourceTarget, command);
    const auto decoded = reader->seek(
        sourceTarget, command.tolerance, command.snap, [this] { return cancelled(); }, &error);
    if (cancelled())
        return; // a newer seek or stop(): nothing to report for this one
    if (!decoded) {
        push(generation, Entry{Entry::Kind::Failed, 0, nullptr, error});
        return;
    }
    m_segment = index;
    MediaTime time = segment.toTimeline(decoded->time);
    if (time < segment.destinationStart)
        time = segment.destinationStart;
    push(generation, Entry{Entry::Kind::SeekResult, 0, makeFrame(*decoded, index, time), {}});
}

void VideoPipeline::produceNext(std::uint64_t generation) {
    const auto& segments = m_timeline->segments();
    if (m_segment < 0) {
        const int next = m_timeline->segmentIndexStartingFrom(m_gapPosition);
        if (next < 0) {
            push(generation, Entry{Entry::Kind::EndOfStream, 0, nullptr, {}});
            return;
        }
        pushFirstFrameOf(generation, next, Entry::Kind::Frame);
        return;
    }

    const TimelineSegment& segment = segments[static_cast<std::size_t>(m_segment)];
    std::optional<DecodedVideoFrame> decoded;
    if (segment.video) {
        MediaError error;
        VideoTrackReader* reader = readerFor(m_segment, &error);
        if (!reader) {
            push(generation, Entry{Entry::Kind::Failed, 0, nullptr, error});
            return;
        }
        adjustReaderPace(*reader);
        while (true) {
            decoded = reader->next([this] { return cancelled(); });
            if (cancelled())
                return;
            if (!decoded)
                break;
            const MediaTime time = segment.toTimeline(decoded->time);
            if (time >= segment.destinationEnd())
                break;
            if (time <= m_lastEmitted)
                continue; // frames before the segment's start were shown as its first frame
            m_lastFrameWaitedOnSource = reader->lastFrameWaitedOnSource();
            auto frame = makeFrame(*decoded, m_segment, time);
            frame->waitedOnSource = m_lastFrameWaitedOnSource;
            push(generation, Entry{Entry::Kind::Frame, 0, std::move(frame), {}});
            return;
        }
    }

    // The segment is done.
    if (!m_timeline->isComposition()) {
        push(generation, Entry{Entry::Kind::EndOfStream, 0, nullptr, {}});
        return;
    }
    const MediaTime end = segment.destinationEnd();
    const int next = m_segment + 1 < static_cast<int>(segments.size()) ? m_segment + 1 : -1;
    if (next >= 0 && segments[static_cast<std::size_t>(next)].destinationStart <= end) {
        pushFirstFrameOf(generation, next, Entry::Kind::Frame);
        return;
    }
    m_segment = -1;
    m_gapPosition = end;
    if (next < 0) {
        push(generation, Entry{Entry::Kind::EndOfStream, 0, nullptr, {}});
        return;
    }
    push(generation, Entry{Entry::Kind::Frame, 0, makeBlackFrame(end), {}});
}

} // namespace Platform::Media
