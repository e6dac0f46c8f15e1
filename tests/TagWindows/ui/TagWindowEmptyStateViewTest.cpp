#include "TagWindows/ui/TagWindowEmptyStateView.h"

#include <QCoreApplication>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

// A shown view that has passed its first turn, sized `width` × `height`.
struct ShownView {
    TagWindowEmptyStateView view;
    explicit ShownView(int width, int height) {
        view.resize(width, height);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        settle();
    }
    double blockHeight() const { return view.fullContainerFrame().height(); }
};

} // namespace

TEST(TagWindowEmptyStateView, StaysFullUntilItHasBeenShownForOneTurn) {
    TagWindowEmptyStateView view;
    view.resize(300, 60);
    EXPECT_FALSE(view.isCompact());
    view.show();
    EXPECT_FALSE(view.isCompact()); // the first decision waits a turn
    settle();
    EXPECT_TRUE(view.isReadyForCompactCheck());
    EXPECT_TRUE(view.isCompact());
}

// Compact once the block lacks 8 px of height; full again only with 30 px to spare.
TEST(TagWindowEmptyStateView, SwitchesWithHysteresisOnHeight) {
    ShownView shown(500, 600);
    ASSERT_FALSE(shown.view.isCompact());
    const int block = int(std::ceil(shown.blockHeight()));
    ASSERT_GT(block, 100);

    shown.view.resize(500, block + 8);
    EXPECT_FALSE(shown.view.isCompact());
    shown.view.resize(500, block + 7);
    EXPECT_TRUE(shown.view.isCompact());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.view.compactIconAlpha() == 1.0; }, 2000));
    EXPECT_EQ(shown.view.fullContainerAlpha(), 0.0);

    shown.view.resize(500, block + 29);
    EXPECT_TRUE(shown.view.isCompact());
    shown.view.resize(500, block + 30);
    EXPECT_FALSE(shown.view.isCompact());
}

TEST(TagWindowEmptyStateView, TitleCutByMoreThanOnePointSwitchesToCompact) {
    ShownView shown(600, 600);
    const double natural = shown.view.primaryLabelIntrinsicWidth();
    // The title is as wide as the block less 40; the block is 0.8 of the view.
    const auto viewWidthForTitle = [](double title) { return int(std::ceil((title + 40) / 0.8)); };
    shown.view.resize(viewWidthForTitle(natural - 1), 600);
    EXPECT_FALSE(shown.view.isCompact()) << shown.view.primaryLabelFrame().width() << " " << natural;
    shown.view.resize(viewWidthForTitle(natural - 3), 600);
    EXPECT_TRUE(shown.view.isCompact());
}

TEST(TagWindowEmptyStateView, OnlyTheIconOfTheCurrentStateTakesClicks) {
    ShownView shown(500, 600);
    int clicks = 0;
    shown.view.onIconClicked = [&] { ++clicks; };
    const QPoint centre = shown.view.rect().center();
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, centre);
    EXPECT_EQ(clicks, 0); // the centre of the full block is text, not the icon
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, shown.view.iconFrame().center().toPoint());
    EXPECT_EQ(clicks, 1);

    shown.view.resize(500, 100);
    ASSERT_TRUE(shown.view.isCompact());
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, shown.view.rect().center());
    EXPECT_EQ(clicks, 2);
}

TEST(TagWindowEmptyStateView, HoverTintsTheIconAndShowsThePointingHand) {
    ShownView shown(500, 600);
    QTest::mouseMove(&shown.view, shown.view.iconFrame().center().toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.view.isIconHovered(false); }, 1000));
    EXPECT_EQ(shown.view.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&shown.view, QPoint(2, 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.view.isIconHovered(false); }, 1000));
    EXPECT_EQ(shown.view.cursor().shape(), Qt::ArrowCursor);
}

// Each fade deletes itself when it ends; the next fade starts after it is gone (the view must not
// stop a deleted one).
TEST(TagWindowEmptyStateView, HidingFadesOutThenHidesAndCallsBack) {
    ShownView shown(500, 600);
    const auto animations = [&] { return shown.view.findChildren<QVariantAnimation*>().size(); };
    const qsizetype idle = animations();
    bool done = false;
    shown.view.hideWithAnimation([&] { done = true; });
    EXPECT_TRUE(shown.view.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return done && animations() == idle; }, 2000));
    EXPECT_TRUE(shown.view.isHidden());

    shown.view.showWithAnimation();
    EXPECT_TRUE(shown.view.isVisible());
    EXPECT_EQ(animations(), idle + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return animations() == idle; }, 2000));

    done = false;
    shown.view.hideWithAnimation([&] { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    EXPECT_TRUE(shown.view.isHidden());
}
