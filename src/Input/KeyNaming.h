#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

#include <cstdint>
#include <optional>

// The names the key routing gives keys: the text of a key position, of a key event, and the
// shortcut strings a tag-button hotkey may be stored under ("shift+1", "cmd+alt+q"). Shortcut strings
// put the modifier words "cmd" (Ctrl), "shift", "alt" (Alt) and "ctrl" (Meta) in that order before
// the key text, joined by "+".
namespace KeyNaming {

// The lower-case character the key at a hardware key code (Platform::KeyCodes numbering) types on a
// US keyboard, for codes 0 ... 50; empty for Return (36), Tab (48), Space (49) and codes above 50.
QString keyCodeToString(std::uint16_t keyCode);

// The hardware key code of an X11/Wayland native scan code (evdev code + 8), for the keys of the
// main block; nothing for other keys or a scan code of 0 (synthetic events).
std::optional<std::uint16_t> keyCodeFromNativeScanCode(std::uint32_t nativeScanCode);

// The key's text: the US character of its position when known, else the characters the key types
// ignoring modifiers (Shift kept), lower-cased.
QString keyString(int qtKey, std::uint32_t nativeScanCode);

// The modifier words of `modifiers`, in stored order.
QStringList modifierWords(Qt::KeyboardModifiers modifiers);

// The shortcut strings a key event may match, best first: the layout's typed text, then the US
// position's text when that differs ("shift+!" before "shift+1").
QStringList shortcutCandidates(int qtKey, Qt::KeyboardModifiers modifiers, std::uint32_t nativeScanCode);

} // namespace KeyNaming
