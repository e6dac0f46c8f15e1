#pragma once

#include <QString>
#include <QStringList>

// Items as a sentence lists them: "a", "a and b", "a, b and c"; empty for none.
inline QString sentenceList(const QStringList& items) {
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.back();
}
