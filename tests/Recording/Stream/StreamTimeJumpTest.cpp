// A live stream whose time goes back (a restarted encoder, a break marked in the list, a looping
// source): its preview follows it across the jump, and the jump to the live edge lands. The live list
// is written here, half a second at a time, from segments ffmpeg made beforehand: two runs, the
// second's times ten minutes before the first's.
#include "Platform/Media/LiveReviewPlaylist.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Recording/Stream/PictureDriftWatch.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace StreamTest;
using Platform::Media::Player;
using Platform::Media::PlayerItem;
using Platform::Media::HostClock::nowSeconds;

namespace {

struct EncodedSegment {
    QString name;
    double seconds = 0;
};

// The segments of a run ffmpeg wrote as `prefix`N.ts into `folder`, its times starting at
// `startSeconds`.
std::vector<EncodedSegment> makeRun(const QString& folder, const QString& prefix, double seconds,
                                    int startSeconds) {
    makeHls(folder, seconds,
            {"-output_ts_offset", QString::number(startSeconds), "-hls_playlist_type", "vod",
             "-hls_segment_filename", folder + "/" + prefix + "%d.ts"});
    QFile list(folder + "/index.m3u8");
    if (!list.open(QIODevice::ReadOnly))
        throw std::runtime_error("ffmpeg wrote no list");
    std::vector<EncodedSegment> run;
    double extinf = 0;
    for (const QByteArray& raw : list.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("#EXTINF:"))
            extinf = line.mid(8, line.indexOf(',') - 8).toDouble();
        else if (!line.isEmpty() && !line.startsWith('#'))
            run.push_back({QString::fromUtf8(line), extinf});
    }
    return run;
}

enum class JumpKind { TimeGoesBack, Tagged, NumberingRestarted };

// A live list of six segments that slides on by one every half second: run `before` until cross(),
// then run `after`, whose times start again. Numbered on across the jump, with or without
// #EXT-X-DISCONTINUITY before it, or (a restarted encoder) as a list of its own numbered from 0.
class JumpingLiveList {
public:
    static constexpr int kListed = 6;

    JumpingLiveList(QString folder, JumpKind kind, std::vector<EncodedSegment> before,
                    std::vector<EncodedSegment> after)
        : m_path(folder + "/live.m3u8")
        , m_kind(kind)
        , m_before(std::move(before))
        , m_after(std::move(after)) {
        m_published = kListed;
        write();
        m_thread = std::thread([this] { run(); });
    }
    ~JumpingLiveList() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // The segments after the jump follow the one listed last.
    void cross() {
        std::lock_guard lock(m_mutex);
        m_crossAt = m_published;
    }
    // How many segments after the jump were listed so far.
    int listedAfterJump() const {
        std::lock_guard lock(m_mutex);
        return m_crossAt ? m_published - *m_crossAt : 0;
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_stopping; })) {
            const int limit = m_crossAt ? *m_crossAt + int(m_after.size()) : int(m_before.size());
            if (m_published < limit) {
                ++m_published;
                write();
            }
        }
    }
    // The list's text for the segments published so far; under the lock.
    void write() {
        const int restart = m_kind == JumpKind::NumberingRestarted && m_crossAt ? *m_crossAt : 0;
        const int first = std::max(restart, m_published - kListed);
        QString text = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"
                                      "#EXT-X-MEDIA-SEQUENCE:%1\n")
                           .arg(restart ? first - restart : 1000 + first);
        for (int i = first; i < m_published; ++i) {
            const bool after = m_crossAt && i >= *m_crossAt;
            const EncodedSegment& segment =
                after ? m_after[std::size_t(i - *m_crossAt)] : m_before[std::size_t(i)];
            if (m_kind == JumpKind::Tagged && after && i == *m_crossAt)
                text += QStringLiteral("#EXT-X-DISCONTINUITY\n");
            text += QStringLiteral("#EXTINF:%1,\n%2\n").arg(segment.seconds, 0, 'f', 6).arg(segment.name);
        }
        // Replaced in one step: a reader never finds the list missing.
        QFile part(m_path + ".part");
        if (part.open(QIODevice::WriteOnly) && part.write(text.toUtf8()) >= 0 && part.flush()) {
            part.close();
            std::rename(QFile::encodeName(part.fileName()).constData(),
                        QFile::encodeName(m_path).constData());
        }
    }

    const QString m_path;
    const JumpKind m_kind;
    const std::vector<EncodedSegment> m_before;
    const std::vector<EncodedSegment> m_after;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_published = 0;
    std::optional<int> m_crossAt;
    bool m_stopping = false;
    std::thread m_thread;
};

double pictureTime(const Player& player) {
    const auto frame = player.currentFrame();
    return frame ? frame->time.seconds() : -1.0;
}

} // namespace

// Each list's time goes back once; the preview plays on across the jump, its picture moving on from
// where it was and staying inside the list's span, and the jump to the live edge lands: made after
// the preview fell behind past the jump, and (for a restarted encoder) with the preview held before
// the jump and the target after it.
TEST(StreamTimeJump, ThePreviewFollowsAStreamWhoseTimeGoesBack) {
    TestSupport::TempDir folder;
    // An encoder that had run for ten minutes, and one that starts again.
    const std::vector<EncodedSegment> before = makeRun(folder.path(), "a", 30.0, 600);
    const std::vector<EncodedSegment> after = makeRun(folder.path(), "b", 40.0, 0);
    ASSERT_GE(before.size(), 40u);
    ASSERT_GE(after.size(), 60u);
    Server server(folder.path());
    LogLines log;

    struct Case {
        const char* name;
        JumpKind kind;
        bool heldAcrossTheJump;
    };
    const Case cases[] = {
        {"the time goes back, numbering on", JumpKind::TimeGoesBack, false},
        {"a break marked with #EXT-X-DISCONTINUITY", JumpKind::Tagged, false},
        {"a restarted encoder numbering from 0", JumpKind::NumberingRestarted, false},
        {"a restarted encoder while the preview is held", JumpKind::NumberingRestarted, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JumpingLiveList live(folder.path(), c.kind, before, after);
        Player player;
        auto item =
            PlayerItem::create(*Platform::Media::MediaLocation::remoteStream(server.url("/live.m3u8")));
        PictureDriftWatch watch;
        QObject::connect(&player, &Player::frameChanged, [&] { watch.readFrom(player); });
        QObject::connect(item.get(), &PlayerItem::seekableRangeChanged, [&] { watch.readFrom(player); });
        player.replaceCurrentItem(item);
        player.play();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return pictureTime(player) > 0.5; }, 20000))
            << log.all().toStdString();
        // The stream's own latency, as the capture learns it: the lowest lag for a moment.
        std::optional<double> baseline;
        for (int i = 0; i < 10; ++i) {
            TestSupport::spin(100);
            if (const auto lag = watch.rawLagSeconds())
                baseline = std::min(baseline.value_or(*lag), *lag);
        }
        ASSERT_TRUE(baseline.has_value());
        watch.setBaselineLagSeconds(*baseline);

        if (c.heldAcrossTheJump)
            player.pause();
        const double endBeforeJump = item->seekableEnd().seconds();
        live.cross();
        // The held preview's target lies well after the jump.
        const int listedAfter = c.heldAcrossTheJump ? 10 : 4;
        ASSERT_TRUE(TestSupport::waitUntil([&] { return live.listedAfterJump() >= listedAfter; }, 15000));
        if (!c.heldAcrossTheJump) {
            // Two seconds into what came after the jump, on the same timeline.
            EXPECT_TRUE(
                TestSupport::waitUntil([&] { return pictureTime(player) > endBeforeJump + 2.0; }, 15000))
                << "the picture stands at " << pictureTime(player) << " s, the jump was at " << endBeforeJump
                << " s\n"
                << log.all().toStdString();
            const double lag = item->seekableEnd().seconds() - pictureTime(player);
            EXPECT_LT(lag, *baseline + 3.0) << "the picture keeps up with the list";
            player.pause();
            TestSupport::spin(2500);
        }

        // Go to Live, as the capture makes it: from the span's end, back by the stream's latency.
        player.play();
        watch.readFrom(player);
        const auto snap = watch.planSnap(true, nowSeconds());
        ASSERT_TRUE(snap.has_value()) << "no drift to close: " << watch.rawLagSeconds().value_or(-1);
        EXPECT_GT(snap->target, endBeforeJump) << "the target lies after the jump";
        std::optional<bool> landed;
        PictureDriftWatch::startSnap(&player, *snap, [&](bool done) { landed = done; });
        ASSERT_TRUE(TestSupport::waitUntil([&] { return landed.has_value(); }, 15000))
            << log.all().toStdString();
        EXPECT_TRUE(*landed) << "the picture stands at " << pictureTime(player) << " s, the target was "
                             << snap->target << " s";
        const double there = pictureTime(player);
        EXPECT_NEAR(there, snap->target, PictureDriftWatch::kSnapToleranceSeconds + 0.1);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return pictureTime(player) > there + 1.5; }, 10000))
            << "it plays on from there";
    }
}
