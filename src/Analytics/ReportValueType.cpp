/*
 * Turns cell values into display text, and value types into stored text and back. format() first
 * sets aside values that are not finite, then cuts a count or rounds a duration. What is left is
 * formatted as an integer, or in floating point once it reaches 2^63. The clock helpers rely on
 * that order, as they check no range themselves.
 */
#include "Analytics/ReportValueType.h"

#include <QHashFunctions>

#include <cmath>

namespace {

// 2^63: doubles at or beyond it (in magnitude) do not convert to a 64-bit integer.
constexpr double kIntegerLimit = 9223372036854775808.0;

QString nonFiniteText(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
}

QString twoDigits(qint64 value) {
    return QString::number(value).rightJustified(2, u'0');
}

// Whole seconds as "m:ss" or "h:mm:ss"; `seconds` is not negative.
QString clockText(qint64 seconds) {
    // For 7325 seconds, 7325 % 3600 is 125, hence 2 minutes and 5 seconds: "2:02:05". Below an
    // hour the minutes are not padded, so 75 gives "1:15".
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    if (seconds < 3600) {
        return QString::number(minutes) + u':' + twoDigits(rest);
    }
    return QString::number(seconds / 3600) + u':' + twoDigits(minutes) + u':' + twoDigits(rest);
}

// The same for whole seconds beyond the integer range, in floating point (fmod is exact there).
QString largeClockText(double seconds) {
    const double hours = std::floor(seconds / 3600.0);
    const double withinHour = std::fmod(seconds, 3600.0);
    return QString::number(hours, 'f', 0) + u':' + twoDigits(qint64(withinHour / 60.0)) + u':' +
           twoDigits(qint64(std::fmod(withinHour, 60.0)));
}

} // namespace

QString ReportValueType::storedText() const {
    return m_value == duration ? QStringLiteral("duration") : QStringLiteral("count");
}

std::optional<ReportValueType> ReportValueType::fromStoredText(const QString& text) {
    if (text == QLatin1String("count")) {
        return ReportValueType(count);
    }
    if (text == QLatin1String("duration")) {
        return ReportValueType(duration);
    }
    return std::nullopt;
}

QString ReportValueType::format(double value) const {
    if (!std::isfinite(value)) {
        return nonFiniteText(value);
    }
    if (m_value == count) {
        const double whole = std::trunc(value);
        if (std::fabs(whole) >= kIntegerLimit) {
            return QString::number(whole, 'f', 0);
        }
        // Going through an integer drops the sign of a negative zero: -0.5 is cut to -0.0 and
        // shown as "0".
        return QString::number(qint64(whole));
    }
    // Rounded before it is split, so 59.6 becomes "1:00" and not "0:60". -0.4 becomes negative
    // zero, which is not below zero and gets no minus sign.
    const double rounded = std::round(value); // halves away from zero
    const QString sign = rounded < 0 ? QStringLiteral("-") : QString();
    const double magnitude = std::fabs(rounded);
    if (magnitude >= kIntegerLimit) {
        return sign + largeClockText(magnitude);
    }
    return sign + clockText(qint64(magnitude));
}

size_t qHash(ReportValueType type, size_t seed) noexcept {
    return qHash(type.storedText(), seed);
}
