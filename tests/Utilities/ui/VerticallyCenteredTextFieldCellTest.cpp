/*
 * Tests a text cell that centres one line vertically and can be edited in place. The fixture shows
 * a 160 by 40 cell with white 11-pixel text, so positions can be checked both from titleRect and
 * from the pixels drawn. Editing runs through a field editor laid over the title: Return commits
 * the text, Escape drops it, and each outcome has its own callback.
 */
#include "Utilities/ui/VerticallyCenteredTextFieldCell.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

class TextCellTest : public ::testing::Test {
protected:
    TextCellTest() {
        QFont font = cell.font();
        font.setPixelSize(11);
        cell.setFont(font);
        cell.setTextColor(Qt::white);
        cell.resize(160, 40);
        cell.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&cell));
    }

    // The first and last rows holding text pixels (bright on the dark test background).
    std::pair<int, int> inkRows() {
        // Needs a dark background set beforehand, since any pixel lighter than 128 counts as text.
        // One such pixel settles a row, and with none at all the result is -1 for both rows.
        const QImage image = cell.grab().toImage();
        int first = -1, last = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).lightness() > 128) {
                    first = first < 0 ? y : first;
                    last = y;
                    break;
                }
            }
        }
        return {first, last};
    }

    VerticallyCenteredTextFieldCell cell{QStringLiteral("Shot on goal")};
};

TEST_F(TextCellTest, TheLineSitsInTheVerticalMiddle) {
    // In a cell 40 high the middle is at 20. An inset of 2 on each side leaves 160 - 4 = 156 for
    // the width.
    const QRect title = cell.titleRect(cell.rect());
    EXPECT_EQ(title.height(), cell.fontMetrics().height());
    EXPECT_NEAR(title.center().y(), 20, 1);
    EXPECT_EQ(title.left(), 2);
    EXPECT_EQ(title.width(), 156);

    cell.setDrawsBackground(true);
    cell.setBackgroundColor(Qt::black);
    const auto [top, bottom] = inkRows();
    ASSERT_GE(top, 0) << "no text was drawn";
    // The tolerance is wide because the letters do not fill the line box evenly: tall letters and
    // the tail of the g reach different distances from its middle.
    EXPECT_NEAR((top + bottom) / 2.0, 20.0, 4.0);
}

TEST_F(TextCellTest, BackgroundOnlyWhenAsked) {
    cell.setBackgroundColor(Qt::blue);
    EXPECT_NE(cell.grab().toImage().pixelColor(1, 1), QColor(Qt::blue));
    cell.setDrawsBackground(true);
    EXPECT_EQ(cell.grab().toImage().pixelColor(1, 1), QColor(Qt::blue));
}

TEST_F(TextCellTest, AClickEditsInPlaceOnlyWhenEditable) {
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(cell.isEditing());

    cell.setEditable(true);
    QString committed;
    cell.onEditingFinished = [&](const QString& text) { committed = text; };
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(cell.isEditing());
    EXPECT_EQ(cell.fieldEditor()->geometry(), cell.titleRect(cell.rect())); // no jump
    EXPECT_EQ(cell.fieldEditor()->text(), "Shot on goal");
    // Typing replaces the old text as a whole, so a click must open the editor with everything
    // selected; otherwise the commit would hold a mixture of both texts.
    QTest::keyClicks(cell.fieldEditor(), "Pass");
    QTest::keyClick(cell.fieldEditor(), Qt::Key_Return);
    EXPECT_FALSE(cell.isEditing());
    EXPECT_EQ(committed, "Pass");
    EXPECT_EQ(cell.text(), "Pass");
}

TEST_F(TextCellTest, EscapeRestoresTheText) {
    cell.setEditable(true);
    bool cancelled = false;
    bool committed = false;
    cell.onEditingCancelled = [&] { cancelled = true; };
    cell.onEditingFinished = [&](const QString&) { committed = true; };
    // selectText opens the editor by itself, without a click, and selects 4 characters from
    // position 0. Typing then changes only the editor, which is why Escape can bring the old text
    // back.
    cell.selectText(0, 4);
    ASSERT_TRUE(cell.isEditing());
    EXPECT_EQ(cell.fieldEditor()->selectedText(), "Shot");
    QTest::keyClicks(cell.fieldEditor(), "Pass");
    QTest::keyClick(cell.fieldEditor(), Qt::Key_Escape);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(committed);
    EXPECT_EQ(cell.text(), "Shot on goal");
}

// The focused editor outlives the cell's own members while QWidget tears the cell down: the focus it
// loses then must reach neither them nor the callbacks.
TEST(TextCell, ACellDestroyedWhileEditingReportsNothing) {
    auto* cell = new VerticallyCenteredTextFieldCell(QStringLiteral("Shot on goal"));
    cell->setEditable(true);
    cell->resize(160, 40);
    cell->show();
    // Only an active window gives its editor keyboard focus. Without that the deletion below would
    // cause no loss of focus and the test would prove nothing.
    cell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cell));
    bool reported = false;
    cell->onEditingFinished = [&](const QString&) { reported = true; };
    cell->onEditingCancelled = [&] { reported = true; };
    cell->beginEditing();
    ASSERT_TRUE(cell->fieldEditor()->hasFocus());
    QTest::keyClicks(cell->fieldEditor(), "Pass");
    delete cell;
    EXPECT_FALSE(reported);
}
