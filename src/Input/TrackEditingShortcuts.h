#pragma once

#include <functional>

class KeyboardShortcutManager;
class KeyRoutingTargets;
class QObject;

// The window's named track-editing shortcuts ("cmd+i" … "escape", priority application, context
// "application"), recorded in the shared registry when the window's view is built. The routing of
// the window's key handler acts on these keys itself; the registry only records them.
namespace TrackEditingShortcuts {

// Records the 14 entries. Each handler holds the window weakly through `window` (the object whose
// destruction ends the window, usually the controller that is also `targets`): once it is gone the
// handler does nothing and answers true. Refused duplicates (a second window) are ignored.
void registerAll(KeyboardShortcutManager& manager, QObject* window, KeyRoutingTargets* targets);

// The same with a provider that answers the window's targets, or null once the window is gone. The
// provider must not own the window.
void registerAll(KeyboardShortcutManager& manager, std::function<KeyRoutingTargets*()> targetsProvider);

} // namespace TrackEditingShortcuts
