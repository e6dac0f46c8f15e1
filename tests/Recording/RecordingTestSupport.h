#pragma once

// Shared by the recording tests: samples made by lavfi through the capture input (the path a stand-in
// camera or microphone takes), a host clock the test moves, waiting for the writer's main-thread
// completions, the writer's log lines, and what ffprobe says about one track of a movie.

#include "Platform/Media/CaptureDeviceInput.h"
#include "Recording/RecordingWriter.h"
#include "support/ChildProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace RecordingTest {

using Platform::MediaTime;
using Platform::Media::SampleBuffer;

inline constexpr double kFrame = 1.0 / 30.0;
inline constexpr double kBlock = 1024.0 / 48000.0;

inline std::vector<SampleBuffer> lavfiSamples(const QString& graph, int count) {
    static int serial = 0;
    const QString id = QStringLiteral("test-lavfi-%1").arg(++serial);
    Platform::Media::SimulatedCaptureDevices::add({Platform::Media::CaptureDevice::Kind::camera, id, id},
                                                  graph);
    QString error;
    auto input = Platform::Media::CaptureDeviceInput::open(id, &error);
    if (!input)
        throw std::runtime_error("lavfi could not be opened: " + error.toStdString());
    input->setPacedToRealTime(false);
    std::vector<SampleBuffer> samples;
    while (static_cast<int>(samples.size()) < count) {
        std::optional<SampleBuffer> sample = input->readNext();
        if (!sample)
            break;
        samples.push_back(*sample);
    }
    return samples;
}

// 320 x 240 pictures of lavfi's test pattern.
inline std::vector<SampleBuffer> pictures(int count, const QString& size = QStringLiteral("320x240")) {
    return lavfiSamples(QStringLiteral("testsrc2=size=%1:rate=30").arg(size), count);
}

// Blocks of 1024 frames of a stereo 16-bit tone, 48 kHz unless told.
inline std::vector<SampleBuffer> sound(int blocks, int rate = 48000) {
    return lavfiSamples(
        QStringLiteral("sine=frequency=440:sample_rate=%1:samples_per_frame=1024,aformat=sample_fmts=s16:"
                       "channel_layouts=stereo")
            .arg(rate),
        blocks);
}

inline SampleBuffer at(const SampleBuffer& sample, double seconds) {
    return sample.withTiming(MediaTime::fromSeconds(seconds, 90000), sample.sampleDuration());
}

// Appends as fast as the writer's encoder takes them, the way a source faster than real time must
// (a live source never waits: what the encoder cannot take is dropped and counted).
inline void appendWhenReady(RecordingWriter& writer, const SampleBuffer& sample) {
    const bool video = sample.mediaType() == SampleBuffer::MediaType::video;
    writer.waitUntilIdle();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return video ? writer.isReadyForMoreVideo() : writer.isReadyForMoreAudio(); }, 20000));
    if (video)
        writer.appendVideo(sample);
    else
        writer.appendAudio(sample);
}

// A host clock the test sets.
struct FakeClock {
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(1000.0);
    std::function<double()> function() const {
        auto shared = now;
        return [shared] { return shared->load(); };
    }
    void set(double seconds) { now->store(seconds); }
};

inline std::optional<QString> finalizeAndWait(RecordingWriter& writer, int timeoutMs = 60000) {
    bool done = false;
    std::optional<QString> result;
    writer.finalize([&](std::optional<QString> path) {
        done = true;
        result = std::move(path);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, timeoutMs)) << "finalize never completed";
    return result;
}

inline void discardAndWait(RecordingWriter& writer) {
    bool done = false;
    writer.discard([&] { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000)) << "discard never completed";
}

// The log's lines of one writer, without their time stamps.
inline QStringList logLines(const RecordingWriter& writer) {
    QFile file(RecordingWriter::diagnosticLogPath());
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QString tag = QStringLiteral("session#%1 ").arg(writer.sessionIndex());
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(tag);
        if (at >= 0)
            lines << line.mid(at + tag.size());
    }
    return lines;
}

inline int countLinesStarting(const QStringList& lines, const QString& prefix) {
    int count = 0;
    for (const QString& line : lines)
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

inline QJsonObject ffprobe(const QStringList& arguments) {
    if (QStandardPaths::findExecutable("ffprobe").isEmpty())
        throw std::runtime_error("the ffprobe command line is missing: install the ffmpeg package");
    TestSupport::ChildProcess process;
    process.start("ffprobe", QStringList{"-v", "error", "-of", "json"} + arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error("ffprobe failed: " + process.readAllStandardError().toStdString());
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// The packets of one track ("v:0", "a:0") in presentation order: start and end of each.
struct Track {
    std::vector<std::pair<double, double>> packets;
    QString codec;
    bool hasBFrames = false;
    double start() const { return packets.empty() ? -1 : packets.front().first; }
    double end() const { return packets.empty() ? -1 : packets.back().second; }
    // The largest stretch between one packet's end and the next one's start.
    // The packets around holes larger than `limit`, for failure messages.
    std::string holes(double limit = 0.01) const {
        std::string text;
        for (std::size_t i = 1; i < packets.size(); ++i) {
            if (packets[i].first - packets[i - 1].second > limit)
                text += "[" + std::to_string(packets[i - 1].first) + "+" +
                        std::to_string(packets[i - 1].second - packets[i - 1].first) + " -> " +
                        std::to_string(packets[i].first) + "] ";
        }
        return text;
    }
    // The longest step from one packet's start to the next (pictures carry no duration in a movie).
    double largestStep() const {
        double step = 0;
        for (std::size_t i = 1; i < packets.size(); ++i)
            step = std::max(step, packets[i].first - packets[i - 1].first);
        return step;
    }
    double largestHole() const {
        double hole = 0;
        for (std::size_t i = 1; i < packets.size(); ++i)
            hole = std::max(hole, packets[i].first - packets[i - 1].second);
        return hole;
    }
};

inline Track probeTrack(const QString& path, const QString& stream) {
    Track track;
    const QJsonObject streams = ffprobe({"-select_streams", stream, "-show_streams", path});
    const QJsonArray list = streams["streams"].toArray();
    if (list.isEmpty())
        return track;
    track.codec = list[0].toObject()["codec_name"].toString();
    track.hasBFrames = list[0].toObject()["has_b_frames"].toInt() > 0;
    const QJsonObject packets =
        ffprobe({"-select_streams", stream, "-show_entries", "packet=pts_time,duration_time", path});
    for (const QJsonValue& value : packets["packets"].toArray()) {
        const QJsonObject packet = value.toObject();
        const double start = packet["pts_time"].toString().toDouble();
        track.packets.emplace_back(start, start + packet["duration_time"].toString().toDouble());
    }
    std::sort(track.packets.begin(), track.packets.end());
    // Pictures in a movie carry no duration of their own: each lasts until the next, the last one as
    // long as the one before it.
    for (std::size_t i = 0; i < track.packets.size(); ++i) {
        auto& [start, end] = track.packets[i];
        if (end > start)
            continue;
        if (i + 1 < track.packets.size())
            end = track.packets[i + 1].first;
        else if (i > 0)
            end = start + (track.packets[i - 1].second - track.packets[i - 1].first);
    }
    return track;
}

} // namespace RecordingTest
