#include "Shared/JsonByteWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Qt writes a whole number up to 2^53 in magnitude as an integer, anything else in its shortest
// round-trip form.
constexpr double kLargestExactInteger = 9007199254740992.0;

constexpr qint64 kMsPerDay = 86'400'000;
constexpr qint64 floorDivide(qint64 value, qint64 divisor) {
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

struct CivilDate {
    qint64 year;
    int month;
    int day;
};

// The proleptic Gregorian date `days` after 1970-01-01 (H. Hinnant's civil_from_days).
CivilDate civilFromDays(qint64 days) {
    days += 719'468;
    const qint64 era = floorDivide(days, 146'097);
    const qint64 dayOfEra = days - era * 146'097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

char* putDigits(char* at, qint64 value, int width) {
    for (int index = width - 1; index >= 0; --index) {
        at[index] = char('0' + value % 10);
        value /= 10;
    }
    return at + width;
}

} // namespace

JsonByteWriter::JsonByteWriter(JsonLayout layout, Sink sink, qsizetype pieceBytes)
    : m_buffer(std::max<qsizetype>(pieceBytes, 64), Qt::Uninitialized)
    , m_layout(layout)
    , m_sink(std::move(sink)) {}

// With a sink, a full buffer is handed over and reused; it grows only for one value larger than it.
void JsonByteWriter::makeRoom(qsizetype more) {
    if (m_sink) {
        flush();
        if (more <= m_buffer.size()) {
            return;
        }
    }
    m_buffer.resize(std::max(m_buffer.size() * 2, m_used + more + 64));
}

void JsonByteWriter::flush() {
    if (m_sink && m_used > 0) {
        const qsizetype used = m_used;
        m_used = 0;
        m_sink(std::string_view(m_buffer.constData(), size_t(used)));
    }
}

void JsonByteWriter::put(std::string_view text) {
    reserve(qsizetype(text.size()));
    std::memcpy(m_buffer.data() + m_used, text.data(), text.size());
    m_used += qsizetype(text.size());
}

QByteArray JsonByteWriter::take() {
    m_buffer.truncate(m_used);
    m_used = 0;
    return std::move(m_buffer);
}

void JsonByteWriter::indent(qsizetype depth) {
    const qsizetype width = 4 * depth;
    reserve(width);
    std::memset(m_buffer.data() + m_used, ' ', size_t(width));
    m_used += width;
}

void JsonByteWriter::begin(char open) {
    put(open);
    if (pretty()) {
        put('\n');
    }
    m_filled.push_back(false);
}

void JsonByteWriter::end(char close) {
    const bool filled = m_filled.back();
    m_filled.pop_back();
    if (pretty()) {
        if (filled) {
            put('\n');
        }
        indent(qsizetype(m_filled.size()));
    }
    put(close);
}

void JsonByteWriter::separate() {
    if (m_filled.back()) {
        put(pretty() ? std::string_view(",\n") : std::string_view(","));
    }
    m_filled.back() = true;
    if (pretty()) {
        indent(qsizetype(m_filled.size()));
    }
}

void JsonByteWriter::member(std::string_view name) {
    separate();
    key(name);
}

void JsonByteWriter::element() {
    separate();
}

void JsonByteWriter::endDocument() {
    if (pretty()) {
        put('\n');
    }
}

void JsonByteWriter::key(std::string_view name) {
    const qsizetype size = qsizetype(name.size()) + (pretty() ? 4 : 3);
    reserve(size);
    char* at = m_buffer.data() + m_used;
    *at++ = '"';
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    *at++ = '"';
    *at++ = ':';
    if (pretty()) {
        *at++ = ' ';
    }
    m_used += size;
}

// Printable ASCII goes straight in; anything that needs escaping or UTF-8 is spelled by Qt.
void JsonByteWriter::string(const QString& text) {
    reserve(text.size() + 2);
    char* at = m_buffer.data() + m_used;
    *at++ = '"';
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == u'"' || c == u'\\') {
            putBytes(compactSpelling(text));
            return;
        }
        *at++ = char(c.unicode());
    }
    *at++ = '"';
    m_used += text.size() + 2;
}

void JsonByteWriter::number(double value) {
    reserve(32);
    if (value == std::trunc(value) && std::fabs(value) <= kLargestExactInteger) {
        char* at = m_buffer.data() + m_used;
        m_used += std::to_chars(at, at + 32, static_cast<qint64>(value)).ptr - at;
    } else {
        putBytes(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
    }
}

void JsonByteWriter::finiteNumber(double value, const char* what) {
    number(JsonCoding::finiteNumber(value, QLatin1String(what)).toDouble());
}

void JsonByteWriter::uuid(const QUuid& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const uchar raw[16] = {
        uchar(value.data1 >> 24), uchar(value.data1 >> 16), uchar(value.data1 >> 8), uchar(value.data1),
        uchar(value.data2 >> 8),  uchar(value.data2),       uchar(value.data3 >> 8), uchar(value.data3),
        value.data4[0],           value.data4[1],           value.data4[2],          value.data4[3],
        value.data4[4],           value.data4[5],           value.data4[6],          value.data4[7]};
    reserve(38);
    char* at = m_buffer.data() + m_used;
    *at++ = '"';
    for (int index = 0; index < 16; ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10) {
            *at++ = '-';
        }
        *at++ = kHex[raw[index] >> 4];
        *at++ = kHex[raw[index] & 15];
    }
    *at++ = '"';
    m_used += 38;
}

void JsonByteWriter::url(const QUrl& value) {
    if (m_lastUrlText.isNull() || value != m_lastUrl) {
        JsonByteWriter text;
        text.string(JsonCoding::urlString(value));
        m_lastUrl = value;
        m_lastUrlText = text.take();
    }
    putBytes(m_lastUrlText);
}

// "YYYY-MM-DDTHH:MM:SSZ" for a valid date in the years 1 to 9999; false, having written nothing,
// for any other.
bool JsonByteWriter::isoDate(const QDateTime& value) {
    if (!value.isValid()) {
        return false;
    }
    // Whole seconds: the fraction is dropped, not rounded.
    const qint64 ms = value.toMSecsSinceEpoch();
    const qint64 days = floorDivide(ms, kMsPerDay);
    const qint64 seconds = (ms - days * kMsPerDay) / 1000;
    const CivilDate civil = civilFromDays(days);
    if (civil.year < 1 || civil.year > 9999) {
        return false;
    }
    reserve(22);
    char* at = m_buffer.data() + m_used;
    *at++ = '"';
    at = putDigits(at, civil.year, 4);
    *at++ = '-';
    at = putDigits(at, civil.month, 2);
    *at++ = '-';
    at = putDigits(at, civil.day, 2);
    *at++ = 'T';
    at = putDigits(at, seconds / 3600, 2);
    *at++ = ':';
    at = putDigits(at, seconds / 60 % 60, 2);
    *at++ = ':';
    at = putDigits(at, seconds % 60, 2);
    *at++ = 'Z';
    *at++ = '"';
    m_used += 22;
    return true;
}

void JsonByteWriter::date(const QDateTime& value, JsonDateForm form) {
    if (form == JsonDateForm::iso8601 && isoDate(value)) {
        return;
    }
    qtValue(JsonCoding::dateValue(value, form));
}

void JsonByteWriter::qtValue(const QJsonValue& value) {
    if (!pretty() || !(value.isObject() || value.isArray())) {
        putBytes(compactSpelling(value));
        return;
    }
    QByteArray text = value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented)
                                       : QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    text.chop(1); // the document's closing line break
    // Strings in JSON text hold no raw line breaks: every one starts a line to indent.
    const qsizetype depth = qsizetype(m_filled.size());
    qsizetype start = 0;
    for (qsizetype lineBreak = text.indexOf('\n'); lineBreak >= 0; lineBreak = text.indexOf('\n', start)) {
        put(std::string_view(text.constData() + start, size_t(lineBreak + 1 - start)));
        indent(depth);
        start = lineBreak + 1;
    }
    put(std::string_view(text.constData() + start, size_t(text.size() - start)));
}

QByteArray JsonByteWriter::compactSpelling(const QJsonValue& value) {
    if (value.isObject()) {
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    }
    if (value.isArray()) {
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    }
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}
