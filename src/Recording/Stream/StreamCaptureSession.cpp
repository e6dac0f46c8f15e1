#include "Recording/Stream/StreamCaptureSession.h"

#include "Platform/Log.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/Media/VideoFrame.h"
#include "Platform/SerialQueue.h"
#include "Recording/Stream/HLSPlaylist.h"
#include "Recording/Stream/LinkPathWatch.h"
#include "Recording/Stream/LinkSpeedProbe.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <thread>

using Platform::MediaTime;
using Platform::Media::HostClock::nowSeconds;

namespace {

void logStream(const QString& line) {
    Platform::Log::info(QStringLiteral("[Zentu.Stream]"), line);
}

// Runs `work` on the main thread and waits for it.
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

StreamCaptureSession::StreamCaptureSession()
    : m_player(new Platform::Media::Player) {}

StreamCaptureSession::~StreamCaptureSession() {
    *m_alive = false;
    stop();
    delete m_player;
}

LivePreview StreamCaptureSession::displayLayer() const {
    LivePreview preview;
    preview.player = m_player;
    return preview;
}

void StreamCaptureSession::setLiveAudioMuted(bool muted) {
    m_player->setMuted(muted);
}

std::optional<double> StreamCaptureSession::lastSourceProgressAt() const {
    const auto current = follower();
    return current ? current->lastByteAt() : std::nullopt;
}

LinkStatus StreamCaptureSession::linkStatus() const {
    std::lock_guard lock(m_stateLock);
    return m_indicator.status(now());
}

std::vector<StreamProbe::Variant> StreamCaptureSession::ladder() const {
    std::lock_guard lock(m_stateLock);
    return m_rungs.ladder;
}

int StreamCaptureSession::ladderIndex() const {
    std::lock_guard lock(m_stateLock);
    return m_rungs.ladderIndex;
}

std::shared_ptr<HLSSegmentFollower> StreamCaptureSession::follower() const {
    std::lock_guard lock(m_followerLock);
    return m_follower;
}

std::optional<double> StreamCaptureSession::snapPictureToLiveEdge() {
    if (m_stopped)
        return std::nullopt;
    const auto snap = m_drift.planSnap(m_recordsAudio, nowSeconds());
    if (!snap)
        return std::nullopt;
    PictureDriftWatch::startSnap(m_player, *snap);
    return snap->drift;
}

double StreamCaptureSession::failedSeconds() const {
    double base = 0;
    {
        std::lock_guard lock(m_stateLock);
        base = m_failedBase;
    }
    const auto current = follower();
    return current ? base + current->mediaLostSeconds() : base;
}

double StreamCaptureSession::lostMediaSeconds() const {
    double base = 0;
    {
        std::lock_guard lock(m_stateLock);
        base = m_lostBase;
    }
    const auto current = follower();
    return current ? base + current->behindSeconds() : base;
}

// --- link supervision ----------------------------------------------------------------------------------

void StreamCaptureSession::startLinkSupervisor() {
    if (m_supervisor.joinable())
        return;
    m_supervisor = std::thread([this] {
        auto nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_supervisionIntervalMs);
        while (true) {
            auto wakeAt = nextTick;
            if (m_pendingCharge)
                wakeAt = std::min(wakeAt, std::chrono::steady_clock::now() + std::chrono::seconds(1));
            {
                std::unique_lock lock(m_wakeLock);
                if (m_wake.wait_until(lock, wakeAt, [this] { return m_stopped.load(); }))
                    return;
            }
            chargeSwitchIfDue();
            if (std::chrono::steady_clock::now() >= nextTick) {
                superviseLink();
                nextTick =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(m_supervisionIntervalMs);
            }
        }
    });
}

void StreamCaptureSession::superviseLink() {
    const double lost = lostMediaSeconds();
    const double failed = failedSeconds();
    std::optional<QString> label;
    bool forced = false;
    {
        std::lock_guard lock(m_stateLock);
        m_rungs.climb.noteFailedSeconds(failed, now());
        label = m_rungs.currentLabel();
        forced = m_rungs.isForcedBelowCeiling();
    }
    mindThePicture(failed);
    updateIndicator(lost, failed, forced, label);
    updateSideIfDue();
    if (m_stopped)
        return;
    bool drop = false;
    {
        std::lock_guard lock(m_stateLock);
        drop = m_rungs.shouldDrop(lost, now());
    }
    if (drop)
        dropOneRung(lost);
    else
        considerClimb();
}

void StreamCaptureSession::updateIndicator(double lost, double failed, bool forcedBelowCeiling,
                                           const std::optional<QString>& rungLabel) {
    LinkIndicator::Change change;
    {
        std::lock_guard lock(m_stateLock);
        change = m_indicator.tick({failed, lost, forcedBelowCeiling}, now());
    }
    if (const auto line = LinkIndicator::logLine(change, rungLabel))
        logStream(*line);
}

void StreamCaptureSession::updateSideIfDue() {
    StreamProbe::Variant rung;
    {
        std::lock_guard lock(m_stateLock);
        if (!m_sideCheck.startIfDue(m_indicator.warningSince.has_value(), now()))
            return;
        const auto* current = m_rungs.current();
        if (!current)
            return;
        rung = *current;
    }
    const double clearsAt = LinkSpeedProbe::neededRate(rung);
    if (!(clearsAt > 0))
        return;
    const auto control = LinkSpeedProbe::controlUrl();
    const auto answer =
        LinkSpeedProbe::measureSide(clearsAt, control,
                                    control ? Platform::Media::StreamAddressRules::forStream(*control)
                                            : Platform::Media::StreamAddressRules{},
                                    [this] { return m_stopped.load(); });
    if (m_stopped)
        return;
    {
        std::lock_guard lock(m_stateLock);
        m_indicator.side = answer.side;
    }
    logStream(SlowSideCheck::line(answer.side, answer.control, rung.label(),
                                  LinkPathWatch::shared().interfaceLabel()));
}

void StreamCaptureSession::mindThePicture(double failed) {
    if (!m_recordsAudio)
        return;
    // How far the picture shown lags behind the newest moment the stream lists.
    const std::optional<double> shownLag = m_drift.rawLagSeconds();
    if (!shownLag)
        return;
    const double lag = *shownLag;
    LivePictureWatch::Step step;
    {
        std::lock_guard lock(m_stateLock);
        step = m_pictureWatch.note(lag, failed, now());
    }
    if (step.line)
        logStream(*step.line);
    if (!step.jump)
        return;
    QString line;
    {
        std::lock_guard lock(m_stateLock);
        const auto lowest = m_pictureWatch.lowestRecentLag().value_or(lag);
        line = m_pictureWatch.jumped(lowest - m_pictureWatch.baselineLagSeconds.value_or(0), now());
    }
    // The jump: to the live edge less the stream's own latency.
    Platform::runOnMain([this, alive = std::weak_ptr<bool>(m_alive)] {
        const auto a = alive.lock();
        if (!a || !*a || m_stopped || !m_player->currentItem() || !m_player->currentItem()->isGrowing())
            return;
        double baseline = 0;
        {
            std::lock_guard lock(m_stateLock);
            baseline = m_pictureWatch.baselineLagSeconds.value_or(0);
        }
        const auto end = m_player->currentItem()->seekableEnd();
        if (end.isValid())
            m_player->seek(end - MediaTime::fromSeconds(baseline));
    });
    logStream(line);
}

void StreamCaptureSession::dropOneRung(double lostSoFar) {
    QString line;
    std::optional<QString> note;
    int target = -1;
    {
        std::lock_guard lock(m_stateLock);
        target = m_rungs.ladderIndex - 1;
        if (target < 0 || target >= int(m_rungs.ladder.size()))
            return;
        line = m_rungs.dropLine(lostSoFar, m_outputWidth, m_outputHeight);
        note = RungSupervisor::noteFor(m_rungs.ladder[std::size_t(target)]);
    }
    logStream(line);
    moveToRung(target, note, true);
}

void StreamCaptureSession::considerClimb() {
    RungSupervisor::ClimbStep step;
    {
        std::lock_guard lock(m_stateLock);
        step = m_rungs.considerClimb(now());
    }
    if (step.line)
        logStream(*step.line);
    if (!step.probe)
        return;
    const auto measured = measureLink(*step.probe, step.threshold);
    if (m_stopped)
        return;
    RungSupervisor::ProbeVerdict verdict;
    QString climbLine;
    std::optional<QString> note;
    int target = -1;
    {
        std::lock_guard lock(m_stateLock);
        verdict = m_rungs.noteProbe(*step.probe, step.threshold, measured, now());
        target = m_rungs.ladderIndex + 1;
        if (verdict.climbNow && m_rungs.ladderIndex < m_rungs.ceilingIndex &&
            target < int(m_rungs.ladder.size())) {
            climbLine = m_rungs.climbLine(verdict.rateText);
            if (target != m_rungs.ceilingIndex)
                note = RungSupervisor::noteFor(m_rungs.ladder[std::size_t(target)]);
        }
    }
    if (verdict.line)
        logStream(*verdict.line);
    if (climbLine.isEmpty())
        return;
    logStream(climbLine);
    moveToRung(target, note, false);
}

void StreamCaptureSession::moveToRung(int index, const std::optional<QString>& note, bool warrantsWarning) {
    // A tick that outlived stop() never switches.
    if (m_stopped)
        return;
    const double lost = lostMediaSeconds();
    StreamProbe::Variant rung;
    {
        std::lock_guard lock(m_stateLock);
        if (index < 0 || index >= int(m_rungs.ladder.size()))
            return;
        rung = m_rungs.ladder[std::size_t(index)];
        m_rungs.movedTo(index, lost, now());
    }
    setReducedNote(note, warrantsWarning);

    // What the old follower lost or missed moves into the bases before it goes.
    std::shared_ptr<HLSSegmentFollower> old;
    {
        std::lock_guard lock(m_followerLock);
        old = std::move(m_follower);
    }
    if (old) {
        const double undelivered = old->behindSeconds();
        const double missed = old->mediaLostSeconds();
        {
            std::lock_guard lock(m_stateLock);
            m_lostBase += undelivered;
            m_failedBase += missed;
        }
        old->stop();
        old.reset();
    }

    const auto location = Platform::Media::MediaLocation::remoteStream(rung.url);
    Platform::runOnMain([this, location, alive = std::weak_ptr<bool>(m_alive)] {
        const auto a = alive.lock();
        if (!a || !*a || m_stopped || !location)
            return;
        m_player->replaceCurrentItem(Platform::Media::PlayerItem::create(*location));
        m_player->play();
    });
    if (!m_recordsAudio)
        return;
    const double switchedAt = nowSeconds();
    attachFollower(rung.url);
    m_pendingCharge = PendingCharge{follower(), switchedAt, switchedAt + 1.0};
}

void StreamCaptureSession::chargeSwitchIfDue() {
    if (!m_pendingCharge || nowSeconds() < m_pendingCharge->checkAt)
        return;
    const auto awaited = m_pendingCharge->follower.lock();
    if (!awaited || awaited != follower()) {
        m_pendingCharge.reset(); // replaced again before it delivered
        return;
    }
    const auto charge =
        RungSupervisor::switchCharge(awaited->firstSampleAt(), m_pendingCharge->gapFrom, nowSeconds());
    if (!charge) {
        m_pendingCharge->checkAt = nowSeconds() + 1.0;
        return;
    }
    m_pendingCharge.reset();
    {
        std::lock_guard lock(m_stateLock);
        m_lostBase += *charge;
    }
    rebaselineAfterRungChange();
}

void StreamCaptureSession::rebaselineAfterRungChange() {
    const double lost = lostMediaSeconds();
    std::lock_guard lock(m_stateLock);
    m_rungs.rebaseline(lost, now());
}

void StreamCaptureSession::setReducedNote(const std::optional<QString>& note, bool warrantsWarning) {
    std::lock_guard lock(m_stateLock);
    m_indicator.rungNote = note;
    if (!note) {
        m_indicator.rungNoteIsTrouble = false;
    } else if (warrantsWarning) {
        m_indicator.rungNoteIsTrouble = true;
        m_indicator.lastTroubleAt = now();
    }
}

std::optional<LinkSpeedProbe::Measurement> StreamCaptureSession::measureLink(const StreamProbe::Variant& rung,
                                                                             std::optional<double> clearsAt) {
    const auto stopped = [this] { return m_stopped.load(); };
    Platform::Media::StreamDownload::Request playlist;
    playlist.url = rung.url;
    playlist.rules = m_rules;
    playlist.timeoutMs = StreamProbe::kPlaylistTimeoutMs;
    playlist.maxBytes = Platform::Media::StreamDownload::kPlaylistCap;
    playlist.shouldStop = stopped;
    const auto text = Platform::Media::StreamDownload().fetch(playlist);
    if (!text.ok())
        return std::nullopt;
    const auto segments = HLSPlaylist::parseSegments(QString::fromUtf8(text.body), rung.url);
    if (segments.empty())
        return std::nullopt;
    // The whole newest segment, even when it is a byte range of a larger resource.
    Platform::Media::StreamDownload::Request request;
    request.url = segments.back().url;
    request.rules = m_rules;
    request.timeoutMs = 8000;
    request.shouldStop = stopped;
    return LinkSpeedProbe::measure(request, clearsAt.value_or(LinkSpeedProbe::neededRate(rung)), 2.5);
}

bool StreamCaptureSession::start(const QUrl& url, double timeoutSeconds) {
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
    onMainAndWait([&] {
        m_frameConnection = QObject::connect(
            m_player, &Platform::Media::Player::frameChanged, m_player,
            [this, firstSize, alive = std::weak_ptr<bool>(m_alive)] {
                if (!alive.lock())
                    return;
                m_drift.readFrom(*m_player);
                const auto frame = m_player->currentFrame();
                if (!frame || !frame->decoded)
                    return;
                const AVFrame* picture = frame->decoded.get();
                if (firstSize->load() == 0)
                    *firstSize = qint64(picture->width) << 32 | picture->height;
                if (m_pulling && !m_stopped && onVideoSample)
                    onVideoSample(Platform::Media::SampleBuffer::video(
                        frame->decoded, Platform::Media::HostClock::now(), MediaTime(1, 30)));
            });
        const auto item = Platform::Media::PlayerItem::create(*location);
        QObject::connect(item.get(), &Platform::Media::PlayerItem::seekableRangeChanged, m_player,
                         [this, alive = std::weak_ptr<bool>(m_alive)] {
                             if (alive.lock())
                                 m_drift.readFrom(*m_player);
                         });
        m_player->replaceCurrentItem(item);
        m_player->play();
    });

    const double deadline = nowSeconds() + timeoutSeconds;
    while (firstSize->load() == 0) {
        if (m_stopped || nowSeconds() >= deadline) {
            logStream(
                QStringLiteral("start timed out — no decodable frame within %1s").arg(int(timeoutSeconds)));
            onMainAndWait([&] { m_player->replaceCurrentItem(nullptr); });
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_outputWidth = int(firstSize->load() >> 32);
    m_outputHeight = int(firstSize->load() & 0xffffffff);
    adoptCeilingFrameSize();
    if (const auto warning = LinkPathWatch::shared().warningForCapture())
        logStream(*warning);

    const auto text = HLSSegmentFollower::fetchPlaylistText(chosen, m_rules);
    if (text && HLSSegmentFollower::segmentsCarryAudio(*text, chosen, m_rules)) {
        attachFollower(chosen);
        m_recordsAudio = true;
    } else {
        logStream(QStringLiteral("segments carry no audio of their own — recording video only"));
        m_pulling = true;
    }
    startLinkSupervisor();
    logStream(QStringLiteral("connected: %1x%2 (%3) from %4")
                  .arg(m_outputWidth)
                  .arg(m_outputHeight)
                  .arg(m_recordsAudio ? QStringLiteral("segments, with sound")
                                      : QStringLiteral("frame pull, silent"),
                       Platform::Log::redactedUrl(url)));
    return true;
}

std::optional<QUrl> StreamCaptureSession::resolveVariant(const QUrl& url) {
    const auto text = HLSSegmentFollower::fetchPlaylistText(url, m_rules);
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

void StreamCaptureSession::adoptCeilingFrameSize() {
    StreamProbe::Variant ceiling;
    {
        std::lock_guard lock(m_stateLock);
        if (m_rungs.ceilingIndex < 0 || m_rungs.ceilingIndex >= int(m_rungs.ladder.size()))
            return;
        ceiling = m_rungs.ladder[std::size_t(m_rungs.ceilingIndex)];
    }
    if (!ceiling.width || !ceiling.height || *ceiling.width < 1 || *ceiling.height < 1 ||
        *ceiling.width % 2 || *ceiling.height % 2)
        return;
    if (qint64(m_outputWidth) * m_outputHeight >= qint64(*ceiling.width) * *ceiling.height)
        return;
    logStream(
        QStringLiteral(
            "recording into a %1x%2 file — the rung picked for this offers — while the link carries %3x%4")
            .arg(*ceiling.width)
            .arg(*ceiling.height)
            .arg(m_outputWidth)
            .arg(m_outputHeight));
    m_outputWidth = *ceiling.width;
    m_outputHeight = *ceiling.height;
}

void StreamCaptureSession::attachFollower(const QUrl& playlist) {
    auto follower = std::make_unique<HLSSegmentFollower>(playlist, m_rules);
    follower->onVideoSample = [this](const Platform::Media::SampleBuffer& sample) {
        if (!m_stopped && onVideoSample)
            onVideoSample(sample);
    };
    follower->onAudioSample = [this](const Platform::Media::SampleBuffer& sample) {
        if (!m_stopped && onAudioSample)
            onAudioSample(sample);
    };
    follower->onEnd = [this](HLSSegmentFollower::End end) { reportEnd(end); };
    std::lock_guard lock(m_followerLock);
    if (m_stopped)
        return;
    follower->start();
    m_follower = std::move(follower);
}

void StreamCaptureSession::reportEnd(HLSSegmentFollower::End end) {
    if (m_stopped || !onRuntimeError)
        return;
    // An ended stream ends the capture; it is not recorded again.
    onRuntimeError(
        end == HLSSegmentFollower::End::Finished
            ? QStringLiteral("The stream ended")
            : QStringLiteral("The stream became encrypted, and Zentu does not record encrypted streams."));
}

void StreamCaptureSession::stop() {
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
    if (m_supervisor.joinable())
        m_supervisor.join();
    if (const auto current = follower())
        current->stop();
    m_pulling = false;
    onMainAndWait([&] {
        QObject::disconnect(m_frameConnection);
        m_player->pause();
        m_player->replaceCurrentItem(nullptr);
    });
}
