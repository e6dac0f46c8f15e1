/*
 * Merges an incoming project into a base one, working on copies and handing back new values. The
 * parts share no state but depend on each other's results: the ids that mergedTags() renews must
 * reach mergedStacks(), otherwise clips would point at the base's tag of the same id. Stacks
 * travel as encoded bytes; they are decoded to be checked, folded by row and item, and sorted by
 * the template, then encoded again only where something had to change. When both sides hold the
 * same thing, the base's version is generally the one kept.
 */
#include "Stack/ProjectMerge.h"

#include "Shared/TextEquality.h"
#include "Stack/StackContentChecks.h"
#include "Stack/StackRowOrdering.h"
#include "Stack/StackTypes.h"

#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <set>

namespace {

using TextEquality::canonical;

// Turns a ZentuError into none, so one stack that cannot be encoded is skipped or left as it was
// instead of ending the whole merge. Other exceptions still pass through.
std::optional<QByteArray> encoded(const Stack& stack) {
    try {
        return stack.encode();
    } catch (const ZentuError&) {
        return std::nullopt;
    }
}

// The shortest decimal text that reads back as the same double.
QString shortestText(double value) {
    // The shortest round-trip form of a double takes at most 24 characters, so 64 always suffice
    // and the error code needs no check. to_chars() writes no terminating zero, hence the explicit
    // length below.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// Leaves the scheme out for URLs that are not local files, so only the path counts in a
// comparison.
QString pathOf(const QUrl& url) {
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

// Two tags are the same only when they are one tag: the same video file, title, category, start and
// duration. Two tags that start together on one video (a pass and a shot) are both kept.
QString duplicateKey(const VideoTag& tag) {
    const QString duration = tag.duration ? shortestText(*tag.duration) : QStringLiteral("-");
    return canonical(pathOf(tag.videoURL)) + u'@' + shortestText(tag.timestamp) + u'+' + duration + u'#' +
           tag.categoryId.toString(QUuid::WithoutBraces) + u'#' + canonical(tag.title);
}

// An incoming stack as it may enter the project: decodable, file: videos, usable still names, and
// its clips pointing at the tags' renewed ids.
std::optional<Stack> acceptedIncoming(const QByteArray& bytes, const std::map<QUuid, QUuid>& renewedTagIds) {
    std::optional<Stack> stack = Stack::decodeOrNone(bytes);
    if (!stack || StackContentChecks::problemWith(*stack)) {
        return std::nullopt;
    }
    for (StackRow& row : stack->rows) {
        for (StackItem& item : row.items) {
            if (const StackClip* clip = item.content.asClip()) {
                const auto renewed = renewedTagIds.find(clip->sourceTagId);
                if (renewed != renewedTagIds.end()) {
                    // Copied before the assignment below, because `clip` points into the very
                    // content that is being replaced.
                    StackClip updated = *clip;
                    updated.sourceTagId = renewed->second;
                    item.content = StackItemContent::clip(updated);
                }
            }
        }
    }
    return stack;
}

} // namespace

SourceGroup ProjectMerge::mergedSourceGroup(const SourceGroup& base, const SourceGroup& incoming) {
    SourceGroup result = base;
    for (const SourceGroup::Entry& entry : incoming.entries) {
        // The search runs over the growing result, so a key repeated within the incoming group is
        // also added once. A stored duration of 0 meeting an incoming 42.5 becomes 42.5, while a
        // stored 40 stays 40.
        const auto found =
            std::find_if(result.entries.begin(), result.entries.end(), [&](const auto& existing) {
                return TextEquality::equal(existing.sourceKey, entry.sourceKey);
            });
        if (found == result.entries.end()) {
            result.entries.push_back(entry);
        } else if (found->duration <= 0 && entry.duration > 0) {
            // NaN fails both comparisons: it never replaces and is never replaced.
            found->duration = entry.duration;
        }
    }
    return result;
}

std::vector<TrackRow> ProjectMerge::mergedTrackRows(const std::vector<TrackRow>& base,
                                                    const std::vector<TrackRow>& incoming,
                                                    const QHash<QString, int>& templateOrders) {
    std::vector<TrackRow> rows = base;
    QSet<QString> labels;
    for (const TrackRow& row : rows) {
        labels.insert(canonical(row.label));
    }
    for (const TrackRow& row : incoming) {
        if (!labels.contains(canonical(row.label))) {
            labels.insert(canonical(row.label));
            rows.push_back(row);
        }
    }
    // Without a template the rows keep base-then-incoming order and their own order numbers, even
    // if those numbers collide.
    if (templateOrders.isEmpty()) {
        return rows;
    }
    QHash<QString, int> orders;
    for (auto it = templateOrders.begin(); it != templateOrders.end(); ++it) {
        orders.insert(canonical(it.key()), it.value());
    }
    const QDateTime stamp = QDateTime::currentDateTimeUtc();
    for (TrackRow& row : rows) {
        const auto found = orders.constFind(canonical(row.label));
        // Rows whose label the template lacks keep their number, and a row already carrying the
        // right one keeps its modification date.
        if (found != orders.constEnd() && *found != row.order) {
            row.order = *found;
            row.modifiedAt = stamp;
        }
    }
    // Sorting positions instead of rows lets the original position break ties, so the outcome is
    // fixed although std::sort is not stable. With A at 0, B at 1 and a template of B 0, A 1, the
    // numbers swap and B comes first.
    std::vector<size_t> positions(rows.size());
    std::iota(positions.begin(), positions.end(), size_t(0));
    std::sort(positions.begin(), positions.end(), [&rows](size_t a, size_t b) {
        return std::tie(rows[a].order, rows[a].createdAt, a) < std::tie(rows[b].order, rows[b].createdAt, b);
    });
    std::vector<TrackRow> sorted;
    sorted.reserve(rows.size());
    for (const size_t position : positions) {
        sorted.push_back(rows[position]);
    }
    return sorted;
}

std::vector<TagCategory> ProjectMerge::mergedCategories(const std::vector<TagCategory>& base,
                                                        const std::vector<TagCategory>& incoming) {
    std::set<QUuid> ids;
    QSet<QString> names;
    for (const TagCategory& category : base) {
        ids.insert(category.id);
        names.insert(canonical(category.name));
    }
    std::vector<TagCategory> result = base;
    for (const TagCategory& category : incoming) {
        // The sets hold base entries only: two new incoming categories sharing a name both enter,
        // as mergedTags() leaves each one's tags on its own id.
        if (ids.count(category.id) == 0 && !names.contains(canonical(category.name))) {
            result.push_back(category);
        }
    }
    return result;
}

ProjectMerge::MergedTags ProjectMerge::mergedTags(const std::vector<VideoTag>& base,
                                                  const std::vector<VideoTag>& incoming,
                                                  const std::vector<TagCategory>& baseCategories,
                                                  const std::vector<TagCategory>& incomingCategories) {
    std::set<QUuid> baseIds;
    QHash<QString, QUuid> baseByName;
    for (const TagCategory& category : baseCategories) {
        baseIds.insert(category.id);
        // The first base category of a name wins when several share it.
        if (!baseByName.contains(canonical(category.name))) {
            baseByName.insert(canonical(category.name), category.id);
        }
    }
    std::map<QUuid, QUuid> categoryTargets;
    for (const TagCategory& category : incomingCategories) {
        QUuid target = category.id;
        // An id match takes precedence over a name match; with neither, the category keeps its own
        // id, under which mergedCategories() adds it.
        if (baseIds.count(category.id) == 0) {
            target = baseByName.value(canonical(category.name), category.id);
        }
        categoryTargets[category.id] = target;
    }

    MergedTags result;
    result.tags = base;
    std::set<QString> keys;
    std::set<QUuid> tagIds;
    for (const VideoTag& tag : base) {
        keys.insert(duplicateKey(tag));
        tagIds.insert(tag.id);
    }
    for (VideoTag tag : incoming) {
        // Must precede the duplicate check, since the key contains the category id: the same tag
        // filed under an equally named category with another id would otherwise be kept twice.
        if (const auto target = categoryTargets.find(tag.categoryId); target != categoryTargets.end()) {
            tag.categoryId = target->second;
        }
        // Tested before the id, so an identical tag is dropped and never given a new id.
        if (!keys.insert(duplicateKey(tag)).second) {
            continue;
        }
        // Two tags of one id would be one tag to every look-up by id: the newcomer takes a new id.
        if (!tagIds.insert(tag.id).second) {
            const QUuid fresh = QUuid::createUuid();
            result.renewedIds.emplace(tag.id, fresh);
            tag.id = fresh;
            tagIds.insert(fresh);
        }
        result.tags.push_back(std::move(tag));
    }
    return result;
}

std::map<QString, QByteArray> ProjectMerge::mergedStacks(const std::map<QString, QByteArray>& base,
                                                         const std::map<QString, QByteArray>& incoming,
                                                         const QStringList& templateOrder,
                                                         const std::map<QUuid, QUuid>& renewedTagIds) {
    std::map<QString, QByteArray> result = base;
    for (const auto& [name, bytes] : incoming) {
        const std::optional<Stack> accepted = acceptedIncoming(bytes, renewedTagIds);
        if (!accepted) {
            continue;
        }
        // With no renewed ids the stack is unchanged, so its original bytes are passed on without
        // encoding it again.
        const std::optional<QByteArray> incomingBytes = renewedTagIds.empty() ? bytes : encoded(*accepted);
        if (!incomingBytes) {
            continue;
        }
        // An init-capture: clang 14 cannot capture a structured binding.
        const auto existing =
            std::find_if(result.begin(), result.end(), [&incomingName = name](const auto& entry) {
                return TextEquality::equal(entry.first, incomingName);
            });
        if (existing == result.end()) {
            result.emplace(name, *incomingBytes);
        } else if (const std::optional<QByteArray> folded = foldStack(existing->second, *incomingBytes)) {
            existing->second = *folded;
        }
    }
    if (!templateOrder.isEmpty()) {
        for (auto& [name, bytes] : result) {
            if (const std::optional<QByteArray> reordered = ordered(bytes, templateOrder)) {
                bytes = *reordered;
            }
        }
    }
    return result;
}

std::optional<QByteArray> ProjectMerge::foldStack(const QByteArray& baseBytes,
                                                  const QByteArray& incomingBytes) {
    std::optional<Stack> base = Stack::decodeOrNone(baseBytes);
    const std::optional<Stack> incoming = Stack::decodeOrNone(incomingBytes);
    if (!base || !incoming) {
        return std::nullopt;
    }
    std::set<QUuid> itemIds;
    std::set<QUuid> rowIds;
    for (const StackRow& row : base->rows) {
        rowIds.insert(row.id);
        for (const StackItem& item : row.items) {
            itemIds.insert(item.id);
        }
    }
    const QDateTime stamp = QDateTime::currentDateTimeUtc();
    for (const StackRow& row : incoming->rows) {
        std::vector<StackItem> kept;
        for (const StackItem& item : row.items) {
            // Ids are checked against the whole stack, not just the matching row, so an item the
            // base has moved to another row does not return. Base items 1, 2 and incoming 2, 3 in
            // one row give 1, 2, 3.
            if (itemIds.insert(item.id).second) {
                kept.push_back(item);
            }
        }
        // Rows match by name and frozen text colour, not by id; rows appended earlier in this loop
        // can match too.
        const auto match =
            std::find_if(base->rows.begin(), base->rows.end(), [&row](const StackRow& candidate) {
                return TextEquality::equal(candidate.name, row.name) &&
                       candidate.frozenTextColor == row.frozenTextColor;
            });
        if (match != base->rows.end()) {
            if (!kept.empty()) {
                match->items.insert(match->items.end(), kept.begin(), kept.end());
                match->modifiedAt = stamp;
            }
            continue;
        }
        StackRow appended = row;
        appended.items = std::move(kept);
        // A row id the stack already uses would make the next read drop this row and its clips.
        if (!rowIds.insert(appended.id).second) {
            appended.id = QUuid::createUuid();
            rowIds.insert(appended.id);
        }
        base->rows.push_back(std::move(appended));
    }
    base->modifiedAt = stamp;
    return encoded(*base);
}

std::optional<QByteArray> ProjectMerge::ordered(const QByteArray& bytes, const QStringList& templateOrder) {
    std::optional<Stack> stack = Stack::decodeOrNone(bytes);
    if (!stack) {
        return std::nullopt;
    }
    std::vector<StackRow> rows = StackRowOrdering::ordered(stack->rows, templateOrder);
    bool changed = false;
    for (size_t index = 0; index < rows.size(); ++index) {
        // Compares row ids position by position. If the order already fits, the bytes go back
        // untouched and the stack keeps its modification date.
        changed = changed || rows[index].id != stack->rows[index].id;
    }
    if (!changed) {
        return bytes;
    }
    stack->rows = std::move(rows);
    stack->modifiedAt = QDateTime::currentDateTimeUtc();
    return encoded(*stack);
}
