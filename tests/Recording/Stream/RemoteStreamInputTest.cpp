#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/RemoteStreamSource.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using Platform::Media::MediaInput;
using Platform::Media::MediaLocation;
using namespace StreamTest;

namespace {

// Packets of every stream until the end, or -1 when the input did not open.
int packetsOf(const QUrl& url, QString* error = nullptr) {
    const auto location = MediaLocation::remoteStream(url);
    if (!location)
        return -1;
    Platform::Media::MediaError failure;
    auto input = MediaInput::open(*location, std::chrono::milliseconds(8000), &failure);
    if (!input) {
        if (error)
            *error = failure.description;
        return -1;
    }
    int count = 0;
    AVPacket* packet = av_packet_alloc();
    while (input->readPacket(packet) >= 0) {
        ++count;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return count;
}

} // namespace

TEST(RemoteStreamInput, Locations) {
    EXPECT_TRUE(MediaLocation::remoteStream(QUrl("http://cdn.example/a.m3u8")));
    EXPECT_EQ(MediaLocation::remoteStream(QUrl("https://u:secret@cdn.example/a.m3u8"))->url(),
              QUrl("https://cdn.example/a.m3u8"))
        << "the login never travels";
    for (const char* bad :
         {"file:///etc/passwd", "rtsp://cam/live", "ftp://h/a.m3u8", "/local/a.m3u8", "http://"})
        EXPECT_FALSE(MediaLocation::remoteStream(QUrl(bad))) << bad;
}

// FFmpeg demuxes a remote HLS stream whose every byte came through our downloader: segments, an
// init section, byte ranges; an address it may not follow is refused, not opened.
TEST(RemoteStreamInput, DemuxesThroughOurDownloads) {
    TestSupport::TempDir folder;
    makeHls(folder.path(), 1.0,
            {"-hls_playlist_type", "vod", "-hls_segment_filename", folder.path() + "/seg%d.ts"});
    TestSupport::TempDir fmp4;
    makeHls(fmp4.path(), 1.0, {"-hls_playlist_type", "vod", "-hls_segment_type", "fmp4"});
    // A real segment on this machine, named by a file: address: readable, were it allowed.
    const QString local = "file://" + folder.filePath("seg0.ts");
    folder.write(
        "hostile.m3u8",
        ("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.5,\n" + local + "\n#EXT-X-ENDLIST\n").toUtf8());
    Server server(folder.path());
    Server fmp4Server(fmp4.path());
    LogLines log;

    EXPECT_GT(packetsOf(server.url("/index.m3u8")), 40);
    EXPECT_GT(packetsOf(fmp4Server.url("/index.m3u8")), 40);
    EXPECT_TRUE(server.requests().contains("GET /seg1.ts"));
    EXPECT_TRUE(fmp4Server.requests().contains("GET /init.mp4"));

    QString error;
    EXPECT_LE(packetsOf(server.url("/hostile.m3u8"), &error), 0);
    EXPECT_TRUE(log.all().contains("refused to open " + local)) << log.all().toStdString();
    EXPECT_EQ(packetsOf(server.url("/missing.m3u8"), &error), -1);
    EXPECT_FALSE(error.isEmpty());
}

// The address given is the playlist, whatever its name: capped as one (1 MB), as is any other
// ".m3u8" or ".m3u" address; everything else is a segment.
TEST(RemoteStreamInput, ThePlaylistIsCappedAsOneWhateverItsName) {
    using Platform::Media::RemoteStreamSource::Part;
    using Platform::Media::RemoteStreamSource::partOf;
    const QString main = "http://h/live/stream?id=7";
    EXPECT_EQ(partOf(main, main), Part::Playlist);
    EXPECT_EQ(partOf("http://h/live/v1.m3u8?x=1", main), Part::Playlist);
    EXPECT_EQ(partOf("http://h/live/v1.M3U", main), Part::Playlist);
    EXPECT_EQ(partOf("http://h/live/seg1.ts", main), Part::Segment);
    EXPECT_EQ(partOf("http://h/live/stream?id=8", main), Part::Segment);
    // The lists a master playlist names are playlists too, whatever their names.
    const auto named = Platform::Media::RemoteStreamSource::playlistsNamedIn(
        "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"sound?id=9\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=800000,CODECS=\"avc1.64001f,mp4a.40.2\"\n\n/live/stream?id=8\n"
        "seg1.ts\n",
        QUrl(main));
    EXPECT_EQ(named, (QList<QUrl>{QUrl("http://h/live/sound?id=9"), QUrl("http://h/live/stream?id=8")}));
    EXPECT_EQ(partOf("http://h/live/stream?id=8", main, named), Part::Playlist);
    EXPECT_EQ(partOf("http://h/live/seg1.ts", main, named), Part::Segment);
    EXPECT_TRUE(Platform::Media::RemoteStreamSource::playlistsNamedIn(
                    "#EXTM3U\n#EXTINF:2,\nseg1.ts\n#EXT-X-MAP:URI=\"init.mp4\"\n", QUrl(main))
                    .isEmpty())
        << "a media playlist names segments, not playlists";

    TestSupport::TempDir folder;
    Server server(folder.path());
    LogLines log;
    QString error;
    EXPECT_EQ(packetsOf(server.url("/_/big/3000000"), &error), -1);
    EXPECT_TRUE(error.contains("larger than a playlist can be")) << error.toStdString();
    EXPECT_TRUE(log.all().contains("answer too large")) << log.all().toStdString();
    // A variant's list without a playlist's name, far larger than a playlist can be.
    folder.write("named.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\n/_/big/3000000\n");
    error.clear();
    EXPECT_EQ(packetsOf(server.url("/named.m3u8"), &error), -1);
    EXPECT_TRUE(error.contains("larger than a playlist can be")) << error.toStdString();
}
