// The panel's mode toggle as it is drawn: the selection block under the chosen segment and its slide
// to a newly chosen one, the title under the pointer, the dimmed look and deafness of a disabled
// toggle, and a click on the chosen segment that does nothing.

#include "Recording/ui/ModeToggleControl.h"
#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// How much brighter than the track a point of the toggle is drawn (0–255, the brightest channel).
int lightness(const QImage& image, QPointF point) {
    const QColor colour = image.pixelColor(point.toPoint());
    return std::max({colour.red(), colour.green(), colour.blue()});
}

// The brightest point of a segment's title.
int titleBrightness(const QImage& image, const QRectF& segment) {
    int brightest = 0;
    const QRect area = segment.adjusted(4, 9, -4, -9).toRect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            brightest = std::max(brightest, lightness(image, QPointF(x, y)));
    return brightest;
}

class ModeToggleControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.setFixedSize(360, 60);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, QColor(30, 30, 30));
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        toggle = new ModeToggleControl({"Camera", "Stream Link", "Saved Feeds"}, 320, &host);
        toggle->move(20, 15);
        toggle->onChange = [this] { ++changes; };
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    QImage picture() const { return toggle->grab().toImage(); }
    // A point of segment `index` inside the selection block's band, clear of its title.
    QPointF blockPoint(int index) const {
        const QRectF segment = toggle->segmentRect(index);
        return {segment.center().x(), ModeToggleControl::kInset + 3.0};
    }
    void hover(QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, toggle->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(toggle, &move);
    }

    QWidget host;
    ModeToggleControl* toggle = nullptr;
    int changes = 0;
};

} // namespace

TEST_F(ModeToggleControlTest, TheSelectionBlockLiesUnderTheChosenSegmentAndSlidesToANewOne) {
    // Three titles over 320 points: segments of (320 − 6) / 3, a block 24 high.
    EXPECT_DOUBLE_EQ(toggle->segmentRect(1).width(), (320 - 6) / 3.0);
    EXPECT_EQ(toggle->selectionRect(), QRectF(3, 3, (320 - 6) / 3.0, 24));
    QImage image = picture();
    EXPECT_GT(lightness(image, blockPoint(0)), lightness(image, blockPoint(1)) + 15);
    EXPECT_EQ(lightness(image, blockPoint(1)), lightness(image, blockPoint(2)));
    EXPECT_TRUE(toggle->isTitleBold(0));
    EXPECT_EQ(toggle->titleColor(0), SystemColors::label());
    EXPECT_EQ(toggle->titleColor(2), SystemColors::secondaryLabel());

    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(2).center().toPoint());
    EXPECT_EQ(toggle->selectedIndex(), 2);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(toggle->isSliding());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toggle->isSliding(); }, 3000));
    image = picture();
    EXPECT_GT(lightness(image, blockPoint(2)), lightness(image, blockPoint(0)) + 15);
    EXPECT_TRUE(toggle->isTitleBold(2));
    EXPECT_FALSE(toggle->isTitleBold(0));

    // The chosen segment again: no call, no slide.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(2).center().toPoint());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(toggle->isSliding());

    // Chosen from code: no call; a press on one segment released on another is no click.
    toggle->select(1, false);
    EXPECT_EQ(toggle->selectionRect().x(), toggle->segmentRect(1).x());
    toggle->select(3, false);
    EXPECT_EQ(toggle->selectedIndex(), 1);
    QTest::mousePress(toggle, Qt::LeftButton, {}, toggle->segmentRect(0).center().toPoint());
    QTest::mouseRelease(toggle, Qt::LeftButton, {}, toggle->segmentRect(2).center().toPoint());
    EXPECT_EQ(toggle->selectedIndex(), 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(ModeToggleControlTest, TheTitleUnderThePointerBrightensUntilItLeaves) {
    const QRectF segment = toggle->segmentRect(2);
    const int resting = titleBrightness(picture(), segment);
    hover(segment.center());
    EXPECT_EQ(toggle->hoveredIndex(), 2);
    EXPECT_EQ(toggle->titleColor(2), SystemColors::label());
    EXPECT_GT(titleBrightness(picture(), segment), resting + 20);
    hover(toggle->segmentRect(1).center());
    EXPECT_EQ(toggle->hoveredIndex(), 1);
    EXPECT_EQ(titleBrightness(picture(), segment), resting);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(toggle, &leave);
    EXPECT_FALSE(toggle->hoveredIndex());
    // The chosen title keeps the label colour throughout.
    EXPECT_EQ(toggle->titleColor(0), SystemColors::label());
}

TEST_F(ModeToggleControlTest, ADisabledToggleIsDimmedAndIgnoresClicks) {
    const QImage enabled = picture();
    toggle->setEnabled(false);
    const QImage disabled = picture();
    const int background = lightness(host.grab().toImage(), QPointF(5, 5));
    const int enabledBlock = lightness(enabled, blockPoint(0)) - background;
    const int disabledBlock = lightness(disabled, blockPoint(0)) - background;
    // 45 % of the drawing shows over what lies behind.
    EXPECT_NEAR(disabledBlock, enabledBlock * ModeToggleControl::kDisabledOpacity, 4);
    EXPECT_LT(titleBrightness(disabled, toggle->segmentRect(0)),
              titleBrightness(enabled, toggle->segmentRect(0)));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(1).center().toPoint());
    EXPECT_EQ(toggle->selectedIndex(), 0);
    EXPECT_EQ(changes, 0);
    toggle->setEnabled(true);
    EXPECT_EQ(picture(), enabled);
}
