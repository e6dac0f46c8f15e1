/*
 * Collects messages, breadcrumbs, hangs and crashes of earlier runs, and posts them as JSON when
 * an endpoint is set. Every capture ends in keepAndSend, which scrubs the event, adds the
 * breadcrumb trail, keeps a bounded copy and passes the event to send on the main thread. m_mutex
 * guards the started flag, the options and both queues; it is not recursive, so it is released
 * before calling anything that captures. A crash takes two runs: enableCrashCapture prepares a
 * file for the handler, and sendPendingCrashReports picks it up at a later launch.
 */
#include "Platform/CrashReporter.h"

#include "Platform/CrashReportFile.h"
#include "Platform/CrashReportScrubber.h"
#include "Platform/CrashSignalHandler.h"
#include "Platform/HangWatchdog.h"
#include "Platform/Log.h"
#include "Platform/SerialQueue.h"
#include "Platform/StandardPaths.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace Platform {
namespace {

QJsonObject breadcrumbJson(const CrashReporter::Breadcrumb& breadcrumb) {
    return {{QStringLiteral("level"), CrashReporter::levelName(breadcrumb.level)},
            {QStringLiteral("category"), breadcrumb.category},
            {QStringLiteral("message"), breadcrumb.message},
            {QStringLiteral("data"), QJsonObject::fromVariantMap(breadcrumb.data)},
            {QStringLiteral("timestamp"), breadcrumb.timestamp.toUTC().toString(Qt::ISODateWithMs)}};
}

// An empty endpoint is not a valid URL, so it lands here as "do not send" and events stay in
// memory.
bool isSendable(const QUrl& endpoint) {
    return endpoint.isValid() &&
           (endpoint.scheme() == QLatin1String("http") || endpoint.scheme() == QLatin1String("https"));
}

bool isOptedOut() {
    return UserDefaults::standard().boolean(CrashReporter::kDisabledKey).value_or(false);
}

// What every report says about the machine: the system, its version and the device model. No
// host name, no user.
void addMachineExtras(CrashReporter::Scope& scope) {
    scope.setExtra(QStringLiteral("os"), QSysInfo::prettyProductName());
    scope.setExtra(QStringLiteral("kernel"), QSysInfo::kernelVersion());
    scope.setExtra(QStringLiteral("arch"), QSysInfo::currentCpuArchitecture());
    // Where the file is missing or unreadable, the report simply has no "device" value. The read
    // is capped at 256 bytes, and trimming drops the line end.
    QFile product(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    if (product.open(QIODevice::ReadOnly)) {
        scope.setExtra(QStringLiteral("device"), QString::fromUtf8(product.read(256)).trimmed());
    }
}

// The run that wrote a report file: "run-<pid>-<start>.crash".
std::optional<pid_t> reportProcess(const QString& fileName) {
    const QStringList parts = fileName.split(QLatin1Char('-'));
    bool ok = false;
    // "run-4242-1700000000000.crash" splits into "run", "4242" and the rest, so the pid is the
    // second part.
    const pid_t pid = parts.size() >= 2 ? pid_t(parts[1].toLong(&ok)) : 0;
    // Zero and negative values must not get through: kill would take them as process groups, not
    // as one process.
    return ok && pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

// Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it exists
// but belongs to another user, so it counts as running.
bool isRunning(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Changes the values in place and leaves the keys alone. Breadcrumbs need no pass here, since
// addBreadcrumb scrubbed their message and data before keeping them.
void scrubEvent(CrashReporter::Event& event) {
    event.message = CrashReportScrubber::scrub(event.message);
    for (auto it = event.scope.tags.begin(); it != event.scope.tags.end(); ++it) {
        it.value() = CrashReportScrubber::scrub(it.value());
    }
    for (auto it = event.scope.extras.begin(); it != event.scope.extras.end(); ++it) {
        it.value() = CrashReportScrubber::scrub(it.value());
    }
}

} // namespace

void CrashReporter::startIfEnabled() {
    if (isOptedOut()) {
        return;
    }
    CrashReporter& reporter = shared();
    // A second call must stop here, or it would replace the options and the report file of the
    // running capture.
    if (reporter.isStarted()) {
        return;
    }
    // Comes first because sendPendingCrashReports and enableCrashCapture both return at once on a
    // reporter that is not started.
    reporter.start(optionsFromSettings());
    const QString folder = reportsFolder();
    // The folder must exist before capture is enabled, as the handler's install creates a file but
    // no folders.
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Runs before capture is enabled, so the folder holds only what was there before this call's
    // own report file.
    reporter.sendPendingCrashReports(folder);
    reporter.enableCrashCapture(folder, kHangThreshold);
}

void CrashReporter::note(const QString& message) {
    // The settings object belongs to the main thread; elsewhere the reporter's own state answers,
    // which the privacy window keeps in step with the setting (it closes the reporter).
    const QCoreApplication* application = QCoreApplication::instance();
    // Without an application object no thread counts as the main one, and the started flag checked
    // in keepAndSend decides.
    const bool onMainThread = application != nullptr && application->thread() == QThread::currentThread();
    if (onMainThread && isOptedOut()) {
        return;
    }
    shared().captureMessage(message, Level::error);
}

CrashReporter::Options CrashReporter::optionsFromSettings() {
    Options options;
    const QUrl endpoint(UserDefaults::standard().string(kEndpointKey).value_or(QString()), QUrl::StrictMode);
    // Stricter than isSendable, which also lets plain http through for options passed directly to
    // start().
    if (endpoint.isValid() && endpoint.scheme() == QLatin1String("https") && !endpoint.host().isEmpty()) {
        options.endpoint = endpoint;
    }
    const QString version = QCoreApplication::applicationVersion();
    options.release =
        QStringLiteral("zentu-linux@") + (version.isEmpty() ? QStringLiteral("unknown") : version);
    options.environment = QStringLiteral("release");
    return options;
}

void CrashReporter::close() {
    // Stopping comes first: it closes this run's report file, and the loop below then deletes what
    // is left. Files renamed with kKeptReportPrefix do not match the pattern and stay.
    shared().stop();
    const QDir folder(reportsFolder());
    for (const QString& name : folder.entryList({QStringLiteral("run-*.crash")}, QDir::Files)) {
        QFile::remove(folder.filePath(name));
    }
}

QString CrashReporter::reportsFolder() {
    return StandardPaths::applicationSupport() + QStringLiteral("/CrashReports");
}

CrashReporter& CrashReporter::shared() {
    // Never destroyed: captures may arrive from other threads while the process winds down.
    static CrashReporter* const reporter = new CrashReporter;
    return *reporter;
}

QString CrashReporter::levelName(Level level) {
    // There is no default label, so compilers can warn when a new level lacks a name here.
    switch (level) {
    case Level::debug:
        return QStringLiteral("debug");
    case Level::info:
        return QStringLiteral("info");
    case Level::warning:
        return QStringLiteral("warning");
    case Level::error:
        return QStringLiteral("error");
    case Level::fatal:
        return QStringLiteral("fatal");
    }
    return {};
}

// m_alive is the one strong reference; keepAndSend hands out weak ones, which expire with the
// reporter and so tell a queued send that its target is gone.
CrashReporter::CrashReporter()
    : m_alive(std::make_shared<bool>(true)) {}

CrashReporter::~CrashReporter() {
    *m_alive = false;
}

// Only sets the options and the flag. Crash and hang capture need a separate enableCrashCapture
// call afterwards.
void CrashReporter::start(const Options& options) {
    std::lock_guard lock(m_mutex);
    m_options = options;
    m_started = true;
}

void CrashReporter::stop() {
    stopCrashCapture(); // outside the lock: the watchdog's last report may still be capturing
    std::lock_guard lock(m_mutex);
    m_started = false;
    m_breadcrumbs.clear();
    m_events.clear();
}

void CrashReporter::stopCrashCapture() {
    m_hangWatchdog.reset();
    // The handler's state is shared by the whole process, so a reporter takes it down only if its
    // own install succeeded.
    if (m_ownsSignalHandler) {
        CrashSignalHandler::uninstall();
        m_ownsSignalHandler = false;
    }
}

void CrashReporter::enableCrashCapture(const QString& folder, std::chrono::milliseconds hangThreshold) {
    QString release;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            return;
        }
        // Copied out so that the lock is free before stopCrashCapture, for the same reason as in
        // stop().
        release = m_options.release;
    }
    stopCrashCapture();
    // The pid lets a later launch tell whether the writer still runs, and the start time keeps
    // names apart when a pid is reused. For example: "run-4242-1700000000000.crash".
    const QString path =
        folder + QStringLiteral("/run-%1-%2.crash").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());
    m_ownsSignalHandler = CrashSignalHandler::install(path, CrashReportFile::header(release));
    // Started even if the handler could not be installed, so hangs are still reported. The
    // callback uses this reporter, which owns the watchdog and resets it in stopCrashCapture.
    m_hangWatchdog = std::make_unique<HangWatchdog>(
        hangThreshold, [this](std::chrono::milliseconds stuckFor, std::vector<QString> frames) {
            // The watchdog thread: captureMessage may be called from any thread.
            captureMessage(QStringLiteral("App hanging for at least %1 ms.").arg(stuckFor.count()),
                           Level::error, [&](Scope& scope) {
                               scope.setTag(QStringLiteral("kind"), QStringLiteral("hang"));
                               scope.setExtra(QStringLiteral("frames"),
                                              QStringList(frames.begin(), frames.end()));
                               addMachineExtras(scope);
                           });
        });
}

int CrashReporter::sendPendingCrashReports(const QString& folder) {
    if (!isStarted()) {
        return 0;
    }
    const QString ownReport = CrashSignalHandler::reportPath();
    bool sendable = false;
    {
        // Read once for the whole loop and released again, because captureEvent takes the same
        // lock further down.
        std::lock_guard lock(m_mutex);
        sendable = isSendable(m_options.endpoint);
    }
    int sent = 0;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("run-*.crash")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files) {
        // This run's file is still open for the handler and must not be touched. Both sides are
        // made absolute so that a relative folder compares correctly.
        if (file.absoluteFilePath() == QFileInfo(ownReport).absoluteFilePath()) {
            continue;
        }
        // The file is created at install and written only on a fatal signal, so an empty one
        // records no crash.
        if (file.size() == 0) {
            // An empty report belongs to a run that is still going, or ended without removing it.
            const std::optional<pid_t> process = reportProcess(file.fileName());
            if (!process || !isRunning(*process)) {
                QFile::remove(file.absoluteFilePath());
            }
            continue;
        }
        const std::optional<CrashReportFile> report = CrashReportFile::read(file.absoluteFilePath());
        if (report) {
            Event event = crashEvent(*report);
            // The last write to the file is close to the moment of the crash; left unset,
            // captureEvent would fill in the current time.
            event.timestamp = file.lastModified().toUTC();
            captureEvent(std::move(event));
            ++sent;
        }
        if (report && !sendable) {
            // Nowhere to send it: the report stays on this machine, under a name the next launch
            // does not read again, and the log says where.
            const QString kept = file.absoluteDir().filePath(kKeptReportPrefix + file.fileName());
            // QFile::rename does not overwrite, so an older file of that name has to go first.
            QFile::remove(kept);
            const bool moved = QFile::rename(file.absoluteFilePath(), kept);
            Log::warning(QStringLiteral("[Zentu]"),
                         QStringLiteral("an earlier run ended with %1; its crash report is kept at %2 (no "
                                        "reporting address is set)")
                             .arg(CrashReportFile::signalName(report->signal),
                                  moved ? kept : file.absoluteFilePath()));
            continue;
        }
        if (report)
            Log::info(QStringLiteral("[Zentu]"),
                      QStringLiteral("an earlier run ended with %1; its crash report is sent")
                          .arg(CrashReportFile::signalName(report->signal)));
        // Reached by reports passed on for sending and by files that could not be read as a
        // report. It does not wait for the outcome of the request.
        QFile::remove(file.absoluteFilePath());
    }
    return sent;
}

CrashReporter::Event CrashReporter::crashEvent(const CrashReportFile& report) {
    Event event;
    event.message = QStringLiteral("Fatal signal ") + CrashReportFile::signalName(report.signal);
    event.level = Level::fatal;
    // The release that crashed may be older than the one now running; keepAndSend fills in the
    // current release only if this is empty.
    event.release = report.release;
    event.scope.setTag(QStringLiteral("kind"), QStringLiteral("crash"));
    event.scope.setTag(QStringLiteral("signal"), CrashReportFile::signalName(report.signal));
    event.scope.setExtra(QStringLiteral("frames"), QStringList(report.frames.begin(), report.frames.end()));
    // Written in hexadecimal: 16 becomes "0x10". "0x0" can mean a null address or a report without
    // a readable address line.
    event.scope.setExtra(QStringLiteral("faultAddress"),
                         QString(QStringLiteral("0x") + QString::number(report.address, 16)));
    // Read at this launch, as the report file holds no details of the machine.
    addMachineExtras(event.scope);
    return event;
}

void CrashReporter::captureEvent(Event event) {
    // A time set by the caller is kept, which is how a crash report retains the time of its file.
    if (!event.timestamp.isValid()) {
        event.timestamp = QDateTime::currentDateTimeUtc();
    }
    keepAndSend(std::move(event));
}

// The answer may be out of date once the lock is released, so the capturing methods check the flag
// again themselves.
bool CrashReporter::isStarted() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}

void CrashReporter::addBreadcrumb(Breadcrumb breadcrumb) {
    // Scrubbing works on the caller's copy before the lock is taken, which keeps other threads
    // from waiting on the pattern matching.
    breadcrumb.message = CrashReportScrubber::scrub(breadcrumb.message);
    breadcrumb.data = CrashReportScrubber::scrub(QVariant(breadcrumb.data)).toMap();
    if (!breadcrumb.timestamp.isValid()) {
        breadcrumb.timestamp = QDateTime::currentDateTimeUtc();
    }
    std::lock_guard lock(m_mutex);
    if (!m_started) {
        return;
    }
    m_breadcrumbs.push_back(std::move(breadcrumb));
    // Drops from the front, so the 101st breadcrumb pushes out the oldest one.
    while (m_breadcrumbs.size() > kMaxBreadcrumbs) {
        m_breadcrumbs.pop_front();
    }
}

void CrashReporter::captureMessage(const QString& message, Level level,
                                   const std::function<void(Scope&)>& configure) {
    Event event;
    event.message = message;
    event.level = level;
    event.timestamp = QDateTime::currentDateTimeUtc();
    // Runs on the calling thread without the lock, so it may use the reporter itself. It runs even
    // when the reporter is stopped, as the flag is checked later.
    if (configure) {
        configure(event.scope);
    }
    keepAndSend(std::move(event));
}

void CrashReporter::keepAndSend(Event event) {
    // Must come before the event is stored, because both the kept copy and the sent copy are made
    // from it.
    scrubEvent(event);
    bool sendable = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            return;
        }
        // A snapshot: breadcrumbs added later do not appear in this event.
        event.breadcrumbs.assign(m_breadcrumbs.begin(), m_breadcrumbs.end());
        if (event.release.isEmpty()) {
            event.release = m_options.release;
        }
        if (event.environment.isEmpty()) {
            event.environment = m_options.environment;
        }
        m_events.push_back(event);
        while (m_events.size() > kMaxKeptEvents) {
            m_events.pop_front();
        }
        sendable = isSendable(m_options.endpoint);
    }
    if (sendable) {
        // The network layer lives on the main thread; captures may come from any thread.
        std::weak_ptr<bool> alive = m_alive;
        // The lambda holds its own copy of the event, because it may run after this method has
        // returned and after the kept one was dropped.
        runOnMain([this, alive, event] {
            if (!alive.expired()) {
                send(event);
            }
        });
    }
}

// Returns a copy, so the caller can walk it while other threads go on adding.
std::vector<CrashReporter::Breadcrumb> CrashReporter::breadcrumbs() const {
    std::lock_guard lock(m_mutex);
    return {m_breadcrumbs.begin(), m_breadcrumbs.end()};
}

std::vector<CrashReporter::Event> CrashReporter::capturedEvents() const {
    std::lock_guard lock(m_mutex);
    return {m_events.begin(), m_events.end()};
}

// Uses nothing but the event, so it needs no lock. Times are converted to UTC with milliseconds.
QByteArray CrashReporter::eventJson(const Event& event) {
    QJsonObject tags;
    for (auto it = event.scope.tags.begin(); it != event.scope.tags.end(); ++it) {
        tags.insert(it.key(), it.value());
    }
    QJsonArray trail;
    for (const Breadcrumb& breadcrumb : event.breadcrumbs) {
        trail.append(breadcrumbJson(breadcrumb));
    }
    const QJsonObject body{{QStringLiteral("message"), event.message},
                           {QStringLiteral("level"), levelName(event.level)},
                           {QStringLiteral("tags"), tags},
                           {QStringLiteral("extra"), QJsonObject::fromVariantMap(event.scope.extras)},
                           {QStringLiteral("breadcrumbs"), trail},
                           {QStringLiteral("timestamp"), event.timestamp.toUTC().toString(Qt::ISODateWithMs)},
                           {QStringLiteral("release"), event.release},
                           {QStringLiteral("environment"), event.environment}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void CrashReporter::send(const Event& event) {
    QUrl endpoint;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started || !isSendable(m_options.endpoint)) {
            return; // stopped (opted out) between capture and send
        }
        endpoint = m_options.endpoint;
    }
    // Created here and not in the constructor, so that the manager belongs to the main thread,
    // where send runs.
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
    }
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // In milliseconds: a transfer that makes no progress for 30 seconds is aborted, which also
    // emits finished and so frees the reply.
    request.setTransferTimeout(30'000);
    QNetworkReply* reply = m_network->post(request, eventJson(event));
    // Delivery is best effort: a failed send is dropped, never retried or reported.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

} // namespace Platform
