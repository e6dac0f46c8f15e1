// The capture diagnostic log: where it is, what an entry looks like, and that no text can forge,
// leak or flood it.
#include "Recording/RecordingDiagnosticLog.h"
#include "Recording/RecordingWriter.h"

#include "Platform/StandardPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

QStringList logLines() {
    QFile file(RecordingDiagnosticLog::path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

const QRegularExpression kStamped(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ (.*)$)");

} // namespace

TEST(RecordingDiagnosticLog, EntriesAreTimeStampedLinesBesideTheRecordings) {
    const QString path = RecordingWriter::diagnosticLogPath();
    EXPECT_EQ(path, Platform::StandardPaths::movies() + "/Zentu/.last-recording.log");
    QFile::remove(path);
    RecordingWriter::appendDiagnostic("[Zentu.Tag] first\n");
    RecordingWriter::appendDiagnostic("[Zentu.Label] 'Schön' → mode=actionOnly targets=0\n");
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    const auto first = kStamped.match(lines[0]);
    ASSERT_TRUE(first.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(first.captured(1), "[Zentu.Tag] first");
    EXPECT_EQ(kStamped.match(lines[1]).captured(1), "[Zentu.Label] 'Schön' → mode=actionOnly targets=0");
}

TEST(RecordingDiagnosticLog, TextCannotForgeEntriesOrLeakLogins) {
    struct Case {
        QString text;
        QString stored;
    };
    const std::vector<Case> cases = {
        {"[Zentu.Tag] label 'a\n2026-01-01T00:00:00Z [Zentu.Recording] forged'\n",
         "[Zentu.Tag] label 'a\\n2026-01-01T00:00:00Z [Zentu.Recording] forged'\n"},
        {"[Zentu.Tag] tab\there\r\x1b[31mred\n", "[Zentu.Tag] tab\\there\\r\\x1b[31mred\n"},
        {"[Zentu.RTSP] connected rtsp://coach:s3cret@camera.local:554/live?channel=1\n",
         "[Zentu.RTSP] connected rtsp://camera.local:554/live?channel=1\n"},
        {"[Zentu.Live] source http://user@example.com/a and https://example.com/b\n",
         "[Zentu.Live] source http://example.com/a and https://example.com/b\n"},
        {"[Zentu.Tag] no line feed", "[Zentu.Tag] no line feed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingDiagnosticLog::sanitized(c.text), c.stored);
}

TEST(RecordingDiagnosticLog, ThreadsWriteWholeEntriesAndAFullLogMovesAside) {
    QFile::remove(RecordingDiagnosticLog::path());
    QFile::remove(RecordingDiagnosticLog::path() + ".1");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                RecordingWriter::appendDiagnostic(QStringLiteral("[Zentu.Test] thread %1 entry %2 %3\n")
                                                      .arg(t)
                                                      .arg(i)
                                                      .arg(QString(300, QLatin1Char('x'))));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1600);
    for (const QString& line : lines)
        ASSERT_TRUE(kStamped.match(line).hasMatch() && line.endsWith(QString(300, QLatin1Char('x'))))
            << line.left(80).toStdString();

    // Past the cap the log moves to ".1" and starts again; nothing of the last entry is lost.
    const QString big(4000, QLatin1Char('y'));
    while (QFile::exists(RecordingDiagnosticLog::path()) &&
           !QFile::exists(RecordingDiagnosticLog::path() + ".1"))
        RecordingWriter::appendDiagnostic("[Zentu.Test] " + big + "\n");
    EXPECT_LE(QFileInfo(RecordingDiagnosticLog::path() + ".1").size(), RecordingDiagnosticLog::kMaxBytes);
    lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(kStamped.match(lines[0]).captured(1).endsWith(big));
}

// A worker can still be logging while the process winds down: the login must still be taken out
// after the statics made on first use have been destroyed.
TEST(RecordingDiagnosticLog, LoginsAreTakenOutOfEntriesWrittenAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: nothing sanitized yet
    EXPECT_EXIT(
        {
            // Registered before the first entry, so it runs after the statics that entry makes.
            std::atexit([] {
                const QString stored =
                    RecordingDiagnosticLog::sanitized("[Zentu.RTSP] rtsp://coach:s3cret@cam/live");
                std::_Exit(stored == "[Zentu.RTSP] rtsp://cam/live" ? 0 : 3);
            });
            RecordingDiagnosticLog::sanitized("[Zentu.RTSP] rtsp://coach:s3cret@cam/live");
            std::exit(4);
        },
        ::testing::ExitedWithCode(0), "");
}
