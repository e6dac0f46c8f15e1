/*
 * Converts UUIDs, URLs, dates and numbers between Qt types and JSON values, and reads objects with
 * checks on presence, type and range. Text enters through parseObject, which runs ValueLimits over
 * the raw bytes before Qt builds a document. An ObjectReader then wraps an object, and its typed
 * getters fetch through requiredValue, so absent keys fail alike. The free parse functions report
 * bad text as nullopt, and the reader turns that into a JsonDecodeError carrying the path of the
 * key.
 */
#include "Shared/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace JsonCoding {
namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 kReferenceDateMs = 978'307'200'000LL;

// Dates the writers can put back readably: ISO-8601 text holds four-digit years, so a date a
// reader accepts must fall in the years 1 to 9999 (UTC), in either form.
bool isWritable(const QDateTime& date) {
    // The year is judged after conversion to UTC: 9999-12-31T23:30 at offset -01:00 falls in year
    // 10000 and is refused.
    const QDateTime utc = date.toUTC();
    return utc.isValid() && utc.date().year() >= 1 && utc.date().year() <= 9999;
}

bool isHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

// Scans characters with its state kept in members, so a piece may end inside a string or just
// after a backslash. A value is counted at its first character, and the flag m_sawValue keeps the
// rest of it from counting again. For {"a":[1,2]} the count is 5: the object, the key, the array
// and its two numbers.
void ValueLimits::feed(std::string_view piece) {
    const auto countValue = [&] {
        if (++m_values > kMaxValueCount) {
            throw JsonDecodeError(JsonDecodeError::invalidValue, QStringLiteral("too many values"));
        }
    };
    for (size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        // Tested before the closing quote, so that \" inside a string does not end it.
        if (m_escaped) {
            m_escaped = false;
            continue;
        }
        if (m_inString) {
            if (c == '\\') {
                m_escaped = true;
            } else if (c == '"') {
                m_inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            m_inString = true;
            [[fallthrough]];
        default:
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != ':' && !m_sawValue) {
                m_sawValue = true;
                countValue();
                // The value belongs to the innermost open container, and its count goes up before
                // a nested container is pushed. In [[1,2],[3]] the outer array therefore gets 2
                // and the inner ones 2 and 1.
                if (!m_arrayCounts.empty() && m_arrayCounts.back() >= 0 &&
                    ++m_arrayCounts.back() > kMaxArrayCount) {
                    throw JsonDecodeError(
                        JsonDecodeError::invalidValue,
                        QStringLiteral("an array has more than %1 entries").arg(kMaxArrayCount));
                }
            }
            if (c == '[' || c == '{') {
                m_arrayCounts.push_back(c == '[' ? 0 : -1);
                // Cleared so that the first value inside the new container is counted, though no
                // comma precedes it.
                m_sawValue = false;
            }
            break;
        case ']':
        case '}':
            // A closing bracket without an opening one finds the stack empty; the parser reports
            // such text later.
            if (!m_arrayCounts.empty()) {
                m_arrayCounts.pop_back();
            }
            // An empty container leaves the flag cleared by its own opening, so it is set here:
            // the closed container is itself the current value of its parent.
            m_sawValue = true;
            break;
        case ',':
        case ':':
            m_sawValue = false;
            break;
        }
    }
}

QString uuidString(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

// The shape is checked here, 32 hex digits and dashes at 8, 13, 18 and 23, because
// QUuid::fromString also takes other spellings, such as text in braces.
std::optional<QUuid> parseUuid(const QString& text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (int i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isHex(text[i])) {
            return std::nullopt;
        }
    }
    const QUuid uuid = QUuid::fromString(text);
    // A null QUuid is both what fromString returns on failure and the proper reading of the
    // all-zero text, so the text decides which it was.
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000")) {
        return std::nullopt;
    }
    return uuid;
}

QString urlString(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QUrl> parseUrl(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Strict mode refuses malformed text that Qt's default tolerant mode would try to repair.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

std::optional<QDateTime> referenceDate(double seconds, QString* problem) {
    // QDateTime holds milliseconds; keep far-off values from overflowing it.
    constexpr double kLimitSeconds = 1e13;
    // Checked before the multiplication: at the limit, 1e13 s gives 1e16 ms, well within qint64,
    // while llround on NaN or a huge value has no defined result.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLimitSeconds) {
        *problem = QStringLiteral("date out of range");
        return std::nullopt;
    }
    // Rounds to the nearest millisecond. For -1.5 the sum is 978'307'198'500 ms, which is
    // 2000-12-31T23:59:58.500Z.
    const QDateTime date =
        QDateTime::fromMSecsSinceEpoch(kReferenceDateMs + std::llround(seconds * 1000.0), Qt::UTC);
    // Still needed after the first limit, since 1e13 seconds is more than 300,000 years.
    if (!isWritable(date)) {
        *problem = QStringLiteral("date out of range (years 1 to 9999)");
        return std::nullopt;
    }
    return date;
}

std::optional<QDateTime> isoDate(QStringView text, QString* problem) {
    QDateTime date;
    // The writers' own form, "2026-12-16T09:30:05Z", read directly: the general reading below costs
    // several microseconds, and a large project holds two dates a tag. Anything else (fractions,
    // offsets, a date or time out of range) takes the general way.
    const auto digits = [&](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9') {
                // Marks a character that is not a digit. In the month, day or time it makes QDate
                // or QTime invalid, which leads to the general way; a year of -1 is stopped by
                // isWritable.
                return -1;
            }
            value = value * 10 + int(c - u'0');
        }
        return value;
    };
    // The length is compared first, so the fixed positions read here and by digits() lie inside
    // the text.
    if (text.size() == 20 && text[4] == u'-' && text[7] == u'-' && text[10] == u'T' && text[13] == u':' &&
        text[16] == u':' && text[19] == u'Z') {
        const QDate day(digits(0, 4), digits(5, 2), digits(8, 2));
        const QTime time(digits(11, 2), digits(14, 2), digits(17, 2));
        if (day.isValid() && time.isValid()) {
            date = QDateTime(day, time, Qt::UTC);
        }
    }
    if (!date.isValid()) {
        // Internet date-time: a zone designator is required, as the writers always put one.
        static const QRegularExpression pattern(
            QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:?\d{2})$)"));
        const QString whole = text.toString();
        // The pattern is matched first because Qt's own reading also accepts text without a zone.
        // An offset is folded into UTC: 2026-12-16T09:30:05+02:00 becomes 07:30:05Z.
        date = pattern.match(whole).hasMatch() ? QDateTime::fromString(whole, Qt::ISODateWithMs).toUTC()
                                               : QDateTime();
    }
    if (!date.isValid()) {
        *problem = QStringLiteral("not an ISO-8601 date");
        return std::nullopt;
    }
    if (!isWritable(date)) {
        *problem = QStringLiteral("date out of range (years 1 to 9999)");
        return std::nullopt;
    }
    return date;
}

QJsonValue dateValue(const QDateTime& date, JsonDateForm form) {
    if (form == JsonDateForm::iso8601) {
        // Whole seconds, UTC, zone letter Z: fractions are dropped as the package format does.
        QDateTime utc = date.toUTC();
        // Cuts the fraction off instead of rounding, so 09:30:05.999 is written as 09:30:05Z.
        utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
        return utc.toString(Qt::ISODate);
    }
    // The inverse of referenceDate, keeping milliseconds: 978'307'200'500 ms since the Unix epoch
    // gives 0.5.
    return static_cast<double>(date.toMSecsSinceEpoch() - kReferenceDateMs) / 1000.0;
}

QJsonValue finiteNumber(double value, const QString& what) {
    if (!std::isfinite(value)) {
        throw JsonEncodeError(QStringLiteral("%1 is not a finite number").arg(what));
    }
    return value;
}

// Failures come in a fixed order: invalidValue from the limits, malformed from the parser with its
// offset, then wrongType for valid JSON whose top level is an array.
QJsonObject parseObject(const QByteArray& bytes) {
    ValueLimits().feed(std::string_view(bytes.constData(), size_t(bytes.size())));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        throw JsonDecodeError(
            JsonDecodeError::malformed,
            QStringLiteral("not valid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    }
    if (!document.isObject()) {
        throw JsonDecodeError(JsonDecodeError::wrongType, QStringLiteral("the JSON is not an object"));
    }
    return document.object();
}

QByteArray serialize(const QJsonObject& object, JsonLayout layout) {
    return QJsonDocument(object).toJson(layout == JsonLayout::pretty ? QJsonDocument::Indented
                                                                     : QJsonDocument::Compact);
}

ObjectReader::ObjectReader(const QJsonValue& value, QString path)
    : m_path(std::move(path)) {
    // Without this check toObject() would turn any other value into an empty object, and the error
    // would appear later as a missing key.
    if (!value.isObject()) {
        throw JsonDecodeError(
            JsonDecodeError::wrongType,
            QStringLiteral("%1: expected an object").arg(m_path.isEmpty() ? "root" : m_path));
    }
    m_object = value.toObject();
}

// With path "tags[3]" and key "id" this gives "tags[3].id"; at the root, where the path is empty,
// just "id".
QString ObjectReader::pathOf(const QString& key) const {
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

bool ObjectReader::has(const QString& key) const {
    const auto it = m_object.constFind(key);
    return it != m_object.constEnd() && !it->isNull() && !it->isUndefined();
}

// The typed getters start here, so a null is reported as missingKey and not as a wrong type.
QJsonValue ObjectReader::requiredValue(const QString& key) const {
    if (!has(key)) {
        throw JsonDecodeError(JsonDecodeError::missingKey, QStringLiteral("%1: missing").arg(pathOf(key)));
    }
    return m_object.value(key);
}

// Does not return; the getters rely on that and convert the value straight after their type check.
void ObjectReader::wrongType(const QString& key, const char* expected) const {
    throw JsonDecodeError(JsonDecodeError::wrongType,
                          QStringLiteral("%1: expected %2").arg(pathOf(key), QLatin1String(expected)));
}

QString ObjectReader::string(const QString& key) const {
    const QJsonValue v = requiredValue(key);
    if (!v.isString()) {
        wrongType(key, "a string");
    }
    return v.toString();
}

// The optional getters give nullopt only for an absent or null key. A value that is present but
// wrong still throws, through the plain getter.
std::optional<QString> ObjectReader::optionalString(const QString& key) const {
    return has(key) ? std::optional<QString>(string(key)) : std::nullopt;
}

double ObjectReader::number(const QString& key) const {
    const QJsonValue v = requiredValue(key);
    if (!v.isDouble()) {
        wrongType(key, "a number");
    }
    const double d = v.toDouble();
    if (!std::isfinite(d)) {
        throw JsonDecodeError(JsonDecodeError::invalidValue,
                              QStringLiteral("%1: not a finite number").arg(pathOf(key)));
    }
    return d;
}

std::optional<double> ObjectReader::optionalNumber(const QString& key) const {
    return has(key) ? std::optional<double>(number(key)) : std::nullopt;
}

qint64 ObjectReader::integer(const QString& key) const {
    const double d = number(key);
    // Integers beyond 2^53 cannot come back exactly from a JSON double; none of ours are that big.
    constexpr double kLimit = 9007199254740992.0;
    // 3.0 passes and 3.5 is refused. The bounds also keep the cast below defined, as a double
    // outside the range of qint64 must not be converted.
    if (d != std::trunc(d) || d > kLimit || d < -kLimit) {
        throw JsonDecodeError(JsonDecodeError::invalidValue,
                              QStringLiteral("%1: expected a whole number").arg(pathOf(key)));
    }
    return static_cast<qint64>(d);
}

std::optional<qint64> ObjectReader::optionalInteger(const QString& key) const {
    return has(key) ? std::optional<qint64>(integer(key)) : std::nullopt;
}

bool ObjectReader::boolean(const QString& key) const {
    const QJsonValue v = requiredValue(key);
    if (!v.isBool()) {
        wrongType(key, "true or false");
    }
    return v.toBool();
}

QUuid ObjectReader::uuid(const QString& key) const {
    // A missing key or a value that is not a string throws inside string(); only text that does
    // not parse reaches the invalidValue below.
    const auto parsed = parseUuid(string(key));
    if (!parsed) {
        throw JsonDecodeError(JsonDecodeError::invalidValue,
                              QStringLiteral("%1: not a valid UUID").arg(pathOf(key)));
    }
    return *parsed;
}

std::optional<QUuid> ObjectReader::optionalUuid(const QString& key) const {
    return has(key) ? std::optional<QUuid>(uuid(key)) : std::nullopt;
}

QUrl ObjectReader::url(const QString& key) const {
    const auto parsed = parseUrl(string(key));
    if (!parsed) {
        throw JsonDecodeError(JsonDecodeError::invalidValue,
                              QStringLiteral("%1: not a valid URL").arg(pathOf(key)));
    }
    return *parsed;
}

// The form decides which JSON type is expected: ISO text where seconds are due fails as a wrong
// type in number(). The parser sets `problem` whenever it returns nullopt, so the message has a
// reason to show.
QDateTime ObjectReader::date(const QString& key, JsonDateForm form) const {
    QString problem;
    const std::optional<QDateTime> date = form == JsonDateForm::secondsSinceReferenceDate
                                              ? referenceDate(number(key), &problem)
                                              : isoDate(string(key), &problem);
    if (!date) {
        throw JsonDecodeError(JsonDecodeError::invalidValue, pathOf(key) + QStringLiteral(": ") + problem);
    }
    return *date;
}

// Checks only that the value is an array; the elements are left to the caller, for example through
// decodeArray.
QJsonArray ObjectReader::array(const QString& key) const {
    const QJsonValue v = requiredValue(key);
    if (!v.isArray()) {
        wrongType(key, "an array");
    }
    return v.toArray();
}

std::optional<QJsonArray> ObjectReader::optionalArray(const QString& key) const {
    return has(key) ? std::optional<QJsonArray>(array(key)) : std::nullopt;
}

} // namespace JsonCoding
