/*
 * Turns the pictures and sound of a running capture into a growing HLS playlist with its segments,
 * served over a loopback server for review while the recording goes on. Samples are counted in and
 * handed to one serial encode queue, which holds the first ones until both tracks can open at a
 * common origin. The encoder hands finished segments back to be written to the session folder and
 * listed. m_appendLock covers the writer and the session origin, m_segmentLock a segment delivery,
 * m_lock the plain fields; m_lock is taken last of the three. A failure disables the review for
 * good, and the stop runs once, behind the samples already queued.
 */
#include "Recording/LiveHLSWriter.h"

#include "Platform/SerialQueue.h"
#include "Platform/UserDefaults.h"
#include "Recording/LiveReviewEncoder.h"
#include "Recording/LiveReviewFolder.h"
#include "Recording/LiveReviewServer.h"
#include "Recording/RecordingWriter.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>

using Platform::MediaTime;
using Platform::Media::AssetWriter;
using Platform::Media::AudioBlock;
using Platform::Media::AudioStreamDescription;
using Platform::Media::SampleBuffer;

namespace {

// QString::number formats in the C locale, so the decimal mark is a point on every system, as the
// playlist's EXTINF lines need: 1.0 with 5 decimals gives "1.00000".
QString reviewFixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// The stops under way in this process, which the program's end waits for. Never destroyed: a stop's
// last step may still run on its queue's thread while the process exits.
struct StopsUnderWay {
    std::mutex lock;
    std::condition_variable finished;
    // Guarded by `lock`. A stop counts from the call that asks for it, before its block is queued,
    // until that block has let go of its writer.
    int count = 0;
};

StopsUnderWay& stopsUnderWay() {
    static auto* stops = new StopsUnderWay;
    return *stops;
}

} // namespace

// --- creation ------------------------------------------------------------------------------------------

QSize LiveHLSWriter::outputSize(int sourceWidth, int sourceHeight) {
    // An empty QSize tells that there is no usable source size.
    if (sourceWidth < 1 || sourceHeight < 1)
        return {};
    // Only scales down: a source lower than 1080 lines keeps its height.
    int height = std::min(sourceHeight, 1080);
    // Half the scaled width is rounded and then doubled, which makes the width even and keeps it
    // within one pixel of the exact one. For 3840x2160 the half is 960 and the width 1920; for
    // 853x480 the half is 426.5, rounded to 427, so the width is 854.
    const double half = static_cast<double>(height) / sourceHeight * sourceWidth * 0.5;
    const int width = std::max(2, 2 * static_cast<int>(std::lround(half)));
    // The encoder takes 4:2:0 pictures: the height is even too.
    height = std::max(2, height - height % 2);
    return QSize(width, height);
}

QString LiveHLSWriter::rootDirectory() {
    return LiveReviewFolder::rootDirectory();
}

// Builds the parts in the order they depend on each other: folder, encoder, queue, started writer,
// then server. Null means there is no review for this capture; once the folder exists, each
// failing step goes through giveUp, so no empty session folder stays behind.
std::shared_ptr<LiveHLSWriter> LiveHLSWriter::create(int sourceWidth, int sourceHeight, bool includesAudio,
                                                     Options options) {
    if (sourceWidth < 1 || sourceHeight < 1)
        return nullptr;
    std::unique_ptr<LiveReviewFolder> folder =
        LiveReviewFolder::create(options.root.isEmpty() ? rootDirectory() : options.root);
    if (!folder)
        return nullptr;
    std::shared_ptr<LiveHLSWriter> writer(new LiveHLSWriter());
    writer->m_clock = options.clock;
    writer->m_folder = std::move(folder);
    // Removes the session folder and returns null for the caller to pass on. An empty line means
    // there is nothing to log.
    auto giveUp = [&](const QString& line) -> std::shared_ptr<LiveHLSWriter> {
        if (!line.isEmpty())
            RecordingWriter::appendDiagnostic(line);
        writer->m_folder->remove();
        return nullptr;
    };

    const QSize size = outputSize(sourceWidth, sourceHeight);
    // The encoder belongs to the writer, so a callback holding a strong reference would keep both
    // alive through each other. With a weak one, a segment that arrives after the writer's end is
    // dropped.
    std::weak_ptr<LiveHLSWriter> weak = writer;
    writer->m_encoder =
        LiveReviewEncoder::create(size, options.averageBitRate,
                                  [weak](AssetWriter::SegmentType type, QByteArray bytes, double seconds) {
                                      if (auto self = weak.lock())
                                          self->handleSegment(type, bytes, seconds);
                                  });
    if (!writer->m_encoder)
        return giveUp({});
    writer->m_writer = writer->m_encoder->writer();
    // Without sound the track is silent from the start, so the first suitable picture can open the
    // session without waiting for the takeover time.
    writer->m_syntheticSilence = !includesAudio;
    if (!includesAudio)
        writer->m_silenceFormat = AudioStreamDescription::int16(kSampleRate, 2);
    // The encode queue, whose lock the recording writer's queue shares, keeps the recording's own
    // priority: a nicer thread preempted while holding it would hold the recording up.
    writer->m_encodeQueue =
        std::make_shared<Platform::SerialQueue>(QStringLiteral("com.zentu.livehls.encode"));
    if (!writer->m_encoder->start())
        return giveUp(QStringLiteral("[Zentu.LiveHLS] disabled at init: startWriting failed (%1)\n")
                          .arg(writer->writerErrorText()));
    writer->m_server = LiveReviewServer::create(writer->sessionDirectory());
    if (!writer->m_server) {
        // The writer has been started by now, so it is cancelled before giveUp removes the folder.
        writer->m_writer->cancelWriting();
        return giveUp(QStringLiteral("[Zentu.LiveHLS] disabled at init: loopback listener failed\n"));
    }
    RecordingWriter::appendDiagnostic(QStringLiteral("[Zentu.LiveHLS] started %1x%2 → %3\n")
                                          .arg(size.width())
                                          .arg(size.height())
                                          .arg(QFileInfo(writer->sessionDirectory()).fileName()));
    return writer;
}

LiveHLSWriter::~LiveHLSWriter() {
    // The last reference may be dropped by a block on the encode queue, as at the end of a stop.
    // The queue cannot be stopped from its own thread, which would have to wait for itself, so
    // that case is left out.
    if (m_encodeQueue && !m_encodeQueue->isCurrent())
        m_encodeQueue->stop();
    // Reached with a writer still writing when no stop finished it, for instance when the session
    // never opened.
    if (m_writer && m_writer->status() == AssetWriter::Status::writing)
        m_writer->cancelWriting();
    m_server.reset();
}

QString LiveHLSWriter::sessionDirectory() const {
    return m_folder->path();
}

// The clock from the options, when given, replaces the host clock, so waits and stalls can be
// timed without real time passing.
double LiveHLSWriter::now() const {
    return m_clock ? m_clock() : Platform::Media::HostClock::nowSeconds();
}

QString LiveHLSWriter::writerErrorText() const {
    const auto error = m_writer ? m_writer->error() : std::nullopt;
    // The text "nil" stands in the log where the writer gives no error.
    return error ? error->description : QStringLiteral("nil");
}

// --- intake --------------------------------------------------------------------------------------------

void LiveHLSWriter::appendVideo(const SampleBuffer& sample) {
    {
        // Runs on the caller's thread and only decides whether the sample is taken.
        // m_pendingAppends counts pictures and sound together, while each kind has its own limit;
        // beyond it the sample is dropped, so a slow encoder cannot pile up frames in memory.
        std::lock_guard lock(m_lock);
        if (m_disabled)
            return;
        if (m_pendingAppends >= kMaxVideoBacklog) {
            ++m_droppedBacklog;
            return;
        }
        ++m_pendingAppends;
    }
    // A queued block does not keep the writer alive: if the writer has gone by the time the block
    // runs, the sample is simply let go.
    std::weak_ptr<LiveHLSWriter> weak = weak_from_this();
    m_encodeQueue->async([weak, sample] {
        if (auto self = weak.lock()) {
            self->performAppendVideo(sample);
            // Declared after `self`, so the lock is released before the reference is: if that
            // reference is the last one, the mutex is not destroyed while held.
            std::lock_guard lock(self->m_lock);
            --self->m_pendingAppends;
        }
    });
}

void LiveHLSWriter::appendAudio(const SampleBuffer& sample) {
    {
        std::lock_guard lock(m_lock);
        // Sound beyond the limit is dropped without a count; droppedBacklog tells of pictures
        // only.
        if (m_disabled || m_pendingAppends >= kMaxBacklog)
            return;
        ++m_pendingAppends;
    }
    std::weak_ptr<LiveHLSWriter> weak = weak_from_this();
    m_encodeQueue->async([weak, sample] {
        if (auto self = weak.lock()) {
            self->performAppendAudio(sample);
            std::lock_guard lock(self->m_lock);
            --self->m_pendingAppends;
        }
    });
}

void LiveHLSWriter::drainForTesting() {
    if (m_encodeQueue)
        m_encodeQueue->drain();
}

bool LiveHLSWriter::isEncoderReady() const {
    return m_writer->isReadyForMoreMediaData(AssetWriter::Input::video) &&
           m_writer->isReadyForMoreMediaData(AssetWriter::Input::audio);
}

// --- platform writer calls (under m_appendLock) ----------------------------------------------------------

// --- work on the encode queue ----------------------------------------------------------------------------

void LiveHLSWriter::performAppendVideo(const SampleBuffer& sample) {
    // Until the session is open, a picture is only held and the opening tried again; after that it
    // goes to the encoder. The flags are copied under m_lock, which is let go before m_appendLock
    // is taken.
    bool started = false;
    bool synthetic = false;
    {
        std::lock_guard lock(m_lock);
        started = m_sessionStarted;
        synthetic = m_syntheticSilence;
    }
    if (!started) {
        const double nowSeconds = now();
        QString line;
        {
            std::lock_guard lock(m_lock);
            // Only the newest picture is held, so the session opens close to the present rather
            // than at the first frame seen.
            m_pendingSessionVideo = sample;
            ++m_pendingSessionFrames;
            // Zero means no picture has waited yet. The time is set once and not moved by later
            // frames, so the wait is measured from the first.
            if (m_firstPendingVideoHostTime == 0)
                m_firstPendingVideoHostTime = nowSeconds;
            const double waited = nowSeconds - m_firstPendingVideoHostTime;
            // Sound was promised but none has let the session open in time. The switch lasts for
            // the rest of the session: performAppendAudio ignores real sound from here on, since
            // the silence already fills the track.
            if (!m_syntheticSilence && waited > kSilenceTakeoverSeconds) {
                m_syntheticSilence = true;
                if (!m_silenceFormat)
                    m_silenceFormat = AudioStreamDescription::int16(kSampleRate, 2);
                line = QStringLiteral(
                           "[Zentu.LiveHLS] no usable audio %1s after the first frame (%2 frames held) — "
                           "opening "
                           "the review session with a SYNTHESISED SILENT track so live review still has a "
                           "picture. The recording's own sound is unaffected.\n")
                           .arg(reviewFixed(waited, 1))
                           .arg(m_pendingSessionFrames);
            }
        }
        if (!line.isEmpty())
            RecordingWriter::appendDiagnostic(line);
        openSessionIfBothTracksReady();
        return;
    }

    std::unique_lock append(m_appendLock);
    // A writer that left the writing state takes nothing more, so the review ends here. The error
    // text is read while m_appendLock is held, and the lock released before disable logs.
    if (m_writer->status() != AssetWriter::Status::writing) {
        const QString reason = QStringLiteral("writer status %1 (%2)")
                                   .arg(static_cast<int>(m_writer->status()))
                                   .arg(writerErrorText());
        append.unlock();
        disable(reason);
        return;
    }
    const MediaTime pts = sample.presentationTime();
    // Offsets count from the session origin, so a picture before it must not reach isPictureDue;
    // it falls through and is counted further down.
    if (pts.isNumeric() && pts >= m_sessionOrigin && !m_encoder->isPictureDue(pts - m_sessionOrigin)) {
        // Over the review's rate: left out before it costs anything; the silence still follows it.
        const int chunks = synthetic ? extendSynthesisedSilence(pts) : 0;
        append.unlock();
        std::lock_guard lock(m_lock);
        ++m_skippedOverRate;
        m_audioAppended += chunks;
        return;
    }
    // The frame is given up rather than waited for, since waiting would block the queue. No
    // silence is added here either; its cursor stays put, and the next picture that gets through
    // makes up the gap.
    if (!m_writer->isReadyForMoreMediaData(AssetWriter::Input::video)) {
        append.unlock();
        const double nowSeconds = now();
        QString line;
        {
            std::lock_guard lock(m_lock);
            ++m_droppedNotReady;
            // The start of a run of refused frames, zero when there is none. The stall is logged
            // once per run, and an appended picture ends the run and arms the log again.
            if (m_notReadyRunStartedAt == 0)
                m_notReadyRunStartedAt = nowSeconds;
            const double stall = nowSeconds - m_notReadyRunStartedAt;
            if (stall > kStallLogSeconds && !m_loggedNotReadyStall) {
                m_loggedNotReadyStall = true;
                line = QStringLiteral(
                           "[Zentu.LiveHLS] video input not ready for %1s (%2 frames refused so far) — the "
                           "review "
                           "playlist has STOPPED GROWING. Live playback keeps working; scrubbing cannot pass "
                           "this point.\n")
                           .arg(reviewFixed(stall, 1))
                           .arg(m_droppedNotReady);
            }
        }
        if (!line.isEmpty())
            RecordingWriter::appendDiagnostic(line);
        return;
    }
    // Three outcomes follow. A picture at or after the origin is appended, or its refusal fails
    // the review; one before the origin is neither and only counts as videoBeforeSession; a time
    // that is not numeric is a failure.
    bool appended = false;
    bool failed = !pts.isNumeric();
    if (!failed) {
        const MediaTime offset = pts - m_sessionOrigin;
        if (offset >= MediaTime::zero()) {
            appended = m_encoder->appendVideoAt(sample, offset);
            failed = !appended;
        }
    }
    int chunks = 0;
    // The silence is paced by the pictures: it is extended up to this one, still under
    // m_appendLock.
    if (!failed && synthetic)
        chunks = extendSynthesisedSilence(pts);
    append.unlock();
    if (failed) {
        disable(QStringLiteral("video append refused (%1)").arg(writerErrorText()));
        return;
    }
    std::lock_guard lock(m_lock);
    if (appended) {
        ++m_videoAppended;
        m_audioAppended += chunks;
        if (m_notReadyRunStartedAt != 0) {
            m_notReadyRunStartedAt = 0;
            m_loggedNotReadyStall = false;
        }
    } else {
        ++m_videoBeforeSession;
    }
}

void LiveHLSWriter::performAppendAudio(const SampleBuffer& sample) {
    {
        std::unique_lock lock(m_lock);
        // The silent track already covers these times, so real sound would overlap it. It is only
        // counted, for the closing log line.
        if (m_syntheticSilence) {
            ++m_realAudioIgnoredWhileSynthetic;
            return;
        }
        if (!m_sessionStarted) {
            // Sound waits here for a picture. The oldest buffer goes first when there are too
            // many, because the opening needs sound at or after the newest picture.
            m_pendingSessionAudio.push_back(sample);
            if (m_pendingSessionAudio.size() > static_cast<std::size_t>(kMaxHeldAudio))
                m_pendingSessionAudio.pop_front();
            // The opening takes m_lock itself, so it is released before the call.
            lock.unlock();
            openSessionIfBothTracksReady();
            return;
        }
    }
    std::unique_lock append(m_appendLock);
    // Sound that cannot be taken is counted and dropped without disabling the review. A writer
    // that is no longer writing is noticed by the next picture, which does disable it.
    if (m_writer->status() != AssetWriter::Status::writing ||
        !m_writer->isReadyForMoreMediaData(AssetWriter::Input::audio)) {
        append.unlock();
        std::lock_guard lock(m_lock);
        ++m_audioNotReady;
        return;
    }
    const MediaTime pts = sample.presentationTime();
    // Sound from before the origin has no place in the track: with the origin at 12.25 s, a buffer
    // at 12.20 s has an offset of -0.05 s and is left out.
    if (pts.isNumeric() && pts - m_sessionOrigin < MediaTime::zero()) {
        append.unlock();
        std::lock_guard lock(m_lock);
        ++m_audioBeforeSession;
        return;
    }
    if (!pts.isNumeric() || !m_encoder->appendAudioAt(sample, pts - m_sessionOrigin)) {
        append.unlock();
        disable(QStringLiteral("audio append refused (%1)").arg(writerErrorText()));
        return;
    }
    // Copied while m_appendLock is held, since the log line below is written without it.
    const double start = m_sessionStartPTSSeconds;
    append.unlock();
    int n = 0;
    {
        std::lock_guard lock(m_lock);
        n = ++m_audioAppended;
    }
    // Logs the first five and then every 500th, to keep the log short. The count includes the
    // buffers added at the opening: with 4 silent chunks and the first real one counted there, the
    // next buffer is number 6 and is not logged.
    if (n <= 5 || n % 500 == 0)
        RecordingWriter::appendDiagnostic(QStringLiteral("[Zentu.LiveHLS] audio append #%1 pts=%2 dur=%3 "
                                                         "sessionStart=%4 Δ=%5 samples=%6\n")
                                              .arg(n)
                                              .arg(reviewFixed(pts.seconds(), 3))
                                              .arg(reviewFixed(sample.duration().seconds(), 4))
                                              .arg(reviewFixed(start, 3))
                                              .arg(reviewFixed(pts.seconds() - start, 3))
                                              .arg(sample.numSamples()));
}

// Only the first reason is logged, and nothing clears the flag again. A stop sets the same flag,
// so failures that follow it stay out of the log.
void LiveHLSWriter::disable(const QString& reason) {
    {
        std::lock_guard lock(m_lock);
        if (m_disabled)
            return;
        m_disabled = true;
    }
    RecordingWriter::appendDiagnostic(QStringLiteral("[Zentu.LiveHLS] DISABLED: %1\n").arg(reason));
}

// --- opening the session and silence ---------------------------------------------------------------------

void LiveHLSWriter::openSessionIfBothTracksReady() {
    // Runs on the encode queue, tried again with each held picture or buffer of sound until one
    // pair fits. The choice is made under m_lock, the writing under m_appendLock; both tracks then
    // start at the picture's time, which becomes offset zero.
    SampleBuffer frame;
    std::optional<SampleBuffer> firstReal;
    bool synthetic = false;
    double firstSegment = 0;
    MediaTime v;
    {
        std::lock_guard lock(m_lock);
        if (m_sessionStarted || m_disabled || !m_pendingSessionVideo)
            return;
        frame = *m_pendingSessionVideo;
        v = frame.presentationTime();
        if (!v.isNumeric())
            return;
        synthetic = m_syntheticSilence;
        if (!synthetic) {
            const auto candidate = std::find_if(
                m_pendingSessionAudio.begin(), m_pendingSessionAudio.end(), [&](const SampleBuffer& audio) {
                    return audio.presentationTime().isNumeric() && audio.presentationTime() >= v;
                });
            if (candidate == m_pendingSessionAudio.end())
                return; // wait for sound at or after the picture
            firstReal = *candidate;
        }
        // The time from the picture to the next whole second, also logged as the length of the
        // first segment. A picture at 12.25 s leaves 0.75 s and opens the session; one at 12.7 s
        // leaves 0.3 s, so a later picture is awaited.
        firstSegment = 1.0 - std::fmod(v.seconds(), 1.0);
        if (firstSegment < 0.5)
            return; // only a picture in the first half of a second opens the session
        // Set in the same locked step as the check above, so the session opens at most once. It
        // stays set if the writing below fails; the review is then disabled.
        m_sessionStarted = true;
        m_pendingSessionVideo.reset();
        m_pendingSessionAudio.clear();
        m_publishedSessionOrigin = v;
    }

    std::unique_lock append(m_appendLock);
    m_sessionOrigin = v;
    m_sessionStartPTSSeconds = v.seconds();
    // Releases m_appendLock before disabling, so the caller has to return at once and not touch
    // the writer again.
    auto fail = [&] {
        const QString reason =
            QStringLiteral("could not open the session with both tracks (%1)").arg(writerErrorText());
        append.unlock();
        disable(reason);
    };
    if (m_writer->status() != AssetWriter::Status::writing)
        return fail();
    if (m_writer->isReadyForMoreMediaData(AssetWriter::Input::video) &&
        !m_encoder->appendVideoAt(frame, MediaTime::zero()))
        return fail();
    // Silence fills the track from the picture to the first real sound. With the picture at 10.000
    // s, sound at 10.050 s and chunks of 21.3 ms, two chunks reach 10.043 s; a third would end at
    // 10.064 s, past the sound, so it is not added. The real buffer then goes in at its own offset
    // of 0.050 s.
    const MediaTime target = firstReal ? firstReal->presentationTime() : v;
    MediaTime cursor = v;
    int chunks = 0;
    while (true) {
        std::optional<SampleBuffer> chunk;
        // Silence shaped like the real sound is preferred, so the track keeps one format; the
        // 16-bit stereo chunk is the fallback when the model is not usable linear PCM.
        if (firstReal)
            chunk = silentAudio(*firstReal, cursor);
        if (!chunk)
            chunk = synthesisedSilence(cursor);
        if (!chunk)
            break;
        const MediaTime duration = chunk->duration();
        // A chunk without a positive length would leave the cursor where it is and the loop would
        // not move on.
        if (!duration.isNumeric() || duration <= MediaTime::zero())
            break;
        if (firstReal && cursor + duration > target)
            break; // the silence never reaches past the first real sound
        if (!m_writer->isReadyForMoreMediaData(AssetWriter::Input::audio))
            break;
        if (!m_encoder->appendAudioAt(*chunk, cursor - m_sessionOrigin))
            break;
        cursor = cursor + duration;
        ++chunks;
        // A silent track needs just one chunk to open, as the following pictures extend it. With
        // real sound, the limit bounds how much silence is written in one go.
        if (synthetic || chunks >= kMaxBridgingChunks)
            break;
    }
    // extendSynthesisedSilence carries on from here. With real sound the cursor is left alone.
    if (synthetic && chunks > 0)
        m_silenceCursor = cursor;
    if (firstReal && m_writer->isReadyForMoreMediaData(AssetWriter::Input::audio) &&
        !m_encoder->appendAudioAt(*firstReal, target - m_sessionOrigin))
        return fail();
    // No chunk got in, so the sound track would start out empty; the session needs both tracks.
    if (synthetic && chunks == 0)
        return fail();
    append.unlock();
    {
        std::lock_guard lock(m_lock);
        ++m_videoAppended;
        m_audioAppended += chunks + (firstReal ? 1 : 0);
    }
    if (synthetic)
        RecordingWriter::appendDiagnostic(
            QStringLiteral(
                "[Zentu.LiveHLS] session opened with both tracks at %1 (first segment %2s; no audio "
                "device — the track is synthesised silence paced off the picture)\n")
                .arg(reviewFixed(v.seconds(), 3), reviewFixed(firstSegment, 2)));
    else
        RecordingWriter::appendDiagnostic(
            QStringLiteral(
                "[Zentu.LiveHLS] session opened with both tracks at %1 (first segment %2s; sound is "
                "%3 ms behind the picture; %4 silent chunks bridge it)\n")
                .arg(reviewFixed(v.seconds(), 3), reviewFixed(firstSegment, 2),
                     reviewFixed((target - v).seconds() * 1000, 0))
                .arg(chunks));
}

// Adds silent chunks until the track reaches `upTo` and returns how many went in; the caller holds
// m_appendLock and adds them to the count. With the cursor at 10.02 s, `upTo` at 10.05 s and
// chunks of 20 ms, two are added and the cursor ends at 10.06 s, less than one chunk past the
// picture.
int LiveHLSWriter::extendSynthesisedSilence(MediaTime upTo) {
    if (!m_silenceCursor.isNumeric() || !upTo.isNumeric())
        return 0;
    int count = 0;
    while (m_silenceCursor < upTo) {
        // When the input is full the cursor keeps its place, so a later call resumes there without
        // a hole.
        if (!m_writer->isReadyForMoreMediaData(AssetWriter::Input::audio))
            break;
        const std::optional<SampleBuffer> chunk = synthesisedSilence(m_silenceCursor);
        if (!chunk)
            break;
        const MediaTime duration = chunk->duration();
        const MediaTime offset = m_silenceCursor - m_sessionOrigin;
        if (!duration.isNumeric() || duration <= MediaTime::zero() || offset < MediaTime::zero() ||
            !m_encoder->appendAudioAt(*chunk, offset))
            break;
        // Moved only after the append succeeded, and by the chunk's own length, so the chunks
        // follow each other without gap or overlap.
        m_silenceCursor = m_silenceCursor + duration;
        ++count;
    }
    return count;
}

// Called with m_appendLock held, and takes m_lock for the format alone. Gives nothing while no
// silence format has been set.
std::optional<SampleBuffer> LiveHLSWriter::synthesisedSilence(MediaTime at) const {
    std::optional<AudioStreamDescription> format;
    {
        std::lock_guard lock(m_lock);
        format = m_silenceFormat;
    }
    if (!format || format->bytesPerFrame == 0 || !at.isNumeric())
        return std::nullopt;
    // The buffer holds the bytes of one frame times the frames: four bytes per frame for 16-bit
    // stereo.
    return SampleBuffer::audio(*format,
                               AudioBlock::zeroed(std::size_t(format->bytesPerFrame) * kSilenceChunkFrames),
                               kSilenceChunkFrames, at);
}

// Silence with the format and sample count of `model`, placed at `at`; nothing when the model is
// not linear PCM or has no samples.
std::optional<SampleBuffer> LiveHLSWriter::silentAudio(const SampleBuffer& model, MediaTime at) {
    const auto& format = model.audioFormat();
    if (!format || !format->isLinearPCM() || format->sampleRate <= 0 || format->bytesPerFrame == 0 ||
        model.numSamples() < 1 || !at.isNumeric())
        return std::nullopt;
    // Non-interleaved sound keeps one plane per channel and its bytesPerFrame covers one channel
    // only. For 1024 stereo float samples that is 1024 x 4 x 2 planes; interleaved it is 1024 x 8
    // x 1, the same 8192 bytes.
    const std::size_t planes =
        format->isNonInterleaved() ? std::max<std::uint32_t>(1, format->channelsPerFrame) : 1;
    SampleBuffer silent = SampleBuffer::audio(
        *format, AudioBlock::zeroed(std::size_t(model.numSamples()) * format->bytesPerFrame * planes),
        model.numSamples(), at);
    if (!silent.isValid())
        return std::nullopt;
    return silent;
}

// --- segments and playlist -------------------------------------------------------------------------------

bool LiveHLSWriter::initSegmentDeclaresBothTracks(const QByteArray& bytes) {
    // Looks for the handler codes by which an MP4 track declares itself as video or sound. It is a
    // plain byte search and does not parse the boxes.
    return bytes.contains("vide") && bytes.contains("soun");
}

QString LiveHLSWriter::playlistText() const {
    std::lock_guard lock(m_lock);
    return playlistTextLocked();
}

// The caller holds m_lock, which lets handleSegment add a segment and take the matching text in
// one step.
QString LiveHLSWriter::playlistTextLocked() const {
    // HLS wants a whole number of seconds that no segment exceeds, so the longest one is rounded
    // up: 1.04 s gives 2. It is at least 1, also before the first segment.
    const int target = std::max(1, static_cast<int>(std::ceil(m_maxSegmentDuration)));
    QString text = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:%1\n"
                                  "#EXT-X-PLAYLIST-TYPE:EVENT\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                  "#EXT-X-MAP:URI=\"init.mp4\"\n")
                       .arg(target);
    // The body holds two lines per segment, its length and its name, and only grows. No end tag is
    // written, so a player takes the list as still growing and loads it again.
    for (const QString& line : m_playlistBody)
        text += line + QLatin1Char('\n');
    return text;
}

// Receives what the encoder has finished. The initialization segment becomes init.mp4, which the
// playlist names as its map; each media segment is written first and listed after. A failed write
// disables the review.
void LiveHLSWriter::handleSegment(AssetWriter::SegmentType type, const QByteArray& bytes,
                                  double videoSeconds) {
    // A stop sets this flag too, so a segment handed over after it is not added.
    if (isDisabled())
        return;
    if (type == AssetWriter::SegmentType::initialization) {
        if (!initSegmentDeclaresBothTracks(bytes)) {
            disable(QStringLiteral("initialization segment declares only one track (%1 bytes) — every media "
                                   "segment would reference a track the player was never told about")
                        .arg(bytes.size()));
            return;
        }
        if (!m_folder->writeFileAtomically(QStringLiteral("init.mp4"), bytes))
            disable(QStringLiteral("could not write init.mp4"));
        return;
    }
    if (type != AssetWriter::SegmentType::media)
        return;
    // One delivery at a time, across its file writes; m_lock only while the fields change, so that the
    // recording writer's queue, which takes it to hand a sample over, never waits for the disk.
    std::unique_lock files(m_segmentLock);
    QString name;
    {
        std::lock_guard lock(m_lock);
        if (m_disabled)
            return;
        // The number is free until the count grows below, and m_segmentLock keeps a second
        // delivery from taking the same one meanwhile. The first file is seg0.m4s.
        name = QStringLiteral("seg%1.m4s").arg(m_segmentCount);
    }
    const bool segmentWritten = m_folder->writeFileAtomically(name, bytes);
    // The playlist never names a segment that is not on disk.
    bool playlistWritten = false;
    if (segmentWritten) {
        QByteArray playlist;
        {
            std::lock_guard lock(m_lock);
            double duration = 1.0;
            if (std::isfinite(videoSeconds) && videoSeconds > 0) {
                duration = videoSeconds;
                m_maxSegmentDuration = std::max(m_maxSegmentDuration, videoSeconds);
            }
            ++m_segmentCount;
            m_playlistBody << QStringLiteral("#EXTINF:%1,").arg(reviewFixed(duration, 5)) << name;
            // The text is taken as a copy under the lock, so the file can be written after m_lock
            // is released and still matches the count.
            playlist = playlistTextLocked().toUtf8();
        }
        // Written as a whole and atomically, so a player asking meanwhile gets the old list or the
        // new one and no half of either.
        playlistWritten = m_folder->writeFileAtomically(QStringLiteral("index.m3u8"), playlist);
    }
    files.unlock();
    if (!segmentWritten || !playlistWritten) {
        disable(QStringLiteral("could not write segment %1").arg(name));
        return;
    }
    publishPlaylistUrlIfReady();
}

// Publishes the address once, when enough segments are listed for a player to start on. After a
// stop the server is gone and nothing is published any more.
void LiveHLSWriter::publishPlaylistUrlIfReady() {
    QUrl url;
    {
        std::lock_guard lock(m_lock);
        if (!m_playlistUrl.isEmpty() || m_segmentCount < kSegmentsBeforePublishing || !m_server)
            return;
        url = m_server->playlistUrl();
        if (url.isEmpty())
            return;
        m_playlistUrl = url;
    }
    RecordingWriter::appendDiagnostic(QStringLiteral("[Zentu.LiveHLS] playlist ready\n"));
}

QUrl LiveHLSWriter::playlistUrl() const {
    std::lock_guard lock(m_lock);
    return m_playlistUrl;
}

std::optional<MediaTime> LiveHLSWriter::publishedSessionOrigin() const {
    std::lock_guard lock(m_lock);
    return m_publishedSessionOrigin;
}

bool LiveHLSWriter::isDisabled() const {
    std::lock_guard lock(m_lock);
    return m_disabled;
}

// All values are copied under one lock, so they belong to the same moment.
LiveHLSWriter::Counters LiveHLSWriter::counters() const {
    std::lock_guard lock(m_lock);
    Counters c;
    c.pendingAppends = m_pendingAppends;
    c.droppedBacklog = m_droppedBacklog;
    c.droppedNotReady = m_droppedNotReady;
    c.skippedOverRate = m_skippedOverRate;
    c.videoAppended = m_videoAppended;
    c.audioAppended = m_audioAppended;
    c.audioNotReady = m_audioNotReady;
    c.audioBeforeSession = m_audioBeforeSession;
    c.videoBeforeSession = m_videoBeforeSession;
    c.realAudioIgnoredWhileSynthetic = m_realAudioIgnoredWhileSynthetic;
    c.pendingSessionFrames = m_pendingSessionFrames;
    c.heldAudio = static_cast<int>(m_pendingSessionAudio.size());
    c.segmentCount = m_segmentCount;
    c.sessionStarted = m_sessionStarted;
    c.syntheticSilence = m_syntheticSilence;
    c.disabled = m_disabled;
    return c;
}

// --- stop, dump and sweep ----------------------------------------------------------------------------------

void LiveHLSWriter::stop(bool deleteSegments, std::function<void()> completion) {
    Counters snapshot;
    std::unique_ptr<LiveReviewServer> server;
    {
        std::lock_guard lock(m_lock);
        // A second call returns here without running its completion.
        if (m_stopped)
            return; // stop runs once
        m_stopped = true;
        m_disabled = true;
        // Taken out under the lock, so other methods find no server from now on, but destroyed
        // further down outside it: closing the server must not hold up a thread that hands over
        // samples.
        server = std::move(m_server);
    }
    {
        std::lock_guard lock(stopsUnderWay().lock);
        // Counted before the block is queued, so a waitForStops called right after this method
        // already sees the stop.
        ++stopsUnderWay().count;
    }
    // Read after m_disabled is set, so the session can no longer open and sessionStarted is final.
    // Samples still queued are written but do not show in these numbers.
    snapshot = counters();
    server.reset(); // no request is answered from here on
    // The user default wins over deleteSegments: when it is set, the folder stays for diagnosis.
    const bool keep = Platform::UserDefaults::standard()
                          .boolean(QStringLiteral("ZentuKeepLiveReviewSegments"))
                          .value_or(false);
    // The stop holds the writer until it has finished: the capture lets go of it as soon as it asked,
    // and a writer released before this step would leave its session folder behind.
    std::shared_ptr<LiveHLSWriter> self = shared_from_this();
    m_encodeQueue->async([self, snapshot, deleteSegments, keep, completion]() mutable {
        std::unique_lock append(self->m_appendLock);
        // A session that never opened has nothing to finish; its writer is cancelled by the
        // destructor instead.
        if (snapshot.sessionStarted && self->m_writer->status() == AssetWriter::Status::writing) {
            append.unlock();
            // Shared with the callback, so the promise lives until set_value has returned, even if
            // this block has already moved on.
            auto finished = std::make_shared<std::promise<void>>();
            auto done = finished->get_future();
            self->m_writer->finishWriting([finished] { finished->set_value(); });
            done.wait(); // on the encode queue: the samples before the stop are written first
        } else {
            append.unlock();
        }
        // The folder is removed only now, when the writer has finished.
        self->finalize(deleteSegments && !keep, snapshot, {});
        if (keep)
            RecordingWriter::appendDiagnostic(
                QStringLiteral("[Zentu.LiveHLS] segments KEPT for diagnosis at %1\n")
                    .arg(self->sessionDirectory()));
        // Runs on the encode queue, not on the thread that asked for the stop.
        if (completion)
            completion();
        // Let go before the count drops, so that when this is the last reference, waitForStops
        // returns only after the writer's destructor has run. Nothing below may touch the writer.
        self.reset(); // may end the writer here, on its own queue
        StopsUnderWay& stops = stopsUnderWay();
        std::lock_guard lock(stops.lock);
        --stops.count;
        stops.finished.notify_all();
    });
}

// True once no stop is under way, at once if there is none; false when the time ran out first. A
// stop that begins during the wait is waited for as well.
bool LiveHLSWriter::waitForStops(int timeoutMs) {
    StopsUnderWay& stops = stopsUnderWay();
    std::unique_lock lock(stops.lock);
    return stops.finished.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&stops] { return stops.count == 0; });
}

// Writes the closing counts, taken when the stop was asked for, and removes the folder if told to.
void LiveHLSWriter::finalize(bool deleteSegments, const Counters& s, const std::function<void()>&) {
    QString line = QStringLiteral("[Zentu.LiveHLS] finalize: video=%1 audio=%2 notReady=%3 audioNotReady=%4 "
                                  "preSession=%5v/%6a backlogDropped=%7 segments=%8")
                       .arg(s.videoAppended)
                       .arg(s.audioAppended)
                       .arg(s.droppedNotReady)
                       .arg(s.audioNotReady)
                       .arg(s.videoBeforeSession)
                       .arg(s.audioBeforeSession)
                       .arg(s.droppedBacklog)
                       .arg(s.segmentCount);
    if (s.syntheticSilence)
        line += QStringLiteral(" audioTrack=SYNTHESISED (real audio ignored: %1)")
                    .arg(s.realAudioIgnoredWhileSynthetic);
    RecordingWriter::appendDiagnostic(line + QLatin1Char('\n'));
    if (deleteSegments)
        m_folder->remove();
}

void LiveHLSWriter::dumpDiagnostics() {
    // Gathers the playlist, the folder and the server's refusals into one log entry. The folder is
    // listed between the two locked steps, so reading the disk holds up no sample.
    QString playlist;
    int segments = 0;
    {
        std::lock_guard lock(m_lock);
        playlist = playlistTextLocked();
        segments = m_segmentCount;
    }
    const LiveReviewFolder::Listing listing = m_folder->listing(12);
    QStringList refused;
    {
        std::lock_guard lock(m_lock);
        // A stop may have taken the server away meanwhile; the list of refusals is then empty.
        if (m_server)
            refused = m_server->refusedRequests();
    }
    QStringList quoted;
    for (QString path : refused) {
        // The backslashes are doubled first; the other way round, those put before the quotes
        // would be doubled too. A path a"b\c comes out as a\"b\\c.
        path.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted << QLatin1Char('"') + path + QLatin1Char('"');
    }
    // Ten lines are enough for the header and the first segments, however long the capture has
    // run.
    QStringList head = playlist.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(0, 10);
    for (QString& line : head)
        line.prepend(QStringLiteral("    "));
    // One entry: the diagnostic log escapes the line feeds inside it, so a request line cannot forge
    // entries of its own.
    RecordingWriter::appendDiagnostic(
        QStringLiteral("[Zentu.LiveHLS] FAILURE DUMP\n  dir: %1\n  segmentsWritten: %2  filesOnDisk: %3\n"
                       "  listing: %4%5\n  refusedByServer: [%6]\n  playlist head:\n%7\n")
            .arg(sessionDirectory())
            .arg(segments)
            .arg(listing.entries)
            .arg(listing.first.join(QLatin1Char(' ')),
                 listing.entries > 12 ? QStringLiteral(" …") : QString(), quoted.join(QStringLiteral(", ")),
                 head.join(QLatin1Char('\n'))));
}

void LiveHLSWriter::sweepOrphans(const QString& root) {
    LiveReviewFolder::sweepOrphans(root);
}
