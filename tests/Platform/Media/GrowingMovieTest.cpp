// A live recording read while its writer still adds fragments to it: the readable end of each
// snapshot, playing up to it and seeking past it, checked against the frames ffmpeg decodes.
#include "MediaTestSupport.h"

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/Player.h"
#include "Recording/RecordingTestSupport.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Media;

namespace {

// A live capture's recording writer fed 30 pictures a second, left running.
struct GrowingRecording {
    TestSupport::TempDir folder;
    RecordingTest::FakeClock clock;
    std::shared_ptr<RecordingWriter> writer;
    std::vector<SampleBuffer> pictures = RecordingTest::pictures(30);
    int fed = 0;

    GrowingRecording() {
        RecordingWriter::Options options;
        options.hostClock = clock.function();
        writer = RecordingWriter::create(folder.filePath(QStringLiteral("live.mov")), 320, 240, false,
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
