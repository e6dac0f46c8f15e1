/*
 * Holds one table's rows, columns and per-cell records, and keeps the records in step with the
 * headers. A binding or an override refers to its cell by the identity keys of a row and a column,
 * not by position, so reordering lines needs no update here. A changed key must go through
 * migrateKeys() and a removed one through pruneBindings(), or the records no longer match their
 * headers. Keys are compared with ReportText::same() or by canonical text, not with a plain ==.
 */
#include "Analytics/ReportTable.h"

#include "Analytics/ReportJson.h"
#include "Analytics/ReportLimits.h"
#include "Shared/TextEquality.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>

namespace {

// Bindings and overrides are separate types that both have a rowKey and a colKey, so one template
// serves both.
template <typename Record>
void rewriteKeys(std::vector<Record>& records, const std::function<void(QString&)>& rewrite) {
    for (Record& record : records) {
        rewrite(record.rowKey);
        rewrite(record.colKey);
    }
}

bool holdsKey(const std::vector<ReportDimension>& dimensions, const QString& key) {
    return std::any_of(dimensions.begin(), dimensions.end(), [&key](const ReportDimension& dimension) {
        return ReportText::same(dimension.identityKey(), key);
    });
}

} // namespace

ReportTable::ReportTable(const QUuid& id, QString name, qint64 originRow, qint64 originCol)
    : name(std::move(name))
    , originRow(originRow)
    , originCol(originCol)
    , m_id(id) {}

ReportTable ReportTable::make(QString name, qint64 originRow, qint64 originCol) {
    return ReportTable(QUuid::createUuid(), std::move(name), originRow, originCol);
}

SheetRect ReportTable::frame() const {
    // The extra 1 on each side is the header line. A table at (4, 1) with 3 rows and 2 columns
    // covers 4 rows by 3 columns, and an empty table still takes up one cell.
    return {originRow, originCol, qint64(rows.size()) + 1, qint64(columns.size()) + 1};
}

// The pointer refers into the table's own list, so adding or removing a binding can invalidate it.
// The result is null when the cell has no record. valueOverride() works the same way on its list.
const ReportCellBinding* ReportTable::binding(const QString& between, const QString& andKey) const {
    for (const ReportCellBinding& record : cellBindings) {
        if (record.names(between, andKey)) {
            return &record;
        }
    }
    return nullptr;
}

const ReportCellValueOverride* ReportTable::valueOverride(const QString& between,
                                                          const QString& andKey) const {
    for (const ReportCellValueOverride& record : cellValueOverrides) {
        if (record.names(between, andKey)) {
            return &record;
        }
    }
    return nullptr;
}

// Totals are limited to one per axis, so rows and columns may each hold one. Every other dimension
// must be new to both axes, because a key found on rows also bars it from columns.
bool ReportTable::canAdmit(const ReportDimension& dimension, ReportAxis axis) const {
    if (dimension.kind == ReportDimension::Kind::total) {
        const auto& list = dimensions(axis);
        return std::none_of(list.begin(), list.end(), [](const ReportDimension& held) {
            return held.kind == ReportDimension::Kind::total;
        });
    }
    const QString key = dimension.identityKey();
    return !holdsKey(rows, key) && !holdsKey(columns, key);
}

// Cells on a total line take no bindings, and a custom dimension cannot be bound to any cell.
// addBindingDimension() does not repeat this test, so it has to be made beforehand.
bool ReportTable::canBind(const ReportDimension& dimension, const ReportDimension& rowDim,
                          const ReportDimension& colDim) {
    if (rowDim.kind == ReportDimension::Kind::total || colDim.kind == ReportDimension::Kind::total) {
        return false;
    }
    return dimension.kind != ReportDimension::Kind::custom;
}

bool ReportTable::addBindingDimension(const ReportDimension& dimension, const QString& rowKey,
                                      const QString& colKey) {
    for (ReportCellBinding& record : cellBindings) {
        if (!record.names(rowKey, colKey)) {
            continue;
        }
        // A dimension already bound to the cell is refused and the list stays as it was. Returning
        // from the first matching record means a second record is not added for the same cell.
        if (holdsKey(record.dimensions, dimension.identityKey())) {
            return false;
        }
        record.dimensions.push_back(dimension);
        return true;
    }
    cellBindings.push_back({rowKey, colKey, {dimension}});
    return true;
}

// Without a dimension the cell's whole record goes. With one, just the entries with its key are
// removed, and the record follows once its list is empty, so removal leaves no empty binding
// behind.
void ReportTable::removeBindingDimension(const std::optional<ReportDimension>& dimension,
                                         const QString& rowKey, const QString& colKey) {
    const auto found =
        std::find_if(cellBindings.begin(), cellBindings.end(),
                     [&](const ReportCellBinding& record) { return record.names(rowKey, colKey); });
    if (found == cellBindings.end()) {
        return;
    }
    if (dimension) {
        const QString key = dimension->identityKey();
        std::erase_if(found->dimensions, [&key](const ReportDimension& bound) {
            return ReportText::same(bound.identityKey(), key);
        });
        if (!found->dimensions.empty()) {
            return;
        }
    }
    cellBindings.erase(found);
}

void ReportTable::setCellValueType(std::optional<ReportValueType> valueType, const QString& rowKey,
                                   const QString& colKey) {
    const auto found =
        std::find_if(cellValueOverrides.begin(), cellValueOverrides.end(),
                     [&](const ReportCellValueOverride& record) { return record.names(rowKey, colKey); });
    // A type replaces or adds the cell's override and an absent type removes it. Removing one that
    // does not exist does nothing.
    if (found != cellValueOverrides.end()) {
        if (valueType) {
            found->valueType = *valueType;
        } else {
            cellValueOverrides.erase(found);
        }
    } else if (valueType) {
        cellValueOverrides.push_back({rowKey, colKey, *valueType});
    }
}

// The text passed as `from` must not be a reference to a key inside these records: rewriting that
// key would change what the remaining ones are compared with.
void ReportTable::migrateKeys(const QString& from, const QString& to) {
    if (ReportText::same(from, to)) {
        return;
    }
    const auto rewrite = [&](QString& key) {
        if (ReportText::same(key, from)) {
            key = to;
        }
    };
    rewriteKeys<ReportCellBinding>(cellBindings, rewrite);
    rewriteKeys<ReportCellValueOverride>(cellValueOverrides, rewrite);
}

void ReportTable::pruneBindings(const QString& removedKey) {
    // A record is dropped when either of its keys matches, since its cell disappears with the row
    // or with the column.
    const auto names = [&removedKey](const auto& record) {
        return ReportText::same(record.rowKey, removedKey) || ReportText::same(record.colKey, removedKey);
    };
    std::erase_if(cellBindings, names);
    std::erase_if(cellValueOverrides, names);
}

void ReportTable::donateName(const QString& newName, qint64 row, qint64 column) {
    if (newName.isEmpty()) {
        return;
    }
    const auto unnamedCustom = [](const ReportDimension& dimension) {
        return dimension.kind == ReportDimension::Kind::custom && dimension.name.isEmpty();
    };
    // The row is tried first and at most one header is named: if both are unnamed custom
    // dimensions, the column stays unnamed. The bounds are tested before the element is read, so a
    // position outside the list, such as -1, is skipped.
    if (row >= 0 && row < qint64(rows.size()) && unnamedCustom(rows[size_t(row)])) {
        rows[size_t(row)].name = newName;
    } else if (column >= 0 && column < qint64(columns.size()) && unnamedCustom(columns[size_t(column)])) {
        columns[size_t(column)].name = newName;
    }
}

// The copy gets a new table id, and new ids for its total and custom dimensions; other kinds keep
// their ids and keys. The name and origin are carried over, so placing the copy elsewhere is left
// to the caller.
ReportTable ReportTable::regeneratingIdentities() const {
    ReportTable copy(QUuid::createUuid(), name, originRow, originCol);
    copy.rows = rows;
    copy.columns = columns;
    copy.cellBindings = cellBindings;
    copy.cellValueOverrides = cellValueOverrides;
    // Keyed by canonical text; a later dimension of the same old key replaces an earlier entry.
    QHash<QString, QString> newKeys;
    for (auto* list : {&copy.rows, &copy.columns}) {
        for (ReportDimension& dimension : *list) {
            if (dimension.kind != ReportDimension::Kind::total &&
                dimension.kind != ReportDimension::Kind::custom) {
                continue;
            }
            // The old key has to be read before the id is replaced, because the key of these kinds
            // is expected to change with the id. The map then leads from the old key to the new
            // one.
            const QString oldKey = dimension.identityKey();
            dimension.id = QUuid::createUuid();
            newKeys.insert(TextEquality::canonical(oldKey), dimension.identityKey());
        }
    }
    // Each key is looked up once, and a key without an entry belongs to a dimension that kept its
    // identity and stays as it is.
    const auto rewrite = [&newKeys](QString& key) {
        const auto found = newKeys.constFind(TextEquality::canonical(key));
        if (found != newKeys.constEnd()) {
            key = *found;
        }
    };
    // Runs after both lists are done, since one record can name a changed row and a changed
    // column.
    rewriteKeys<ReportCellBinding>(copy.cellBindings, rewrite);
    rewriteKeys<ReportCellValueOverride>(copy.cellValueOverrides, rewrite);
    return copy;
}

// The lists are written even when empty, because fromJson() reads each of these keys as a required
// one.
QJsonObject ReportTable::toJson() const {
    return {{QStringLiteral("id"), JsonCoding::uuidString(m_id)},
            {QStringLiteral("name"), name},
            {QStringLiteral("originRow"), originRow},
            {QStringLiteral("originCol"), originCol},
            {QStringLiteral("rows"), ReportJson::toJsonArray(rows)},
            {QStringLiteral("columns"), ReportJson::toJsonArray(columns)},
            {QStringLiteral("cellBindings"), ReportJson::toJsonArray(cellBindings)},
            {QStringLiteral("cellValueOverrides"), ReportJson::toJsonArray(cellValueOverrides)}};
}

// Each field is checked by itself, with origins limited to 0 to 10000. The lists are not compared
// with each other, so a binding whose keys match no row or column still reads.
ReportTable ReportTable::fromJson(const QJsonValue& value, const QString& path) {
    using ReportJson::boundedArray;
    const JsonCoding::ObjectReader reader(value, path);
    const auto key = [](const char* name) { return QString::fromLatin1(name); };
    ReportTable table(reader.uuid(key("id")), reader.string(key("name")),
                      ReportJson::integerInRange(reader, key("originRow"), 0, ReportLimits::kMaxSheetIndex),
                      ReportJson::integerInRange(reader, key("originCol"), 0, ReportLimits::kMaxSheetIndex));
    table.rows =
        boundedArray<ReportDimension>(reader.array(key("rows")), reader.pathOf(key("rows")),
                                      ReportLimits::kMaxDimensionsPerAxis, &ReportDimension::fromJson);
    table.columns =
        boundedArray<ReportDimension>(reader.array(key("columns")), reader.pathOf(key("columns")),
                                      ReportLimits::kMaxDimensionsPerAxis, &ReportDimension::fromJson);
    table.cellBindings =
        boundedArray<ReportCellBinding>(reader.array(key("cellBindings")), reader.pathOf(key("cellBindings")),
                                        ReportLimits::kMaxCellRecords, &ReportCellBinding::fromJson);
    table.cellValueOverrides = boundedArray<ReportCellValueOverride>(
        reader.array(key("cellValueOverrides")), reader.pathOf(key("cellValueOverrides")),
        ReportLimits::kMaxCellRecords, &ReportCellValueOverride::fromJson);
    return table;
}

bool operator==(const ReportTable& a, const ReportTable& b) {
    // The id takes part, so a copy from regeneratingIdentities() differs from its source. The
    // lists compare in order: the same bindings stored in another order make the tables unequal.
    return a.m_id == b.m_id && ReportText::same(a.name, b.name) && a.originRow == b.originRow &&
           a.originCol == b.originCol && a.rows == b.rows && a.columns == b.columns &&
           a.cellBindings == b.cellBindings && a.cellValueOverrides == b.cellValueOverrides;
}
