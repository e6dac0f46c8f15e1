/*
 * Runs one RTSP capture from connection to teardown, turning incoming packets into timed pictures
 * and sound for the recording callbacks and a live preview. Packets arrive on the connection's
 * thread, where video is assembled into access units and audio is decoded; access units then move
 * to the decode queue, and decoded pictures to the preview queue. Both tracks share one host
 * anchor, and sender clocks may later correct the sound's offset once. The presentation clock
 * paces both preview and sound monitor. A session starts once, and stop() shuts the stages down in
 * the direction the data flows.
 */
#include "Recording/RTSP/RTSPCaptureSession.h"

#include "Recording/RTSP/RTPAudioPayload.h"
#include "Recording/RTSP/RTSPAudioDecoder.h"
#include "Recording/RTSP/RTSPAudioMonitor.h"
#include "Recording/RecordingWriter.h"

#include "Platform/HandOver.h"
#include "Platform/Log.h"
#include "Platform/Media/AudioMonitorOutput.h"
#include "Platform/Media/PreviewSurface.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/QueueTimer.h"
#include "Platform/SerialQueue.h"

#include <QDateTime>
#include <QPointer>
#include <QSettings>

#include <algorithm>
#include <cmath>

using Platform::MediaTime;
using namespace Platform::Media;

namespace {

const QString kSessionLogPrefix = QStringLiteral("[Zentu.RTSP]");
// Each video sample carries this nominal length whatever the real frame rate is; the spacing of
// the pictures comes from their presentation times.
const MediaTime kFrameDuration(1, 30);
// Bounds the diagnostic lists on long captures: at 30 pictures a second, 20000 gaps cover about 11
// minutes, after which no more are added.
constexpr int kMaximumStageGaps = 20000;

double wallSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

bool readsStageGaps() {
    return QSettings().value(QStringLiteral("ZentuLogStageGaps"), false).toBool();
}

} // namespace

RTSPCaptureSession::RTSPCaptureSession(QObject* parent)
    : QObject(parent)
    , m_surface(std::make_shared<PreviewSurface>())
    , m_decodeQueue(std::make_shared<Platform::SerialQueue>(QStringLiteral("zentu.rtsp.decode")))
    , m_samplesStageGaps(readsStageGaps())
    , m_presentationClock(std::make_shared<LivePresentationClock>())
    , m_previewQueue(std::make_shared<Platform::SerialQueue>(QStringLiteral("zentu.rtsp.preview"))) {
    m_depacketizer.onAccessUnit = [this](const H264Depacketizer::AccessUnit& unit) { decodeUnit(unit); };
    m_decoder.onFrame = [this](const SharedFrame& picture, std::uint32_t rtpTimestamp) {
        handleDecodedFrame(picture, rtpTimestamp);
    };
    m_firstFrameTimer.setInterval(100);
    // Frames arrive on the decode queue, so the start is completed by polling a flag under
    // m_frameLock from the session's own thread. Arrival is tested before the deadline, so a
    // picture that came since the last tick still counts as success when the time has just run
    // out.
    QObject::connect(&m_firstFrameTimer, &QTimer::timeout, this, [this] {
        bool arrived = false;
        {
            std::lock_guard lock(m_frameLock);
            arrived = m_firstFrameArrived;
        }
        if (arrived) {
            Platform::Log::info(kSessionLogPrefix, QStringLiteral("connected: %1x%2%3 from %4")
                                                       .arg(outputWidth())
                                                       .arg(outputHeight())
                                                       .arg(hasAudio() ? " with audio" : " (video only)")
                                                       .arg(Platform::Log::redactedUrl(m_url)));
            finishStart(QSize(outputWidth(), outputHeight()));
        } else if (HostClock::nowSeconds() >= m_firstFrameDeadline) {
            finishStart(RTSPFailure::of(RTSPFailure::Kind::TimedOut));
        }
    });
}

// stop() must come first because it runs its cleanup through sync() on both queues, and their jobs
// use this object's members.
RTSPCaptureSession::~RTSPCaptureSession() {
    stop();
    m_decodeQueue->stop();
    m_previewQueue->stop();
}

// --- starting

std::optional<RTSPCredentials> RTSPCaptureSession::credentialsFromURL(const QUrl& url) {
    // A password without a user name yields no login. The returned login leaves
    // allowsBasicOverPlainRTSP at false, so an address alone does not grant that permission.
    const QString user = url.userName(QUrl::FullyDecoded);
    if (user.isEmpty())
        return std::nullopt;
    return RTSPCredentials{user, url.password(QUrl::FullyDecoded)};
}

QList<QByteArray> RTSPCaptureSession::parameterSets(const QString& spropParameterSets) {
    QList<QByteArray> sets;
    for (const QString& piece : spropParameterSets.split(',', Qt::SkipEmptyParts)) {
        // Decoding is strict for each comma-separated part: a malformed or empty one is left out
        // while the others are kept, so the list may be shorter than the text suggests or even
        // empty.
        const auto decoded = QByteArray::fromBase64Encoding(piece.trimmed().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && !decoded.decoded.isEmpty())
            sets.append(decoded.decoded);
    }
    return sets;
}

// Video is mandatory and must be H264, while a problem with the audio merely leaves that track
// out. The result therefore holds the video track first and at most one audio track after it.
RTSPConnection::Result<QList<SDPDescription::MediaTrack>>
RTSPCaptureSession::chooseTracks(const SDPDescription& sdp) {
    const SDPDescription::MediaTrack* video = sdp.videoTrack();
    if (!video)
        return RTSPFailure::of(RTSPFailure::Kind::NoPlayableVideoTrack);
    if (video->encodingName != "H264")
        return RTSPFailure::of(RTSPFailure::Kind::NoPlayableVideoTrack, video->encodingName);
    QList<SDPDescription::MediaTrack> chosen{*video};
    if (const SDPDescription::MediaTrack* audio = sdp.audioTrack()) {
        if (!RTPAudioPayload::canDecode(*audio))
            Platform::Log::info(kSessionLogPrefix, "ignoring " + audio->encodingName +
                                                       " audio — not decodable, recording video only");
        else if (!audio->hasUsableClockRate())
            // Its sound could not be timed; the picture still can.
            Platform::Log::info(kSessionLogPrefix, QStringLiteral("ignoring %1 audio — clock rate %2 cannot "
                                                                  "be timed, recording video only")
                                                       .arg(audio->encodingName)
                                                       .arg(audio->clockRate));
        else
            chosen.append(*audio);
    }
    return chosen;
}

void RTSPCaptureSession::start(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                               double timeoutSeconds, std::function<void(bool)> completion) {
    // The completion may run after the session is gone, hence the guarded pointer. On failure
    // stop() runs before the caller hears of it; finishStart() has already taken the stored
    // completion by then, so that stop() does not report a second result.
    QPointer<RTSPCaptureSession> self(this);
    startThrowing(url, credentials, timeoutSeconds, [self, completion](StartResult result) {
        if (const auto* failure = std::get_if<RTSPFailure>(&result)) {
            Platform::Log::warning(kSessionLogPrefix, "start failed: " + failure->description());
            if (self)
                self->stop();
        }
        if (completion)
            completion(std::holds_alternative<QSize>(result));
    });
}

void RTSPCaptureSession::startThrowing(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                                       double timeoutSeconds, std::function<void(StartResult)> completion) {
    // A second start is answered with Cancelled through the event loop and leaves the first one,
    // its connection and its completion untouched.
    if (m_startGeneration > 0) {
        // One start per session: the coordinator and the probe make a new session for each attempt.
        Platform::invokeOn(this, [completion] {
            if (completion)
                completion(RTSPFailure::of(RTSPFailure::Kind::Cancelled));
        });
        return;
    }
    m_url = url;
    m_startCompletion = std::move(completion);
    m_lastStartFailure.reset();
    m_isStopped.store(false);
    const std::uint64_t generation = ++m_startGeneration;
    // A login passed by the caller takes precedence over one written in the URL.
    const std::optional<RTSPCredentials> login = credentials ? credentials : credentialsFromURL(url);
    RTSPConnection::Options options;
    options.samplesReadGaps = m_samplesStageGaps;
    m_connection = std::make_unique<RTSPConnection>(url, login, options);
    m_connection->onPacket = [this](std::uint8_t channel, const QByteArray& bytes) {
        handlePacket(channel, bytes);
    };
    QPointer<RTSPCaptureSession> guard(this);
    m_connection->onDisconnect = [guard](const RTSPFailure& failure) {
        if (!guard || guard->m_isStopped.load())
            return;
        // Lost between PLAY and the first picture: the start fails now rather than at its time-out.
        if (guard->m_startCompletion)
            guard->finishStart(failure);
        else if (guard->onRuntimeError)
            guard->onRuntimeError(failure.description());
    };
    m_connection->connectAndPlay(
        timeoutSeconds, &RTSPCaptureSession::chooseTracks,
        [this, guard, generation,
         timeoutSeconds](RTSPConnection::Result<QList<RTSPConnection::PlayingTrack>> result) {
            // The connection's thread: the tracks are set up before the first packet is routed.
            if (const auto* tracks = std::get_if<QList<RTSPConnection::PlayingTrack>>(&result))
                setUpTracks(*tracks);
            // The result hops to the session's thread, where the world may have changed. It is
            // ignored if the session was destroyed or if stop() or a disconnect has already
            // completed the start; the guard is tested before any member is touched.
            Platform::invokeOn(guard.data(), [this, guard, generation, timeoutSeconds, result] {
                if (!guard || generation != m_startGeneration || !m_startCompletion)
                    return;
                if (const auto* failure = std::get_if<RTSPFailure>(&result))
                    return finishStart(*failure);
                makeAudioMonitor();
                // The wait for the first picture gets a full timeoutSeconds counted from here,
                // separate from the time already spent on connecting.
                m_firstFrameDeadline = HostClock::nowSeconds() + timeoutSeconds;
                m_firstFrameTimer.start();
            });
        });
}

// The completion is moved out before it is called, so it runs at most once even if it calls back
// into stop(), which looks at the same member.
void RTSPCaptureSession::finishStart(StartResult result) {
    m_firstFrameTimer.stop();
    if (const auto* failure = std::get_if<RTSPFailure>(&result))
        m_lastStartFailure = *failure;
    if (auto completion = std::exchange(m_startCompletion, nullptr))
        completion(result);
}

// Runs on the connection's thread before packets are routed, so the channel numbers and clock
// settings written here need no lock against handlePacket().
void RTSPCaptureSession::setUpTracks(const QList<RTSPConnection::PlayingTrack>& tracks) {
    for (const RTSPConnection::PlayingTrack& playing : tracks) {
        const SDPDescription::MediaTrack& track = playing.track;
        if (track.kind == SDPDescription::MediaTrack::Kind::Audio) {
            m_audioChannel = playing.channel;
            m_audioStartRTP = playing.startRTPTimestamp;
            m_audioClockExtensionID = track.senderClockExtensionID;
            m_audioClock = SenderClockOffset(static_cast<std::int32_t>(track.clockRate));
            std::unique_ptr<RTSPAudioDecoder> decoder = RTSPAudioDecoder::make(track);
            // Without a decoder m_hasAudio stays as it was, so no monitor is made and the capture
            // goes on with the picture.
            if (!decoder)
                continue;
            // The sound monitor follows on the main thread (makeAudioMonitor); sound before it
            // would wait for the preview delay to settle anyway.
            decoder->onSampleBuffer = [this](const SampleBuffer& buffer) {
                ++m_audioBufferCount;
                {
                    // This callback runs on the connection's thread while the session's thread
                    // installs or removes the monitor, so the pointer is used under the lock.
                    std::lock_guard lock(m_monitorLock);
                    if (m_audioMonitor)
                        m_audioMonitor->enqueue(buffer);
                }
                if (onAudioSample)
                    onAudioSample(buffer);
            };
            m_audioFormat = decoder->outputFormat();
            m_audioDecoder = std::move(decoder);
            // Set last: makeAudioMonitor() reads this flag on another thread before it reads
            // m_audioFormat, which must be complete by then.
            m_hasAudio.store(true);
        } else if (track.kind == SDPDescription::MediaTrack::Kind::Video) {
            m_videoChannel = playing.channel;
            m_videoStartRTP = playing.startRTPTimestamp;
            m_videoClockExtensionID = track.senderClockExtensionID;
            m_depacketizer.adoptParameterSets(
                parameterSets(track.formatParameters.value("sprop-parameter-sets")));
        }
    }
}

void RTSPCaptureSession::makeAudioMonitor() {
    if (!m_hasAudio.load() || m_isStopped.load())
        return;
    // The monitor is built, muted and started before the lock is taken, so the connection's thread
    // is not held up while that happens. The channel count is 2 because the decoder delivers
    // stereo even for a mono source.
    auto monitor = std::make_unique<RTSPAudioMonitor>(
        m_presentationClock,
        std::make_unique<AudioMonitorOutput>(static_cast<int>(m_audioFormat.sampleRate), 2));
    monitor->setMuted(m_startsMuted.load());
    monitor->start();
    std::lock_guard lock(m_monitorLock);
    m_audioMonitor = std::move(monitor);
}

// --- packets (connection thread)

void RTSPCaptureSession::handlePacket(std::uint8_t channel, const QByteArray& bytes) {
    if (m_isStopped.load())
        return;
    if (channel == m_videoChannel) {
        const std::optional<RTPPacket> packet = RTPPacket::parse(bytes);
        if (!packet)
            return;
        // The order matters: the timeline needs its anchor before this packet can complete an
        // access unit, since the decode queue will ask for that picture's time.
        noteFirstVideoPacket(packet->timestamp);
        noteSenderClock(*packet, true);
        m_depacketizer.handle(*packet);
    } else if (m_audioChannel && channel == *m_audioChannel) {
        const std::optional<RTPPacket> packet = RTPPacket::parse(bytes);
        if (!packet)
            return;
        // As with video, the decoder's timeline is anchored before the decoder sees the packet. A
        // sender clock reading taken in between can still change the alignment offset for this
        // very packet.
        anchorAudio(packet->timestamp);
        noteSenderClock(*packet, false);
        if (m_audioDecoder)
            m_audioDecoder->handle(*packet);
    }
}

// Whichever track delivers a packet first fixes the anchor and the other one reuses it, so both
// start times refer to the same host instant.
MediaTime RTSPCaptureSession::sharedAnchor() {
    if (!m_sessionAnchorHost)
        m_sessionAnchorHost = HostClock::now();
    return *m_sessionAnchorHost;
}

void RTSPCaptureSession::noteFirstVideoPacket(std::uint32_t rtpTimestamp) {
    // The lock is shared with presentationTime(), which advances this timeline on the decode
    // queue.
    std::lock_guard lock(m_timelineLock);
    if (m_videoTimeline.anchorHost)
        return;
    // The start announced by the server is preferred to the first packet's own stamp. If it is
    // 1000 and the first packet says 91000, the difference of 90000 ticks, one second at H.264's
    // 90 kHz, counts as time already elapsed instead of being lost.
    const std::uint32_t start = m_videoStartRTP.value_or(rtpTimestamp);
    if (!m_videoClock.anchorRTP)
        m_videoClock.anchorRTP = start;
    m_videoTimeline.anchorHost = sharedAnchor();
    m_videoTimeline.lastRTPTimestamp = start;
    m_videoTimeline.elapsedTicks = 0;
    if (!m_videoStartRTP && !m_loggedNoRTPInfo) {
        m_loggedNoRTPInfo = true;
        Platform::Log::info(
            kSessionLogPrefix,
            QStringLiteral("no RTP-Info from this server — audio and video are aligned on their "
                           "first packets, which the server's own buffering can skew"));
    }
}

// Called for each audio packet, but it acts just on the first one. The decoder's timeline needs no
// lock because the decoder is fed on this same thread.
void RTSPCaptureSession::anchorAudio(std::uint32_t rtpTimestamp) {
    const std::uint32_t start = m_audioStartRTP.value_or(rtpTimestamp);
    if (m_audioDecoder && !m_audioDecoder->timeline.anchorHost) {
        m_audioDecoder->timeline.anchorHost = sharedAnchor();
        m_audioDecoder->timeline.lastRTPTimestamp = start;
        m_audioDecoder->timeline.elapsedTicks = 0;
    }
    if (!m_audioClock.anchorRTP)
        m_audioClock.anchorRTP = start;
}

void RTSPCaptureSession::noteSenderClock(const RTPPacket& packet, bool isVideo) {
    const std::optional<std::uint8_t> id = isVideo ? m_videoClockExtensionID : m_audioClockExtensionID;
    // Measuring ends once a decision is made. It also needs an audio track to compare with and a
    // header extension id from the session description, without which the stamp cannot be located
    // in the packet.
    if (m_alignmentDecided || !m_audioChannel || !id)
        return;
    const std::optional<double> sender = packet.senderNTPSeconds(*id);
    if (!sender)
        return;
    (isVideo ? m_videoClock : m_audioClock).note(packet.timestamp, *sender);
    alignTracksIfPossible();
}

void RTSPCaptureSession::alignTracksIfPossible() {
    if (m_alignmentDecided)
        return;
    const std::optional<double> correction = SenderClockOffset::audioCorrection(m_videoClock, m_audioClock);
    if (!correction)
        return;
    // The decision is final for the session, even when the verdict is to leave the sound alone, so
    // the offset does not shift again during a recording.
    m_alignmentDecided = true;
    const QString detail = QString::asprintf("video anchor=%.4f audio anchor=%.4f → correction=%+.0f ms",
                                             m_videoClock.anchorEstimate().value_or(0),
                                             m_audioClock.anchorEstimate().value_or(0), *correction * 1000);
    const double c = *correction;
    QString verdict;
    switch (soundCorrection(c)) {
    case SoundCorrection::agree:
        verdict = QStringLiteral("sound and picture already agree — leaving it alone");
        break;
    case SoundCorrection::holdBack:
        verdict = QStringLiteral("the sound is running AHEAD of the picture, holding it back to meet it");
        // A positive correction moves the sound later: 0.120 s becomes 10800 ticks of 1/90000 s.
        if (m_audioDecoder)
            m_audioDecoder->alignmentOffset = MediaTime::fromSeconds(c, 90000);
        break;
    case SoundCorrection::bringForward:
        verdict = QStringLiteral("the sound is running BEHIND the picture, bringing it forward to meet it");
        if (m_audioDecoder) {
            // Moving the sound earlier would give new buffers times that were already used. The
            // last emitted time is therefore handed to the decoder as its high-water mark together
            // with the new offset.
            m_audioDecoder->alignmentOffset = MediaTime::fromSeconds(c, 90000);
            m_audioDecoder->alignmentHighWater = m_audioDecoder->lastEmittedTime;
        }
        break;
    case SoundCorrection::tooFar:
        verdict =
            QStringLiteral("TOO FAR to correct safely, leaving it alone — suspect the measurement rather "
                           "than the feed at this size");
        break;
    }
    const QString message = "sender clock: " + verdict + " (" + detail + ")";
    Platform::Log::info(kSessionLogPrefix, message);
    RecordingWriter::appendDiagnostic(kSessionLogPrefix + " " + message + "\n");
}

RTSPCaptureSession::SoundCorrection RTSPCaptureSession::soundCorrection(double correction) {
    if (std::abs(correction) <= 0.005)
        return SoundCorrection::agree;
    if (correction > 0.005 && correction <= 3.0)
        return SoundCorrection::holdBack;
    if (correction >= -0.25 && correction < -0.005)
        return SoundCorrection::bringForward;
    return SoundCorrection::tooFar;
}

void RTSPCaptureSession::logAlignmentIfNeverDecided() {
    if (m_alignmentDecided || !hasAudio())
        return;
    QString reason;
    if (!m_videoClockExtensionID || !m_audioClockExtensionID) {
        reason =
            QStringLiteral("this feed does not stamp a sender clock (no ntp-64 extmap in its SDP), so the "
                           "tracks are aligned only as well as RTP-Info left them");
    } else {
        // Tells which track fell short of the needed number of samples, so the diagnostic
        // separates a silent track from a slow one.
        auto state = [](const SenderClockOffset& clock) {
            return clock.samples.size() >= SenderClockOffset::kSamplesNeeded ? "ready" : "short";
        };
        reason = QStringLiteral("never enough post-flush packets to measure (video %1, audio %2)")
                     .arg(state(m_videoClock), state(m_audioClock));
    }
    RecordingWriter::appendDiagnostic(kSessionLogPrefix + " sender clock: NOT MEASURED — " + reason + "\n");
}

void RTSPCaptureSession::decodeUnit(const H264Depacketizer::AccessUnit& unit) {
    // Connection thread. A decode queue that falls far behind skips to the next keyframe rather
    // than holding seconds of pictures.
    if (m_waitingForKeyframe && !unit.isKeyframe)
        return;
    m_waitingForKeyframe = false;
    // The limit applies to keyframes too: one that meets a full queue is dropped and the wait
    // starts again. Pictures between keyframes build on earlier ones, so decoding after a gap has
    // to resume at a keyframe.
    if (m_pendingDecodes.load() >= kMaximumPendingDecodes) {
        m_waitingForKeyframe = true;
        return;
    }
    ++m_pendingDecodes;
    m_decodeQueue->async([this, unit] {
        // Counted down as the job begins, so the number covers jobs still waiting and not the one
        // being decoded.
        --m_pendingDecodes;
        // After stop() the queued jobs still run, but they skip the decoding, which lets the
        // sync() in stop() return soon.
        if (!m_isStopped.load())
            m_decoder.decode(unit);
    });
}

// --- pictures (decode queue)

void RTSPCaptureSession::noteFrameInterval(std::vector<std::int64_t>& intervals,
                                           std::optional<std::uint32_t>& previous,
                                           std::uint32_t rtpTimestamp) {
    if (previous) {
        // Unsigned subtraction survives the wrap of the 32-bit stamp: from 4294967000 to 2704 the
        // step is 3000 ticks, or 33 ms at 90 kHz.
        const std::uint32_t step = rtpTimestamp - *previous;
        // Keeps steps from just over 1 ms to just under 1 s. A repeated stamp gives 0 and a
        // backward one a huge unsigned number, so both are left out, though the stamp still
        // becomes the base for the next step.
        if (step >= 91 && step < 90000 && intervals.size() < kMaximumRTPIntervals)
            intervals.push_back(step);
    }
    previous = rtpTimestamp;
}

MediaTime RTSPCaptureSession::presentationTime(std::uint32_t rtpTimestamp, MediaTime hostNow) {
    std::lock_guard lock(m_timelineLock);
    // time() reports a refused jump only through its counter, so the value before the call is
    // compared with the one after it to log just the new refusals.
    const std::int64_t refused = m_videoTimeline.refusedStepCount;
    const MediaTime t = m_videoTimeline.time(rtpTimestamp, hostNow);
    if (m_videoTimeline.refusedStepCount != refused)
        Platform::Log::warning(kSessionLogPrefix,
                               QStringLiteral("refused an impossible timestamp jump (#%1) — the "
                                              "frame follows the one before it")
                                   .arg(m_videoTimeline.refusedStepCount));
    return t;
}

void RTSPCaptureSession::handleDecodedFrame(const SharedFrame& picture, std::uint32_t rtpTimestamp) {
    if (m_isStopped.load() || !picture)
        return;
    {
        std::lock_guard lock(m_frameLock);
        noteFrameInterval(m_rtpIntervals, m_lastFrameRTPTimestamp, rtpTimestamp);
    }
    noteStageGap(m_lastDecodeHost, m_decodeGaps);
    // The size is stored before m_firstFrameArrived is set below, because the start timer reports
    // these values as soon as it sees that flag.
    m_outputWidth.store(picture->width);
    m_outputHeight.store(picture->height);
    const MediaTime hostNow = HostClock::now();
    const MediaTime pts = presentationTime(rtpTimestamp, hostNow);
    // The clock learns how far this picture's arrival lies from its presentation time before the
    // picture is queued for display, which depends on the clock having settled.
    m_presentationClock->noteArrival(pts, hostNow);
    attachPreviewIfNeeded();
    enqueueForDisplay({picture, pts});
    // The recording gets the very same picture: nothing is copied or converted here.
    const SampleBuffer sample = SampleBuffer::video(picture, pts, kFrameDuration);
    bool wasFirst = false;
    {
        std::lock_guard lock(m_frameLock);
        // Read and set under one lock, so the first picture is logged once and the polling timer
        // sees a consistent flag.
        wasFirst = !m_firstFrameArrived;
        m_firstFrameArrived = true;
    }
    if (wasFirst)
        Platform::Log::info(
            kSessionLogPrefix,
            QStringLiteral("first frame decoded (%1x%2)").arg(picture->width).arg(picture->height));
    // The handler runs right here on the decode queue, so a slow one delays the next decode and
    // can push the backlog towards its limit.
    if (onVideoSample)
        onVideoSample(sample);
}

void RTSPCaptureSession::noteStageGap(double& previous, std::vector<double>& gaps) {
    if (!m_samplesStageGaps)
        return;
    const double now = wallSeconds();
    // A previous value of 0 means there is no earlier event, so the first call records no gap.
    // Both arguments belong to the queue that calls, which is why no lock is taken.
    if (previous > 0 && gaps.size() < kMaximumStageGaps)
        gaps.push_back(now - previous);
    previous = now;
}

// Takes its list by value because it sorts it. Fewer than five gaps are reported as n/a.
QString RTSPCaptureSession::gapSummary(const QString& label, std::vector<double> gaps) {
    if (gaps.size() < 5)
        return label + " n/a";
    std::sort(gaps.begin(), gaps.end());
    const std::size_t count = gaps.size();
    const double median = gaps[count / 2];
    // For 250 gaps the index is floor(247.5) = 247; for 50 it is 49, the largest gap, so in short
    // lists the p99 equals the maximum.
    const double p99 = gaps[std::min(count - 1, static_cast<std::size_t>(std::floor(count * 0.99)))];
    const auto over = std::count_if(gaps.begin(), gaps.end(), [](double gap) { return gap > 0.1; });
    return label + QString::asprintf(" median=%.3f p99=%.3f max=%.3f over100ms=%d/%d", median, p99,
                                     gaps.back(), static_cast<int>(over), static_cast<int>(count));
}

std::vector<std::int64_t> RTSPCaptureSession::rtpIntervals() const {
    std::lock_guard lock(m_frameLock);
    return m_rtpIntervals;
}

// --- preview pump

LivePreview RTSPCaptureSession::displayLayer() const {
    LivePreview preview;
    preview.surface = m_surface;
    return preview;
}

void RTSPCaptureSession::attachPreviewIfNeeded() {
    // The exchange lets the first decoded picture create the pump, and later ones return here. The
    // timer itself is made on the preview queue, where stop() also cancels it.
    if (m_previewAttached.exchange(true))
        return;
    m_previewQueue->async([this] {
        if (m_isStopped.load())
            return;
        m_previewTimer =
            std::make_unique<Platform::QueueTimer>(m_previewQueue, std::chrono::milliseconds(8), [this] {
                const MediaTime hostNow = HostClock::now();
                const double now = hostNow.seconds();
                // The first tick just records the time, because slewing needs the real interval
                // since the previous tick rather than the nominal 8 ms.
                if (m_lastSlewHost > 0) {
                    // NaN stands for an unknown lag, both when there is no monitor and when the
                    // monitor has nothing playing yet.
                    double lag = std::nan("");
                    {
                        std::lock_guard lock(m_monitorLock);
                        if (m_audioMonitor)
                            lag = m_audioMonitor->observedLag(now);
                    }
                    // The clock is adjusted before the drain, so the pictures of this tick are
                    // judged by the updated offset.
                    m_presentationClock->slewTowardsSound(hostNow, now - m_lastSlewHost, lag);
                }
                m_lastSlewHost = now;
                drainPreview(hostNow);
            });
    });
}

void RTSPCaptureSession::enqueueForDisplay(PreviewFrame frame) {
    m_previewQueue->async([this, frame = std::move(frame)] {
        if (m_isStopped.load())
            return;
        m_pendingPreview.push_back(frame);
        // Trimming from the front drops the oldest pictures, so a clock that takes long to settle
        // cannot make the backlog grow without bound.
        while (m_pendingPreview.size() > kMaximumPendingPreview) {
            m_pendingPreview.pop_front();
            ++m_previewFramesDropped;
        }
    });
}

void RTSPCaptureSession::drainPreview(MediaTime hostNow) {
    if (m_pendingPreview.empty())
        return;
    // Until the clock settles, one picture is shown at once so the preview is not blank, and the
    // rest wait in the queue.
    if (!m_presentationClock->isSettled()) {
        if (m_hasShownFirstFrame)
            return; // pictures wait for the clock
        m_hasShownFirstFrame = true;
        const PreviewFrame first = m_pendingPreview.front();
        m_pendingPreview.pop_front();
        m_surface->present(first.picture, first.pts);
        return;
    }
    std::optional<PreviewFrame> candidate;
    // Takes every picture that is due and shows just the latest. With an offset of 0.5 and times
    // 10.000, 10.033 and 10.067, at host time 10.54 the first two are due: the second is shown,
    // the first counts as skipped and the third waits.
    while (!m_pendingPreview.empty()) {
        const double due = m_pendingPreview.front().pts.seconds() + m_presentationClock->offset();
        if (due > hostNow.seconds())
            break;
        if (candidate)
            ++m_previewFramesSkipped;
        candidate = m_pendingPreview.front();
        m_pendingPreview.pop_front();
    }
    if (candidate) {
        m_surface->present(candidate->picture, candidate->pts);
        noteStageGap(m_lastEnqueueHost, m_enqueueGaps);
    }
}

int RTSPCaptureSession::liveSoundBuffersPlayed() const {
    std::lock_guard lock(m_monitorLock);
    return m_audioMonitor ? m_audioMonitor->handedOver() : 0;
}

// --- stopping

void RTSPCaptureSession::setLiveAudioMuted(bool muted) {
    // Stored as well as applied, so a monitor that makeAudioMonitor() builds later starts with the
    // same setting.
    m_startsMuted.store(muted);
    std::lock_guard lock(m_monitorLock);
    if (m_audioMonitor)
        m_audioMonitor->setMuted(muted);
}

void RTSPCaptureSession::stop() {
    const bool wasStopped = m_isStopped.exchange(true);
    // With start(), this completion calls stop() again from inside finishStart(). The steps below
    // therefore check for a connection, decoder or monitor that has already been released.
    if (m_startCompletion)
        finishStart(RTSPFailure::of(RTSPFailure::Kind::Cancelled));
    // Ends here when the session was not started or an earlier stop() has already released the
    // connection.
    if (wasStopped && !m_connection)
        return;
    {
        std::lock_guard lock(m_monitorLock);
        RecordingWriter::appendDiagnostic(QString::asprintf(
            "[Zentu.RTSP] live preview: framesDropped=%d framesSkipped=%d relevels=%d "
            "slewed=%+.0fms audioStale=%d audioDropped=%d\n",
            previewFramesDropped(), previewFramesSkipped(), m_presentationClock->relevelCount(),
            (m_presentationClock->offset() - m_presentationClock->settledOffset()) * 1000,
            m_audioMonitor ? m_audioMonitor->staleDropped() : 0,
            m_audioMonitor ? m_audioMonitor->pendingDropped() : 0));
    }
    // The connection first: once its teardown returns no packet arrives any more.
    std::optional<std::vector<double>> readGaps;
    if (m_connection) {
        m_connection->teardown();
        // The read gaps have to be fetched between the teardown and the reset, which destroys the
        // connection holding them.
        readGaps = m_connection->readGaps();
        m_connection.reset();
    }
    // This sync waits for the decode jobs queued earlier. It precedes the preview queue's cleanup
    // because decoding is what posts pictures there.
    m_decodeQueue->sync([this] { m_decoder.stop(); });
    m_previewQueue->sync([this] {
        if (m_previewTimer)
            m_previewTimer->cancel();
        m_pendingPreview.clear();
    });
    if (m_samplesStageGaps) {
        std::vector<double> decodeGaps;
        // The gap lists are written on their own queues, so each is copied there and summarised
        // afterwards on this thread.
        m_decodeQueue->sync([&] { decodeGaps = m_decodeGaps; });
        std::vector<double> enqueueGaps;
        m_previewQueue->sync([&] { enqueueGaps = m_enqueueGaps; });
        RecordingWriter::appendDiagnostic(
            "[Zentu.RTSP] stage gaps: " + gapSummary("decoded", decodeGaps) +
            "\n[Zentu.RTSP] stage gaps: " + gapSummary("shown", enqueueGaps) + "\n[Zentu.RTSP] stage gaps: " +
            (readGaps ? gapSummary("socket", *readGaps) : QStringLiteral("socket n/a")) + "\n");
    }
    m_presentationClock->stop();
    logAlignmentIfNeverDecided();
    if (m_audioDecoder) {
        RecordingWriter::appendDiagnostic("[Zentu.RTSP] " + m_audioDecoder->decodeSummary() + "\n");
        // Packets have stopped by now, so the connection's thread no longer uses the decoder. Its
        // summary is written first, since the counters vanish with it.
        m_audioDecoder->onSampleBuffer = nullptr;
        m_audioDecoder.reset();
    }
    std::unique_ptr<RTSPAudioMonitor> monitor;
    {
        std::lock_guard lock(m_monitorLock);
        // The monitor is taken out under the lock but stopped outside it. Its stop() waits for its
        // own queue, and holding the lock meanwhile would block the other users of the pointer.
        monitor = std::move(m_audioMonitor);
    }
    if (monitor)
        monitor->stop();
    m_depacketizer.reset();
}
