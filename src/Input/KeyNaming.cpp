/*
 * Turns a key event into shortcut text through two table lookups: native scan code to hardware key
 * code, then key code to US character. keyString() runs both and falls back to the Qt key when
 * either yields nothing. shortcutCandidates() sets that text beside what the layout types and puts
 * the modifierWords() before each. The functions keep no state, so they can be called in any
 * order.
 */
#include "Input/KeyNaming.h"

#include "Platform/KeyCodes.h"

#include <array>

namespace KeyNaming {
namespace {

// US characters of the hardware key codes 0 ... 50; empty entries type nothing printable.
const std::array<const char16_t*, 51> kUsCharacters{{
    u"a", u"s", u"d", u"f",  u"h", u"g", u"z", u"x", u"c", u"v", u"\u00A7", u"b", u"q",
    u"w", u"e", u"r", u"y",  u"t", u"1", u"2", u"3", u"4", u"6", u"5",      u"=", u"9",
    u"7", u"-", u"8", u"0",  u"]", u"o", u"u", u"[", u"i", u"p", u"",       u"l", u"j",
    u"'", u"k", u";", u"\\", u",", u"/", u"n", u"m", u".", u"",  u"",       u"`",
}};

// evdev key codes of the main block and their hardware key codes.
struct ScanEntry {
    std::uint16_t evdev;
    std::uint16_t keyCode;
};
// Scan code 10 is evdev 2, which maps to key code 18, the index of "1" in kUsCharacters; the
// second numbers must stay in step with that array's order.
constexpr std::array<ScanEntry, 53> kScanCodes{{
    {1, 53},  {2, 18},  {3, 19},  {4, 20},  {5, 21},  {6, 23},  {7, 22},  {8, 26},  {9, 28},
    {10, 25}, {11, 29}, {12, 27}, {13, 24}, {14, 51}, {15, 48}, {16, 12}, {17, 13}, {18, 14},
    {19, 15}, {20, 17}, {21, 16}, {22, 32}, {23, 34}, {24, 31}, {25, 35}, {26, 33}, {27, 30},
    {28, 36}, {30, 0},  {31, 1},  {32, 2},  {33, 3},  {34, 5},  {35, 4},  {36, 38}, {37, 40},
    {38, 37}, {39, 41}, {40, 39}, {41, 50}, {43, 42}, {44, 6},  {45, 7},  {46, 8},  {47, 9},
    {48, 11}, {49, 45}, {50, 46}, {51, 43}, {52, 47}, {53, 44}, {57, 49}, {86, 10},
}};

constexpr std::uint32_t kEvdevOffset = 8;

} // namespace

QString keyCodeToString(std::uint16_t keyCode) {
    if (keyCode >= kUsCharacters.size()) {
        return {};
    }
    return QString::fromUtf16(kUsCharacters[keyCode]);
}

std::optional<std::uint16_t> keyCodeFromNativeScanCode(std::uint32_t nativeScanCode) {
    // The subtraction below is unsigned, so a code under 8 would wrap to a huge number.
    if (nativeScanCode < kEvdevOffset) {
        return std::nullopt;
    }
    const std::uint32_t evdev = nativeScanCode - kEvdevOffset;
    for (const auto& entry : kScanCodes) {
        if (entry.evdev == evdev) {
            return entry.keyCode;
        }
    }
    return std::nullopt;
}

QString keyString(int qtKey, std::uint32_t nativeScanCode) {
    if (const auto code = keyCodeFromNativeScanCode(nativeScanCode)) {
        const QString text = keyCodeToString(*code);
        // Return has a key code (36) but an empty character, so a known position can still fall
        // through to the Qt key.
        if (!text.isEmpty()) {
            return text;
        }
    }
    return Platform::KeyCodes::charactersIgnoringModifiers(qtKey).toLower();
}

QStringList modifierWords(Qt::KeyboardModifiers modifiers) {
    const auto mac = Platform::KeyCodes::macModifiers(modifiers);
    QStringList words;
    if (mac.command) {
        words << QStringLiteral("cmd");
    }
    if (mac.shift) {
        words << QStringLiteral("shift");
    }
    if (mac.option) {
        words << QStringLiteral("alt");
    }
    if (mac.control) {
        words << QStringLiteral("ctrl");
    }
    return words;
}

// On a German layout the key at scan code 52 types "y" while its US position is "z", so with Ctrl
// it gives "cmd+y", then "cmd+z". A key without text gives an empty list, even with modifiers
// held.
QStringList shortcutCandidates(int qtKey, Qt::KeyboardModifiers modifiers, std::uint32_t nativeScanCode) {
    const QString typed = Platform::KeyCodes::charactersIgnoringModifiers(qtKey).toLower();
    const QString keyText = keyString(qtKey, nativeScanCode);
    QStringList bases;
    if (!typed.isEmpty()) {
        bases << typed;
    }
    if (!keyText.isEmpty() && keyText != typed) {
        bases << keyText;
    }
    const QStringList words = modifierWords(modifiers);
    QStringList candidates;
    for (const QString& base : bases) {
        QStringList parts = words;
        parts << base;
        candidates << parts.join(QLatin1Char('+'));
    }
    return candidates;
}

} // namespace KeyNaming
