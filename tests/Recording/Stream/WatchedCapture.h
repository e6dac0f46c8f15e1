#pragma once

// A live capture of a stream with the program's own stream source, watched on its way to the movie:
// every picture it hands on, what the capture tells, and the writer's log of its outages. Shared
// by the stream capture tests.

#include "Platform/HandOver.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/Media/StreamDownloader.h"
#include "Platform/Media/VideoFrame.h"
#include "Recording/LiveCapture.h"
#include "Recording/LiveCaptureNetworkSources.h"
#include "Recording/RecordingWriter.h"
#include "Recording/Stream/StreamCaptureSession.h"
#include "StreamTestServer.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace StallTest {

using Platform::Media::HostClock::nowSeconds;
using StreamTest::Server;

// Every picture the stream source hands the movie: its time on the host clock and the encoder's own,
// and whether it is dark (a restarted encoder's black pictures).
struct Pictures {
    struct Picture {
        double at = 0;
        std::int64_t own = 0; // 90 kHz
        bool dark = false;
        double handedAt = 0; // host clock
    };
    std::mutex mutex;
    std::vector<Picture> all;
    void add(const Platform::Media::SampleBuffer& picture) {
        const AVFrame* frame = picture.imageBuffer().get();
        bool dark = false;
        if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) {
            std::int64_t sum = 0;
            for (int y = 0; y < frame->height; ++y)
                for (int x = 0; x < frame->width; ++x)
                    sum += frame->data[0][std::ptrdiff_t(y) * frame->linesize[0] + x];
            dark = sum < 48LL * frame->width * frame->height;
        } else if (frame->format == AV_PIX_FMT_BGRA) {
            std::int64_t sum = 0;
            for (int y = 0; y < frame->height; ++y)
                for (int x = 0; x < frame->width; ++x)
                    sum += frame->data[0][std::ptrdiff_t(y) * frame->linesize[0] + 4 * x + 1];
            dark = sum < 48LL * frame->width * frame->height;
        }
        std::lock_guard lock(mutex);
        all.push_back(
            {picture.presentationTime().seconds(), frame->best_effort_timestamp, dark, nowSeconds()});
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return all.size();
    }
};

// The program's stream source with what it hands the movie watched; everything else it passes on.
class WatchedStream : public LiveCaptureSource {
public:
    WatchedStream(std::unique_ptr<LiveCaptureSource> stream, std::shared_ptr<Pictures> pictures)
        : m_stream(std::move(stream))
        , m_pictures(std::move(pictures)) {
        m_stream->onVideoSample = [this](const Platform::Media::SampleBuffer& sample) {
            m_pictures->add(sample);
            onVideoSample(sample);
        };
        m_stream->onAudioSample = [this](const Platform::Media::SampleBuffer& sample) {
            onAudioSample(sample);
        };
        m_stream->onRuntimeError = [this](const QString& text) { onRuntimeError(text); };
        m_stream->recordedUntilProvider = [this] { return recordedUntilProvider(); };
    }
    LivePreview displayLayer() const override { return m_stream->displayLayer(); }
    int outputWidth() const override { return m_stream->outputWidth(); }
    int outputHeight() const override { return m_stream->outputHeight(); }
    void stop() override { m_stream->stop(); }
    void setLiveAudioMuted(bool muted) override { m_stream->setLiveAudioMuted(muted); }
    std::optional<double> lastSourceProgressAt() const override { return m_stream->lastSourceProgressAt(); }
    LinkStatus linkStatus() const override { return m_stream->linkStatus(); }
    Restarts restarts() const override { return m_stream->restarts(); }
    Unfetched unfetched() const override { return m_stream->unfetched(); }
    std::shared_ptr<const Held> held() const override { return m_stream->held(); }
    double pictureDriftSeconds() const override { return m_stream->pictureDriftSeconds(); }
    std::optional<double> snapPictureToLiveEdge(SnapDone whenDone) override {
        return m_stream->snapPictureToLiveEdge(std::move(whenDone));
    }

private:
    std::unique_ptr<LiveCaptureSource> m_stream;
    std::shared_ptr<Pictures> m_pictures;
};

// The lines of the writer's log that tell its outages: where the black began and ended, and the gaps
// it folded out of the movie.
inline QString writerOutages() {
    QFile file(RecordingWriter::diagnosticLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    return lines.filter(QRegularExpression(QStringLiteral("black fill (started|ended)|folded"))).join(u'\n') +
           u'\n';
}

// How far the preview of the newest connection has moved its pictures' times from the stream's own,
// as its reader logs each jump of the stream's time it took out ("went back 30.5 s (track 0)"): the
// preview plays on where an encoder's time went back, so its pictures no longer carry the encoder's.
inline double previewTimeShiftSeconds(const QString& log, int videoTrack = 0) {
    const qsizetype connected = log.lastIndexOf(QStringLiteral("connected: "));
    static const QRegularExpression jump(
        QStringLiteral("the stream's time (went back|leapt) ([0-9.]+) s \\(track (\\d+)\\) — played on"));
    double shift = 0;
    for (auto found = jump.globalMatch(log.mid(std::max<qsizetype>(connected, 0))); found.hasNext();) {
        const QRegularExpressionMatch match = found.next();
        if (match.captured(3).toInt() == videoTrack)
            shift += match.captured(1) == QStringLiteral("went back") ? match.captured(2).toDouble()
                                                                      : -match.captured(2).toDouble();
    }
    return shift;
}

inline bool runScript(const Server& server, const QString& path) {
    Platform::Media::StreamDownload::Request request;
    request.url = server.url(path);
    request.rules.allowsLocalAddresses = true;
    return Platform::Media::StreamDownload().fetch(request).ok();
}

// A live capture of the stream at `url` with the program's own stream source, watched, into a movie
// of its own; what it tells is kept.
struct WatchedCapture {
    std::shared_ptr<Pictures> pictures = std::make_shared<Pictures>();
    TestSupport::TempDir movies;
    QStringList notices;
    QStringList errors;
    std::unique_ptr<LiveCapture> capture;

    // `prepare`: what is done to each stream session before it starts, as the program's own start
    // does it otherwise (a test's supervision clock, say).
    explicit WatchedCapture(std::function<void(StreamCaptureSession&)> prepare = {}) {
        LiveCapture::Options options;
        options.inhibitSleep = [](const QString&) { return std::make_shared<int>(1); };
        options.liveReview = false;
        options.makeStreamSource = [pictures = pictures, prepare](const QUrl& url, double timeout,
                                                                  const LiveCapture::HeldFootage& after,
                                                                  LiveCapture::SourceReady ready) {
            if (prepare)
                return startPrepared(url, timeout, after, prepare, pictures, std::move(ready));
            LiveCaptureNetworkSources::startStream(
                url, timeout, after, [pictures, ready](LiveCapture::StartedSource started) {
                    if (started.source)
                        started.source = std::make_unique<WatchedStream>(std::move(started.source), pictures);
                    ready(std::move(started));
                });
        };
        capture = std::make_unique<LiveCapture>(options);
        capture->presentNotice = [this](const QString& message) { notices << message; };
        capture->presentError = [this](const QString& message) { errors << message; };
    }
    bool start(const QUrl& url) {
        std::optional<bool> started;
        capture->startStream(url, std::nullopt, CaptureDestination{movies.path(), QStringLiteral("Game")},
                             [&](bool ok) { started = ok; });
        return TestSupport::waitUntil([&] { return started.has_value(); }, 60000) && *started;
    }
    // Stops the capture and waits until its movie is saved and what it lacks is told.
    bool stop() {
        std::optional<QString> saved;
        capture->onFinalized = [&](const QString& path) { saved = path; };
        capture->stop();
        const bool done =
            TestSupport::waitUntil([&] { return saved.has_value() && !capture->isFinalizing(); }, 60000);
        QTest::qWait(100); // the notice is told from the event loop, once the movie is saved
        return done;
    }
    QStringList toldLacking() const {
        return notices.filter(QStringLiteral("Part of the game was not recorded"));
    }

private:
    // As LiveCaptureNetworkSources::startStream, with the session prepared before it starts.
    static void startPrepared(const QUrl& url, double timeout, const LiveCapture::HeldFootage& after,
                              const std::function<void(StreamCaptureSession&)>& prepare,
                              std::shared_ptr<Pictures> pictures, LiveCapture::SourceReady ready) {
        auto holder =
            std::make_shared<std::unique_ptr<StreamCaptureSession>>(std::make_unique<StreamCaptureSession>());
        (*holder)->continueAfter(after);
        prepare(**holder);
        std::thread([holder, url, timeout, pictures, ready = std::move(ready)]() mutable {
            const bool started = (*holder)->start(url, timeout);
            Platform::invokeOn(
                QCoreApplication::instance(),
                [holder = std::move(holder), started, pictures, ready = std::move(ready)] {
                    LiveCapture::StartedSource result;
                    if (started) {
                        result.includesAudio = (*holder)->recordsAudio();
                        result.source = std::make_unique<WatchedStream>(std::move(*holder), pictures);
                    } else {
                        (*holder)->stop();
                        result.failureText = QStringLiteral("The stream did not start");
                    }
                    ready(std::move(result));
                },
                Qt::QueuedConnection);
        }).detach();
    }
};

} // namespace StallTest
