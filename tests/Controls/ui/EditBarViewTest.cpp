#include "Controls/ui/EditBarView.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/HorizontalStackView.h"
#include "TestEvents.h"

#include <gtest/gtest.h>

namespace {

QWidget* fixedWidthView(int width) {
    auto* view = new QWidget;
    view->setFixedSize(width, 20);
    return view;
}

// A trailing accessory: the bar gives it its nominal width.
QWidget* accessory() {
    auto* view = new QWidget;
    view->setMinimumHeight(20);
    return view;
}

// A bar in a window with a 300 px button row, a close button, a zoom group of nominal width 80
// and a search field of 140, installed in the order hosts keep.
struct BarFixture : ::testing::Test {
    BarFixture() {
        window.resize(800, 100);
        bar = new EditBarView(&window);
        bar->buttonStack()->addArrangedSubview(fixedWidthView(300));
        bar->setupCloseButton();
        primary = accessory();
        secondary = accessory();
        bar->setTrailingView(primary, 80);
        bar->setSecondaryTrailingView(secondary, 140);
        bar->onLayout = [this] { ++layouts; };
        window.show();
    }
    void resizeBar(int width) { bar->setGeometry(0, 0, width, EditBarView::kBarHeight); }

    QWidget window;
    EditBarView* bar = nullptr;
    QWidget* primary = nullptr;
    QWidget* secondary = nullptr;
    int layouts = 0;
};

} // namespace

TEST_F(BarFixture, TrailingViewsDropOutAsTheBarNarrows) {
    struct Case {
        int width;
        bool secondaryShown;
        bool primaryShown;
    };
    // A = W − (300 + 8) − 49 − 8: 600 → 235 (both), 500 → 135 < 140 (both go; the primary never shows
    // without the secondary); widening brings them back. A trailing view shows only where it fits
    // whole: the secondary needs A ≥ 140 (W ≥ 505), the primary A ≥ 140 + 8 + 80 (W ≥ 593).
    const Case cases[] = {{600, true, true},   {500, false, false}, {400, false, false},
                          {500, false, false}, {600, true, true},   {593, true, true},
                          {592, true, false},  {505, true, false},  {504, false, false}};
    for (const auto& c : cases) {
        resizeBar(c.width);
        EXPECT_EQ(!secondary->isHidden(), c.secondaryShown) << c.width;
        EXPECT_EQ(!primary->isHidden(), c.primaryShown) << c.width;
        // The row is never cut short under a trailing view.
        EXPECT_EQ(bar->buttonStack()->width(), 300) << c.width;
        for (const QWidget* trailing : {primary, secondary}) {
            if (!trailing->isHidden()) {
                EXPECT_LT(bar->buttonStack()->geometry().right(), trailing->x()) << c.width;
            }
        }
    }
}

TEST_F(BarFixture, OrderFromTheRightEdge) {
    resizeBar(600);
    const QRect close = bar->closeButton()->geometry();
    EXPECT_EQ(close, QRect(600 - 8 - 28, 3, 28, 28));
    EXPECT_EQ(bar->closeSeparator()->geometry(), QRect(close.x() - 6 - 1, 9, 1, 16));
    EXPECT_EQ(secondary->geometry().right() + 1, bar->closeSeparator()->x() - 6);
    EXPECT_EQ(secondary->width(), 140);
    EXPECT_EQ(primary->geometry().right() + 1, secondary->x() - 8);
    EXPECT_EQ(primary->width(), 80);
    EXPECT_EQ(bar->buttonStack()->x(), 8);
    EXPECT_EQ(bar->bottomBorder()->geometry(), QRect(0, 33, 600, 1));
    EXPECT_EQ(bar->closeAreaReservedWidth(), 49);
    EXPECT_GT(layouts, 0);
}

TEST_F(BarFixture, FoldedActionGroupKeepsBothTrailingViewsHidden) {
    resizeBar(1000);
    bar->setActionGroupFolded(true);
    EXPECT_TRUE(secondary->isHidden());
    EXPECT_TRUE(primary->isHidden());
    resizeBar(1200);
    EXPECT_TRUE(secondary->isHidden());
    bar->setActionGroupFolded(false);
    EXPECT_FALSE(secondary->isHidden());
    EXPECT_FALSE(primary->isHidden());
}

TEST_F(BarFixture, ZeroWidthChangesNothing) {
    resizeBar(400);
    ASSERT_TRUE(primary->isHidden());
    bar->resize(0, EditBarView::kBarHeight);
    EXPECT_TRUE(primary->isHidden());
    EXPECT_FALSE(bar->boundsCanDecideFold());
    resizeBar(400);
    EXPECT_TRUE(bar->boundsCanDecideFold());
    bar->hide();
    EXPECT_FALSE(bar->boundsCanDecideFold());
}

TEST_F(BarFixture, CloseButtonCallsOnClose) {
    int closes = 0;
    bar->onClose = [&] { ++closes; };
    TestEvents::click(bar->closeButton(), {10, 10});
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(bar->closeButton()->tooltipText(), "Close");
}

TEST(EditBarView, SeparatorsSpacingAndWidths) {
    EditBarView bar;
    HorizontalStackView* row = bar.buttonStack();
    auto* first = new EditBarButton("xmark.circle", "A");
    auto* second = new EditBarButton("xmark.circle", "B");
    row->addArrangedSubview(first);
    row->addArrangedSubview(second);
    QWidget* separator = bar.addSeparator();
    auto* third = new EditBarButton("xmark.circle", "C");
    row->addArrangedSubview(third);
    EXPECT_EQ(separator->size(), QSize(1, 16));
    // 28 + 2 + 28 + 6 + 1 + 6 + 28
    EXPECT_EQ(bar.visibleButtonStackWidth(), 99);
    // A hidden button takes no room; the separator's gaps stay.
    second->hide();
    EXPECT_EQ(bar.visibleButtonStackWidth(), 28 + 2 + 1 + 6 + 28);
    // The natural width counts hidden views too, apart from the excluded ones; a nested row
    // counts with its own natural width.
    auto* nested = new HorizontalStackView;
    nested->setSpacing(4);
    nested->addArrangedSubview(fixedWidthView(10));
    nested->addArrangedSubview(fixedWidthView(10));
    row->addArrangedSubview(nested);
    EXPECT_EQ(EditBarView::naturalWidth(row), 99 + 2 + 24);
    EXPECT_EQ(EditBarView::naturalWidth(row, {third}), 28 + 2 + 28 + 6 + 1 + 6 + 24);
    EXPECT_EQ(bar.closeAreaReservedWidth(), 0);
}

TEST(EditBarView, WithoutCloseButtonTheSearchFieldSitsAtTheEdge) {
    QWidget window;
    auto* bar = new EditBarView(&window);
    auto* search = accessory();
    bar->setSecondaryTrailingView(search, 140);
    window.show();
    bar->setGeometry(0, 0, 400, EditBarView::kBarHeight);
    EXPECT_FALSE(search->isHidden());
    EXPECT_EQ(search->geometry().right() + 1, 400 - 8);
}
