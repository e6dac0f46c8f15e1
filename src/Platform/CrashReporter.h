#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QNetworkAccessManager;

namespace Platform {

// The crash and error reporter's backend: breadcrumbs and captured messages are kept in memory, and
// each captured message is sent as JSON to the configured endpoint. Nothing is recorded or sent
// before start() or after stop(): the application starts it only when the user has not opted out.
class CrashReporter {
public:
    enum class Level { debug, info, warning, error, fatal };

    struct Options {
        QUrl endpoint; // http or https; anything else (or empty) keeps events local
        QString release;
        QString environment;
    };

    struct Breadcrumb {
        Level level = Level::info;
        QString category;
        QString message;
        QVariantMap data;
        QDateTime timestamp;
    };

    // The values a capture attaches to its report.
    struct Scope {
        QMap<QString, QString> tags;
        QVariantMap extras;
        void setTag(const QString& key, const QString& value) { tags.insert(key, value); }
        void setExtra(const QString& key, const QVariant& value) { extras.insert(key, value); }
    };

    struct Event {
        QString message;
        Level level = Level::info;
        Scope scope;
        std::vector<Breadcrumb> breadcrumbs; // the trail at the moment of capture, oldest first
        QDateTime timestamp;
        QString release;
        QString environment;
    };

    static constexpr size_t kMaxBreadcrumbs = 100;
    static constexpr size_t kMaxKeptEvents = 100;

    static CrashReporter& shared();
    static QString levelName(Level level);

    CrashReporter();
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // Main thread.
    void start(const Options& options);
    // Main thread. Drops what was kept; later calls have no effect until the next start().
    void stop();
    bool isStarted() const;

    // Any thread; no effect unless started.
    void addBreadcrumb(Breadcrumb breadcrumb);
    // Any thread; no effect unless started. `configure` fills the report's tags and extra values.
    void captureMessage(const QString& message, Level level,
                        const std::function<void(Scope&)>& configure = {});

    std::vector<Breadcrumb> breadcrumbs() const;
    std::vector<Event> capturedEvents() const;

    // The JSON body sent for an event.
    static QByteArray eventJson(const Event& event);

private:
    void send(const Event& event); // main thread

    mutable std::mutex m_mutex;
    bool m_started = false;
    Options m_options;
    std::deque<Breadcrumb> m_breadcrumbs;
    std::deque<Event> m_events;
    std::unique_ptr<QNetworkAccessManager> m_network; // created on the main thread on first send
    std::shared_ptr<bool> m_alive;
};

} // namespace Platform
