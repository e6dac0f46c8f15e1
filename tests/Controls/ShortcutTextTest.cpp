/*
 * Checks the two texts of a keyboard shortcut: the stored one, made from a Qt key and its
 * modifiers, and the shown one, made from the stored one. Tables fix each direction by example. A
 * loop over the modifier sets then goes from stored text to shown text to Qt key and back, which
 * fails if the two directions drift apart. The reserved shortcuts are looked up by the same kind
 * of stored text.
 */
#include "Controls/ShortcutText.h"
#include "Controls/ReservedKeyboardShortcuts.h"

#include <QKeySequence>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

// Stored text puts cmd, shift, alt and ctrl in that order before the key. Qt's ControlModifier is
// written cmd and MetaModifier is written ctrl. The keypad modifier leaves no trace, so a 5 typed
// there equals the one in the number row.
TEST(ShortcutText, ModifiersComeInTheFixedOrder) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    };
    const Case cases[] = {
        {Qt::Key_K, Qt::NoModifier, "k"},
        {Qt::Key_K, Qt::ShiftModifier, "shift+k"},
        {Qt::Key_K, Qt::ShiftModifier | Qt::ControlModifier, "cmd+shift+k"},
        {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier,
         "cmd+shift+alt+ctrl+k"},
        {Qt::Key_1, Qt::MetaModifier, "ctrl+1"},
        {Qt::Key_7, Qt::AltModifier | Qt::MetaModifier, "alt+ctrl+7"},
        {Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier, "cmd+ctrl+k"},
        {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, "cmd+alt+k"},
        {Qt::Key_Plus, Qt::ShiftModifier, "shift++"},
        {Qt::Key_5, Qt::KeypadModifier, "5"},
        {Qt::Key_Escape, Qt::ControlModifier, "cmd"}, // a key that types nothing adds nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortcutText::fromKey(c.key, c.modifiers), QString::fromUtf8(c.text)) << c.text;
    }
}

// The stored cmd is shown as Ctrl and the stored ctrl as Meta. In "shift++" the last plus is the
// key itself, so the text can't simply be split at every plus.
TEST(ShortcutText, DisplayUsesThisSystemsKeyNames) {
    struct Case {
        const char* stored;
        const char* shown;
    };
    const Case cases[] = {
        {"cmd+shift+k", "Ctrl+Shift+K"},
        {"cmd+ctrl+k", "Ctrl+Meta+K"},
        {"cmd+alt+k", "Ctrl+Alt+K"},
        {"ctrl+1", "Meta+1"},
        {"alt+ctrl+7", "Alt+Meta+7"},
        {"shift++", "Shift++"},
        {"+", "+"},
        {"k", "K"},
        {"cmd+shift", "Ctrl+Shift"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortcutText::displayText(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown))
            << c.stored;
    }
    // The stored form of a function key is left open here; what counts is that it comes out as F5
    // when shown.
    const QString f5 = ShortcutText::fromKey(Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(ShortcutText::displayText(f5), "Ctrl+F5");
}

TEST(ShortcutText, EveryStoredModifierSetIsItsOwnQtKeyCombinationAndBack) {
    const char* names[] = {"cmd", "shift", "alt", "ctrl"}; // in their stored order
    QSet<int> seen;
    // Bit i stands for names[i], so bits = 5 (binary 0101) picks cmd and alt and gives
    // "cmd+alt+k".
    for (int bits = 0; bits < 16; ++bits) {
        QStringList parts;
        for (int i = 0; i < 4; ++i) {
            if (bits & (1 << i)) {
                parts << QString::fromLatin1(names[i]);
            }
        }
        const QString stored = (parts + QStringList{"k"}).join('+');
        const QKeySequence shown = QKeySequence::fromString(ShortcutText::displayText(stored));
        // Must hold before shown[0] is read: a text that Qt parses into no key, or into several,
        // ends the test here.
        ASSERT_EQ(shown.count(), 1) << stored.toStdString();
        const QKeyCombination combination = shown[0];
        EXPECT_EQ(combination.key(), Qt::Key_K) << stored.toStdString();
        EXPECT_EQ(ShortcutText::fromKey(combination.key(), combination.keyboardModifiers()), stored);
        // Key and modifiers are packed into one integer and equal ones collapse in the set. A
        // final size of 16 thus proves that no two modifier sets share a combination.
        seen.insert(combination.toCombined());
    }
    EXPECT_EQ(seen.size(), 16);
}

TEST(ShortcutText, ModifierKeysAloneAreRecognised) {
    for (int key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_AltGr}) {
        EXPECT_TRUE(ShortcutText::isModifierKey(key)) << key;
    }
    EXPECT_FALSE(ShortcutText::isModifierKey(Qt::Key_K));
}

// Lookups ignore letter case, as "SHIFT+I" and "CMD+SHIFT+Z" show, and a text that is not reserved
// gets the general description instead of an empty one. Adding or removing a reserved entry means
// changing the count below.
TEST(ReservedKeyboardShortcuts, TextsAndDescriptions) {
    EXPECT_EQ(ReservedKeyboardShortcuts::reserved().size(), 27);
    struct Case {
        const char* text;
        bool reserved;
        const char* description;
    };
    const Case cases[] = {
        {"5", true, "annotation tool selector"},
        {"cmd+5", false, "Zentu controls"},
        {"]", true, "stop frame"},
        {"\\", true, "Stack mode toggle"},
        {"SHIFT+I", true, "extend tag start"},
        {"shift+alt+tab", true, "previous tag (with ends)"},
        {"shift++", true, "add row"},
        {"shift+=", true, "add row"},
        {"k", false, "Zentu controls"},
        {"CMD+SHIFT+Z", true, "redo"},
        {"cmd+i", true, "set tag start"},
        {"cmd+shift+f", true, "presentation mode"},
        {"cmd+shift+c", false, "Zentu controls"},
        {"cmd+f", false, "Zentu controls"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReservedKeyboardShortcuts::isReserved(c.text), c.reserved) << c.text;
        EXPECT_EQ(ReservedKeyboardShortcuts::descriptionForReservedShortcut(c.text), c.description) << c.text;
    }
    // Compared as a set: order does not matter, but an added or lost code fails.
    EXPECT_EQ(ReservedKeyboardShortcuts::reservedKeyCodes(),
              (QSet<std::uint16_t>{49, 48, 53, 51, 117, 123, 124, 125, 126}));
}
