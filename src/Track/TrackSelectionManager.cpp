#include "Track/TrackSelectionManager.h"

#include "Shared/SourceGroup.h"
#include "Tagging/TagManager.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// Exact equality of two texts, compared from the end: row labels such as "Row 3" and "Row 7" differ
// there. QString's own operators go through a general comparison that shows in walks over tens of
// thousands of tags.
bool sameText(QStringView a, QStringView b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

bool isButtonMade(const VideoTag& tag) {
    // A button writes its segment first; the search through the notes is for edited notes.
    const QString& prefix = VideoTag::noteMetadataPrefixes().first();
    const QStringView notes(tag.notes);
    return (notes.size() >= prefix.size() && sameText(notes.first(prefix.size()), prefix)) ||
           notes.contains(prefix);
}

// Hashes row keys for the grouping of a whole store by row: Qt's seeded string hash costs several
// times more per key, and a grouping hashes tens of thousands of keys.
struct RowKeyHash {
    size_t operator()(const QString& text) const noexcept {
        size_t hash = 14695981039346656037ull; // FNV-1a
        for (const QChar c : text) {
            hash = (hash ^ c.unicode()) * 1099511628211ull;
        }
        return hash;
    }
};

struct RowKeyEqual {
    bool operator()(const QString& a, const QString& b) const noexcept { return sameText(a, b); }
};

// Ids with a number each, for the walks over a whole store: open addressing in one flat array, so a
// lookup is a multiply and mostly one probe. Qt's sets hash every id with a seeded function and the
// standard ones chase a node per lookup; at tens of thousands of lookups either costs milliseconds.
class IdTable {
public:
    explicit IdTable(size_t expected = 0) { rehash(capacityFor(expected)); }

    // The number stored with `id`, or null.
    const size_t* find(const QUuid& id) const {
        for (size_t i = slotOf(id);; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (!slot.used) {
                return nullptr;
            }
            if (slot.id == id) {
                return &slot.value;
            }
        }
    }
    bool contains(const QUuid& id) const { return find(id) != nullptr; }

    // Stores `id` with `value` unless it is there already; true when it was added.
    bool insert(const QUuid& id, size_t value = 0) {
        if ((m_size + 1) * 2 > m_slots.size()) {
            rehash(m_slots.size() * 2);
        }
        size_t i = slotOf(id);
        for (; m_slots[i].used; i = (i + 1) & m_mask) {
            if (m_slots[i].id == id) {
                return false;
            }
        }
        m_slots[i] = Slot{id, value, true};
        ++m_size;
        return true;
    }

private:
    struct Slot {
        QUuid id;
        size_t value = 0;
        bool used = false;
    };

    static size_t capacityFor(size_t expected) {
        size_t capacity = 16;
        while (capacity < expected * 2) {
            capacity *= 2;
        }
        return capacity;
    }
    size_t slotOf(const QUuid& id) const {
        quint64 halves[2];
        static_assert(sizeof(halves) == sizeof(QUuid));
        std::memcpy(halves, &id, sizeof(halves));
        const quint64 mixed = (halves[0] ^ halves[1]) * 0x9E3779B97F4A7C15ull;
        return size_t(mixed ^ (mixed >> 32)) & m_mask;
    }
    void rehash(size_t capacity) {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
        m_size = 0;
        for (const Slot& slot : old) {
            if (slot.used) {
                insert(slot.id, slot.value);
            }
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_size = 0;
};

// Whether two URLs are equal, answered at once when they share their data (the tags of one video
// usually do): comparing the parts of a URL for every tag of a walk is a visible cost.
bool sharesData(const QUrl& a, const QUrl& b) {
    return const_cast<QUrl&>(a).data_ptr() == const_cast<QUrl&>(b).data_ptr();
}

bool sameURL(const QUrl& a, const QUrl& b) {
    return sharesData(a, b) || a == b;
}

// Row labels of a selection, checked against every tag of a walk: a few labels are compared
// directly, which costs less than hashing each tag's title.
class LabelSet {
public:
    explicit LabelSet(const QSet<QString>& labels)
        : m_set(labels)
        , m_list(labels.cbegin(), labels.cend()) {}
    bool contains(const QString& label) const {
        if (m_list.size() > 8) {
            return m_set.contains(label);
        }
        return std::any_of(m_list.cbegin(), m_list.cend(),
                           [&](const QString& entry) { return sameText(entry, label); });
    }

private:
    const QSet<QString>& m_set;
    std::vector<QString> m_list;
};

// The row a tag is shown on: its title when a button made it, else its category's id.
QString rowKey(const VideoTag& tag) {
    return isButtonMade(tag) ? tag.title : tag.categoryId.toString(QUuid::WithoutBraces).toUpper();
}

// Tells whether a tag's row key is `row` without building the key of every tag it is asked about.
class RowMatcher {
public:
    explicit RowMatcher(const QString& row)
        : m_row(row) {
        const QUuid category = QUuid::fromString(row);
        if (category.toString(QUuid::WithoutBraces).toUpper() == row) {
            m_category = category;
        }
    }
    bool matches(const VideoTag& tag) const {
        return isButtonMade(tag) ? sameText(tag.title, m_row) : m_category == tag.categoryId;
    }

private:
    QString m_row;
    std::optional<QUuid> m_category; // the category whose key `row` is, if it is one
};

const VideoTag& tagAt(const VideoTag& tag) {
    return tag;
}

const VideoTag& tagAt(const VideoTag* tag) {
    return *tag;
}

template <typename Tags>
std::optional<size_t> positionOf(const Tags& tags, const QUuid& id) {
    for (size_t i = 0; i < tags.size(); ++i) {
        if (tagAt(tags[i]).id == id) {
            return i;
        }
    }
    return std::nullopt;
}

std::vector<VideoTag> copiesOf(const std::vector<const VideoTag*>& tags) {
    std::vector<VideoTag> copies;
    copies.reserve(tags.size());
    for (const VideoTag* tag : tags) {
        copies.push_back(*tag);
    }
    return copies;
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

template <typename Visit>
void TrackSelectionManager::forEachPoolTag(Visit&& visit) const {
    if (!tagManager) {
        return;
    }
    const QStringList keys = timelineSourceKeysProvider ? timelineSourceKeysProvider() : QStringList{};
    if (keys.size() >= 2) {
        // A URL's text form is costly and a project's tags share a few URLs: each URL is turned into
        // text once, then known by its shared data.
        const QSet<QString> keySet(keys.begin(), keys.end());
        std::vector<std::pair<QUrl, bool>> known;
        for (const VideoTag& tag : tagManager->tags()) {
            const auto found = std::find_if(known.begin(), known.end(), [&](const auto& entry) {
                return sharesData(entry.first, tag.videoURL);
            });
            bool member = false;
            if (found != known.end()) {
                member = found->second;
            } else {
                member = keySet.contains(SourceGroup::keyOf(tag.videoURL));
                if (known.size() < 16) {
                    known.emplace_back(tag.videoURL, member);
                }
            }
            if (member) {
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
    bool lastIsEmpty = true;
    bool lastMatches = false;
    for (const VideoTag& tag : tagManager->tags()) {
        if (lastIsEmpty || !sameURL(tag.videoURL, lastURL)) {
            lastURL = tag.videoURL;
            lastIsEmpty = lastURL.isEmpty();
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

std::vector<const VideoTag*> TrackSelectionManager::inTimeOrder(std::vector<const VideoTag*> tags) const {
    std::vector<std::pair<double, const VideoTag*>> keys;
    keys.reserve(tags.size());
    for (const VideoTag* tag : tags) {
        keys.emplace_back(globalTime(*tag), tag);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keys.size(); ++i) {
        tags[i] = keys[i].second;
    }
    return tags;
}

std::vector<const VideoTag*> TrackSelectionManager::selectedPoolTags() const {
    std::vector<const VideoTag*> found;
    if (m_selectedTagIds.isEmpty() && m_selectedRowLabels.isEmpty()) {
        return found;
    }
    IdTable ids(size_t(m_selectedTagIds.size()));
    for (const QUuid& id : m_selectedTagIds) {
        ids.insert(id);
    }
    const LabelSet rows(m_selectedRowLabels);
    IdTable seen(size_t(m_selectedTagIds.size())); // a store may hold one id twice; each is reported once
    forEachPoolTag([&](const VideoTag& tag) {
        const bool selected = (rows.contains(tag.title) && isButtonMade(tag)) || ids.contains(tag.id);
        if (selected && seen.insert(tag.id)) {
            found.push_back(&tag);
        }
    });
    return found;
}

std::vector<VideoTag> TrackSelectionManager::getSelectedTags() const {
    if (!tagManager) {
        return {};
    }
    std::vector<const VideoTag*> found = selectedPoolTags();
    if (m_method != SelectionMethod::cmd) {
        return copiesOf(inTimeOrder(std::move(found)));
    }
    // Command-click order: the picks first, oldest first, then the rest in time.
    IdTable pickOrder(m_history.size());
    for (size_t i = 0; i < m_history.size(); ++i) {
        pickOrder.insert(m_history[i].id, i); // the first pick of an id counts
    }
    std::vector<std::pair<size_t, const VideoTag*>> picks;
    std::vector<const VideoTag*> rest;
    for (const VideoTag* tag : found) {
        if (const size_t* pick = pickOrder.find(tag->id)) {
            picks.emplace_back(*pick, tag);
        } else {
            rest.push_back(tag);
        }
    }
    std::sort(picks.begin(), picks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const VideoTag*> ordered;
    ordered.reserve(found.size());
    for (const auto& pick : picks) {
        ordered.push_back(pick.second);
    }
    for (const VideoTag* tag : inTimeOrder(std::move(rest))) {
        ordered.push_back(tag);
    }
    return copiesOf(ordered);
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
    forEachPoolTag([&](const VideoTag& tag) { m_selectedTagIds.insert(tag.id); });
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
    std::vector<const VideoTag*> pool;
    forEachPoolTag([&](const VideoTag& poolTag) { pool.push_back(&poolTag); });
    pool = inTimeOrder(std::move(pool));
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
                                                const QString& row,
                                                const std::vector<const VideoTag*>& allTags) {
    const RowMatcher onRow(row);
    std::vector<const VideoTag*> rowTags;
    for (const VideoTag* tag : allTags) {
        if (onRow.matches(*tag)) {
            rowTags.push_back(tag);
        }
    }
    const auto i = positionOf(rowTags, first.id);
    const auto j = positionOf(rowTags, target.id);
    if (!i || !j) {
        return;
    }
    for (size_t k = std::min(*i, *j); k <= std::max(*i, *j); ++k) {
        m_selectedTagIds.insert(rowTags[k]->id);
    }
}

void TrackSelectionManager::selectTagsAcrossRows(const VideoTag& first, const VideoTag& target,
                                                 const QString& firstRow, const QString& targetRow,
                                                 const std::vector<const VideoTag*>& allTags) {
    // Each list stays in time order: allTags is.
    std::unordered_map<QString, std::vector<const VideoTag*>, RowKeyHash, RowKeyEqual> rows;
    for (const VideoTag* tag : allTags) {
        rows[rowKey(*tag)].push_back(tag);
    }
    QStringList order = rowOrderProvider ? rowOrderProvider() : QStringList{};
    if (order.isEmpty()) {
        std::vector<std::pair<double, QString>> earliest;
        for (const auto& [key, list] : rows) {
            earliest.emplace_back(globalTime(*list.front()), key);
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
    qsizetype added = 0;
    for (qsizetype p = low; p <= high; ++p) {
        if (const auto found = rows.find(order[p]); found != rows.end()) {
            added += qsizetype(found->second.size());
        }
    }
    m_selectedTagIds.reserve(m_selectedTagIds.size() + added);
    for (qsizetype p = low; p <= high; ++p) {
        const auto found = rows.find(order[p]);
        if (found == rows.end()) {
            continue;
        }
        const std::vector<const VideoTag*>& list = found->second;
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
            m_selectedTagIds.insert(list[k]->id);
        }
    }
}
