#include "Input/KeyNaming.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kEvdevOffset = 8;

TEST(KeyNaming, KeyCodeToStringGivesTheUsCharacterOfEachPosition) {
    const std::pair<std::uint16_t, const char16_t*> cases[] = {
        {0, u"a"},  {3, u"f"},  {10, u"\u00A7"}, {18, u"1"},  {22, u"6"}, {23, u"5"}, {24, u"="},
        {30, u"]"}, {33, u"["}, {36, u""},       {42, u"\\"}, {45, u"n"}, {47, u"."}, {48, u""},
        {49, u""},  {50, u"`"}, {51, u""},       {53, u""},   {117, u""}, {126, u""},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(KeyNaming::keyCodeToString(code), QString::fromUtf16(text)) << code;
    }
}

TEST(KeyNaming, NativeScanCodesNameTheUsPosition) {
    // evdev codes: 30 A, 21 Y, 2 the 1 key, 13 "=", 43 backslash, 57 space; 0 means a synthetic event.
    EXPECT_EQ(KeyNaming::keyCodeFromNativeScanCode(30 + kEvdevOffset), std::optional<std::uint16_t>(0));
    EXPECT_EQ(KeyNaming::keyCodeFromNativeScanCode(43 + kEvdevOffset), std::optional<std::uint16_t>(42));
    EXPECT_EQ(KeyNaming::keyCodeFromNativeScanCode(57 + kEvdevOffset), std::optional<std::uint16_t>(49));
    EXPECT_EQ(KeyNaming::keyCodeFromNativeScanCode(0), std::nullopt);
    EXPECT_EQ(KeyNaming::keyCodeFromNativeScanCode(200 + kEvdevOffset), std::nullopt);

    EXPECT_EQ(KeyNaming::keyString(Qt::Key_Z, 21 + kEvdevOffset), "y"); // German Z sits where US has Y
    EXPECT_EQ(KeyNaming::keyString(Qt::Key_Z, 0), "z");                 // no scan code: what was typed
    EXPECT_EQ(KeyNaming::keyString(Qt::Key_Space, 57 + kEvdevOffset), " ");
}

TEST(KeyNaming, ShortcutCandidatesTryTheTypedTextBeforeTheUsPosition) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::uint32_t scanCode;
        QStringList expected;
    };
    const Case cases[] = {
        // Shift with 1 on a US layout types "!": that candidate first, the key's own "1" second.
        {Qt::Key_Exclam, Qt::ShiftModifier, 2 + kEvdevOffset, {"shift+!", "shift+1"}},
        // A German layout types z where US has y.
        {Qt::Key_Z, Qt::NoModifier, 21 + kEvdevOffset, {"z", "y"}},
        // Same text twice gives one candidate; modifier words in stored order.
        {Qt::Key_Q,
         Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier,
         16 + kEvdevOffset,
         {"cmd+alt+ctrl+q"}},
        {Qt::Key_Equal, Qt::ShiftModifier | Qt::ControlModifier, 0, {"cmd+shift+="}},
        // A key that types nothing and has no US text gives no candidate.
        {Qt::Key_Escape, Qt::NoModifier, 1 + kEvdevOffset, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyNaming::shortcutCandidates(c.key, c.modifiers, c.scanCode), c.expected) << c.key;
    }
}

} // namespace
