// Deleting, restoring, copying, sliding and replacing tags in numbers.
#include "Tagging/TagManager.h"

#include "Platform/UndoManager.h"

#include <QSet>

#include <cmath>

using Platform::MediaTime;

namespace {

QString deletionName(size_t count) {
    return count == 1 ? QStringLiteral("Delete Tag") : QStringLiteral("Delete %1 Tags").arg(count);
}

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
    std::vector<char> removedMark(m_tags.size(), 0);
    std::vector<VideoTag> removed;
    removed.reserve(tagIds.size());
    size_t firstRemoved = m_tags.size();
    for (const QUuid& id : tagIds) {
        qsizetype index = indexOfTag(id);
        // The first tag of an id may already be gone (a repeated id): take its next one, if any.
        while (index >= 0 && removedMark[static_cast<size_t>(index)]) {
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
        removed.push_back(m_tags[static_cast<size_t>(index)]);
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
    forgetRemovedTags(removed);
    reportDataChanged();
    if (onTagsDeleted) {
        onTagsDeleted(removed);
    }
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        const QString name = deletionName(removed.size());
        registerUndo(undo, name, [=, this] {
            registerUndo(undo, name, [=, this] { deleteTags(tagIds); });
            restoreTags(removed);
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
    std::vector<VideoTag> returning;
    QSet<QUuid> seen;
    for (const VideoTag& tag : tags) {
        if (!containsTag(tag.id) && !seen.contains(tag.id)) {
            seen.insert(tag.id);
            returning.push_back(tag);
        }
    }
    if (returning.empty()) {
        return;
    }
    appendTags(returning);
    reportDataChanged();
    if (onTagsRestored) {
        onTagsRestored(returning);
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
