/*
 * Drives two widgets through Qt events and checks what comes back through their callbacks. The
 * overlay tests build mime data, send drag-enter and drop events straight to the overlay, and read
 * the image, name or file list that its callbacks stored in the fixture. The card tests open the
 * one shared card beside an anchor widget, end it by Return, Escape, closing, replacement or loss
 * of the anchor, and count the commits. Because the card is shared by the whole process, each card
 * test has to leave it closed, which the fixture's destructor sees to.
 */
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Controls/ui/TextCardPopover.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The 4 x 3 size is asserted again after a drop, so changing it here means changing that check
// too.
QByteArray pngBytes(QColor colour = Qt::green) {
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The caller owns the result and must keep it alive while an event is handled, since enter() and
// drop() pass the event its bare address.
std::unique_ptr<QMimeData> filesDrag(const QStringList& paths) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    mime->setUrls(urls);
    return mime;
}

// Accepts an upper-case UUID and an underscore, then captures the rest: a name ending in
// "_corner.png" yields "corner.png" as capture 1.
const QRegularExpression
    kUuidName(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}_(.*)$"));

// The callbacks copy what they receive into the dropped... members, so an empty droppedName after
// a drop means the image callback did not deliver a name.
struct OverlayFixture : ::testing::Test {
    OverlayFixture() {
        window.resize(320, 180);
        // The window is the parent and deletes the overlay, so the fixture holds a plain pointer.
        overlay = new StopFrameImageOverlay(&window);
        overlay->setGeometry(window.rect());
        overlay->onImageDropped = [this](const QImage& image, const QString& name) {
            droppedImage = image;
            droppedName = name;
        };
        overlay->onZentuFilesDropped = [this](const QList<QUrl>& urls) { droppedFiles = urls; };
        window.show();
    }
    void showFrame() {
        QImage frame(16, 9, QImage::Format_RGB32);
        frame.fill(Qt::gray);
        overlay->setImage(frame);
        overlay->show();
    }
    // sendEvent() returns after the event has been handled, so an event on the stack is enough and
    // its accepted flag is the overlay's verdict.
    bool enter(const QMimeData& mime) {
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(overlay, &event);
        return event.isAccepted();
    }
    bool drop(const QMimeData& mime) {
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(overlay, &event);
        return event.isAccepted();
    }

    TestSupport::TempDir dir;
    QWidget window;
    StopFrameImageOverlay* overlay = nullptr;
    QImage droppedImage;
    QString droppedName;
    QList<QUrl> droppedFiles;
};

} // namespace

TEST_F(OverlayFixture, HiddenOrEmptyOverlayRefusesEveryDrag) {
    const auto mime = filesDrag({dir.write("frame.png", pngBytes())});
    // Showing a window also shows its children unless they were explicitly hidden, so this holds
    // only if the overlay hides itself.
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_FALSE(overlay->acceptsDrag(mime.get()));
    overlay->show(); // shown, but no image yet
    EXPECT_FALSE(enter(*mime));
    EXPECT_FALSE(overlay->isHighlighted());
    EXPECT_FALSE(drop(*mime));
    EXPECT_TRUE(droppedName.isEmpty());
}

TEST_F(OverlayFixture, ImageFileDropGetsAFreshNameWithTheFilesName) {
    showFrame();
    const auto mime = filesDrag({dir.write("corner.png", pngBytes())});
    EXPECT_TRUE(enter(*mime));
    EXPECT_TRUE(overlay->isHighlighted());
    EXPECT_TRUE(drop(*mime));
    EXPECT_FALSE(overlay->isHighlighted());
    const auto match = kUuidName.match(droppedName);
    ASSERT_TRUE(match.hasMatch()) << droppedName.toStdString();
    EXPECT_EQ(match.captured(1), "corner.png");
    EXPECT_EQ(droppedImage.size(), QSize(4, 3));
}

TEST_F(OverlayFixture, ImageDataWithoutAFileIsNamedDropped) {
    showFrame();
    QMimeData mime;
    // Red differs from the green default of pngBytes(), so the pixel check below ties the result
    // to these very bytes.
    mime.setData("image/png", pngBytes(Qt::red));
    EXPECT_TRUE(enter(mime));
    EXPECT_TRUE(drop(mime));
    EXPECT_TRUE(kUuidName.match(droppedName).hasMatch());
    EXPECT_TRUE(droppedName.endsWith("_dropped.png"));
    EXPECT_EQ(droppedImage.pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(OverlayFixture, ProgramFilesGoToTheirOwnCallback) {
    showFrame();
    const QString project = dir.write("Match.zentu/track.zentu-track", "{}");
    const QString video = dir.write("game.mp4", "not really a movie");
    // A mixed drag is accepted for the sake of its one known file: the video is handed on and the
    // text file is left out of the list.
    const auto mime = filesDrag({video, dir.write("notes.txt", "x")});
    EXPECT_TRUE(enter(*mime));
    EXPECT_TRUE(drop(*mime));
    ASSERT_EQ(droppedFiles.size(), 1);
    EXPECT_EQ(droppedFiles.first().toLocalFile(), video);

    overlay->onZentuFilesDropped = nullptr; // nobody to hand them to: refused
    droppedFiles.clear();
    EXPECT_FALSE(drop(*mime));
    EXPECT_FALSE(overlay->isHighlighted());
}

TEST_F(OverlayFixture, UnreadableImageFileFallsThroughToTheFileKindRule) {
    showFrame();
    const auto broken = filesDrag({dir.write("broken.png", "garbage")});
    EXPECT_FALSE(drop(*broken)); // an image name, no image, no known kind
    EXPECT_TRUE(droppedName.isEmpty());

    const auto unknown = filesDrag({dir.write("notes.txt", "x")});
    EXPECT_FALSE(enter(*unknown));
}

TEST_F(OverlayFixture, OnlyRegularFilesAndPicturesWithinTheDecodingLimitAreTaken) {
    showFrame();
    // A pipe named like a picture would block the read for ever; a folder is no picture either.
    const QString pipe = dir.filePath("live.png");
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here.
    // An overlay that tried to read it would hang the test instead of failing an expectation.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath("folder.png");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A header claiming 30000 x 30000 pixels: 3.6 GB once decoded.
    const QByteArray huge = QByteArray("P6\n30000 30000\n255\n") + QByteArray(64, '\0');
    for (const QString& path : {pipe, folder, dir.write("huge.ppm", huge)}) {
        // The temporary mime data lives until the end of the full expression, so it outlasts the
        // drop.
        EXPECT_FALSE(drop(*filesDrag({path}))) << path.toStdString();
    }
    QMimeData data;
    // The same oversized header arrives as raw data this time, so the size limit has to hold for
    // both ways in.
    data.setData("image/x-portable-pixmap", huge);
    EXPECT_FALSE(drop(data));
    EXPECT_TRUE(droppedName.isEmpty());
}

namespace {

// Each test gets its own window and anchor but the same card object. The counters record how often
// the callback ran and with what; an empty optional in committed can mean either no call or a call
// without text, so calls tells them apart.
struct CardFixture : ::testing::Test {
    CardFixture() {
        window.resize(500, 400);
        anchor = new QWidget(&window);
        anchor->setGeometry(100, 300, 80, 24);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~CardFixture() override {
        // Closing may still run a commit callback that writes to calls and committed. Both are
        // alive at this point, as members are destroyed after the destructor's body.
        if (card().isOpen()) {
            card().popover()->close();
        }
    }
    static TextCardPopover& card() { return TextCardPopover::shared(); }
    // Opens a card whose callback adds to calls without resetting it. The assertion at the end
    // leaves just this helper when it fails, and the calling test carries on.
    void open(bool commitsOnDismiss, const std::optional<QString>& text = std::nullopt) {
        TextCardPopover::Request request;
        request.caption = "New stack";
        request.text = text;
        request.placeholder = "Stack name";
        request.hint = QString::fromUtf8("Return creates · Esc cancels");
        request.textSize = 16;
        request.commitsOnDismiss = commitsOnDismiss;
        card().show(anchor, request, [this](std::optional<QString> value) {
            ++calls;
            committed = value;
        });
        ASSERT_TRUE(card().isOpen());
    }

    QWidget window;
    QWidget* anchor = nullptr;
    int calls = 0;
    std::optional<QString> committed;
};

} // namespace

TEST_F(CardFixture, ShowsCaptionFieldAndHintStackedInTheCard) {
    open(false, "Highlights");
    QWidget* popover = card().popover();
    EXPECT_EQ(popover->width(), TextCardPopover::kCardWidth);
    // The checks rely on the caption being created before the hint, as findChildren() lists
    // siblings in child order.
    const auto labels = popover->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    QLabel* caption = labels[0];
    QLabel* hint = labels[1];
    EXPECT_EQ(caption->text(), "NEW STACK");
    EXPECT_NEAR(caption->y(), 12, 1); // the 1.5 px underline leaves half a pixel to round
    EXPECT_EQ(card().field()->x(), 16);
    // The card is 340 wide with 16 on either side, which leaves 308 for the field.
    EXPECT_EQ(card().field()->width(), 340 - 32);
    EXPECT_LT(caption->y(), card().field()->y());
    EXPECT_LT(card().field()->geometry().bottom(), hint->y());
    // QRect::bottom() is y + height - 1, so adding 1 gives the true lower edge, 12 above the
    // card's own.
    EXPECT_EQ(hint->geometry().bottom() + 1, popover->height() - 12);
    EXPECT_EQ(card().field()->text(), "Highlights");
    EXPECT_EQ(card().field()->selectedText(), "Highlights");
    EXPECT_EQ(card().field()->font().pixelSize(), 16);
    // Shown above the anchor, pointing at it.
    EXPECT_LT(popover->geometry().bottom(), anchor->mapToGlobal(QPoint(0, 0)).y());
}

TEST_F(CardFixture, ReturnCommitsTheTrimmedTextOrNothing) {
    struct Case {
        QString typed;
        std::optional<QString> expected;
    };
    const Case cases[] = {{"  Set pieces \t", "Set pieces"}, {"   ", std::nullopt}};
    for (const auto& c : cases) {
        // The counter runs on across cards within a test, so it is reset for each case. committed
        // is left alone: the blank case must overwrite "Set pieces" with no value.
        calls = 0;
        open(false);
        card().field()->setText(c.typed);
        QTest::keyClick(card().field(), Qt::Key_Return);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(committed, c.expected);
        EXPECT_FALSE(card().isOpen());
    }
}

TEST_F(CardFixture, EscapeNeverCommits) {
    // Committing on dismissal is switched on, so the test shows that Escape is handled apart from
    // an ordinary close.
    open(true, "note");
    QTest::keyClick(card().field(), Qt::Key_Escape);
    EXPECT_FALSE(card().isOpen());
    EXPECT_EQ(calls, 0);
}

TEST_F(CardFixture, DismissCommitsOnlyWhenAskedTo) {
    open(false, "draft");
    card().popover()->close(); // what a click outside does
    EXPECT_EQ(calls, 0);
    open(true, " kept ");
    card().popover()->close();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(committed, "kept");
}

TEST_F(CardFixture, ANewCardDiscardsTheOpenOne) {
    // The first card would commit if dismissed, yet being replaced must not count as a dismissal.
    open(true, "first");
    QPointer<QWidget> first = card().popover();
    int secondCalls = 0;
    TextCardPopover::Request request;
    request.caption = "Note";
    card().show(anchor, request, [&](std::optional<QString>) { ++secondCalls; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(card().isOpen());
    EXPECT_NE(card().popover(), first);
    // Delivers pending deleteLater() requests now, as the test does not return to an event loop
    // that would do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()); // closed cards do not pile up
    QTest::keyClick(card().field(), Qt::Key_Return);
    EXPECT_EQ(secondCalls, 1);
}

TEST_F(CardFixture, CallbackMayOpenTheNextCardAtOnce) {
    TextCardPopover::Request request;
    request.caption = "Rename";
    bool reopened = false;
    card().show(anchor, request, [&](std::optional<QString>) {
        // Runs while the first card is still handling its Return. The rest of that closing must
        // not take the new card down with it.
        card().show(anchor, request, [&](std::optional<QString>) {});
        reopened = card().isOpen();
    });
    card().field()->setText("x");
    QTest::keyClick(card().field(), Qt::Key_Return);
    EXPECT_TRUE(reopened);
    EXPECT_TRUE(card().isOpen());
}

TEST_F(CardFixture, CardGoesAwayWithItsViewWithoutCommitting) {
    open(true, "unsaved");
    // Deleting a child also removes it from its parent, so the window will not delete it a second
    // time.
    delete anchor;
    anchor = nullptr;
    EXPECT_FALSE(card().isOpen());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(calls, 0);
}

TEST_F(CardFixture, TheCommitMayDeleteTheViewTheCardWasShownBeside) {
    struct Case {
        const char* what;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"Return", [] { QTest::keyClick(card().field(), Qt::Key_Return); }},
        {"click outside", [] { card().popover()->close(); }},
    };
    for (const Case& c : cases) {
        QPointer<QWidget> view = new QWidget(&window);
        view->setGeometry(100, 200, 80, 24);
        view->show();
        // commitsOnDismiss stays at its default, and the "click outside" case counts a commit, so
        // that default has to be true.
        TextCardPopover::Request request;
        request.caption = "Note";
        request.text = "kept";
        int commits = 0;
        card().show(view, request, [&](std::optional<QString> value) {
            ++commits;
            EXPECT_EQ(value, "kept");
            // The view goes in the middle of the commit, so whatever the card does afterwards must
            // not touch it.
            delete view.data();
        });
        QPointer<QWidget> shown = card().popover();
        c.close();
        EXPECT_EQ(commits, 1) << c.what;
        EXPECT_TRUE(view.isNull()) << c.what;
        EXPECT_FALSE(card().isOpen()) << c.what;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull()) << c.what; // closed cards do not pile up
    }
}
