#include "Recording/Stream/StreamCaptureCore.h"

#include "Platform/Log.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/Media/VideoFrame.h"
#include "Platform/SerialQueue.h"
#include "Recording/Stream/HLSPlaylist.h"
#include "Recording/Stream/LinkPathWatch.h"
#include "Recording/Stream/LinkSpeedProbe.h"

#include <cmath>
#include <thread>

using Platform::MediaTime;
using Platform::Media::HostClock::nowSeconds;

namespace {

void logStream(const QString& line) {
    Platform::Log::info(QStringLiteral("[Zentu.Stream]"), line);
}

// Runs `work` on the main thread and waits for it. Only the start calls it, off the main thread;
// the main thread never waits for the start.
void onMainAndWait(const std::function<void()>& work) {
    if (Platform::isMainThread()) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    Platform::runOnMain([&] {
        work();
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
}

} // namespace

StreamCaptureCore::StreamCaptureCore(LiveCaptureSource& owner, Platform::Media::Player* player)
    : m_owner(owner)
    , m_player(player)
    , m_clock([] { return nowSeconds(); }) {}

std::function<bool()> StreamCaptureCore::stopFlag() const {
    return [weak = weak_from_this()] {
        const auto core = weak.lock();
        return !core || core->isStopped();
    };
}

std::optional<double> StreamCaptureCore::lastSourceProgressAt() const {
    const auto current = follower();
    return current ? current->lastByteAt() : std::nullopt;
}

LinkStatus StreamCaptureCore::linkStatus() const {
    // The followers time a faulty list and a restart's loss on the host clock, the indicator runs on
    // the supervision clock.
    const auto current = follower();
    std::optional<double> faultAge;
    if (const auto faultAt = current ? current->faultyListAt() : std::nullopt)
        faultAge = nowSeconds() - *faultAt;
    const HLSSegmentFollower::Restarts restarted = restarts();
    std::lock_guard lock(m_stateLock);
    const double at = now();
    std::optional<double> faultAt = m_faultyListBefore;
    if (faultAge)
        faultAt = std::max(faultAt.value_or(at - *faultAge), at - *faultAge);
    std::optional<LinkIndicator::RestartLoss> restartLoss;
    if (restarted.lastLossAt)
        restartLoss =
            LinkIndicator::RestartLoss{at - (nowSeconds() - *restarted.lastLossAt), restarted.secondsLost};
    return m_indicator.status(at, faultAt, restartLoss);
}

HLSSegmentFollower::Restarts StreamCaptureCore::restarts() const {
    HLSSegmentFollower::Restarts total;
    {
        std::lock_guard lock(m_stateLock);
        total = m_restartsBefore;
    }
    if (const auto current = follower())
        total += current->restarts();
    return total;
}

std::vector<StreamProbe::Variant> StreamCaptureCore::ladder() const {
    std::lock_guard lock(m_stateLock);
    return m_rungs.ladder;
}

int StreamCaptureCore::ladderIndex() const {
    std::lock_guard lock(m_stateLock);
    return m_rungs.ladderIndex;
}

std::shared_ptr<HLSSegmentFollower> StreamCaptureCore::follower() const {
    std::lock_guard lock(m_followerLock);
    return m_follower;
}

double StreamCaptureCore::pictureDriftSeconds() const {
    // Only a preview that is not the recording itself can drift from it; a recording that trails the
    // live edge (catching up after a stall) is as far behind what the preview shows.
    if (!m_recordsAudio)
        return 0.0;
    return std::max(m_drift.shownDriftSeconds(nowSeconds()), recordingTrailSeconds());
}

std::optional<double> StreamCaptureCore::snapPictureToLiveEdge(LiveCaptureSource::SnapDone whenDone) {
    if (m_stopped)
        return std::nullopt;
    const double at = nowSeconds();
    // Told on the main thread, after the caller has its answer.
    const auto tell = [&whenDone](double drift, bool landed, const QString& why) {
        if (whenDone)
            Platform::runOnMain([whenDone, drift, landed, why] { whenDone(drift, landed, why); });
    };
    // A list that stands still has nothing newer than the picture shown: no jump could land (in
    // frame pull too, where the preview is the recording).
    if (const auto still = m_drift.streamStandsStillFor(at)) {
        tell(pictureDriftSeconds(), false,
             QStringLiteral("the stream has sent nothing new for %1 s").arg(std::lround(*still)));
        return std::nullopt;
    }
    const auto snap = m_drift.planSnap(m_recordsAudio, at);
    if (!snap) {
        const double trail = recordingTrailSeconds();
        if (m_recordsAudio && !m_drift.rawLagSeconds())
            tell(0, false, QStringLiteral("the stream's picture has not come yet"));
        else if (trail >= PictureDriftWatch::kSnapDriftSeconds)
            // The preview is live; the recording, catching up, is not yet, and no jump brings it.
            tell(trail, false,
                 QStringLiteral(
                     "the recording is still catching up with the stream, %1 s behind its live edge")
                     .arg(std::lround(trail)));
        else
            tell(pictureDriftSeconds(), true, {}); // as live as the stream runs: nothing to close
        return std::nullopt;
    }
    PictureDriftWatch::startSnap(m_player, *snap,
                                 [whenDone = std::move(whenDone), drift = snap->drift](bool landed) {
                                     if (whenDone)
                                         whenDone(drift, landed, {});
                                 });
    return snap->drift;
}

double StreamCaptureCore::failedSeconds() const {
    return losses().seconds();
}

HLSSegmentFollower::Losses StreamCaptureCore::losses() const {
    HLSSegmentFollower::Losses total;
    {
        std::lock_guard lock(m_stateLock);
        total = m_lossesBefore;
    }
    if (const auto current = follower())
        total += current->losses();
    return total;
}

StreamCaptureCore::PreviewLag StreamCaptureCore::previewLag() const {
    return {m_drift.baselineLagSeconds(), m_drift.lowestLagSeen()};
}

void StreamCaptureCore::continueAfter(HandOver earlier) {
    const PreviewLag& lag = earlier.lag;
    if (lag.latency)
        m_drift.setBaselineLagSeconds(*lag.latency);
    if (lag.lowest)
        m_drift.noteLowestLag(*lag.lowest);
    if (earlier.streamMovedAt)
        m_drift.noteStreamMovedAt(*earlier.streamMovedAt);
    if (earlier.listStep)
        m_drift.noteEndStep(*earlier.listStep);
    std::lock_guard lock(m_stateLock);
    m_heldBefore = std::move(earlier.segments);
    if (m_heldBefore && !m_heldBefore->lastPicture)
        m_heldBefore->lastPicture = earlier.lastPicture;
    m_pulledBefore = earlier.lastPicture;
    if (lag.latency)
        m_pictureWatch.baselineLagSeconds = *lag.latency;
    if (lag.lowest)
        m_pictureWatch.noteLowestLag(*lag.lowest);
}

std::optional<StreamCaptureCore::HandOver> StreamCaptureCore::handOver() const {
    HandOver handOver;
    if (const auto current = follower()) {
        handOver.segments = current->held();
        handOver.lastPicture = handOver.segments->lastPicture;
    }
    {
        std::lock_guard lock(m_stateLock);
        if (!handOver.lastPicture)
            handOver.lastPicture = m_lastPulled ? m_lastPulled : m_pulledBefore;
        // Nothing recorded here: what the source before handed over still stands.
        if (!handOver.segments && !m_recordsAudio && m_heldBefore)
            handOver.segments = m_heldBefore;
    }
    if (!handOver.segments && !handOver.lastPicture)
        return std::nullopt;
    handOver.lag = previewLag();
    handOver.streamMovedAt = m_drift.streamMovedAt();
    handOver.listStep = m_drift.endStep();
    return handOver;
}

double StreamCaptureCore::recordingTrailSeconds() const {
    const auto current = follower();
    return current ? current->trailSeconds() : 0.0;
}

double StreamCaptureCore::lostMediaSeconds() const {
    return baseAndFollower(m_lostBase, &HLSSegmentFollower::behindSeconds);
}

double StreamCaptureCore::baseAndFollower(const double& base,
                                          double (HLSSegmentFollower::*current)() const) const {
    double total = 0;
    {
        std::lock_guard lock(m_stateLock);
        total = base;
    }
    const auto follower = this->follower();
    return follower ? total + (*follower.*current)() : total;
}

void StreamCaptureCore::reportRuntimeError(const QString& text) {
    if (m_stopped || m_reportedError.exchange(true))
        return;
    if (m_owner.onRuntimeError)
        m_owner.onRuntimeError(text);
}

void StreamCaptureCore::watchItem(const std::shared_ptr<Platform::Media::PlayerItem>& item) {
    using Platform::Media::PlayerItem;
    const std::weak_ptr<StreamCaptureCore> weak = weak_from_this();
    PlayerItem* watched = item.get();
    m_connections.push_back(QObject::connect(
        watched, &PlayerItem::statusChanged, m_player, [weak, watched](PlayerItem::Status status) {
            const auto core = weak.lock();
            if (!core || core->m_stopped || status != PlayerItem::Status::Failed)
                return;
            const QString reason = watched->error() && !watched->error()->description.isEmpty()
                                       ? watched->error()->description
                                       : QStringLiteral("The stream failed");
            {
                std::lock_guard lock(core->m_stateLock);
                core->m_itemFailure = reason;
                core->m_itemTimedOut = watched->error() && watched->error()->code ==
                                                               int(Platform::Media::MediaErrorCode::TimedOut);
            }
            if (core->m_running)
                core->reportRuntimeError(reason);
        }));
    m_connections.push_back(QObject::connect(watched, &PlayerItem::didPlayToEndTime, m_player, [weak] {
        const auto core = weak.lock();
        if (core && core->m_running)
            core->reportRuntimeError(QStringLiteral("The stream ended"));
    }));
    m_connections.push_back(QObject::connect(watched, &PlayerItem::seekableRangeChanged, m_player, [weak] {
        const auto core = weak.lock();
        if (core && core->m_player)
            core->m_drift.readFrom(*core->m_player);
    }));
}

bool StreamCaptureCore::start(const QUrl& url, double timeoutSeconds) {
    m_rules = Platform::Media::StreamAddressRules::forStream(url);
    const QUrl chosen = resolveVariant(url).value_or(url);
    const auto location = Platform::Media::MediaLocation::remoteStream(chosen);
    if (!location) {
        logStream(QStringLiteral("start failed: %1 is not an http or https address")
                      .arg(Platform::Log::redactedUrl(url)));
        return false;
    }

    // The preview: the player shows the chosen rung; its first picture sets the frame size.
    auto firstSize = std::make_shared<std::atomic<qint64>>(0);
    const std::weak_ptr<StreamCaptureCore> weak = weak_from_this();
    onMainAndWait([&] {
        if (m_stopped || !m_player)
            return;
        m_connections.push_back(
            QObject::connect(m_player, &Platform::Media::Player::frameChanged, m_player, [weak, firstSize] {
                const auto core = weak.lock();
                if (!core || !core->m_player)
                    return;
                core->m_drift.readFrom(*core->m_player);
                const auto frame = core->m_player->currentFrame();
                if (!frame || !frame->decoded)
                    return;
                const AVFrame* picture = frame->decoded.get();
                if (firstSize->load() == 0 && picture->width > 0 && picture->height > 0)
                    *firstSize = qint64(picture->width) << 32 | picture->height;
                // Shown when due, or a little later when the main thread came late.
                core->pullPicture(frame->decoded, core->m_player->itemTime() - frame->time);
            }));
        // A picture that came too late to be shown is the stream's all the same: the recording
        // takes it, else a main thread held up for a moment would leave pictures out of the movie.
        m_connections.push_back(
            QObject::connect(m_player, &Platform::Media::Player::framePassedOver, m_player,
                             [weak](const Platform::Media::VideoFramePtr& frame, MediaTime late) {
                                 const auto core = weak.lock();
                                 if (core && frame && frame->decoded)
                                     core->pullPicture(frame->decoded, late);
                             }));
        const auto item = Platform::Media::PlayerItem::create(*location);
        watchItem(item);
        m_previewPlaylist = chosen;
        m_player->replaceCurrentItem(item);
        m_player->play();
    });
    const auto clearPreview = [weak] {
        Platform::runOnMain([weak] {
            const auto core = weak.lock();
            if (core && core->m_player)
                core->m_player->replaceCurrentItem(nullptr);
        });
    };

    const double deadline = nowSeconds() + timeoutSeconds;
    while (firstSize->load() == 0) {
        std::optional<QString> failure;
        bool timedOut = false;
        {
            std::lock_guard lock(m_stateLock);
            failure = m_itemFailure;
            timedOut = m_itemTimedOut;
        }
        if (failure && timedOut && !m_stopped && nowSeconds() < deadline) {
            // Its open ran out of time: a server slow to answer, or one that takes requests and
            // answers none (each was asked again until then). The preview is opened again at once, so
            // that such a server is heard at the first request after it answers again, not only at the
            // watchdog's next try.
            logStream(
                QStringLiteral("the preview's open ran out of time, opening it again: %1").arg(*failure));
            {
                std::lock_guard lock(m_stateLock);
                m_itemFailure.reset();
                m_itemTimedOut = false;
            }
            onMainAndWait([&] { playPreviewFrom(chosen); });
            continue;
        }
        if (failure) {
            // A 404, a refused connection, a list of nothing: said at once, not after the time-out.
            logStream(QStringLiteral("start failed: %1").arg(*failure));
            clearPreview();
            return false;
        }
        if (m_stopped || nowSeconds() >= deadline) {
            logStream(
                QStringLiteral("start timed out — no decodable frame within %1s").arg(int(timeoutSeconds)));
            clearPreview();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_outputWidth = int(firstSize->load() >> 32);
    m_outputHeight = int(firstSize->load() & 0xffffffff);
    adoptCeilingFrameSize();
    if (const auto warning = LinkPathWatch::shared().warningForCapture())
        logStream(*warning);

    const auto stopped = stopFlag();
    const auto text = HLSSegmentFollower::fetchPlaylistText(chosen, m_rules, stopped);
    if (text && HLSSegmentFollower::segmentsCarryAudio(*text, chosen, m_rules, stopped)) {
        attachFollower(chosen);
        m_recordsAudio = true;
    } else {
        logStream(QStringLiteral("segments carry no audio of their own — recording video only"));
        m_pulling = true;
    }
    if (m_stopped)
        return false;
    m_running = true;
    startLinkSupervisor();
    logStream(QStringLiteral("connected: %1x%2 (%3) from %4")
                  .arg(m_outputWidth.load())
                  .arg(m_outputHeight.load())
                  .arg(m_recordsAudio ? QStringLiteral("segments, with sound")
                                      : QStringLiteral("frame pull, silent"),
                       Platform::Log::redactedUrl(url)));
    // A preview that failed between its first picture and now is reported as a running one.
    std::optional<QString> failure;
    {
        std::lock_guard lock(m_stateLock);
        failure = m_itemFailure;
    }
    if (failure)
        reportRuntimeError(*failure);
    return true;
}

StreamCaptureCore::Pulled StreamCaptureCore::judgePulled(double streamSeconds) {
    const std::optional<double> recordedUntil = m_owner.recordedUntilProvider();
    std::lock_guard lock(m_stateLock);
    if (!m_pulledBefore)
        return Pulled::take;
    const double ahead = streamSeconds - m_pulledBefore->streamSeconds;
    // A clock far behind the last picture recorded is a restarted stream's: its pictures are new.
    if (ahead >= -HLSSegmentFollower::kLeadLimitSeconds) {
        // A reconnect's preview plays what the list held before (a list that stood still): those
        // pictures are in the recording already.
        if (ahead < -0.001)
            return Pulled::recordedBefore;
        // Then what the stream sent while its list stood still, read at the preview's pace: the black
        // written meanwhile holds its time by far, and the preview trails the live edge by as much.
        // Passed over while the preview is opened again at the live edge; should that not help, taken.
        const double placed = m_pulledBefore->hostSeconds + ahead;
        const bool reopenedLongAgo =
            m_backlogReopenedAt && nowSeconds() - *m_backlogReopenedAt > kBacklogReopenWaitSeconds;
        if (recordedUntil && placed < *recordedUntil - kPulledBacklogSeconds && !reopenedLongAgo)
            return Pulled::heldByTheBlack;
    }
    m_pulledBefore.reset();
    m_backlogReopenedAt.reset();
    return Pulled::take;
}

void StreamCaptureCore::reopenPreviewAtTheLiveEdge() {
    {
        std::lock_guard lock(m_stateLock);
        if (m_backlogReopenedAt)
            return;
        m_backlogReopenedAt = nowSeconds();
    }
    logStream(
        QStringLiteral("the preview plays what the stream sent while its list stood still, whose time the "
                       "recording holds as black — it is opened again at the live edge"));
    // Later, on the main thread: this runs inside the player's own signal.
    Platform::runOnMain([weak = weak_from_this()] {
        if (const auto core = weak.lock())
            core->playPreviewFrom(core->m_previewPlaylist);
    });
}

void StreamCaptureCore::pullPicture(const Platform::Media::SharedFrame& picture, MediaTime late) {
    if (!m_pulling || m_stopped || !m_owner.onVideoSample || !picture)
        return;
    // The picture's own time on the stream's clock, which every preview of the stream shares.
    std::optional<double> stream;
    if (picture->best_effort_timestamp != AV_NOPTS_VALUE && picture->time_base.num > 0 &&
        picture->time_base.den > 0)
        stream = double(picture->best_effort_timestamp) * av_q2d(picture->time_base);
    switch (stream ? judgePulled(*stream) : Pulled::take) {
    case Pulled::take:
        break;
    case Pulled::recordedBefore:
        return;
    case Pulled::heldByTheBlack:
        reopenPreviewAtTheLiveEdge();
        return;
    }
    using Platform::Media::HostClock::kHostTimeScale;
    // Stamped when it was due: the pictures the player passed over keep their places before the one
    // it shows, and never at or before a picture already handed on (the writer drops those).
    MediaTime at = Platform::Media::HostClock::now();
    const float rate = m_player ? m_player->rate() : 1.0f;
    if (late.isNumeric() && late > MediaTime::zero())
        at = at - MediaTime::fromSeconds(late.seconds() / (rate > 0 ? rate : 1.0f), kHostTimeScale);
    if (m_lastPulledAt && !(*m_lastPulledAt < at))
        at = *m_lastPulledAt + MediaTime(1, kHostTimeScale);
    m_lastPulledAt = at;
    if (stream) {
        std::lock_guard lock(m_stateLock);
        m_lastPulled = HLSSegmentFollower::PictureEnd{*stream + 1.0 / 30, at.seconds() + 1.0 / 30};
    }
    m_owner.onVideoSample(Platform::Media::SampleBuffer::video(picture, at, MediaTime(1, 30)));
}

std::optional<QUrl> StreamCaptureCore::resolveVariant(const QUrl& url) {
    const auto text = HLSSegmentFollower::fetchPlaylistText(url, m_rules, stopFlag());
    if (!text)
        return std::nullopt;
    const auto variants = StreamProbe::variants(*text, url);
    if (variants.empty())
        return std::nullopt;
    {
        std::lock_guard lock(m_stateLock);
        m_rungs.ladder = variants;
        m_rungs.ceilingIndex = m_rungs.ladderIndex = int(variants.size()) - 1;
    }
    const auto& top = variants.back();
    if (top.url == url)
        return std::nullopt;
    const QString name = url.path().section(u'/', -1);
    if (variants.size() == 1) {
        logStream(QStringLiteral("recording %1 of %2 — the only variant offered").arg(top.label(), name));
        return top.url;
    }
    // The link: how fast the top rung's newest segment arrives.
    const auto measured = measureLink(top, std::nullopt);
    const auto choice = LinkSpeedProbe::choose(variants, measured);
    if (!choice)
        return top.url;
    int index = int(variants.size()) - 1;
    for (int i = 0; i < int(variants.size()); ++i) {
        if (variants[i] == choice->variant) {
            index = i;
            break;
        }
    }
    {
        std::lock_guard lock(m_stateLock);
        m_rungs.ladderIndex = index;
    }
    const bool belowCeiling = index < int(variants.size()) - 1;
    setReducedNote(belowCeiling ? choice->note : std::nullopt, belowCeiling);
    const QString rate = measured
                             ? QStringLiteral("%1 KB/s").arg(measured->bytesPerSecond / 1024.0, 0, 'f', 0)
                             : QStringLiteral("not measured");
    if (choice->variant == top)
        logStream(
            QStringLiteral("link measured %1 — starting on %2, the highest of %3 rungs this capture may use")
                .arg(rate, top.label())
                .arg(variants.size()));
    else if (!choice->belowEveryRung)
        logStream(
            QStringLiteral(
                "link measured %1 — too slow for %2 (needs %3 KB/s), starting on %4 so the whole game is "
                "kept — it will climb back as the link allows")
                .arg(rate, top.label())
                .arg(qint64(LinkSpeedProbe::neededRate(top) / 1024.0))
                .arg(choice->variant.label()));
    else
        logStream(QStringLiteral(
                      "link measured %1, below even the lowest of %2 variants — recording %3 anyway, and "
                      "footage may still go missing")
                      .arg(rate)
                      .arg(variants.size())
                      .arg(choice->variant.label()));
    return choice->variant.url;
}

bool StreamCaptureCore::ceilingFitsPictures(int ceilingWidth, int ceilingHeight, int pictureWidth,
                                            int pictureHeight) {
    if (ceilingWidth < 1 || ceilingHeight < 1 || pictureWidth < 1 || pictureHeight < 1)
        return false;
    if (ceilingWidth > kMaxFrameWidth || ceilingHeight > kMaxFrameHeight)
        return false;
    const double declared = double(ceilingWidth) / ceilingHeight;
    const double shown = double(pictureWidth) / pictureHeight;
    return std::abs(declared / shown - 1.0) <= 0.1;
}

void StreamCaptureCore::adoptCeilingFrameSize() {
    StreamProbe::Variant ceiling;
    bool onCeiling = false;
    {
        std::lock_guard lock(m_stateLock);
        if (m_rungs.ceilingIndex < 0 || m_rungs.ceilingIndex >= int(m_rungs.ladder.size()))
            return;
        ceiling = m_rungs.ladder[std::size_t(m_rungs.ceilingIndex)];
        onCeiling = m_rungs.ladderIndex == m_rungs.ceilingIndex;
    }
    if (!ceiling.width || !ceiling.height || *ceiling.width < 1 || *ceiling.height < 1 ||
        *ceiling.width % 2 || *ceiling.height % 2)
        return;
    const int width = m_outputWidth;
    const int height = m_outputHeight;
    if (qint64(width) * height >= qint64(*ceiling.width) * *ceiling.height)
        return;
    // Started on the best rung (or the only one), the first picture is that rung's own: a larger
    // declared size is one its pictures do not bear out, and a file of that size would only cost
    // the encoder the time it needs for every picture.
    if (onCeiling || !ceilingFitsPictures(*ceiling.width, *ceiling.height, width, height)) {
        logStream(QStringLiteral("the stream declares %1x%2 for its best rung, which its pictures (%3x%4) do "
                                 "not bear out — recording at %3x%4")
                      .arg(*ceiling.width)
                      .arg(*ceiling.height)
                      .arg(width)
                      .arg(height));
        return;
    }
    logStream(
        QStringLiteral(
            "recording into a %1x%2 file — the rung picked for this offers — while the link carries %3x%4")
            .arg(*ceiling.width)
            .arg(*ceiling.height)
            .arg(width)
            .arg(height));
    m_outputWidth = *ceiling.width;
    m_outputHeight = *ceiling.height;
}

void StreamCaptureCore::attachFollower(const QUrl& playlist,
                                       std::optional<HLSSegmentFollower::PictureEnd> after,
                                       const HLSSegmentFollower::Losses& lostAfter) {
    auto follower = HLSSegmentFollower::create(playlist, m_rules);
    if (after) {
        follower->continueAfterPicture(*after);
        follower->takeOverLossesAfterPicture(lostAfter);
    }
    // The follower calls these on its thread, never after its stop() has returned, and stop()
    // stops it before the session goes: the session is there for every call.
    LiveCaptureSource* owner = &m_owner;
    follower->onVideoSample = [owner](const Platform::Media::SampleBuffer& sample) {
        if (owner->onVideoSample)
            owner->onVideoSample(sample);
    };
    follower->onAudioSample = [owner](const Platform::Media::SampleBuffer& sample) {
        if (owner->onAudioSample)
            owner->onAudioSample(sample);
    };
    follower->recordedUntilProvider = [owner] { return owner->recordedUntilProvider(); };
    // What the stream sent while a reconnect was under way is behind the live edge: a preview opened
    // on the list as it stood then plays it (or, its segments gone, the oldest the list holds once it
    // moves), and its span cannot tell. It is opened afresh at the live edge, as the recording is.
    follower->onPassedOver = [weak = weak_from_this(), playlist] {
        Platform::runOnMain([weak, playlist] {
            if (const auto core = weak.lock()) {
                logStream(
                    QStringLiteral("the preview is opened again at the live edge, where the recording is"));
                core->playPreviewFrom(playlist);
            }
        });
    };
    follower->onEnd = [weak = weak_from_this()](HLSSegmentFollower::End end) {
        // An ended stream ends the capture; it is not recorded again.
        if (const auto core = weak.lock())
            core->reportRuntimeError(
                end == HLSSegmentFollower::End::Finished
                    ? QStringLiteral("The stream ended")
                    : QStringLiteral(
                          "The stream became encrypted, and Zentu does not record encrypted streams."));
    };
    // What the source this one replaced recorded serves the first follower only: a later follower of
    // the same playlist (a rung change back to it) goes on after the rung before, by its clock.
    std::optional<HLSSegmentFollower::Held> heldBefore;
    {
        std::lock_guard lock(m_stateLock);
        heldBefore = std::exchange(m_heldBefore, std::nullopt);
    }
    // A reconnect that starts on another rung than the one recorded goes on after its last picture,
    // by the clock the rungs share, as a rung change does.
    if (heldBefore && heldBefore->playlistUrl == playlist)
        follower->continueAfter(std::move(*heldBefore));
    else if (heldBefore && heldBefore->lastPicture)
        follower->continueAfterPicture(*heldBefore->lastPicture);
    std::lock_guard lock(m_followerLock);
    if (m_stopped)
        return;
    follower->start();
    m_follower = std::move(follower);
}

void StreamCaptureCore::playPreviewFrom(const QUrl& playlist) {
    m_previewPlaylist = playlist;
    const auto location = Platform::Media::MediaLocation::remoteStream(playlist);
    if (m_stopped || !m_player || !location)
        return;
    const auto item = Platform::Media::PlayerItem::create(*location);
    watchItem(item);
    m_player->replaceCurrentItem(item);
    m_player->play();
}

void StreamCaptureCore::stop() {
    if (m_stopped.exchange(true))
        return;
    const double lost = lostMediaSeconds();
    if (lost >= 1.0)
        logStream(
            QStringLiteral(
                "capture ends %1s of game short — the file is that much less than the wall clock it covers")
                .arg(lost, 0, 'f', 0));
    {
        std::lock_guard lock(m_wakeLock);
        m_wake.notify_all();
    }
    // The follower is stopped after the flag is up, so that a rung change under way attaches none.
    if (const auto current = follower())
        current->stop();
    m_pulling = false;
    const auto release = [weak = weak_from_this()] {
        const auto core = weak.lock();
        if (!core)
            return;
        for (const QMetaObject::Connection& connection : core->m_connections)
            QObject::disconnect(connection);
        core->m_connections.clear();
        if (core->m_player) {
            core->m_player->pause();
            core->m_player->replaceCurrentItem(nullptr);
        }
    };
    if (Platform::isMainThread())
        release();
    else
        Platform::runOnMain(release);
}
