#pragma once

// A real RTSP server for tests and benchmarks: tests/support/rtsp_test_server.py (GStreamer's RTSP
// server through python3-gi) on 127.0.0.1, serving /live. start() says why it could not run, so
// a test can skip where GStreamer's Python bindings are missing.

#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>

class RTSPTestServer {
public:
    RTSPTestServer() = default;
    RTSPTestServer(const RTSPTestServer&) = delete;
    RTSPTestServer& operator=(const RTSPTestServer&) = delete;
    ~RTSPTestServer() { stop(); }

    // Arguments as the script takes them: --audio aac|pcma|pcmu|none, --auth none|basic|digest,
    // --user, --password, --width, --height, --fps, --keyint, --port, --hang, --hang-file.
    bool start(const QStringList& arguments, QString* why = nullptr, int timeoutMs = 60000) {
        stop();
        m_timedOut = false;
        if (!m_process.start(QStringLiteral("/usr/bin/python3"),
                             QStringList{QStringLiteral(ZENTU_TEST_SUPPORT_FOLDER "/rtsp_test_server.py")} +
                                 arguments))
            return fail(why, m_process.errorString());
        QElapsedTimer timer;
        timer.start();
        QByteArray output;
        while (timer.elapsed() < timeoutMs) {
            output += m_process.readAllStandardOutput();
            const qsizetype at = output.indexOf("READY ");
            if (at >= 0 && output.indexOf('\n', at) > at) {
                m_port = output.mid(at + 6, output.indexOf('\n', at) - at - 6).trimmed().toInt();
                return m_port > 0 || fail(why, QStringLiteral("no port"));
            }
            if (!m_process.running())
                break;
            QThread::msleep(20);
        }
        m_timedOut = m_process.running();
        const QString errors = QString::fromUtf8(m_process.readAllStandardError()).trimmed();
        stop();
        if (m_timedOut)
            return fail(why, QStringLiteral("the RTSP test server did not answer within %1 s: %2")
                                 .arg(timeoutMs / 1000)
                                 .arg(errors.right(300)));
        return fail(why, QStringLiteral("the RTSP test server did not start: ") + errors.right(300));
    }

    // Kills the server at once (a camera that goes away), without a goodbye.
    void stop() { m_process.kill(); }

    // What it wrote to its standard error so far (a hanging relay's "HELD <n>" lines).
    const QString& errors() {
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        return m_errors;
    }

    // Whether the last start() gave up on a server that was still starting.
    bool timedOut() const { return m_timedOut; }
    int port() const { return m_port; }
    QString url(const QString& login = {}) const {
        return QStringLiteral("rtsp://") + (login.isEmpty() ? QString() : login + "@") +
               "127.0.0.1:" + QString::number(m_port) + "/live";
    }

private:
    static bool fail(QString* why, const QString& text) {
        if (why)
            *why = text;
        return false;
    }

    TestSupport::ChildProcess m_process;
    int m_port = 0;
    bool m_timedOut = false;
    QString m_errors;
};
