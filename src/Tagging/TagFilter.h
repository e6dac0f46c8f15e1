/*
 * A filter value with equality and a hash that agree, so filters can be compared or used as hash
 * keys; a new field must join the comparison, and the hash may use only what the comparison tests.
 */
#pragma once

#include "Platform/MediaTime.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// The tag store's filter state. Published but applied by nothing, and never persisted.
struct TagFilter {
    QSet<QUuid> categories;
    std::optional<Platform::MediaTimeRange> timeRange;
    QString searchText;
    bool showDisabledCategories = false;

    friend bool operator==(const TagFilter& a, const TagFilter& b) {
        // Equal when both ranges are absent, or both present with equal start and duration;
        // testing presence first keeps an empty optional from being dereferenced.
        const bool rangesEqual = a.timeRange.has_value() == b.timeRange.has_value() &&
                                 (!a.timeRange || (a.timeRange->start == b.timeRange->start &&
                                                   a.timeRange->duration == b.timeRange->duration));
        return a.categories == b.categories && rangesEqual && a.searchText == b.searchText &&
               a.showDisabledCategories == b.showDisabledCategories;
    }
};

inline size_t qHash(const TagFilter& filter, size_t seed = 0) noexcept {
    // Equal sets may iterate in different orders, so the ids are combined independently of order.
    seed = qHashRangeCommutative(filter.categories.begin(), filter.categories.end(), seed);
    if (filter.timeRange) {
        // Seconds, so that equal times at different time scales hash alike.
        seed = qHashMulti(seed, filter.timeRange->start.seconds(), filter.timeRange->duration.seconds());
    }
    return qHashMulti(seed, filter.timeRange.has_value(), filter.searchText, filter.showDisabledCategories);
}
