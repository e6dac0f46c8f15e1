#include "StackManagerFixture.h"

#include "Stack/FrameCaptureUtility.h"
#include "support/TempDir.h"

#include <QDir>

namespace {

QUrl urlOf(const TestSupport::TempDir& temp, const QString& relative) {
    return QUrl::fromLocalFile(temp.filePath(relative));
}

const QByteArray kStillBytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("still");

} // namespace

class StackRelinkTest : public StackManagerTest {
protected:
    // One stop frame or clip per URL, in one row.
    void install(const std::vector<QUrl>& urls) {
        Stack stack = Stack::make();
        StackRow row = StackRow::make("R");
        for (const QUrl& url : urls) {
            row.items.push_back(clip(0, 1, QUuid::createUuid(), url));
        }
        stack.rows = {row};
        manager = std::make_unique<StackManager>(stack);
        wire(*manager);
        events.clear();
    }
    QUrl urlAt(size_t index) const { return row(0).items.at(index).content.videoURL(); }

    TestSupport::TempDir temp;
};

TEST_F(StackRelinkTest, ItemsFollowTheirPathOrAMissingFileOfTheSameName) {
    const QUrl from = urlOf(temp, "old/game.mov");
    const QUrl to = urlOf(temp, "new/game.mov");
    temp.write("third/game.mov", "a different recording");
    const std::vector<QUrl> urls = {
        from,                            // same path
        urlOf(temp, "third/game.mov"),   // same name, its own file is there: stays
        urlOf(temp, "missing/game.mov"), // same name, its own file is gone: follows
        urlOf(temp, "old/other.mov"),    // another name in from's folder: stays
        to,                              // already there
    };
    install(urls);
    ageDates();
    const StackItem untouched = row(0).items[1];
    manager->remapVideoURL(from, to);
    EXPECT_EQ(urlAt(0), to);
    EXPECT_EQ(urlAt(1), urls[1]);
    EXPECT_EQ(urlAt(2), to);
    EXPECT_EQ(urlAt(3), urls[3]);
    EXPECT_EQ(urlAt(4), to);
    EXPECT_EQ(row(0).items[1], untouched);
    EXPECT_EQ(row(0).items[0].modifiedAt, oldDate()) << "a relink stamps nothing";
    EXPECT_EQ(manager->stack().modifiedAt, oldDate());
    EXPECT_EQ(events, QStringList({"stack"}));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(StackRelinkTest, NothingHappensForOnePathOrUnusedVideos) {
    const QUrl from = urlOf(temp, "a/game.mov");
    install({from});
    manager->remapVideoURL(from, from);
    manager->remapVideoURL(urlOf(temp, "x/other.mov"), urlOf(temp, "y/other.mov"));
    manager->remapVideoURL(from, QUrl("https://example.com/game.mov"));
    EXPECT_EQ(urlAt(0), from);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(StackRelinkTest, InsideABatchOnlyANotificationIsPending) {
    const QUrl from = urlOf(temp, "a/game.mov");
    install({from});
    manager->performBatch([&] { manager->remapVideoURL(from, urlOf(temp, "b/game.mov")); });
    EXPECT_EQ(events, QStringList({"stack"}));
    events.clear();
    manager->performBatch([&] {
        manager->remapVideoURL(urlOf(temp, "b/game.mov"), from);
        manager->setShowsClipNotes(true);
    });
    EXPECT_EQ(events, QStringList({"data", "stack"}));
}

TEST_F(StackRelinkTest, StillsFollowTheirItemsToTheNewVideo) {
    const QUrl from = urlOf(temp, "old/game.mov");
    const QUrl lost = urlOf(temp, "lost/game.mov");
    const QUrl to = urlOf(temp, "new/game.mov");
    Stack stack = Stack::make();
    StackRow row = StackRow::make("R");
    row.items = {StackItem::make(StackItemContent::stopFrame({from, 1, 2, "one.png"})),
                 StackItem::make(StackItemContent::stopFrame({lost, 1, 2, "two.png"}))};
    stack.rows = {row};
    manager = std::make_unique<StackManager>(stack);
    wire(*manager);
    ASSERT_EQ(FrameCaptureUtility::writeFrameFileIfMissing(from, "one.png", kStillBytes),
              FrameCaptureUtility::WriteResult::written);
    ASSERT_EQ(FrameCaptureUtility::writeFrameFileIfMissing(lost, "two.png", kStillBytes),
              FrameCaptureUtility::WriteResult::written);

    manager->remapVideoURL(from, to);
    EXPECT_EQ(FrameCaptureUtility::readFrameFile(to, "one.png"), kStillBytes);
    EXPECT_EQ(FrameCaptureUtility::readFrameFile(to, "two.png"), kStillBytes);
    EXPECT_EQ(FrameCaptureUtility::readFrameFile(from, "one.png"), kStillBytes) << "the old still stays";
}
