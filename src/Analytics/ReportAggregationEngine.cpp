#include "Analytics/ReportAggregationEngine.h"

#include "Shared/TextEquality.h"
#include "Tagging/VideoTag.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <tuple>

// How the engine works, in brief. The tags are sorted once; every tag is then known by its index in
// that order, so a list of indices in ascending order is a list in tag order. Titles and label names
// are interned as small numbers (after canonical normalisation), and each dimension becomes the set
// of tags it matches: a sorted index list and a bitmap for membership tests. A cell is then a
// filter of its row's tags by its column's bitmap, and a binding an intersection of bitmaps.
namespace ReportEngineDetail {
namespace {

using Kind = ReportDimension::Kind;

std::tuple<uint, ushort, ushort> uuidHead(const QUuid& id) {
    return {id.data1, id.data2, id.data3};
}

// By timestamp (not-a-number last), then by the id as an unsigned 128-bit number, most significant
// byte first, which orders like the upper-case UUID text.
bool tagPrecedes(const VideoTag* a, const VideoTag* b) {
    const bool aNan = std::isnan(a->timestamp);
    const bool bNan = std::isnan(b->timestamp);
    if (aNan != bNan) {
        return bNan;
    }
    if (!aNan && a->timestamp != b->timestamp) {
        return a->timestamp < b->timestamp;
    }
    if (uuidHead(a->id) != uuidHead(b->id)) {
        return uuidHead(a->id) < uuidHead(b->id);
    }
    return std::memcmp(a->id.data4, b->id.data4, sizeof(a->id.data4)) < 0;
}

// A set of tags: their indices in tag order, and a bitmap of the same.
struct TagSet {
    std::vector<qint32> indices;
    std::vector<quint64> bits;

    bool contains(qint32 index) const { return (bits[size_t(index) >> 6] >> (index & 63)) & 1U; }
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
    explicit TagCorpus(const std::vector<VideoTag>& tags) {
        ordered.reserve(tags.size());
        for (const VideoTag& tag : tags) {
            ordered.push_back(&tag);
        }
        std::stable_sort(ordered.begin(), ordered.end(), tagPrecedes);
        const size_t count = ordered.size();
        m_words = (count + 63) / 64;
        durations.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const VideoTag& tag = *ordered[i];
            durations.push_back(tag.duration.value_or(0.0));
            m_titlePostings[size_t(intern(tag.title))].push_back(qint32(i));
            for (const AssignedTagLabel& label : tag.appliedLabels) {
                std::vector<qint32>& posting = m_labelPostings[size_t(intern(label.labelNameSnapshot))];
                if (posting.empty() || posting.back() != qint32(i)) {
                    posting.push_back(qint32(i));
                }
            }
        }
    }

    size_t size() const { return ordered.size(); }

    TagSet none() const { return {{}, std::vector<quint64>(m_words, 0)}; }
    TagSet all() const {
        TagSet set = none();
        for (size_t i = 0; i < size(); ++i) {
            set.bits[i >> 6] |= quint64(1) << (i & 63);
        }
        set.indices.resize(size());
        for (size_t i = 0; i < size(); ++i) {
            set.indices[i] = qint32(i);
        }
        return set;
    }

    // The tags a dimension matches.
    TagSet matching(const ReportDimension& dimension) const {
        switch (dimension.kind) {
        case Kind::total:
            return all();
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
    // first use, only for tables with total cells.
    const std::vector<qint32>& firstOfId() const {
        if (m_firstOfId.empty() && !ordered.empty()) {
            QHash<QUuid, qint32> first;
            first.reserve(qsizetype(size()));
            m_firstOfId.reserve(size());
            for (size_t i = 0; i < size(); ++i) {
                const auto found = first.constFind(ordered[i]->id);
                if (found == first.constEnd()) {
                    first.insert(ordered[i]->id, qint32(i));
                    m_firstOfId.push_back(qint32(i));
                } else {
                    m_firstOfId.push_back(*found);
                }
            }
        }
        return m_firstOfId;
    }

    std::vector<const VideoTag*> ordered;
    std::vector<double> durations;

private:
    int intern(const QString& text) {
        const QString canonical = TextEquality::canonical(text);
        const auto found = m_textIds.constFind(canonical);
        if (found != m_textIds.constEnd()) {
            return *found;
        }
        const int id = int(m_titlePostings.size());
        m_textIds.insert(canonical, id);
        m_titlePostings.emplace_back();
        m_labelPostings.emplace_back();
        return id;
    }

    size_t m_words = 0;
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
            m_bindingKeys.emplace_back(TextEquality::canonical(binding.rowKey), TextEquality::canonical(binding.colKey));
        }
        for (const ReportCellValueOverride& record : table.cellValueOverrides) {
            m_overrideKeys.emplace_back(TextEquality::canonical(record.rowKey), TextEquality::canonical(record.colKey));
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

WorkGrid firstPass(const TagCorpus& corpus, const ReportTable& table, const TableKeys& keys,
                   ReportValueType defaultType) {
    std::vector<TagSet> columnSets;
    for (const ReportDimension& column : table.columns) {
        columnSets.push_back(corpus.matching(column));
    }
    WorkGrid grid(table.rows.size());
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const ReportDimension& row = table.rows[r];
        const TagSet rowTags = corpus.matching(row);
        for (size_t c = 0; c < table.columns.size(); ++c) {
            const ReportDimension& column = table.columns[c];
            const ReportValueType valueType = cellValueType(table, keys, r, c, defaultType);
            const bool rowTotal = row.kind == Kind::total;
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
            std::vector<qint32> tags;
            for (qint32 index : rowTags.indices) {
                if (columnSets[c].contains(index)) {
                    tags.push_back(index);
                }
            }
            grid[r].push_back(cellFor(corpus, std::move(tags), valueType));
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
                const bool pill = binding && std::any_of(binding->dimensions.begin(), binding->dimensions.end(),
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
        const WorkGrid first = grid;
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
                    grid[r][c] = sum(positions, first, first[r][c].valueType);
                }
            }
        }
        const WorkGrid stageOne = grid;
        for (const auto& [r, c] : deferred) {
            const std::vector<Position> candidates = stageTwoCandidates(r, c);
            if (std::any_of(candidates.begin(), candidates.end(),
                            [this](const Position& p) { return qualifies(p.first, p.second); })) {
                grid[r][c] = sum(candidates, stageOne, first[r][c].valueType);
            }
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
        if (m_seen.size() != m_corpus.size()) {
            m_seen.assign(m_corpus.size(), 0);
        }
        ++m_generation;
        WorkCell total{0, {}, valueType};
        for (const auto& [r, c] : positions) {
            const WorkCell& cell = grid[r][c];
            total.value += valueIn(cell, valueType);
            for (qint32 index : cell.tags) {
                const qint32 first = firstOfId[size_t(index)];
                if (m_seen[size_t(first)] != m_generation) {
                    m_seen[size_t(first)] = m_generation;
                    total.tags.push_back(first);
                }
            }
        }
        std::sort(total.tags.begin(), total.tags.end());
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
    std::vector<quint32> m_seen;
    quint32 m_generation = 0;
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
        result.insert(table.id(), finished(corpus, grid));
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
