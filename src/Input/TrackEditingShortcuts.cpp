/*
 * Fills the shared shortcut registry with the fixed table of track-editing keys, each paired with
 * a function that calls one method on the window's targets. Both registerAll overloads end in the
 * same loop: the one taking a window wraps it in a provider that answers null after the window is
 * destroyed. The targets are looked up when a shortcut runs, not when it is registered.
 */
#include "Input/TrackEditingShortcuts.h"

#include "Input/KeyRoutingTargets.h"
#include "Input/KeyboardShortcutManager.h"

#include <QObject>
#include <QPointer>

#include <array>

namespace TrackEditingShortcuts {
namespace {

struct Entry {
    const char* key;
    const char* description;
    void (*action)(KeyRoutingTargets&);
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// Entry. The array size must match the rows: a larger size would add entries with null pointers,
// which the loop would still register.
const std::array<Entry, 14> kEntries{{
    {"cmd+i", "Set Tag Start Time to Playhead", [](KeyRoutingTargets& w) { w.setTagStartTimeToPlayhead(); }},
    {"cmd+o", "Set Tag End Time to Playhead", [](KeyRoutingTargets& w) { w.setTagEndTimeToPlayhead(); }},
    {"shift+cmd+i", "Extend Tag Start Time by 5 Seconds",
     [](KeyRoutingTargets& w) { w.extendTagStartTime(); }},
    {"shift+cmd+o", "Extend Tag End Time by 5 Seconds", [](KeyRoutingTargets& w) { w.extendTagEndTime(); }},
    {"shift+i", "Extend Start Time by 2.5 Seconds", [](KeyRoutingTargets& w) { w.extendStartTimeSmall(); }},
    {"shift+o", "Extend End Time by 2.5 Seconds", [](KeyRoutingTargets& w) { w.extendEndTimeSmall(); }},
    {"tab", "Navigate to Next Tag Start in Row", [](KeyRoutingTargets& w) { w.navigateToNextTag(false); }},
    {"shift+tab", "Navigate to Previous Tag Start in Row",
     [](KeyRoutingTargets& w) { w.navigateToPreviousTag(false); }},
    {"alt+tab", "Navigate to Next Tag Start or End in Row",
     [](KeyRoutingTargets& w) { w.navigateToNextTag(true); }},
    {"shift+alt+tab", "Navigate to Previous Tag Start or End in Row",
     [](KeyRoutingTargets& w) { w.navigateToPreviousTag(true); }},
    {"cmd+z", "Global Undo", [](KeyRoutingTargets& w) { w.globalUndo(); }},
    {"shift+cmd+z", "Global Redo", [](KeyRoutingTargets& w) { w.globalRedo(); }},
    {"cmd+a", "Select All Tags", [](KeyRoutingTargets& w) { w.selectAllTags(); }},
    {"escape", "Clear Tag Selection", [](KeyRoutingTargets& w) { w.clearAllTagSelections(); }},
}};

} // namespace

void registerAll(KeyboardShortcutManager& manager, std::function<KeyRoutingTargets*()> targetsProvider) {
    for (const Entry& entry : kEntries) {
        // The handler copies the provider and the action pointer, so it depends on neither this
        // call's arguments nor the loop variable.
        manager.registerShortcut(
            QString::fromLatin1(entry.key), ShortcutPriority::application, QStringLiteral("application"),
            QString::fromLatin1(entry.description), [targetsProvider, action = entry.action] {
                // An empty std::function would throw when called, so it is tested first and
                // treated like a window that is gone.
                if (KeyRoutingTargets* targets = targetsProvider ? targetsProvider() : nullptr) {
                    action(*targets);
                }
                return true;
            });
    }
}

void registerAll(KeyboardShortcutManager& manager, QObject* window, KeyRoutingTargets* targets) {
    // QPointer becomes null when the window object is destroyed, but `targets` is a raw pointer,
    // so it must stay valid for as long as `window` lives. A null `window` gives handlers that
    // never act.
    registerAll(manager, [guard = QPointer<QObject>(window), targets]() -> KeyRoutingTargets* {
        return guard ? targets : nullptr;
    });
}

} // namespace TrackEditingShortcuts
