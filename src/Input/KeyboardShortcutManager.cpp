/*
 * Keeps a list of registrations per key text in a map; registerShortcut() refuses duplicates and
 * sorts on insertion, so the lookups just read.
 */
#include "Input/KeyboardShortcutManager.h"

#include <algorithm>

std::optional<ShortcutPriority> shortcutPriorityFromRawValue(int rawValue) {
    // These bounds mirror the enum's values: a new priority needs the upper one raised, or its raw
    // value is turned away.
    if (rawValue < 0 || rawValue > 3) {
        return std::nullopt;
    }
    return static_cast<ShortcutPriority>(rawValue);
}

KeyboardShortcutManager& KeyboardShortcutManager::shared() {
    static KeyboardShortcutManager instance;
    return instance;
}

bool KeyboardShortcutManager::registerShortcut(const QString& key, ShortcutPriority priority,
                                               const QString& context, const QString& description,
                                               std::function<bool()> handler) {
    auto& list = m_shortcuts[key];
    // Description and handler are not compared, so registering again cannot replace the first
    // handler.
    const bool duplicate = std::any_of(list.begin(), list.end(), [&](const ShortcutRegistration& existing) {
        return existing.priority == priority && existing.context == context;
    });
    if (duplicate) {
        return false;
    }
    list.push_back(ShortcutRegistration{key, priority, context, description, std::move(handler)});
    // The stable sort keeps arrival order among equals: a new priority 1 added to a list of 1 and
    // 3 lands between them.
    std::stable_sort(list.begin(), list.end(),
                     [](const ShortcutRegistration& a, const ShortcutRegistration& b) {
                         return static_cast<int>(a.priority) < static_cast<int>(b.priority);
                     });
    return true;
}

std::vector<ShortcutRegistration> KeyboardShortcutManager::getShortcuts(const QString& key) const {
    const auto found = m_shortcuts.find(key);
    // The caller gets a copy, which later registrations leave unchanged.
    return found == m_shortcuts.end() ? std::vector<ShortcutRegistration>{} : found->second;
}

std::vector<QString> KeyboardShortcutManager::registeredKeys() const {
    std::vector<QString> keys;
    for (const auto& [key, list] : m_shortcuts) {
        if (!list.empty()) {
            keys.push_back(key);
        }
    }
    return keys;
}
