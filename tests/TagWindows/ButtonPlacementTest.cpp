// Where buttons find room on the build canvas: the 2-point clearance, the free-position scan, the
// near-neighbourhood test and the ring searches, on small canvases given as tables.
#include "TagWindows/ButtonPlacement.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

const QSizeF kPlacedSize(80, 32);

ButtonObstacles placementObstaclesAt(const std::vector<QPointF>& origins) {
    std::vector<PlacedButton> buttons;
    for (const QPointF& origin : origins) {
        buttons.push_back({QUuid::createUuid(), QRectF(origin, kPlacedSize)});
    }
    return ButtonObstacles(std::move(buttons));
}

} // namespace

TEST(ButtonPlacement, ClearanceAllowsAGapOfExactlyTwoPoints) {
    const ButtonObstacles one = placementObstaclesAt({{100, 100}});
    const struct {
        const char* what;
        QPointF origin;
        bool free;
    } cases[] = {
        {"2 points to the right", {182, 100}, true},
        {"1.9 points to the right", {181.9, 100}, false},
        {"2 points below", {100, 134}, true},
        {"1 point below", {100, 133}, false},
        {"corner 1 point off diagonally", {181, 133}, false},
        {"corner 2 points off diagonally", {182, 134}, true},
        {"far away", {500, 500}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one.isFree(QRectF(c.origin, kPlacedSize)), c.free) << c.what;
    }
    EXPECT_TRUE(one.isFree(QRectF(QPointF(110, 110), kPlacedSize), {one.buttons()[0].id}))
        << "an ignored button";
}

// The grid is an index only: on random layouts it must answer exactly as testing every button does.
TEST(ButtonPlacement, GridAnswersAsAScanOfEveryButton) {
    QRandomGenerator random(7);
    for (int layout = 0; layout < 20; ++layout) {
        std::vector<PlacedButton> buttons;
        for (int i = 0; i < 60; ++i) {
            const QSizeF size(44 + random.bounded(356), 24 + random.bounded(176));
            buttons.push_back(
                {QUuid::createUuid(),
                 QRectF(QPointF(random.bounded(-200, 2000), random.bounded(-200, 1500)), size)});
        }
        const ButtonObstacles obstacles(buttons, 50);
        for (int probe = 0; probe < 200; ++probe) {
            const QRectF rect(QPointF(random.bounded(-300, 2200), random.bounded(-300, 1700)),
                              QSizeF(10 + random.bounded(300), 10 + random.bounded(200)));
            bool expected = true;
            for (const PlacedButton& button : buttons) {
                if (rect.intersects(button.frame.adjusted(-2, -2, 2, 2))) {
                    expected = false;
                }
            }
            ASSERT_EQ(obstacles.isFree(rect), expected) << layout << "/" << probe;
        }
    }
}

TEST(ButtonPlacement, FreePositionScanPrefersTheVisibleTop) {
    const QSizeF canvas(1000, 1000);
    std::vector<QPointF> fullRow;
    for (double x = 20; x + 80 <= 980; x += 82) {
        fullRow.emplace_back(x, 20);
    }
    const struct {
        const char* what;
        std::vector<QPointF> buttons;
        QRectF visible;
        QSizeF canvas;
        QPointF expected;
    } cases[] = {
        {"empty, scrolled to 300", {}, QRectF(0, 300, 800, 600), canvas, {20, 320}},
        {"beside a button with a gap of 2", {{20, 20}}, QRectF(0, 0, 800, 600), canvas, {102, 20}},
        {"a full first row moves 34 down", fullRow, QRectF(0, 0, 1000, 1000), canvas, {20, 54}},
        {"nothing free: (20, top), clamped", {{20, 20}}, QRectF(0, 0, 90, 60), QSizeF(90, 60), {10, 20}},
        {"a canvas narrower than a button clamps to 0", {}, QRectF(0, 0, 60, 20), QSizeF(60, 20), {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            ButtonPlacement::findAvailablePosition(placementObstaclesAt(c.buttons), c.visible, c.canvas, {}),
            c.expected)
            << c.what;
    }
}

TEST(ButtonPlacement, FreePositionScanOnAGridTriesOnlyGridPoints) {
    const QSizeF canvas(1000, 1000);
    const struct {
        const char* what;
        std::vector<QPointF> buttons;
        QRectF visible;
        QSizeF canvas;
        double grid;
        QPointF expected;
    } cases[] = {
        {"empty: the margin is on the grid of 10", {}, QRectF(0, 0, 800, 600), canvas, 10, {20, 20}},
        {"beside a button: 102 rounds up to 110", {{20, 20}}, QRectF(0, 0, 800, 600), canvas, 10, {110, 20}},
        {"two beside each other keep the grid",
         {{20, 20}, {110, 20}},
         QRectF(0, 0, 800, 600),
         canvas,
         10,
         {200, 20}},
        {"a row taken by a wide button: 54 rounds up to 60",
         {{20, 20}},
         QRectF(0, 0, 100, 600),
         QSizeF(100, 600),
         10,
         {20, 60}},
        {"scrolled to 305: the top rounds up to 330", {}, QRectF(0, 305, 800, 600), canvas, 10, {20, 330}},
        {"a grid of 25: margin 25, column step 100",
         {{25, 25}},
         QRectF(0, 0, 800, 600),
         canvas,
         25,
         {125, 25}},
        {"clamped into a small canvas, then down to the grid",
         {{20, 20}},
         QRectF(0, 0, 95, 60),
         QSizeF(95, 60),
         10,
         {10, 20}},
        {"no grid step: the plain scan", {{20, 20}}, QRectF(0, 0, 800, 600), canvas, 0, {102, 20}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ButtonPlacement::findAvailablePosition(placementObstaclesAt(c.buttons), c.visible, c.canvas,
                                                         {}, c.grid),
                  c.expected)
            << c.what;
    }
}

TEST(ButtonPlacement, ReasonableSpaceLooksAtTheFourNeighboursInsideTheCanvas) {
    const QSizeF canvas(1000, 1000);
    const ButtonObstacles one = placementObstaclesAt({{100, 100}});
    // Taken, but the spot 85 to the right is free.
    EXPECT_TRUE(ButtonPlacement::hasReasonableSpaceForPlacement(one, {110, 100}, kPlacedSize, canvas, {}));
    // Taken, and every neighbour either leaves the canvas or is taken too.
    const ButtonObstacles crowded = placementObstaclesAt({{0, 0}, {85, 0}, {0, 37}});
    EXPECT_FALSE(
        ButtonPlacement::hasReasonableSpaceForPlacement(crowded, {0, 0}, kPlacedSize, QSizeF(165, 69), {}));
}

TEST(ButtonPlacement, RingPointsAndRingSearchOrder) {
    const std::vector<QPointF> ring = ButtonPlacement::ringTestPositions({0, 0}, 10);
    ASSERT_EQ(ring.size(), 8u);
    EXPECT_NEAR(ring[0].x(), 10, 1e-9);
    EXPECT_NEAR(ring[2].y(), 10, 1e-9) << "90° points down the canvas";
    EXPECT_NEAR(ring[1].x(), ring[1].y(), 1e-9);

    // From (120, 60): left 82, then right, then up, then down, then the diagonals.
    const QSizeF size(80, 30);
    const QPointF origin(120, 60);
    const struct {
        const char* what;
        std::vector<QRectF> taken;
        std::optional<QPointF> expected;
    } cases[] = {
        {"left first", {}, QPointF(38, 60)},
        {"then right", {QRectF(38, 60, 80, 30)}, QPointF(202, 60)},
        {"then up", {QRectF(38, 60, 80, 30), QRectF(202, 60, 80, 30)}, QPointF(120, 28)},
        {"then down",
         {QRectF(38, 60, 80, 30), QRectF(202, 60, 80, 30), QRectF(120, 28, 80, 30)},
         QPointF(120, 92)},
        {"then the diagonals",
         {QRectF(38, 60, 80, 30), QRectF(202, 60, 80, 30), QRectF(120, 28, 80, 30), QRectF(120, 92, 80, 30)},
         QPointF(38, 28)},
    };
    for (const auto& c : cases) {
        std::vector<PlacedButton> buttons;
        for (const QRectF& rect : c.taken) {
            buttons.push_back({QUuid::createUuid(), rect});
        }
        EXPECT_EQ(ButtonPlacement::ringSearch(ButtonObstacles(buttons), origin, size, QSizeF(1000, 1000), {}),
                  c.expected)
            << c.what;
    }
    // Ring 2 to the left lies off the canvas and is skipped.
    EXPECT_FALSE(ButtonPlacement::fitsCanvas(QPointF(-44, 60), size, QSizeF(1000, 1000)));
}
