#pragma once

#include "Platform/MediaTime.h"
#include "Shared/SourceGroup.h"
#include "Tagging/TagCategory.h"
#include "Tagging/TagExportData.h"
#include "Tagging/TagFilter.h"
#include "Tagging/TagIdIndex.h"
#include "Tagging/TagImportPlan.h"
#include "Tagging/TrackRowCopy.h"
#include "Tagging/TrackTimeShift.h"
#include "Tagging/VideoTag.h"
#include "Utilities/SearchMatcher.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {
class UndoManager;
}

// The tag store of one project window: its categories, its tags and the timeline's label search.
// Every edit runs in one order: the lists change, onDataChanged, the notification
// "ZentuTagDataDidChange" (object: the store), the edit's own callback, then its undo registration
// on the window's undo manager. An edit that finds nothing to change reports nothing. Undo and redo
// of every edit alternate without limit. Main thread only; callbacks run synchronously inside the edit.
class TagManager : public QObject {
    Q_OBJECT

public:
    static const QString& tagDataDidChangeNotification();
    static constexpr double kEdgeMarginSeconds = 0.001;

    // `categories` absent means TagCategory::defaultCategories() (none). Reports nothing.
    explicit TagManager(std::vector<VideoTag> tags = {},
                        std::optional<std::vector<TagCategory>> categories = std::nullopt);
    // Removes every undo and redo action that targets this store from its undo manager.
    ~TagManager() override;

    // Published state: every write emits the matching …WillChange signal first.
    const std::vector<TagCategory>& categories() const { return m_categories; }
    const std::vector<VideoTag>& tags() const { return m_tags; }
    const TagFilter& filter() const { return m_filter; }
    void setCategories(std::vector<TagCategory> categories);
    void setTags(std::vector<VideoTag> tags);
    void setFilter(TagFilter filter);

    // Label search typed in the timeline; a different text rebuilds searchQuery. Reports nothing.
    const QString& labelSearchText() const { return m_labelSearchText; }
    void setLabelSearchText(const QString& text);
    const SearchMatcher::Query& searchQuery() const { return m_searchQuery; }

    // The first tag with this id, as a copy.
    std::optional<VideoTag> tag(const QUuid& id) const;

    // Callbacks, each holding at most one function; all run on the main thread inside the edit.
    std::function<void(const VideoTag&)> onTagAdded;
    std::function<void(const VideoTag&)> onTagUpdated;
    std::function<void(const VideoTag&)> onTagDeleted;
    // May stay empty: the timeline redraws from the tags themselves, whose rows carry the colours.
    std::function<void(const std::vector<TagCategory>&)> onCategoriesChanged;
    std::function<void()> onDataChanged;
    // The window's undo manager, held weakly; without it edits happen and report, but register no undo.
    std::weak_ptr<Platform::UndoManager> undoManagerProvider;
    std::function<void(const std::vector<VideoTag>&)> onTagsDeleted;
    std::function<void(const std::vector<VideoTag>&)> onTagsRetimed;
    std::function<void(const std::vector<VideoTag>&)> onTagsRestored;

    // --- Categories and labels ("Add Category", "Rename Category", "Delete Category", "Add Label",
    // "Remove Label", "Toggle Label").
    void addCategory(const TagCategory& category);
    void updateCategory(const TagCategory& category);
    // Removes the category and every tag of it; an unknown id changes and reports nothing.
    void deleteCategory(const QUuid& categoryId);
    void addLabel(const AssignedTagLabel& label, const QUuid& tagId);
    void removeLabel(const QUuid& labelButtonId, const QUuid& tagId);
    void toggleLabel(const AssignedTagLabel& label, const QUuid& tagId);

    // --- Creating and editing ("Add Tag", "Edit Tag").
    // With a finite, positive video length the span is kept between 1/600 s and the length minus
    // 0.001 s (rounded to 1/600 s); otherwise nothing is clamped. Records the first-tag milestone.
    // Refused (nothing happens, no result) when the start or a given duration is not a number.
    std::optional<VideoTag> addTag(Platform::MediaTime timestamp, const QUuid& categoryId,
                                   const QString& title, const QString& notes, const QUrl& videoURL,
                                   std::optional<Platform::MediaTime> duration = std::nullopt,
                                   std::optional<Platform::MediaTime> videoDuration = std::nullopt,
                                   std::optional<QUuid> sourceButtonId = std::nullopt,
                                   std::vector<AssignedTagLabel> appliedLabels = {});
    // Replaces the given fields; cannot remove a duration. Undo restores the former values exactly.
    void updateTag(const QUuid& tagId, std::optional<QString> title = std::nullopt,
                   std::optional<QString> notes = std::nullopt,
                   std::optional<QUuid> categoryId = std::nullopt,
                   std::optional<Platform::MediaTime> timestamp = std::nullopt,
                   std::optional<Platform::MediaTime> duration = std::nullopt);

    // --- Timing edits: not undoable here (callers register their own undo). With a finite, positive
    // video length times stay between the lower bound (minStart, else 0.001 s) and the length minus
    // 0.001 s. An edit that would change nothing, or would leave a span of zero or less (0.1 s or less
    // for the trims), is refused and reports nothing; read the tag again to see what happened.
    void updateTagTiming(const QUuid& tagId, std::optional<Platform::MediaTime> startTime,
                         std::optional<Platform::MediaTime> endTime,
                         std::optional<Platform::MediaTime> duration,
                         std::optional<Platform::MediaTime> videoDuration = std::nullopt,
                         std::optional<Platform::MediaTime> minStart = std::nullopt);
    // Puts back a tag's exact start and duration (none makes it a moment again), as an undo step that
    // restores a snapshot needs: no bounds apply. Refused like the edits above.
    void restoreTagTiming(const QUuid& tagId, double timestamp, std::optional<double> duration);
    // Moves the start later (never earlier), keeping the end.
    void trimTagStart(const QUuid& tagId, Platform::MediaTime to,
                      std::optional<Platform::MediaTime> videoDuration = std::nullopt,
                      std::optional<Platform::MediaTime> minStart = std::nullopt);
    // Moves the end, earlier or later; a moment becomes a span.
    void trimTagEnd(const QUuid& tagId, Platform::MediaTime to,
                    std::optional<Platform::MediaTime> videoDuration = std::nullopt);
    // Moves the end later by `by`, stopping at the video's end.
    void extendTag(const QUuid& tagId, Platform::MediaTime by,
                   std::optional<Platform::MediaTime> videoDuration = std::nullopt);

    // --- Bulk edits.
    void deleteTag(const QUuid& tagId);                // "Delete Tag"
    void deleteTags(const std::vector<QUuid>& tagIds); // "Delete Tag" / "Delete N Tags"
    // New tags from the recipes (times rounded to 1/600 s), appended in one step named `actionName`.
    std::vector<VideoTag> insertCopies(const std::vector<TrackRowCopy::Recipe>& recipes,
                                       const QString& actionName);
    // Slides each listed tag to its new start (kept exactly), as one step named `actionName`.
    void applyTimeShift(const std::vector<TrackTimeShift::Move>& moves, const QString& actionName);
    // Appends the given tags whose id is not in the store (an id listed twice once). Registers no undo.
    void restoreTags(const std::vector<VideoTag>& tags);
    void restoreTags(std::vector<VideoTag>&& tags);
    // Points every tag of `from` at `to`. Not undoable.
    void remapVideoURL(const QUrl& from, const QUrl& to);
    // The tags whose video has the same file path as `videoURL`, in list order.
    std::vector<VideoTag> tags(const QUrl& videoURL) const;
    // Replaces everything; always reports. Not undoable.
    void setData(std::vector<VideoTag> tags, std::vector<TagCategory> categories);

    // --- Exchange.
    // Writes the categories, tags and `trackRows` as a sealed compact track file, atomically.
    // Throws ZentuError (encoding, sealing or writing); the destination then keeps its content.
    void exportTags(const QUrl& fileURL, const std::optional<std::vector<TrackRow>>& trackRows) const;
    // The key of the source `videoURL` belongs to: the same URL text, else the only key with the same
    // file name.
    static std::optional<QString> matchedSourceKey(const QUrl& videoURL, const SourceGroup& group);
    // Where a tag starts on the project's global timeline (its own time for an unknown video), for a
    // run over many tags, on one thread at a time: the source a video matches is looked up once for
    // each run of tags of that video instead of once for each tag.
    static std::function<double(const VideoTag&)>
    importedGlobalStartRule(std::optional<SourceGroup> sourceGroup);
    // Brings `data` in as one undoable step: categories merged by name, fresh ids, times rounded to
    // 1/600 s and moved by `offset` on the global timeline, fitted into it, placed on their source,
    // duplicates skipped. A tag of a source whose length is not known keeps that source and its own
    // time (plus `offset`). Returns how many imported tags had to be adjusted to fit; `leftOut`, when
    // given, learns how many were not added because the store already held them (once fitted, two
    // tags past the end can land on the same spot) or their times are not numbers.
    // TagImportPlan::make() against the store's lists, then commitImport().
    int importTagsWithRemap(const TagExportData& data, const QUrl& targetVideoURL, double offset,
                            const std::optional<SourceGroup>& sourceGroup, int* leftOut = nullptr);
    // Adds a plan's categories and tags as one undoable step ("Import Tag" / "Import N Tags"). The
    // plan must have been made against the store's lists as they are now.
    void commitImport(TagImportPlan plan);

Q_SIGNALS:
    // Announced just before the published value is written.
    void categoriesWillChange();
    void tagsWillChange();
    void filterWillChange();

private:
    using UndoManagerPtr = std::shared_ptr<Platform::UndoManager>;

    UndoManagerPtr attachedUndoManager() const { return undoManagerProvider.lock(); }
    void registerUndo(Platform::UndoManager* undo, const QString& actionName, std::function<void()> handler);
    void reportDataChanged();
    void reportCategoriesChanged();

    // Tag lookup through an id index: each listed id maps to the slot of its first tag. Slots are
    // handed out in list order and never reused; a removal only records its slots, and a tag's
    // position is its slot less the removed slots before it. So an edit and its undo cost what they
    // touch, never a rebuild of the whole index.
    qsizetype indexOfTag(const QUuid& id) const;
    bool containsTag(const QUuid& id) const;
    qsizetype indexOfCategory(const QUuid& id) const;
    void appendTag(VideoTag tag);
    // One published write for all of them.
    void appendTags(const std::vector<VideoTag>& tags);
    void appendTags(std::vector<VideoTag>&& tags);
    void writeTags(std::vector<VideoTag> tags);
    void buildIndex() const;
    void invalidateIndex() { m_indexValid = false; }
    // The slot for a tag just appended with this id, or -1 (no index, or a repeated id).
    qsizetype takeSlot(const QUuid& id);
    void forgetRemovedTags(const std::vector<VideoTag>& removed);
    // With the index valid and no repeated id: the position of the tag of `id` (or -1), its entry
    // taken out of the index and its slot added to `takenSlots`; forgetTakenSlots() then records them.
    qsizetype takeIndexOfTag(const QUuid& id, std::vector<qsizetype>& takenSlots);
    void forgetTakenSlots(std::vector<qsizetype> slots);
    void makeRoomToGrow();

    void insertAddedTag(const VideoTag& tag);
    std::optional<VideoTag> removeTagSilently(const QUuid& id);
    void restoreUpdatedTag(const VideoTag& former);
    void deleteCategorySilently(const QUuid& categoryId);
    void removeLabelsSilently(const QUuid& labelButtonId, const QUuid& tagId);
    void appendLabelSilently(const AssignedTagLabel& label, const QUuid& tagId);
    void toggleLabelSilently(const AssignedTagLabel& label, const QUuid& tagId);
    void replaceCategorySilently(const TagCategory& category);
    void commitTiming(qsizetype index, const VideoTag& edited);

    // The ids of an import's tags, shared by its undo and redo steps.
    using ImportedIds = std::shared_ptr<const std::vector<QUuid>>;
    void registerImportUndo(const ImportedIds& inserted, const std::vector<TagCategory>& addedCategories);
    void revertImport(const ImportedIds& inserted, const std::vector<TagCategory>& addedCategories);
    // `tags` are the ones the undo took out.
    void reapplyImport(const ImportedIds& inserted, const std::shared_ptr<const std::vector<VideoTag>>& tags,
                       const std::vector<TagCategory>& addedCategories);

    std::vector<TagCategory> m_categories;
    std::vector<VideoTag> m_tags;
    TagFilter m_filter;
    QString m_labelSearchText;
    SearchMatcher::Query m_searchQuery;

    mutable TagIdIndex m_index;                    // id → slot of its first tag
    mutable std::vector<qsizetype> m_removedSlots; // sorted
    mutable qsizetype m_nextSlot = 0;
    mutable bool m_indexValid = false;
    mutable bool m_repeatedIds = false; // an id listed twice: every removal rebuilds the index
};
