#include "Tagging/TagListText.h"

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
        if (c == 0 || c > 0x7e) {
            return false;
        }
        buffer[size_t(i)] = char(c);
    }
    length = text.size();
    return true;
}

} // namespace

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
        if (first == last || *first == '-') {
            return std::nullopt;
        }
    }
    qint64 value = 0;
    const auto [end, error] = std::from_chars(first, last, value, 10);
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
