// A stream capture that reconnects while its stream's list stands still: the session that replaces
// the one before it records none of what that one recorded, and goes on with the game once the list
// moves again. (The capture makes a new session for every reconnect and hands it what the retired
// one holds.)
#include "LiveHlsEncoder.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/Media/StreamDownloader.h"
#include "Recording/Stream/StreamCaptureSession.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <future>

using namespace StreamTest;

namespace {

// Runs the blocking start off the main thread while the main thread serves the player.
bool startOffTheMainThread(StreamCaptureSession& session, const QUrl& url) {
    auto started = std::async(std::launch::async, [&] { return session.start(url, 30.0); });
    while (started.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return started.get();
}

// The encoder's own time of every picture recorded, in the order the sessions handed them on.
struct SourceTimes {
    std::mutex mutex;
    std::vector<std::int64_t> times;
    void wire(StreamCaptureSession& session) {
        session.onVideoSample = [this](const Platform::Media::SampleBuffer& picture) {
            std::lock_guard lock(mutex);
            times.push_back(picture.imageBuffer()->best_effort_timestamp);
        };
        session.onAudioSample = [](const Platform::Media::SampleBuffer&) {};
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return times.size();
    }
};

} // namespace

TEST(StreamReconnect, TheSessionThatReplacesAnotherRecordsNoneOfWhatItRecorded) {
    TestSupport::TempDir folder;
    LiveHlsEncoder encoder(folder.path(), 240, 12);
    ASSERT_TRUE(encoder.started());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return encoder.hasPlaylist(); }, 15000));
    Server server(folder.path());
    const QUrl url = server.url("/index.m3u8");
    LogLines log;
    SourceTimes recorded;

    auto first = std::make_unique<StreamCaptureSession>();
    recorded.wire(*first);
    ASSERT_TRUE(startOffTheMainThread(*first, url)) << log.all().toStdString();
    ASSERT_TRUE(first->recordsAudio());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return recorded.count() > 30; }, 20000));
    Platform::Media::StreamDownload::Request stuck;
    stuck.url = server.url("/_/stuck/8");
    stuck.rules.allowsLocalAddresses = true;
    ASSERT_TRUE(Platform::Media::StreamDownload().fetch(stuck).ok());
    // The list stands still: once the first session has handed on its newest segment, nothing more
    // comes (a second without a picture).
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            const std::size_t before = recorded.count();
            TestSupport::spin(1000);
            return recorded.count() == before;
        },
        20000));
    first->stop();
    const auto held = first->held();
    ASSERT_NE(held, nullptr);
    first.reset();

    const std::size_t byFirst = recorded.count();
    StreamCaptureSession second;
    recorded.wire(second);
    second.continueAfter(held);
    ASSERT_TRUE(startOffTheMainThread(second, url)) << log.all().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return recorded.count() > byFirst + 150; }, 40000))
        << "the game goes on once the list moves\n"
        << log.all().toStdString();
    second.stop();

    std::lock_guard lock(recorded.mutex);
    for (std::size_t i = 1; i < recorded.times.size(); ++i)
        ASSERT_GT(recorded.times[i], recorded.times[i - 1])
            << "picture " << i << " recorded again (the first session handed on " << byFirst << ")\n"
            << log.all().toStdString();
}
