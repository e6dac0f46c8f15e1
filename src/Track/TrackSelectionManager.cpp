#include "Track/TrackSelectionManager.h"

#include "Tagging/TagManager.h"

#include <QHash>

#include <algorithm>

namespace {

bool isButtonMade(const VideoTag& tag) {
    return tag.notes.contains(VideoTag::noteMetadataPrefixes().first());
}

// The row a tag is shown on: its title when a button made it, else its category's id.
QString rowKey(const VideoTag& tag) {
    return isButtonMade(tag) ? tag.title : tag.categoryId.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<size_t> positionOf(const std::vector<VideoTag>& tags, const QUuid& id) {
    for (size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].id == id) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

TrackSelectionManager::TrackSelectionManager(TagManager* tagManager)
    : tagManager(tagManager) {}

void TrackSelectionManager::loadVideo(const std::optional<QUrl>& url) {
    const std::optional<QUrl> previous = m_currentVideoURL;
    m_currentVideoURL = url;
    const bool samePath =
        previous.has_value() == url.has_value() && (!url || previous->path() == url->path());
    if (!samePath) {
        clearAllSelections();
    }
}

void TrackSelectionManager::updateVideoURL(const QUrl& url) {
    m_currentVideoURL = url;
}

void TrackSelectionManager::forEachPoolTag(const std::function<void(const VideoTag&)>& visit) const {
    if (!tagManager) {
        return;
    }
    const QStringList keys = timelineSourceKeysProvider ? timelineSourceKeysProvider() : QStringList{};
    if (keys.size() >= 2) {
        const QSet<QString> keySet(keys.begin(), keys.end());
        for (const VideoTag& tag : tagManager->tags()) {
            if (keySet.contains(tag.videoURL.toString())) {
                visit(tag);
            }
        }
        return;
    }
    if (!m_currentVideoURL) {
        return;
    }
    // Decoding a URL's path is the costly part, and a project's tags share a few URLs: decode only
    // when the URL differs from the previous tag's.
    const QString path = m_currentVideoURL->path();
    QUrl lastURL;
    bool lastMatches = false;
    for (const VideoTag& tag : tagManager->tags()) {
        if (tag.videoURL != lastURL || lastURL.isEmpty()) {
            lastURL = tag.videoURL;
            lastMatches = tag.videoURL.path() == path;
        }
        if (lastMatches) {
            visit(tag);
        }
    }
}

std::vector<VideoTag> TrackSelectionManager::currentSelectableTagPool() const {
    std::vector<VideoTag> pool;
    forEachPoolTag([&](const VideoTag& tag) { pool.push_back(tag); });
    return pool;
}

std::vector<VideoTag> TrackSelectionManager::tagsForRowLabel(const QString& label,
                                                             const std::vector<VideoTag>& tags) {
    std::vector<VideoTag> row;
    for (const VideoTag& tag : tags) {
        if (tag.title == label && isButtonMade(tag)) {
            row.push_back(tag);
        }
    }
    return row;
}

double TrackSelectionManager::globalTime(const VideoTag& tag) const {
    return globalTimeProvider ? globalTimeProvider(tag) : tag.timestamp;
}

std::vector<VideoTag> TrackSelectionManager::inTimeOrder(std::vector<VideoTag> tags) const {
    std::vector<std::pair<double, size_t>> keys;
    keys.reserve(tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        keys.emplace_back(globalTime(tags[i]), i);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<VideoTag> sorted;
    sorted.reserve(tags.size());
    for (const auto& key : keys) {
        sorted.push_back(std::move(tags[key.second]));
    }
    return sorted;
}

std::vector<VideoTag> TrackSelectionManager::getSelectedTags() const {
    if (!tagManager) {
        return {};
    }
    // Pointers into the store while collecting: copying the whole pool costs more than the rest.
    std::vector<const VideoTag*> found;
    QSet<QUuid> seen;
    forEachPoolTag([&](const VideoTag& tag) {
        const bool selected = m_selectedTagIds.contains(tag.id) ||
                              (m_selectedRowLabels.contains(tag.title) && isButtonMade(tag));
        if (selected && !seen.contains(tag.id)) {
            seen.insert(tag.id);
            found.push_back(&tag);
        }
    });
    if (m_method != SelectionMethod::cmd) {
        std::vector<std::pair<double, const VideoTag*>> keys;
        keys.reserve(found.size());
        for (const VideoTag* tag : found) {
            keys.emplace_back(globalTime(*tag), tag);
        }
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<VideoTag> sorted;
        sorted.reserve(keys.size());
        for (const auto& key : keys) {
            sorted.push_back(*key.second);
        }
        return sorted;
    }
    std::vector<VideoTag> selected;
    selected.reserve(found.size());
    for (const VideoTag* tag : found) {
        selected.push_back(*tag);
    }
    // Command-click order: the picks first, oldest first, then the rest in time.
    std::vector<VideoTag> ordered;
    ordered.reserve(selected.size());
    QSet<QUuid> placed;
    for (const VideoTag& picked : m_history) {
        if (const auto at = positionOf(selected, picked.id); at && !placed.contains(picked.id)) {
            placed.insert(picked.id);
            ordered.push_back(selected[*at]);
        }
    }
    std::vector<VideoTag> rest;
    for (const VideoTag& tag : selected) {
        if (!placed.contains(tag.id)) {
            rest.push_back(tag);
        }
    }
    for (VideoTag& tag : inTimeOrder(std::move(rest))) {
        ordered.push_back(std::move(tag));
    }
    return ordered;
}

bool TrackSelectionManager::isTagSelected(const VideoTag& tag) const {
    if (m_selectedTagIds.contains(tag.id)) {
        return true;
    }
    return m_selectedRowLabels.contains(tag.title) &&
           tag.notes.contains(VideoTag::noteMetadataPrefixes().first() + tag.title);
}

void TrackSelectionManager::notify() {
    if (onSelectionChanged) {
        onSelectionChanged(getSelectedTags());
    }
}

void TrackSelectionManager::addToSelectionHistory(const VideoTag& tag) {
    removeFromSelectionHistory(tag.id);
    m_history.push_back(tag);
    if (m_history.size() > kHistoryLimit) {
        m_history.erase(m_history.begin());
    }
}

void TrackSelectionManager::removeFromSelectionHistory(const QUuid& id) {
    std::erase_if(m_history, [&](const VideoTag& entry) { return entry.id == id; });
}

void TrackSelectionManager::selectTag(const VideoTag& tag) {
    clearAllSelections();
    m_selectedTagIds.insert(tag.id);
    m_method = SelectionMethod::single;
    addToSelectionHistory(tag);
    m_shiftAnchorTagId = tag.id;
    notify();
}

void TrackSelectionManager::cmdClickTagSelection(const VideoTag& tag) {
    m_method = SelectionMethod::cmd;
    if (m_selectedTagIds.remove(tag.id)) {
        removeFromSelectionHistory(tag.id);
    } else {
        m_selectedTagIds.insert(tag.id);
        addToSelectionHistory(tag);
    }
    m_shiftAnchorTagId = tag.id;
    notify();
}

void TrackSelectionManager::selectRow(const QString& label) {
    clearAllSelections();
    m_selectedRowLabels.insert(label);
    m_method = SelectionMethod::row;
    notify();
}

void TrackSelectionManager::setSelectedRowLabels(const QSet<QString>& labels) {
    m_selectedTagIds.clear();
    m_history.clear();
    m_selectedRowLabels = labels;
    m_method = SelectionMethod::row;
    notify();
}

void TrackSelectionManager::toggleRowSelection(const QString& label) {
    m_method = SelectionMethod::row;
    if (!m_selectedRowLabels.remove(label)) {
        m_selectedRowLabels.insert(label);
    }
    notify();
}

void TrackSelectionManager::selectTagsByIds(const QSet<QUuid>& ids) {
    clearAllSelections();
    m_method = SelectionMethod::drag;
    m_selectedTagIds = ids;
    notify();
}

void TrackSelectionManager::selectAll() {
    if (!tagManager || !m_currentVideoURL) {
        return;
    }
    clearAllSelections();
    m_method = SelectionMethod::drag;
    m_selectedTagIds.clear();
    for (const VideoTag& tag : currentSelectableTagPool()) {
        m_selectedTagIds.insert(tag.id);
    }
    notify();
}

void TrackSelectionManager::clearAllSelections() {
    m_selectedTagIds.clear();
    m_selectedRowLabels.clear();
    m_history.clear();
    m_shiftAnchorTagId.reset();
    m_method = SelectionMethod::single;
    if (m_editableTagId) {
        setEditableTag(std::nullopt);
    }
    notify();
}

void TrackSelectionManager::clearTagSelectionsOnly() {
    if (m_selectedTagIds.isEmpty()) {
        return;
    }
    m_selectedTagIds.clear();
    m_history.clear();
    notify();
}

void TrackSelectionManager::setEditableTag(const std::optional<VideoTag>& tag) {
    std::optional<VideoTag> editable;
    if (tag && isTagSelected(*tag)) {
        editable = tag;
    }
    const std::optional<QUuid> id = editable ? std::optional<QUuid>(editable->id) : std::nullopt;
    if (id == m_editableTagId) {
        return;
    }
    m_editableTagId = id;
    if (onEditableStateChanged) {
        onEditableStateChanged(editable);
    }
}

std::optional<VideoTag> TrackSelectionManager::getEditableTag() const {
    if (!m_editableTagId || !tagManager) {
        return std::nullopt;
    }
    return tagManager->tag(*m_editableTagId);
}

void TrackSelectionManager::exportSelectedTags() {
    const std::vector<VideoTag> tags = getSelectedTags();
    if (!tags.empty() && onExportRequested) {
        onExportRequested(tags);
    }
}

void TrackSelectionManager::shiftClickRangeSelection(const VideoTag& tag) {
    if (!tagManager || !m_currentVideoURL) {
        return;
    }
    std::optional<QUuid> anchorId = m_shiftAnchorTagId;
    if (!anchorId && !m_history.empty()) {
        anchorId = m_history.back().id;
    }
    if (!anchorId) {
        selectTag(tag);
        return;
    }
    std::optional<VideoTag> anchor = tagManager->tag(*anchorId);
    if (!anchor) {
        if (const auto at = positionOf(m_history, *anchorId)) {
            anchor = m_history[*at];
        }
    }
    if (!anchor) {
        selectTag(tag);
        return;
    }
    const std::vector<VideoTag> pool = inTimeOrder(currentSelectableTagPool());
    const QString anchorRow = rowKey(*anchor);
    const QString targetRow = rowKey(tag);
    m_method = SelectionMethod::shift;
    if (anchorRow == targetRow) {
        selectTagsInSameRow(*anchor, tag, anchorRow, pool);
    } else {
        selectTagsAcrossRows(*anchor, tag, anchorRow, targetRow, pool);
    }
    addToSelectionHistory(tag);
    notify();
}

void TrackSelectionManager::selectTagsInSameRow(const VideoTag& first, const VideoTag& target,
                                                const QString& row, const std::vector<VideoTag>& allTags) {
    std::vector<VideoTag> rowTags;
    for (const VideoTag& tag : allTags) {
        if (rowKey(tag) == row) {
            rowTags.push_back(tag);
        }
    }
    const auto i = positionOf(rowTags, first.id);
    const auto j = positionOf(rowTags, target.id);
    if (!i || !j) {
        return;
    }
    for (size_t k = std::min(*i, *j); k <= std::max(*i, *j); ++k) {
        m_selectedTagIds.insert(rowTags[k].id);
    }
}

void TrackSelectionManager::selectTagsAcrossRows(const VideoTag& first, const VideoTag& target,
                                                 const QString& firstRow, const QString& targetRow,
                                                 const std::vector<VideoTag>& allTags) {
    QHash<QString, std::vector<VideoTag>> rows; // each list stays in time order: allTags is
    for (const VideoTag& tag : allTags) {
        rows[rowKey(tag)].push_back(tag);
    }
    QStringList order = rowOrderProvider ? rowOrderProvider() : QStringList{};
    if (order.isEmpty()) {
        std::vector<std::pair<double, QString>> earliest;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            earliest.emplace_back(globalTime(it.value().front()), it.key());
        }
        std::sort(earliest.begin(), earliest.end());
        for (const auto& entry : earliest) {
            order << entry.second;
        }
    }
    const qsizetype f = order.indexOf(firstRow);
    const qsizetype t = order.indexOf(targetRow);
    if (f < 0 || t < 0) {
        return;
    }
    const bool anchorAbove = f <= t;
    const VideoTag& upper = anchorAbove ? first : target;
    const VideoTag& lower = anchorAbove ? target : first;
    const QString& upperRow = anchorAbove ? firstRow : targetRow;
    const QString& lowerRow = anchorAbove ? targetRow : firstRow;
    const qsizetype low = std::min(f, t);
    const qsizetype high = std::max(f, t);
    for (qsizetype p = low; p <= high; ++p) {
        const auto found = rows.constFind(order[p]);
        if (found == rows.cend()) {
            continue;
        }
        const std::vector<VideoTag>& list = found.value();
        size_t from = 0;
        size_t to = list.size(); // exclusive
        if (order[p] == upperRow && p == low) {
            const auto k = positionOf(list, upper.id);
            if (!k) {
                continue;
            }
            from = *k;
        } else if (order[p] == lowerRow && p == high) {
            const auto k = positionOf(list, lower.id);
            if (!k) {
                continue;
            }
            to = *k + 1;
        }
        for (size_t k = from; k < to; ++k) {
            m_selectedTagIds.insert(list[k].id);
        }
    }
}
