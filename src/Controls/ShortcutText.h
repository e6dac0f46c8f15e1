#pragma once

#include <QString>
#include <Qt>

// Keyboard shortcuts as the program stores them: the held modifiers in the fixed order "cmd",
// "shift", "alt", "ctrl", then the key's characters in lower case, joined with "+" ("cmd+shift+k",
// "shift++", "ctrl+1"). The modifier names are those of the stored files; on this system Ctrl is
// "cmd", Alt "alt" and Meta "ctrl", also in pairs (Platform::KeyCodes).
namespace ShortcutText {

// The stored text of a key press. A key that types nothing contributes nothing, so only the
// modifier names are joined.
QString fromKey(int qtKey, Qt::KeyboardModifiers modifiers);

// True for keys that only change other keys (Shift, Ctrl, Alt, Meta, AltGr, Caps Lock, Super…):
// pressing one alone records nothing.
bool isModifierKey(int qtKey);

// The stored text in this system's key names, as a user reads it: "cmd+shift+k" → "Ctrl+Shift+K",
// "cmd+ctrl+k" → "Ctrl+Meta+K", "cmd+alt+k" → "Ctrl+Alt+K", "ctrl+1" → "Meta+1", "shift++" →
// "Shift++"; function keys by name.
QString displayText(const QString& shortcut);

} // namespace ShortcutText
