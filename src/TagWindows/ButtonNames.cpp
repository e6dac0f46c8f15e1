/*
 * Answers whether a label or shortcut is already in use in a tag window, and derives a free label
 * for a new button. Both sides of a comparison pass through comparisonKey, so the set given to
 * uniqueButtonLabel must hold such keys, as takenLabels builds them, and not raw labels. Nothing
 * is cached: the checks walk the window's rows on every call.
 */
#include "TagWindows/ButtonNames.h"

#include "Shared/TextEquality.h"

#include <QRegularExpression>

namespace ButtonNames {

QString comparisonKey(const QString& text) {
    return TextEquality::canonical(text).toCaseFolded();
}

bool isLabelTaken(const CustomTagWindow& window, const QString& name, const QUuid& excluding) {
    const QString key = comparisonKey(name);
    for (const CustomTagRow& row : window.rows) {
        for (const CustomTagButton& button : row.buttons) {
            if (button.id != excluding && comparisonKey(button.label) == key) {
                return true;
            }
        }
    }
    return false;
}

bool isKeyboardShortcutTaken(const CustomTagWindow& window, const QString& shortcut, const QUuid& excluding) {
    const QString key = comparisonKey(shortcut);
    for (const CustomTagRow& row : window.rows) {
        for (const CustomTagButton& button : row.buttons) {
            // A button without a shortcut is passed over before the comparison, so it never
            // clashes, even when the shortcut asked about is empty.
            if (button.id != excluding && button.keyboardShortcut &&
                comparisonKey(*button.keyboardShortcut) == key) {
                return true;
            }
        }
    }
    return false;
}

QSet<QString> takenLabels(const CustomTagWindow& window) {
    QSet<QString> taken;
    for (const CustomTagRow& row : window.rows) {
        for (const CustomTagButton& button : row.buttons) {
            taken.insert(comparisonKey(button.label));
        }
    }
    return taken;
}

QString uniqueButtonLabel(const QString& name, const QSet<QString>& taken) {
    static const QRegularExpression kNumberedSuffix(QStringLiteral("^(.*) \\(([+-]?[0-9]+)\\)$"),
                                                    QRegularExpression::DotMatchesEverythingOption);
    // The suffix comes off before the first test, so with "attack" taken, "Attack (7)" gives
    // "Attack (1)". Greedy matching strips just the last suffix: "A (1) (2)" becomes "A (1)".
    QString base = name;
    if (const QRegularExpressionMatch match = kNumberedSuffix.match(name); match.hasMatch()) {
        base = match.captured(1);
    }
    if (!taken.contains(comparisonKey(base))) {
        return base;
    }
    // Ends because the set is finite.
    for (qint64 number = 1;; ++number) {
        const QString candidate = base + QStringLiteral(" (") + QString::number(number) + QStringLiteral(")");
        if (!taken.contains(comparisonKey(candidate))) {
            return candidate;
        }
    }
}

} // namespace ButtonNames
