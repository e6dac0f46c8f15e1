/*
 * Keeps a copy of the system's latest network state under a lock and words it for the capture. The
 * constructor hooks the change signals of Qt's network information to a refresh, which converts
 * the state with pathFrom and stores it through update. Readers take a snapshot and pass it to the
 * static functions, which work on that copy without the lock. Until the first update the path is
 * empty and the readings give nothing.
 */
#include "Recording/Stream/LinkPathWatch.h"

#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QThread>

namespace {

LinkPathWatch::Path pathFrom(const QNetworkInformation& info) {
    LinkPathWatch::Path path;
    const auto reachability = info.reachability();
    // An unknown reachability (a backend that cannot tell) is not taken as an outage.
    path.satisfied = reachability != QNetworkInformation::Reachability::Disconnected;
    switch (info.transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        path.ethernet = true;
        break;
    case QNetworkInformation::TransportMedium::WiFi:
        path.wifi = true;
        break;
    case QNetworkInformation::TransportMedium::Cellular:
        path.cellular = true;
        break;
    // Other media set no flag, so such a path is usable but has no label.
    default:
        break;
    }
    path.expensive = info.isMetered();
    return path;
}

} // namespace

LinkPathWatch& LinkPathWatch::shared() {
    // The instance is not deleted, so the signal handlers that hold its address stay valid until
    // the program ends.
    static LinkPathWatch* instance = new LinkPathWatch; // lives as long as the program
    return *instance;
}

LinkPathWatch::LinkPathWatch() {
    auto attach = [this] {
        // A backend that is already loaded is used as it is; loading is tried only when there is
        // none.
        if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
            update(Path{}); // no backend: usable, nothing known
            return;
        }
        QNetworkInformation* info = QNetworkInformation::instance();
        auto refresh = [this, info] { update(pathFrom(*info)); };
        // With info as the context object, the handlers run on its thread and are disconnected
        // when it is destroyed.
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, refresh);
        QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, refresh);
        QObject::connect(info, &QNetworkInformation::isMeteredChanged, info, refresh);
        // The signals tell only of changes, so the present state has to be read once by hand.
        refresh();
    };
    // The system's network information lives on the main thread.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        Platform::runOnMain(attach);
    else
        attach();
}

void LinkPathWatch::update(const std::optional<Path>& path) {
    std::lock_guard lock(m_lock);
    m_path = path;
}

std::optional<LinkPathWatch::Path> LinkPathWatch::snapshot() const {
    std::lock_guard lock(m_lock);
    return m_path;
}

std::optional<QString> LinkPathWatch::interfaceLabel() const {
    return interfaceLabel(snapshot());
}

std::optional<QString> LinkPathWatch::warningForCapture() const {
    if (!snapshot() || !snapshot()->satisfied)
        return std::nullopt;
    return warningForCapture(snapshot());
}

std::optional<QString> LinkPathWatch::interfaceLabel(const std::optional<Path>& path) {
    if (!path || !path->satisfied)
        return std::nullopt;
    // pathFrom sets at most one interface, but update accepts any path; with several flags set,
    // ethernet wins over wi-fi and wi-fi over cellular.
    if (path->ethernet)
        return QStringLiteral("ethernet");
    if (path->wifi)
        return QStringLiteral("wi-fi");
    if (path->cellular)
        return QStringLiteral("cellular");
    return std::nullopt;
}

std::optional<QString> LinkPathWatch::warningForCapture(const std::optional<Path>& path) {
    if (!path || !path->satisfied)
        return std::nullopt;
    // Constrained is told before expensive, so a path that is both gets the first text. pathFrom
    // leaves constrained false, so it has to come from another caller of update.
    if (path->constrained)
        return QStringLiteral(
            "this computer is on a CONSTRAINED connection (Low Data Mode) — the system will ration the "
            "bandwidth this capture needs");
    // A metered path that is not labelled cellular, such as metered wi-fi, is called a hotspot or
    // metered link.
    if (path->expensive)
        return QStringLiteral("this computer is on an EXPENSIVE connection") +
               (interfaceLabel(path) == QStringLiteral("cellular")
                    ? QStringLiteral(" (cellular)")
                    : QStringLiteral(" (a hotspot or metered link)")) +
               QStringLiteral(" — a full game at the best rung will not fit through it");
    return std::nullopt;
}
