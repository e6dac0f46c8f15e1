#include "Shared/TemplateRef.h"

#include "Platform/FileOperations.h"
#include "Shared/JsonCoding.h"

#include <QFileInfo>

QByteArray TemplateRef::encode() const {
    QJsonObject object{{QStringLiteral("name"), name}, {QStringLiteral("id"), JsonCoding::uuidString(id)}};
    if (sourcePath) {
        object.insert(QStringLiteral("sourcePath"), *sourcePath);
    }
    if (tagWindowMode) {
        object.insert(QStringLiteral("tagWindowMode"), *tagWindowMode);
    }
    return JsonCoding::serialize(object, JsonLayout::pretty);
}

TemplateRef TemplateRef::decode(const QByteArray& json) {
    const JsonCoding::ObjectReader reader(JsonCoding::parseObject(json), QString());
    std::optional<QString> mode = reader.optionalString(QStringLiteral("tagWindowMode"));
    if (mode && *mode != QLatin1String("build") && *mode != QLatin1String("tag")) {
        mode.reset();
    }
    return {reader.string(QStringLiteral("name")), reader.uuid(QStringLiteral("id")),
            reader.optionalString(QStringLiteral("sourcePath")), mode};
}

std::optional<QString> TemplateRef::validatedSourcePath() const {
    if (!sourcePath || !sourcePath->startsWith(u'/') || sourcePath->contains(QChar(0))) {
        return std::nullopt;
    }
    const QFileInfo info(*sourcePath);
    if (info.suffix().compare(QLatin1String("zentu-tags"), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const std::optional<qint64> size = Platform::FileOperations::regularFileSize(*sourcePath);
    if (!size || *size > kMaxTemplateBytes) {
        return std::nullopt;
    }
    return info.absoluteFilePath();
}
