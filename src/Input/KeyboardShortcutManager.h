#pragma once

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// Priorities of a registered shortcut; lower raw values come first in a key's list.
enum class ShortcutPriority { system = 0, application = 1, context = 2, template_ = 3 };

// The priority of a raw value; nothing outside 0 ... 3.
std::optional<ShortcutPriority> shortcutPriorityFromRawValue(int rawValue);

struct ShortcutRegistration {
    QString key; // "cmd+i", "shift+alt+tab", …
    ShortcutPriority priority = ShortcutPriority::application;
    QString context;
    QString description;
    std::function<bool()> handler;
};

// The application-wide record of named shortcuts. It only records: keys reach their actions through
// each window's key routing, never through this registry, so nothing here calls a handler. Handlers
// must not keep a window alive (the shared registry outlives every window). Main thread only.
class KeyboardShortcutManager {
public:
    KeyboardShortcutManager() = default;
    KeyboardShortcutManager(const KeyboardShortcutManager&) = delete;
    KeyboardShortcutManager& operator=(const KeyboardShortcutManager&) = delete;

    // The one instance of the run, made on first use.
    static KeyboardShortcutManager& shared();

    // Records a registration; false (and nothing changes) when the key already has one with the same
    // priority and context. A key's registrations stay sorted by priority, equal ones in the order
    // they came.
    bool registerShortcut(const QString& key, ShortcutPriority priority, const QString& context,
                          const QString& description, std::function<bool()> handler);

    // The registrations of `key`, in priority order; empty when none.
    std::vector<ShortcutRegistration> getShortcuts(const QString& key) const;
    // Every registered key text, sorted.
    std::vector<QString> registeredKeys() const;

    const QString& activeContext() const { return m_activeContext; }
    bool debugMode() const { return m_debugMode; }

private:
    std::map<QString, std::vector<ShortcutRegistration>> m_shortcuts;
    QString m_activeContext = QStringLiteral("global");
    bool m_debugMode = false;
};
