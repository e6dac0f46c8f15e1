#pragma once

// The local HTTP server of the stream tests (support/stream_test_server.py): a folder served with
// byte ranges, and scripted answers under /_/ for 404s, stalls, resets, oversized bodies, redirects
// and outages.

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace StreamTest {

class Server {
public:
    // On `port` when given (the same address again after an outage), else on a free one.
    explicit Server(const QString& folder, int port = 0) {
        const QString script = QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                               QStringLiteral("/support/stream_test_server.py");
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(port > 0 ? QStringList{script, folder, QString::number(port)}
                                        : QStringList{script, folder});
        m_process.start();
        if (!m_process.waitForStarted(5000))
            throw std::runtime_error("the test server did not start");
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(5000))
                throw std::runtime_error("the test server did not say its port");
        }
        const QByteArray line = m_process.readLine().trimmed();
        m_port = line.mid(5).toInt();
        if (!line.startsWith("PORT ") || m_port <= 0)
            throw std::runtime_error("the test server said no port");
    }
    ~Server() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    int port() const { return m_port; }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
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
    QString m_log;
};

} // namespace StreamTest
