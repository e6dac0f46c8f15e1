#pragma once

#include "Analytics/ReportTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

struct ReportSlicePayload;

// A sheet position, or the size of the sheet, in cells.
struct SheetPoint {
    qint64 row = 0;
    qint64 col = 0;

    friend bool operator==(const SheetPoint&, const SheetPoint&) = default;
};

// A header of a table: its position `index` in the table's rows or columns. As a destination,
// `index` is an insertion slot (0 before the first header, the count after the last).
struct ReportHeaderAddress {
    QUuid tableId;
    ReportAxis axis;
    qint64 index = 0;
};

// One report: tables on a sheet, a default value type and two dates.
//
// Every edit below is a pure function: it returns a new template, or nothing when the edit is refused
// or would change nothing, and never changes the receiver. Edits change only `tables`; stamping
// `modifiedAt` and saving are the caller's. Every edit that places tables keeps the gap rule and the
// stored limits (ReportLimits).
class ReportTemplate {
public:
    // Dates are kept to the whole second (UTC), the precision of the library's files, so a template
    // read back from its file equals the one in memory.
    ReportTemplate(const QUuid& id, QString name, std::vector<ReportTable> tables, ReportValueType valueType,
                   const QDateTime& createdAt, const QDateTime& modifiedAt);
    // A new report without tables: a new random id, both dates `now`.
    static ReportTemplate make(QString name, ReportValueType valueType = ReportValueType::count,
                               const QDateTime& now = QDateTime::currentDateTimeUtc());

    const QUuid& id() const { return m_id; }
    const QDateTime& createdAt() const { return m_createdAt; }
    const QDateTime& modifiedAt() const { return m_modifiedAt; }
    void setModifiedAt(const QDateTime& date);

    QString name;
    std::vector<ReportTable> tables;
    ReportValueType valueType;

    // The first table with the id, or null; the pointer lives until the template changes.
    const ReportTable* table(const QUuid& tableId) const;

    // --- sheet layout and whole tables ---
    // (rows, columns) the tables cover; (0, 0) without tables.
    SheetPoint sheetExtent() const;
    // Below everything, one empty row under the lowest frame, at the left edge; (0, 0) when empty.
    SheetPoint nextTableOrigin() const;
    // Every origin lies in 0…ReportLimits::kMaxSheetIndex and no two frames come within one cell of
    // each other, corners included.
    bool gapValid() const;
    // Moves the other tables that start below the old frame's last row by `rowDelta`, and those that
    // start right of its last column by `colDelta`. No check is made.
    ReportTemplate shiftingNeighbors(const QUuid& tableId, const SheetRect& oldFrame, qint64 rowDelta,
                                     qint64 colDelta) const;
    // Runs a one-table edit (true accepts) on a copy, moving neighbours by the table's growth; nothing
    // when there is no such table, the edit refuses, or no valid layout results.
    std::optional<ReportTemplate> modifying(const QUuid& tableId,
                                            const std::function<bool(ReportTable&)>& edit) const;
    // An empty table below everything, at the left edge; nothing when it would pass the limits.
    std::optional<ReportTemplate> addingTable() const;
    // A table with the dimension as its one row and a total as its one column, at that origin.
    std::optional<ReportTemplate> addingTable(const ReportDimension& withDimension, qint64 atRow,
                                              qint64 col) const;
    std::optional<ReportTemplate> movingTable(const QUuid& tableId, qint64 toRow, qint64 col) const;
    std::optional<ReportTemplate> duplicatingTable(const QUuid& tableId) const;
    std::optional<ReportTemplate> renamingTable(const QUuid& tableId, const QString& to) const;
    std::optional<ReportTemplate> removingTable(const QUuid& tableId) const;
    std::optional<ReportTemplate> removingTables(const std::vector<QUuid>& tableIds) const;
    // "Table n", n from the number of tables + 1 upwards.
    QString uniqueTableName() const;
    // The base itself when free, else the base + " 2", " 3", ….
    QString uniqueTableName(const QString& from) const;

    // --- headers ---
    // A negative position inserts first; one past the end appends.
    std::optional<ReportTemplate> addingDimension(const ReportDimension& dimension, const QUuid& tableId,
                                                  ReportAxis axis, qint64 at) const;
    std::optional<ReportTemplate> removingDimension(const QUuid& tableId, ReportAxis axis, qint64 at) const;
    std::optional<ReportTemplate> replacingDimension(const QUuid& tableId, ReportAxis axis, qint64 at,
                                                     const ReportDimension& with) const;
    std::optional<ReportTemplate> addingCustomDimension(const QUuid& tableId, ReportAxis axis,
                                                        const QString& named) const;
    // Tag and label headers keep their former name as an alias; custom headers take any name.
    std::optional<ReportTemplate> renamingDimension(const QUuid& tableId, ReportAxis axis, qint64 at,
                                                    const QString& to) const;
    std::optional<ReportTemplate> settingDimensionColor(const QUuid& tableId, ReportAxis axis, qint64 at,
                                                        const std::optional<CodableColor>& to) const;
    std::optional<ReportTemplate> settingDimensionValueType(const QUuid& tableId, ReportAxis axis, qint64 at,
                                                            std::optional<ReportValueType> to) const;
    // Binds the dimension in a new last column of a row (row given) or a new last row of a column.
    std::optional<ReportTemplate> addingCounterpartBinding(const QUuid& tableId, std::optional<qint64> row,
                                                           std::optional<qint64> column,
                                                           const ReportDimension& dimension) const;
    // Every dimension of that kind and name, in every table and binding.
    std::optional<ReportTemplate> addingAlias(ReportDimension::Kind kind, const QString& name,
                                              const QString& alias) const;
    std::optional<ReportTemplate> removingAlias(ReportDimension::Kind kind, const QString& name,
                                                const QString& alias) const;

    // --- cells ---
    std::optional<ReportTemplate> settingCellValueType(const QUuid& tableId, qint64 row, qint64 column,
                                                       std::optional<ReportValueType> to) const;
    std::optional<ReportTemplate> addingCellBinding(const QUuid& tableId, qint64 row, qint64 column,
                                                    const ReportDimension& dimension) const;
    // One dimension, or with none the whole binding.
    std::optional<ReportTemplate> removingCellBinding(const QUuid& tableId, qint64 row, qint64 column,
                                                      const std::optional<ReportDimension>& dimension) const;

    // --- slices (copy) and pasting ---
    std::optional<ReportSlicePayload> slicePayload(const QUuid& tableId, ReportAxis axis, qint64 index) const;
    std::optional<ReportSlicePayload> tablesPayload(const std::vector<QUuid>& tableIds) const;
    std::optional<ReportSlicePayload> cellPayload(const QUuid& tableId, qint64 row, qint64 column) const;
    std::optional<ReportTemplate> pastingSlice(const ReportSlicePayload& payload, const QUuid& tableId,
                                               qint64 at) const;
    std::optional<ReportTemplate> pastingSliceAsNewTable(const ReportSlicePayload& payload, qint64 atRow,
                                                         qint64 col) const;
    std::optional<ReportTemplate> pastingCell(const ReportSlicePayload& payload, const QUuid& tableId,
                                              qint64 row, qint64 column) const;

    // --- moving and copying headers and tables ---
    std::optional<ReportTemplate> movingDimension(const ReportHeaderAddress& from,
                                                  const ReportHeaderAddress& to) const;
    std::optional<ReportTemplate> copyingDimension(const ReportHeaderAddress& from,
                                                   const ReportHeaderAddress& to) const;
    std::optional<ReportTemplate> extractingDimensionToNewTable(const ReportHeaderAddress& from, qint64 atRow,
                                                                qint64 col, bool copying) const;
    std::optional<ReportTemplate> copyingTable(const QUuid& tableId, qint64 toRow, qint64 col) const;

    // --- stored form ---
    // Whether the template fits the stored limits (ReportLimits); the library refuses to write one
    // that does not, as nothing could read it back.
    bool fitsStoredLimits() const;
    // The object with ISO-8601 dates and, for readers of the older form, the first table mirrored
    // as "rows", "columns", "cellBindings" and "cellValueOverrides". Throws JsonEncodeError.
    QJsonObject toJson() const;
    // Without "tables", the older single-table form: one table of the mirrored lists, a new id, the
    // report's name, at (0, 0). Throws JsonDecodeError.
    static ReportTemplate fromJson(const QJsonValue& value, const QString& path = {});
    // Pretty-printed (keys sorted) bytes of toJson().
    QByteArray encode() const;
    // Throws JsonDecodeError (also for more than `maxBytes` bytes or too deep nesting).
    static ReportTemplate decode(const QByteArray& bytes, qsizetype maxBytes);

    friend bool operator==(const ReportTemplate& a, const ReportTemplate& b);

private:
    ReportTable* mutableTable(const QUuid& tableId);
    // gapValid() and the stored limits together: what every placing edit must keep.
    bool placeable() const;

    QUuid m_id;
    QDateTime m_createdAt;
    QDateTime m_modifiedAt;
};
