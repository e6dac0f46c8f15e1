#include "Recording/RecordingWriter.h"

#include "Platform/StandardPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString RecordingWriter::diagnosticLogPath() {
    return Platform::StandardPaths::movies() + QStringLiteral("/Zentu/.last-recording.log");
}

void RecordingWriter::appendDiagnostic(const QString& line) {
    const QString path = diagnosticLogPath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // The folder is made on the first write only; later writes cost one open.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
            !file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            return;
        }
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    file.write((stamp + QLatin1Char(' ') + line).toUtf8());
}
