// The sheet that arranges the play order of several videos.
#include "App/VideoReorderViewController.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Three one-letter names in a known order, so that an arrangement can be compared as a short list
// of letters.
QList<QUrl> abc() {
    return {QUrl::fromLocalFile("/videos/A.mp4"), QUrl::fromLocalFile("/videos/B.mp4"),
            QUrl::fromLocalFile("/videos/C.mp4")};
}

// Reduces each URL to the first letter of its file name: /videos/B.mp4 becomes "B".
QStringList names(const QList<QUrl>& urls) {
    QStringList result;
    for (const QUrl& url : urls)
        result << url.fileName().left(1);
    return result;
}

// Puts free text under the sheet's own drag type, so that a refusal is due to the text and not to
// the type.
std::unique_ptr<QMimeData> rowData(const QByteArray& text) {
    auto data = std::make_unique<QMimeData>();
    data->setData(VideoReorderViewController::dragType(), text);
    return data;
}

} // namespace

// A target is a gap, counted 0 to 3 before the dragged row is taken out. Moving A from row 0 to
// gap 2 therefore lands it at index 1, giving B, A, C. The gaps just above and just below the
// dragged row leave the order alone, and acceptDrop still answers true for them.
TEST(VideoReorderSheet, DropsBetweenRowsMoveTheDraggedVideo) {
    struct Case {
        int source;
        int target;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {0, 2, {"B", "A", "C"}}, // A into the gap between B and C
        {2, 0, {"C", "A", "B"}}, // C to the top
        {0, 3, {"B", "C", "A"}}, // A to the end
        {1, 1, {"A", "B", "C"}}, // onto its own gap
        {1, 2, {"A", "B", "C"}}, // into the gap just below it
    };
    for (const Case& c : cases) {
        // An accepted drop rearranges the sheet's list, so each case starts from a new sheet.
        VideoReorderViewController sheet(abc());
        const std::unique_ptr<QMimeData> dragged(sheet.pasteboardWriter(c.source));
        EXPECT_TRUE(sheet.acceptDrop(dragged.get(), c.target)) << c.source << " -> " << c.target;
        EXPECT_EQ(names(sheet.urls()), c.expected) << c.source << " -> " << c.target;
    }
}

TEST(VideoReorderSheet, RefusesDropsThatNameNoRowOfItsList) {
    // Row 3 is one past the last of three rows; the others are negative, not a number and empty.
    // None may change the order.
    for (const QByteArray& text : {QByteArray("3"), QByteArray("-1"), QByteArray("two"), QByteArray("")}) {
        VideoReorderViewController sheet(abc());
        EXPECT_FALSE(sheet.acceptDrop(rowData(text).get(), 0)) << text.constData();
        EXPECT_EQ(names(sheet.urls()), (QStringList{"A", "B", "C"}));
    }
    VideoReorderViewController sheet(abc());
    QMimeData plainText;
    plainText.setText("0");
    EXPECT_FALSE(sheet.acceptDrop(&plainText, 2)) << "another type";
    EXPECT_FALSE(VideoReorderViewController::validateDrop(true)) << "onto a row";
    EXPECT_TRUE(VideoReorderViewController::validateDrop(false));

    // A drag that did not start in the sheet's own table is refused by the table.
    const std::unique_ptr<QMimeData> foreign(sheet.pasteboardWriter(0));
    // The payload here is a valid one from the sheet, so only the origin can cause the refusal: an
    // event sent by hand, with no drag under way, has no source widget.
    QDropEvent drop(QPointF(10, 30), Qt::MoveAction, foreign.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet.tableView()->viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(names(sheet.urls()), (QStringList{"A", "B", "C"}));
}

// The number belongs to the position and not to the video. After C moves to the top the order is
// C, A, B, so B is shown as 3 and C as 1.
TEST(VideoReorderSheet, RowsAreNumberedInTheCurrentOrder) {
    VideoReorderViewController sheet(abc());
    EXPECT_EQ(sheet.rowText(0), QStringLiteral("1.  A.mp4"));
    const std::unique_ptr<QMimeData> dragged(sheet.pasteboardWriter(2));
    ASSERT_TRUE(sheet.acceptDrop(dragged.get(), 0));
    EXPECT_EQ(sheet.rowText(0), QStringLiteral("1.  C.mp4"));
    EXPECT_EQ(sheet.rowText(2), QStringLiteral("3.  B.mp4"));
    EXPECT_EQ(sheet.tableView()->model()->data(sheet.tableView()->model()->index(1, 0)).toString(),
              QStringLiteral("2.  A.mp4"));
}

TEST(VideoReorderSheet, ReturnConfirmsAndEscapeCancelsExactlyOnce) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QWidget parent;
        // The parent owns the sheet. The sheet is still used after the key has closed it, so
        // closing must hide it without deleting it at once.
        auto* sheet = new VideoReorderViewController(abc(), &parent);
        int completions = 0;
        int cancels = 0;
        QList<QUrl> handed;
        sheet->onComplete = [&](const QList<QUrl>& urls) {
            ++completions;
            handed = urls;
        };
        sheet->onCancel = [&] { ++cancels; };
        sheet->show();
        QTest::keyClick(sheet, key);
        sheet->confirm(); // a second close calls nothing more
        sheet->cancel();
        if (key == Qt::Key_Return) {
            EXPECT_EQ(completions, 1);
            EXPECT_EQ(cancels, 0);
            EXPECT_EQ(handed, abc()) << "no drag: the initial order";
        } else {
            EXPECT_EQ(completions, 0);
            EXPECT_EQ(cancels, 1);
        }
        EXPECT_FALSE(sheet->isVisible());
    }
}
