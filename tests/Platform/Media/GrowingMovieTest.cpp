// A live recording read while its writer still adds fragments to it: the readable end of each
// snapshot, playing up to it and seeking past it, checked against the frames ffmpeg decodes.
#include "MediaTestSupport.h"

#include "Platform/Media/GrowingMovieSource.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaInput.h"
#include "Platform/Media/Player.h"
#include "Recording/RecordingTestSupport.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QFile>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Media;

namespace {

// A live capture's recording writer fed 30 pictures a second (and its sound, when it has any), left
// running.
struct GrowingRecording {
    TestSupport::TempDir folder;
    RecordingTest::FakeClock clock;
    std::shared_ptr<RecordingWriter> writer;
    std::vector<SampleBuffer> pictures = RecordingTest::pictures(30);
    std::vector<SampleBuffer> sound;
    int fed = 0;
    int fedSound = 0;

    explicit GrowingRecording(bool withSound = false) {
        RecordingWriter::Options options;
        options.hostClock = clock.function();
        if (withSound)
            sound = RecordingTest::sound(47);
        writer = RecordingWriter::create(folder.filePath(QStringLiteral("live.mov")), 320, 240, withSound,
                                         RecordingWriter::Profile::liveCapture, 600'000, 30, options);
    }
    ~GrowingRecording() {
        if (writer)
            RecordingTest::discardAndWait(*writer);
    }
    QString path() const { return writer->outputPath(); }
    void feed(int count) {
        for (int i = 0; i < count; ++i, ++fed) {
            const double time = 1000.0 + fed * RecordingTest::kFrame;
            // The sound up to this picture first, as a capture delivers both in time order.
            for (; !sound.empty() && 1000.0 + fedSound * RecordingTest::kBlock <= time; ++fedSound) {
                const double soundTime = 1000.0 + fedSound * RecordingTest::kBlock;
                clock.set(soundTime);
                RecordingTest::appendWhenReady(*writer,
                                               RecordingTest::at(sound[fedSound % sound.size()], soundTime));
            }
            clock.set(time);
            RecordingTest::appendWhenReady(*writer, RecordingTest::at(pictures[fed % 30], time));
        }
        writer->waitUntilIdle();
    }
    // A copy of the file as it stands, cut to `bytes` when given.
    QString copy(const QString& name, qint64 bytes = -1) const {
        QFile source(path());
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray data = source.readAll();
        const QString target = folder.filePath(name);
        QFile out(target);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes < 0 ? data : data.left(bytes));
        return target;
    }
};

double lastSnapshotFrameEnd(const QString& path) {
    return RecordingTest::probeTrack(path, QStringLiteral("v:0")).end();
}

bool seekSnapshot(Player& player, MediaTime target) {
    std::optional<bool> finished;
    player.seek(target, MediaTime::zero(), MediaTime::zero(), [&](bool done) { finished = done; });
    return MediaTest::waitUntil([&] { return finished.has_value(); }) && *finished;
}

// A packet as the demuxer hands it out.
struct Packet {
    std::int64_t pts = 0;
    std::int64_t dts = 0;
    int size = 0;
    bool key = false;
    bool operator==(const Packet&) const = default;
};

// The packets of each stream, read from the position the input stands at to its end.
std::map<int, std::vector<Packet>> readPackets(MediaInput& input) {
    std::map<int, std::vector<Packet>> packets;
    AVPacket* packet = av_packet_alloc();
    while (input.readPacket(packet) >= 0) {
        packets[packet->stream_index].push_back(
            {packet->pts, packet->dts, packet->size, (packet->flags & AV_PKT_FLAG_KEY) != 0});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return packets;
}

// ffmpeg's frame shown at `seconds`: the last one starting at or before it.
QString snapshotFrameAt(const std::vector<MediaTest::ReferenceFrame>& frames, double seconds) {
    QString md5;
    for (const auto& frame : frames)
        if (frame.seconds <= seconds + 1e-6)
            md5 = frame.md5;
    return md5;
}

} // namespace

// Each opening reads up to the last fragment wholly in the file; ffmpeg alone also counts a fragment
// whose data is still being written. A later reading of the same asset only moves readableEnd().
TEST(GrowingMovie, ASnapshotEndsAtItsLastCompleteFragment) {
    GrowingRecording recording;
    ASSERT_TRUE(recording.writer);
    recording.feed(60);
    const QString whole = recording.copy(QStringLiteral("whole.mov"));
    const qint64 wholeBytes = QFileInfo(whole).size();
    recording.feed(15); // one more fragment
    const qint64 grownBytes = QFileInfo(recording.path()).size();
    ASSERT_GT(grownBytes, wholeBytes);
    const QString halfWritten = recording.copy(QStringLiteral("half.mov"), (wholeBytes + grownBytes) / 2);
    const double wholeEnd = lastSnapshotFrameEnd(whole);
    ASSERT_GT(wholeEnd, 1.4);

    struct Case {
        const char* name;
        QString path;
        double readableEnd;
    };
    for (const Case& c :
         {Case{"as written", whole, wholeEnd}, Case{"last fragment half written", halfWritten, wholeEnd},
          Case{"grown by a fragment", recording.path(), wholeEnd + 0.5}}) {
        SCOPED_TRACE(c.name);
        const auto asset = MediaAsset::loadSync(MediaLocation::localFile(c.path));
        ASSERT_EQ(asset->status(), MediaAsset::Status::Loaded);
        EXPECT_TRUE(asset->isGrowing());
        EXPECT_NEAR(asset->readableEnd().seconds(), c.readableEnd, 1e-3);
        EXPECT_NEAR(asset->duration().seconds(), c.readableEnd, 1e-3);
        EXPECT_NEAR(asset->effectiveVideoDurationSeconds(), c.readableEnd, 1e-3);
    }

    // The snapshot keeps its length; a new reading sees the next fragment.
    const auto snapshot = MediaAsset::loadSync(MediaLocation::localFile(recording.path()));
    recording.feed(15);
    EXPECT_NEAR(snapshot->refreshReadableEnd().seconds(), wholeEnd + 1.0, 1e-3);
    EXPECT_NEAR(snapshot->duration().seconds(), wholeEnd + 0.5, 1e-3);

    // A finished recording is an ordinary movie again.
    auto writer = std::move(recording.writer);
    const auto finished = RecordingTest::finalizeAndWait(*writer);
    ASSERT_TRUE(finished);
    const auto done = MediaAsset::loadSync(MediaLocation::localFile(*finished));
    EXPECT_FALSE(done->isGrowing());
    EXPECT_FALSE(done->readableEnd().isValid());
    QFile::remove(*finished);
}

// The player of a snapshot plays to its readable end and stops there as at the end of any item,
// without calling the file cut short; seeks past the end land on the last frame. Every frame shown
// is the one ffmpeg decodes at that time.
TEST(GrowingMovie, PlaysAndSeeksUpToTheReadableEnd) {
    GrowingRecording recording;
    ASSERT_TRUE(recording.writer);
    recording.feed(90);
    const QString whole = recording.copy(QStringLiteral("whole.mov"));
    const qint64 wholeBytes = QFileInfo(whole).size();
    recording.feed(15);
    const QString growing =
        recording.copy(QStringLiteral("growing.mov"), (wholeBytes + QFileInfo(recording.path()).size()) / 2);
    const auto reference = MediaTest::framemd5(whole);
    ASSERT_FALSE(reference.empty());
    const double end = lastSnapshotFrameEnd(whole);

    Player player;
    auto item = PlayerItem::create(QUrl::fromLocalFile(growing));
    player.replaceCurrentItem(item);
    ASSERT_TRUE(MediaTest::waitUntil([&] { return player.currentFrame() != nullptr; }));
    EXPECT_TRUE(item->isGrowing());
    EXPECT_NEAR(item->seekableEnd().seconds(), end, 1e-3);
    int ended = 0;
    int cutShort = 0;
    QObject::connect(item.get(), &PlayerItem::didPlayToEndTime, [&] { ++ended; });
    QObject::connect(item.get(), &PlayerItem::pictureDataEnded, [&] { ++cutShort; });

    for (const double seconds : {0.0, 1.27, end - 0.5, end - 0.01}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(seekSnapshot(player, MediaTime::fromSeconds(seconds, 600)));
        EXPECT_EQ(MediaTest::shownMd5(player), snapshotFrameAt(reference, seconds));
    }
    ASSERT_TRUE(seekSnapshot(player, MediaTime::fromSeconds(end + 5.0, 600)));
    EXPECT_NEAR(player.currentTime().seconds(), end, 1e-3);
    EXPECT_EQ(MediaTest::shownMd5(player), reference.back().md5);

    ASSERT_TRUE(seekSnapshot(player, MediaTime::fromSeconds(end - 1.0, 600)));
    player.play();
    ASSERT_TRUE(MediaTest::waitUntil([&] { return ended > 0; }, 8000));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(cutShort, 0);
    EXPECT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
    EXPECT_EQ(player.rate(), 0.0f);
    EXPECT_NEAR(player.currentTime().seconds(), end, 1e-3);
    EXPECT_EQ(MediaTest::shownMd5(player), reference.back().md5);
}

// A growing recording opens from a fragment index made from our own scan: the demuxer reads only the
// fragments it needs, yet hands out every packet of the snapshot as reading the whole file does. A
// backward seek aimed where the input says lands at or before the time, on a key frame for the
// picture, and reads on without a gap, also when the key frame lies in a fragment not read yet.
TEST(GrowingMovie, OpensFromItsFragmentIndexAndSeeksAsTheWholeFileReads) {
    GrowingRecording recording(true);
    ASSERT_TRUE(recording.writer);
    recording.feed(150);
    const QString whole = recording.copy(QStringLiteral("whole.mov"));
    const qint64 wholeBytes = QFileInfo(whole).size();
    recording.feed(15);
    const QString growing =
        recording.copy(QStringLiteral("growing.mov"), (wholeBytes + QFileInfo(recording.path()).size()) / 2);

    MediaError error;
    auto indexed = MediaInput::open(MediaLocation::localFile(growing), std::chrono::seconds(10), &error);
    ASSERT_TRUE(indexed) << error.description.toStdString();
    const GrowingMovieSource* source = indexed->growingMovie();
    ASSERT_TRUE(source) << "opened from its fragment index";
    const std::int64_t fragments = source->scan().fragmentCount();
    ASSERT_GE(fragments, 8);
    // The snapshot ends with the last complete fragment: the same bytes, read whole, are the reference.
    const QString reference = recording.copy(QStringLiteral("reference.mov"), source->scan().completeBytes());
    AVFormatContext* context = indexed->context();
    ASSERT_EQ(context->nb_streams, 2u);
    int pictureStream = -1;
    for (unsigned int i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            pictureStream = static_cast<int>(i);
    ASSERT_GE(pictureStream, 0);
    EXPECT_LT(avformat_index_get_entries_count(context->streams[pictureStream]), 60)
        << "the demuxer did not read every fragment to open";

    // Read whole, our own reading of the reference is ffmpeg's: compare with ffprobe's packets too.
    const auto expected = [&] {
        AVFormatContext* plain = nullptr;
        EXPECT_EQ(avformat_open_input(&plain, reference.toUtf8().constData(), nullptr, nullptr), 0);
        EXPECT_GE(avformat_find_stream_info(plain, nullptr), 0);
        std::map<int, std::vector<Packet>> packets;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(plain, packet) >= 0) {
            packets[packet->stream_index].push_back(
                {packet->pts, packet->dts, packet->size, (packet->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&plain);
        return packets;
    }();
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected.at(pictureStream).size(),
              RecordingTest::probeTrack(reference, QStringLiteral("v:0")).packets.size());
    EXPECT_EQ(readPackets(*indexed), expected) << "every packet, in order, with its times";

    const double frame = RecordingTest::kFrame;
    const double end = RecordingTest::probeTrack(reference, QStringLiteral("v:0")).end();
    ASSERT_GT(end, 3.5);
    // Key frames every 2 s, fragments every 0.5 s: 3.27 s lies two fragments after its key frame, in
    // fragments the opening has not read.
    for (const double seconds : {0.0, 1.27, 2.0, 2.0 + frame / 2, 3.27, end - 0.1}) {
        for (const auto& [streamIndex, packets] : expected) {
            SCOPED_TRACE(::testing::Message() << seconds << " s, stream " << streamIndex);
            // A fresh opening, which has read only its first fragments.
            auto input =
                MediaInput::open(MediaLocation::localFile(growing), std::chrono::seconds(10), &error);
            ASSERT_TRUE(input && input->growingMovie());
            AVStream* stream = input->context()->streams[streamIndex];
            const std::int64_t timestamp =
                av_rescale_q(static_cast<std::int64_t>(std::llround(seconds * 1e6)), AVRational{1, 1000000},
                             stream->time_base);
            ASSERT_GE(input->seekBackward(streamIndex, timestamp), 0);
            std::vector<Packet> read = readPackets(*input)[streamIndex];
            ASSERT_FALSE(read.empty());
            EXPECT_LE(read.front().pts, timestamp) << "lands at or before the time";
            if (streamIndex == pictureStream) {
                EXPECT_TRUE(read.front().key) << "on a key frame";
            }
            const auto from = std::find(packets.begin(), packets.end(), read.front());
            ASSERT_NE(from, packets.end());
            EXPECT_TRUE(std::equal(read.begin(), read.end(), from, packets.end()))
                << "and reads on without a gap";
        }
    }
}

// The scan of a recording is kept between openings and goes on over what the writer added; a file
// put in its place is read afresh, and a movie that is not a growing recording is opened whole.
TEST(GrowingMovie, TheKeptScanFollowsTheFileItWasMadeFor) {
    GrowingRecording recording;
    ASSERT_TRUE(recording.writer);
    recording.feed(45);
    const auto completeBytes = [](const QString& path) -> std::int64_t {
        const auto source = GrowingMovieSource::open(path);
        return source ? source->scan().completeBytes() : -1;
    };
    const std::int64_t first = completeBytes(recording.path());
    ASSERT_GT(first, 0);
    recording.feed(30);
    const std::int64_t grown = completeBytes(recording.path());
    EXPECT_GT(grown, first) << "follows the growing file";

    // Another file under the name: a shorter growing copy, then an ordinary movie.
    const QString elsewhere = recording.copy(QStringLiteral("short.mov"), first + 100);
    const QString name = recording.folder.filePath(QStringLiteral("reused.mov"));
    ASSERT_TRUE(QFile::copy(recording.path(), name));
    EXPECT_EQ(completeBytes(name), grown);
    ASSERT_TRUE(QFile::remove(name) && QFile::rename(elsewhere, name));
    EXPECT_EQ(completeBytes(name), first) << "read afresh, not from the kept scan";
    ASSERT_TRUE(QFile::remove(name) && QFile::copy(TestSupport::MediaFixtures::movie(), name));
    EXPECT_EQ(completeBytes(name), -1);
    MediaError error;
    auto ordinary = MediaInput::open(MediaLocation::localFile(name), std::chrono::seconds(10), &error);
    ASSERT_TRUE(ordinary);
    EXPECT_FALSE(ordinary->growingMovie());
}
