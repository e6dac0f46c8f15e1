#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QNetworkAccessManager;

namespace Platform {

class HangWatchdog;
struct CrashReportFile;

// The crash and error reporter's backend: breadcrumbs and captured messages are kept in memory, and
// each captured message is sent as JSON to the configured endpoint. Nothing is recorded or sent
// before start() or after stop(): the application starts it only when the user has not opted out.
// Texts are scrubbed (CrashReportScrubber) before they are kept, so no path or login name leaves.
//
// The application's entry is the pair of statics startIfEnabled() and note(), which read the
// user's choice afresh at every call.
class CrashReporter {
public:
    // Settings: the opt-out (absent reads as false: reporting runs) and the reporting endpoint
    // (an https address; anything else keeps reports on this machine).
    static inline const QString kDisabledKey = QStringLiteral("com.zentu.crashReportingDisabled");
    static inline const QString kEndpointKey = QStringLiteral("com.zentu.crashReportingEndpoint");
    static constexpr std::chrono::milliseconds kHangThreshold{2000};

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

    // Main thread. Unless the user opted out: starts the shared reporter with the options from the
    // settings, sends the crash reports that earlier runs left (CrashReportFile), installs the
    // fatal-signal handler and starts the main-thread hang watchdog. Does nothing when already
    // started.
    static void startIfEnabled();
    // Any thread. Unless the user opted out: captures `message` as an error-level message.
    static void note(const QString& message);
    // Main thread. The user switched reporting off: stops the shared reporter and removes the
    // crash reports that wait for the next launch.
    static void close();
    // The start options the settings give: release "zentu-linux@" + the application's version
    // ("unknown" when it has none), environment "release", and the endpoint when the setting
    // holds a valid https address (empty otherwise).
    static Options optionsFromSettings();
    // Where crash reports wait for the next launch (owner-only folder, not created here).
    static QString reportsFolder();

    CrashReporter();
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // Main thread.
    void start(const Options& options);
    // Main thread. Drops what was kept and stops crash and hang capture; later calls have no
    // effect until the next start().
    void stop();
    bool isStarted() const;

    // Any thread; no effect unless started.
    void addBreadcrumb(Breadcrumb breadcrumb);
    // Any thread; no effect unless started. `configure` fills the report's tags and extra values.
    void captureMessage(const QString& message, Level level,
                        const std::function<void(Scope&)>& configure = {});

    // Any thread; no effect unless started. Keeps and sends a whole event (crash and hang reports);
    // the current release and environment fill those the event leaves empty.
    void captureEvent(Event event);

    // Main thread; no effect unless started. Installs the fatal-signal handler writing into a new
    // report file in `folder` and starts the hang watchdog (threshold `hangThreshold`).
    void enableCrashCapture(const QString& folder, std::chrono::milliseconds hangThreshold);
    // Main thread. Reads the crash reports in `folder` that other runs left and captures each as a
    // fatal event. With a reporting address the file goes (the event is sent); without one it is kept
    // in `folder` under kKeptReportPrefix + its name, which no later launch reads again, and the log
    // says where. Reports of runs still going are left alone; files that are no report go. Returns
    // how many were captured.
    int sendPendingCrashReports(const QString& folder);
    static inline const QString kKeptReportPrefix = QStringLiteral("kept-");
    // The event a fatal-signal report becomes.
    static Event crashEvent(const CrashReportFile& report);

    std::vector<Breadcrumb> breadcrumbs() const;
    std::vector<Event> capturedEvents() const;

    // The JSON body sent for an event.
    static QByteArray eventJson(const Event& event);

private:
    void send(const Event& event); // main thread
    void keepAndSend(Event event);
    void stopCrashCapture();

    mutable std::mutex m_mutex;
    bool m_started = false;
    Options m_options;
    std::deque<Breadcrumb> m_breadcrumbs;
    std::deque<Event> m_events;
    std::unique_ptr<QNetworkAccessManager> m_network; // created on the main thread on first send
    std::shared_ptr<bool> m_alive;
    std::unique_ptr<HangWatchdog> m_hangWatchdog; // main thread
    bool m_ownsSignalHandler = false;             // main thread
};

} // namespace Platform
