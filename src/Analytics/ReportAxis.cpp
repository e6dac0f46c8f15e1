/*
 * Converts an axis to and from its word in stored text; parsing matches the exact lower-case word,
 * and the hash is taken over that same word.
 */
#include "Analytics/ReportAxis.h"

#include <QHashFunctions>

QString ReportAxis::storedText() const {
    return m_value == column ? QStringLiteral("column") : QStringLiteral("row");
}

std::optional<ReportAxis> ReportAxis::fromStoredText(const QString& text) {
    if (text == QLatin1String("row")) {
        return ReportAxis(row);
    }
    if (text == QLatin1String("column")) {
        return ReportAxis(column);
    }
    return std::nullopt;
}

size_t qHash(ReportAxis axis, size_t seed) noexcept {
    return qHash(axis.storedText(), seed);
}
