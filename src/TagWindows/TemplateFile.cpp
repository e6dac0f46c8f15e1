#include "TagWindows/TemplateFile.h"

#include "Platform/FileOperations.h"
#include "Shared/ExportDestination.h"
#include "Shared/JsonCoding.h"
#include "Shared/TemplateRef.h"
#include "Shared/ZentuCrypto.h"

#include <QFileInfo>

namespace TemplateFile {

qint64 maxFileBytes() {
    return TemplateRef::kMaxTemplateBytes;
}

QByteArray encode(const CustomTagWindow& window) {
    return JsonCoding::serialize(window.toJson(JsonDateForm::iso8601), JsonLayout::pretty);
}

QByteArray seal(const CustomTagWindow& window) {
    return ZentuCrypto::seal(encode(window));
}

CustomTagWindow decode(const QByteArray& bytes) {
    QByteArray content;
    try {
        content = ZentuCrypto::open(bytes, qsizetype(maxFileBytes()) * 4);
    } catch (const ZentuError&) {
        content = bytes;
    }
    try {
        return CustomTagWindow::fromJson(JsonCoding::parseObject(content), JsonDateForm::iso8601);
    } catch (const ZentuError&) {
        return CustomTagWindow::fromJson(JsonCoding::parseObject(content),
                                         JsonDateForm::secondsSinceReferenceDate);
    }
}

bool isSymbolicLink(const QString& path) {
    return QFileInfo(path).isSymLink();
}

CustomTagWindow read(const QString& path, Links links) {
    QString target = path;
    if (links == Links::follow && isSymbolicLink(path)) {
        target = QFileInfo(path).canonicalFilePath();
    }
    const std::optional<QByteArray> bytes =
        target.isEmpty() ? std::nullopt : Platform::FileOperations::readRegularFile(target, maxFileBytes());
    if (!bytes) {
        throw Error(Error::unreadable,
                    QStringLiteral("The file “%1” could not be read: it is missing, not a regular file, "
                                   "or larger than %2 MB.")
                        .arg(QFileInfo(path).fileName())
                        .arg(maxFileBytes() >> 20));
    }
    return decode(*bytes);
}

std::optional<QUuid> idOfWindowAt(const QString& path) {
    try {
        return read(path, Links::refuse).id;
    } catch (const ZentuError&) {
        return std::nullopt;
    }
}

void writeAtomically(const QString& path, const QByteArray& bytes) {
    if (isSymbolicLink(path)) {
        throw Error(Error::refused, QStringLiteral("“%1” is a symbolic link; templates are never written "
                                                   "through links.")
                                        .arg(QFileInfo(path).fileName()));
    }
    if (const auto failure = ExportDestination::writeFile(path, bytes)) {
        throw Error(failure->kind == ExportDestination::WriteFailure::Kind::refused ? Error::refused
                                                                                    : Error::unwritable,
                    failure->text);
    }
}

} // namespace TemplateFile
