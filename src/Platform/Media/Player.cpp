#include "Platform/Media/Player.h"

#include "Platform/Media/PlayerSession.h"

#include "Platform/Log.h"
#include "Platform/Media/AudioRenderer.h"
#include "Platform/Media/FFmpegSupport.h"
#include "Platform/Media/FrameRenderer.h"
#include "Platform/Media/VideoPipeline.h"
#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QDir>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace Platform::Media {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Playback starts once the queue is full (or the stream ended), so the first frames after a seek are
// not late: by then the decoder has made every picture buffer it will cycle through, and none has to
// be allocated (and its pages touched for the first time) while the clock runs. It never waits
// longer than kMaxPrerollWait.
constexpr std::size_t kPrerollFrames = VideoPipeline::kQueueCapacity;
constexpr auto kMaxPrerollWait = std::chrono::milliseconds(1000);
// Decoding slower than the clock (a fast rate on a slow machine) would leave the picture further
// and further behind the sound; past this lag the player skips ahead instead.
constexpr double kMaxVideoLagSeconds = 1.0;
// Pictures that run out more than this before the end of their track come from a file cut short
// (a copy that stopped, a recording that crashed): playback stops with the last picture.
constexpr double kEarlyDataEndSeconds = 1.0;

// While any player's clock runs, the main thread (which takes each frame when it is due and shows
// it) asks the scheduler for a short time slice: on Linux 6.12 and later a thread with a shorter
// slice is picked sooner when it wakes, without getting a larger share of the processor. Other busy
// threads on the same cores (even at a lower priority) otherwise delay the wake-up at a frame's due
// time by several milliseconds now and then, and a frame is late. Older kernels ignore the request.
constexpr std::uint64_t kPlayingSliceNanoseconds = 500'000;

void requestMainThreadSlice(std::uint64_t nanoseconds) {
    struct SchedulingAttributes { // struct sched_attr of the Linux interface
        std::uint32_t size;
        std::uint32_t policy;
        std::uint64_t flags;
        std::int32_t nice;
        std::uint32_t priority;
        std::uint64_t runtime; // for normal threads: the slice; 0 restores the default
        std::uint64_t deadline;
        std::uint64_t period;
        std::uint32_t utilizationMinimum;
        std::uint32_t utilizationMaximum;
    };
    SchedulingAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = SCHED_OTHER;
    attributes.nice = static_cast<std::int32_t>(::getpriority(PRIO_PROCESS, 0));
    attributes.runtime = nanoseconds;
    ::syscall(SYS_sched_setattr, 0, &attributes, 0);
}

// Counts the players whose clock runs; the first to start asks for the short slice, the last to
// stop gives it back. Main thread.
void notePlaying(bool& playing, bool nowPlaying) {
    static int playingPlayers = 0;
    if (playing == nowPlaying)
        return;
    playing = nowPlaying;
    playingPlayers += nowPlaying ? 1 : -1;
    if (nowPlaying && playingPlayers == 1)
        requestMainThreadSlice(kPlayingSliceNanoseconds);
    else if (!nowPlaying && playingPlayers == 0)
        requestMainThreadSlice(0);
}

// Every player alive, for shownPicture(). Main thread.
std::vector<Player*>& livePlayers() {
    static std::vector<Player*> players;
    return players;
}

} // namespace

Player::Player(QObject* parent)
    : Player(std::make_shared<PlaybackClock>(), parent) {}

Player::Player(std::shared_ptr<PlaybackClock> clock, QObject* parent)
    : QObject(parent)
    , m_alive(std::make_shared<Player*>(this))
    , m_clock(clock ? std::move(clock) : std::make_shared<PlaybackClock>())
    , m_renderer(std::make_unique<FrameRenderer>()) {
    m_serviceTimer.setSingleShot(true);
    m_serviceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_serviceTimer, &QTimer::timeout, this, [this] { serviceVideo(); });
    livePlayers().push_back(this);
}

Player::~Player() {
    std::erase(livePlayers(), this);
    notePlaying(m_playing, false);
    stopSession();
    m_alive.reset();
    if (m_item && m_item->m_player == this)
        m_item->m_player = nullptr;
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item) {
    if (item == m_item)
        return;
    cancelPendingSeek();
    stopSession();
    disconnect(m_statusConnection);
    if (m_item && m_item->m_player == this)
        m_item->m_player = nullptr;
    m_item = std::move(item);
    m_time = MediaTime::zero();
    m_clock->stop(m_time);
    notePlaying(m_playing, false);
    m_currentFrame.reset();
    m_pendingSteps = 0;
    m_waitingToStart = false;
    m_serviceTimer.stop();
    if (m_item) {
        if (m_item->m_player && m_item->m_player != this)
            m_item->m_player->replaceCurrentItem(nullptr); // an item plays in one player at a time
        m_item->m_player = this;
        m_statusConnection =
            connect(m_item.get(), &PlayerItem::statusChanged, this, [this] { itemStatusChanged(); });
        if (m_item->status() == PlayerItem::Status::ReadyToPlay)
            startSession();
    }
    const std::weak_ptr<Player*> alive = m_alive;
    Q_EMIT currentItemChanged();
    if (!alive.expired())
        Q_EMIT frameChanged();
}

void Player::itemStatusChanged() {
    if (!m_item)
        return;
    if (m_item->status() == PlayerItem::Status::ReadyToPlay && !m_session) {
        startSession();
    } else if (m_item->status() == PlayerItem::Status::Failed) {
        cancelPendingSeek();
        stopSession();
        stopClock(m_time);
        if (m_rate != 0) {
            m_rate = 0;
            Q_EMIT rateChanged(m_rate);
        }
    }
}

void Player::startSession() {
    auto session = std::make_unique<Session>();
    session->id = m_nextSessionId++;
    session->timeline = m_item->timeline();
    // Worker -> main: one posted call at a time; it finds the player through a weak token.
    auto notifyPending = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<Player*> alive = m_alive;
    const std::uint64_t id = session->id;
    session->video = VideoPipeline::start(session->timeline, m_outputHint, [alive, id, notifyPending] {
        if (notifyPending->exchange(true))
            return;
        runOnMain([alive, id, notifyPending] {
            notifyPending->store(false);
            // No reference to `alive` is held across the call: a callback that ends the player
            // must leave it expired, which is how the player sees that it is gone.
            Player* const player = alive.expired() ? nullptr : *alive.lock();
            if (player)
                player->frameWorkerNotified(id);
        });
    });
    session->video->setPlaybackRate(m_rate);
    // The audio device is looked for after the first picture (startAudio): its search can take
    // longer than opening and decoding the file.
    m_session = std::move(session);

    if (!m_pendingSeek) {
        ++m_generation;
        m_pendingSeek =
            PendingSeek{m_generation, m_time, MediaTime::zero(), MediaTime::zero(), MediaTime::zero(), {}};
    }
    m_session->video->seek(m_pendingSeek->generation, m_pendingSeek->target,
                           SeekTolerance{m_pendingSeek->toleranceBefore, m_pendingSeek->toleranceAfter, true},
                           m_pendingSeek->snap, m_pendingSeek->frameStep);
}

void Player::stopSession() {
    if (!m_session)
        return;
    m_serviceTimer.stop();
    if (m_session->audio)
        m_session->audio->stop();
    m_session->video->stop();
    m_session.reset();
}

void Player::startAudio() {
    if (!m_session || m_session->audioLookedFor)
        return;
    m_session->audioLookedFor = true;
    m_session->audio = AudioRenderer::create(m_session->timeline, m_clock);
    if (m_session->audio) {
        m_session->audio->setVolume(m_volume);
        m_session->audio->setMuted(m_muted);
        if (m_clock->isRunning()) // playback started before the device was found: join in
            m_session->audio->start(itemTime(), m_rate);
    }
}

void Player::startAudioSoon() {
    if (!m_session || m_session->audioLookedFor)
        return;
    const std::uint64_t id = m_session->id;
    QTimer::singleShot(0, this, [this, id] {
        if (m_session && m_session->id == id)
            startAudio();
    });
}

void Player::frameWorkerNotified(std::uint64_t sessionId) {
    if (m_session && m_session->id == sessionId)
        serviceVideo();
}

bool Player::hasAudioOutput() const {
    return m_session && m_session->audio;
}

std::optional<Player::ShownPicture> Player::shownPicture(const QString& filePath, MediaTime time,
                                                         MediaTime snap) {
    if (!time.isNumeric() || filePath.isEmpty())
        return std::nullopt;
    const MediaTime target = snap.isNumeric() ? addTimes(time, snap) : time;
    const QString wanted = QDir::cleanPath(filePath);
    for (const Player* player : livePlayers()) {
        const VideoFramePtr& frame = player->m_currentFrame;
        if (!player->m_session || !frame || !frame->decoded || !frame->duration.isNumeric())
            continue;
        const auto& segments = player->m_session->timeline->segments();
        if (frame->segmentIndex < 0 || frame->segmentIndex >= static_cast<int>(segments.size()))
            continue;
        const TimelineSegment& segment = segments[static_cast<std::size_t>(frame->segmentIndex)];
        if (!segment.video || !segment.location.url().isLocalFile() ||
            QDir::cleanPath(segment.location.url().toLocalFile()) != wanted)
            continue;
        if (frame->sourceTime <= target && target < addTimes(frame->sourceTime, frame->duration))
            return ShownPicture{frame->decoded, frame->sourceTime, *segment.video};
    }
    return std::nullopt;
}

void Player::play() {
    setRate(1.0f);
}

void Player::pause() {
    setRate(0.0f);
}

void Player::setRate(float rate) {
    if (!std::isfinite(rate) || rate <= 0)
        rate = 0;
    else
        rate = std::clamp(rate, kMinimumRate, kMaximumRate);
    if (rate == m_rate)
        return;
    const MediaTime now = itemTime();
    const bool wasRunning = m_clock->isRunning();
    m_rate = rate;
    if (m_session)
        m_session->video->setPlaybackRate(rate); // a pause keeps the pace it had
    if (rate == 0) {
        stopClock(now);
        m_waitingToStart = false;
        m_serviceTimer.stop();
    } else {
        // Starting the clock shows the frames due, whose signals and callbacks may end the player.
        const std::weak_ptr<Player*> alive = m_alive;
        if (wasRunning) {
            stopClock(now);
            startClock(now);
        } else {
            m_time = now;
            startClockIfReady();
        }
        if (alive.expired())
            return;
    }
    Q_EMIT rateChanged(m_rate);
}

void Player::setVolume(float volume) {
    m_volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    if (m_session && m_session->audio)
        m_session->audio->setVolume(m_volume);
}

void Player::setMuted(bool muted) {
    m_muted = muted;
    if (m_session && m_session->audio)
        m_session->audio->setMuted(m_muted);
}

MediaTime Player::endTime() const {
    if (!m_item)
        return MediaTime::invalid();
    MediaTime end = m_item->duration();
    const MediaTime forward = m_item->forwardPlaybackEndTime();
    if (forward.isNumeric() && (!end.isNumeric() || forward < end))
        end = forward;
    return end;
}

MediaTime Player::currentTime() const {
    return m_timeShift == MediaTime::zero() ? itemTime() : addTimes(itemTime(), m_timeShift);
}

MediaTime Player::itemTime() const {
    if (!m_clock->isRunning())
        return m_time;
    MediaTime time = m_clock->time();
    const MediaTime end = endTime();
    if (end.isNumeric() && time > end)
        time = end;
    return time;
}

VideoFramePtr Player::converted(const VideoFramePtr& frame) {
    if (!m_session)
        return frame;
    const PlaybackTimeline& timeline = *m_session->timeline;
    const QSize size = FrameRenderer::outputSizeFor(timeline.renderSize(), m_outputHint);
    auto result = std::make_shared<VideoFrame>(*frame);
    const auto& segments = timeline.segments();
    if (frame->decoded && frame->segmentIndex >= 0 && frame->segmentIndex < static_cast<int>(segments.size()))
        result->image = m_renderer->render(
            frame->decoded.get(), segments[static_cast<std::size_t>(frame->segmentIndex)], timeline, size);
    else
        result->image = FrameRenderer::blackImage(size);
    return result;
}

void Player::recycle(VideoFramePtr frame) {
    // The image stays on this thread, where the renderer reuses it; the decoded picture goes back
    // to its decoder's pool on the decoding thread.
    if (!frame || !frame->decoded || !m_session)
        return;
    SharedFrame decoded = frame->decoded;
    frame.reset();
    m_session->video->recycle(std::move(decoded));
}

void Player::show(const VideoFramePtr& frame) {
    if (!frame)
        return;
    recycle(std::exchange(m_currentFrame, converted(frame)));
    ++m_statistics.framesPresented;
    startAudioSoon();
    Q_EMIT frameChanged(); // last: a receiver may end the player
}

Player::SessionWatch Player::watchSession() const {
    return SessionWatch{m_alive, m_session ? m_session->id : 0};
}

bool Player::stillServing(const SessionWatch& watch) {
    const auto player = watch.alive.lock();
    return player && (*player)->m_session && (*player)->m_session->id == watch.sessionId;
}

void Player::failItem(const MediaError& error) {
    if (m_item)
        m_item->fail(error);
}

void Player::serviceVideo() {
    if (!m_session)
        return;
    // Every callback below (a seek's completion, frameChanged, the item's signals) may delete this
    // player or replace its item; after each one the loop goes on only while stillServing(watch).
    const SessionWatch watch = watchSession();
    const std::shared_ptr<VideoPipeline> pipeline = m_session->video;
    VideoPipeline& video = *pipeline;
    while (m_session) {
        auto entry = video.peek(m_generation);
        if (!entry)
            break;
        if (entry->kind == VideoPipeline::Entry::Kind::Failed) {
            video.pop(m_generation);
            if (m_pendingSeek) {
                // A seek that found nothing to show fails the item only when nothing was ever shown.
                if (!m_currentFrame) {
                    failItem(entry->error);
                    return;
                }
                PendingSeek seek = std::move(*m_pendingSeek);
                m_pendingSeek.reset();
                m_time = seek.target;
                Log::warning("[Zentu.Media]",
                             QStringLiteral("seek found no picture: %1").arg(entry->error.description));
                if (seek.completion) {
                    seek.completion(true);
                    if (!stillServing(watch))
                        return;
                }
                // The picture on screen stays: it is the one this seek shows.
                Q_EMIT frameChanged();
                if (!stillServing(watch))
                    return;
                continue;
            }
            failItem(entry->error);
            return;
        }
        if (entry->kind == VideoPipeline::Entry::Kind::SeekResult) {
            video.pop(m_generation);
            if (m_pendingSeek && m_pendingSeek->generation == entry->generation && !finishSeek(entry->frame))
                return;
            continue;
        }
        if (entry->kind == VideoPipeline::Entry::Kind::EndOfStream) {
            if (!m_clock->isRunning())
                m_pendingSteps = 0; // nothing further to step to
            else if (stopAtEarlyDataEnd())
                return;
            break;
        }
        // A frame after the seek result.
        if (!m_clock->isRunning()) {
            if (m_pendingSteps <= 0 || m_pendingSeek)
                break;
            video.pop(m_generation);
            --m_pendingSteps;
            m_time = entry->frame->time;
            show(entry->frame);
            if (!stillServing(watch))
                return;
            continue;
        }
        const MediaTime now = m_clock->time();
        if (entry->frame->time > now) {
            if (!leapsAheadOfTheClock(entry->frame->time, now)) {
                scheduleService(entry->frame->time);
                break;
            }
            // The stream went on without this player: its pictures come from further on than the
            // clock (a seek made while the list stood still set the clock where the list then ended,
            // or the player was opened while it stood still). Waiting for them would hold the picture
            // while the reader, its queue full, fell further behind; the clock goes on from them.
            Log::info(
                "[Zentu.Media]",
                QStringLiteral("the stream's pictures came %1 s ahead of the clock — played on from them")
                    .arg(subtractTimes(entry->frame->time, now).seconds(), 0, 'f', 1));
            moveClockBehind(entry->frame->time);
        } else if (subtractTimes(now, entry->frame->time).seconds() > kMaxVideoLagSeconds &&
                   catchUp(now, entry->frame->time)) {
            return;
        } else if (fallsBehindWithTheStream(*entry->frame, now)) {
            // The stream brought this picture after its time (its list stood still, or the clock
            // went on from its newest picture), not the decoding: the clock runs ahead of what the
            // stream sends. Passing over the pictures due behind it would go on at every segment from
            // here, each one coming as late; the clock goes back to it instead.
            if (++m_clockReturns == 1 || m_clockReturns % 50 == 0)
                Log::info("[Zentu.Media]",
                          QStringLiteral("the stream's pictures came %1 s after their time — "
                                         "played on from them (%2 times so far)")
                              .arg(subtractTimes(now, entry->frame->time).seconds(), 0, 'f', 2)
                              .arg(m_clockReturns));
            moveClockBehind(entry->frame->time);
        } else {
            auto taken = video.pop(m_generation);
            const auto next = video.peek(m_generation);
            if (next && next->kind == VideoPipeline::Entry::Kind::Frame && next->frame->time <= now) {
                VideoFramePtr passed = taken ? std::move(taken->frame) : nullptr;
                if (++m_statistics.framesDropped == 1 || m_statistics.framesDropped % 100 == 0)
                    Log::info("[Zentu.Media]", QStringLiteral("video is late: %1 frames dropped so far")
                                                   .arg(m_statistics.framesDropped));
                if (passed) {
                    Q_EMIT framePassedOver(passed, subtractTimes(now, passed->time));
                    if (!stillServing(watch))
                        return;
                }
                recycle(std::move(passed));
                continue;
            }
            show(entry->frame);
            if (!stillServing(watch))
                return;
            continue;
        }
        // The clock moved to a live stream's picture: it is shown now, and stays while the clock
        // runs through the room behind it.
        video.pop(m_generation);
        show(entry->frame);
        if (!stillServing(watch))
            return;
    }
    if (!m_session)
        return;
    if (m_clock->isRunning()) {
        if (checkEnd())
            return;
        const MediaTime end = endTime();
        const auto head = video.peek(m_generation);
        if (!head || head->kind != VideoPipeline::Entry::Kind::Frame) {
            if (end.isNumeric())
                scheduleService(end);
        }
        return;
    }
    startClockIfReady();
}

bool Player::catchUp(MediaTime now, MediaTime behind) {
    // Land a little ahead, on a key frame when one is near, and let the clock wait for it there.
    const MediaTime target = addTimes(now, MediaTime::fromSeconds(0.25 * m_rate, 600));
    // A live stream whose list has not got as far as the clock (it stood still for a while) lists
    // nothing there yet: the seek would land on the list's end, behind the clock, and set the clock
    // back by all of the stall. The late pictures are taken as they come until the list moves on.
    if (playsRemoteLiveStream()) {
        const MediaTime listed = m_item->seekableEnd();
        if (listed.isNumeric() && target > listed)
            return false;
    }
    const double lag = subtractTimes(now, behind).seconds();
    const float frameRate = m_session ? m_session->timeline->nominalFrameRate() : 30.0f;
    m_statistics.framesDropped += static_cast<std::int64_t>(std::llround(lag * frameRate));
    Log::warning(
        "[Zentu.Media]",
        QStringLiteral("video fell %1 s behind at rate %2: skipping ahead").arg(lag, 0, 'f', 2).arg(m_rate));
    issueSeek(target, MediaTime::zero(), MediaTime::fromSeconds(0.5 * m_rate, 600), MediaTime::zero(), {});
    return true;
}

void Player::scheduleService(MediaTime at) {
    const MediaTime end = endTime();
    if (end.isNumeric() && at > end)
        at = end;
    const auto due = m_clock->wallTimeOf(at);
    if (due == SteadyClock::time_point::max())
        return;
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(due - m_clock->now()).count();
    const int milliseconds = static_cast<int>(std::clamp<std::int64_t>((delay + 999) / 1000, 0, 1000));
    if (!m_serviceTimer.isActive() || m_serviceTimer.remainingTime() > milliseconds)
        m_serviceTimer.start(milliseconds);
}

MediaTime Player::expectedPictureEnd() const {
    MediaTime end = endTime();
    if (!m_session || !end.isNumeric())
        return end;
    // A sound track may run on past the picture; the picture's own track says where it ends.
    const auto& segments = m_session->timeline->segments();
    if (!segments.empty() && segments.back().video) {
        const TimelineSegment& last = segments.back();
        const MediaTime pictureEnd = last.toTimeline(last.video->timeRange.end());
        if (pictureEnd.isNumeric() && pictureEnd < end)
            end = pictureEnd;
    }
    return end;
}

bool Player::stopAtEarlyDataEnd() {
    const MediaTime expected = expectedPictureEnd();
    const MediaTime last = m_currentFrame ? m_currentFrame->time : m_time;
    // A growing item ends where its data ends for now; that is no fault of the file.
    if (!m_item || m_item->isGrowing() || !expected.isNumeric() || !last.isNumeric() ||
        subtractTimes(expected, last).seconds() <= kEarlyDataEndSeconds)
        return false;
    // Stop on the last picture, where the data ends, instead of letting the clock run on over it.
    stopClock(last);
    m_serviceTimer.stop();
    m_rate = 0;
    Log::warning("[Zentu.Media]", QStringLiteral("the pictures end at %1 s of %2 s: the file is cut short")
                                      .arg(last.seconds(), 0, 'f', 2)
                                      .arg(expected.seconds(), 0, 'f', 2));
    const std::shared_ptr<PlayerItem> item = m_item;
    const std::weak_ptr<Player*> alive = m_alive;
    Q_EMIT rateChanged(m_rate);
    if (!alive.expired())
        Q_EMIT item->pictureDataEnded(last, expected);
    return true;
}

bool Player::checkEnd() {
    const MediaTime end = endTime();
    if (!end.isNumeric() || !m_clock->isRunning() || m_clock->time() < end)
        return false;
    stopClock(end);
    m_serviceTimer.stop();
    m_rate = 0;
    const std::shared_ptr<PlayerItem> item = m_item;
    const std::weak_ptr<Player*> alive = m_alive;
    Q_EMIT rateChanged(m_rate);
    if (item && !alive.expired())
        Q_EMIT item->didPlayToEndTime();
    return true;
}

void Player::startClockIfReady() {
    if (m_rate <= 0 || !m_session || m_pendingSeek || m_clock->isRunning())
        return;
    const auto head = m_session->video->peek(m_generation);
    const bool ended = head && head->kind == VideoPipeline::Entry::Kind::EndOfStream;
    const auto now = m_clock->now();
    if (!m_waitingToStart) {
        m_waitingToStart = true;
        m_waitStartedAt = now;
    }
    if (m_session->video->queuedCount() >= kPrerollFrames || ended ||
        now - m_waitStartedAt >= kMaxPrerollWait) {
        // The picture on screen keeps its image while the next one is converted: that second image
        // is made now, not while the clock runs (its first use touches every page of it).
        m_renderer->prepareImage(
            FrameRenderer::outputSizeFor(m_session->timeline->renderSize(), m_outputHint));
        startClock(m_time);
        return;
    }
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(kMaxPrerollWait - (now - m_waitStartedAt));
    m_serviceTimer.start(static_cast<int>(std::max<std::int64_t>(1, remaining.count())));
}

void Player::startClock(MediaTime at) {
    notePlaying(m_playing, true);
    m_waitingToStart = false;
    m_time = at;
    m_clock->start(at, m_rate);
    if (m_session && m_session->audio)
        m_session->audio->start(at, m_rate);
    else
        startAudioSoon(); // the clock does not wait for the device search
    serviceVideo();
}

void Player::stopClock(MediaTime at) {
    notePlaying(m_playing, false);
    m_time = at;
    m_clock->stop(at);
    if (m_session && m_session->audio)
        m_session->audio->stop();
}

void Player::setVideoOutputHint(QSize size) {
    if (size == m_outputHint)
        return;
    m_outputHint = size;
    if (!m_session)
        return;
    m_session->video->setOutputHint(size);
    // A paused picture is converted again at the new size; a playing one is replaced soon anyway.
    if (m_currentFrame && !m_clock->isRunning()) {
        m_currentFrame = converted(m_currentFrame);
        Q_EMIT frameChanged();
    }
}

} // namespace Platform::Media
