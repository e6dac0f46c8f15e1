/*
 * Sorts the indexes of the unpinned entries by value, then deals them out in order to the unpinned
 * positions.
 */
#include "Analytics/ReportSortPermutation.h"

#include <algorithm>
#include <numeric>

std::vector<qint64> ReportSortPermutation::permutation(const std::vector<double>& values,
                                                       const std::vector<bool>& pinned, bool ascending) {
    const auto isPinned = [&pinned](size_t i) { return i < pinned.size() && pinned[i]; };
    std::vector<qint64> unpinned;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!isPinned(i)) {
            unpinned.push_back(qint64(i));
        }
    }
    std::vector<qint64> sorted = unpinned;
    // A stable sort on a strict comparison keeps equal values in their original order.
    std::stable_sort(sorted.begin(), sorted.end(), [&values, ascending](qint64 a, qint64 b) {
        return ascending ? values[size_t(a)] < values[size_t(b)] : values[size_t(a)] > values[size_t(b)];
    });
    // Starting from the identity leaves each pinned position showing itself. For values 5, 9, 1
    // with index 1 pinned, ascending, the unpinned indexes 0 and 2 sort to 2, 0 and the result is
    // 2, 1, 0.
    std::vector<qint64> result(values.size());
    std::iota(result.begin(), result.end(), qint64(0));
    size_t next = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!isPinned(i)) {
            result[i] = sorted[next++];
        }
    }
    return result;
}
