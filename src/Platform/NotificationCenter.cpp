/*
 * Keeps a list of observers and calls the matching ones, in list order, before a post returns.
 * Entries are identified by number, and the owning handle uses that number to take its entry out
 * again. Posting works from a copied list but checks each number against the live one, so
 * observers can change the list while it is being delivered.
 */
#include "Platform/NotificationCenter.h"

#include <algorithm>

namespace Platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* object,
                                                          Observer observer) {
    // Numbering starts at 1, which leaves 0 free to mean "nothing to remove" in ObserverToken.
    const Token token = m_nextToken++;
    m_entries.push_back({token, name, object, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::erase_if(m_entries, [token](const Entry& entry) { return entry.token == token; });
}

void NotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo) {
    // Observers may add or remove observers while being told: deliver to a snapshot, skipping any
    // entry removed since the snapshot was taken.
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> targets;
    // An observer added during this post is not in the snapshot and first hears the next one.
    for (const Entry& entry : m_entries) {
        if (entry.name == name && (entry.object == nullptr || entry.object == object))
            targets.emplace_back(entry.token, entry.observer);
    }
    const Notification notification{name, object, userInfo};
    for (const auto& target : targets) {
        const Token token = target.first;
        // The snapshot shares ownership, so an observer that removes itself mid-call is not
        // destroyed while it runs.
        const std::shared_ptr<Observer>& observer = target.second;
        const bool stillObserving = std::any_of(m_entries.begin(), m_entries.end(),
                                                [token](const Entry& entry) { return entry.token == token; });
        if (stillObserving && *observer)
            (*observer)(notification);
    }
}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // Drops the current subscription first; overwriting its token would leave that observer
        // registered with no handle to remove it.
        reset();
        m_center = other.m_center;
        m_token = other.m_token;
        other.m_center = nullptr;
        other.m_token = 0;
    }
    return *this;
}

void ObserverToken::reset() {
    if (m_center && m_token)
        m_center->removeObserver(m_token);
    m_center = nullptr;
    m_token = 0;
}

} // namespace Platform
