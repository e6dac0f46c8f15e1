/*
 * Checks what CustomTagButton and CustomTagWindow hold right after make, what makes two buttons
 * equal, and the order in which a window lists its buttons. Each button gets its own id from make,
 * and equality rests on that id alone. Tests that compare contents therefore have to look at the
 * fields.
 */
#include "TagWindows/CustomTagTypes.h"

#include <gtest/gtest.h>

namespace {

CustomTagButton button(const QString& label) {
    return CustomTagButton::make(label, std::nullopt, 5, 5, Qt::red, true, CustomTagButtonKind::tag,
                                 LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
}

} // namespace

TEST(CustomTagTypesTest, NewButtonsAndWindowsCarryTheirDefaults) {
    const CustomTagButton pass = button("Pass");
    EXPECT_FALSE(pass.id.isNull());
    EXPECT_EQ(pass.size, QSizeF(80, 32));
    EXPECT_EQ(pass.order, 1);
    EXPECT_EQ(pass.buttonStyle.cornerRadius, 5);
    EXPECT_EQ(pass.buttonStyle.textColor, TagButtonStyle::makeDefault().textColor);
    // The Qt colour is stored as red, green, blue and alpha from 0 to 1, so red is 1, 0, 0, 1.
    EXPECT_EQ(pass.color, (CodableColor{1, 0, 0, 1}));

    const CustomTagWindow window = CustomTagWindow::make("Match", "");
    EXPECT_EQ(window.windowSize, QSizeF(400, 300));
    EXPECT_EQ(window.currentMode, TagWindowMode::build);
    EXPECT_EQ(window.dragDropConfig.gridSize, 10);
    EXPECT_FALSE(window.isFactory);
}

TEST(CustomTagTypesTest, ButtonsAreEqualByIdAndListedInWindowOrder) {
    CustomTagButton pass = button("Pass");
    CustomTagButton edited = pass;
    edited.label = "Long pass";
    EXPECT_EQ(pass, edited);
    // The same label under a new id is a different button.
    EXPECT_NE(pass, button("Pass"));

    CustomTagWindow window = CustomTagWindow::make("Match", "");
    window.rows = {{QUuid::createUuid(), "Attack", {pass, button("Shot")}, false},
                   {QUuid::createUuid(), "Defence", {button("Tackle")}, true}};
    QStringList labels;
    // Row order, then button order; the collapsed second row still counts.
    for (const CustomTagButton& each : window.allButtons()) {
        labels << each.label;
    }
    EXPECT_EQ(labels, (QStringList{"Pass", "Shot", "Tackle"}));
    EXPECT_EQ(tagWindowModeFromName("tag"), TagWindowMode::tag);
    // An unknown name, here one with a capital, gives an empty optional.
    EXPECT_FALSE(tagWindowModeFromName("Tag"));
}
