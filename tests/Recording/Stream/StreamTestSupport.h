#pragma once

// Helpers of the stream tests: HLS made by the ffmpeg command line, waiting without an event loop,
// and the stream log lines.

#include "Platform/Log.h"
#include "Platform/Media/SampleBuffer.h"
#include "support/EventWait.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace StreamTest {

// Writes an HLS stream of `seconds` of 160x120 30 fps H.264 (key frame every half second) with a
// 48 kHz sine into `folder`/index.m3u8, in half-second segments, with `hlsOptions` (for instance
// -hls_segment_type fmp4). The picture is FFmpeg's test card, or the lavfi source `picture`.
// Throws on failure.
inline void makeHls(const QString& folder, double seconds, const QStringList& hlsOptions,
                    bool withAudio = true,
                    const QString& picture = QStringLiteral("testsrc=size=160x120:rate=30")) {
    QStringList args = {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", picture};
    if (withAudio)
        args << "-f"
             << "lavfi"
             << "-i"
             << "sine=frequency=440:sample_rate=48000";
    args << "-t" << QString::number(seconds) << "-c:v"
         << "libx264"
         << "-preset"
         << "ultrafast"
         << "-g"
         << "15"
         << "-pix_fmt"
         << "yuv420p";
    if (withAudio)
        args << "-c:a"
             << "aac";
    args << "-f"
         << "hls"
         << "-hls_time"
         << "0.5" << hlsOptions << (folder + "/index.m3u8");
    QString output;
    if (TestSupport::MediaFixtures::runFfmpeg(args, &output) != 0)
        throw std::runtime_error("ffmpeg failed: " + output.toStdString());
}

// Waits for work on other threads without running the event loop, so no queued call runs while it
// waits (TestSupport::waitUntil runs them).
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const TestSupport::WaitLimit limit(timeoutMs);
    while (!done()) {
        if (limit.passed())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline void writeText(const QString& path, const QString& text) {
    QFile file(path + ".part");
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    file.close();
    QFile::remove(path);
    QFile::rename(path + ".part", path);
}

using TestSupport::LogLines;

// The samples a source handed on.
struct Samples {
    std::mutex mutex;
    std::vector<Platform::Media::SampleBuffer> video;
    std::vector<Platform::Media::SampleBuffer> audio;
    std::size_t videoCount() {
        std::lock_guard lock(mutex);
        return video.size();
    }
};

} // namespace StreamTest
