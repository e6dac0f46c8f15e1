#pragma once

// A live two-rung ladder made by the ffmpeg command line, for the stream tests of rung changes.

#include "StreamTestSupport.h"
#include "support/ChildProcess.h"
#include "support/EventWait.h"

#include <QFileInfo>
#include <QString>

namespace RungChangeTest {

using StreamTest::writeText;

// A live two-rung ladder made by ffmpeg: r0.m3u8 the low rung and r1.m3u8 the best, half-second
// segments (r0_NNN.ts, r1_NNN.ts) with sound, the oldest deleted; master.m3u8 declares them, the
// low rung first. By default 80x60 and 160x120 with small bandwidths, so that a local link clears a
// climb with ease.
class LiveLadder {
public:
    struct Rung {
        int width;
        int height;
        int bandwidth;
    };
    explicit LiveLadder(const QString& folder, Rung low = {80, 60, 20000}, Rung best = {160, 120, 40000},
                        int listSize = 4, int seconds = 55) {
        const auto declared = [](const Rung& rung, const char* name) {
            return QStringLiteral("#EXT-X-STREAM-INF:BANDWIDTH=%1,RESOLUTION=%2x%3\n%4\n")
                .arg(rung.bandwidth)
                .arg(rung.width)
                .arg(rung.height)
                .arg(name);
        };
        writeText(folder + "/master.m3u8",
                  "#EXTM3U\n" + declared(low, "r0.m3u8") + declared(best, "r1.m3u8"));
        m_encoder.setWorkingDirectory(folder);
        m_encoder.start(
            "ffmpeg", {"-hide_banner",
                       "-loglevel",
                       "error",
                       "-re",
                       "-f",
                       "lavfi",
                       "-i",
                       QStringLiteral("testsrc=size=%1x%2:rate=30").arg(best.width).arg(best.height),
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=frequency=440:sample_rate=48000",
                       "-t",
                       QString::number(seconds),
                       "-filter_complex",
                       QStringLiteral("[0:v]split=2[a][b];[b]scale=%1:%2[c]").arg(low.width).arg(low.height),
                       "-map",
                       "[a]",
                       "-map",
                       "1:a",
                       "-map",
                       "[c]",
                       "-map",
                       "1:a",
                       "-c:v",
                       "libx264",
                       "-preset",
                       "ultrafast",
                       "-g",
                       "15",
                       "-pix_fmt",
                       "yuv420p",
                       "-c:a",
                       "aac",
                       "-f",
                       "hls",
                       "-hls_time",
                       "0.5",
                       "-hls_list_size",
                       QString::number(listSize),
                       "-hls_flags",
                       "delete_segments",
                       "-var_stream_map",
                       "v:1,a:1 v:0,a:0",
                       "-hls_segment_filename",
                       "r%v_%03d.ts",
                       "r%v.m3u8"});
        m_started = m_encoder.started() &&
                    TestSupport::waitUntil([&] { return QFileInfo::exists(folder + "/r0.m3u8"); }, 10000);
    }
    ~LiveLadder() {
        m_encoder.kill();
        m_encoder.waitForFinished();
    }
    bool started() const { return m_started; }

private:
    TestSupport::ChildProcess m_encoder;
    bool m_started = false;
};

} // namespace RungChangeTest
