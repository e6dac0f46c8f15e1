/*
 * Filters text down to the characters kept in movie names, and turns a list of stems into distinct
 * ones in the same order.
 */
#include "Export/ExportFileNames.h"

#include "Platform/SafePath.h"

#include <QSet>

namespace ExportFileNames {

QString keepAllowed(const QString& text) {
    QString kept;
    // Whole code points are tested, because a character stored as two surrogates would fail the
    // letter test half by half.
    for (const char32_t scalar : text.toUcs4()) {
        const bool allowed = QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar) || scalar == U'-' ||
                             scalar == U'_' || scalar == U' ';
        if (allowed)
            kept.append(QString::fromUcs4(&scalar, 1));
    }
    return kept;
}

QStringList uniqueStems(const QStringList& stems, const QString& fallback, int reserveBytes) {
    constexpr int kNumberReserve = 12; // " (999999999)"
    QStringList result;
    QSet<QString> taken;
    for (const QString& stem : stems) {
        const QString safe =
            Platform::SafePath::fileNameComponent(stem, fallback, reserveBytes + kNumberReserve);
        QString candidate = safe;
        // Numbered names count as taken too: "a", "a (2)", "a" become "a", "a (2)", "a (3)".
        for (int number = 2; taken.contains(candidate.toCaseFolded()); ++number)
            candidate = safe + QStringLiteral(" (%1)").arg(number);
        taken.insert(candidate.toCaseFolded());
        result << candidate;
    }
    return result;
}

} // namespace ExportFileNames
