/*
 * Rebuilds a stack around a rendered movie using plain values: the stack is flattened into clip
 * records, and the caller supplies one placement per record at the same index. That shared index
 * joins the steps, so the records, the placements and the stack must stay unchanged between calls.
 * Categories come first, because their row-to-category map feeds the tags and the track rows; the
 * tags come next, because their item-to-tag map feeds the remapped stack. Category, tag and track
 * row ids are drawn fresh, so two runs over equal input give different ids.
 */
#include "Export/StackBundleRemap.h"

#include "Platform/MediaTime.h"
#include "Utilities/SystemColors.h"

#include <set>

using Platform::MediaTime;

namespace StackBundleRemap {
namespace {

// Seconds on the 1/600 s grid of media times.
double onBundleTimeGrid(double seconds) {
    const MediaTime time = MediaTime::fromSeconds(seconds);
    // A time that does not come out numeric becomes 0 instead of reaching a tag.
    return time.isNumeric() ? time.seconds() : 0;
}

// The index of the clip record of (row, item), or -1.
int bundleRecordOf(const std::vector<ClipDescriptor>& clips, int rowIndex, int itemIndex) {
    // The index found here also selects the clip's placement, since both vectors run in parallel.
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (clips[i].rowIndex == rowIndex && clips[i].itemIndex == itemIndex)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

std::vector<ClipDescriptor> collectClips(const Stack& stack) {
    std::vector<ClipDescriptor> clips;
    for (std::size_t r = 0; r < stack.rows.size(); ++r) {
        const StackRow& row = stack.rows[r];
        for (std::size_t i = 0; i < row.items.size(); ++i) {
            const StackItem& item = row.items[i];
            const StackClip* clip = item.content.asClip();
            // Stop frames get no record but still advance i: in a row of clip, stop frame, clip,
            // the records carry item indices 0 and 2.
            if (!clip)
                continue;
            clips.push_back(ClipDescriptor{static_cast<int>(r), static_cast<int>(i), item.id, row.id,
                                           row.name, row.sourceCategoryId, clip->sourceTagId, clip->videoURL,
                                           clip->trimStart, clip->trimEnd, item.note, item.appliedLabels});
        }
    }
    return clips;
}

Categories buildCategoriesAndMapping(const std::vector<ClipDescriptor>& clips,
                                     const std::vector<TagCategory>& storeCategories) {
    Categories result;
    std::set<QUuid> seenRows;
    for (const ClipDescriptor& clip : clips) {
        // insert reports false for a row id already seen, so the first clip of a row decides its
        // category and later ones add nothing. Categories keep the order in which their rows first
        // appear.
        if (!seenRows.insert(clip.rowId).second)
            continue;
        const TagCategory* source = nullptr;
        if (clip.sourceCategoryId) {
            for (const TagCategory& category : storeCategories) {
                if (category.id == *clip.sourceCategoryId) {
                    source = &category;
                    break;
                }
            }
        }
        // Also reached when the row names a source category that the store does not hold. The name
        // must match exactly, including case.
        if (!source) {
            for (const TagCategory& category : storeCategories) {
                if (category.name == clip.rowName) {
                    source = &category;
                    break;
                }
            }
        }
        // The store contributes the colour alone: the id is new and the name is the row's, even if
        // the category found by id has another name.
        TagCategory category;
        category.id = QUuid::createUuid();
        category.name = clip.rowName;
        category.color = source ? source->color : CodableColor::fromColor(SystemColors::gray());
        category.isEnabled = true;
        result.categoryIdByRowId[clip.rowId] = category.id;
        result.categories.push_back(std::move(category));
    }
    return result;
}

Tags buildTrackTags(const std::vector<ClipDescriptor>& clips, const std::vector<Placement>& placements,
                    const std::map<QUuid, QUuid>& categoryIdByRowId, const QUrl& newVideoURL) {
    Tags result;
    // The placement is read at the clip's index without a bounds check, so placements needs at
    // least as many entries as clips.
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const ClipDescriptor& clip = clips[i];
        VideoTag tag;
        tag.id = QUuid::createUuid();
        // Start and duration are each put on the time grid, while remapStack writes the
        // placement's values as they are, so do not expect the two to compare exactly equal.
        tag.timestamp = onBundleTimeGrid(placements[i].start);
        tag.duration = onBundleTimeGrid(placements[i].duration);
        const auto category = categoryIdByRowId.find(clip.rowId);
        tag.categoryId = category != categoryIdByRowId.end() ? category->second : QUuid::createUuid();
        tag.title = clip.rowName;
        tag.notes = QStringLiteral("Button: ") + clip.rowName;
        // A note of nothing but blanks is left out together with its separator.
        if (clip.note && !clip.note->trimmed().isEmpty())
            tag.notes += VideoTag::noteSeparator() + clip.note->trimmed();
        tag.videoURL = newVideoURL;
        tag.appliedLabels = clip.appliedLabels;
        // The row index serves as a sort key: row 2 gives two seconds past the epoch, so tags
        // sorted by creation date follow the row order, and tags of one row tie.
        tag.createdAt = QDateTime::fromSecsSinceEpoch(clip.rowIndex, Qt::UTC);
        tag.modifiedAt = tag.createdAt;
        result.tagIdByItemId[clip.itemId] = tag.id;
        result.tags.push_back(std::move(tag));
    }
    return result;
}

double captureTimeForStopFrame(const Stack& stack, int itemIndex, int rowIndex,
                               const std::vector<ClipDescriptor>& clips,
                               const std::vector<Placement>& placements) {
    const std::vector<StackItem>& items = stack.rows[static_cast<std::size_t>(rowIndex)].items;
    // Looks forward first, stepping over other stop frames, so neighbouring stop frames share one
    // time. With clips placed at 0 to 4 and 4 to 7, a stop frame between them gets 4, and one
    // after the second clip gets 7 from the backward search.
    for (int j = itemIndex + 1; j < static_cast<int>(items.size()); ++j) {
        const int record =
            items[static_cast<std::size_t>(j)].content.isClip() ? bundleRecordOf(clips, rowIndex, j) : -1;
        if (record >= 0)
            return placements[static_cast<std::size_t>(record)].start;
    }
    for (int j = itemIndex - 1; j >= 0; --j) {
        const int record =
            items[static_cast<std::size_t>(j)].content.isClip() ? bundleRecordOf(clips, rowIndex, j) : -1;
        if (record >= 0) {
            const Placement& placement = placements[static_cast<std::size_t>(record)];
            return placement.start + placement.duration;
        }
    }
    return 0;
}

Stack remapStack(const Stack& stack, const std::vector<ClipDescriptor>& clips,
                 const std::vector<Placement>& placements, const QUrl& newVideoURL,
                 const std::map<QUuid, QUuid>& tagIdByItemId) {
    // Edits go to the copy; stop-frame times are still looked up in the untouched argument.
    Stack result = stack;
    result.videoURL = newVideoURL;
    for (std::size_t r = 0; r < result.rows.size(); ++r) {
        std::vector<StackItem>& items = result.rows[r].items;
        for (std::size_t j = 0; j < items.size(); ++j) {
            StackItem& item = items[j];
            if (const StackStopFrame* stopFrame = item.content.asStopFrame()) {
                // Copied first, because stopFrame points into the content that is replaced below.
                StackStopFrame moved = *stopFrame;
                moved.videoURL = newVideoURL;
                moved.captureTime = captureTimeForStopFrame(stack, static_cast<int>(j), static_cast<int>(r),
                                                            clips, placements);
                item.content = StackItemContent::stopFrame(std::move(moved));
            } else if (const StackClip* clip = item.content.asClip()) {
                const int record = bundleRecordOf(clips, static_cast<int>(r), static_cast<int>(j));
                // A clip without a record stays on its old video with its old trim.
                if (record < 0)
                    continue;
                const Placement& placement = placements[static_cast<std::size_t>(record)];
                StackClip moved = *clip;
                const auto tag = tagIdByItemId.find(item.id);
                if (tag != tagIdByItemId.end())
                    moved.sourceTagId = tag->second;
                moved.videoURL = newVideoURL;
                moved.trimStart = placement.start;
                moved.trimEnd = placement.start + placement.duration;
                // The original tag range follows the trim, so no seconds of the old video remain
                // beside the new URL.
                moved.originalTagStart = moved.trimStart;
                moved.originalTagEnd = moved.trimEnd;
                item.content = StackItemContent::clip(std::move(moved));
            }
        }
    }
    return result;
}

std::vector<TrackRow> buildTrackRows(const Stack& stack, const Categories& categories, const QDateTime& now) {
    std::vector<TrackRow> rows;
    for (std::size_t i = 0; i < stack.rows.size(); ++i) {
        const StackRow& stackRow = stack.rows[i];
        const auto categoryId = categories.categoryIdByRowId.find(stackRow.id);
        // Rows without clips have no entry in the map, since the mapping is built from clip
        // records.
        if (categoryId == categories.categoryIdByRowId.end())
            continue;
        const TagCategory* category = nullptr;
        for (const TagCategory& candidate : categories.categories) {
            if (candidate.id == categoryId->second)
                category = &candidate;
        }
        if (!category)
            continue;
        TrackRow row;
        row.id = QUuid::createUuid();
        row.label = category->name;
        row.color = category->color;
        row.textColor = stackRow.frozenTextColor.value_or(CodableColor{1, 1, 1, 1});
        // Skipped rows leave gaps: with clips in rows 0 and 2, the orders are 0 and 2.
        row.order = static_cast<int>(i);
        row.createdAt = now;
        row.modifiedAt = now;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace StackBundleRemap
