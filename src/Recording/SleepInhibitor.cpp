#include "Recording/SleepInhibitor.h"

#include "Platform/Log.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<SleepInhibitor> SleepInhibitor::begin(const QString& reason) {
    std::unique_ptr<SleepInhibitor> inhibitor(new SleepInhibitor());
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        Platform::Log::info(QStringLiteral("[Zentu.Live]"),
                            QStringLiteral("no system bus — sleep not inhibited"));
        return inhibitor;
    }
    QDBusInterface manager(QStringLiteral("org.freedesktop.login1"),
                           QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), bus);
    const QDBusReply<QDBusUnixFileDescriptor> reply =
        manager.call(QStringLiteral("Inhibit"), QStringLiteral("sleep:idle"), QStringLiteral("Zentu"), reason,
                     QStringLiteral("block"));
    if (!reply.isValid() || !reply.value().isValid()) {
        Platform::Log::info(QStringLiteral("[Zentu.Live]"),
                            QStringLiteral("sleep not inhibited: %1").arg(reply.error().message()));
        return inhibitor;
    }
    // The reply's descriptor closes with it: keep a duplicate of our own.
    inhibitor->m_fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    return inhibitor;
}

SleepInhibitor::~SleepInhibitor() {
    if (m_fd >= 0)
        ::close(m_fd);
}
