#pragma once

// A live HLS stream made by the ffmpeg command line in real time: 160x120 30 fps H.264 (a key frame
// every half second) with a 48 kHz sine, half-second segments, a sliding list whose old segments are
// deleted. Stopped (killed) when it goes.

#include "support/ChildProcess.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace StreamTest {

class LiveHlsEncoder {
public:
    LiveHlsEncoder(const QString& folder, int seconds, int listSize)
        : m_playlist(folder + "/index.m3u8") {
        m_process.start("ffmpeg", {"-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-re",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "testsrc=size=160x120:rate=30",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "sine=frequency=440:sample_rate=48000",
                                   "-t",
                                   QString::number(seconds),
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
                                   m_playlist});
    }
    bool started() const { return m_process.started(); }
    bool hasPlaylist() const { return QFileInfo::exists(m_playlist); }

private:
    TestSupport::ChildProcess m_process;
    QString m_playlist;
};

} // namespace StreamTest
