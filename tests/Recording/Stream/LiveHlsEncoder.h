#pragma once

// A live HLS stream made by the ffmpeg command line in real time: 160x120 30 fps H.264 (a key frame
// every half second) with a 48 kHz sine (or no sound), half-second segments, a sliding list whose old
// segments are deleted (or an event list). Stopped (killed) when it goes.

#include "support/ChildProcess.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace StreamTest {

class LiveHlsEncoder {
public:
    // `event`: an event list (it keeps every segment) in place of the sliding one; `picture`: the
    // lavfi source of the pictures; `withSound`: false for pictures alone.
    LiveHlsEncoder(const QString& folder, int seconds, int listSize, bool event = false,
                   const QString& picture = QStringLiteral("testsrc=size=160x120:rate=30"),
                   bool withSound = true)
        : m_playlist(folder + "/index.m3u8") {
        const QStringList list =
            event ? QStringList{"-hls_playlist_type", "event"}
                  : QStringList{"-hls_list_size", QString::number(listSize), "-hls_flags", "delete_segments"};
        const QStringList sound =
            withSound ? QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"}
                      : QStringList{};
        const QStringList soundCodec = withSound ? QStringList{"-c:a", "aac"} : QStringList{"-an"};
        m_process.start(
            "ffmpeg",
            QStringList{"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i", picture} + sound +
                QStringList{"-t", QString::number(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-g",
                            "15", "-pix_fmt", "yuv420p"} +
                soundCodec + QStringList{"-f", "hls", "-hls_time", "0.5"} + list + QStringList{m_playlist});
    }
    bool started() const { return m_process.started(); }
    bool hasPlaylist() const { return QFileInfo::exists(m_playlist); }

private:
    TestSupport::ChildProcess m_process;
    QString m_playlist;
};

} // namespace StreamTest
