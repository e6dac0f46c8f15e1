/*
 * Checks the edits that place copied headers, cells and tables into a ReportTemplate. The edits
 * are called on const templates and answer with an optional holding a changed copy, so one base
 * can serve many cases, and an empty optional means the edit was refused. Slices are either built
 * by hand with the two helpers or taken from a template, then pasted by table id and position. The
 * later test moves and copies headers directly between addresses, where records such as bindings
 * must follow the same positional rules as a paste.
 */
#include "ReportTestSupport.h"

#include "Analytics/ReportSlicePayload.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ReportTest;

namespace {

using SliceCell = ReportSlicePayload::SliceCell;

// Shared headers, compared both by value and by identityKey(). Which headers a target already
// holds matters in these tests: a tag button present on one of its axes cannot be pasted in again.
const ReportDimension pasteGoal = tagButton(QStringLiteral("Goal"));
const ReportDimension pasteShot = tagButton(QStringLiteral("Shot"));
const ReportDimension pasteLeft = labelButton(QStringLiteral("Left"));
const ReportDimension pasteRight = labelButton(QStringLiteral("Right"));

// The keys of cells are positions along the crossing axis, not column identities. Leaving cells
// out keeps the optional empty, which stands for a header copied without records.
ReportSlicePayload rowSlice(const ReportDimension& dimension,
                            std::optional<std::map<qint64, SliceCell>> cells = {}) {
    ReportSlicePayload payload;
    payload.kind = ReportSlicePayload::Kind::row;
    payload.dimension = dimension;
    payload.cells = std::move(cells);
    return payload;
}

// The single cell sits at key 0, the key pastingCell looks for; a payload whose one entry is at
// key 1 is refused further down.
ReportSlicePayload cellSlice(SliceCell cell) {
    ReportSlicePayload payload;
    payload.kind = ReportSlicePayload::Kind::cell;
    payload.cells = std::map<qint64, SliceCell>{{0, std::move(cell)}};
    return payload;
}

} // namespace

TEST(ReportPaste, HeaderSlicesLandByPositionAndWidenTheTarget) {
    const ReportTable target = table(QStringLiteral("T"), {pasteShot}, {pasteLeft, pasteRight});
    const ReportTemplate base = report({target});

    const auto alone = base.pastingSlice(rowSlice(pasteGoal), target.id(), 1);
    ASSERT_TRUE(alone);
    // Position 1 is the slot after Shot, so the new row becomes the last of two.
    EXPECT_EQ(alone->tables[0].rows, (std::vector<ReportDimension>{pasteShot, pasteGoal}));
    EXPECT_TRUE(alone->tables[0].cellBindings.empty());
    // Positions outside the axis are clamped instead of refused: -5 puts Goal at index 0, and 99
    // puts it at index 1, behind Shot.
    EXPECT_EQ(base.pastingSlice(rowSlice(pasteGoal), target.id(), -5)->tables[0].rows[0], pasteGoal);
    EXPECT_EQ(base.pastingSlice(rowSlice(pasteGoal), target.id(), 99)->tables[0].rows[1], pasteGoal);

    // Entries at 0 and 4 on a table of two columns: three unnamed custom columns are added first.
    const auto wide = base.pastingSlice(
        rowSlice(pasteGoal, std::map<qint64, SliceCell>{{4, {{pasteShot}, ReportValueType::duration}},
                                                        {0, {{pasteLeft}, {}}}}),
        target.id(), 0);
    ASSERT_TRUE(wide);
    const ReportTable& t = wide->tables[0];
    // The highest key is 4, so the table needs 4 + 1 = 5 columns.
    ASSERT_EQ(t.columns.size(), 5u);
    // Starts at 2 because columns 0 and 1 are the target's own Left and Right.
    for (size_t c = 2; c < 5; ++c) {
        EXPECT_EQ(t.columns[c].kind, ReportDimension::Kind::custom);
        EXPECT_EQ(t.columns[c].name, QString());
    }
    // Unnamed columns must still differ in id, since records find their column by identity key and
    // would otherwise match several.
    EXPECT_NE(t.columns[2].id, t.columns[3].id);
    // Applied in key order, so the stored order of the records is always the same.
    ASSERT_EQ(t.cellBindings.size(), 2u);
    // Key 0 was listed second above, yet its binding is stored first because the std::map iterates
    // by ascending key.
    EXPECT_EQ(t.cellBindings[0].colKey, pasteLeft.identityKey());
    EXPECT_EQ(t.cellBindings[1].colKey, t.columns[4].identityKey());
    // Both entries gave a binding, but the one at key 0 has no value type and so adds no override.
    EXPECT_EQ(t.cellValueOverrides,
              (std::vector<ReportCellValueOverride>{
                  {pasteGoal.identityKey(), t.columns[4].identityKey(), ReportValueType::duration}}));

    // A custom header pasted back becomes a new header; a tag button the table holds is refused.
    const ReportDimension custom = ReportDimension::custom(QStringLiteral("Set"));
    const ReportTable withCustom = table(QStringLiteral("C"), {custom}, {});
    const auto again = report({withCustom}).pastingSlice(rowSlice(custom), withCustom.id(), 1);
    ASSERT_TRUE(again);
    // Two custom headers named Set may share a table because the pasted one gets its own identity.
    // Keeping the old id would make records of the two rows indistinguishable.
    EXPECT_NE(again->tables[0].rows[0].identityKey(), again->tables[0].rows[1].identityKey());
    EXPECT_FALSE(base.pastingSlice(rowSlice(pasteShot), target.id(), 0));
    // Shot is a row of the target and is now offered as a column, so the duplicate check has to
    // look at both axes.
    ReportSlicePayload column = rowSlice(pasteShot);
    column.kind = ReportSlicePayload::Kind::column;
    EXPECT_FALSE(base.pastingSlice(column, target.id(), 0)); // on either axis
    // A cell slice carries no header to insert, so the header paste turns it down.
    EXPECT_FALSE(base.pastingSlice(cellSlice({{pasteGoal}, {}}), target.id(), 0));

    // An entry that cannot be bound at the target is pasted without that dimension.
    const ReportTable totals = table(QStringLiteral("Tot"), {pasteShot}, {placedTotal(), pasteLeft});
    const auto skipped = report({totals}).pastingSlice(
        rowSlice(pasteGoal, std::map<qint64, SliceCell>{{0, {{pasteRight}, ReportValueType::duration}}}),
        totals.id(), 1);
    ASSERT_TRUE(skipped);
    // Key 0 falls on the placed total, which takes no binding. The value type from the same entry
    // is still applied, so one override remains.
    EXPECT_TRUE(skipped->tables[0].cellBindings.empty());
    EXPECT_EQ(skipped->tables[0].cellValueOverrides.size(), 1u);
    // With the binding impossible at the total, nothing is left to apply and the paste is refused.
    // The next call brings a value type, which is enough by itself.
    EXPECT_FALSE(report({totals}).pastingCell(cellSlice({{pasteRight}, {}}), totals.id(), 0, 0));
    EXPECT_TRUE(report({totals}).pastingCell(cellSlice({{}, ReportValueType::duration}), totals.id(), 0, 0));
}

TEST(ReportPaste, NewTablesKeepTheirLayoutAndGetNewIdentities) {
    ReportTable first =
        table(QStringLiteral("A"), {ReportDimension::custom(QStringLiteral("c"))}, {pasteLeft}, 2, 5);
    // The binding is keyed by a custom row, whose identity depends on its id. That makes it the
    // case where a record could lose its header when ids are renewed.
    first.cellBindings = {{first.rows[0].identityKey(), pasteLeft.identityKey(), {pasteGoal}}};
    const ReportTable second = table(QStringLiteral("B"), {pasteShot}, {}, 10, 1);
    ReportSlicePayload tables;
    tables.kind = ReportSlicePayload::Kind::table;
    tables.tables = std::vector<ReportTable>{first, second};
    // Both fields are filled: tables is the list that gets pasted, and table is the fallback used
    // once the list is reset below.
    tables.table = first;

    const auto pasted = report({}).pastingSliceAsNewTable(tables, 0, 0);
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->tables.size(), 2u);
    // The group keeps its layout relative to its top left corner. The smallest origin row is 2 and
    // the smallest column is 1, so (2, 5) becomes (0, 4) and (10, 1) becomes (8, 0). The sizes
    // count the header row and column: one row and one column give 2 by 2.
    EXPECT_EQ(pasted->tables[0].frame(), (SheetRect{0, 4, 2, 2}));
    EXPECT_EQ(pasted->tables[1].frame(), (SheetRect{8, 0, 2, 1}));
    EXPECT_NE(pasted->tables[0].id(), first.id());
    // The record must name the row as it is after the paste; a key left over from the source would
    // bind to no header of the new table.
    EXPECT_EQ(pasted->tables[0].cellBindings[0].rowKey, pasted->tables[0].rows[0].identityKey());
    // Pasting again keeps names unique and refuses a place too close to what is there.
    const auto twice = pasted->pastingSliceAsNewTable(tables, 12, 0);
    ASSERT_TRUE(twice);
    // Index 2 is right because pasted tables are appended after the two that were there.
    EXPECT_EQ(twice->tables[2].name, QStringLiteral("A 2"));
    // Origin (1, 0) would put the first table at (1, 4), on top of the one covering rows 0 and 1
    // there. One table without room refuses the whole group.
    EXPECT_FALSE(pasted->pastingSliceAsNewTable(tables, 1, 0));

    tables.tables.reset();
    EXPECT_EQ(report({}).pastingSliceAsNewTable(tables, 0, 0)->tables.size(), 1u);
    tables.table.reset();
    EXPECT_FALSE(report({}).pastingSliceAsNewTable(tables, 0, 0));
    EXPECT_FALSE(report({}).pastingSliceAsNewTable(cellSlice({{pasteGoal}, {}}), 0, 0));
    // Unlike a header position, a sheet origin is not clamped: a negative row is refused.
    EXPECT_FALSE(report({}).pastingSliceAsNewTable(rowSlice(pasteGoal), -1, 0));
    // At the largest qint64 even adding the height of the table would overflow, so the limit has
    // to be tested without relying on that sum.
    EXPECT_FALSE(
        report({}).pastingSliceAsNewTable(rowSlice(pasteGoal), std::numeric_limits<qint64>::max(), 0));

    // A header: its counterpart comes along; an empty name takes the default table name.
    ReportSlicePayload header =
        rowSlice(pasteGoal, std::map<qint64, SliceCell>{{1, {{pasteShot}, {}}}, {5, {{pasteShot}, {}}}});
    // These become the columns of the new table, so cell key 1 means Right and key 5 has no column
    // to land on.
    header.counterpartDimensions = std::vector<ReportDimension>{pasteLeft, pasteRight};
    const ReportTemplate existing = report({table(QStringLiteral("Goal"), {}, {})});
    const auto fromHeader = existing.pastingSliceAsNewTable(header, 2, 0);
    ASSERT_TRUE(fromHeader);
    const ReportTable& made = fromHeader->tables[1];
    // The existing table is already called Goal, so the name taken from the header gets a number.
    EXPECT_EQ(made.name, QStringLiteral("Goal 2"));
    // One row and two columns plus the header lines make 2 rows by 3 columns.
    EXPECT_EQ(made.frame(), (SheetRect{2, 0, 2, 3}));
    ASSERT_EQ(made.cellBindings.size(), 1u); // the entry past the counterpart is dropped
    EXPECT_EQ(made.cellBindings[0].colKey, pasteRight.identityKey());
    header.dimension = ReportDimension::custom(QString());
    // The existing table is called Goal, so the 2 here does not come from a clash with a table
    // named Table.
    EXPECT_EQ(existing.pastingSliceAsNewTable(header, 2, 0)->tables[1].name, QStringLiteral("Table 2"));
}

TEST(ReportPaste, CellsMergeAndRefuseWhenNothingChanges) {
    ReportTable t = table(QStringLiteral("T"), {pasteShot}, {pasteLeft, pasteRight});
    t.cellBindings = {{pasteShot.identityKey(), pasteLeft.identityKey(), {pasteGoal}}};
    const ReportTemplate base = report({t});
    // Dereferencing is fine because cell (0, 0) has a binding; cellPayload gives an empty optional
    // for a cell without records.
    const ReportSlicePayload copied = *base.cellPayload(t.id(), 0, 0);
    EXPECT_FALSE(base.pastingCell(copied, t.id(), 0, 0)); // onto itself: nothing new

    const auto merged = base.pastingCell(
        cellSlice({{pasteGoal, tagButton(QStringLiteral("Save"))}, ReportValueType::duration}), t.id(), 0, 0);
    ASSERT_TRUE(merged);
    // Goal is already bound and Save is new, so the union has two dimensions, not three.
    EXPECT_EQ(merged->tables[0].cellBindings[0].dimensions.size(), 2u);
    EXPECT_EQ(merged->tables[0].cellValueOverrides.size(), 1u);
    // The same payload that changed nothing at (0, 0) is accepted at (0, 1), where no binding
    // exists yet.
    EXPECT_TRUE(base.pastingCell(copied, t.id(), 0, 1));

    ReportSlicePayload noZero = copied;
    noZero.cells = std::map<qint64, SliceCell>{{1, {{pasteGoal}, {}}}};
    EXPECT_FALSE(base.pastingCell(noZero, t.id(), 0, 1));
    // The table has one row, so row 1 is out of range; a cell paste does not widen the table as a
    // header paste does.
    EXPECT_FALSE(base.pastingCell(copied, t.id(), 1, 0));
    EXPECT_FALSE(base.pastingCell(rowSlice(pasteGoal), t.id(), 0, 1));
}

TEST(ReportHeaderMoves, ReorderTransferCopyAndExtract) {
    // The one record crosses Shot with Right, at position 1 of the columns. That position decides
    // where it lands in another table.
    ReportTable source =
        table(QStringLiteral("S"), {pasteShot, pasteGoal, placedTotal()}, {pasteLeft, pasteRight});
    source.cellBindings = {
        {pasteShot.identityKey(), pasteRight.identityKey(), {tagButton(QStringLiteral("Save"))}}};
    const ReportTable other =
        table(QStringLiteral("O"), {tagButton(QStringLiteral("Pass"))}, {pasteLeft}, 6, 0);
    const ReportTemplate base = report({source, other});
    const auto address = [](const ReportTable& t, ReportAxis axis, qint64 index) {
        return ReportHeaderAddress{t.id(), axis, index};
    };

    // Reordering: onto its own slot or the next one changes nothing; past the end means last; a
    // negative slot means first.
    const struct {
        qint64 from;
        // A slot in the list as it stands before the header is taken out. Moving 0 to 2 puts Shot
        // before Total, giving Goal, Shot, Total; slots 0 and 1 both leave Shot where it was. A
        // source index of 3 is past the three rows and is refused.
        qint64 to;
        std::optional<std::vector<QString>> names;
    } reorders[] = {
        {0, 0, std::nullopt},
        {0, 1, std::nullopt},
        {0, 2, std::vector<QString>{"Goal", "Shot", "Total"}},
        {0, 99, std::vector<QString>{"Goal", "Total", "Shot"}},
        {2, -4, std::vector<QString>{"Total", "Shot", "Goal"}},
        {3, 0, std::nullopt},
    };
    for (const auto& c : reorders) {
        const auto moved = base.movingDimension(address(source, ReportAxis::row, c.from),
                                                address(source, ReportAxis::row, c.to));
        ASSERT_EQ(moved.has_value(), c.names.has_value()) << c.from << "->" << c.to;
        if (moved) {
            std::vector<QString> names;
            for (const ReportDimension& row : moved->tables[0].rows) {
                names.push_back(row.name);
            }
            EXPECT_EQ(names, *c.names);
            // Records refer to headers by identity, so a new order must leave them as they are.
            EXPECT_EQ(moved->tables[0].cellBindings, source.cellBindings);
        }
    }

    // To another table: the header leaves with its records, which land there by position.
    const auto transferred =
        base.movingDimension(address(source, ReportAxis::row, 0), address(other, ReportAxis::row, 1));
    ASSERT_TRUE(transferred);
    EXPECT_TRUE(transferred->tables[0].cellBindings.empty());
    EXPECT_EQ(transferred->tables[0].rows.size(), 2u);
    EXPECT_EQ(transferred->tables[1].rows[1], pasteShot);
    ASSERT_EQ(transferred->tables[1].columns.size(), 2u); // widened for the entry at position 1
    // The record was bound to Right in the source, but here it names the second column of the
    // target, as the position counts and not the header.
    EXPECT_EQ(transferred->tables[1].cellBindings[0].colKey, transferred->tables[1].columns[1].identityKey());
    // To the other axis of its own table: a transfer, not a reorder.
    const auto turned =
        base.movingDimension(address(source, ReportAxis::row, 1), address(source, ReportAxis::column, 2));
    ASSERT_TRUE(turned);
    // Goal can join the columns because it leaves the rows in the same edit; a plain paste would
    // refuse a tag button the table still holds.
    EXPECT_EQ(turned->tables[0].columns.back(), pasteGoal);

    // The source already has Left among its columns, so copying it in as a row is refused for
    // label buttons too.
    EXPECT_FALSE(
        base.copyingDimension(address(other, ReportAxis::column, 0), address(source, ReportAxis::row, 0)));
    const auto copied =
        base.copyingDimension(address(source, ReportAxis::row, 1), address(other, ReportAxis::row, 0));
    ASSERT_TRUE(copied);
    // A copy leaves the source equal to what it was, records included, whereas a move takes them
    // along.
    EXPECT_EQ(copied->tables[0], source);
    EXPECT_EQ(copied->tables[1].rows[0], pasteGoal);

    // The last argument says whether the source keeps its header: with true table 0 is unchanged,
    // with false its record goes too. In both cases the new table is appended.
    const auto kept = base.extractingDimensionToNewTable(address(source, ReportAxis::row, 0), 10, 0, true);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->tables[0], source);
    EXPECT_EQ(kept->tables[2].rows, std::vector<ReportDimension>{pasteShot});
    EXPECT_EQ(kept->tables[2].cellBindings.size(), 1u);
    const auto extracted =
        base.extractingDimensionToNewTable(address(source, ReportAxis::row, 0), 10, 0, false);
    ASSERT_TRUE(extracted);
    EXPECT_TRUE(extracted->tables[0].cellBindings.empty());

    EXPECT_EQ(base.copyingTable(other.id(), 10, 0)->tables.size(), 3u);
    // The source covers rows 6 to 7 and columns 0 to 1. A copy at (7, 2) would not overlap it but
    // would touch column 1, and a free cell is required between tables.
    EXPECT_FALSE(base.copyingTable(other.id(), 7, 2)); // within one cell of the source
    EXPECT_FALSE(base.copyingTable(QUuid::createUuid(), 10, 0));
}
