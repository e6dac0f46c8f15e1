#pragma once

// The local HTTP server of the stream tests (support/stream_test_server.py): a folder served with
// byte ranges, and scripted answers under /_/ for 404s, stalls, resets, oversized bodies, redirects
// and outages.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace StreamTest {

class Server {
public:
    // `extra`: more arguments of the script (--tls CERT KEY serves https; a port number serves on
    // that port, the same address again after an outage).
    explicit Server(const QString& folder, const QStringList& extra = {}) {
        // Not beside __FILE__: a compiler run through ccache sees paths relative to the build
        // folder, and ctest runs the tests in another.
        const QString script =
            QStringLiteral(ZENTU_TEST_SUPPORT_FOLDER "/../Recording/Stream/support/stream_test_server.py");
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(QStringList{script, folder} + extra);
        m_process.start();
        // Python starts in well under a second on a free machine; two starved cores can take many.
        if (!m_process.waitForStarted(60000))
            throw std::runtime_error("the test server did not start");
        QDeadlineTimer deadline(60000);
        while (!m_process.canReadLine()) {
            if (deadline.hasExpired() || m_process.state() != QProcess::Running)
                throw std::runtime_error("the test server did not say its port");
            m_process.waitForReadyRead(500);
        }
        const QByteArray line = m_process.readLine().trimmed();
        m_port = line.mid(5).toInt();
        if (!line.startsWith("PORT ") || m_port <= 0)
            throw std::runtime_error("the test server said no port");
        if (extra.contains(QStringLiteral("--tls")))
            m_scheme = QStringLiteral("https");
    }
    ~Server() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    int port() const { return m_port; }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(m_port).arg(path));
    }
    // The request lines logged so far ("GET /path range").
    QString requests() {
        m_process.setReadChannel(QProcess::StandardError);
        m_process.waitForReadyRead(200);
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }

private:
    QProcess m_process;
    int m_port = 0;
    QString m_scheme = QStringLiteral("http");
    QString m_log;
};

} // namespace StreamTest
