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
    return m_follower ? m_follower->lastByteAt() : std::nullopt;
}

LinkStatus StreamCaptureSession::linkStatus() const {
    std::lock_guard lock(m_stateLock);
    return m_indicator.status(nowSeconds());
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
    return m_follower ? base + m_follower->mediaLostSeconds() : base;
}

void StreamCaptureSession::startLinkSupervisor() {
    m_supervisor = std::thread([this] {
        while (true) {
            {
                std::unique_lock lock(m_wakeLock);
                if (m_wake.wait_for(lock, std::chrono::milliseconds(m_supervisionIntervalMs),
                                    [this] { return m_stopped.load(); }))
                    return;
            }
            superviseLink();
        }
    });
}

void StreamCaptureSession::superviseLink() {
    const double lost = lostMediaSeconds();
    const double failed = failedSeconds();
    const bool forced = m_ladderIndex < m_ceilingIndex;
    LinkIndicator::Change change;
    {
        std::lock_guard lock(m_stateLock);
        change = m_indicator.tick({failed, lost, forced}, nowSeconds());
    }
    const QString rung = m_ladderIndex >= 0 && m_ladderIndex < int(m_ladder.size())
                             ? QStringLiteral(" on ") + m_ladder[std::size_t(m_ladderIndex)].label()
                             : QString();
    switch (change.kind) {
    case LinkIndicator::Change::Kind::warningUp:
        logStream(QStringLiteral("link warning%1: %2s missed (%3), %4s lost, %5s failed to arrive")
                      .arg(rung)
                      .arg(change.missed)
                      .arg(change.text)
                      .arg(lost, 0, 'f', 0)
                      .arg(failed, 0, 'f', 0));
        break;
    case LinkIndicator::Change::Kind::droppedToNote:
        logStream(QStringLiteral("link calm for 25s%1 — showing the note: %2").arg(rung, change.text));
        break;
    case LinkIndicator::Change::Kind::stoodDown:
        logStream(QStringLiteral("link calm for 25s%1 — %2").arg(rung, change.text));
        break;
    case LinkIndicator::Change::Kind::unchanged:
        break;
    }
}

double StreamCaptureSession::lostMediaSeconds() const {
    double base = 0;
    {
        std::lock_guard lock(m_stateLock);
        base = m_lostBase;
    }
    return m_follower ? base + m_follower->behindSeconds() : base;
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
    m_ladder = variants;
    m_ceilingIndex = m_ladderIndex = int(variants.size()) - 1;
    const auto& top = variants.back();
    if (top.url == url)
        return std::nullopt;
    const QString name = url.path().section(u'/', -1);
    if (variants.size() == 1) {
        logStream(QStringLiteral("recording %1 of %2 — the only variant offered").arg(top.label(), name));
        return top.url;
    }
    // The link: how fast the top rung's newest segment arrives.
    std::optional<LinkSpeedProbe::Measurement> measured;
    if (const auto media = HLSSegmentFollower::fetchPlaylistText(top.url, m_rules)) {
        const auto segments = HLSPlaylist::parseSegments(*media, top.url);
        if (!segments.empty()) {
            Platform::Media::StreamDownload::Request request;
            request.url = segments.back().url;
            request.rules = m_rules;
            request.timeoutMs = 8000;
            if (segments.back().byteRange && segments.back().byteRange->isRequestable())
                request.range = std::pair<std::int64_t, std::int64_t>{segments.back().byteRange->start,
                                                                      segments.back().byteRange->length};
            measured = LinkSpeedProbe::measure(request, LinkSpeedProbe::neededRate(top), 2.5);
        }
    }
    const auto choice = LinkSpeedProbe::choose(variants, measured);
    if (!choice)
        return top.url;
    int index = m_ceilingIndex;
    for (int i = 0; i < int(variants.size()); ++i) {
        if (variants[i] == choice->variant) {
            index = i;
            break;
        }
    }
    m_ladderIndex = index;
    {
        std::lock_guard lock(m_stateLock);
        m_indicator.rungNote = index < m_ceilingIndex ? choice->note : std::nullopt;
        m_indicator.rungNoteIsTrouble = index < m_ceilingIndex && choice->note.has_value();
        if (m_indicator.rungNoteIsTrouble)
            m_indicator.lastTroubleAt = nowSeconds();
    }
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
    if (m_ceilingIndex < 0 || m_ceilingIndex >= int(m_ladder.size()))
        return;
    const auto& ceiling = m_ladder[std::size_t(m_ceilingIndex)];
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
    if (m_follower)
        m_follower->stop();
    m_pulling = false;
    onMainAndWait([&] {
        QObject::disconnect(m_frameConnection);
        m_player->pause();
        m_player->replaceCurrentItem(nullptr);
    });
}
