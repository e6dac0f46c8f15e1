#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Platform {

// A posted broadcast: its name, the object it concerns (may be null) and extra values.
struct Notification {
    QString name;
    const void* object = nullptr;
    QVariantMap userInfo;
};

// Broadcasts by name, delivered synchronously on the posting (main) thread in the order observers
// were added. An observer added with a non-null object only hears posts about that object.
class NotificationCenter {
public:
    using Token = std::uint64_t;
    using Observer = std::function<void(const Notification&)>;

    // The process-wide centre. Main thread only.
    static NotificationCenter& defaultCenter();

    Token addObserver(const QString& name, const void* object, Observer observer);
    Token addObserver(const QString& name, Observer observer) {
        return addObserver(name, nullptr, std::move(observer));
    }
    void removeObserver(Token token);
    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

private:
    struct Entry {
        Token token;
        QString name;
        const void* object;
        std::shared_ptr<Observer> observer;
    };
    std::vector<Entry> m_entries;
    Token m_nextToken = 1;
};

// Removes its observer when it goes away; owners keep one per subscription.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(NotificationCenter& center, NotificationCenter::Token token)
        : m_center(&center)
        , m_token(token) {}
    ObserverToken(ObserverToken&& other) noexcept { *this = std::move(other); }
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ~ObserverToken() { reset(); }
    void reset();

private:
    NotificationCenter* m_center = nullptr;
    NotificationCenter::Token m_token = 0;
};

} // namespace Platform
