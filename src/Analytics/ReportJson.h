#pragma once

#include "Shared/JsonCoding.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Strict reading shared by the report records: enumerations by their exact stored text, bounded
// lists, integers within a range, and a guard on size and nesting before any JSON is parsed.
namespace ReportJson {

// Parses one JSON object of at most `maxBytes` bytes nested at most ReportLimits::kMaxJsonDepth
// deep; throws JsonDecodeError otherwise.
QJsonObject parseBoundedObject(const QByteArray& bytes, qsizetype maxBytes);

// The case named by the text under `key`; throws when it is missing, not text or names no case.
template <typename Enum>
Enum enumeration(const JsonCoding::ObjectReader& reader, const QString& key,
                 std::optional<Enum> (*fromText)(const QString&)) {
    const std::optional<Enum> value = fromText(reader.string(key));
    if (!value) {
        throw JsonDecodeError(JsonDecodeError::invalidValue,
                              QStringLiteral("%1: not a known case").arg(reader.pathOf(key)));
    }
    return *value;
}

// The same, absent when the key is missing or null.
template <typename Enum>
std::optional<Enum> optionalEnumeration(const JsonCoding::ObjectReader& reader, const QString& key,
                                        std::optional<Enum> (*fromText)(const QString&)) {
    if (!reader.has(key)) {
        return std::nullopt;
    }
    return enumeration(reader, key, fromText);
}

// A whole number under `key` within minimum…maximum.
qint64 integerInRange(const JsonCoding::ObjectReader& reader, const QString& key, qint64 minimum,
                      qint64 maximum);

// Decodes an array of at most `maxCount` elements.
template <typename T>
std::vector<T> boundedArray(const QJsonArray& array, const QString& path, qsizetype maxCount,
                            const std::function<T(const QJsonValue&, const QString&)>& decode) {
    if (array.size() > maxCount) {
        throw JsonDecodeError(JsonDecodeError::tooLarge,
                              QStringLiteral("%1: more than %2 entries").arg(path).arg(maxCount));
    }
    return JsonCoding::decodeArray<T>(array, path, decode);
}

// The JSON array of the records' objects, in order.
template <typename T>
QJsonArray toJsonArray(const std::vector<T>& values) {
    QJsonArray array;
    for (const T& value : values) {
        array.append(value.toJson());
    }
    return array;
}

// A list of texts.
std::vector<QString> stringArray(const QJsonArray& array, const QString& path, qsizetype maxCount);

} // namespace ReportJson
