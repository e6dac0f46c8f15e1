#pragma once

// The local HTTP server of the stream tests (support/stream_test_server.py): a folder served with
// byte ranges, and scripted answers under /_/ for 404s, stalls, resets, oversized bodies, redirects,
// outages and requests left unanswered.

#include "support/ChildProcess.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace StreamTest {

class Server {
public:
    // `extra`: more arguments of the script (--tls CERT KEY serves https; a port number serves on
    // that port, the same address again after an outage).
    explicit Server(const QString& folder, const QStringList& extra = {}) {
        // Found from the test support folder's absolute path: __FILE__ may be relative to the
        // compiler's folder, which is not the folder a test runs in.
        const QString script =
            QStringLiteral(ZENTU_TEST_SUPPORT_FOLDER "/../Recording/Stream/support/stream_test_server.py");
        if (!m_process.start(QStringLiteral("/usr/bin/python3"), QStringList{script, folder} + extra))
            throw std::runtime_error("the test server did not start");
        // Python starts in well under a second on a free machine; two starved cores can take many.
        QDeadlineTimer deadline(60000);
        QByteArray output;
        while (!output.contains('\n')) {
            if (deadline.hasExpired() || !m_process.running())
                throw std::runtime_error("the test server did not say its port: " +
                                         m_process.readAllStandardError().right(300).toStdString());
            QThread::msleep(10);
            output += m_process.readAllStandardOutput();
        }
        const QByteArray line = output.left(output.indexOf('\n')).trimmed();
        m_port = line.mid(5).toInt();
        if (!line.startsWith("PORT ") || m_port <= 0)
            throw std::runtime_error("the test server said no port");
        if (extra.contains(QStringLiteral("--tls")))
            m_scheme = QStringLiteral("https");
    }
    int port() const { return m_port; }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(m_port).arg(path));
    }
    // The request lines logged so far ("<time> GET /path range", the time in seconds since the epoch),
    // after a moment for any still being logged.
    QString requests() {
        QByteArray more;
        for (QDeadlineTimer moment(200); more.isEmpty() && !moment.hasExpired(); QThread::msleep(10))
            more = m_process.readAllStandardError();
        m_log += QString::fromUtf8(more + m_process.readAllStandardError());
        return m_log;
    }

    // The requests it read from the place `from` of its log on, in the order it read them: when (in
    // seconds since the epoch, as QDateTime tells them), and the path asked for.
    struct Read {
        double at = 0;
        QString path;
    };
    std::vector<Read> reads(qsizetype from = 0) {
        std::vector<Read> all;
        const QString log = requests();
        for (const QString& line : log.mid(from).split(u'\n')) {
            const QStringList words = line.split(u' ');
            bool timed = false;
            const double at = words.size() >= 3 ? words[0].toDouble(&timed) : 0;
            if (timed)
                all.push_back({at, words[2]});
        }
        return all;
    }

    // Its open connections and those holding a request it left unanswered (/_/hang), as it last told
    // them; `mostHeld`, the most held from the place `from` of its log on.
    struct Connections {
        int open = 0;
        int held = 0;
        int mostHeld = 0;
    };
    Connections connections(qsizetype from = 0) {
        Connections counts;
        const QString log = requests();
        for (qsizetype at = log.indexOf(QStringLiteral("CONNECTIONS "), from); at >= 0;
             at = log.indexOf(QStringLiteral("CONNECTIONS "), at + 1)) {
            const QStringList words = log.mid(at, log.indexOf(u'\n', at) - at).split(u' ');
            if (words.size() < 4)
                break;
            counts.open = words[1].toInt();
            counts.held = words[3].toInt();
            counts.mostHeld = std::max(counts.mostHeld, counts.held);
        }
        return counts;
    }

private:
    TestSupport::ChildProcess m_process; // killed when the server goes
    int m_port = 0;
    QString m_scheme = QStringLiteral("http");
    QString m_log;
};

} // namespace StreamTest
