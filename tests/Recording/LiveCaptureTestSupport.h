#pragma once

// A live capture driven by hand for its tests: a fake source that sends what the test pushes, the
// seams of a capture with a fake clock and fake cameras, and pictures pushed into its writer.

#include "Platform/Media/PreviewSurface.h"
#include "Recording/LiveCapture.h"
#include "Recording/RecordingWriter.h"
#include "RecordingTestSupport.h"
#include "support/EventWait.h"

#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace LiveCaptureTest {

using Platform::Media::CaptureDevice;

// A source that starts at once with a picture size and sends what the test pushes. Its picture is
// a surface of its own; `events` (when given) hears of its stop.
class FakeSource : public LiveCaptureSource {
public:
    FakeSource(int width, int height, std::shared_ptr<int> stops,
               std::shared_ptr<QStringList> events = nullptr)
        : m_width(width)
        , m_height(height)
        , m_stops(std::move(stops))
        , m_events(std::move(events)) {}
    LivePreview displayLayer() const override {
        LivePreview preview;
        preview.surface = m_surface;
        return preview;
    }
    int outputWidth() const override { return m_width; }
    int outputHeight() const override { return m_height; }
    void stop() override {
        ++*m_stops;
        if (m_events)
            *m_events << QStringLiteral("stop");
    }
    void setLiveAudioMuted(bool) override {}
    std::optional<double> lastSourceProgressAt() const override {
        return progress ? progress() : std::nullopt;
    }
    // When the source last received data (a stream's bytes); unset: it does not know.
    std::function<std::optional<double>()> progress;
    Restarts restarts() const override { return restartsSeen; }
    // The restarts of its stream the source reports.
    Restarts restartsSeen;
    Unfetched unfetched() const override { return unfetchedSeen; }
    // The footage its link could not bring, as the source reports it.
    Unfetched unfetchedSeen;
    std::shared_ptr<const Held> held() const override { return heldSegments; }
    // What the source says it recorded, for the one that replaces it.
    std::shared_ptr<const Held> heldSegments;

private:
    int m_width, m_height;
    std::shared_ptr<int> m_stops;
    std::shared_ptr<QStringList> m_events;
    std::shared_ptr<Platform::Media::PreviewSurface> m_surface =
        std::make_shared<Platform::Media::PreviewSurface>();
};

struct Harness {
    RecordingTest::FakeClock clock;
    std::optional<qint64> freeBytes; // none: unknown
    QStringList freeSpaceAskedFor;
    std::vector<LiveCaptureSession::StartRequest> cameraRequests;
    std::shared_ptr<int> stops = std::make_shared<int>(0);
    std::vector<CaptureDevice> cameras = {
        {CaptureDevice::Kind::camera, QStringLiteral("cam-1"), QStringLiteral("Box")}};
    // What the sources and the view hear, in order ("stop", "withdrawn", "replaced").
    std::shared_ptr<QStringList> events = std::make_shared<QStringList>();
    bool cameraStarts = true;
    QStringList errors;
    QStringList notices;

    LiveCapture::Options options() {
        LiveCapture::Options o;
        o.clock = clock.function();
        o.freeSpace = [this](const QString& path) {
            freeSpaceAskedFor << path;
            return freeBytes;
        };
        o.makeCameraSource = [this](const LiveCaptureSession::StartRequest& request,
                                    LiveCapture::SourceReady ready) {
            cameraRequests.push_back(request);
            LiveCapture::StartedSource started;
            if (cameraStarts) {
                started.source = std::make_unique<FakeSource>(320, 240, stops, events);
                started.deviceID = QStringLiteral("cam-1");
                started.deviceName = QStringLiteral("Box");
            } else {
                started.failureText = QStringLiteral("The camera is in use by another application.");
            }
            ready(std::move(started));
        };
        o.listCameras = [this] { return cameras; };
        o.resetUSBDevice = [](const QString&, const QString&, bool) { return false; };
        o.inhibitSleep = [](const QString&) { return std::make_shared<int>(1); };
        o.liveReview = false;
        o.recoverySettleSeconds = 0;
        o.waitPollSeconds = 0;
        o.finalizeSettleSeconds = 0;
        return o;
    }
    // Stream sources that say they last received data when `progress` says, each one made counted in
    // `starts` where given.
    auto streamSources(std::function<std::optional<double>()> progress = {}, int* starts = nullptr) {
        return [this, progress = std::move(progress), starts](
                   const QUrl&, double, const LiveCapture::HeldFootage&, LiveCapture::SourceReady ready) {
            if (starts)
                ++*starts;
            auto source = std::make_unique<FakeSource>(320, 240, stops);
            source->progress = progress;
            LiveCapture::StartedSource started;
            started.source = std::move(source);
            ready(std::move(started));
        };
    }
    void watch(LiveCapture& capture) {
        capture.presentError = [this](const QString& message) { errors << message; };
        capture.presentNotice = [this](const QString& message) { notices << message; };
        capture.onPreviewWithdrawn = [this] { *events << QStringLiteral("withdrawn"); };
        capture.onPreviewLayerReplaced = [this](const LivePreview& preview) {
            *events << (preview.isEmpty() ? QStringLiteral("replaced by nothing")
                                          : QStringLiteral("replaced"));
        };
    }
};

// Pictures pushed through the running source into the writer, stamped with the host clock a frame
// apart, each once the encoder takes it; waits until the writer has them.
inline void pushPictures(LiveCapture& capture, int count) {
    static const std::vector<Platform::Media::SampleBuffer> frames = RecordingTest::pictures(10);
    ASSERT_NE(capture.capture(), nullptr);
    ASSERT_NE(capture.writer(), nullptr);
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return capture.writer()->isReadyForMoreVideo(); }, 20000));
        capture.capture()->onVideoSample(
            RecordingTest::at(frames[i % frames.size()], Platform::Media::HostClock::nowSeconds()));
        QTest::qWait(34);
    }
    capture.writer()->waitUntilIdle();
}

inline bool startAndWait(LiveCapture& capture, const std::optional<CaptureDestination>& destination) {
    std::optional<bool> result;
    capture.start(QStringLiteral("cam-1"), std::nullopt, LiveCaptureQuality::p720f30, destination,
                  [&](bool started) { result = started; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    return result.value_or(false);
}

// Starts a stream capture of `url` into "Game" in `folder` and waits for its start's answer: none when
// none came.
inline std::optional<bool> startStreamAndWait(LiveCapture& capture, const QUrl& url, const QString& folder) {
    // Held by the start's completion too, which may come after a wait that gave up.
    const auto result = std::make_shared<std::optional<bool>>();
    capture.startStream(url, std::nullopt, CaptureDestination{folder, QStringLiteral("Game")},
                        [result](bool started) { *result = started; });
    TestSupport::waitUntil([&] { return result->has_value(); }, 5000);
    return *result;
}

} // namespace LiveCaptureTest
