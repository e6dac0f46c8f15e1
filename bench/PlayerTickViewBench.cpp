// The player's 30 Hz tick on the main thread: a loaded player view with the combined control bar,
// the tag overlay over 5,000 tags and 50 stand-in timeline rows as time observers. Each iteration is
// one tick at a new time (so no tick is filtered out); the budget is 2 ms.
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Tagging/TagManager.h"
#include "Tagging/ui/TagOverlayView.h"
#include "ViewBenchMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using Platform::MediaTime;

namespace {

constexpr int kTagCount = 5000;
constexpr int kRowCount = 50;
constexpr double kVideoSeconds = 5400; // a 90-minute match

QString tickMovie() {
    const QString folder = QDir::tempPath() + "/zentu-bench";
    QDir().mkpath(folder);
    const QString path = folder + "/tick-320x240.mp4";
    if (!QFile::exists(path)) {
        QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=320x240:rate=30:duration=10", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", path});
    }
    return path;
}

std::vector<VideoTag> makeTags(const QUrl& video) {
    std::vector<VideoTag> tags;
    const QUuid category = QUuid::createUuid();
    for (int i = 0; i < kTagCount; ++i) {
        VideoTag tag;
        tag.id = QUuid::createUuid();
        tag.timestamp = i * (kVideoSeconds / kTagCount);
        tag.duration = 8.0;
        tag.categoryId = category;
        tag.title = QStringLiteral("Row %1").arg(i % kRowCount);
        tag.videoURL = video;
        tag.createdAt = QDateTime::currentDateTimeUtc();
        tag.modifiedAt = tag.createdAt;
        tags.push_back(std::move(tag));
    }
    return tags;
}

// What a timeline row does each tick: find its tags around the playhead, place the playhead, ask for
// a repaint.
struct StandInRow {
    std::vector<double> starts;
    QWidget widget;
    int visible = 0;
    double playheadX = 0;

    void tick(MediaTime time) {
        const double t = time.seconds();
        const auto first = std::lower_bound(starts.begin(), starts.end(), t - 30);
        const auto last = std::upper_bound(first, starts.end(), t + 30);
        visible = int(last - first);
        playheadX = t / kVideoSeconds * 1600;
        widget.update();
    }
};

void playerTick(benchmark::State& state) {
    const QUrl video = QUrl::fromLocalFile(tickMovie());
    TagManager store(makeTags(video));
    VideoPlayerView view;
    view.resize(1280, 720);
    CombinedControlBar bar(&view, std::make_shared<ProfessionalControlPanelFactory>());
    TagOverlayView overlay(&view);
    overlay.setTagManager(&store);
    overlay.updateVideoURL(video);
    view.tagOverlay = &overlay;
    std::vector<std::unique_ptr<StandInRow>> rows;
    for (int r = 0; r < kRowCount; ++r) {
        auto row = std::make_unique<StandInRow>();
        for (const VideoTag& tag : store.tags()) {
            if (tag.title == QStringLiteral("Row %1").arg(r)) {
                row->starts.push_back(tag.timestamp);
            }
        }
        view.addTimeUpdateObserver([raw = row.get()](MediaTime time) { raw->tick(time); });
        rows.push_back(std::move(row));
    }
    view.loadVideo(video);
    QElapsedTimer waited;
    waited.start();
    while (!(view.player()->currentItem()->status() == Platform::Media::PlayerItem::Status::ReadyToPlay) &&
           waited.elapsed() < 15000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (view.player()->currentItem()->status() != Platform::Media::PlayerItem::Status::ReadyToPlay) {
        state.SkipWithError("the test movie did not load");
        return;
    }
    view.playerState.duration = MediaTime::fromSeconds(kVideoSeconds); // the cache a long match would hold
    double t = 0;
    for (auto _ : state) {
        t = t + 1.0 / 30 < kVideoSeconds ? t + 1.0 / 30 : 0;
        view.handleTimeTick(MediaTime::fromSeconds(t));
    }
    state.counters["rows"] = kRowCount;
    state.counters["tags"] = double(store.tags().size());
}
BENCHMARK(playerTick)->Unit(benchmark::kMicrosecond);

} // namespace

ZENTU_VIEW_BENCHMARK_MAIN(true)
