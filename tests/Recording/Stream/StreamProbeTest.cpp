#include "Recording/Stream/StreamProbe.h"
#include "Recording/RecordingWriter.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace StreamTest;

namespace {

// Base address for resolving the relative variant addresses below; its /live/ folder is what "../"
// climbs out of.
const QUrl kMaster(QStringLiteral("http://cdn.example/live/master.m3u8"));

// ADD_FAILURE marks the test failed without leaving it, so an unexpected error yields a default
// result and the caller's comparisons still run.
StreamProbeResult resultOf(const std::variant<StreamProbeResult, StreamError>& outcome) {
    if (const auto* error = std::get_if<StreamError>(&outcome))
        ADD_FAILURE() << "failed: " << StreamFailureCopy::diagnosis(*error).toStdString();
    const auto* result = std::get_if<StreamProbeResult>(&outcome);
    return result ? *result : StreamProbeResult{};
}

// The mirror of resultOf. When no error is held the variant can only hold a result, so the
// std::get in the message cannot throw.
StreamError errorOf(const std::variant<StreamProbeResult, StreamError>& outcome) {
    const auto* error = std::get_if<StreamError>(&outcome);
    if (!error)
        ADD_FAILURE() << "passed: " << std::get<StreamProbeResult>(outcome).summaryLine().toStdString();
    return error ? *error : StreamError{};
}

} // namespace

// One playlist carries all the awkward forms at once: a quoted comma in CODECS, a capital X in the
// size, a blank line and a comment between tag and address, a width that is no number, and a tag
// with no address after it.
TEST(StreamProbeParts, VariantsInAscendingBandwidth) {
    const QString text =
        "#EXTM3U\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=2500000,RESOLUTION=1920x1080,CODECS=\"avc1.640028,mp4a.40.2\","
        "FRAME-RATE=29.970\n"
        "hi/index.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=1280X720\n"
        "\n# a comment\n"
        "../lo/index.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=abcx360\n"
        "http://other.example/mid.m3u8\n"
        "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=100,BANDWIDTH=9000000\n"
        "avg.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=5000000\n";
    // Five tags, four addresses. Sorted by the bandwidth read, the order is 100 (avg), 800000
    // (lo), 800000 (mid), 2500000 (hi), which differs from the order in the text.
    const auto ladder = StreamProbe::variants(text, kMaster);
    ASSERT_EQ(ladder.size(), 4u) << "a tag on the last line gives no variant";
    EXPECT_EQ(ladder[0].url, QUrl("http://cdn.example/live/avg.m3u8"));
    EXPECT_DOUBLE_EQ(ladder[0].bandwidth, 100) << "AVERAGE-BANDWIDTH= is found first";
    // "../lo/index.m3u8" against /live/master.m3u8 gives /lo/index.m3u8. The address also has to
    // be found past the blank line and the comment that follow its tag.
    EXPECT_EQ(ladder[1].url, QUrl("http://cdn.example/lo/index.m3u8"));
    EXPECT_EQ(ladder[1].label(), QString::fromUtf8("1280×720"));
    EXPECT_EQ(ladder[2].url, QUrl("http://other.example/mid.m3u8")) << "equal bandwidths keep their order";
    // From "abcx360" the height is kept and the width stays empty. A label needs both, so this
    // variant is named by its bandwidth: 800000 becomes "800 kbps".
    EXPECT_EQ(ladder[2].height, 360);
    EXPECT_FALSE(ladder[2].width);
    EXPECT_EQ(ladder[2].label(), "800 kbps");
    EXPECT_EQ(ladder[3].url, QUrl("http://cdn.example/live/hi/index.m3u8"));

    struct Label {
        double bandwidth;
        QString text;
    };
    // Without a size the label is the bandwidth rounded to the nearest thousand: 1499 gives 1,
    // 1500 gives 2, and zero is still written out.
    for (const auto& l :
         {Label{0, "0 kbps"}, Label{1499, "1 kbps"}, Label{1500, "2 kbps"}, Label{2500000, "2500 kbps"}})
        EXPECT_EQ((StreamProbe::Variant{{}, l.bandwidth, {}, {}}.label()), l.text) << l.bandwidth;
}

// The summary leaves out what the playlist does not tell, and "HLS stream" takes the codec's place
// when that is unknown. Silence about audio is not "no audio": that is said only when CODECS is
// there and names no audio codec.
TEST(StreamProbeParts, ResultsFromMasterPlaylists) {
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> summary; // nothing: no result
    };
    const QString tag = "#EXT-X-STREAM-INF:";
    // In the first case the 1920x1080 variant is summarised although it is listed second. The
    // later cases drop or damage one attribute at a time; an unclosed quote or a size lacking its
    // height counts as not given.
    const std::vector<Case> cases = {
        {"best variant",
         "#EXTM3U\n" + tag + "BANDWIDTH=800000,RESOLUTION=1280x720\nlo.m3u8\n" + tag +
             "BANDWIDTH=2500000,RESOLUTION=1920x1080,CODECS=\"avc1.640028,mp4a.40.2\",FRAME-RATE=29.970"
             "\nhi.m3u8\n",
         QString::fromUtf8("H.264 · 1920 × 1080 · 30 fps · with audio")},
        {"audio rendition only", "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\"\n" + tag + "BANDWIDTH=1\nx.m3u8\n",
         QString::fromUtf8("HLS stream · audio not recorded")},
        {"video only codecs", tag + "BANDWIDTH=1,CODECS=\"avc1.4d401f\"\nx.m3u8\n",
         QString::fromUtf8("H.264 · no audio")},
        {"nothing known", tag + "BANDWIDTH=1\nx.m3u8\n", QString("HLS stream")},
        {"hevc with ac-3", tag + "CODECS=\"hvc1.1.6.L93,ac-3\",FRAME-RATE=23.5\nx\n",
         QString::fromUtf8("H.265 · 23.5 fps · with audio")},
        {"unclosed codecs", tag + "CODECS=\"avc1.4d401f\nx\n", QString("HLS stream")},
        {"size needs both", tag + "RESOLUTION=1920x\nx\n", QString("HLS stream")},
        {"media playlist", "#EXTM3U\n#EXTINF:2,\na.ts\n", std::nullopt},
    };
    // The summary is compared as an optional, so a media playlist, which has no variants, must
    // give no result at all and not merely an empty summary.
    for (const auto& c : cases) {
        const auto result = StreamProbe::parsePlaylist(c.text);
        EXPECT_EQ(result ? std::optional<QString>(result->summaryLine()) : std::nullopt, c.summary) << c.name;
    }
    struct Rate {
        double fps;
        const char* text;
    };
    // Rates close to a whole number are shown as that number (29.97 as 30, 59.94 as 60), while
    // 12.5 and 23.5 lie halfway between two and keep their decimal.
    for (const auto& r :
         {Rate{29.97, "30"}, Rate{25, "25"}, Rate{12.5, "12.5"}, Rate{59.94, "60"}, Rate{23.5, "23.5"}})
        EXPECT_EQ(StreamProbeResult::formatFrameRate(r.fps), r.text) << r.fps;
    // Intervals are in ticks of 90 kHz, so 90000 / 3000 = 30 frames a second.
    EXPECT_DOUBLE_EQ(*StreamProbe::frameRateFromIntervals(std::vector<std::int64_t>(8, 3000)), 30.0);
    // One gap of 9000 among intervals of 3003 must not shift the rate: 90000 / 3003 is 29.97,
    // whereas a plain mean of the eight (about 3753) would give about 24.
    EXPECT_NEAR(*StreamProbe::frameRateFromIntervals({3003, 3003, 3003, 3003, 9000, 3003, 3003, 3003}), 29.97,
                0.01);
    // The same for an interval far too short: 90000 / 3600 = 25, where the mean would give about
    // 28.6.
    EXPECT_DOUBLE_EQ(*StreamProbe::frameRateFromIntervals({3600, 3600, 3600, 3600, 3600, 3600, 3600, 1}),
                     25.0);
    // Seven intervals are too few for a rate, even when they all agree; the eight of the first
    // check are enough.
    EXPECT_FALSE(StreamProbe::frameRateFromIntervals(std::vector<std::int64_t>(7, 3000)));
}

// Real checks against ffmpeg's HLS on a local server, and the failures a user meets.
TEST(StreamProbe, ChecksHlsAddresses) {
    TestSupport::TempDir folder;
    // Makes the real stream that the good checks read: index.m3u8 with its segments, and a
    // master.m3u8 that points to it.
    makeHls(folder.path(), 1.0, {"-hls_playlist_type", "vod", "-master_pl_name", "master.m3u8"});
    folder.write("garbage.m3u8", "#EXTM3U\n#EXTINF:1,\njunk.ts\n#EXT-X-ENDLIST\n");
    folder.write("junk.ts", QByteArray(30000, 'j'));
    folder.write("empty.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n");
    folder.write("key.m3u8", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\"\n#EXTINF:1,\nkeyed.ts\n");
    folder.write("notes.txt", "hello");
    // 70000000 bytes is just past 64 MB (67108864). This list has an end, unlike its live twin
    // below.
    folder.write("big-segment.m3u8",
                 "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n/_/biglen/70000000/seg.ts\n"
                 "#EXT-X-ENDLIST\n");
    // Live lists (no end) whose one segment is too large, never ends, is no video, is a playlist or
    // unpacks past what we read: a reader waits for more of them until the check's time runs out.
    const QString live = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n";
    folder.write("live-big-segment.m3u8", (live + "/_/biglen/70000000/seg.ts\n").toUtf8());
    folder.write("live-endless-segment.m3u8", (live + "/_/slow/100000/seg.ts\n").toUtf8());
    // The query makes the second entry a different address for the same bytes, so the list holds
    // two distinct segments of junk.
    folder.write("live-junk.m3u8", (live + "junk.ts\n#EXTINF:1,\njunk.ts?again\n").toUtf8());
    // A playlist under a segment's name: the name gives nothing away, only the content does. In
    // live-m3u8-segment.m3u8 the listed address itself ends in .m3u8.
    folder.write("listed.ts", (live + "junk.ts\n").toUtf8());
    folder.write("live-list-as-segment.m3u8", (live + "listed.ts\n#EXTINF:1,\nlisted.ts?again\n").toUtf8());
    folder.write("live-m3u8-segment.m3u8", (live + "index.m3u8\n").toUtf8());
    folder.write("list-as-segment.m3u8", (live + "listed.ts\n#EXT-X-ENDLIST\n").toUtf8());
    folder.write("live-packed-segment.m3u8", (live + "/_/gzip/70000000/seg.ts\n").toUtf8());
    // Master playlists declaring sizes for 160x120 pictures.
    const QString variant = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000,RESOLUTION=%1\nindex.m3u8\n";
    // 16000x16000 fails on both counts, being square where the pictures are 4:3 and larger than
    // 8K. 640x480 has the pictures' shape and is believed although they are smaller.
    folder.write("absurd-master.m3u8", variant.arg("16000x16000").toUtf8());
    folder.write("larger-master.m3u8", variant.arg("640x480").toUtf8());
    Server server(folder.path());
    // Starts from no log, so the lines looked for at the end were written by this test's own
    // checks.
    QFile::remove(RecordingWriter::diagnosticLogPath());

    StreamProbe probe;
    const auto master = resultOf(probe.run(server.url("/master.m3u8")));
    EXPECT_EQ(master.videoCodec, "H.264");
    EXPECT_EQ(master.hasAudio, true);
    // The media playlist names no codecs and no size, so the same stream that gave H.264 with
    // audio through its master is summed up only in general terms.
    EXPECT_EQ(resultOf(probe.run(server.url("/index.m3u8"))).summaryLine(), "HLS stream");
    // The size shown is the one the recording takes: the declared one where the pictures bear it out
    // (their shape, at most 8K), else the pictures' own.
    struct Size {
        const char* path;
        int width, height;
    };
    for (const Size& size : {Size{"/master.m3u8", 160, 120}, Size{"/absurd-master.m3u8", 160, 120},
                             Size{"/larger-master.m3u8", 640, 480}}) {
        const auto result = resultOf(probe.run(server.url(size.path)));
        EXPECT_EQ(result.width, size.width) << size.path;
        EXPECT_EQ(result.height, size.height) << size.path;
    }

    struct Case {
        const char* name;
        QUrl url;
        StreamError::Kind kind;
        QString inText;
        bool worthWaiting;
        // The check's time must run out while the segment arrives, not before the list has come.
        bool runsOutMidSegment = false;
        // A part refused for good ends the check at once, long before its time would run out.
        bool endsAtOnce = false;
    };
    const QString asPlaylist = "Where the stream's video should be, the server sent a playlist.";
    // Rows that stop after worthWaiting leave both timing flags false. One row must run out of
    // time in the middle of a segment, and the four that set endsAtOnce are live lists whose
    // segment is refused for good.
    const std::vector<Case> cases = {
        {"404", server.url("/missing.m3u8"), StreamError::Kind::NotPlayable, "answered 404", true},
        {"not a playlist", server.url("/notes.txt"), StreamError::Kind::NotPlayable,
         "did not answer with an HLS", true},
        {"no segments yet", server.url("/empty.m3u8"), StreamError::Kind::NotPlayable, "no segments yet",
         true},
        {"segments of junk", server.url("/garbage.m3u8"), StreamError::Kind::NotPlayable,
         "could not be opened", true},
        {"encrypted", server.url("/key.m3u8"), StreamError::Kind::Encrypted, "encrypted (AES-128)", false},
        {"stalled", server.url("/_/stall"), StreamError::Kind::NotPlayable,
         "did not respond within 15 seconds", true},
        {"a list that never ends", server.url("/_/trickle/200/30"), StreamError::Kind::NotPlayable,
         "did not respond within 15 seconds", true},
        {"a list too large", server.url("/_/big/3000000"), StreamError::Kind::NotPlayable,
         "larger than a playlist can be", false},
        {"a packed list that unpacks past the limit", server.url("/_/gzip/3000000/list"),
         StreamError::Kind::NotPlayable,
         "The server's answer came compressed, and could not be unpacked within the size a playlist can be",
         false},
        {"a segment too large", server.url("/big-segment.m3u8"), StreamError::Kind::NotPlayable,
         "A part of the stream is larger than Zentu reads (64 MB)", false},
        {"a live segment too large", server.url("/live-big-segment.m3u8"), StreamError::Kind::NotPlayable,
         "A part of the stream is larger than Zentu reads (64 MB)", false, false, true},
        {"a live packed segment that unpacks past the limit", server.url("/live-packed-segment.m3u8"),
         StreamError::Kind::NotPlayable,
         "A part of the stream came compressed, and could not be unpacked within what Zentu reads (64 MB)",
         false, false, true},
        {"a playlist served as a segment", server.url("/list-as-segment.m3u8"),
         StreamError::Kind::NotPlayable, asPlaylist, false},
        {"a playlist served as a live segment", server.url("/live-list-as-segment.m3u8"),
         StreamError::Kind::NotPlayable, asPlaylist, false, false, true},
        {"a playlist listed as a live segment", server.url("/live-m3u8-segment.m3u8"),
         StreamError::Kind::NotPlayable, asPlaylist, false, false, true},
        {"a live segment that never ends", server.url("/live-endless-segment.m3u8"),
         StreamError::Kind::NotPlayable, "still arriving when the time ran out", true, true},
        {"live segments of junk", server.url("/live-junk.m3u8"), StreamError::Kind::NotPlayable,
         "Its segments arrived, but they hold no video Zentu can read", true},
        {"file address", QUrl("file:///etc/passwd"), StreamError::Kind::NotPlayable, "http:// and https://",
         true},
        {"rtsp without the client", QUrl("RTSP://cam/live"), StreamError::Kind::Other, "cannot be checked",
         false},
    };
    // The callback stays empty for the rest of this test, so the RTSP row must fail with an error
    // of its own; the checks after the table use HTTP only.
    probe.rtspCheck = {}; // a build without the RTSP client
    for (const auto& c : cases) {
        // A second instead of the check's 15, enough for the local server's answers, also the 3 MB
        // list, as long as a busy machine leaves the server its share (read again for each case, as
        // the load climbs); the most a busy machine takes where the list must come in time.
        int playableTimeoutMs = static_cast<int>(c.runsOutMidSegment ? TestSupport::stretchedMost(1000)
                                                                     : TestSupport::stretchedNow(1000));
        // A long limit makes the early end visible: with 15 s, a check that waited for its time to
        // run out would miss the bound of half the limit by far. With the one second above, the
        // two could hardly be told apart.
        if (c.endsAtOnce)
            playableTimeoutMs = static_cast<int>(TestSupport::stretchedMost(15000));
        probe.setPlayableTimeoutMs(playableTimeoutMs);
        QElapsedTimer clock;
        clock.start();
        const auto error = errorOf(probe.run(c.url));
        // The list and the opening of the stream have separate limits, so the bound is their sum
        // plus a second of slack.
        EXPECT_LT(clock.elapsed(), playableTimeoutMs + StreamProbe::kPlaylistTimeoutMs + 1000)
            << c.name << ": within the check's own limits";
        if (c.endsAtOnce) {
            EXPECT_LT(clock.elapsed(), playableTimeoutMs / 2)
                << c.name << ": not waiting for the time to run out";
        }
        EXPECT_EQ(error.kind, c.kind) << c.name;
        EXPECT_TRUE(StreamFailureCopy::message(error, c.url).contains(c.inText))
            << c.name << ": " << StreamFailureCopy::message(error, c.url).toStdString();
        EXPECT_EQ(StreamFailureCopy::isWorthWaitingFor(error), c.worthWaiting) << c.name;
    }
    // Neither file was written to the folder; what counts is that the server was never asked for
    // them. It is looked at after the table, once the encrypted row has run.
    EXPECT_FALSE(server.requests().contains("k.bin") || server.requests().contains("keyed.ts"))
        << "an encrypted stream's key and segments are not fetched";

    QFile log(RecordingWriter::diagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(lines.contains(
        QStringLiteral("[Zentu.Probe] check %1\n").arg(server.url("/master.m3u8").toString())));
    EXPECT_TRUE(lines.contains(QString::fromUtf8("[Zentu.Probe] check OK in ")));
    EXPECT_TRUE(lines.contains(QString::fromUtf8("— stream: This stream is encrypted")));

    // Lists that read well as often as the check needs them, and trickle afterwards: the summary
    // comes from the lists read, and the check ends long before a further read would time out.
    Platform::Media::StreamDownload::Request trickleLater;
    // Fetching this address is how the test gives the server its order to trickle later answers;
    // the content that comes back is not used, only that the fetch succeeded.
    trickleLater.url = server.url("/_/trickle-repeats/2");
    trickleLater.rules.allowsLocalAddresses = true;
    const auto told = Platform::Media::StreamDownload().fetch(trickleLater);
    ASSERT_TRUE(told.ok()) << Platform::Media::StreamDownload::describe(told).toStdString() << " "
                           << told.detail.toStdString();
    // The probe still carries the limit of the table's last row, so the regular one is put back
    // before the timed check.
    probe.setPlayableTimeoutMs(StreamProbe::kPlayableTimeoutMs);
    QElapsedTimer clock;
    clock.start();
    const auto summary = resultOf(probe.run(server.url("/master.m3u8")));
    // Waiting for even one trickling list to time out would take the whole playlist limit, so
    // ending below it shows that no such wait took place.
    EXPECT_LT(clock.elapsed(), StreamProbe::kPlaylistTimeoutMs);
    EXPECT_EQ(summary.width, 160);
    EXPECT_EQ(summary.videoCodec, "H.264");
}

TEST(StreamProbe, RtspGoesThroughTheClientSeam) {
    StreamProbe probe;
    QUrl seen;
    std::optional<RTSPCredentials> login;
    // Takes the client's place, so no camera or network is needed: the path alone decides between
    // a refused login and a started session. The limit arrives in seconds, not in the milliseconds
    // of setPlayableTimeoutMs.
    probe.rtspCheck =
        [&](const QUrl& url, const std::optional<RTSPCredentials>& credentials, double timeout,
            const std::function<bool()>&,
            const std::function<void(double)>&) -> std::variant<StreamProbe::RtspStart, StreamError> {
        seen = url;
        login = credentials;
        EXPECT_DOUBLE_EQ(timeout, 15.0);
        if (url.path() == "/bad")
            return StreamError::fromRtsp(RTSPFailure{RTSPFailure::Kind::Unauthorized, {}, 0});
        return StreamProbe::RtspStart{640, 480, true};
    };
    const auto ok = resultOf(probe.run(QUrl("rtsps://cam/live"), RTSPCredentials{"u", "p"}));
    EXPECT_EQ(ok.summaryLine(), QString::fromUtf8("H.264 · 640 × 480 · with audio"));
    // Has to come before the next run, which passes no login and overwrites what the callback
    // noted.
    EXPECT_EQ(login, (RTSPCredentials{"u", "p"}));
    EXPECT_EQ(errorOf(probe.run(QUrl("rtsp://cam/bad"))).rtsp.kind, RTSPFailure::Kind::Unauthorized);
}
