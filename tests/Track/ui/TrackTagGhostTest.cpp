/*
 * Checks how a drag ghost lays out its boxes, draws them and chooses the pieces it shows. Pieces
 * carry times, and pointsPerSecond turns them into boxes, either along a timeline or packed into
 * stacked rows. The image and the widget are both built from that layout, so their sizes are
 * checked against the ghost's.
 */
#include "Track/TrackTagGhost.h"
#include "Track/ui/TrackTagGhostView.h"
#include "Utilities/ui/VerticallyCenteredTextFieldCell.h"

#include <gtest/gtest.h>

using Piece = TrackTagGhost::Piece;

namespace {

Piece piece(const QString& row, double start, double duration, const QString& text = "T") {
    return Piece{text, row, QColor(200, 40, 40), start, duration};
}

std::vector<double> widths(const std::vector<TrackTagGhost::Box>& boxes) {
    std::vector<double> result;
    for (const auto& box : boxes) {
        result.push_back(box.rect.width());
    }
    return result;
}

} // namespace

TEST(TrackTagGhostTest, EmptyGhost) {
    const TrackTagGhost ghost;
    EXPECT_TRUE(ghost.boxes().empty());
    EXPECT_EQ(ghost.size(), QSizeF(0, 0));
    const QImage image = ghost.image(2);
    EXPECT_EQ(image.size(), QSize(2, 2)); // one point at two pixels per point
    EXPECT_EQ(TrackTagGhostView(ghost).size(), QSize(0, 0));
}

TEST(TrackTagGhostTest, TimelineBoxWidthsAndCountBox) {
    TrackTagGhost ghost;
    ghost.pieces = {piece("A", 5, 0), piece("A", 6, 1)};
    ghost.pointsPerSecond = 2;
    // A piece without a duration is 8 wide at any zoom. One second at 2 points per second would be
    // 2 wide and is raised to 4; at 10 points per second it gets its true 10.
    EXPECT_EQ(widths(ghost.boxes()), (std::vector<double>{8, 4}));
    ghost.pointsPerSecond = 10;
    EXPECT_EQ(widths(ghost.boxes()), (std::vector<double>{8, 10}));
    // Places count from the earliest piece: (6 - 5) s × 10 = 10.
    EXPECT_EQ(ghost.boxes()[1].rect.x(), 10);

    ghost.pointsPerSecond = 0;
    ghost.hiddenCount = 12;
    const auto boxes = ghost.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].rect.x(), 0);
    EXPECT_EQ(boxes[2].text, "+12");
    EXPECT_TRUE(boxes[2].isCount);
    // The count box follows the right edge of the widest box, 8, after a gap of 2.
    EXPECT_EQ(boxes[2].rect.x(), 8 + 2);
    EXPECT_EQ(boxes[2].rect.width(), TrackTagGhost::textWidth("+12") + 14);

    const QImage image = ghost.image(1);
    EXPECT_EQ(image.width(), int(ghost.size().width() + 10));
    EXPECT_EQ(image.height(), 30);
    EXPECT_GT(qAlpha(image.pixel(7, 15)), 0); // inside the first box
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);  // the inset stays clear
}

TEST(TrackTagGhostTest, StackedRowsStandTopDown) {
    TrackTagGhost ghost;
    ghost.layout = TrackTagGhost::Layout::stacked;
    ghost.pointsPerSecond = 10;
    ghost.pieces = {piece("A", 9, 1), piece("B", 0, 2), piece("A", 1, 1), piece("C", 3, 0)};
    ghost.hiddenByRow = {{"A", 3}, {"Nobody", 4}};
    const auto boxes = ghost.boxes();
    // Four pieces and one count box: "Nobody" has a hidden count but no piece, so it gets none.
    ASSERT_EQ(boxes.size(), 5u);
    // Boxes come out row by row, not in piece order. Rows are 20 high with a gap of 2, which puts
    // C at 0, B at 22 and A at 44, and makes the whole 3 × 20 + 2 × 2 = 64 high.
    EXPECT_EQ(boxes[0].rect, QRectF(0, 44, 10, 20));
    EXPECT_EQ(boxes[1].rect, QRectF(12, 44, 10, 20)); // packed: times play no part
    EXPECT_EQ(boxes[2].rect.y(), 22);
    EXPECT_EQ(boxes[3].rect.y(), 0);
    EXPECT_EQ(boxes[4].text, "+3");
    EXPECT_EQ(boxes[4].rect.topLeft(), QPointF(24, 44));
    EXPECT_EQ(ghost.size().height(), 64);
}

TEST(TrackTagGhostTest, FittingRules) {
    // Pieces are taken by start time and measured by their end. "second" ends at 61 s, 610 points,
    // beyond 560, and is dropped; "third" ends at 30 points and still gets in after it.
    const auto fitted = TrackTagGhost::fittedInTime(
        {piece("A", 2, 1, "third"), piece("A", 0, 10, "first"), piece("A", 1, 60, "second")}, 10, 560);
    ASSERT_EQ(fitted.size(), 2u);
    EXPECT_EQ(fitted[0].text, "first");
    EXPECT_EQ(fitted[1].text, "third");
    // The first piece is kept even when it is too long, so the ghost is not left empty.
    EXPECT_EQ(TrackTagGhost::fittedInTime({piece("A", 0, 1000)}, 10, 5).size(), 1u);
    const auto ties = TrackTagGhost::fittedInTime({piece("A", 1, 1, "x"), piece("A", 1, 1, "y")}, 1, 560);
    // Equal starts keep the order they came in.
    EXPECT_EQ(ties[1].text, "y");

    const auto rows = TrackTagGhost::fittedPerRow(
        {piece("A", 0, 5), piece("B", 0, 5), piece("A", 1, 5), piece("A", 2, 5), piece("B", 3, 5)}, 10, 1);
    EXPECT_EQ(rows.shown.size(), 2u);
    // One piece per row is shown and the others are counted: A has three and hides 2, B has two
    // and hides 1.
    EXPECT_EQ(rows.hidden, (QHash<QString, int>{{"A", 2}, {"B", 1}}));
}

TEST(TrackTagGhostTest, CaptionsThatDoNotFitAreLeftOut) {
    TrackTagGhost ghost;
    ghost.pointsPerSecond = 10;
    ghost.pieces = {piece("A", 0, 0.1, "A caption far too wide"), piece("A", 1, 20, "Fits")};
    const TrackTagGhostView view(ghost);
    const auto labels = view.findChildren<VerticallyCenteredTextFieldCell*>();
    ASSERT_EQ(labels.size(), 2);
    // The label is still made, just without text, so labels and boxes keep matching by index.
    EXPECT_TRUE(labels[0]->text().isEmpty());
    EXPECT_EQ(labels[1]->text(), "Fits");
    EXPECT_EQ(view.size(), ghost.size().toSize());
}
