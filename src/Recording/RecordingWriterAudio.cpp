// The recording writer's audio path, the audio held back while video stalls, silence modelled on the
// real sound, and the padding of a live capture's tracks to one end. Writer queue only.
#include "Platform/Media/PcmConverter.h"
#include "Recording/RecordingWriter.h"
#include "Recording/RecordingWriterSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using Platform::MediaTime;
using Platform::Media::AssetWriter;
using Platform::Media::AudioBlock;
using Platform::Media::AudioStreamDescription;
using namespace RecordingWriterSupport;

namespace {

// Sound whose time lies within this many 48 kHz frames of where the written sound ends continues
// it; further out, the gap is kept (as silence) or the overlap cut, so sound and picture stay in step.
// Sources stamp their sound on a finer clock than its frames (44.1 kHz blocks in nanoseconds), so a
// block that continues the last one often starts a rounding before or after its end.
constexpr std::int64_t kAudioPlacementToleranceFrames = 96;
// Comes to 96 / 48000 = 0.002 s. handleAudio applies the tolerance in seconds before the sample is
// converted, appendToAudioInput applies the same one in output frames, so the two judge a small
// offset alike.
constexpr double kAudioPlacementToleranceSeconds = double(kAudioPlacementToleranceFrames) / kAudioSampleRate;
// Counted in host time since the last real picture was appended. Sound arriving later than this is
// held back until a picture is written or the black fill starts.
constexpr double kStallGateSeconds = 0.7;
constexpr double kHoldBudgetSeconds = 30.0;
constexpr double kPadTolerance = 0.1;
// Bounds each of the blocking waits at the end of a recording: flushPendingAudio, the black
// pictures and the silence of padTracksToCommonEnd.
constexpr double kPadBudgetSeconds = 10.0;
// Sound waits for a busy encoder up to this much; the encoder's own queue holds one second more.
constexpr double kAudioWaitLimitSeconds = 20.0;

// Whole frames of `rate` in a positive span, rounded toward zero.
std::int64_t wholeFrames(MediaTime span, int rate) {
    // An invalid, zero or negative span gives 0, so callers can pass the plain difference of two
    // times. For example, 100/600 s at 44100 Hz is 100 * 44100 / 600 = 7350 frames.
    if (!span.isNumeric() || span.value() <= 0)
        return 0;
    // The product is formed in 128 bits, because a span in a fine time scale multiplied by the
    // rate can exceed 64 bits before the division brings it down again.
    return static_cast<std::int64_t>(static_cast<__int128>(span.value()) * rate / span.timeScale());
}

QString arrow(double from, double to) {
    return seconds(from) + QStringLiteral("→") + seconds(to);
}

QString arrow(std::uint32_t from, std::uint32_t to) {
    return QString::number(from) + QStringLiteral("→") + QString::number(to);
}

} // namespace

// Takes one sample from source time to file time, closes any gap before it with silence and passes
// it to submitAudio. `held` marks sound coming back from m_gatedAudio: it passed the live checks
// before it was held, and it must skip the stall gate or it would be held again.
void RecordingWriter::handleAudio(SampleBuffer sample, bool held) {
    // A busy encoder is no reason to drop sound: it waits in the writer's queue (submitAudio).
    if (m_stopped || !m_sessionStarted || m_audioAbandoned || !m_hasAudioInput)
        return;
    const bool live = m_profile == Profile::liveCapture;
    if (live && !held && !passesLiveAudioChecks(sample))
        return;
    const MediaTime pts = sample.presentationTime();
    if (!pts.isNumeric())
        return;
    // Both times are source times here, before any pause offset. A sample that starts before the
    // first picture is dropped whole, even if it reaches past that point.
    if (pts < m_sessionStartPTS) {
        ++m_counts.audioDroppedBeforeStart;
        return;
    }
    // The gate needs one real picture to measure from, and it is off while the black fill runs,
    // because the fill then supplies the pictures this sound belongs to. It comes after the live
    // checks, so what is held is already an owned copy.
    if (live && !held && !m_blackFillTimer && m_lastRealAppendHostSeconds > 0) {
        const double stall = hostNow() - m_lastRealAppendHostSeconds;
        if (stall > kStallGateSeconds + 1e-9) { // "more than 0.7 s", whatever the clock's rounding
            holdGatedAudio(std::move(sample), stall);
            return;
        }
        m_loggedGapAudioDrop = false;
    }
    // The anchor is the time of the first sample, of either track, that arrives during the pause.
    // handleVideo shares both the anchor and the offset, which keeps the two tracks shifted by the
    // same amount.
    if (m_paused) {
        if (!m_pauseAnchorPTS)
            m_pauseAnchorPTS = pts;
        ++m_counts.audioDroppedPaused;
        return;
    }
    // The first sample after the pause, sound or picture, adds the paused stretch to the offset.
    // With an anchor at 10.0 s and sound resuming at 14.0 s the offset grows by 4.0 s, so that
    // sample lands at 10.0 s in the file.
    if (m_pauseAnchorPTS) {
        m_totalPauseOffset = m_totalPauseOffset + (pts - *m_pauseAnchorPTS);
        m_pauseAnchorPTS.reset();
    }
    const MediaTime filePTS = pts - m_totalPauseOffset;
    if (m_lastWrittenAudioEndPTS.isNumeric()) {
        const double offset = (filePTS - m_lastWrittenAudioEndPTS).seconds();
        // Sound that starts more than 2 ms before the written end is dropped whole. With an end at
        // 5.000 s a sample at 4.990 s goes, one at 4.999 s stays. The written end includes
        // silence, so real sound that arrives after its time was filled is dropped here as well.
        if (offset < -kAudioPlacementToleranceSeconds) {
            ++m_counts.audioDroppedBackwards;
            return;
        }
        const double gap = offset > kAudioPlacementToleranceSeconds ? offset : 0.0;
        if (gap > 0) {
            ++m_counts.audioGapCount;
            m_counts.audioGapTotal += gap;
            if (gap > m_counts.audioGapMax) {
                m_counts.audioGapMax = gap;
                m_audioGapMaxAt = (filePTS - m_sessionStartPTS).seconds();
            }
        }
        // Logged once for each fill: startBlackFill clears the flag again.
        if (m_silenceTemplate && !m_postOutageAudioLogged) {
            m_postOutageAudioLogged = true;
            log(QStringLiteral(" first real audio after fill: gap=%1s writerStatus=%2 %3")
                    .arg(fixed(gap, 4), statusNumber(), audioForensics(sample)));
        }
        // fillSilence moves m_lastWrittenAudioEndPTS up towards this sample. Without a template
        // nothing is filled here, and appendToAudioInput later puts zeros in front of the sample
        // instead.
        if (gap > 0) {
            if (!m_silenceTemplate)
                buildSilenceTemplate();
            if (m_silenceTemplate)
                fillSilence(filePTS);
        }
    }
    // Before the first sound there is no written end to measure a gap from, so a late start is
    // handled once here. If the session starts at 100.0 s and sound at 100.3 s, the cursor is set
    // to the session start and 0.3 s of silence goes in first. This sample serves as the model for
    // the silence, since none has been written yet.
    if (live && !m_headSilenceDone) {
        m_headSilenceDone = true;
        if ((filePTS - m_sessionStartPTS).seconds() > 0.05) {
            if (!m_lastRealAudioSample)
                m_lastRealAudioSample = sample;
            if (!m_silenceTemplate)
                buildSilenceTemplate();
            if (m_silenceTemplate) {
                m_lastWrittenAudioEndPTS = m_sessionStartPTS;
                fillSilence(filePTS);
            }
        }
    }
    const std::optional<SampleBuffer> shifted =
        m_totalPauseOffset == MediaTime::zero() ? std::nullopt : retimed(sample, filePTS);
    const SampleBuffer& toAppend = shifted ? *shifted : sample;
    // On failure the written end stays where it was. The next sample that arrives then sees a gap
    // of the lost length, which silence can fill.
    if (!submitAudio(toAppend, filePTS)) {
        if (m_writer->status() == WriterStatus::failed && !m_loggedFailure) {
            m_loggedFailure = true;
            log(QStringLiteral(" AUDIO append returned false; writer.status=%1 error=%2 failingSample: %3")
                    .arg(statusNumber(), errorText(), audioForensics(toAppend)));
        }
        return;
    }
    ++m_counts.audioAppended;
    const MediaTime duration = sample.duration();
    // submitAudio also succeeds when it merely queues the sample, so this end covers sound still
    // waiting for the encoder. Gap checks and silence fills rely on that: otherwise they would
    // cover the same stretch twice. A sample without a duration moves the end to its own start.
    m_lastWrittenAudioEndPTS = duration.isNumeric() ? filePTS + duration : filePTS;
    if (duration.isNumeric())
        m_audioMediaWritten = m_audioMediaWritten + duration;
    if (live)
        m_lastRealAudioSample = sample;
}

// Tests structure, size, format, duration and time in turn, and drops the sample at the first one
// that fails. On success `sample` is replaced by a copy that owns its bytes, because it may wait
// in m_gatedAudio or m_pendingAudio long after this call.
bool RecordingWriter::passesLiveAudioChecks(SampleBuffer& sample) {
    const AudioBlock& block = sample.dataBuffer();
    if (!sample.isValid() || !sample.isDataReady() || sample.numSamples() < 1 || block.isEmpty()) {
        log(QStringLiteral(" dropped structurally invalid audio sample"));
        return false;
    }
    const std::int64_t declared = sample.totalSampleSize();
    const std::int64_t length = static_cast<std::int64_t>(block.length);
    // A declared size below 1 means the size is not known, and the test is skipped.
    if (declared >= 1 && length < declared) {
        log(QStringLiteral(" dropped truncated audio sample (%1 < %2)").arg(length).arg(declared));
        return false;
    }
    const auto& format = sample.audioFormat();
    if (format && format->isLinearPCM() && format->bytesPerFrame != 0) {
        // For non-interleaved sound bytesPerFrame covers one channel, so the need is multiplied by
        // the channel count. 1024 frames of two-channel planar sound at 4 bytes need 1024 * 4 * 2
        // = 8192 bytes.
        const std::int64_t planes = format->isNonInterleaved() ? format->channelsPerFrame : 1;
        const std::int64_t required = std::int64_t(sample.numSamples()) * format->bytesPerFrame * planes;
        if (length < required) {
            const int count = ++m_counts.runtAudioDropped;
            if (count == 1 || count % 100 == 0)
                log(QStringLiteral(" dropped runt audio sample #%1 (%2 bytes < %3 required for %4 plane(s))")
                        .arg(count)
                        .arg(length)
                        .arg(required)
                        .arg(planes));
            // Silence is brought up to the start of the dropped sample. The stretch the sample
            // itself would have covered is left to the gap check of the next accepted one.
            if (m_silenceTemplate && sample.presentationTime().isNumeric())
                fillSilence(sample.presentationTime() - m_totalPauseOffset);
            return false;
        }
    }
    if (format) {
        // The first format seen becomes the reference for later samples, and this code does not
        // replace it. A source that switches its format midway therefore has its sound dropped
        // from then on.
        if (!m_firstAudioASBD) {
            m_firstAudioASBD = format;
        } else {
            const AudioStreamDescription& first = *m_firstAudioASBD;
            if (first.sampleRate != format->sampleRate ||
                first.channelsPerFrame != format->channelsPerFrame || first.formatID != format->formatID ||
                first.bytesPerFrame != format->bytesPerFrame || first.formatFlags != format->formatFlags) {
                log(QStringLiteral(" dropped audio sample with MUTATED format (sr %1 ch %2 bpf %3 flags %4)")
                        .arg(arrow(first.sampleRate, format->sampleRate),
                             arrow(first.channelsPerFrame, format->channelsPerFrame),
                             arrow(first.bytesPerFrame, format->bytesPerFrame),
                             arrow(first.formatFlags, format->formatFlags)));
                return false;
            }
        }
    }
    const MediaTime duration = sample.duration();
    if (duration.isNumeric() && (duration.seconds() > 1.0 || duration.seconds() < 0)) {
        log(QStringLiteral(" dropped audio sample with wild duration %1s").arg(seconds(duration)));
        return false;
    }
    const MediaTime pts = sample.presentationTime();
    if (m_lastRawAudioPTS.isNumeric() && pts.isNumeric() &&
        std::fabs((pts - m_lastRawAudioPTS).seconds()) > 30.0) {
        const double jump = (pts - m_lastRawAudioPTS).seconds();
        // The new time is adopted even though this sample is dropped, so that a source with a
        // changed clock loses one sample and not the rest of its sound. With a last time of 100 s,
        // a sample at 200 s is dropped and one at 200.02 s passes.
        m_lastRawAudioPTS = pts;
        log(QStringLiteral(
                " dropped audio sample with wild PTS jump (%1s) — re-anchored to it, the next sample is "
                "judged against this clock")
                .arg(seconds(jump)));
        return false;
    }
    // A time that is not numeric is stored too, which switches the jump test off for the next
    // sample. handleAudio drops the present one for its missing time.
    m_lastRawAudioPTS = pts;
    std::optional<SampleBuffer> copy = ownedAudioCopy(sample);
    if (!copy) {
        log(QStringLiteral(" dropped audio sample (owned copy failed)"));
        return false;
    }
    sample = std::move(*copy);
    return true;
}

// Converts the sample and places it on the 48 kHz frame grid counted from the session start.
// m_encodedAudioEndFrame is the frame after the last one appended, negative while there is none.
// False means that the converter gave no sound or the writer refused it.
bool RecordingWriter::appendToAudioInput(const SampleBuffer& sample, MediaTime filePTS) {
    std::vector<float> pcm = m_pcm->convert(sample);
    if (pcm.empty())
        return false;
    const int channels = m_pcm->outputChannels();
    std::int64_t start = (filePTS - m_sessionStartPTS).convertScale(kAudioSampleRate).value();
    if (m_encodedAudioEndFrame >= 0) {
        // The encoder writes sound gap-free: a gap becomes silence, an overlap is cut.
        const std::int64_t gap = start - m_encodedAudioEndFrame;
        if (gap > kAudioPlacementToleranceFrames) {
            // Frames are multiplied by the channel count because the samples are interleaved. If
            // the written end is frame 48000 and this sound starts at 48480, two channels get 480
            // * 2 = 960 zeros in front.
            pcm.insert(pcm.begin(), static_cast<std::size_t>(gap * channels), 0.0f);
        } else if (gap < -kAudioPlacementToleranceFrames) {
            const std::size_t cut = static_cast<std::size_t>(-gap * channels);
            // True although nothing is appended: the time is already covered, and a false would
            // make the callers treat it as a failed append.
            if (cut >= pcm.size())
                return true; // wholly inside what is written
            pcm.erase(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(cut));
        }
        // After the padding or the cut, the sound starts exactly at the written end, and an offset
        // within the tolerance is absorbed. Such offsets cannot pile up unseen, because the start
        // is computed afresh from the file time for each sample and corrected once it is more than
        // 96 frames away.
        start = m_encodedAudioEndFrame;
    }
    // Counted before the vector is moved into the writer. The end frame is advanced after the
    // append succeeds, so a refused block leaves a gap that the next one fills.
    const std::int64_t frames = static_cast<std::int64_t>(pcm.size()) / channels;
    if (!m_writer->appendAudio(
            Platform::Media::AudioSample{std::move(pcm), MediaTime(start, kAudioSampleRate)}))
        return false;
    m_encodedAudioEndFrame = start + frames;
    return true;
}

// Appends at once if nothing is waiting and the encoder is ready, otherwise queues the sample in
// m_pendingAudio. While anything waits, new sound has to queue behind it even if the encoder is
// ready, or it would overtake the older sound. True means accepted, not yet encoded.
bool RecordingWriter::submitAudio(const SampleBuffer& sample, MediaTime filePTS) {
    if (m_pendingAudio.empty() && m_writer->isReadyForMoreMediaData(AssetWriter::Input::audio)) {
        if (!appendToAudioInput(sample, filePTS))
            return false;
        handToSink(sample, false);
        return true;
    }
    if (m_writer->status() != WriterStatus::writing)
        return false;
    const MediaTime duration = sample.duration();
    // A sample without a positive duration counts as 0 s towards the limit. With 19.99 s waiting,
    // a sample of 0.02 s would make 20.01 s and is refused.
    const double seconds = duration.isNumeric() && duration > MediaTime::zero() ? duration.seconds() : 0.0;
    if (m_pendingAudioSeconds + seconds > kAudioWaitLimitSeconds) {
        // An encoder this far behind will not catch up: what exceeds the wait is dropped, counted.
        if (++m_counts.audioDroppedNotReady == 1)
            log(QStringLiteral(" audio queue FULL (%1s waiting) — dropping sound until the encoder catches "
                               "up (first occurrence, at edge %2s)")
                    .arg(fixed(m_pendingAudioSeconds, 2), fixed(liveEdgeSeconds(), 2)));
        return false;
    }
    if (!m_loggedAudioWait) {
        m_loggedAudioWait = true;
        log(QStringLiteral(" audio input busy — sound waits for the encoder (first occurrence, at edge %1s)")
                .arg(fixed(liveEdgeSeconds(), 2)));
    }
    m_pendingAudio.push_back(PendingAudio{sample, filePTS, seconds});
    m_pendingAudioSeconds += seconds;
    ++m_counts.audioWaited;
    m_counts.audioWaitPeakSeconds = std::max(m_counts.audioWaitPeakSeconds, m_pendingAudioSeconds);
    if (!m_audioPumpRequested) {
        // Drained on this queue the moment the encoder takes more, not at the next sample.
        m_audioPumpRequested = true;
        // The callback holds a weak pointer, so a request still pending in the writer does not
        // keep this object alive. m_audioPumpRequested stays set until the queue has emptied,
        // which keeps it to one request at a time.
        std::weak_ptr<RecordingWriter> weak = weak_from_this();
        m_writer->requestMediaDataWhenReady(AssetWriter::Input::audio, m_queue, [weak] {
            if (std::shared_ptr<RecordingWriter> self = weak.lock())
                self->drainPendingAudio();
        });
    }
    return true;
}

// Feeds waiting sound to the encoder, oldest first, until it is busy or nothing is left. It runs
// from the callback that submitAudio registers and directly from flushPendingAudio.
void RecordingWriter::drainPendingAudio() {
    while (!m_pendingAudio.empty() && m_writer->isReadyForMoreMediaData(AssetWriter::Input::audio)) {
        PendingAudio next = std::move(m_pendingAudio.front());
        m_pendingAudio.pop_front();
        // Held at zero, because repeated adding and subtracting of doubles can leave the sum
        // slightly below it.
        m_pendingAudioSeconds = std::max(0.0, m_pendingAudioSeconds - next.seconds);
        if (!appendToAudioInput(next.sample, next.filePTS)) {
            if (m_writer->status() != WriterStatus::writing)
                break;
            continue; // sound the converter cannot read is skipped, as it would have been at once
        }
        handToSink(next.sample, false);
    }
    if (!m_pendingAudio.empty() && m_writer->status() != WriterStatus::writing) {
        if (m_writer->status() == WriterStatus::failed && !m_loggedFailure) {
            m_loggedFailure = true;
            log(QStringLiteral(
                    " AUDIO append returned false; writer.status=%1 error=%2 (%3s of sound waiting)")
                    .arg(statusNumber(), errorText(), fixed(m_pendingAudioSeconds, 2)));
        }
        // A writer that has stopped writing will take no more sound, so the rest is dropped.
        // Emptying the queue also lets the step below end the request.
        m_pendingAudio.clear();
        m_pendingAudioSeconds = 0;
    }
    if (m_pendingAudio.empty() && m_audioPumpRequested) {
        m_audioPumpRequested = false;
        // The empty handler replaces the callback now that nothing waits. submitAudio registers a
        // new one the next time sound has to queue.
        m_writer->requestMediaDataWhenReady(AssetWriter::Input::audio, m_queue, {});
    }
}

// Blocks for up to 10 s while the encoder takes the waiting sound. It calls drainPendingAudio
// itself every 2 ms and does not depend on the ready callback. What remains at the deadline, or
// when the writer stops writing, is dropped and the request withdrawn.
void RecordingWriter::flushPendingAudio() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(int(kPadBudgetSeconds));
    drainPendingAudio();
    while (!m_pendingAudio.empty() && m_writer->status() == WriterStatus::writing &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        drainPendingAudio();
    }
    if (!m_pendingAudio.empty()) {
        log(QStringLiteral(" finalize: %1s of sound still waiting for the encoder is dropped")
                .arg(fixed(m_pendingAudioSeconds, 2)));
        m_pendingAudio.clear();
        m_pendingAudioSeconds = 0;
    }
    if (m_audioPumpRequested) {
        m_audioPumpRequested = false;
        m_writer->requestMediaDataWhenReady(AssetWriter::Input::audio, m_queue, {});
    }
}

void RecordingWriter::holdGatedAudio(SampleBuffer sample, double stall) {
    // The budget is the time between the oldest held sample and the new one. Once it is passed the
    // whole list is dropped, not just its oldest part: with the oldest at 100 s, a sample at 130.5
    // s clears the list and becomes its first entry.
    if (!m_gatedAudio.empty() &&
        (sample.presentationTime() - m_gatedAudio.front().presentationTime()).seconds() >
            kHoldBudgetSeconds) {
        m_counts.gatedAudioDroppedOverBudget += static_cast<int>(m_gatedAudio.size());
        m_gatedAudio.clear();
    }
    m_gatedAudio.push_back(std::move(sample));
    if (!m_loggedGapAudioDrop) {
        m_loggedGapAudioDrop = true;
        log(QStringLiteral(" holding audio: video stalled %1s").arg(fixed(stall, 2)));
    }
}

// Writes the held sound in place, before it returns. startBlackFill depends on this: silence
// written first would move the sound's end past the held samples, and handleAudio would drop them
// as going backwards.
void RecordingWriter::releaseGatedAudioNow() {
    std::vector<SampleBuffer> released = std::move(m_gatedAudio);
    m_gatedAudio.clear();
    m_counts.gatedAudioReleased += static_cast<int>(released.size());
    for (SampleBuffer& sample : released)
        handleAudio(std::move(sample), true);
}

// Called once a real picture has been appended. Unlike releaseGatedAudioNow it passes the samples
// to enqueueAudio, still marked as held, and does not handle them inside the video path.
void RecordingWriter::drainGatedAudio() {
    if (m_gatedAudio.empty())
        return;
    std::vector<SampleBuffer> released = std::move(m_gatedAudio);
    m_gatedAudio.clear();
    m_counts.gatedAudioReleased += static_cast<int>(released.size());
    for (SampleBuffer& sample : released)
        enqueueAudio(std::move(sample), true);
}

QString RecordingWriter::audioForensics(const SampleBuffer& sample) const {
    const MediaTime duration = sample.duration();
    const AudioBlock& block = sample.dataBuffer();
    return QStringLiteral(
               "frames=%1 pts=%2 dur=%3 timingEntries=%4 declaredBytes=%5 blockBytes=%6 silenceCursor=%7")
        .arg(sample.numSamples())
        .arg(fixed(sample.presentationTime().seconds(), 4))
        .arg(duration.isNumeric() ? fixed(duration.seconds(), 4) : QStringLiteral("nan"))
        .arg(sample.timingEntryCount())
        .arg(sample.totalSampleSize())
        .arg(block.bytes ? static_cast<qint64>(block.length) : -1)
        .arg(m_lastWrittenAudioEndPTS.isNumeric() ? fixed(m_lastWrittenAudioEndPTS.seconds(), 4)
                                                  : QStringLiteral("n/a"));
}

// --- silence -----------------------------------------------------------------------------------------------

std::optional<RecordingWriter::SampleBuffer>
RecordingWriter::ownedAudioCopy(const SampleBuffer& sample) const {
    // PCM sound is copied byte for byte into a new block. Without a format, bytes or frames there
    // is no result, and the live check then drops the sample.
    const auto& format = sample.audioFormat();
    if (!format)
        return std::nullopt;
    if (!format->isLinearPCM() || format->bytesPerFrame == 0)
        return sample; // other formats are passed on as they are
    const AudioBlock& block = sample.dataBuffer();
    if (block.length < 1 || sample.numSamples() < 1 || !block.data())
        return std::nullopt;
    SampleBuffer copy = SampleBuffer::audio(*format, AudioBlock::copyOf(block.data(), block.length),
                                            sample.numSamples(), sample.presentationTime());
    copy.setSampleDuration(sample.sampleDuration());
    copy.setHasSampleSizes(true);
    return copy;
}

// Makes a sample of zero bytes with the format, length and frame count of the last real sound, so
// silence takes the same path through the converter. If no usable PCM model exists the template
// stays unset, and callers have to test it afterwards.
void RecordingWriter::buildSilenceTemplate() {
    if (!m_lastRealAudioSample)
        return;
    const SampleBuffer& model = *m_lastRealAudioSample;
    const auto& format = model.audioFormat();
    if (!format || !format->isLinearPCM() || !(format->sampleRate > 0) || model.dataBuffer().isEmpty() ||
        format->bytesPerFrame == 0)
        return;
    std::optional<SampleBuffer> copy = ownedAudioCopy(model);
    if (!copy)
        return;
    const std::size_t length = copy->dataBuffer().length;
    SampleBuffer silent = SampleBuffer::audio(*format, AudioBlock::zeroed(length), copy->numSamples(),
                                              copy->presentationTime());
    silent.setSampleDuration(copy->sampleDuration());
    silent.setHasSampleSizes(copy->hasSampleSizes());
    m_silenceTemplate = std::move(silent);
    m_silenceTemplateFrames = m_silenceTemplate->numSamples();
    m_silenceTemplateRate = static_cast<int>(format->sampleRate);
    log(QStringLiteral(" silence template built: %1 frames @ %2Hz, %3 bytes")
            .arg(m_silenceTemplateFrames)
            .arg(m_silenceTemplateRate)
            .arg(static_cast<qint64>(length)));
}

// Writes silence from the end of the sound up to `target` and returns true once less than a whole
// frame is missing. Without a template it closes the audio input for the rest of the recording,
// which is why the callers here test m_silenceTemplate first.
bool RecordingWriter::fillSilence(MediaTime target) {
    if (!m_hasAudioInput || m_audioAbandoned)
        return false;
    if (!m_silenceTemplate)
        buildSilenceTemplate();
    if (!m_silenceTemplate || m_silenceTemplateFrames < 1 || m_silenceTemplateRate < 1) {
        m_audioAbandoned = true;
        m_writer->markAsFinished(AssetWriter::Input::audio);
        log(QStringLiteral(" audio lane abandoned (no real PCM sample to derive silence from)"));
        return false;
    }
    const int rate = m_silenceTemplateRate;
    // If no sound has been written yet, silence starts at the file time of the last real picture.
    MediaTime cursor =
        m_lastWrittenAudioEndPTS.isNumeric() ? m_lastWrittenAudioEndPTS : m_lastRealAppendFilePTS;
    if (!cursor.isNumeric())
        return false;
    // The fill goes in pieces as long as the template, then one shorter piece. With a template of
    // 1024 frames at 48000 Hz, a gap of 0.05 s is 2400 frames: two pieces of 1024 and a remainder
    // of 352.
    const MediaTime chunk(m_silenceTemplateFrames, rate);
    const MediaTime oneFrame(1, rate);
    auto failAppend = [this](const QString& what) {
        if (m_writer->status() == WriterStatus::failed && !m_loggedFailure) {
            m_loggedFailure = true;
            log(QStringLiteral(" %1 failed; writer.status=%2 error=%3")
                    .arg(what, statusNumber(), errorText()));
        }
        return false;
    };
    // Silence waits for a busy encoder as real sound does, so a long outage is bridged at once.
    while (cursor + chunk <= target) {
        const SampleBuffer piece = m_silenceTemplate->withTiming(cursor, oneFrame);
        if (!submitAudio(piece, cursor))
            return failAppend(QStringLiteral("SILENCE append"));
        cursor = cursor + chunk;
        // Moved on after each piece, so a failure halfway keeps what was accepted and a later call
        // goes on from there.
        m_lastWrittenAudioEndPTS = cursor;
        m_audioMediaWritten = m_audioMediaWritten + chunk;
    }
    if (cursor < target) {
        // Rounded toward zero: the fill never writes past its target.
        const std::int64_t frames = wholeFrames(target - cursor, rate);
        if (frames >= 1 && frames < m_silenceTemplateFrames) {
            if (std::optional<SampleBuffer> piece = trimmedSilence(static_cast<int>(frames), cursor)) {
                if (!submitAudio(*piece, cursor))
                    return failAppend(QStringLiteral("SILENCE remainder append"));
                const MediaTime written(frames, rate);
                cursor = cursor + written;
                m_lastWrittenAudioEndPTS = cursor;
                m_audioMediaWritten = m_audioMediaWritten + written;
            }
        }
    }
    // The rounding may leave the cursor a fraction of a frame short of the target. 0.01 ms at
    // 48000 Hz is 0.48 frames, which rounds to 0 and counts as reached.
    return !(cursor < target) || wholeFrames(target - cursor, rate) < 1;
}

std::optional<RecordingWriter::SampleBuffer> RecordingWriter::trimmedSilence(int frames, MediaTime at) {
    if (!m_silenceTemplate)
        return std::nullopt;
    // The flag set here limits the log to one entry and also tells padTracksToCommonEnd to stop
    // retrying, since the remainder would be refused each time.
    if (m_silenceTemplate->totalSampleSize() < 1) {
        if (!m_loggedSilenceTrimRefusal) {
            m_loggedSilenceTrimRefusal = true;
            log(QStringLiteral(" silence remainder NOT trimmable: template reports unknown sample sizes "
                               "(non-interleaved LPCM) — sub-chunk gaps stay unfilled this session"));
        }
        return std::nullopt;
    }
    SampleBuffer range = m_silenceTemplate->audioRange(0, frames);
    if (!range.isValid())
        return std::nullopt;
    return range.withTiming(at, MediaTime(1, m_silenceTemplateRate));
}

// --- padding at finalize
// --------------------------------------------------------------------------------------

void RecordingWriter::padTracksToCommonEnd() {
    // Runs for a live capture that has written both pictures and sound. The shorter track is
    // extended with black pictures or silence when the ends differ by more than 0.1 s.
    if (m_profile != Profile::liveCapture || !m_sessionStarted || !m_lastWrittenVideoPTS.isNumeric() ||
        !m_lastWrittenAudioEndPTS.isNumeric())
        return;
    const MediaTime frameDuration =
        m_lastVideoFrameDuration.isNumeric() && m_lastVideoFrameDuration > MediaTime::zero()
            ? m_lastVideoFrameDuration
            : MediaTime(1, 30);
    // A picture's time is its start, so its length is added to get the end of the track. The
    // sound's end already includes the duration of its last sample.
    const MediaTime videoEnd = m_lastWrittenVideoPTS + frameDuration;
    const MediaTime audioEnd = m_lastWrittenAudioEndPTS;
    const double skew = (audioEnd - videoEnd).seconds();
    // Span is the time the sound track covers, media the sum of the durations written into it.
    // Their difference is the time that neither sound nor silence was written for.
    const double span = (audioEnd - m_sessionStartPTS).seconds();
    const double media = m_audioMediaWritten.seconds();
    const double mean =
        m_counts.audioGapCount >= 1 ? m_counts.audioGapTotal / m_counts.audioGapCount * 1000 : 0;
    appendDiagnostic(
        QString::asprintf("[Zentu.Recording] session#%d track ends: video=%.3f audio=%.3f skew=%.3fs "
                          "(tolerance %.2f) | audio span=%.3f media=%.3f hole=%.3fs | gaps=%d "
                          "total=%.3fs max=%.4fs at=%.1fs mean=%.4fms\n",
                          m_sessionIndex, videoEnd.seconds(), audioEnd.seconds(), skew, kPadTolerance, span,
                          media, span - media, m_counts.audioGapCount, m_counts.audioGapTotal,
                          m_counts.audioGapMax, m_audioGapMaxAt, mean));
    if (std::fabs(skew) <= kPadTolerance)
        return;
    auto deadline = [](double seconds) {
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(seconds));
    };
    if (skew > kPadTolerance) {
        if (fillMode() == FillMode::silenceOnly || !ensureBlackFrameResources()) {
            log(QStringLiteral(
                    " track pad SKIPPED: %1s of audio past the video end and no black frame resources")
                    .arg(fixed(skew, 2)));
            return;
        }
        const MediaTime oneThirtieth(1, 30);
        const MediaTime floor = videoEnd + oneThirtieth;
        std::vector<MediaTime> times;
        // Times are built backwards so that the last black picture ends with the sound. With the
        // video ending at 10.0 s and the sound at 10.5 s the loop gives 10.467, 10.267 and 10.067
        // s, and stops because 9.867 lies below the floor of 10.033.
        for (MediaTime t = audioEnd - oneThirtieth; t >= floor; t = t - MediaTime(120, 600))
            times.push_back(t);
        // Adds one picture a thirtieth before the last, 10.433 s in the example, provided it does
        // not fall below the floor.
        if (!times.empty() && times.front() - oneThirtieth >= floor)
            times.insert(times.begin() + 1, times.front() - oneThirtieth);
        // Pictures have to be appended in rising order, because appendBlackFrame skips a time that
        // does not advance the track.
        std::reverse(times.begin(), times.end());
        const auto until = deadline(kPadBudgetSeconds);
        std::size_t handed = 0;
        for (const MediaTime& time : times) {
            // One deadline covers the whole series, not each picture. If the encoder is still busy
            // when it passes, the loop ends and the log reports how many of the pictures were
            // handed over.
            while (!m_writer->isReadyForMoreMediaData(AssetWriter::Input::video) &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (!m_writer->isReadyForMoreMediaData(AssetWriter::Input::video))
                break;
            appendBlackFrame(time);
            ++handed;
        }
        const QString outcome =
            handed == times.size()
                ? QStringLiteral("%1 black frames written to match").arg(handed)
                : QStringLiteral("INCOMPLETE, only %1 of %2 black frames written (writerStatus=%3) "
                                 "— the file's tracks do NOT match")
                      .arg(handed)
                      .arg(times.size())
                      .arg(statusNumber());
        log(QStringLiteral(" track pad: sound ran %1s past the picture (starved link) — %2")
                .arg(fixed(skew, 2), outcome));
        return;
    }
    if (!m_silenceTemplate)
        buildSilenceTemplate();
    if (!m_silenceTemplate) {
        log(QStringLiteral(
                " track pad SKIPPED: picture ran %1s past the sound and no silence template could be "
                "derived (lastRealAudioSample %2, abandoned=%3)")
                .arg(fixed(-skew, 2), m_lastRealAudioSample ? QStringLiteral("set") : QStringLiteral("nil"),
                     m_audioAbandoned ? QStringLiteral("true") : QStringLiteral("false")));
        return;
    }
    const MediaTime before = m_lastWrittenAudioEndPTS;
    const auto until = deadline(kPadBudgetSeconds);
    // True can mean that part of the silence is still queued in m_pendingAudio, since submitAudio
    // accepts by queueing too. A retry goes on from the end the previous try reached, so no
    // stretch is written twice.
    bool ok = fillSilence(videoEnd);
    while (!ok && !m_audioAbandoned && !m_loggedSilenceTrimRefusal &&
           m_writer->status() == WriterStatus::writing && std::chrono::steady_clock::now() <= until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ok = fillSilence(videoEnd);
    }
    const double written = before.isNumeric() && m_lastWrittenAudioEndPTS.isNumeric()
                               ? (m_lastWrittenAudioEndPTS - before).seconds()
                               : 0;
    const QString outcome =
        ok ? QStringLiteral("%1s of silence written to match").arg(fixed(written, 2))
           : QStringLiteral(
                 "INCOMPLETE, only %1s of silence written (audioAbandoned=%2 writerStatus=%3) — the file's "
                 "tracks do NOT match")
                 .arg(fixed(written, 2), m_audioAbandoned ? QStringLiteral("true") : QStringLiteral("false"),
                      statusNumber());
    log(QStringLiteral(" track pad: picture ran %1s past the sound — %2").arg(fixed(-skew, 2), outcome));
}
