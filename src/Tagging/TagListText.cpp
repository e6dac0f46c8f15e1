/*
 * Parses and prints numbers independently of the locale, and holds the text checks that run on tag
 * lists. The parsers first copy the text into a small ASCII buffer, because std::from_chars works
 * on char, and then demand that the whole buffer is consumed. Failure is an empty optional, never
 * a partial value. The XML check is a byte scan that works without a parser.
 */
#include "Tagging/TagListText.h"

#include "Shared/JsonCoding.h"
#include "Shared/ZentuError.h"

#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace TagListText {

namespace {

// Numbers are short: a longer text is no time a tag list would hold.
constexpr qsizetype kMaxNumberLength = 64;

// The ASCII bytes of `text`, or false when it holds anything else or is too long.
bool toAscii(QStringView text, std::array<char, kMaxNumberLength>& buffer, qsizetype& length) {
    if (text.size() > kMaxNumberLength) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Within this range the cast to char below loses nothing.
        if (c == 0 || c > 0x7e) {
            return false;
        }
        buffer[size_t(i)] = char(c);
    }
    length = text.size();
    return true;
}

} // namespace

// Judges one character at a time: a carriage return and line feed pair gives true twice, so a
// caller counting lines has to join them.
bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x0a:
    case 0x0b:
    case 0x0c:
    case 0x0d:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

std::optional<double> parseNumber(QStringView text) {
    std::array<char, kMaxNumberLength> buffer{};
    qsizetype length = 0;
    if (text.isEmpty() || !toAscii(text, buffer, length)) {
        return std::nullopt;
    }
    const char* first = buffer.data();
    const char* last = first + length;
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    auto format = std::chars_format::general;
    // from_chars expects hexadecimal digits without their "0x". A bare "0x" stays in the general
    // format, where "0" is read and the leftover "x" refuses it.
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        first += 2;
        format = std::chars_format::hex;
    }
    // from_chars takes no sign of its own here: a second sign ("+-1") is refused.
    if (first == last || *first == '+' || *first == '-') {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, format);
    // "1.5s" stops before the "s" and is refused; "1e999" fails as out of range. from_chars
    // accepts "inf" and "nan", so finiteness needs its own test.
    if (error != std::errc() || end != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<double> parseSeconds(QStringView text) {
    const std::optional<double> value = parseNumber(text);
    if (!value || std::fabs(*value) > kMaxSeconds) {
        return std::nullopt;
    }
    return value;
}

std::optional<qint64> parseInteger(QStringView text) {
    std::array<char, kMaxNumberLength> buffer{};
    qsizetype length = 0;
    if (text.isEmpty() || !toAscii(text, buffer, length)) {
        return std::nullopt;
    }
    const char* first = buffer.data();
    const char* last = first + length;
    if (*first == '+') {
        ++first; // from_chars takes "-" but not "+"
        // Without this test "+-5" would be read as -5, since from_chars accepts the minus.
        if (first == last || *first == '-') {
            return std::nullopt;
        }
    }
    qint64 value = 0;
    const auto [end, error] = std::from_chars(first, last, value, 10);
    // Overflow is refused, not clamped: 9223372036854775808 gives no value.
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

void appendFixed3(QByteArray& text, double value) {
    std::array<char, 400> buffer{}; // the longest double in fixed notation fits
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 3);
    if (error != std::errc()) {
        text.append("0.000");
        return;
    }
    // to_chars writes no terminating zero, so the length has to come from `end`.
    text.append(buffer.data(), end - buffer.data());
}

void appendFixed3(QString& text, double value) {
    QByteArray ascii;
    appendFixed3(ascii, value);
    text += QLatin1String(ascii);
}

QString fixed3(double value) {
    QString text;
    appendFixed3(text, value);
    return text;
}

// Shares its domain with TagListReadControl::cancelledError(); only the code, 3 against 2, keeps
// isCancellation() from taking it for a cancel.
ZentuError tooManyInstancesError() {
    return ZentuError(QStringLiteral("ForeignTagImporter"), 3,
                      QStringLiteral("The file holds more than %1 tags, more than a project can keep.")
                          .arg(QLocale(QLocale::English).toString(kMaxInstances)));
}

bool hasElementWithTooManyAttributes(QByteArrayView xml) {
    const qsizetype size = xml.size();
    // An unterminated section yields `size`, which ends the scan.
    const auto skipPast = [&](qsizetype from, QByteArrayView end) {
        const qsizetype at = xml.indexOf(end, from);
        return at < 0 ? size : at + end.size();
    };
    qsizetype i = xml.indexOf('<');
    while (i >= 0 && i < size) {
        const QByteArrayView rest = xml.sliced(i);
        if (rest.startsWith("<!--")) {
            // Searching starts behind the opener, so the dashes of "<!-->" can't also close it.
            // Comments and CDATA must be tested before the plain "<!" case, or tags inside them
            // would be counted.
            i = skipPast(i + 4, "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.startsWith("<?")) {
            i = skipPast(i + 2, "?>");
        } else if (rest.startsWith("</") || rest.startsWith("<!")) {
            i += 2;
        } else {
            // A start tag: every "=" outside a quoted value begins an attribute's value.
            int attributes = 0;
            // Holds the open quote character, or 0 outside a value. In a="x=1>2" only the first
            // "=" counts, and the ">" doesn't end the tag.
            char quote = 0;
            qsizetype j = i + 1;
            for (; j < size; ++j) {
                const char c = xml[j];
                if (quote) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++attributes > kMaxXmlAttributes) {
                        return true;
                    }
                } else if (c == '>' || c == '<') {
                    // Stopping at "<" too lets the search below resume on that very character, so
                    // a tag left unclosed doesn't swallow the next one.
                    break;
                }
            }
            i = j;
        }
        if (i >= size) {
            break;
        }
        i = xml.indexOf('<', i);
    }
    return false;
}

QString escapedForLog(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029) {
            escaped += QStringLiteral("\\u{%1}").arg(int(u), 0, 16);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace TagListText
