#include "Stack/StackRowOrdering.h"

#include "Shared/TextEquality.h"

#include <QHash>

#include <algorithm>
#include <numeric>

std::vector<StackRow> StackRowOrdering::ordered(const std::vector<StackRow>& rows, const QStringList& names) {
    if (names.isEmpty()) {
        return rows;
    }
    // Canonical forms make canonically equivalent spellings meet. Walking backwards leaves each name
    // at its first position.
    QHash<QString, qsizetype> positions;
    for (qsizetype index = names.size() - 1; index >= 0; --index) {
        positions.insert(TextEquality::canonical(names[index]), index);
    }

    std::vector<qsizetype> slots(rows.size());
    qsizetype carried = -1;
    for (size_t index = 0; index < rows.size(); ++index) {
        const auto found = positions.constFind(TextEquality::canonical(rows[index].name));
        if (found != positions.constEnd()) {
            carried = *found;
        }
        slots[index] = carried;
    }
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&slots](size_t a, size_t b) { return slots[a] < slots[b]; });

    std::vector<StackRow> result;
    result.reserve(rows.size());
    for (const size_t index : order) {
        result.push_back(rows[index]);
    }
    return result;
}
