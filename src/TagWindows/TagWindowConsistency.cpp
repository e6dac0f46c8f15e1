#include "TagWindows/TagWindowConsistency.h"

#include <QSet>

#include <algorithm>

namespace TagWindowConsistency {

QStringList issues(const TagWindowTemplate& tagTemplate) {
    const CustomTagWindow& window = tagTemplate.tagWindow;
    QStringList found;
    QSet<QString> seen;
    for (const CustomTagRow& row : window.rows) {
        for (const CustomTagButton& button : row.buttons) {
            if (!button.keyboardShortcut) {
                continue;
            }
            const QString key = button.keyboardShortcut->toLower();
            if (seen.contains(key)) {
                found << QStringLiteral("Duplicate keyboard shortcut: '") + key + u'\'';
            } else {
                seen.insert(key);
            }
        }
    }
    for (const CustomTagRow& row : window.rows) {
        for (const CustomTagButton& button : row.buttons) {
            if (button.label.trimmed().isEmpty()) {
                found << QStringLiteral("Button with empty label found in row '") + row.name + u'\'';
            }
        }
    }
    for (const CustomTagRow& row : window.rows) {
        for (const CustomTagButton& button : row.buttons) {
            if (button.leadTime < 0 || button.lagTime < 0) {
                found << QStringLiteral("Button '") + button.label +
                             QStringLiteral("' has negative lead/lag time");
            }
        }
    }
    return found;
}

std::vector<CustomTagButton> orderedLabelButtons(const CustomTagWindow& window) {
    std::vector<CustomTagButton> buttons;
    for (const CustomTagButton& button : window.allButtons()) {
        if (button.kind == CustomTagButtonKind::label &&
            (button.labelAssignmentMode == LabelAssignmentMode::latestEngaged ||
             button.labelAssignmentMode == LabelAssignmentMode::latestFinalized)) {
            buttons.push_back(button);
        }
    }
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const CustomTagButton& a, const CustomTagButton& b) { return a.order < b.order; });
    return buttons;
}

QString escapedForLog(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0) || code == 0x2028 ||
            code == 0x2029) {
            escaped += QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace TagWindowConsistency
