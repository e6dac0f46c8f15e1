#include "Recording/RecordingWriter.h"
#include "Platform/StandardPaths.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(RecordingWriterTest, DiagnosticsAppendTimeStampedLinesBesideTheRecordings) {
    const QString path = RecordingWriter::diagnosticLogPath();
    EXPECT_EQ(path, Platform::StandardPaths::movies() + "/Zentu/.last-recording.log");
    QFile::remove(path);
    RecordingWriter::appendDiagnostic("[Zentu.Tag] first\n");
    RecordingWriter::appendDiagnostic("[Zentu.Label] 'Schön' mode=actionOnly targets=0\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression stamped(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ (.*)$)");
    const auto first = stamped.match(lines[0]);
    ASSERT_TRUE(first.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(first.captured(1), "[Zentu.Tag] first");
    EXPECT_EQ(stamped.match(lines[1]).captured(1), "[Zentu.Label] 'Schön' mode=actionOnly targets=0");
}
