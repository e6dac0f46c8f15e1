/*
 * Guards the reading of JSON records that may be damaged or oversized. parseBoundedObject checks
 * size, then nesting, and only then parses, so the parser never sees a record beyond either limit.
 * The other helpers check single values and report failures as JsonDecodeError with the path of
 * the value.
 */
#include "Analytics/ReportJson.h"

#include "Analytics/ReportLimits.h"

namespace ReportJson {
namespace {

// The deepest nesting of arrays and objects in `bytes`, looking only at structure (strings are
// skipped); stops early once `limit` is passed. Malformed text is left for the parser to report.
bool nestingWithin(const QByteArray& bytes, int limit) {
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, "[[1]]" passes and "[[[" stops at the third bracket.
            if (++depth > limit) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Lowered only above zero; otherwise stray closing brackets would make the depth
            // negative and let later nesting exceed the limit.
            --depth;
        }
    }
    return true;
}

} // namespace

QJsonObject parseBoundedObject(const QByteArray& bytes, qsizetype maxBytes) {
    // A record of exactly maxBytes is accepted.
    if (bytes.size() > maxBytes) {
        throw JsonDecodeError(JsonDecodeError::tooLarge,
                              QStringLiteral("the record is larger than %1 bytes").arg(maxBytes));
    }
    if (!nestingWithin(bytes, ReportLimits::kMaxJsonDepth)) {
        throw JsonDecodeError(JsonDecodeError::tooLarge, QStringLiteral("the record is nested too deeply"));
    }
    return JsonCoding::parseObject(bytes);
}

qint64 integerInRange(const JsonCoding::ObjectReader& reader, const QString& key, qint64 minimum,
                      qint64 maximum) {
    const qint64 value = reader.integer(key);
    // Both bounds are part of the range.
    if (value < minimum || value > maximum) {
        throw JsonDecodeError(
            JsonDecodeError::invalidValue,
            QStringLiteral("%1: outside %2…%3").arg(reader.pathOf(key)).arg(minimum).arg(maximum));
    }
    return value;
}

std::vector<QString> stringArray(const QJsonArray& array, const QString& path, qsizetype maxCount) {
    return boundedArray<QString>(array, path, maxCount, [](const QJsonValue& value, const QString& at) {
        // Tested explicitly because QJsonValue::toString returns a null string for other types,
        // which would hide the error.
        if (!value.isString()) {
            throw JsonDecodeError(JsonDecodeError::wrongType,
                                  QStringLiteral("%1: expected a string").arg(at));
        }
        return value.toString();
    });
}

} // namespace ReportJson
