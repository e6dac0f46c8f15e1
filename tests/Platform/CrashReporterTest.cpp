#include "Platform/CrashReporter.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using Platform::CrashReporter;

TEST(CrashReporter, KeepsNothingUntilStarted) {
    CrashReporter reporter;
    reporter.addBreadcrumb({CrashReporter::Level::info, "funnel", "installed", {}, {}});
    reporter.captureMessage("lost", CrashReporter::Level::error);
    EXPECT_TRUE(reporter.breadcrumbs().empty());
    EXPECT_TRUE(reporter.capturedEvents().empty());

    reporter.start({{}, "1.0", "release"});
    for (size_t i = 0; i < CrashReporter::kMaxBreadcrumbs + 5; ++i) {
        reporter.addBreadcrumb({CrashReporter::Level::info, "c", QString::number(i), {}, {}});
    }
    EXPECT_EQ(reporter.breadcrumbs().size(), CrashReporter::kMaxBreadcrumbs);
    EXPECT_EQ(reporter.breadcrumbs().front().message, "5");
    reporter.captureMessage("kept", CrashReporter::Level::warning, [](CrashReporter::Scope& scope) {
        scope.setTag("a", "b");
        scope.setExtra("n", 3);
    });
    const auto events = reporter.capturedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].release, "1.0");
    EXPECT_EQ(events[0].breadcrumbs.size(), CrashReporter::kMaxBreadcrumbs);

    const QJsonObject json = QJsonDocument::fromJson(CrashReporter::eventJson(events[0])).object();
    EXPECT_EQ(json.value("message").toString(), "kept");
    EXPECT_EQ(json.value("level").toString(), "warning");
    EXPECT_EQ(json.value("tags").toObject().value("a").toString(), "b");
    EXPECT_EQ(json.value("extra").toObject().value("n").toInt(), 3);

    reporter.stop();
    EXPECT_TRUE(reporter.capturedEvents().empty());
    reporter.captureMessage("after opting out", CrashReporter::Level::error);
    EXPECT_TRUE(reporter.capturedEvents().empty());
}

TEST(CrashReporter, SendsCapturedMessagesToTheConfiguredEndpoint) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&, socket] {
            received += socket->readAll();
            if (received.contains("\"message\"")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            }
        });
    });

    CrashReporter reporter;
    reporter.start(
        {QUrl(QStringLiteral("http://127.0.0.1:%1/events").arg(server.serverPort())), "1.0", "test"});
    reporter.captureMessage("[Save] write failed", CrashReporter::Level::error);
    // The whole message, which may come in more than one piece.
    TestSupport::waitUntil(
        [&] { return received.contains("write failed") && received.contains("environment"); });
    EXPECT_TRUE(received.startsWith("POST /events")) << received.left(80).toStdString();
    EXPECT_TRUE(received.contains("[Save] write failed"));
    EXPECT_TRUE(received.contains("\"environment\":\"test\""));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TEST(CrashReporter, NeverSendsAfterStop) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    bool connected = false;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { connected = true; });
    CrashReporter reporter;
    reporter.start({QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())), "1.0", "test"});
    reporter.captureMessage("queued", CrashReporter::Level::error);
    reporter.stop(); // the user opts out before the queued send runs
    const QDeadlineTimer deadline(300);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_FALSE(connected);
}
