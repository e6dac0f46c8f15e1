#include "Stack/StackPresentation.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// The minimum remaining time for the whole video to start at the playhead rather than at 0.
constexpr double kWholeVideoEndMargin = 0.1;

// Appends an item that starts where the previous one ends.
void append(StackPresentationSequence& sequence, StackItem item) {
    const double start =
        sequence.items.empty() ? 0 : sequence.items.back().cumulativeStart + sequence.items.back().length();
    sequence.items.push_back({std::move(item), start});
}

// The tags in presentation order: listed rows first, each by start; the rest by start across titles.
std::vector<const VideoTag*> presentationOrder(const std::vector<VideoTag>& tags,
                                               const QStringList& rowOrder) {
    QHash<QString, size_t> groupOfTitle;
    std::vector<std::vector<const VideoTag*>> groups;
    for (const VideoTag& tag : tags) {
        const auto found = groupOfTitle.constFind(tag.title);
        if (found != groupOfTitle.constEnd()) {
            groups[*found].push_back(&tag);
        } else {
            groupOfTitle.insert(tag.title, groups.size());
            groups.push_back({&tag});
        }
    }
    const auto byStart = [](const VideoTag* a, const VideoTag* b) { return a->timestamp < b->timestamp; };
    std::vector<const VideoTag*> ordered;
    ordered.reserve(tags.size());
    std::vector<bool> taken(groups.size(), false);
    for (const QString& label : rowOrder) {
        const auto found = groupOfTitle.constFind(label);
        if (found == groupOfTitle.constEnd() || taken[*found]) {
            continue; // no tags, or a label listed twice
        }
        taken[*found] = true;
        std::vector<const VideoTag*>& group = groups[*found];
        std::stable_sort(group.begin(), group.end(), byStart);
        ordered.insert(ordered.end(), group.begin(), group.end());
    }
    const auto leftoverBegin = static_cast<std::ptrdiff_t>(ordered.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        if (!taken[i]) {
            ordered.insert(ordered.end(), groups[i].begin(), groups[i].end());
        }
    }
    std::stable_sort(ordered.begin() + leftoverBegin, ordered.end(), byStart);
    return ordered;
}

} // namespace

StackPresentationSelectionScope StackPresentationSelectionScope::selectedRows(QSet<QUuid> rowIds) {
    return StackPresentationSelectionScope(Kind::selectedRows, std::move(rowIds));
}

StackPresentationSelectionScope StackPresentationSelectionScope::selectedItems(QSet<QUuid> itemIds) {
    return StackPresentationSelectionScope(Kind::selectedItems, std::move(itemIds));
}

QString StackPresentationSequence::scopeDescription() const {
    using Kind = StackPresentationSelectionScope::Kind;
    const auto counted = [](qsizetype count, const char* one, const char* several) {
        return count == 1 ? QString::fromUtf8(one) : QString::fromUtf8(several).arg(count);
    };
    const QString wholeStack = QStringLiteral(" To present the whole stack, clear the selection first.");
    switch (scope.kind()) {
    case Kind::selectedItems:
        return counted(qsizetype(items.size()), "Presenting the selected clip only.",
                       "Presenting the %1 selected clips only.") +
               wholeStack;
    case Kind::selectedRows:
        return counted(scope.ids().size(), "Presenting the selected row only.",
                       "Presenting the %1 selected rows only.") +
               wholeStack;
    case Kind::trackSelection:
        return counted(qsizetype(items.size()), "Presenting the selected tag only.",
                       "Presenting the %1 selected tags only.") +
               QStringLiteral(" To present the whole video, clear the selection first.");
    case Kind::wholeStack:
    case Kind::wholeVideo:
        break;
    }
    return {};
}

double StackPresentationSequence::totalDuration() const {
    return items.empty() ? 0 : items.back().cumulativeStart + items.back().length();
}

// A linear scan: stored lengths are not clamped, so the ends need not grow along the list.
std::optional<StackPresentationSequence::Position> StackPresentationSequence::item(double totalTime) const {
    if (items.empty()) {
        return std::nullopt;
    }
    double time = totalTime >= 0 ? totalTime : 0; // also not a number
    time = std::min(time, totalDuration());
    size_t index = 0;
    while (index + 1 < items.size() && !(time < items[index].cumulativeStart + items[index].length())) {
        ++index;
    }
    const StackPresentationItem& found = items[index];
    return Position{found, static_cast<qsizetype>(index), time - found.cumulativeStart};
}

namespace StackPresentationSequenceBuilder {

std::optional<StackPresentationSequence> build(const Stack& stack, const QSet<QUuid>& selectedItemIds,
                                               const QSet<QUuid>& selectedRowIds) {
    StackPresentationSelectionScope scope =
        !selectedRowIds.isEmpty()    ? StackPresentationSelectionScope::selectedRows(selectedRowIds)
        : !selectedItemIds.isEmpty() ? StackPresentationSelectionScope::selectedItems(selectedItemIds)
                                     : StackPresentationSelectionScope::wholeStack();
    // The items are found first and then copied once, into a list of the right size.
    std::vector<const StackItem*> collected;
    for (const StackRow& row : stack.rows) {
        if (scope.kind() == StackPresentationSelectionScope::Kind::selectedRows &&
            !selectedRowIds.contains(row.id)) {
            continue;
        }
        for (const StackItem& item : row.items) {
            if (scope.kind() != StackPresentationSelectionScope::Kind::selectedItems ||
                selectedItemIds.contains(item.id)) {
                collected.push_back(&item);
            }
        }
    }
    if (collected.empty()) {
        return std::nullopt;
    }
    StackPresentationSequence sequence;
    sequence.scope = std::move(scope);
    sequence.items.reserve(collected.size());
    for (const StackItem* item : collected) {
        append(sequence, *item);
    }
    return sequence;
}

std::optional<StackPresentationSequence> buildFromTrack(const std::vector<VideoTag>& tags,
                                                        const QStringList& rowOrder, const QUrl& videoURL) {
    if (tags.empty()) {
        return std::nullopt;
    }
    StackPresentationSequence sequence;
    sequence.scope = StackPresentationSelectionScope::trackSelection();
    sequence.items.reserve(tags.size());
    for (const VideoTag* tag : presentationOrder(tags, rowOrder)) {
        const double length = tag->duration && *tag->duration > 0 ? *tag->duration : kDefaultTagLength;
        StackClip clip;
        clip.sourceTagId = tag->id;
        // Each tag plays from its own video: on a project of several videos the selection spans them.
        clip.videoURL = tag->videoURL.isEmpty() ? videoURL : tag->videoURL;
        clip.trimStart = clip.originalTagStart = tag->timestamp;
        clip.trimEnd = clip.originalTagEnd = tag->timestamp + length;
        StackItem item = StackItem::make(StackItemContent::clip(std::move(clip)));
        const QString userNotes = tag->userNotes();
        if (!userNotes.isEmpty()) {
            item.note = userNotes;
        }
        item.appliedLabels = tag->appliedLabels;
        item.labelsDetached = true;
        append(sequence, std::move(item));
    }
    return sequence;
}

std::optional<StackPresentationSequence> buildFromWholeVideo(const QUrl& url, double duration,
                                                             double startAt) {
    if (!(duration > 0)) {
        return std::nullopt; // also not a number
    }
    StackClip clip;
    clip.sourceTagId = QUuid::createUuid();
    clip.videoURL = url;
    clip.trimEnd = clip.originalTagEnd = duration;
    StackPresentationSequence sequence;
    sequence.scope = StackPresentationSelectionScope::wholeVideo();
    append(sequence, StackItem::make(StackItemContent::clip(std::move(clip))));
    if (std::isfinite(startAt) && startAt > 0 && startAt < duration - kWholeVideoEndMargin) {
        sequence.initialTotalTime = startAt;
    }
    return sequence;
}

} // namespace StackPresentationSequenceBuilder
