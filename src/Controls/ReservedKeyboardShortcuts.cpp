/*
 * Answers text queries from one table that maps a lower-case shortcut to the control using it. The
 * reserved set is built from that table's keys, so adding a row both reserves a shortcut and
 * describes it. Key codes are a separate fixed set that the text lookups don't consult. The
 * containers are function-local statics, built on first use and then handed out by reference.
 */
#include "Controls/ReservedKeyboardShortcuts.h"

#include "Platform/KeyCodes.h"

#include <QHash>

namespace ReservedKeyboardShortcuts {
namespace {

// Lookups compare whole strings, so a key must be lower case with its modifiers in the order
// ShortcutText::fromKey writes them: "shift+alt+tab" is found, "alt+shift+tab" is not. For the
// same reason "add row" needs a row for "shift+=" and another for "shift++".
const QHash<QString, QString>& descriptions() {
    static const QHash<QString, QString> table{
        {QStringLiteral("1"), QStringLiteral("annotation tool selector")},
        {QStringLiteral("2"), QStringLiteral("annotation tool selector")},
        {QStringLiteral("3"), QStringLiteral("annotation tool selector")},
        {QStringLiteral("4"), QStringLiteral("annotation tool selector")},
        {QStringLiteral("5"), QStringLiteral("annotation tool selector")},
        {QStringLiteral("6"), QStringLiteral("annotation tool selector")},
        {QStringLiteral("="), QStringLiteral("add to Stack")},
        {QStringLiteral("]"), QStringLiteral("stop frame")},
        {QStringLiteral("\\"), QStringLiteral("Stack mode toggle")},
        {QStringLiteral("shift+i"), QStringLiteral("extend tag start")},
        {QStringLiteral("shift+o"), QStringLiteral("extend tag end")},
        {QStringLiteral("shift+tab"), QStringLiteral("previous tag")},
        {QStringLiteral("alt+tab"), QStringLiteral("next tag (with ends)")},
        {QStringLiteral("shift+alt+tab"), QStringLiteral("previous tag (with ends)")},
        {QStringLiteral("shift+="), QStringLiteral("add row")},
        {QStringLiteral("shift++"), QStringLiteral("add row")},
        // Keys the window's routing takes before any tag-button hotkey: a hotkey recorded on one of
        // them could never fire. (Ctrl+Shift+C and Ctrl+Shift+V do reach the hotkeys.)
        {QStringLiteral("cmd+z"), QStringLiteral("undo")},
        {QStringLiteral("cmd+shift+z"), QStringLiteral("redo")},
        {QStringLiteral("cmd+b"), QStringLiteral("Build mode")},
        {QStringLiteral("cmd+shift+b"), QStringLiteral("Tag mode")},
        {QStringLiteral("cmd+i"), QStringLiteral("set tag start")},
        {QStringLiteral("cmd+shift+i"), QStringLiteral("extend tag start")},
        {QStringLiteral("cmd+o"), QStringLiteral("set tag end")},
        {QStringLiteral("cmd+shift+o"), QStringLiteral("extend tag end")},
        {QStringLiteral("cmd+c"), QStringLiteral("copy")},
        {QStringLiteral("cmd+v"), QStringLiteral("paste")},
        {QStringLiteral("cmd+shift+f"), QStringLiteral("presentation mode")},
    };
    return table;
}

} // namespace

const QSet<QString>& reserved() {
    static const QSet<QString> set = [] {
        QSet<QString> keys;
        for (auto it = descriptions().cbegin(); it != descriptions().cend(); ++it) {
            keys.insert(it.key());
        }
        return keys;
    }();
    return set;
}

// These keys are matched by code, not by text: isReserved("tab") is false, although Tab is in this
// set.
const QSet<std::uint16_t>& reservedKeyCodes() {
    using namespace Platform::KeyCodes;
    static const QSet<std::uint16_t> set{kSpace,     kTab,        kEscape,    kDelete, kForwardDelete,
                                         kLeftArrow, kRightArrow, kDownArrow, kUpArrow};
    return set;
}

bool isReserved(const QString& shortcut) {
    return reserved().contains(shortcut.toLower());
}

// The fallback makes the result non-empty for unreserved texts too, so it can't tell whether a
// shortcut is reserved; isReserved does that.
QString descriptionForReservedShortcut(const QString& shortcut) {
    return descriptions().value(shortcut.toLower(), QStringLiteral("Zentu controls"));
}

} // namespace ReservedKeyboardShortcuts
