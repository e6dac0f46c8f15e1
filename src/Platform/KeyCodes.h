#pragma once

#include <QChar>
#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>

namespace Platform {

// The one translation between the hardware key codes that stored shortcuts and key rules name and
// Qt's keys, and between the modifier names of those rules and Qt's modifiers. Pure mapping.
namespace KeyCodes {

// The key codes the program's key rules name (the numbering of the Apple extended keyboard).
enum MacKeyCode : std::uint16_t {
    kEqual = 24,
    kReturn = 36,
    kTab = 48,
    kSpace = 49,
    kDelete = 51, // the key left of Return: Backspace on PC keyboards
    kEscape = 53,
    kKeypadEnter = 76,
    kForwardDelete = 117, // Delete on PC keyboards
    kLeftArrow = 123,
    kRightArrow = 124,
    kDownArrow = 125,
    kUpArrow = 126,
};

// The code of a Qt key, or nothing for keys the table does not name. Backtab (Shift+Tab) is Tab;
// Enter counts as the keypad Enter only with the keypad modifier, as Qt reports it for that key.
std::optional<std::uint16_t> macKeyCode(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The Qt key of a code the table names; Qt::Key_unknown for any other code.
Qt::Key qtKey(std::uint16_t macKeyCode);

// The four modifiers that stored shortcuts name.
struct MacModifiers {
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;
    friend bool operator==(const MacModifiers&, const MacModifiers&) = default;
};

// Ctrl is Command, Alt is Option, Meta is Control and Shift is Shift, always, also in pairs
// (Ctrl+Meta is Command-Control, Ctrl+Alt is Command-Option): one to one, so no two stored
// shortcuts share a key. Keypad and group-switch flags are not modifiers here.
MacModifiers macModifiers(Qt::KeyboardModifiers modifiers);

// The inverse: the Qt modifiers a user presses for `modifiers`.
Qt::KeyboardModifiers qtModifiers(const MacModifiers& modifiers);

// "Characters ignoring modifiers" of a Qt key: the character the key types with Shift applied
// (Qt reports shifted symbols such as Key_Plus itself), or for function and navigation keys the
// private-use character that stored shortcuts use for them. Empty for keys that type nothing
// (modifier keys, Return, Escape and the like).
QString charactersIgnoringModifiers(int qtKey);

// The private-use characters that name non-printing keys in stored shortcuts, and the readable
// name of such a character ("F5", "Home"); empty for any other character.
QString functionKeyName(QChar character);

} // namespace KeyCodes
} // namespace Platform
