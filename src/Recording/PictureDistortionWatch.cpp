/*
 * Judges a few timed pictures after a capture rebuild and asks the host for the next cure if all
 * of them are distorted. The video callback fills the shared slot, arm() opens it and schedules
 * the checks, and runCheck() sends the newest picture through judge() and counts distorted
 * verdicts. The last check hands over to runCure(). A mutex guards the slot; the counters and cure
 * stage have no lock and belong to the main thread.
 */
#include "Recording/PictureDistortionWatch.h"

#include "Platform/Log.h"
#include "Recording/RecordingWriter.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <utility>

using Platform::Media::SharedFrame;
using StripeDistortionDetector::Verdict;

namespace {
const QString kDistortionLogPrefix = QStringLiteral("[Zentu.Live]");
constexpr int kBGRAAlignment = 32;
} // namespace

// --- the frame slot ---------------------------------------------------------------------------------

void PictureDistortionWatch::FrameSlot::offer(const SharedFrame& picture) {
    if (!picture)
        return;
    SharedFrame replaced; // released outside the lock
    std::lock_guard lock(m_mutex);
    // Tested under the same lock as the swap, so a late picture cannot get back into the slot once
    // disarm() has returned.
    if (!m_armed)
        return;
    replaced = std::exchange(m_picture, picture);
}

SharedFrame PictureDistortionWatch::FrameSlot::latest() const {
    std::lock_guard lock(m_mutex);
    return m_picture;
}

bool PictureDistortionWatch::FrameSlot::isArmed() const {
    std::lock_guard lock(m_mutex);
    return m_armed;
}

void PictureDistortionWatch::FrameSlot::arm() {
    // Declared before the lock, so destroyed after it: freeing the old frame must not hold up the
    // video callback.
    SharedFrame dropped;
    std::lock_guard lock(m_mutex);
    m_armed = true;
    dropped = std::move(m_picture);
    m_picture = nullptr;
}

void PictureDistortionWatch::FrameSlot::disarm() {
    SharedFrame dropped;
    std::lock_guard lock(m_mutex);
    m_armed = false;
    dropped = std::move(m_picture);
    m_picture = nullptr;
}

// --- the watch --------------------------------------------------------------------------------------

const std::vector<double>& PictureDistortionWatch::defaultCheckDelays() {
    // Each delay counts from arm(), not from the check before. Keep the list ascending: the last
    // entry ends the watch, so a longer delay placed earlier would find it over.
    static const std::vector<double> delays = {3.0, 5.0, 7.0};
    return delays;
}

const QString& PictureDistortionWatch::replugAdvice() {
    static const QString text = QStringLiteral(
        "The picture from the camera looks corrupted (striped or ghosted) and Zentu could not clear it by "
        "restarting the device.\n\nUnplug the capture device and plug it back in once more — the recording "
        "keeps running and the picture should return clean.");
    return text;
}

PictureDistortionWatch::PictureDistortionWatch(Host host, std::vector<double> checkDelays)
    : m_host(std::move(host))
    , m_checkDelays(std::move(checkDelays)) {}

PictureDistortionWatch::~PictureDistortionWatch() {
    *m_alive = false;
    // The callback may hold the slot longer than the watch lives; disarming drops the picture and
    // turns later offers into no-ops.
    m_slot->disarm();
}

void PictureDistortionWatch::writeDiagnostic(const QString& text) {
    const QString line = kDistortionLogPrefix + QLatin1Char(' ') + text + QLatin1Char('\n');
    if (m_host.diagnostic)
        m_host.diagnostic(line);
    else
        RecordingWriter::appendDiagnostic(line);
}

void PictureDistortionWatch::arm() {
    const int generation = ++m_generation;
    m_positives = 0;
    m_slot->arm();
    if (m_checkDelays.empty() || !m_host.schedule)
        return;
    // A step may fire after the watch is destroyed. m_alive is the sole strong owner, so the weak
    // pointer expires with the watch and `this` is then left alone.
    std::weak_ptr<bool> alive = m_alive;
    for (std::size_t i = 0; i < m_checkDelays.size(); ++i) {
        const bool isLast = i + 1 == m_checkDelays.size();
        m_host.schedule(m_checkDelays[i], [this, alive, generation, isLast] {
            if (!alive.expired())
                runCheck(generation, isLast);
        });
    }
}

void PictureDistortionWatch::end() {
    // m_positives is left as it is, because runCheck() still compares it after calling end().
    ++m_generation;
    m_slot->disarm();
}

void PictureDistortionWatch::resetCure() {
    end();
    m_cureStage = 0;
    m_adviceShown = false;
}

void PictureDistortionWatch::runCheck(int generation, bool isLast) {
    // A check is stale once arm() or end() has run since it was scheduled: one made under
    // generation 4 does nothing when the counter is 5.
    if (generation != m_generation || !m_host.isCapturing || !m_host.isCapturing())
        return;
    // The conversion and the analysis run on the picture taken, outside the slot's lock.
    const SharedFrame picture = m_slot->latest();
    const std::optional<Verdict> verdict = picture ? judge(*picture) : std::nullopt;
    // An abstention keeps the watch running but rules out a cure: with three checks and one
    // abstention the count reaches at most 2, not 3.
    if (!verdict) {
        if (isLast)
            end();
        return;
    }
    writeDiagnostic(
        QStringLiteral("distortion check (cure stage %1): %2").arg(m_cureStage).arg(verdict->logLine()));
    if (!verdict->isDistorted()) {
        Platform::Log::info(kDistortionLogPrefix,
                            QStringLiteral("distortion check: stream is clean (%1)").arg(verdict->logLine()));
        // One clean verdict settles the watch, since later checks then carry an old generation.
        // m_adviceShown stays set, so the advice is not repeated before resetCure().
        end();
        m_cureStage = 0;
        return;
    }
    ++m_positives;
    if (!isLast)
        return;
    // Ended before the cure, because the host may arm a new watch from within cureRebuild() and a
    // later end() would stop that one.
    end();
    if (m_positives == int(m_checkDelays.size())) {
        Platform::Log::info(kDistortionLogPrefix,
                            QStringLiteral("distortion CONFIRMED after %1 checks — cure stage %2")
                                .arg(m_positives)
                                .arg(m_cureStage));
        runCure();
    }
}

void PictureDistortionWatch::runCure() {
    // A cure refused here leaves the stage unchanged, so the same step is tried when a later watch
    // confirms the distortion.
    if (!m_host.isCapturing || !m_host.isCapturing() || (m_host.mayCure && !m_host.mayCure()))
        return;
    switch (m_cureStage) {
    case 0:
        m_cureStage = 1;
        writeDiagnostic(QStringLiteral("distortion cure 1: session rebuild against the flowing stream"));
        if (m_host.cureRebuild)
            m_host.cureRebuild(false, false);
        return;
    case 1:
        m_cureStage = 2;
        writeDiagnostic(QStringLiteral("distortion cure 2: serial-token USB reset + rebuild"));
        if (m_host.cureRebuild)
            m_host.cureRebuild(true, true);
        return;
    default:
        m_cureStage = 3;
        if (m_adviceShown)
            return;
        m_adviceShown = true;
        writeDiagnostic(QStringLiteral("distortion cure exhausted — advising a physical replug"));
        if (m_host.presentAdvice)
            m_host.presentAdvice(replugAdvice());
        return;
    }
}

// --- the picture the detector reads -----------------------------------------------------------------

SharedFrame PictureDistortionWatch::convertedToBGRA(const AVFrame& picture) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const int width = picture.width;
    const int height = picture.height;
    if (format == AV_PIX_FMT_NONE || width <= 0 || height <= 0 ||
        width > Platform::Media::kMaxVideoDimension || height > Platform::Media::kMaxVideoDimension ||
        !picture.data[0])
        return nullptr;
    // Pictures still in a hardware surface are not read here; the check abstains.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (!descriptor || (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL))
        return nullptr;
    Platform::Media::FramePtr converted = Platform::Media::allocateFrame();
    if (!converted)
        return nullptr;
    converted->format = AV_PIX_FMT_BGRA;
    converted->width = width;
    converted->height = height;
    // The buffer size is taken from format, width and height, so all three must be set first.
    if (av_frame_get_buffer(converted.get(), kBGRAAlignment) < 0)
        return nullptr;
    // Same size, so no scaling: point sampling keeps every line as it was, stripes included.
    SwsContext* scaler = sws_getContext(width, height, format, width, height, AV_PIX_FMT_BGRA, SWS_POINT,
                                        nullptr, nullptr, nullptr);
    if (!scaler)
        return nullptr;
    const int rows =
        sws_scale(scaler, picture.data, picture.linesize, 0, height, converted->data, converted->linesize);
    // Freed before the row count is tested, so that neither return leaks the context.
    sws_freeContext(scaler);
    if (rows != height)
        return nullptr;
    return Platform::Media::adoptFrame(converted.release());
}

std::optional<Verdict> PictureDistortionWatch::judge(const AVFrame& picture) {
    if (picture.format == AV_PIX_FMT_BGRA || picture.width < 12 || picture.height < 12)
        return StripeDistortionDetector::analyze(picture);
    const SharedFrame converted = convertedToBGRA(picture);
    if (!converted)
        return std::nullopt;
    return StripeDistortionDetector::analyze(*converted);
}
