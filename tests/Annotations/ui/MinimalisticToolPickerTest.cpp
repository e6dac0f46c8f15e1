/*
 * Exercises a tool picker with synthetic clicks: a row of six buttons, three of which have a
 * chevron that opens a popover of styles. A chosen style is stored in the user defaults, reported,
 * and then its tool is selected and reported too. The fixture writes the callbacks as prefixed
 * texts into one list, so the order between different callbacks can be checked. A picker reads its
 * stored styles when it is built, so a test has to store a style before constructing one.
 */
#include "Annotations/ui/MinimalisticToolPicker.h"

#include "Controls/ui/AnnotationGlyphs.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/TestEvents.h"
#include "Controls/ui/VariantPopover.h"
#include "Platform/UserDefaults.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

struct PickerFixture : ::testing::Test {
    PickerFixture() { clearStyles(); }
    ~PickerFixture() override { clearStyles(); }

    static void clearStyles() {
        // A style picked in one test would otherwise be read by the next picker and change the
        // tooltips and icons that FreshDefaultsShowPlainStyles expects.
        for (const char* key : {"zentu.arrowVariant", "zentu.lineStyle", "zentu.circleStyle"}) {
            Platform::UserDefaults::standard().remove(QString::fromLatin1(key));
        }
    }

    // Records every callback of the picker in order.
    void record(MinimalisticToolPicker& picker) {
        // The callbacks capture the fixture's address. Pickers are locals of the test bodies, so
        // they are gone before the fixture is.
        picker.onSelectionChanged = [this](DrawingTool tool) {
            events.push_back("tool:" + drawingToolName(tool));
        };
        picker.onArrowVariantChanged = [this](ArrowVariant v) {
            events.push_back("arrow:" + arrowVariantName(v));
        };
        picker.onLineStyleChanged = [this](LineStyle s) { events.push_back("line:" + lineStyleName(s)); };
        picker.onCircleStyleChanged = [this](CircleStyle s) {
            events.push_back("circle:" + circleStyleName(s));
        };
    }

    static void clickChevron(EditBarButton* button) {
        // Hits the middle of the chevron area, which opens the popover; a click elsewhere on the
        // button, such as at (8, 8), selects the tool.
        TestEvents::click(button, QRectF(button->chevronHitRect()).center());
    }

    // Returns one flag per button in row order. Comparing the whole list also catches a second
    // button that was left highlighted.
    static std::vector<bool> highlighted(const MinimalisticToolPicker& picker) {
        std::vector<bool> result;
        for (EditBarButton* button : picker.toolButtons()) {
            result.push_back(button->isSelected());
        }
        return result;
    }

    QStringList events;
};

} // namespace

TEST_F(PickerFixture, FreshDefaultsShowPlainStyles) {
    MinimalisticToolPicker picker;
    const auto& buttons = picker.toolButtons();
    ASSERT_EQ(buttons.size(), 6u);
    EXPECT_EQ(buttons[0]->tooltipText(), "Freehand Drawing");
    EXPECT_EQ(buttons[1]->tooltipText(), "Solid Line");
    EXPECT_EQ(buttons[2]->tooltipText(), "Single Arrow");
    EXPECT_EQ(buttons[3]->tooltipText(), "Circle");
    EXPECT_EQ(buttons[4]->tooltipText(), "Highlight");
    EXPECT_EQ(buttons[5]->tooltipText(), "Text Label");
    EXPECT_EQ(buttons[2]->image(), AnnotationGlyphs::arrow(ArrowVariant::single));
    // Only the line, arrow and circle buttons have styles to choose from, matching the three
    // stored keys.
    const std::vector<bool> chevrons = {false, true, true, true, false, false};
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->showsChevron(), chevrons[i]) << i;
        EXPECT_TRUE(buttons[i]->hasIcon()) << i;
    }
    // -1 means that no tool is selected.
    EXPECT_EQ(picker.selectedIndex(), -1);
    EXPECT_EQ(highlighted(picker), std::vector<bool>(6, false));
    // Six buttons of 28 with five gaps of 2 make 178 wide.
    EXPECT_EQ(picker.sizeHint(), QSize(6 * 28 + 5 * 2, 28));
}

TEST_F(PickerFixture, StoredStylesAreReadOnceAndUnknownTextsFallBack) {
    struct Case {
        const char* stored;
        const char* tooltip;
    };
    // The last row shows that stored texts are matched with regard to case: "Wavy" is as unknown
    // as "zigzag" and falls back to the solid line.
    for (const Case& c :
         {Case{"wavy", "Wavy Line"}, Case{"zigzag", "Solid Line"}, Case{"Wavy", "Solid Line"}}) {
        Platform::UserDefaults::standard().set("zentu.lineStyle", QString::fromLatin1(c.stored));
        MinimalisticToolPicker picker;
        EXPECT_EQ(picker.toolButtons()[1]->tooltipText(), c.tooltip) << c.stored;
        // An unknown stored text stays until the user picks a style.
        EXPECT_EQ(Platform::UserDefaults::standard().string("zentu.lineStyle"),
                  QString::fromLatin1(c.stored));
    }
}

TEST_F(PickerFixture, ClickingTheHighlightedToolStopsDrawing) {
    MinimalisticToolPicker picker;
    record(picker);
    EditBarButton* arrow = picker.toolButtons()[2];
    TestEvents::click(arrow, QPointF(8, 8));
    EXPECT_EQ(picker.selectedIndex(), 2);
    EXPECT_EQ(highlighted(picker), (std::vector<bool>{false, false, true, false, false, false}));
    // A click on the tool that is already highlighted switches drawing off, and that is reported
    // as the off tool, not passed over in silence.
    TestEvents::click(arrow, QPointF(8, 8));
    EXPECT_EQ(events, (QStringList{"tool:arrow", "tool:off"}));
    EXPECT_EQ(picker.selectedIndex(), -1);
    EXPECT_EQ(highlighted(picker), std::vector<bool>(6, false));
}

TEST_F(PickerFixture, SetSelectedToolAlwaysReports) {
    MinimalisticToolPicker picker;
    record(picker);
    // A new picker has no tool selected, yet setting off is still reported. Setting the label
    // twice reports twice and keeps it selected, so this call does not toggle as a click does.
    picker.setSelectedTool(DrawingTool::off);
    picker.setSelectedTool(DrawingTool::label);
    picker.setSelectedTool(DrawingTool::label);
    EXPECT_EQ(events, (QStringList{"tool:off", "tool:label", "tool:label"}));
    EXPECT_EQ(picker.selectedTool(), DrawingTool::label);
}

TEST_F(PickerFixture, ChoosingAStyleSelectsItsTool) {
    MinimalisticToolPicker picker;
    // Done before recording starts, so the event list is empty at first and the highlight has to
    // move from another button.
    picker.setSelectedTool(DrawingTool::freehand);
    record(picker);
    EditBarButton* arrowButton = picker.toolButtons()[2];
    clickChevron(arrowButton);
    VariantPopover* popover = picker.variantPopover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(events.isEmpty()) << "the chevron does not select the tool";

    // Rows in the popover's own order; "Measurement" is the last.
    const auto& rows = popover->rows();
    ASSERT_EQ(rows.size(), 6u);
    // The popover hands out its rows as plain widgets; the cast relies on each being a
    // VariantRowView.
    auto* measurement = static_cast<VariantRowView*>(rows[5]);
    EXPECT_EQ(measurement->option().title, "Measurement");
    // The popover is deleted after a choice. The QPointer turns null when that happens, while the
    // raw pointer would dangle.
    QPointer<VariantPopover> watched(popover);
    TestEvents::click(measurement, QPointF(5, 5));

    // The style is reported before the tool, so a listener already knows the variant when the
    // arrow tool becomes active.
    EXPECT_EQ(events, (QStringList{"arrow:measurement", "tool:arrow"}));
    EXPECT_EQ(picker.arrowVariant, ArrowVariant::measurement);
    EXPECT_EQ(arrowButton->tooltipText(), "Measurement");
    EXPECT_EQ(arrowButton->image(), AnnotationGlyphs::arrow(ArrowVariant::measurement));
    EXPECT_EQ(highlighted(picker), (std::vector<bool>{false, false, true, false, false, false}));
    EXPECT_EQ(Platform::UserDefaults::standard().string("zentu.arrowVariant"), QString("measurement"));
    // The deletion comes by way of the event loop, so it is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !watched; }));
}

TEST_F(PickerFixture, PopoverRowsShowTheCurrentStyle) {
    Platform::UserDefaults::standard().set("zentu.circleStyle", QString("spotlight"));
    MinimalisticToolPicker picker;
    clickChevron(picker.toolButtons()[3]);
    VariantPopover* popover = picker.variantPopover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->initialRawValue(), "spotlight");
    // Counts the selected rows, since the checks inside the loop would also pass if no row were
    // selected.
    int selected = 0;
    for (QWidget* widget : popover->rows()) {
        auto* row = static_cast<VariantRowView*>(widget);
        EXPECT_EQ(row->width(), popover->rows().front()->width());
        EXPECT_EQ(row->height(), 22);
        if (row->isSelected()) {
            ++selected;
            EXPECT_EQ(row->option().title, "Spotlight");
            // The selected row has a tint at 18 percent opacity; the tolerance covers QColor's
            // rounding of the alpha.
            EXPECT_NEAR(row->backgroundColor().alphaF(), 0.18, 0.001);
        } else {
            EXPECT_EQ(row->backgroundColor().alpha(), 0);
        }
    }
    EXPECT_EQ(selected, 1);
    popover->close();
}

TEST_F(PickerFixture, OnePopoverAtATime) {
    MinimalisticToolPicker picker;
    clickChevron(picker.toolButtons()[2]);
    QPointer<VariantPopover> arrowPopover(picker.variantPopover());
    ASSERT_TRUE(arrowPopover);
    clickChevron(picker.toolButtons()[3]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !arrowPopover; }));
    // Checked after the arrow popover is gone: its late deletion must not make the picker lose the
    // circle popover that replaced it.
    ASSERT_TRUE(picker.variantPopover());
    EXPECT_EQ(picker.variantPopover()->options().front().title, "Circle");
}

TEST_F(PickerFixture, RowClickReleasedOutsideDoesNothing) {
    int clicks = 0;
    VariantRowView row({"Solid", QImage(), "solid"}, false, 40, VariantPopover::rowFont());
    row.onClicked = [&clicks] { ++clicks; };
    // The text column is the 40 passed to the constructor; the other terms are fixed, which gives
    // 86 in all.
    EXPECT_EQ(row.width(), 8 + 20 + 10 + 40 + 8);
    TestEvents::press(&row, QPointF(5, 5));
    // Rows are 22 high, so y 40 lies below this one and the press is abandoned. The full click
    // afterwards counts once, which shows that the abandoned press left nothing behind.
    TestEvents::release(&row, QPointF(5, 40));
    EXPECT_EQ(clicks, 0);
    TestEvents::click(&row, QPointF(5, 5));
    EXPECT_EQ(clicks, 1);
}
