#include "Platform/CrashReporter.h"

#include "Platform/SerialQueue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace Platform {
namespace {

QJsonObject breadcrumbJson(const CrashReporter::Breadcrumb& breadcrumb) {
    return {{QStringLiteral("level"), CrashReporter::levelName(breadcrumb.level)},
            {QStringLiteral("category"), breadcrumb.category},
            {QStringLiteral("message"), breadcrumb.message},
            {QStringLiteral("data"), QJsonObject::fromVariantMap(breadcrumb.data)},
            {QStringLiteral("timestamp"), breadcrumb.timestamp.toUTC().toString(Qt::ISODateWithMs)}};
}

bool isSendable(const QUrl& endpoint) {
    return endpoint.isValid() &&
           (endpoint.scheme() == QLatin1String("http") || endpoint.scheme() == QLatin1String("https"));
}

} // namespace

CrashReporter& CrashReporter::shared() {
    // Never destroyed: captures may arrive from other threads while the process winds down.
    static CrashReporter* const reporter = new CrashReporter;
    return *reporter;
}

QString CrashReporter::levelName(Level level) {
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

CrashReporter::CrashReporter()
    : m_alive(std::make_shared<bool>(true)) {}

CrashReporter::~CrashReporter() {
    *m_alive = false;
}

void CrashReporter::start(const Options& options) {
    std::lock_guard lock(m_mutex);
    m_options = options;
    m_started = true;
}

void CrashReporter::stop() {
    std::lock_guard lock(m_mutex);
    m_started = false;
    m_breadcrumbs.clear();
    m_events.clear();
}

bool CrashReporter::isStarted() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}

void CrashReporter::addBreadcrumb(Breadcrumb breadcrumb) {
    if (!breadcrumb.timestamp.isValid()) {
        breadcrumb.timestamp = QDateTime::currentDateTimeUtc();
    }
    std::lock_guard lock(m_mutex);
    if (!m_started) {
        return;
    }
    m_breadcrumbs.push_back(std::move(breadcrumb));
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
    if (configure) {
        configure(event.scope);
    }
    bool sendable = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            return;
        }
        event.breadcrumbs.assign(m_breadcrumbs.begin(), m_breadcrumbs.end());
        event.release = m_options.release;
        event.environment = m_options.environment;
        m_events.push_back(event);
        while (m_events.size() > kMaxKeptEvents) {
            m_events.pop_front();
        }
        sendable = isSendable(m_options.endpoint);
    }
    if (sendable) {
        // The network layer lives on the main thread; captures may come from any thread.
        std::weak_ptr<bool> alive = m_alive;
        runOnMain([this, alive, event] {
            if (!alive.expired()) {
                send(event);
            }
        });
    }
}

std::vector<CrashReporter::Breadcrumb> CrashReporter::breadcrumbs() const {
    std::lock_guard lock(m_mutex);
    return {m_breadcrumbs.begin(), m_breadcrumbs.end()};
}

std::vector<CrashReporter::Event> CrashReporter::capturedEvents() const {
    std::lock_guard lock(m_mutex);
    return {m_events.begin(), m_events.end()};
}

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
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
    }
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(30'000);
    QNetworkReply* reply = m_network->post(request, eventJson(event));
    // Delivery is best effort: a failed send is dropped, never retried or reported.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

} // namespace Platform
