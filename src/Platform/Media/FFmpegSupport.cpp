/*
 * Bridges FFmpeg's C conventions and the engine's own types: log lines, error codes, frame
 * ownership and timestamps. Time conversions keep a value as a whole number of ticks where the
 * scale allows, and fall back to rounded nanoseconds where it does not. Sums and differences share
 * one path that first looks for a common time scale. The comparison helpers do not check for
 * non-numeric times, so callers must pass numeric ones.
 */
#include "Platform/Media/FFmpegSupport.h"

#include "Platform/Log.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <limits>
#include <mutex>
#include <numeric>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

namespace Platform::Media {
namespace {

// Also fits the 32-bit time scale, whose largest value is 2,147,483,647.
constexpr std::int32_t kNanosecondScale = 1000000000;

// A time scale that represents both a and b exactly, or 0 when none fits in 32 bits.
std::int64_t commonScale(std::int64_t a, std::int64_t b) {
    // For scales 90000 and 48000 this gives 720000, in which both count whole ticks.
    const std::int64_t lcm = std::lcm(a, b);
    return lcm > 0 && lcm <= std::numeric_limits<std::int32_t>::max() ? lcm : 0;
}

// Exact when the new scale is a multiple of the old one, as a common scale is; rounding to nearest
// matters only for the nanosecond fallback.
MediaTime rescaled(MediaTime time, std::int32_t scale) {
    return MediaTime(av_rescale_rnd(time.value(), scale, time.timeScale(), AV_ROUND_NEAR_INF), scale);
}

} // namespace

void routeFfmpegLogging() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback([](void* context, int level, const char* format, va_list arguments) {
            // A custom callback receives messages of every level, so it must filter by itself.
            // Higher numbers are less severe.
            if (level > av_log_get_level())
                return;
            char line[1024];
            // Reset for each call, so every message is formatted as the start of a line, with its
            // context's prefix.
            int prefix = 1;
            av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
            QString text = QString::fromUtf8(line).trimmed();
            if (!text.isEmpty())
                Log::warning(QStringLiteral("[Zentu.FFmpeg]"), text);
        });
    });
}

SharedFrame shareFrame(const AVFrame* frame) {
    // A failed clone gives null, which adoptFrame passes on as an empty pointer.
    return adoptFrame(av_frame_clone(frame));
}

SharedFrame adoptFrame(AVFrame* frame) {
    if (!frame)
        return nullptr;
    return SharedFrame(frame, [](const AVFrame* f) {
        // av_frame_free wants a mutable pointer that it can set to null, hence the cast and the
        // local copy.
        AVFrame* owned = const_cast<AVFrame*>(f);
        av_frame_free(&owned);
    });
}

QString ffmpegErrorText(int errorCode) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

MediaError ffmpegWriteError(int errorCode, const QString& sentence) {
    // An exhausted disk quota counts as a full disk too.
    const bool full =
        errorCode == AVERROR(ENOSPC) || errorCode == AVERROR(EFBIG) || errorCode == AVERROR(EDQUOT);
    return makeMediaError(full ? MediaErrorCode::DiskFull : MediaErrorCode::WriteFailed,
                          sentence.arg(ffmpegErrorText(errorCode)));
}

bool isUsableTimeBase(AVRational timeBase) {
    // Finer than a nanosecond or coarser than an hour per tick is not a real clock.
    if (timeBase.num <= 0 || timeBase.den <= 0)
        return false;
    const double seconds = av_q2d(timeBase);
    return seconds >= 1e-10 && seconds <= 3600.0;
}

MediaTime mediaTimeFromTimestamp(std::int64_t timestamp, AVRational timeBase) {
    if (timestamp == AV_NOPTS_VALUE || !isUsableTimeBase(timeBase))
        return MediaTime::invalid();
    // The denominator serves directly as the time scale: 180000 ticks of 1/90000 are 180000/90000,
    // or 2 s.
    if (timeBase.num == 1)
        return MediaTime(timestamp, timeBase.den);
    // value * num / den: exact when the product stays in range.
    if (timeBase.num > 0 && std::llabs(timestamp) < std::numeric_limits<std::int64_t>::max() / timeBase.num)
        return MediaTime(timestamp * timeBase.num, timeBase.den);
    return MediaTime(av_rescale_q(timestamp, timeBase, AVRational{1, kNanosecondScale}), kNanosecondScale);
}

std::int64_t timestampFromMediaTime(MediaTime time, AVRational timeBase, bool roundUp) {
    // The flag lets the smallest and largest 64-bit values through unscaled, so AV_NOPTS_VALUE
    // keeps its meaning. Otherwise 0.05 s in ticks of 1/30 is 1.5, giving 1, or 2 with roundUp.
    const auto rounding =
        static_cast<AVRounding>((roundUp ? AV_ROUND_UP : AV_ROUND_DOWN) | AV_ROUND_PASS_MINMAX);
    return av_rescale_q_rnd(time.value(), AVRational{1, time.timeScale()}, timeBase, rounding);
}

int compareTimestamp(std::int64_t timestamp, AVRational timeBase, MediaTime time) {
    return av_compare_ts(timestamp, timeBase, time.value(), AVRational{1, time.timeScale()});
}

MediaTime addTimes(MediaTime a, MediaTime b) {
    // A non-numeric operand is left out and the other returned as it is.
    if (!a.isNumeric() || !b.isNumeric())
        return a.isNumeric() ? b : a;
    if (const std::int64_t scale = commonScale(a.timeScale(), b.timeScale())) {
        // For example 1/3 s + 1/4 s uses scale 12: 4 + 3 gives 7/12 s.
        const auto s = static_cast<std::int32_t>(scale);
        return MediaTime(rescaled(a, s).value() + rescaled(b, s).value(), s);
    }
    return MediaTime(rescaled(a, kNanosecondScale).value() + rescaled(b, kNanosecondScale).value(),
                     kNanosecondScale);
}

MediaTime subtractTimes(MediaTime a, MediaTime b) {
    // Checked here because addTimes would ignore the operand and return `a` as if nothing had been
    // subtracted.
    if (!b.isNumeric())
        return MediaTime::invalid();
    return addTimes(a, MediaTime(-b.value(), b.timeScale()));
}

MediaTime scaleTime(MediaTime time, double factor) {
    if (!time.isNumeric() || !std::isfinite(factor))
        return MediaTime::invalid();
    // Normal speed keeps the exact value and scale; other factors go through floating-point
    // seconds.
    if (factor == 1.0)
        return time;
    return MediaTime::fromSeconds(time.seconds() * factor, kNanosecondScale);
}

MediaTime maxTime(MediaTime a, MediaTime b) {
    // On a tie both this and minTime return `a`, with its time scale.
    return compareTimestamp(a.value(), AVRational{1, a.timeScale()}, b) >= 0 ? a : b;
}

MediaTime minTime(MediaTime a, MediaTime b) {
    return compareTimestamp(a.value(), AVRational{1, a.timeScale()}, b) <= 0 ? a : b;
}

} // namespace Platform::Media
