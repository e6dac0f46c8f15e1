#pragma once

#include <QtGlobal>

#include <vector>

// The order in which a rendered table shows its rows or columns when sorted by one header's values.
class ReportSortPermutation {
public:
    ReportSortPermutation() = delete;

    // Entry p is the original index shown at position p. Pinned positions (totals) keep their own
    // index; the others are sorted around them by value, equal values keeping their original order in
    // both directions. `pinned` is at least as long as `values` (a missing flag counts as unpinned).
    static std::vector<qint64> permutation(const std::vector<double>& values, const std::vector<bool>& pinned,
                                           bool ascending);
};
