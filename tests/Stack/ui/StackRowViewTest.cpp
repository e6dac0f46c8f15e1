#include "Stack/ui/StackRowView.h"

#include "Utilities/AppColors.h"
#include "Utilities/ColorShades.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

QColor rowViewPixel(QWidget& row, QPoint point) {
    const QImage image = row.grab().toImage();
    return image.pixelColor(point * image.devicePixelRatio());
}

bool rowViewColoursClose(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1;
}

// The expected fills worked out by hand: lighterShade(c) = c × 0.8 + 0.08 per channel, and the
// unselected fill moves that 22 % of the way to the surface grey.
TEST(StackRowViewTest, DrawsItsColourForItsSelection) {
    const QColor red = QColor::fromRgbF(1, 0, 0);
    const QColor shade = QColor::fromRgbF(0.88f, 0.08f, 0.08f);
    const QColor surface = AppColors::surface();
    const auto towardSurface = [&](double channel, double surfaceChannel) {
        return channel + (surfaceChannel - channel) * 0.22;
    };
    const QColor blended = QColor::fromRgbF(float(towardSurface(shade.redF(), surface.redF())),
                                            float(towardSurface(shade.greenF(), surface.greenF())),
                                            float(towardSurface(shade.blueF(), surface.blueF())));
    struct Case {
        std::optional<QColor> colour;
        bool selected;
        QColor expected;
    };
    const Case cases[] = {
        {std::nullopt, false, surface},
        {std::nullopt, true, surface},
        {red, true, shade},
        {red, false, blended},
    };
    StackRowView row(QUuid::createUuid(), "Passes");
    row.resize(300, StackRowView::kRowHeight);
    for (const Case& c : cases) {
        row.setRowColor(c.colour);
        row.setRowSelected(c.selected);
        EXPECT_TRUE(rowViewColoursClose(row.fillColor(), c.expected)) << row.fillColor().name().toStdString();
        EXPECT_TRUE(rowViewColoursClose(rowViewPixel(row, QPoint(150, 10)), c.expected));
    }
    // The hairline along the bottom is drawn over the fill.
    EXPECT_EQ(row.rowSeparator()->geometry(), QRect(0, 23, 300, 1));
    EXPECT_EQ(row.clipContainer()->geometry(), row.rect());
}

TEST(StackRowViewTest, PlainClickOnEmptySpaceReportsAndAClickOnAClipDoesNot) {
    QWidget window;
    auto* row = new StackRowView(QUuid::createUuid(), "Passes", &window);
    row->setGeometry(0, 0, 400, StackRowView::kRowHeight);
    auto* clip = new QWidget(row->clipContainer()); // a stand-in clip that leaves presses alone
    clip->setGeometry(100, 2, 60, 20);
    window.resize(400, 100);
    window.show();
    int emptyClicks = 0;
    int rectStarts = 0;
    row->onEmptySpaceClicked = [&] { ++emptyClicks; };
    row->onRectSelectionStarted = [&](QPointF) { ++rectStarts; };
    QTest::mouseClick(row->clipContainer(), Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(emptyClicks, 1);
    QTest::mouseClick(clip, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(clip, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
    EXPECT_EQ(emptyClicks, 1);
    EXPECT_EQ(rectStarts, 0);
    EXPECT_FALSE(row->isRectSelecting());
}

TEST(StackRowViewTest, ShiftPressDrivesARectangleSelectionInWindowCoordinates) {
    QWidget window;
    auto* row = new StackRowView(QUuid::createUuid(), "Passes", &window);
    row->setGeometry(20, 48, 400, StackRowView::kRowHeight); // the third row of a pane at x 20
    window.resize(500, 200);
    window.show();
    QStringList events;
    std::vector<QPointF> points;
    row->onEmptySpaceClicked = [&] { events << "empty"; };
    row->onRectSelectionStarted = [&](QPointF p) {
        events << "start";
        points.push_back(p);
    };
    row->onRectSelectionDragged = [&](QPointF p) {
        events << "drag";
        points.push_back(p);
    };
    row->onRectSelectionEnded = [&](QPointF p) {
        events << "end";
        points.push_back(p);
    };
    const Qt::KeyboardModifiers shiftCommand = Qt::ShiftModifier | Qt::ControlModifier;
    QTest::mousePress(row, Qt::LeftButton, shiftCommand, QPoint(30, 5));
    EXPECT_TRUE(row->isRectSelecting());
    for (const QPoint p : {QPoint(60, 10), QPoint(90, 40)}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), row->mapTo(&window, QPointF(p)),
                         row->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton, shiftCommand);
        QApplication::sendEvent(row, &move);
    }
    QTest::mouseRelease(row, Qt::LeftButton, shiftCommand, QPoint(90, 40));
    EXPECT_EQ(events, (QStringList{"start", "drag", "drag", "end"}));
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], QPointF(50, 53));
    EXPECT_EQ(points[1], QPointF(80, 58));
    EXPECT_EQ(points[3], QPointF(110, 88));
    EXPECT_FALSE(row->isRectSelecting());
    // Moves and releases after the selection ended report nothing.
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(90, 40));
    EXPECT_EQ(events.size(), 4);
}

} // namespace
