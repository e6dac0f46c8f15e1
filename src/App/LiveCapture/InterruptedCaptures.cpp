#include "App/LiveCapture/InterruptedCaptures.h"

#include "Platform/StandardPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <csignal>

namespace InterruptedCaptures {

namespace {

const QString kRecordingKey = QStringLiteral("recording");
const QString kProcessKey = QStringLiteral("pid");
// A record is a few hundred bytes; anything much larger is not one of ours.
constexpr qint64 kLargestRecordBytes = 64 * 1024;

QString canonical(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

bool isRunning(qint64 pid) {
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

QString folder() {
    return Platform::StandardPaths::applicationSupport() + QStringLiteral("/LiveCaptures");
}

QString begin(const QString& recordingPath) {
    const QString where = folder();
    if (!QDir().mkpath(where))
        return {};
    QFile::setPermissions(where, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = QDir(where).filePath(QStringLiteral("capture-%1-%2.json")
                                                  .arg(QCoreApplication::applicationPid())
                                                  .arg(QDateTime::currentMSecsSinceEpoch()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QJsonObject record{{kRecordingKey, canonical(recordingPath)},
                             {kProcessKey, QCoreApplication::applicationPid()}};
    file.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
    return file.commit() ? path : QString();
}

void end(const QString& recordPath) {
    if (!recordPath.isEmpty())
        QFile::remove(recordPath);
}

std::optional<QString> leftBehindFor(const QString& recordingPath) {
    const QString wanted = canonical(recordingPath);
    const QFileInfoList records =
        QDir(folder()).entryInfoList({QStringLiteral("capture-*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : records) {
        if (info.isSymLink() || info.size() > kLargestRecordBytes)
            continue;
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        const qint64 pid = record.value(kProcessKey).toInteger(-1);
        if (record.value(kRecordingKey).toString() != wanted || pid == QCoreApplication::applicationPid() ||
            isRunning(pid))
            continue;
        return info.absoluteFilePath();
    }
    return std::nullopt;
}

} // namespace InterruptedCaptures
