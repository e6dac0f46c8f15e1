/*
 * Tests pickers that share a single QColorDialog, so that at any moment the panel works for the
 * picker shown last. The fixture plays the user by setting the panel's current colour and stores
 * each reported colour with its mode. Showing another picker, closing the panel or destroying the
 * picker must each cut the reports off, and the colour a picker starts from is never one of them.
 * The last test runs through a table of ways to close the panel and checks which colour is
 * reported last.
 */
#include "Controls/ui/NativeColorPicker.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct Pick {
    QColor color;
    ColorSelectionMode mode;
};

struct PickerFixture : ::testing::Test {
    PickerFixture() {
        window.setGeometry(100, 100, 400, 300);
        fillButton = new QWidget(&window);
        fillButton->setGeometry(20, 20, 40, 20);
        textButton = new QWidget(&window);
        textButton->setGeometry(20, 60, 40, 20);
        window.show();
        picker.onColorSelected = [this](const QColor& color, ColorSelectionMode mode) {
            picks.push_back({color, mode});
        };
    }
    // The panel is shared and outlives the fixture, so it would otherwise stay open into the next
    // test.
    ~PickerFixture() override { panel()->hide(); }
    static QColorDialog* panel() { return NativeColorPicker::sharedColorPanel(); }
    // What the user does in the panel.
    static void userPicks(const QColor& color) { panel()->setCurrentColor(color); }

    QWidget window;
    QWidget* fillButton = nullptr;
    QWidget* textButton = nullptr;
    NativeColorPicker picker;
    std::vector<Pick> picks;
};

} // namespace

TEST_F(PickerFixture, ReportsEveryPickLiveButNotTheInitialColour) {
    picker.show(fillButton, Qt::red, ColorSelectionMode::fillColor);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_FALSE(panel()->testOption(QColorDialog::ShowAlphaChannel));
    // Opening sets the panel to red, which changes its current colour but must not count as a
    // pick.
    EXPECT_TRUE(picks.empty());
    // Three picks, with green at 10, 20 and 30, each a real change from the colour before.
    for (int green = 10; green <= 30; green += 10) {
        userPicks(QColor(0, green, 0));
    }
    ASSERT_EQ(picks.size(), 3u);
    EXPECT_EQ(picks[2].color, QColor(0, 30, 0));
    EXPECT_EQ(picks[0].mode, ColorSelectionMode::fillColor);
}

TEST_F(PickerFixture, TheOpacityControlComesOnlyWhenAskedFor) {
    const QColor translucent(10, 20, 30, 90);
    picker.show(fillButton, translucent, ColorSelectionMode::fillColor, ColorPanelAlpha::shown);
    EXPECT_TRUE(panel()->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(panel()->currentColor(), translucent);
    // The alpha is 89 where the panel started from 90, so a difference of a single step has to
    // come through exactly.
    userPicks(QColor(0, 0, 0, 89));
    ASSERT_FALSE(picks.empty()); // the panel may report the colour and its alpha one after the other
    EXPECT_EQ(picks.back().color, QColor(0, 0, 0, 89));

    // The next owner without it starts opaque, whatever the colour it starts from.
    picker.show(fillButton, translucent, ColorSelectionMode::fillColor);
    EXPECT_FALSE(panel()->testOption(QColorDialog::ShowAlphaChannel));
    // The colour passed in has alpha 90, but without the opacity control the user couldn't change
    // it, so it is raised to 255.
    EXPECT_EQ(panel()->currentColor().alpha(), 255);
}

TEST_F(PickerFixture, ShowingAgainRetargetsTheMode) {
    picker.show(fillButton, Qt::red, ColorSelectionMode::fillColor);
    // Shown again without closing first: the new mode and anchor replace the old ones, and the
    // switch from red to white isn't reported.
    picker.show(textButton, Qt::white, ColorSelectionMode::textColor);
    EXPECT_TRUE(picks.empty());
    userPicks(Qt::blue);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].mode, ColorSelectionMode::textColor);
    EXPECT_EQ(picker.anchorButton(), textButton);
}

TEST_F(PickerFixture, AnotherOwnersPickerDetachesThisOne) {
    NativeColorPicker rowPicker;
    std::vector<Pick> rowPicks;
    rowPicker.onColorSelected = [&](const QColor& color, ColorSelectionMode mode) {
        rowPicks.push_back({color, mode});
    };
    picker.show(fillButton, Qt::red, ColorSelectionMode::fillColor);
    rowPicker.show(textButton, Qt::green, ColorSelectionMode::fillColor);
    // Showing is a state of the picker, not of the panel, which is still open here but now works
    // for the other picker.
    EXPECT_FALSE(picker.isShowing());
    userPicks(Qt::yellow);
    EXPECT_TRUE(picks.empty()); // the first control's item keeps its colour
    ASSERT_EQ(rowPicks.size(), 1u);
    EXPECT_EQ(rowPicks[0].color, QColor(Qt::yellow));
}

TEST_F(PickerFixture, ClosingReportsNothingAndReopeningReportsAgain) {
    picker.show(fillButton, Qt::red, ColorSelectionMode::fillColor);
    userPicks(Qt::cyan);
    panel()->close();
    EXPECT_FALSE(picker.isShowing());
    EXPECT_EQ(picker.anchorButton(), nullptr);
    // The hidden panel still takes a new colour, but no picker is attached to it, so the count
    // stays at 1.
    userPicks(Qt::magenta);
    EXPECT_EQ(picks.size(), 1u);
    picker.show(fillButton, Qt::cyan, ColorSelectionMode::fillColor);
    userPicks(Qt::darkRed);
    EXPECT_EQ(picks.size(), 2u);
}

TEST_F(PickerFixture, SitsBesideTheAnchorOrStaysWhereItWasForADetachedAnchor) {
    picker.show(fillButton, Qt::red, ColorSelectionMode::fillColor);
    const QRect anchor(fillButton->mapToGlobal(QPoint(0, 0)), fillButton->size());
    // The frame includes the window's title bar and borders, and it is the frame's edge that is
    // placed.
    const QRect frame = panel()->frameGeometry();
    const QRect screen = fillButton->screen()->availableGeometry();
    // The position is checked only where the panel fits to the right of the anchor; otherwise the
    // test leaves the place open.
    if (anchor.right() + 10 + frame.width() < screen.right()) {
        // QRect::right() is the last pixel inside, hence the extra 1. An anchor from 120 to 159
        // puts the panel's left edge at 170, which is 10 free pixels.
        EXPECT_EQ(frame.left(), anchor.right() + 1 + 10);
    }
    const QPoint before = panel()->pos();
    QWidget detached;
    // This widget was never shown and has no place on the screen to sit beside, so the panel must
    // not move.
    picker.show(&detached, Qt::red, ColorSelectionMode::fillColor);
    EXPECT_EQ(panel()->pos(), before);
}

TEST_F(PickerFixture, AReleasedPickerStopsObserving) {
    auto transient = std::make_unique<NativeColorPicker>();
    int calls = 0;
    transient->onColorSelected = [&](const QColor&, ColorSelectionMode) { ++calls; };
    transient->show(fillButton, Qt::red, ColorSelectionMode::fillColor);
    // The panel lives on after the picker, so the picker's destruction has to end the connection
    // between them.
    transient.reset();
    userPicks(Qt::green);
    EXPECT_EQ(calls, 0);
}

// The panel has OK and Cancel: OK keeps the colour picked, Cancel and Escape give back the one it
// started from (only when another was picked); closing it otherwise keeps the pick.
TEST_F(PickerFixture, OkKeepsThePickAndCancelGivesTheFirstColourBack) {
    // Looks the button up afresh on each call and gives null when the panel has no button box.
    const auto button = [](QDialogButtonBox::StandardButton which) {
        auto* box = panel()->findChild<QDialogButtonBox*>();
        return box ? box->button(which) : nullptr;
    };
    picker.show(fillButton, Qt::red, ColorSelectionMode::fillColor);
    // Both buttons must exist before the cases below click them.
    ASSERT_TRUE(button(QDialogButtonBox::Ok) && button(QDialogButtonBox::Cancel));
    EXPECT_TRUE(button(QDialogButtonBox::Ok)->isVisible());
    EXPECT_TRUE(button(QDialogButtonBox::Cancel)->isVisible());

    // Each case starts from red. After a pick of blue, OK and closing the panel leave blue as the
    // last report, while Cancel and Escape report red once more. With no pick there is nothing to
    // give back, so nothing is reported.
    const struct {
        const char* what;
        std::function<void()> close;
        bool picksFirst;
        QColor last; // the colour reported last; invalid: none reported
    } cases[] = {
        {"OK", [&] { QTest::mouseClick(button(QDialogButtonBox::Ok), Qt::LeftButton); }, true, Qt::blue},
        {"Cancel", [&] { QTest::mouseClick(button(QDialogButtonBox::Cancel), Qt::LeftButton); }, true,
         Qt::red},
        {"Escape", [&] { QTest::keyClick(panel(), Qt::Key_Escape); }, true, Qt::red},
        {"Cancel without a pick",
         [&] { QTest::mouseClick(button(QDialogButtonBox::Cancel), Qt::LeftButton); }, false, QColor()},
        {"the panel closed", [&] { panel()->close(); }, true, Qt::blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        picks.clear();
        // Shown again in each round, because the round before closed the panel and detached the
        // picker.
        picker.show(fillButton, Qt::red, ColorSelectionMode::textColor);
        if (c.picksFirst)
            userPicks(Qt::blue);
        c.close();
        EXPECT_FALSE(panel()->isVisible());
        EXPECT_FALSE(picker.isShowing());
        if (!c.last.isValid()) {
            EXPECT_TRUE(picks.empty());
            continue;
        }
        ASSERT_FALSE(picks.empty());
        EXPECT_EQ(picks.back().color, c.last);
        // The colour given back on Cancel must carry the same mode as a pick, so that the receiver
        // restores the right one.
        EXPECT_EQ(picks.back().mode, ColorSelectionMode::textColor);
    }
}
