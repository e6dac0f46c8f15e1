/*
 * Translates Qt keys and modifiers to and from the codes, flags and private-use characters used by
 * shortcuts. Constant tables searched from the top serve both directions of a mapping, and no
 * state is kept between calls. The key-code functions are not exact inverses, since some Qt keys
 * share a code.
 */
#include "Platform/KeyCodes.h"

#include <array>
#include <utility>

namespace Platform::KeyCodes {
namespace {

// Both lookups take the first match, so a repeated key or code would hide the later row.
struct KeyEntry {
    std::uint16_t macCode;
    Qt::Key qtKey;
};

// Backspace is the key the program's rules call Delete; Qt's Delete is the forward delete.
constexpr std::array<KeyEntry, 12> kKeyTable{{
    {kEqual, Qt::Key_Equal},
    {kReturn, Qt::Key_Return},
    {kTab, Qt::Key_Tab},
    {kSpace, Qt::Key_Space},
    {kDelete, Qt::Key_Backspace},
    {kEscape, Qt::Key_Escape},
    {kKeypadEnter, Qt::Key_Enter},
    {kForwardDelete, Qt::Key_Delete},
    {kLeftArrow, Qt::Key_Left},
    {kRightArrow, Qt::Key_Right},
    {kDownArrow, Qt::Key_Down},
    {kUpArrow, Qt::Key_Up},
}};

struct FunctionKeyEntry {
    Qt::Key qtKey;
    char16_t character;
    const char* name;
};

// Private-use characters that stored shortcuts carry for keys that type nothing printable.
constexpr std::array<FunctionKeyEntry, 13> kNamedFunctionKeys{{
    {Qt::Key_Up, 0xF700, "Up"},
    {Qt::Key_Down, 0xF701, "Down"},
    {Qt::Key_Left, 0xF702, "Left"},
    {Qt::Key_Right, 0xF703, "Right"},
    {Qt::Key_Insert, 0xF727, "Ins"},
    {Qt::Key_Delete, 0xF728, "Del"},
    {Qt::Key_Home, 0xF729, "Home"},
    {Qt::Key_End, 0xF72B, "End"},
    {Qt::Key_PageUp, 0xF72C, "PgUp"},
    {Qt::Key_PageDown, 0xF72D, "PgDown"},
    {Qt::Key_Print, 0xF72E, "Print"},
    {Qt::Key_Pause, 0xF730, "Pause"},
    {Qt::Key_Help, 0xF746, "Help"},
}};

// F1 to F35 fill 0xF704 to 0xF726, ending just before Insert at 0xF727.
constexpr char16_t kF1Character = 0xF704;
constexpr int kFunctionKeyCount = 35; // F1 … F35

} // namespace

std::optional<std::uint16_t> macKeyCode(int qtKey, Qt::KeyboardModifiers modifiers) {
    // Qt reports Shift+Tab as Backtab; both give kTab, and the shift survives only in the
    // modifiers.
    if (qtKey == Qt::Key_Backtab) {
        return kTab;
    }
    // Key_Enter without the keypad flag counts as Return; with it, the table gives kKeypadEnter.
    if (qtKey == Qt::Key_Enter && !modifiers.testFlag(Qt::KeypadModifier)) {
        return kReturn;
    }
    for (const auto& entry : kKeyTable) {
        if (entry.qtKey == qtKey) {
            return entry.macCode;
        }
    }
    return std::nullopt;
}

Qt::Key qtKey(std::uint16_t macKeyCode) {
    for (const auto& entry : kKeyTable) {
        if (entry.macCode == macKeyCode) {
            return entry.qtKey;
        }
    }
    return Qt::Key_unknown;
}

MacModifiers macModifiers(Qt::KeyboardModifiers modifiers) {
    MacModifiers result;
    // Control stands for command and Meta for control; qtModifiers() must keep the same crossing,
    // or a round trip would swap the two.
    result.command = modifiers.testFlag(Qt::ControlModifier);
    result.shift = modifiers.testFlag(Qt::ShiftModifier);
    result.option = modifiers.testFlag(Qt::AltModifier);
    result.control = modifiers.testFlag(Qt::MetaModifier);
    return result;
}

Qt::KeyboardModifiers qtModifiers(const MacModifiers& modifiers) {
    // Only four flags are carried, so the keypad flag is lost in a round trip and Key_Enter would
    // then map to kReturn.
    Qt::KeyboardModifiers result;
    result.setFlag(Qt::ControlModifier, modifiers.command);
    result.setFlag(Qt::ShiftModifier, modifiers.shift);
    result.setFlag(Qt::AltModifier, modifiers.option);
    result.setFlag(Qt::MetaModifier, modifiers.control);
    return result;
}

QString charactersIgnoringModifiers(int qtKey) {
    if (qtKey >= Qt::Key_F1 && qtKey < Qt::Key_F1 + kFunctionKeyCount) {
        // F5 gives 0xF704 + 4 = 0xF708, which functionKeyName() turns back into F5.
        return QString(QChar(static_cast<char16_t>(kF1Character + (qtKey - Qt::Key_F1))));
    }
    for (const auto& entry : kNamedFunctionKeys) {
        if (entry.qtKey == qtKey) {
            return QString(QChar(entry.character));
        }
    }
    // Printable keys: Qt's key value is the (upper-case) Unicode code point of the character.
    if (qtKey >= 0x20 && qtKey < 0x110000 && !(qtKey >= 0xE000 && qtKey <= 0xF8FF)) {
        // Key_A (0x41) gives "a". Keys such as Escape have values above the Unicode range and give
        // an empty string, and the excluded private-use range stays reserved for function keys.
        const char32_t codePoint = static_cast<char32_t>(qtKey);
        return QString::fromUcs4(&codePoint, 1).toLower();
    }
    return {};
}

QString functionKeyName(QChar character) {
    const char16_t unit = character.unicode();
    if (unit >= kF1Character && unit < kF1Character + kFunctionKeyCount) {
        return QStringLiteral("F%1").arg(unit - kF1Character + 1);
    }
    for (const auto& entry : kNamedFunctionKeys) {
        if (entry.character == unit) {
            return QString::fromLatin1(entry.name);
        }
    }
    // Ordinary characters end here with an empty name.
    return {};
}

} // namespace Platform::KeyCodes
