#include "Analytics/ReportAggregationEngine.h"

#include "Shared/TextEquality.h"
#include "Tagging/VideoTag.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// How the engine works, in brief. The tags are sorted once; every tag is then known by its index in
// that order, so a list of indices in ascending order is a list in tag order. Titles and label names
// are interned as small numbers (after canonical normalisation), and each dimension becomes the set
// of tags it matches: a sorted index list and a bitmap. A row's cells are filled by one walk over
// the row's tags through an index of the table's columns by text; a binding is an intersection of
// bitmaps, and a total a union of its cells' tags in a bitmap.
namespace ReportEngineDetail {
namespace {

using Kind = ReportDimension::Kind;

// The sort key of a tag: by timestamp (not-a-number last), then by the id as an unsigned 128-bit
// number, most significant byte first, which orders like the upper-case UUID text.
struct TagOrderKey {
    bool notANumber = false;
    double timestamp = 0;
    quint64 idHigh = 0;
    quint64 idLow = 0;
    const VideoTag* tag = nullptr;

    explicit TagOrderKey(const VideoTag& from)
        : notANumber(std::isnan(from.timestamp))
        , timestamp(notANumber ? 0.0 : from.timestamp)
        , tag(&from) {
        // QUuid keeps its 16 bytes as big-endian fields: data1, data2, data3, then data4 in order.
        idHigh = (quint64(from.id.data1) << 32) | (quint64(from.id.data2) << 16) | quint64(from.id.data3);
        for (uchar byte : from.id.data4) {
            idLow = (idLow << 8) | byte;
        }
    }

    // A strict weak order for every input: NaN timestamps form one class after all others.
    friend bool operator<(const TagOrderKey& a, const TagOrderKey& b) {
        if (a.notANumber != b.notANumber) {
            return b.notANumber;
        }
        if (a.timestamp != b.timestamp) {
            return a.timestamp < b.timestamp;
        }
        return a.idHigh != b.idHigh ? a.idHigh < b.idHigh : a.idLow < b.idLow;
    }
};

// Texts as written, each with the number of its canonical form: an open-addressing table with a
// cheap hash, since every title and label name of every tag passes through it once per call. The
// views point into the tags, which outlive the table.
class WrittenTextTable {
public:
    // The number stored for `text`, or -1.
    int find(QStringView text, size_t hash) const {
        if (m_slots.empty()) {
            return -1;
        }
        for (size_t slot = hash & (m_slots.size() - 1);; slot = (slot + 1) & (m_slots.size() - 1)) {
            const Slot& held = m_slots[slot];
            if (held.id < 0) {
                return -1;
            }
            if (held.hash == hash && held.text == text) {
                return held.id;
            }
        }
    }

    void insert(QStringView text, size_t hash, int id) {
        if ((m_count + 1) * 2 > m_slots.size()) {
            grow();
        }
        place({text, hash, id});
        ++m_count;
    }

    static size_t hashOf(QStringView text) {
        quint64 hash = quint64(text.size()) * 0x9E3779B97F4A7C15ULL;
        const char16_t* data = text.utf16();
        qsizetype i = 0;
        for (; i + 4 <= text.size(); i += 4) {
            quint64 chunk = 0;
            std::memcpy(&chunk, data + i, sizeof(chunk));
            hash = (hash ^ chunk) * 0xFF51AFD7ED558CCDULL;
            hash ^= hash >> 29;
        }
        for (; i < text.size(); ++i) {
            hash = (hash ^ data[i]) * 0xC4CEB9FE1A85EC53ULL;
        }
        return size_t(hash ^ (hash >> 32));
    }

private:
    struct Slot {
        QStringView text;
        size_t hash = 0;
        int id = -1;
    };

    void place(const Slot& entry) {
        size_t slot = entry.hash & (m_slots.size() - 1);
        while (m_slots[slot].id >= 0) {
            slot = (slot + 1) & (m_slots.size() - 1);
        }
        m_slots[slot] = entry;
    }

    void grow() {
        std::vector<Slot> previous = std::move(m_slots);
        m_slots.assign(std::max<size_t>(64, previous.size() * 2), Slot());
        for (const Slot& entry : previous) {
            if (entry.id >= 0) {
                place(entry);
            }
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

// A set of tags: their indices in tag order, and a bitmap of the same.
struct TagSet {
    std::vector<qint32> indices;
    std::vector<quint64> bits;
};

std::vector<qint32> indicesOf(const std::vector<quint64>& bits) {
    std::vector<qint32> indices;
    for (size_t word = 0; word < bits.size(); ++word) {
        for (quint64 rest = bits[word]; rest != 0; rest &= rest - 1) {
            indices.push_back(qint32(word * 64 + size_t(std::countr_zero(rest))));
        }
    }
    return indices;
}

// The tags of one call in tag order, with interned texts and the lookups the totals need.
class TagCorpus {
public:
    // The texts are read in the order the tags come in (the tags' memory in sequence), the postings
    // then filled in tag order.
    explicit TagCorpus(const std::vector<VideoTag>& tags) {
        const size_t count = tags.size();
        std::vector<int> titleIds(count);
        std::vector<std::vector<int>> labelIds(count);
        for (size_t k = 0; k < count; ++k) {
            titleIds[k] = intern(tags[k].title);
            for (const AssignedTagLabel& label : tags[k].appliedLabels) {
                labelIds[k].push_back(intern(label.labelNameSnapshot));
            }
        }
        m_keys = std::vector<TagOrderKey>(tags.begin(), tags.end());
        std::stable_sort(m_keys.begin(), m_keys.end());
        m_words = (count + 63) / 64;
        ordered.reserve(count);
        durations.reserve(count);
        titleAt.reserve(count);
        labelStart.reserve(count + 1);
        for (size_t i = 0; i < count; ++i) {
            const VideoTag* tag = m_keys[i].tag;
            const auto input = size_t(tag - tags.data());
            ordered.push_back(tag);
            durations.push_back(tag->duration.value_or(0.0));
            titleAt.push_back(titleIds[input]);
            labelStart.push_back(qint32(labelAt.size()));
            labelAt.insert(labelAt.end(), labelIds[input].begin(), labelIds[input].end());
            m_titlePostings[size_t(titleIds[input])].push_back(qint32(i));
            for (int label : labelIds[input]) {
                std::vector<qint32>& posting = m_labelPostings[size_t(label)];
                if (posting.empty() || posting.back() != qint32(i)) {
                    posting.push_back(qint32(i));
                }
            }
        }
        labelStart.push_back(qint32(labelAt.size()));
        m_all = none();
        m_all.indices.resize(count);
        for (size_t i = 0; i < count; ++i) {
            m_all.bits[i >> 6] |= quint64(1) << (i & 63);
            m_all.indices[i] = qint32(i);
        }
    }

    size_t size() const { return ordered.size(); }

    TagSet none() const { return {{}, std::vector<quint64>(m_words, 0)}; }

    // The tags a dimension matches.
    TagSet matching(const ReportDimension& dimension) const {
        switch (dimension.kind) {
        case Kind::total:
            return m_all;
        case Kind::custom:
            return none();
        case Kind::tagButton:
        case Kind::labelButton:
            break;
        }
        const auto& postings = dimension.kind == Kind::tagButton ? m_titlePostings : m_labelPostings;
        TagSet set = none();
        for (const QString& name : dimension.allNames()) {
            const auto found = m_textIds.constFind(TextEquality::canonical(name));
            if (found == m_textIds.constEnd()) {
                continue;
            }
            for (qint32 index : postings[size_t(*found)]) {
                set.bits[size_t(index) >> 6] |= quint64(1) << (index & 63);
            }
        }
        set.indices = indicesOf(set.bits);
        return set;
    }

    // The tags a binding takes: one of its tag buttons (when it has any) and one of its label buttons
    // (when it has any); none when it has neither.
    TagSet matching(const ReportCellBinding& binding) const {
        std::optional<TagSet> titles;
        std::optional<TagSet> labels;
        for (const ReportDimension& dimension : binding.dimensions) {
            if (dimension.kind != Kind::tagButton && dimension.kind != Kind::labelButton) {
                continue;
            }
            std::optional<TagSet>& group = dimension.kind == Kind::tagButton ? titles : labels;
            const TagSet matched = matching(dimension);
            if (!group) {
                group = matched;
            } else {
                for (size_t word = 0; word < m_words; ++word) {
                    group->bits[word] |= matched.bits[word];
                }
            }
        }
        if (!titles && !labels) {
            return none();
        }
        TagSet set = titles ? *titles : *labels;
        if (titles && labels) {
            for (size_t word = 0; word < m_words; ++word) {
                set.bits[word] &= labels->bits[word];
            }
        }
        set.indices = indicesOf(set.bits);
        return set;
    }

    // For each tag, the first tag (in tag order) of the same id: the engine's tag index. Built on
    // first use, only for tables with total cells, with an open-addressing table of the ids: the tags
    // are visited in tag order, so the first of an id is the one the table holds.
    const std::vector<qint32>& firstOfId() const {
        if (!m_firstOfId.empty() || ordered.empty()) {
            return m_firstOfId;
        }
        size_t capacity = 64;
        while (capacity < size() * 2) {
            capacity *= 2;
        }
        std::vector<qint32> slots(capacity, -1);
        m_firstOfId.resize(size());
        for (size_t i = 0; i < size(); ++i) {
            const TagOrderKey& key = m_keys[i];
            size_t slot = size_t((key.idHigh ^ (key.idLow * 0x9E3779B97F4A7C15ULL)) >> 7) & (capacity - 1);
            while (true) {
                const qint32 held = slots[slot];
                if (held < 0) {
                    slots[slot] = qint32(i);
                    m_firstOfId[i] = qint32(i);
                    break;
                }
                if (m_keys[size_t(held)].idHigh == key.idHigh && m_keys[size_t(held)].idLow == key.idLow) {
                    m_firstOfId[i] = held;
                    break;
                }
                slot = (slot + 1) & (capacity - 1);
            }
        }
        return m_firstOfId;
    }

    // Every tag, made once per call.
    const TagSet& everyTag() const { return m_all; }

    // The number of a name's canonical text, or -1 when no tag carries it.
    int textId(const QString& name) const {
        const auto found = m_textIds.constFind(TextEquality::canonical(name));
        return found == m_textIds.constEnd() ? -1 : *found;
    }
    size_t textCount() const { return m_titlePostings.size(); }

    // By position in tag order: the tag, its duration (0 when absent), the number of its title, and
    // those of its labels' names (labelAt from labelStart[i] to labelStart[i + 1]).
    std::vector<const VideoTag*> ordered;
    std::vector<double> durations;
    std::vector<int> titleAt;
    std::vector<qint32> labelStart;
    std::vector<int> labelAt;

private:
    // Texts repeat (one title per button), so each text as written is looked up first and only a new
    // one is normalised.
    int intern(const QString& text) {
        const size_t hash = WrittenTextTable::hashOf(text);
        if (const int known = m_writtenIds.find(text, hash); known >= 0) {
            return known;
        }
        const QString canonical = TextEquality::canonical(text);
        auto found = m_textIds.constFind(canonical);
        if (found == m_textIds.constEnd()) {
            found = m_textIds.insert(canonical, int(m_titlePostings.size()));
            m_titlePostings.emplace_back();
            m_labelPostings.emplace_back();
        }
        m_writtenIds.insert(text, hash, *found);
        return *found;
    }

    size_t m_words = 0;
    std::vector<TagOrderKey> m_keys;
    TagSet m_all;
    WrittenTextTable m_writtenIds;
    QHash<QString, int> m_textIds;
    std::vector<std::vector<qint32>> m_titlePostings;
    std::vector<std::vector<qint32>> m_labelPostings;
    mutable std::vector<qint32> m_firstOfId;
};

// A cell while the engine works: tags as indices in tag order.
struct WorkCell {
    double value = 0;
    std::vector<qint32> tags;
    ReportValueType valueType;
};

using WorkGrid = std::vector<std::vector<WorkCell>>;

WorkCell cellFor(const TagCorpus& corpus, std::vector<qint32> tags, ReportValueType valueType) {
    WorkCell cell{0, std::move(tags), valueType};
    if (valueType == ReportValueType::count) {
        cell.value = double(cell.tags.size());
    } else {
        for (qint32 index : cell.tags) {
            cell.value += corpus.durations[size_t(index)];
        }
    }
    return cell;
}

// One table's identity keys and records, compared in canonical form.
class TableKeys {
public:
    explicit TableKeys(const ReportTable& table)
        : m_table(table) {
        for (const ReportDimension& row : table.rows) {
            rowKeys.push_back(TextEquality::canonical(row.identityKey()));
        }
        for (const ReportDimension& column : table.columns) {
            columnKeys.push_back(TextEquality::canonical(column.identityKey()));
        }
        for (const ReportCellBinding& binding : table.cellBindings) {
            m_bindingKeys.emplace_back(TextEquality::canonical(binding.rowKey),
                                       TextEquality::canonical(binding.colKey));
        }
        for (const ReportCellValueOverride& record : table.cellValueOverrides) {
            m_overrideKeys.emplace_back(TextEquality::canonical(record.rowKey),
                                        TextEquality::canonical(record.colKey));
        }
    }

    const ReportCellBinding* binding(size_t row, size_t column) const {
        const qsizetype found = find(m_bindingKeys, row, column);
        return found < 0 ? nullptr : &m_table.cellBindings[size_t(found)];
    }
    const ReportCellValueOverride* valueOverride(size_t row, size_t column) const {
        const qsizetype found = find(m_overrideKeys, row, column);
        return found < 0 ? nullptr : &m_table.cellValueOverrides[size_t(found)];
    }

    std::vector<QString> rowKeys;
    std::vector<QString> columnKeys;

private:
    using KeyPairs = std::vector<std::pair<QString, QString>>;
    qsizetype find(const KeyPairs& records, size_t row, size_t column) const {
        const QString& a = rowKeys[row];
        const QString& b = columnKeys[column];
        for (size_t i = 0; i < records.size(); ++i) {
            const auto& [first, second] = records[i];
            if ((first == a && second == b) || (first == b && second == a)) {
                return qsizetype(i);
            }
        }
        return -1;
    }

    const ReportTable& m_table;
    KeyPairs m_bindingKeys;
    KeyPairs m_overrideKeys;
};

ReportValueType cellValueType(const ReportTable& table, const TableKeys& keys, size_t row, size_t column,
                              ReportValueType defaultType) {
    if (const ReportCellValueOverride* record = keys.valueOverride(row, column)) {
        return record->valueType;
    }
    return table.rows[row].valueType.value_or(table.columns[column].valueType.value_or(defaultType));
}

bool holdsNonTotal(const ReportCellBinding& binding) {
    return std::any_of(binding.dimensions.begin(), binding.dimensions.end(),
                       [](const ReportDimension& dimension) { return dimension.kind != Kind::total; });
}

// For each text, the tag-button and label-button columns of a table that answer to it, so that a
// row's cells are filled by one walk over the row's tags instead of one test per tag and column.
class ColumnIndex {
public:
    ColumnIndex(const TagCorpus& corpus, const std::vector<ReportDimension>& columns)
        : m_byTitle(corpus.textCount())
        , m_byLabel(corpus.textCount()) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const ReportDimension& column = columns[c];
            if (column.kind != Kind::tagButton && column.kind != Kind::labelButton) {
                continue;
            }
            auto& index = column.kind == Kind::tagButton ? m_byTitle : m_byLabel;
            for (const QString& name : column.allNames()) {
                const int text = corpus.textId(name);
                if (text >= 0 && (index[size_t(text)].empty() || index[size_t(text)].back() != c)) {
                    index[size_t(text)].push_back(c);
                }
            }
        }
    }

    // Adds each of the row's tags, in order, to the cells of the columns it matches (once per cell).
    void fill(const TagCorpus& corpus, const std::vector<qint32>& rowTags,
              std::vector<std::vector<qint32>>& cells) const {
        for (qint32 tag : rowTags) {
            const auto add = [&cells, tag](size_t c) {
                if (cells[c].empty() || cells[c].back() != tag) {
                    cells[c].push_back(tag);
                }
            };
            for (size_t c : m_byTitle[size_t(corpus.titleAt[size_t(tag)])]) {
                add(c);
            }
            for (qint32 at = corpus.labelStart[size_t(tag)]; at < corpus.labelStart[size_t(tag) + 1]; ++at) {
                for (size_t c : m_byLabel[size_t(corpus.labelAt[size_t(at)])]) {
                    add(c);
                }
            }
        }
    }

private:
    std::vector<std::vector<size_t>> m_byTitle;
    std::vector<std::vector<size_t>> m_byLabel;
};

WorkGrid firstPass(const TagCorpus& corpus, const ReportTable& table, const TableKeys& keys,
                   ReportValueType defaultType) {
    const ColumnIndex columnIndex(corpus, table.columns);
    std::vector<std::optional<TagSet>> columnSets(table.columns.size()); // made when a total row needs them
    WorkGrid grid(table.rows.size());
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const ReportDimension& row = table.rows[r];
        const bool rowTotal = row.kind == Kind::total;
        const TagSet matched = rowTotal ? TagSet() : corpus.matching(row);
        const TagSet& rowTags = rowTotal ? corpus.everyTag() : matched;
        std::vector<std::vector<qint32>> crossings(table.columns.size());
        if (!rowTotal) {
            columnIndex.fill(corpus, rowTags.indices, crossings);
        }
        for (size_t c = 0; c < table.columns.size(); ++c) {
            const ReportDimension& column = table.columns[c];
            const ReportValueType valueType = cellValueType(table, keys, r, c, defaultType);
            const bool columnTotal = column.kind == Kind::total;
            if (rowTotal && columnTotal) {
                grid[r].push_back({0, {}, valueType});
                continue;
            }
            if (!rowTotal && !columnTotal) {
                const ReportCellBinding* binding = keys.binding(r, c);
                if (binding && holdsNonTotal(*binding)) {
                    grid[r].push_back(cellFor(corpus, corpus.matching(*binding).indices, valueType));
                    continue;
                }
            }
            if (row.kind == Kind::custom || column.kind == Kind::custom) {
                grid[r].push_back({0, {}, valueType});
                continue;
            }
            if (rowTotal) {
                if (!columnSets[c]) {
                    columnSets[c] = corpus.matching(column);
                }
                grid[r].push_back(cellFor(corpus, columnSets[c]->indices, valueType));
            } else if (columnTotal) {
                grid[r].push_back(cellFor(corpus, rowTags.indices, valueType));
            } else {
                grid[r].push_back(cellFor(corpus, std::move(crossings[c]), valueType));
            }
        }
    }
    return grid;
}

using Position = std::pair<size_t, size_t>;

// Fills the total rows, total columns and total pills of one table's first-pass grid.
class TotalResolver {
public:
    TotalResolver(const TagCorpus& corpus, const ReportTable& table, const TableKeys& keys)
        : m_corpus(corpus)
        , m_table(table)
        , m_rowCount(table.rows.size())
        , m_columnCount(table.columns.size()) {
        for (size_t r = 0; r < m_rowCount; ++r) {
            for (size_t c = 0; c < m_columnCount; ++c) {
                const ReportCellBinding* binding = keys.binding(r, c);
                m_hasBinding.push_back(binding != nullptr);
                const bool pill =
                    binding && std::any_of(binding->dimensions.begin(), binding->dimensions.end(),
                                           [](const ReportDimension& d) { return d.kind == Kind::total; });
                m_pill.push_back(pill);
                m_total.push_back(pill || rowIsTotal(r) || columnIsTotal(c));
                m_anyTotal = m_anyTotal || m_total.back();
            }
        }
    }

    void resolve(WorkGrid& grid) {
        if (!m_anyTotal) {
            return;
        }
        // Stage one reads only cells that are not total cells, which it never writes.
        std::vector<Position> deferred;
        for (size_t r = 0; r < m_rowCount; ++r) {
            for (size_t c = 0; c < m_columnCount; ++c) {
                if (!isTotal(r, c)) {
                    continue;
                }
                const std::vector<Position> positions = stageOnePositions(r, c);
                if (positions.empty()) {
                    deferred.emplace_back(r, c);
                } else {
                    grid[r][c] = sum(positions, grid, grid[r][c].valueType);
                }
            }
        }
        // Stage two reads the grid as stage one left it: every sum first, then every write.
        std::vector<std::pair<Position, WorkCell>> resolved;
        for (const auto& [r, c] : deferred) {
            const std::vector<Position> candidates = stageTwoCandidates(r, c);
            if (anyQualifies(candidates)) {
                resolved.emplace_back(Position(r, c), sum(candidates, grid, grid[r][c].valueType));
            }
        }
        for (auto& [position, cell] : resolved) {
            grid[position.first][position.second] = std::move(cell);
        }
    }

private:
    bool rowIsTotal(size_t r) const { return m_table.rows[r].kind == Kind::total; }
    bool columnIsTotal(size_t c) const { return m_table.columns[c].kind == Kind::total; }
    size_t at(size_t r, size_t c) const { return r * m_columnCount + c; }
    bool isTotal(size_t r, size_t c) const { return m_total[at(r, c)]; }
    bool hasPill(size_t r, size_t c) const { return m_pill[at(r, c)]; }
    bool defined(size_t r, size_t c) const {
        return (m_table.rows[r].kind != Kind::custom && m_table.columns[c].kind != Kind::custom) ||
               m_hasBinding[at(r, c)];
    }
    bool qualifies(size_t r, size_t c) const { return isTotal(r, c) || defined(r, c); }
    bool anyDefined(const std::vector<Position>& positions) const {
        return std::any_of(positions.begin(), positions.end(),
                           [this](const Position& p) { return defined(p.first, p.second); });
    }
    bool anyQualifies(const std::vector<Position>& positions) const {
        return std::any_of(positions.begin(), positions.end(),
                           [this](const Position& p) { return qualifies(p.first, p.second); });
    }

    std::vector<Position> alongRow(size_t r) const {
        std::vector<Position> positions;
        for (size_t c = 0; c < m_columnCount; ++c) {
            if (!isTotal(r, c)) {
                positions.emplace_back(r, c);
            }
        }
        return positions;
    }
    std::vector<Position> alongColumn(size_t c) const {
        std::vector<Position> positions;
        for (size_t r = 0; r < m_rowCount; ++r) {
            if (!isTotal(r, c)) {
                positions.emplace_back(r, c);
            }
        }
        return positions;
    }

    std::vector<Position> stageOnePositions(size_t r, size_t c) const {
        if (hasPill(r, c)) {
            std::vector<Position> row = alongRow(r);
            if (anyDefined(row)) {
                return row;
            }
            std::vector<Position> column = alongColumn(c);
            return anyDefined(column) ? column : std::vector<Position>();
        }
        if (rowIsTotal(r) && columnIsTotal(c)) {
            std::vector<Position> every;
            for (size_t row = 0; row < m_rowCount; ++row) {
                for (size_t column = 0; column < m_columnCount; ++column) {
                    if (!isTotal(row, column)) {
                        every.emplace_back(row, column);
                    }
                }
            }
            return every;
        }
        return rowIsTotal(r) ? alongColumn(c) : alongRow(r);
    }

    std::vector<Position> stageTwoCandidates(size_t r, size_t c) const {
        std::vector<Position> rowRest;
        for (size_t column = 0; column < m_columnCount; ++column) {
            if (column != c) {
                rowRest.emplace_back(r, column);
            }
        }
        std::vector<Position> columnRest;
        for (size_t row = 0; row < m_rowCount; ++row) {
            if (row != r) {
                columnRest.emplace_back(row, c);
            }
        }
        if (hasPill(r, c) || (rowIsTotal(r) && columnIsTotal(c))) {
            if (anyQualifies(rowRest)) {
                return rowRest;
            }
            return anyQualifies(columnRest) ? columnRest : std::vector<Position>();
        }
        return rowIsTotal(r) ? columnRest : rowRest;
    }

    // A cell's value read in `valueType`: as it is when the cell has that type, else recomputed from
    // its tags through the tag index (a repeated id reads the first tag of that id).
    double valueIn(const WorkCell& cell, ReportValueType valueType) const {
        if (cell.valueType == valueType) {
            return cell.value;
        }
        if (valueType == ReportValueType::count) {
            return double(cell.tags.size());
        }
        const std::vector<qint32>& firstOfId = m_corpus.firstOfId();
        double value = 0;
        for (qint32 index : cell.tags) {
            value += m_corpus.durations[size_t(firstOfId[size_t(index)])];
        }
        return value;
    }

    // The values of the cells added up; their tags listed once each (by id), in tag order.
    WorkCell sum(const std::vector<Position>& positions, const WorkGrid& grid, ReportValueType valueType) {
        const std::vector<qint32>& firstOfId = m_corpus.firstOfId();
        m_union.assign((m_corpus.size() + 63) / 64, 0);
        WorkCell total{0, {}, valueType};
        for (const auto& [r, c] : positions) {
            const WorkCell& cell = grid[r][c];
            total.value += valueIn(cell, valueType);
            for (qint32 index : cell.tags) {
                const auto first = size_t(firstOfId[size_t(index)]);
                m_union[first >> 6] |= quint64(1) << (first & 63);
            }
        }
        total.tags = indicesOf(m_union);
        return total;
    }

    const TagCorpus& m_corpus;
    const ReportTable& m_table;
    size_t m_rowCount;
    size_t m_columnCount;
    std::vector<bool> m_hasBinding;
    std::vector<bool> m_pill;
    std::vector<bool> m_total;
    bool m_anyTotal = false;
    std::vector<quint64> m_union;
};

ReportGrid finished(const TagCorpus& corpus, const WorkGrid& grid) {
    ReportGrid result(grid.size());
    for (size_t r = 0; r < grid.size(); ++r) {
        result[r].reserve(grid[r].size());
        for (const WorkCell& cell : grid[r]) {
            ReportCell out{cell.value, {}, cell.valueType};
            out.tagIds.reserve(cell.tags.size());
            for (qint32 index : cell.tags) {
                out.tagIds.push_back(corpus.ordered[size_t(index)]->id);
            }
            result[r].push_back(std::move(out));
        }
    }
    return result;
}

} // namespace
} // namespace ReportEngineDetail

QHash<QUuid, ReportGrid> ReportAggregationEngine::aggregateAll(const std::vector<VideoTag>& tags,
                                                               const ReportTemplate& reportTemplate) {
    using namespace ReportEngineDetail;
    QHash<QUuid, ReportGrid> result;
    if (reportTemplate.tables.empty()) {
        return result;
    }
    const TagCorpus corpus(tags);
    for (const ReportTable& table : reportTemplate.tables) {
        if (result.contains(table.id())) {
            continue;
        }
        const TableKeys keys(table);
        WorkGrid grid = firstPass(corpus, table, keys, reportTemplate.valueType);
        TotalResolver(corpus, table, keys).resolve(grid);
        result.emplace(table.id(), finished(corpus, grid)); // moved in, not copied
    }
    return result;
}

bool ReportAggregationEngine::matches(const ReportCellBinding& binding, const VideoTag& tag) {
    bool hasTitles = false;
    bool hasLabels = false;
    bool titleMatched = false;
    bool labelMatched = false;
    for (const ReportDimension& dimension : binding.dimensions) {
        if (dimension.kind == ReportDimension::Kind::tagButton) {
            hasTitles = true;
            titleMatched = titleMatched || dimension.matches(tag);
        } else if (dimension.kind == ReportDimension::Kind::labelButton) {
            hasLabels = true;
            labelMatched = labelMatched || dimension.matches(tag);
        }
    }
    if (hasTitles && !titleMatched) {
        return false;
    }
    return hasLabels ? labelMatched : hasTitles;
}
