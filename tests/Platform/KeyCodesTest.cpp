/*
 * Checks the translation between macOS key codes and modifiers and their Qt counterparts, mostly
 * by running each table entry through both directions. A wrong entry therefore shows up whichever
 * way it is used. The remaining tests cover input with no exact counterpart, which has to collapse
 * onto a neighbour or come back as unknown or empty, and the text a key yields without modifiers.
 * The tests share no state and can run in any order.
 */
#include "Platform/KeyCodes.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Platform::KeyCodes;

TEST(KeyCodes, NamedCodesMapBothWays) {
    struct Case {
        std::uint16_t code;
        Qt::Key key;
    };
    const Case cases[] = {
        {36, Qt::Key_Return}, {48, Qt::Key_Tab},   {49, Qt::Key_Space},   {51, Qt::Key_Backspace},
        {53, Qt::Key_Escape}, {76, Qt::Key_Enter}, {117, Qt::Key_Delete}, {123, Qt::Key_Left},
        {124, Qt::Key_Right}, {125, Qt::Key_Down}, {126, Qt::Key_Up},     {24, Qt::Key_Equal},
    };
    for (const auto& c : cases) {
        // Key_Enter maps back to code 76 when the keypad modifier is set; without it the answer is
        // kReturn, as the next test shows.
        const auto modifiers = c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        EXPECT_EQ(macKeyCode(c.key, modifiers), c.code) << c.code;
        EXPECT_EQ(qtKey(c.code), c.key) << c.code;
    }
}

TEST(KeyCodes, ShiftTabIsTabAndMainEnterIsReturn) {
    EXPECT_EQ(macKeyCode(Qt::Key_Backtab, Qt::ShiftModifier), kTab);
    EXPECT_EQ(macKeyCode(Qt::Key_Enter, Qt::NoModifier), kReturn);
    EXPECT_EQ(macKeyCode(Qt::Key_A), std::nullopt);
    // Code 0 has no named Qt key, just as Key_A above has no code, so letters stay outside this
    // table in both directions.
    EXPECT_EQ(qtKey(0), Qt::Key_unknown);
}

TEST(KeyCodes, ModifiersFollowTheDesktopMapping) {
    struct Case {
        Qt::KeyboardModifiers qt;
        MacModifiers mac;
    };
    // Control stands for command and Meta for control, the swap Qt itself makes on macOS. The
    // combined entries catch a mapping that handles single flags but loses one of several.
    const Case cases[] = {
        {Qt::ControlModifier, {.command = true}},
        {Qt::AltModifier, {.option = true}},
        {Qt::MetaModifier, {.control = true}},
        {Qt::ShiftModifier, {.shift = true}},
        {Qt::ControlModifier | Qt::MetaModifier, {.command = true, .control = true}},
        {Qt::ControlModifier | Qt::AltModifier, {.command = true, .option = true}},
        {Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier,
         {.command = true, .option = true, .control = true}},
        {Qt::AltModifier | Qt::MetaModifier, {.option = true, .control = true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(macModifiers(c.qt), c.mac) << c.qt.toInt();
        EXPECT_EQ(qtModifiers(c.mac), c.qt) << c.qt.toInt();
    }
    // These two flags have no Mac counterpart and must be dropped without setting anything else.
    EXPECT_EQ(macModifiers(Qt::KeypadModifier | Qt::GroupSwitchModifier), MacModifiers{});
}

TEST(KeyCodes, EveryModifierSetHasItsOwnQtModifiersAndBack) {
    QSet<int> seen;
    for (int bits = 0; bits < 16; ++bits) {
        // Each bit of the counter is one modifier, so 0 to 15 covers all combinations; 5, for
        // example, is command with option.
        const MacModifiers mac{.command = (bits & 1) != 0,
                               .shift = (bits & 2) != 0,
                               .option = (bits & 4) != 0,
                               .control = (bits & 8) != 0};
        const Qt::KeyboardModifiers qt = qtModifiers(mac);
        EXPECT_EQ(macModifiers(qt), mac) << bits;
        seen.insert(qt.toInt());
    }
    // Sixteen distinct values mean that no two sets share a Qt value.
    EXPECT_EQ(seen.size(), 16);
}

TEST(KeyCodes, CharactersIgnoringModifiers) {
    EXPECT_EQ(charactersIgnoringModifiers(Qt::Key_K), "k");
    EXPECT_EQ(charactersIgnoringModifiers(Qt::Key_Plus), "+"); // Shift+= on a US layout
    EXPECT_EQ(charactersIgnoringModifiers(Qt::Key_Backslash), "\\");
    EXPECT_EQ(charactersIgnoringModifiers(Qt::Key_Space), " ");
    EXPECT_EQ(charactersIgnoringModifiers(Qt::Key_Adiaeresis), QString::fromUtf8("ä"));
    EXPECT_TRUE(charactersIgnoringModifiers(Qt::Key_Shift).isEmpty());
    EXPECT_TRUE(charactersIgnoringModifiers(Qt::Key_Return).isEmpty());
    const QString f5 = charactersIgnoringModifiers(Qt::Key_F5);
    // Stops the test here if the string is empty, since at(0) below needs a character.
    ASSERT_EQ(f5.size(), 1);
    // A function key yields one private-use character instead of text, and functionKeyName turns
    // that character back into a label.
    EXPECT_EQ(f5.at(0).unicode(), 0xF708);
    EXPECT_EQ(functionKeyName(f5.at(0)), "F5");
    EXPECT_EQ(functionKeyName(charactersIgnoringModifiers(Qt::Key_PageDown).at(0)), "PgDown");
    EXPECT_TRUE(functionKeyName(QChar(u'k')).isEmpty());
}
