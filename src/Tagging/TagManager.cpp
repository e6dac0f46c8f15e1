/*
 * Keeps a project's tags and categories in two in-memory vectors and runs undoable edits on them.
 * An edit checks its input, emits a will-change signal, writes the vector, reports the result and
 * then registers an undo handler. That handler registers the matching redo before it reverts the
 * change. Lookups by id go through an index that is built on demand, so code that adds, removes or
 * reorders tags must either update that index or invalidate it. Positions and references into the
 * tag vector hold only until the list next changes, which is why edits pass copies to callbacks
 * and handlers.
 */
#include "Tagging/TagManager.h"

#include "Platform/NotificationCenter.h"
#include "Platform/UndoManager.h"
#include "Utilities/ActivationFunnel.h"

using Platform::MediaTime;

const QString& TagManager::tagDataDidChangeNotification() {
    static const QString name = QStringLiteral("ZentuTagDataDidChange");
    return name;
}

// Only an absent `categories` selects the defaults; a list that is present but empty is kept as
// empty.
TagManager::TagManager(std::vector<VideoTag> tags, std::optional<std::vector<TagCategory>> categories)
    : m_categories(categories ? std::move(*categories) : TagCategory::defaultCategories())
    , m_tags(std::move(tags))
    , m_searchQuery(QString()) {
    // A window opening a project makes its store here: the load, not the first edit, pays for the
    // room to grow and the id index.
    makeRoomToGrow();
    buildIndex();
}

TagManager::~TagManager() {
    // The manager is held weakly, so it may already be gone, and then there is nothing to remove.
    // If it lives on, its stacks must not keep handlers that captured this store.
    if (auto manager = attachedUndoManager()) {
        manager->removeAllActions(this);
    }
}

// --- published state ------------------------------------------------------------------------------

void TagManager::setCategories(std::vector<TagCategory> categories) {
    // The signal goes out before the write, so a directly connected listener still reads the old
    // list here. The setters stop at that signal: they call no callback, post no notification and
    // register no undo.
    Q_EMIT categoriesWillChange();
    m_categories = std::move(categories);
}

void TagManager::setTags(std::vector<VideoTag> tags) {
    writeTags(std::move(tags));
}

void TagManager::setFilter(TagFilter filter) {
    Q_EMIT filterWillChange();
    m_filter = std::move(filter);
}

// Replaces the whole list. Slots describe positions in the old list, so the index is dropped
// rather than patched, and the next lookup rebuilds it.
void TagManager::writeTags(std::vector<VideoTag> tags) {
    Q_EMIT tagsWillChange();
    m_tags = std::move(tags);
    makeRoomToGrow();
    invalidateIndex();
}

// A list written whole is usually a copy, whose capacity is its size: the first tag added after it
// would move every tag into a new block (at 100,000 tags, 17 MB of fresh pages). Room for half as
// many again is made here instead; pages of it that are never used are never touched.
void TagManager::makeRoomToGrow() {
    const size_t size = m_tags.size();
    // The test leaves a quarter of slack plus 16, so a list that already has room is not moved
    // again. With 1,000 tags and a capacity of 1,000, the limit is 1,266 and room for 1,564 is
    // reserved. An empty list gets room for 64.
    if (m_tags.capacity() < size + size / 4 + 16) {
        m_tags.reserve(size + size / 2 + 64);
    }
}

// Adds one tag at the end and keeps a valid index valid. If the index is stale, or the id is
// already listed, takeSlot() gives -1 and the next lookup rebuilds the index with this tag in it.
void TagManager::appendTag(VideoTag tag) {
    Q_EMIT tagsWillChange();
    // The id is read before the move, because `tag` is in a moved-from state afterwards.
    const QUuid id = tag.id;
    m_tags.push_back(std::move(tag));
    if (const qsizetype slot = takeSlot(id); slot >= 0) {
        m_index.insertNew(id, slot);
    }
}

// Copies the tags in and leaves the caller's vector usable. `tags` must not be the store's own
// list, since growing that list would invalidate the range being walked.
void TagManager::appendTags(const std::vector<VideoTag>& tags) {
    Q_EMIT tagsWillChange();
    if (const size_t needed = m_tags.size() + tags.size(); m_tags.capacity() < needed) {
        // Reserving half as much again, not the exact size, keeps a series of small batches from
        // moving the list each time. With 1,000 tags and 100 more, a full list grows to room for
        // 1,650.
        m_tags.reserve(needed + needed / 2);
    }
    for (const VideoTag& tag : tags) {
        m_tags.push_back(tag);
        if (const qsizetype slot = takeSlot(tag.id); slot >= 0) {
            m_index.insertNew(tag.id, slot);
        }
    }
}

// Same result as the copying overload, but the tags are moved out. The caller's vector keeps its
// length and holds moved-from tags, so it must not be read for their values afterwards.
void TagManager::appendTags(std::vector<VideoTag>&& tags) {
    Q_EMIT tagsWillChange();
    if (const size_t needed = m_tags.size() + tags.size(); m_tags.capacity() < needed) {
        m_tags.reserve(needed + needed / 2);
    }
    for (VideoTag& tag : tags) {
        const QUuid id = tag.id;
        m_tags.push_back(std::move(tag));
        if (const qsizetype slot = takeSlot(id); slot >= 0) {
            m_index.insertNew(id, slot);
        }
    }
}

void TagManager::setLabelSearchText(const QString& text) {
    const bool differs = text != m_labelSearchText;
    m_labelSearchText = text;
    // The query is rebuilt only for a different text, so setting the same text again costs one
    // comparison.
    if (differs) {
        m_searchQuery = SearchMatcher::Query(text);
    }
}

// --- lookups ------------------------------------------------------------------------------------

void TagManager::buildIndex() const {
    m_index.clear();
    m_index.reserve(m_tags.size());
    // Walked backwards so that the first tag of a repeated id is the one that stays.
    for (qsizetype i = static_cast<qsizetype>(m_tags.size()) - 1; i >= 0; --i) {
        m_index.assign(m_tags[static_cast<size_t>(i)].id, i);
    }
    // Fewer entries than tags means that some id occurs more than once. For the ids A, B, A the
    // walk leaves A at slot 0 and B at slot 1: two entries for three tags.
    m_repeatedIds = m_index.size() < m_tags.size();
    m_removedSlots.clear();
    m_nextSlot = static_cast<qsizetype>(m_tags.size());
    m_indexValid = true;
}

// Turns an id into its current position in the list, or -1 if it is not listed. The result goes
// stale as soon as tags are removed or the list is replaced.
qsizetype TagManager::indexOfTag(const QUuid& id) const {
    if (!m_indexValid) {
        buildIndex();
    }
    const qsizetype slot = m_index.value(id);
    if (slot < 0) {
        return -1;
    }
    // Counts the removed slots below this one; the vector must be sorted for that. Take five tags
    // in slots 0 to 4 with slots 1 and 3 removed: the tag in slot 4 has two removed slots before
    // it, so it is now at position 2.
    const auto removedBefore = std::lower_bound(m_removedSlots.begin(), m_removedSlots.end(), slot);
    return slot - static_cast<qsizetype>(removedBefore - m_removedSlots.begin());
}

bool TagManager::containsTag(const QUuid& id) const {
    if (!m_indexValid) {
        buildIndex();
    }
    return m_index.contains(id);
}

// Call this once for each tag, right after it is appended and in list order. While the index is
// valid, the next slot equals the number of listed tags plus the number of removed slots. After
// five tags and two removals the next tag takes slot 5 and sits at position 3.
qsizetype TagManager::takeSlot(const QUuid& id) {
    if (!m_indexValid) {
        return -1;
    }
    if (m_index.contains(id)) {
        invalidateIndex(); // a repeated id: the rebuild keeps its first tag
        return -1;
    }
    return m_nextSlot++;
}

// Works out the position against the removals recorded so far, not against those still waiting in
// `takenSlots`. All positions gathered in one batch therefore refer to the list as it was before
// the batch, provided forgetTakenSlots() runs only after the last of them.
qsizetype TagManager::takeIndexOfTag(const QUuid& id, std::vector<qsizetype>& takenSlots) {
    const qsizetype slot = m_index.take(id);
    if (slot < 0) {
        return -1;
    }
    takenSlots.push_back(slot);
    const auto removedBefore = std::lower_bound(m_removedSlots.begin(), m_removedSlots.end(), slot);
    return slot - static_cast<qsizetype>(removedBefore - m_removedSlots.begin());
}

// Call this after the tags have left the list, since the renumbering in forgetTakenSlots() reads
// the list as it then stands. With a valid index, each tag passed must have been listed, because
// its slot is taken from its index entry.
void TagManager::forgetRemovedTags(const std::vector<VideoTag>& removed) {
    if (!m_indexValid) {
        return;
    }
    if (m_repeatedIds) {
        invalidateIndex(); // the next tag of a repeated id becomes its first: found by a rebuild
        return;
    }
    std::vector<qsizetype> slots;
    slots.reserve(removed.size());
    for (const VideoTag& tag : removed) {
        slots.push_back(m_index.take(tag.id));
    }
    forgetTakenSlots(std::move(slots));
}

void TagManager::forgetTakenSlots(std::vector<qsizetype> slots) {
    // Slots arrive in the order the tags were removed. Sorting the new ones and merging them into
    // the sorted record keeps the binary searches in the lookups correct without sorting the whole
    // record again.
    std::sort(slots.begin(), slots.end());
    const auto middle = m_removedSlots.insert(m_removedSlots.end(), slots.begin(), slots.end());
    std::inplace_merge(m_removedSlots.begin(), middle, m_removedSlots.end());
    // Once as many slots are gone as half the tags listed, the listed ones are numbered afresh in
    // place: an O(n) pass paid for by the removals since the last one.
    if (m_removedSlots.size() > m_tags.size() / 2 + 4096) {
        for (size_t i = 0; i < m_tags.size(); ++i) {
            // Overwrites the old slot of each listed id. Removed ids were already taken out of the
            // index, so no stale entry survives the pass.
            m_index.assign(m_tags[i].id, static_cast<qsizetype>(i));
        }
        m_removedSlots.clear();
        m_nextSlot = static_cast<qsizetype>(m_tags.size());
    }
}

// A plain scan that finds the first category with this id; categories have no index to keep up to
// date.
qsizetype TagManager::indexOfCategory(const QUuid& id) const {
    for (size_t i = 0; i < m_categories.size(); ++i) {
        if (m_categories[i].id == id) {
            return static_cast<qsizetype>(i);
        }
    }
    return -1;
}

std::optional<VideoTag> TagManager::tag(const QUuid& id) const {
    const qsizetype index = indexOfTag(id);
    return index < 0 ? std::nullopt : std::optional<VideoTag>(m_tags[static_cast<size_t>(index)]);
}

// --- reporting and undo -----------------------------------------------------------------------------

void TagManager::reportDataChanged() {
    if (onDataChanged) {
        onDataChanged();
    }
    Platform::NotificationCenter::defaultCenter().post(tagDataDidChangeNotification(), this);
}

void TagManager::reportCategoriesChanged() {
    if (onCategoriesChanged) {
        onCategoriesChanged(m_categories);
    }
}

void TagManager::registerUndo(Platform::UndoManager* undo, const QString& actionName,
                              std::function<void()> handler) {
    // Handlers capture `this` safely: the destructor removes every action that targets the store.
    // They hold their manager as a plain pointer (it only ever runs its own handlers), never as a
    // shared pointer, which would keep the manager alive through its own stacks.
    undo->registerUndo(this, std::move(handler));
    undo->setActionName(actionName);
}

// --- adding and editing tags ------------------------------------------------------------------------

std::optional<VideoTag> TagManager::addTag(MediaTime timestamp, const QUuid& categoryId, const QString& title,
                                           const QString& notes, const QUrl& videoURL,
                                           std::optional<MediaTime> duration,
                                           std::optional<MediaTime> videoDuration,
                                           std::optional<QUuid> sourceButtonId,
                                           std::vector<AssignedTagLabel> appliedLabels) {
    if (!timestamp.isNumeric() || (duration && !duration->isNumeric())) {
        return std::nullopt; // no time that is not a number ever reaches the store
    }
    MediaTime start = timestamp;
    std::optional<MediaTime> length = duration;
    // Only a finite, positive video length bounds the span: a live capture's length is indefinite.
    if (videoDuration && videoDuration->isNumeric() && videoDuration->seconds() > 0) {
        // For a 10 s video, `high` is just under 9.999 s after rounding. A 2 s tag placed at 9 s
        // would end at 11 s, so its end is pulled back to `high` and its length becomes about
        // 0.998 s.
        const MediaTime low = MediaTime::fromSeconds(kEdgeMarginSeconds);
        const MediaTime high = MediaTime::fromSeconds(videoDuration->seconds() - kEdgeMarginSeconds);
        start = timestamp.clamped(low, high);
        if (length) {
            // The end is measured from the clamped start. A tag asked to start before `low` is
            // moved later and keeps its length, as long as the end still fits.
            MediaTime end = MediaTime::fromSeconds(start.seconds() + length->seconds());
            if (end > high) {
                end = high;
            }
            length = MediaTime::fromSeconds(end.seconds() - start.seconds());
        }
    }
    const VideoTag tag = VideoTag::make(start, categoryId, title, notes, videoURL, length, sourceButtonId,
                                        appliedLabels, QDateTime::currentDateTimeUtc());
    insertAddedTag(tag);
    return tag;
}

// Appends a tag made by addTag and reports it as added. Its redo puts back the very same tag (same id
// and creation date), so later steps in the redo history that refer to the tag still find it.
void TagManager::insertAddedTag(const VideoTag& tag) {
    // A redo can arrive when the tag is already back in the store. Adding it again would list its
    // id twice, so nothing is added, reported or registered.
    if (containsTag(tag.id)) {
        return;
    }
    appendTag(tag);
    reportDataChanged();
    ActivationFunnel::record(ActivationFunnel::Milestone::firstTagCreated);
    if (onTagAdded) {
        onTagAdded(tag);
    }
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        // The captures copy the tag, although the parameter is a reference: the handler may run
        // long after the caller's tag is gone.
        registerUndo(undo, QStringLiteral("Add Tag"), [=, this] {
            registerUndo(undo, QStringLiteral("Add Tag"), [=, this] { insertAddedTag(tag); });
            removeTagSilently(tag.id);
        });
    }
}

void TagManager::updateTag(const QUuid& tagId, std::optional<QString> title, std::optional<QString> notes,
                           std::optional<QUuid> categoryId, std::optional<MediaTime> timestamp,
                           std::optional<MediaTime> duration) {
    const qsizetype index = indexOfTag(tagId);
    if (index < 0 || (timestamp && !timestamp->isNumeric()) || (duration && !duration->isNumeric())) {
        return;
    }
    // This copy is what undo restores, so it must be taken before the update writes into the list.
    const VideoTag former = m_tags[static_cast<size_t>(index)];
    Q_EMIT tagsWillChange();
    // The reference is taken after the signal, since listeners may run inside the emit.
    VideoTag& stored = m_tags[static_cast<size_t>(index)];
    stored.update(title, notes, categoryId, timestamp, duration);
    // Callbacks get a copy. One that adds or removes tags could move the list's storage and leave
    // `stored` dangling.
    const VideoTag updated = stored;
    reportDataChanged();
    if (onTagUpdated) {
        onTagUpdated(updated);
    }
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        registerUndo(undo, QStringLiteral("Edit Tag"), [=, this] {
            // Redo runs the whole edit again with the same arguments. It therefore reads the
            // former tag afresh and registers the next undo itself.
            registerUndo(undo, QStringLiteral("Edit Tag"),
                         [=, this] { updateTag(tagId, title, notes, categoryId, timestamp, duration); });
            restoreUpdatedTag(former);
        });
    }
}

// Puts back the former title, notes, category and exact times (no rounding to 1/600 s).
void TagManager::restoreUpdatedTag(const VideoTag& former) {
    const qsizetype index = indexOfTag(former.id);
    if (index < 0) {
        return;
    }
    Q_EMIT tagsWillChange();
    VideoTag& stored = m_tags[static_cast<size_t>(index)];
    stored.title = former.title;
    stored.notes = former.notes;
    stored.categoryId = former.categoryId;
    stored.timestamp = former.timestamp;
    stored.duration = former.duration;
    stored.modifiedAt = QDateTime::currentDateTimeUtc();
    const VideoTag restored = stored;
    reportDataChanged();
    if (onTagUpdated) {
        onTagUpdated(restored);
    }
}

// --- categories ---------------------------------------------------------------------------------------

void TagManager::addCategory(const TagCategory& category) {
    Q_EMIT categoriesWillChange();
    m_categories.push_back(category);
    reportDataChanged();
    reportCategoriesChanged();
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        // Undo goes through deleteCategorySilently(), which also takes out the tags that are in
        // the category at that moment. Redo adds the category alone, at the end of the list.
        registerUndo(undo, QStringLiteral("Add Category"), [=, this] {
            if (indexOfCategory(category.id) < 0) {
                return; // already gone: nothing to undo, and nothing to redo either
            }
            registerUndo(undo, QStringLiteral("Add Category"), [=, this] { addCategory(category); });
            deleteCategorySilently(category.id);
        });
    }
}

// Replaces the whole category that has the same id, in its place in the list. Undo puts the former
// value back through replaceCategorySilently(), which does the same write and reports but
// registers nothing.
void TagManager::updateCategory(const TagCategory& category) {
    const qsizetype index = indexOfCategory(category.id);
    if (index < 0) {
        return;
    }
    const TagCategory former = m_categories[static_cast<size_t>(index)];
    Q_EMIT categoriesWillChange();
    m_categories[static_cast<size_t>(index)] = category;
    reportDataChanged();
    reportCategoriesChanged();
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        registerUndo(undo, QStringLiteral("Rename Category"), [=, this] {
            registerUndo(undo, QStringLiteral("Rename Category"), [=, this] { updateCategory(category); });
            replaceCategorySilently(former);
        });
    }
}

void TagManager::replaceCategorySilently(const TagCategory& category) {
    const qsizetype index = indexOfCategory(category.id);
    if (index < 0) {
        return;
    }
    Q_EMIT categoriesWillChange();
    m_categories[static_cast<size_t>(index)] = category;
    reportDataChanged();
    reportCategoriesChanged();
}

void TagManager::deleteCategory(const QUuid& categoryId) {
    const qsizetype categoryIndex = indexOfCategory(categoryId);
    if (categoryIndex < 0) {
        return; // an unknown category: nothing changes, so nothing is reported or marked edited
    }
    const TagCategory removedCategory = m_categories[static_cast<size_t>(categoryIndex)];
    // The category and its tags are copied before the deletion, since the undo handler needs them
    // once they have left the lists.
    std::vector<VideoTag> removedTags;
    for (const VideoTag& tag : m_tags) {
        if (tag.categoryId == categoryId) {
            removedTags.push_back(tag);
        }
    }
    deleteCategorySilently(categoryId);
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        registerUndo(undo, QStringLiteral("Delete Category"), [=, this] {
            registerUndo(undo, QStringLiteral("Delete Category"), [=, this] { deleteCategory(categoryId); });
            // The category and its tags come back together and each kind of change is reported once,
            // as the deletion reported it: the data, the categories, and the returning tags (or the
            // timeline would keep showing them as deleted).
            Q_EMIT categoriesWillChange();
            // The category returns at the end of its list and the tags at the end of theirs, not
            // at their former positions.
            m_categories.push_back(removedCategory);
            std::vector<VideoTag> returned;
            for (const VideoTag& tag : removedTags) {
                // Skips a tag whose id is listed again by now, so undo never lists it twice.
                if (!containsTag(tag.id)) {
                    returned.push_back(tag);
                }
            }
            if (!returned.empty()) {
                // `returned` is a named vector, so the copying overload is chosen. That matters
                // because the same vector goes to onTagsRestored below; moving from it would hand
                // the callback emptied tags.
                appendTags(returned);
            }
            reportDataChanged();
            reportCategoriesChanged();
            if (!returned.empty() && onTagsRestored) {
                onTagsRestored(returned);
            }
        });
    }
}

// Does the deletion and its reports without registering undo, so that an undo handler can use it.
// It does not check that the category exists; callers do that first.
void TagManager::deleteCategorySilently(const QUuid& categoryId) {
    Q_EMIT categoriesWillChange();
    std::erase_if(m_categories, [&](const TagCategory& c) { return c.id == categoryId; });
    // Collected before the erase, for the index and for the callbacks. The callbacks run over this
    // copy, so one that edits the list cannot disturb the loop.
    std::vector<VideoTag> removed;
    for (const VideoTag& tag : m_tags) {
        if (tag.categoryId == categoryId) {
            removed.push_back(tag);
        }
    }
    Q_EMIT tagsWillChange();
    std::erase_if(m_tags, [&](const VideoTag& tag) { return tag.categoryId == categoryId; });
    // Must follow the erase: the index counts the tags that remain.
    forgetRemovedTags(removed);
    reportDataChanged();
    if (onTagDeleted) {
        for (const VideoTag& tag : removed) {
            onTagDeleted(tag);
        }
    }
    reportCategoriesChanged();
}

// --- labels -------------------------------------------------------------------------------------------

namespace {
// A label is recognised by its button id alone. Two labels from the same button count as the same
// one even if their other fields differ.
bool hasLabelFrom(const VideoTag& tag, const QUuid& labelButtonId) {
    return std::any_of(tag.appliedLabels.begin(), tag.appliedLabels.end(),
                       [&](const AssignedTagLabel& l) { return l.labelButtonId == labelButtonId; });
}
} // namespace

// A tag that already has a label from this button is left alone, with no report and no undo step.
void TagManager::addLabel(const AssignedTagLabel& label, const QUuid& tagId) {
    const qsizetype index = indexOfTag(tagId);
    if (index < 0 || hasLabelFrom(m_tags[static_cast<size_t>(index)], label.labelButtonId)) {
        return;
    }
    appendLabelSilently(label, tagId);
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        registerUndo(undo, QStringLiteral("Add Label"), [=, this] {
            registerUndo(undo, QStringLiteral("Add Label"), [=, this] { addLabel(label, tagId); });
            removeLabelsSilently(label.labelButtonId, tagId);
        });
    }
}

void TagManager::removeLabel(const QUuid& labelButtonId, const QUuid& tagId) {
    const qsizetype index = indexOfTag(tagId);
    if (index < 0) {
        return;
    }
    const auto& labels = m_tags[static_cast<size_t>(index)].appliedLabels;
    const auto first = std::find_if(labels.begin(), labels.end(), [&](const AssignedTagLabel& l) {
        return l.labelButtonId == labelButtonId;
    });
    if (first == labels.end()) {
        return;
    }
    // Copied out first: `first` points into the tag's own label list, and the removal below erases
    // that element. Undo appends this copy at the end of the labels.
    const AssignedTagLabel removed = *first;
    removeLabelsSilently(labelButtonId, tagId);
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        registerUndo(undo, QStringLiteral("Remove Label"), [=, this] {
            registerUndo(undo, QStringLiteral("Remove Label"),
                         [=, this] { removeLabel(labelButtonId, tagId); });
            appendLabelSilently(removed, tagId);
        });
    }
}

// Undo and redo are both another toggle. When a toggle puts the label back, it adds the `label`
// given here, at the end of the tag's labels.
void TagManager::toggleLabel(const AssignedTagLabel& label, const QUuid& tagId) {
    if (indexOfTag(tagId) < 0) {
        return;
    }
    toggleLabelSilently(label, tagId);
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        registerUndo(undo, QStringLiteral("Toggle Label"), [=, this] {
            registerUndo(undo, QStringLiteral("Toggle Label"), [=, this] { toggleLabel(label, tagId); });
            toggleLabelSilently(label, tagId);
        });
    }
}

// Does not look for an existing label from the same button; addLabel() makes that check before it
// calls.
void TagManager::appendLabelSilently(const AssignedTagLabel& label, const QUuid& tagId) {
    const qsizetype index = indexOfTag(tagId);
    if (index < 0) {
        return;
    }
    Q_EMIT tagsWillChange();
    VideoTag& tag = m_tags[static_cast<size_t>(index)];
    tag.appliedLabels.push_back(label);
    tag.modifiedAt = QDateTime::currentDateTimeUtc();
    const VideoTag updated = tag;
    reportDataChanged();
    if (onTagUpdated) {
        onTagUpdated(updated);
    }
}

void TagManager::removeLabelsSilently(const QUuid& labelButtonId, const QUuid& tagId) {
    const qsizetype index = indexOfTag(tagId);
    if (index < 0 || !hasLabelFrom(m_tags[static_cast<size_t>(index)], labelButtonId)) {
        return;
    }
    Q_EMIT tagsWillChange();
    VideoTag& tag = m_tags[static_cast<size_t>(index)];
    // Erases every label from this button, not just the first.
    std::erase_if(tag.appliedLabels,
                  [&](const AssignedTagLabel& l) { return l.labelButtonId == labelButtonId; });
    tag.modifiedAt = QDateTime::currentDateTimeUtc();
    const VideoTag updated = tag;
    reportDataChanged();
    if (onTagUpdated) {
        onTagUpdated(updated);
    }
}

void TagManager::toggleLabelSilently(const AssignedTagLabel& label, const QUuid& tagId) {
    const qsizetype index = indexOfTag(tagId);
    if (index < 0) {
        return;
    }
    Q_EMIT tagsWillChange();
    VideoTag& tag = m_tags[static_cast<size_t>(index)];
    // The state is read at the time of the call, so the direction depends on what the tag holds
    // now. Either way there is one signal, one data report and one onTagUpdated call.
    if (hasLabelFrom(tag, label.labelButtonId)) {
        std::erase_if(tag.appliedLabels,
                      [&](const AssignedTagLabel& l) { return l.labelButtonId == label.labelButtonId; });
    } else {
        tag.appliedLabels.push_back(label);
    }
    tag.modifiedAt = QDateTime::currentDateTimeUtc();
    const VideoTag updated = tag;
    reportDataChanged();
    if (onTagUpdated) {
        onTagUpdated(updated);
    }
}
