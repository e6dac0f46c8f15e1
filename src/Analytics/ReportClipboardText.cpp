/*
 * Turns a report selection into text by looking up computed values in the grids and names in the
 * template. Header and table selections find their table in the template first, while a cell is
 * read from the grids alone. Each name and value passes through field() before it is joined, so
 * the tabs and line breaks in the result are only the separators put there by this code.
 */
#include "Analytics/ReportClipboardText.h"

#include <QStringList>

namespace ReportClipboardText {
namespace {

// The tests run in order: the row must be known to exist before its length is read. The column is
// checked against that row's own length, so rows of unequal length are handled.
QString value(const QHash<QUuid, ReportGrid>& grids, const QUuid& tableId, qint64 row, qint64 column) {
    const auto grid = grids.constFind(tableId);
    if (grid == grids.cend() || row < 0 || column < 0 || size_t(row) >= grid->size() ||
        size_t(column) >= (*grid)[size_t(row)].size()) {
        return {};
    }
    const ReportCell& cell = (*grid)[size_t(row)][size_t(column)];
    return field(cell.valueType.format(cell.value));
}

QString tableBlock(const ReportTable& table, const QHash<QUuid, ReportGrid>& grids) {
    QStringList lines;
    QStringList header{field(table.name)};
    for (const ReportDimension& column : table.columns) {
        header << field(column.name);
    }
    lines << header.join(u'\t');
    // The loops follow the template's sizes and not the grid's, so a line keeps its full number of
    // fields, some empty, when the grid is smaller or absent.
    for (size_t r = 0; r < table.rows.size(); ++r) {
        QStringList line{field(table.rows[r].name)};
        for (size_t c = 0; c < table.columns.size(); ++c) {
            line << value(grids, table.id(), qint64(r), qint64(c));
        }
        lines << line.join(u'\t');
    }
    return lines.join(u'\n');
}

QString headerText(const ReportSelection::Header& header, const ReportTemplate& t,
                   const QHash<QUuid, ReportGrid>& grids) {
    const ReportTable* table = t.table(header.tableId);
    if (!table) {
        return {};
    }
    const std::vector<ReportDimension>& dimensions = table->dimensions(header.axis);
    if (header.index < 0 || size_t(header.index) >= dimensions.size()) {
        return {};
    }
    QStringList fields{field(dimensions[size_t(header.index)].name)};
    // A row header runs across the columns and a column header down the rows. Row header 1 in a
    // table of three columns gives four fields: its name, then the values at (1,0), (1,1) and
    // (1,2).
    const size_t across = table->dimensions(header.axis.other()).size();
    for (size_t other = 0; other < across; ++other) {
        fields << (header.axis == ReportAxis::row ? value(grids, table->id(), header.index, qint64(other))
                                                  : value(grids, table->id(), qint64(other), header.index));
    }
    return fields.join(header.axis == ReportAxis::row ? u'\t' : u'\n');
}

} // namespace

QString field(const QString& text) {
    QString safe = text;
    // Done before the single characters, so that a Windows line break becomes one space and not
    // two.
    safe.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& character : safe) {
        const char16_t code = character.unicode();
        if (code == u'\t' || code == u'\n' || code == u'\r' || code == u'\v' || code == u'\f' ||
            code == 0x0085 || code == 0x2028 || code == 0x2029) {
            character = u' ';
        }
    }
    // Only the first character is tested: "3-1" stays as it is, while "-1" becomes "'-1". Computed
    // values go through here as well as names.
    if (!safe.isEmpty() &&
        (safe.front() == u'=' || safe.front() == u'+' || safe.front() == u'-' || safe.front() == u'@')) {
        safe.prepend(u'\'');
    }
    return safe;
}

QString tsv(const ReportSelection& selection, const ReportTemplate& t,
            const QHash<QUuid, ReportGrid>& grids) {
    switch (selection.kind()) {
    case ReportSelection::Kind::cell: {
        const auto& cell = std::get<ReportSelection::Cell>(selection.value);
        return value(grids, cell.tableId, cell.row, cell.column);
    }
    case ReportSelection::Kind::header:
        return headerText(std::get<ReportSelection::Header>(selection.value), t, grids);
    case ReportSelection::Kind::tables: {
        QStringList blocks;
        for (const QUuid& id : std::get<ReportSelection::Tables>(selection.value).tableIds) {
            // An id the template lacks adds no block, so it leaves no stray empty lines between
            // the others.
            if (const ReportTable* table = t.table(id)) {
                blocks << tableBlock(*table, grids);
            }
        }
        return blocks.join(QStringLiteral("\n\n"));
    }
    case ReportSelection::Kind::freeCell:
        return {};
    }
    return {};
}

} // namespace ReportClipboardText
