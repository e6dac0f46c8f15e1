#include "Stack/ui/StackEmptyStateView.h"

#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Mode = StackEmptyStateView::Mode;

void emptyStateEnter(QWidget* widget) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(widget, &enter);
}

void emptyStateLeave(QWidget* widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

TEST(StackEmptyStateViewTest, EachModeShowsItsTextsIconAndBackButtons) {
    const struct {
        Mode mode;
        const char* primary;
        const char* secondary;
        const char* instruction;
        const char* symbol;
        const char* description;
        bool back;
    } cases[] = {
        {Mode::noVideo, "No Video Loaded", "Load a video before stacking clips for comparison.",
         "Waiting for video...", "square.3.stack.3d", "Stack", false},
        {Mode::emptyStack, "Stack", "Select a tag on Track and press = to add it here.",
         "Press ] to insert a stop frame at playhead", "square.3.stack.3d", "Stack", false},
        {Mode::newStackBack, "Stack", "This stack is empty. Add a clip from Track to start building it.",
         "Click the arrow above to return to your previous stack", "arrow.uturn.left.circle",
         "Go back to previous stack", true},
    };
    StackEmptyStateView view;
    view.resize(600, 400);
    view.show();
    EXPECT_EQ(view.mode(), Mode::noVideo);
    for (const auto& c : cases) {
        view.update(c.mode);
        EXPECT_EQ(view.mode(), c.mode);
        EXPECT_EQ(view.primaryLabel()->text(), c.primary);
        EXPECT_EQ(view.secondaryLabel()->text(), c.secondary);
        EXPECT_EQ(view.menuInstructionLabel()->text(), c.instruction);
        for (StackEmptyStateView::Icon* icon : {view.iconView(), view.compactIconView()}) {
            EXPECT_EQ(icon->symbolName, c.symbol);
            EXPECT_EQ(icon->accessibleName(), c.description);
            EXPECT_EQ(icon->backButton()->isVisibleTo(&view), c.back);
        }
    }
}

TEST(StackEmptyStateViewTest, OnlyTheBackModeLightsTheIconAndCallsBack) {
    StackEmptyStateView view;
    view.resize(600, 400);
    view.show();
    int backs = 0;
    view.onBackClicked = [&] { ++backs; };
    const QColor resting = SystemColors::color(SystemColors::Name::secondaryLabel);
    const QColor lit = SystemColors::color(SystemColors::Name::label);
    for (const Mode mode : {Mode::noVideo, Mode::emptyStack}) {
        view.update(mode);
        emptyStateEnter(view.iconView());
        EXPECT_FALSE(view.iconView()->testAttribute(Qt::WA_SetCursor));
        EXPECT_EQ(view.iconView()->tint.target(), resting);
        emptyStateLeave(view.iconView());
        view.iconView()->backButton()->click(); // hidden, but even a forced click does nothing
        EXPECT_EQ(backs, 0);
    }
    view.update(Mode::newStackBack);
    for (StackEmptyStateView::Icon* icon : {view.iconView(), view.compactIconView()}) {
        emptyStateEnter(icon);
        EXPECT_EQ(icon->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(icon->tint.target(), lit);
        emptyStateLeave(icon);
        EXPECT_FALSE(icon->testAttribute(Qt::WA_SetCursor));
        EXPECT_EQ(icon->tint.target(), resting);
    }
    QTest::mouseClick(view.iconView()->backButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
}

TEST(StackEmptyStateViewTest, LeavingTheBackModeUnderThePointerRestoresTheIcon) {
    StackEmptyStateView view;
    view.resize(600, 400);
    view.show();
    view.update(Mode::newStackBack);
    emptyStateEnter(view.iconView());
    ASSERT_TRUE(view.iconView()->testAttribute(Qt::WA_SetCursor));
    view.update(Mode::emptyStack);
    EXPECT_FALSE(view.iconView()->backButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.iconView()->testAttribute(Qt::WA_SetCursor));
    emptyStateLeave(view.iconView());
    EXPECT_FALSE(view.iconView()->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(view.iconView()->tint.target(), SystemColors::color(SystemColors::Name::secondaryLabel));
}

TEST(StackEmptyStateViewTest, SmallPanesShowOnlyTheIconWithHysteresis) {
    StackEmptyStateView view;
    view.update(Mode::emptyStack);
    view.resize(600, 30); // too small, but not yet shown for a turn: no switch
    EXPECT_FALSE(view.isCompact());
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isReadyForCompactCheck(); }, 1000));
    EXPECT_FALSE(view.isCompact());
    const int block = view.fullContainer()->height();
    ASSERT_GT(block, 48);
    EXPECT_LE(view.fullContainer()->width(), 480); // at most 80 % of the pane
    view.resize(600, block + 8);
    EXPECT_FALSE(view.isCompact());
    view.resize(600, block + 7);
    EXPECT_TRUE(view.isCompact());
    EXPECT_EQ(view.compactIconView()->geometry().center(), view.rect().center());
    view.resize(600, block + 29); // not yet 30 points to spare
    EXPECT_TRUE(view.isCompact());
    view.resize(600, block + 30);
    EXPECT_FALSE(view.isCompact());
    view.resize(0, 400); // no size: the form stays
    EXPECT_FALSE(view.isCompact());
}

TEST(StackEmptyStateViewTest, ANarrowPaneSwitchesWhenTheHeadlineNoLongerFits) {
    StackEmptyStateView view;
    view.update(Mode::noVideo);
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isReadyForCompactCheck(); }, 1000));
    const int headline = view.primaryLabel()->sizeHint().width();
    view.resize(int(headline / 0.8) - 4, 400);
    EXPECT_TRUE(view.isCompact());
    view.resize(int((headline + 10) / 0.8) + 2, 400);
    EXPECT_FALSE(view.isCompact());
}

} // namespace
