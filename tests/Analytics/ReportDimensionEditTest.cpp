/*
 * Runs edits on the rows and columns of a report table and checks the template each edit gives
 * back. An edit leaves its source template alone and returns an optional: a new template, or
 * nothing when the edit is refused. The tests share one small table, so most of them edit header 0
 * or 1 and then look at the headers, the cell bindings and the value overrides together. Bindings
 * and overrides refer to headers by identity key, so an edit that changes a key must carry those
 * records along, and one that removes a header must drop them.
 */
#include "ReportTestSupport.h"

#include <gtest/gtest.h>

using namespace ReportTest;

namespace {

const QString goalName = QStringLiteral("Goal");

// A table of rows Goal and Home (label) by columns Shots and Total, with a binding and an override
// on (Goal, Shots) and a binding on (Home, Shots).
struct DimensionFixture {
    DimensionFixture() {
        ReportTable t = table(QStringLiteral("T"), {tagButton(goalName), labelButton(QStringLiteral("Home"))},
                              {tagButton(QStringLiteral("Shots")), placedTotal()});
        // A binding holds a row key, a column key and the dimensions bound to the cell. The second
        // one sits on row Home but contains the Goal button, which lets the tests tell a record's
        // keys from its content.
        t.cellBindings = {
            {goalKey(), shotsKey(), {labelButton(QStringLiteral("Left"))}},
            {labelButton(QStringLiteral("Home")).identityKey(), shotsKey(), {tagButton(goalName)}}};
        // The column's key comes first here, the reverse of the bindings. Edits therefore have to
        // look for a header's key in both positions of an override.
        t.cellValueOverrides = {{shotsKey(), goalKey(), ReportValueType::duration}};
        reportTemplate = report({t});
        id = t.id();
    }
    static QString goalKey() { return tagButton(goalName).identityKey(); }
    static QString shotsKey() { return tagButton(QStringLiteral("Shots")).identityKey(); }
    // The result refers into the optional passed in, which must hold a value and outlive the
    // reference.
    const ReportTable& only(const std::optional<ReportTemplate>& edited) const {
        return edited->tables.front();
    }

    ReportTemplate reportTemplate = report({});
    QUuid id;
};

} // namespace

TEST(ReportDimensionEdits, AdmissionAddingAndRemoving) {
    const DimensionFixture f;
    const ReportTable& t = f.reportTemplate.tables.front();
    // Identity includes the kind: the tag button Goal is already a row, so a second one is refused
    // even as a column, while a label button or custom header called Goal gets in. The fixture's
    // only total is a column, which leaves room for one among the rows.
    const struct {
        ReportDimension dimension;
        ReportAxis axis;
        bool admitted;
    } cases[] = {
        {tagButton(goalName), ReportAxis::column, false}, // once per table, across both axes
        {labelButton(goalName), ReportAxis::column, true},
        {placedTotal(), ReportAxis::column, false}, // one total per axis
        {ReportDimension::total(), ReportAxis::row, true},
        {ReportDimension::custom(goalName), ReportAxis::row, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.canAdmit(c.dimension, c.axis), c.admitted) << c.dimension.identityKey().toStdString();
    }

    // Each placed total has its own id; a position past the end appends, a negative one inserts first.
    const auto withTotal =
        f.reportTemplate.addingDimension(ReportDimension::total(), f.id, ReportAxis::row, 99);
    ASSERT_TRUE(withTotal);
    const ReportDimension placed = f.only(withTotal).rows.back();
    EXPECT_EQ(placed.kind, ReportDimension::Kind::total);
    ASSERT_TRUE(placed.id);
    // Column 1 is the fixture's own total. With equal keys, records on the row total and on the
    // column total could not be told apart.
    EXPECT_NE(placed.identityKey(), t.columns[1].identityKey());
    const auto first = f.reportTemplate.addingDimension(labelButton(goalName), f.id, ReportAxis::row, -3);
    EXPECT_EQ(f.only(first).rows.front(), labelButton(goalName));
    EXPECT_FALSE(f.reportTemplate.addingDimension(tagButton(goalName), f.id, ReportAxis::column, 0));
    // This label button was accepted just above, so the unknown table id is the only ground for
    // refusal.
    EXPECT_FALSE(
        f.reportTemplate.addingDimension(labelButton(goalName), QUuid::createUuid(), ReportAxis::row, 0));

    // Removing a header drops exactly the records that name it.
    const auto removed = f.reportTemplate.removingDimension(f.id, ReportAxis::row, 0);
    ASSERT_TRUE(removed);
    EXPECT_EQ(f.only(removed).cellBindings, std::vector<ReportCellBinding>{t.cellBindings[1]});
    EXPECT_TRUE(f.only(removed).cellValueOverrides.empty());
    // Adding accepts positions outside the list, but removing does not: with two rows, index 2 is
    // already refused.
    EXPECT_FALSE(f.reportTemplate.removingDimension(f.id, ReportAxis::row, 2));
    EXPECT_FALSE(f.reportTemplate.removingDimension(f.id, ReportAxis::row, -1));
}

TEST(ReportDimensionEdits, ReplacingMovesTheCellRecords) {
    const DimensionFixture f;
    ReportDimension shot = tagButton(QStringLiteral("Shot"));
    const auto replaced = f.reportTemplate.replacingDimension(f.id, ReportAxis::row, 0, shot);
    ASSERT_TRUE(replaced);
    const ReportTable& t = f.only(replaced);
    EXPECT_EQ(t.rows[0], shot);
    EXPECT_EQ(t.cellBindings[0].rowKey, shot.identityKey());
    EXPECT_EQ(t.cellValueOverrides[0].colKey, shot.identityKey()); // stored swapped, re-keyed in place

    // Colour is not part of the identity key, so this counts as the same header and replacing it
    // is refused.
    ReportDimension sameKey = tagButton(goalName);
    sameKey.color = CodableColor{1, 0, 0, 1};
    EXPECT_FALSE(f.reportTemplate.replacingDimension(f.id, ReportAxis::row, 0, sameKey));
    // Shots is already a column, and a replacement must respect the rule of one use per table
    // across both axes.
    EXPECT_FALSE(
        f.reportTemplate.replacingDimension(f.id, ReportAxis::row, 1, tagButton(QStringLiteral("Shots"))));
    // Column 1 already holds a total, so turning column 0 into another would give the axis two.
    EXPECT_FALSE(f.reportTemplate.replacingDimension(f.id, ReportAxis::column, 0, ReportDimension::total()));
    EXPECT_FALSE(f.reportTemplate.replacingDimension(f.id, ReportAxis::row, 5, shot));
}

TEST(ReportDimensionEdits, RenamingKeepsFormerNamesAndRecords) {
    const DimensionFixture f;
    const auto renamed =
        f.reportTemplate.renamingDimension(f.id, ReportAxis::row, 0, QStringLiteral("Goals"));
    ASSERT_TRUE(renamed);
    const ReportDimension& goals = f.only(renamed).rows[0];
    EXPECT_EQ(goals.name, QStringLiteral("Goals"));
    EXPECT_EQ(goals.aliases, std::vector<QString>{goalName});
    EXPECT_EQ(f.only(renamed).cellBindings[0].rowKey, QStringLiteral("tagButton:Goals"));
    // Aliases hold former names but not the current one. Goal to Goals gives the list {Goal};
    // going back to Goal takes that entry out and leaves {Goals}.
    const auto back = renamed->renamingDimension(f.id, ReportAxis::row, 0, goalName);
    EXPECT_EQ(f.only(back).rows[0].aliases, std::vector<QString>{QStringLiteral("Goals")});

    // In order: an empty name, the unchanged name, a name already taken, a total, which cannot be
    // renamed, and an index past the last row.
    const struct {
        ReportAxis axis;
        qint64 at;
        QString to;
    } refused[] = {
        {ReportAxis::row, 0, QString()},
        {ReportAxis::row, 0, goalName},
        {ReportAxis::column, 0, goalName}, // the table holds a tag button of that name
        {ReportAxis::column, 1, QStringLiteral("Sum")},
        {ReportAxis::row, 2, QStringLiteral("X")},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(f.reportTemplate.renamingDimension(f.id, c.axis, c.at, c.to)) << c.to.toStdString();
    }

    // A custom header takes any name; without an id its name is its key, and the records follow it.
    ReportDimension named = ReportDimension::custom(QStringLiteral("Set"));
    // The id has to go before the header is copied into the table and before its key is taken for
    // the records, or they would not be keyed by the name.
    named.id.reset();
    ReportTable t = table(QStringLiteral("C"), {named, ReportDimension::custom(QStringLiteral("Other"))},
                          {tagButton(QStringLiteral("Shots"))});
    t.cellBindings = {{named.identityKey(), DimensionFixture::shotsKey(), {tagButton(goalName)}}};
    t.cellValueOverrides = {{DimensionFixture::shotsKey(), named.identityKey(), ReportValueType::duration}};
    const ReportTemplate customs = report({t});
    const auto rekeyed = customs.renamingDimension(t.id(), ReportAxis::row, 0, QStringLiteral("Set pieces"));
    ASSERT_TRUE(rekeyed);
    EXPECT_EQ(rekeyed->tables[0].cellBindings[0].rowKey, QStringLiteral("custom:Set pieces"));
    EXPECT_EQ(rekeyed->tables[0].cellValueOverrides[0].colKey, QStringLiteral("custom:Set pieces"));
    // An empty name is fine for a custom header, whereas the tag button above refused it.
    const auto emptied = customs.renamingDimension(t.id(), ReportAxis::row, 1, QString());
    ASSERT_TRUE(emptied);
    EXPECT_EQ(emptied->tables[0].rows[1].name, QString());
}

TEST(ReportDimensionEdits, ColourValueTypeAndCustomHeaders) {
    const DimensionFixture f;
    const CodableColor red{1, 0, 0, 1};
    const auto coloured = f.reportTemplate.settingDimensionColor(f.id, ReportAxis::column, 0, red);
    EXPECT_EQ(f.only(coloured).columns[0].color, red);
    // Passing no colour clears the one set before.
    EXPECT_FALSE(
        f.only(coloured->settingDimensionColor(f.id, ReportAxis::column, 0, std::nullopt)).columns[0].color);
    const auto typed =
        f.reportTemplate.settingDimensionValueType(f.id, ReportAxis::row, 1, ReportValueType::duration);
    EXPECT_EQ(f.only(typed).rows[1].valueType, ReportValueType::duration);
    // The fixture sets no value type on this row, yet clearing it still returns a template. Having
    // nothing to change is no reason for refusal here, unlike in renaming.
    EXPECT_TRUE(f.reportTemplate.settingDimensionValueType(f.id, ReportAxis::row, 1, std::nullopt));
    EXPECT_FALSE(f.reportTemplate.settingDimensionColor(f.id, ReportAxis::row, 2, red));

    const auto custom = f.reportTemplate.addingCustomDimension(f.id, ReportAxis::column, QString());
    ASSERT_TRUE(custom);
    EXPECT_EQ(f.only(custom).columns.back().kind, ReportDimension::Kind::custom);
    EXPECT_EQ(f.only(custom).columns.back().name, QString());
    EXPECT_FALSE(f.reportTemplate.addingCustomDimension(QUuid::createUuid(), ReportAxis::column, QString()));
}

TEST(ReportDimensionEdits, CounterpartBindingBesideACell) {
    const DimensionFixture f;
    const ReportDimension save = tagButton(QStringLiteral("Save"));
    // Giving a row index and no column asks for a new column beside that row. It goes after the
    // existing two, the total included, takes its name from the dimension, and its cell in row 0
    // is bound to that dimension.
    const auto beside = f.reportTemplate.addingCounterpartBinding(f.id, 0, std::nullopt, save);
    ASSERT_TRUE(beside);
    const ReportTable& t = f.only(beside);
    ASSERT_EQ(t.columns.size(), 3u);
    EXPECT_EQ(t.columns[2].kind, ReportDimension::Kind::custom);
    EXPECT_EQ(t.columns[2].name, QStringLiteral("Save"));
    ASSERT_TRUE(t.binding(t.rows[0].identityKey(), t.columns[2].identityKey()));
    EXPECT_EQ(t.binding(t.rows[0].identityKey(), t.columns[2].identityKey())->dimensions,
              std::vector<ReportDimension>{save});

    // A total adds a total on the other axis, unless there is one already.
    const auto totalRow =
        f.reportTemplate.addingCounterpartBinding(f.id, std::nullopt, 0, ReportDimension::total());
    EXPECT_EQ(f.only(totalRow).rows.back().kind, ReportDimension::Kind::total);
    // A row index would put the new total among the columns, where the fixture already has one.
    EXPECT_FALSE(f.reportTemplate.addingCounterpartBinding(f.id, 0, std::nullopt, ReportDimension::total()));
    // Exactly one of the two indexes must be given, it must lie within its axis, and the header it
    // points to must not be a total.
    const struct {
        std::optional<qint64> row;
        std::optional<qint64> column;
    } refused[] = {
        {0, 0}, {std::nullopt, std::nullopt}, {2, std::nullopt}, {std::nullopt, 1} /* a total header */};
    for (const auto& c : refused) {
        EXPECT_FALSE(f.reportTemplate.addingCounterpartBinding(f.id, c.row, c.column, save));
    }

    // An unnamed custom row takes the name first; custom dimensions may be bound this way.
    const ReportTable unnamed = table(QStringLiteral("U"), {ReportDimension::custom(QString())}, {});
    const auto named = report({unnamed}).addingCounterpartBinding(
        unnamed.id(), 0, std::nullopt, ReportDimension::custom(QStringLiteral("Mine")));
    ASSERT_TRUE(named);
    // The name goes to the row that had none, so the column made for the binding stays unnamed.
    EXPECT_EQ(named->tables[0].rows[0].name, QStringLiteral("Mine"));
    EXPECT_EQ(named->tables[0].columns[0].name, QString());
}

TEST(ReportDimensionEdits, AliasesReachEveryTableAndBinding) {
    const DimensionFixture f;
    ReportTemplate two = f.reportTemplate;
    // The same Goal button now occurs as a row in two tables and inside a binding of the first,
    // three places one alias edit has to reach.
    two.tables.push_back(table(QStringLiteral("Other"), {tagButton(goalName)}, {}, 5, 0));
    const auto added = two.addingAlias(ReportDimension::Kind::tagButton, goalName, QStringLiteral("Scored"));
    ASSERT_TRUE(added);
    const std::vector<QString> scored{QStringLiteral("Scored")};
    EXPECT_EQ(added->tables[0].rows[0].aliases, scored);
    EXPECT_EQ(added->tables[0].cellBindings[1].dimensions[0].aliases, scored);
    EXPECT_EQ(added->tables[1].rows[0].aliases, scored);
    EXPECT_FALSE(added->tables[0].rows[1].aliases); // a label button of another name
    EXPECT_EQ(added->tables[0].cellBindings[0].rowKey, DimensionFixture::goalKey()); // keys ignore aliases

    // An alias edit that would change nothing is refused: one already present, the button's own
    // name, an empty one, or removal of one that is not there.
    EXPECT_FALSE(added->addingAlias(ReportDimension::Kind::tagButton, goalName, QStringLiteral("Scored")));
    EXPECT_FALSE(two.addingAlias(ReportDimension::Kind::tagButton, goalName, goalName));
    EXPECT_FALSE(two.addingAlias(ReportDimension::Kind::tagButton, goalName, QString()));
    EXPECT_FALSE(two.removingAlias(ReportDimension::Kind::tagButton, goalName, QStringLiteral("Scored")));
    const auto removed =
        added->removingAlias(ReportDimension::Kind::tagButton, goalName, QStringLiteral("Scored"));
    ASSERT_TRUE(removed);
    EXPECT_FALSE(removed->tables[1].rows[0].aliases); // absent again, not an empty list
}
