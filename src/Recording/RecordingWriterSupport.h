#pragma once

#include "Platform/MediaTime.h"

#include <QLocale>
#include <QString>

// The recording writer's fixed choices and the number forms of its log lines.
namespace RecordingWriterSupport {
inline constexpr double kFragmentSeconds = 0.5;
// Live: the fastest x264 preset that keeps 1080p60 well ahead of real time on two cores, without
// B-frames or look-ahead, so a picture reaches its fragment with little delay. Screen: veryfast.
inline const QString kLivePreset = QStringLiteral("superfast");
inline const QString kScreenPreset = QStringLiteral("veryfast");
// Each frame thread holds back one picture; two keep two cores busy (more would add delay, not speed).
inline constexpr int kLiveEncoderThreads = 2;
inline constexpr std::int32_t kVideoTimeScale = 90000;
inline constexpr int kAudioSampleRate = 48000;

// Seconds in their shortest round-trip decimal form ("754.3", "20").
inline QString seconds(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}
inline QString seconds(Platform::MediaTime time) {
    return time.isNumeric() ? seconds(time.seconds()) : QStringLiteral("nan");
}
inline QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}
} // namespace RecordingWriterSupport
