// Deleting, restoring, copying, sliding and replacing tags in numbers.
#include "Tagging/TagManager.h"

#include "Platform/UndoManager.h"

#include <algorithm>

#include <cmath>

using Platform::MediaTime;

namespace {

QString deletionName(size_t count) {
    return count == 1 ? QStringLiteral("Delete Tag") : QStringLiteral("Delete %1 Tags").arg(count);
}

// How many ids ahead the index is asked to fetch while a list of tags is looked up.
constexpr size_t kPrefetchAhead = 8;

// Seconds rounded to 1/600 s, or NaN when they are not finite.
double roundedSeconds(double seconds) {
    return MediaTime::fromSeconds(seconds).seconds();
}

} // namespace

std::optional<VideoTag> TagManager::removeTagSilently(const QUuid& id) {
    const qsizetype index = indexOfTag(id);
    if (index < 0) {
        return std::nullopt;
    }
    const VideoTag removed = m_tags[static_cast<size_t>(index)];
    Q_EMIT tagsWillChange();
    m_tags.erase(m_tags.begin() + index);
    forgetRemovedTags({removed});
    reportDataChanged();
    if (onTagDeleted) {
        onTagDeleted(removed);
    }
    return removed;
}

void TagManager::deleteTag(const QUuid& tagId) {
    const std::optional<VideoTag> removed = removeTagSilently(tagId);
    if (!removed) {
        return;
    }
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        const VideoTag tag = *removed;
        registerUndo(undo, QStringLiteral("Delete Tag"), [=, this] {
            registerUndo(undo, QStringLiteral("Delete Tag"), [=, this] { deleteTag(tagId); });
            restoreTags({tag});
        });
    }
}

void TagManager::deleteTags(const std::vector<QUuid>& tagIds) {
    // One pass of lookups through the index, then one compaction: no scan of the list per id.
    if (!m_indexValid) {
        buildIndex();
    }
    // Without repeated ids each lookup also takes the id out of the index: one hash operation a tag.
    const bool uniqueIds = !m_repeatedIds;
    std::vector<qsizetype> takenSlots;
    std::vector<char> removedMark(m_tags.size(), 0);
    std::vector<VideoTag> removed;
    removed.reserve(tagIds.size());
    size_t firstRemoved = m_tags.size();
    for (size_t n = 0; n < tagIds.size(); ++n) {
        const QUuid& id = tagIds[n];
        if (n + kPrefetchAhead < tagIds.size()) {
            m_index.prefetch(tagIds[n + kPrefetchAhead]);
        }
        qsizetype index = uniqueIds ? takeIndexOfTag(id, takenSlots) : indexOfTag(id);
        // The first tag of an id may already be gone (a repeated id): take its next one, if any.
        while (!uniqueIds && index >= 0 && removedMark[static_cast<size_t>(index)]) {
            qsizetype next = -1;
            for (qsizetype i = index + 1; i < static_cast<qsizetype>(m_tags.size()); ++i) {
                if (!removedMark[static_cast<size_t>(i)] && m_tags[static_cast<size_t>(i)].id == id) {
                    next = i;
                    break;
                }
            }
            index = next;
        }
        if (index < 0) {
            continue;
        }
        removedMark[static_cast<size_t>(index)] = 1;
        firstRemoved = std::min(firstRemoved, static_cast<size_t>(index));
        // Moved out, not copied: a copy touches every text of the tag, scattered over the heap.
        removed.push_back(std::move(m_tags[static_cast<size_t>(index)]));
    }
    if (removed.empty()) {
        return;
    }
    // Compacted in place: the list keeps its capacity, so later appends do not move every tag again.
    Q_EMIT tagsWillChange();
    size_t kept = firstRemoved;
    for (size_t i = firstRemoved; i < m_tags.size(); ++i) {
        if (!removedMark[i]) {
            if (kept != i) {
                m_tags[kept] = std::move(m_tags[i]);
            }
            ++kept;
        }
    }
    m_tags.erase(m_tags.begin() + static_cast<std::ptrdiff_t>(kept), m_tags.end());
    if (uniqueIds) {
        forgetTakenSlots(std::move(takenSlots));
    } else {
        forgetRemovedTags(removed);
    }
    reportDataChanged();
    if (onTagsDeleted) {
        onTagsDeleted(removed);
    }
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        const QString name = deletionName(removed.size());
        // The undo step owns the removed tags and hands them back whole: it runs once.
        registerUndo(undo, name, [this, undo, name, tagIds, removed = std::move(removed)]() mutable {
            registerUndo(undo, name, [this, tagIds] { deleteTags(tagIds); });
            restoreTags(std::move(removed));
        });
    }
}

std::vector<VideoTag> TagManager::insertCopies(const std::vector<TrackRowCopy::Recipe>& recipes,
                                               const QString& actionName) {
    std::vector<VideoTag> created;
    created.reserve(recipes.size());
    for (const TrackRowCopy::Recipe& recipe : recipes) {
        VideoTag tag;
        tag.id = QUuid::createUuid();
        tag.timestamp = roundedSeconds(recipe.timestamp);
        if (recipe.duration) {
            tag.duration = roundedSeconds(*recipe.duration);
        }
        if (!std::isfinite(tag.timestamp) || (tag.duration && !std::isfinite(*tag.duration))) {
            continue; // a time that is not a number never reaches the store
        }
        tag.categoryId = recipe.categoryId;
        tag.title = recipe.title;
        tag.notes = recipe.notes;
        tag.videoURL = recipe.videoURL;
        tag.createdAt = QDateTime::currentDateTimeUtc();
        tag.modifiedAt = tag.createdAt;
        created.push_back(std::move(tag));
    }
    if (created.empty()) {
        return created;
    }
    appendTags(created);
    reportDataChanged();
    if (onTagsRestored) {
        onTagsRestored(created);
    }
    if (onDataChanged) {
        onDataChanged();
    }
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        std::vector<QUuid> ids;
        ids.reserve(created.size());
        for (const VideoTag& tag : created) {
            ids.push_back(tag.id);
        }
        registerUndo(undo, actionName, [=, this] { deleteTags(ids); });
    }
    return created;
}

void TagManager::applyTimeShift(const std::vector<TrackTimeShift::Move>& moves, const QString& actionName) {
    if (moves.empty()) {
        return;
    }
    std::vector<TrackTimeShift::Move> inverse;
    std::vector<VideoTag> changed;
    bool announced = false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const TrackTimeShift::Move& move : moves) {
        const qsizetype index = indexOfTag(move.id);
        if (index < 0 || !std::isfinite(move.newStart)) {
            continue;
        }
        if (!announced) {
            Q_EMIT tagsWillChange();
            announced = true;
        }
        VideoTag& tag = m_tags[static_cast<size_t>(index)];
        inverse.push_back({move.id, tag.timestamp});
        tag.timestamp = move.newStart;
        tag.modifiedAt = now;
        changed.push_back(tag);
    }
    if (changed.empty()) {
        return;
    }
    reportDataChanged();
    if (onTagsRetimed) {
        onTagsRetimed(changed);
    }
    if (onDataChanged) {
        onDataChanged();
    }
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        registerUndo(undo, actionName, [=, this] { applyTimeShift(inverse, actionName); });
    }
}

void TagManager::restoreTags(const std::vector<VideoTag>& tags) {
    restoreTags(std::vector<VideoTag>(tags));
}

void TagManager::restoreTags(std::vector<VideoTag>&& tags) {
    // Each tag whose id the store does not hold comes back, an id listed twice once: the index
    // knows every tag appended so far, the ones of this list included.
    if (!m_indexValid) {
        buildIndex();
    }
    const size_t before = m_tags.size();
    for (size_t n = 0; n < tags.size(); ++n) {
        VideoTag& tag = tags[n];
        if (n + kPrefetchAhead < tags.size()) {
            m_index.prefetch(tags[n + kPrefetchAhead].id);
        }
        // One index operation a tag: it adds the id only when the store does not hold it.
        if (!m_index.insertNew(tag.id, m_nextSlot)) {
            continue;
        }
        ++m_nextSlot;
        if (m_tags.size() == before) {
            Q_EMIT tagsWillChange();
            if (m_tags.capacity() < before + tags.size()) {
                m_tags.reserve(std::max(before + tags.size(), before + before / 2));
            }
        }
        m_tags.push_back(std::move(tag));
    }
    if (m_tags.size() == before) {
        return;
    }
    reportDataChanged();
    if (onTagsRestored) {
        onTagsRestored(
            std::vector<VideoTag>(m_tags.begin() + static_cast<std::ptrdiff_t>(before), m_tags.end()));
    }
}

void TagManager::remapVideoURL(const QUrl& from, const QUrl& to) {
    if (from == to) {
        return;
    }
    // The list is written (announced) even when no tag matches, as one published write.
    Q_EMIT tagsWillChange();
    bool matched = false;
    for (VideoTag& tag : m_tags) {
        if (tag.videoURL == from) {
            tag.videoURL = to;
            matched = true;
        }
    }
    if (!matched) {
        return;
    }
    reportDataChanged();
    if (onDataChanged) {
        onDataChanged();
    }
}

std::vector<VideoTag> TagManager::tags(const QUrl& videoURL) const {
    const QString path = videoURL.path(QUrl::FullyDecoded);
    std::vector<VideoTag> result;
    for (const VideoTag& tag : m_tags) {
        if (tag.videoURL.path(QUrl::FullyDecoded) == path) {
            result.push_back(tag);
        }
    }
    return result;
}

void TagManager::setData(std::vector<VideoTag> tags, std::vector<TagCategory> categories) {
    setCategories(std::move(categories));
    writeTags(std::move(tags));
    indexOfTag(QUuid()); // the id index is built with the load, not by the first edit after it
    reportCategoriesChanged();
    reportDataChanged();
}
