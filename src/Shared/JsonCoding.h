#pragma once

#include "Shared/ZentuError.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// The two ways our files write dates: package members and libraries use ISO-8601 text to the whole
// second in UTC; compact files (exported tracks, stack data) use seconds since 1 January 2001 UTC.
enum class JsonDateForm { secondsSinceReferenceDate, iso8601 };
// Compact JSON, or indented JSON (both with keys sorted, as Qt always writes them).
enum class JsonLayout { compact, pretty };

// A record could not be read: a key is missing, a value has the wrong type, a UUID, URL or date is
// malformed, a number is not finite, or an array is beyond what any real file holds.
class JsonDecodeError : public ZentuError {
public:
    enum Code { malformed = 1, missingKey, wrongType, invalidValue, tooLarge };
    JsonDecodeError(Code code, const QString& text)
        : ZentuError(QStringLiteral("JSONDecoding"), code, text) {}
};

// A value cannot be written (a time or size that is not a finite number).
class JsonEncodeError : public ZentuError {
public:
    explicit JsonEncodeError(const QString& text)
        : ZentuError(QStringLiteral("JSONEncoding"), 1, text) {}
};

namespace JsonCoding {

// No array in our files comes near this; a longer one is treated as hostile input.
constexpr qsizetype kMaxArrayCount = 1'000'000;
// Nor does any file hold this many values (every object member, array element and scalar); the
// count is checked before a document is built, so hostile input is refused without the memory.
constexpr qsizetype kMaxValueCount = 4'000'000;

// The reader's limits on JSON text, checked piece by piece: parseObject() runs it over the text before
// parsing, and writers run it over what they write, so that a file that would not read back is
// refused when it is saved. Counts every value (object keys too); only structure is looked at
// (strings are skipped), malformed text is left for the parser.
class ValueLimits {
public:
    // Throws JsonDecodeError(invalidValue) once an array holds more than kMaxArrayCount entries or
    // the text more than kMaxValueCount values.
    void feed(std::string_view piece);

private:
    std::vector<qsizetype> m_arrayCounts; // element count of each open array; -1 for an object
    qsizetype m_values = 0;
    bool m_inString = false;
    bool m_escaped = false;
    bool m_sawValue = false; // something started since the last '[' or ','
};

// Upper-case canonical form, 8-4-4-4-12, no braces.
QString uuidString(const QUuid& uuid);
// Canonical 8-4-4-4-12 text in either case; nullopt for anything else (braces included).
std::optional<QUuid> parseUuid(const QString& text);
// The absolute, percent-escaped text of a URL (what source keys and stored video URLs hold).
QString urlString(const QUrl& url);
// A URL from its absolute text; nullopt for empty or malformed text.
std::optional<QUrl> parseUrl(const QString& text);

QJsonValue dateValue(const QDateTime& date, JsonDateForm form);
// A date as the readers take it: seconds since 1 January 2001, or ISO-8601 text with a zone
// (returned in UTC); in the years 1 to 9999. None for anything else, with `problem` saying why.
std::optional<QDateTime> referenceDate(double seconds, QString* problem);
std::optional<QDateTime> isoDate(QStringView text, QString* problem);
// Throws JsonEncodeError naming `what` when `value` is not finite.
QJsonValue finiteNumber(double value, const QString& what);

// Parses `bytes` as one JSON object; throws JsonDecodeError when it is not one.
QJsonObject parseObject(const QByteArray& bytes);
QByteArray serialize(const QJsonObject& object, JsonLayout layout);

// Reads one JSON object with error messages that name the path of the failing key.
class ObjectReader {
public:
    ObjectReader(const QJsonValue& value, QString path);

    const QJsonObject& object() const { return m_object; }
    // Absent and JSON null count as missing.
    bool has(const QString& key) const;

    QString string(const QString& key) const;
    std::optional<QString> optionalString(const QString& key) const;
    double number(const QString& key) const;
    std::optional<double> optionalNumber(const QString& key) const;
    qint64 integer(const QString& key) const;
    std::optional<qint64> optionalInteger(const QString& key) const;
    bool boolean(const QString& key) const;
    QUuid uuid(const QString& key) const;
    std::optional<QUuid> optionalUuid(const QString& key) const;
    QUrl url(const QString& key) const;
    QDateTime date(const QString& key, JsonDateForm form) const;
    // The value under `key`; throws when it is absent or null.
    QJsonValue requiredValue(const QString& key) const;
    QJsonArray array(const QString& key) const;
    std::optional<QJsonArray> optionalArray(const QString& key) const;

    QString pathOf(const QString& key) const;

private:
    [[noreturn]] void wrongType(const QString& key, const char* expected) const;

    QJsonObject m_object;
    QString m_path;
};

// Decodes every element of `array` with `decode(element, elementPath)`; refuses arrays longer than
// kMaxArrayCount.
template <typename T>
std::vector<T> decodeArray(const QJsonArray& array, const QString& path,
                           const std::function<T(const QJsonValue&, const QString&)>& decode) {
    if (array.size() > kMaxArrayCount) {
        throw JsonDecodeError(JsonDecodeError::tooLarge,
                              QStringLiteral("%1: too many entries (%2)").arg(path).arg(array.size()));
    }
    std::vector<T> result;
    result.reserve(static_cast<size_t>(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        result.push_back(
            decode(array.at(i), path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']')));
    }
    return result;
}

} // namespace JsonCoding
