#pragma once

#include <QSet>
#include <QString>

#include <cstdint>

// The keys and shortcuts the program keeps for its own controls; the shortcut recorder refuses
// them. Shortcut texts are in the recorder's stored form ("shift+tab"), key codes those of
// Platform::KeyCodes.
namespace ReservedKeyboardShortcuts {

// The reserved shortcut texts, lower case: the window's own keys ("1"…"6", "=", "]", "\\", …) and the
// Ctrl shortcuts its key routing takes before the tag-button hotkeys ("cmd+z", "cmd+shift+f", …).
const QSet<QString>& reserved();

// Space, Tab, Escape, Delete, Forward Delete and the four arrows.
const QSet<std::uint16_t>& reservedKeyCodes();

// True when the lower-case form of `shortcut` is reserved.
bool isReserved(const QString& shortcut);

// What the program uses `shortcut` for ("annotation tool selector" for "1"…"6", "stop frame" for
// "]", …); "Zentu controls" for any other text. Compared in lower case.
QString descriptionForReservedShortcut(const QString& shortcut);

} // namespace ReservedKeyboardShortcuts
