/*
 * Tests how parts of a report are turned into records for the pasteboard and for drags, and how
 * those records are read back. A template yields slice payloads, which are encoded to JSON, put in
 * a QMimeData under their own type and read into an optional again. Reading ignores unknown keys
 * and accepts missing optional ones, but a malformed or oversized value makes the whole record
 * read as nothing. Drag records follow the same path and also carry a token that tells drags of
 * this run from others.
 */
#include "ReportTestSupport.h"

#include "Analytics/ReportDimensionPasteboard.h"
#include "Analytics/ReportLimits.h"
#include "Analytics/ReportSlicePasteboard.h"
#include "Shared/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace ReportTest;

namespace {

using SliceCell = ReportSlicePayload::SliceCell;

const ReportDimension sliceHome = tagButton(QStringLiteral("Home"));

// Home crossing four columns: a binding at column 1, only an override at column 3.
ReportTable crossed() {
    // Columns A and C stay without records on purpose, so the tests can tell a sparse map from one
    // entry per column.
    ReportTable t = table(QStringLiteral("T"), {sliceHome},
                          {labelButton("A"), labelButton("B"), labelButton("C"), labelButton("D")});
    t.cellBindings = {
        {sliceHome.identityKey(), t.columns[1].identityKey(), {tagButton(QStringLiteral("Shot"))}}};
    // The pair is given column first, while the binding above is given row first. The slice is
    // still expected to find the override at position 3, so the lookup must accept either order.
    t.cellValueOverrides = {{t.columns[3].identityKey(), sliceHome.identityKey(), ReportValueType::duration}};
    return t;
}

// Goes through a real QMimeData so that the type lookup is tested together with the parsing.
std::optional<ReportSlicePayload> readBytes(const QByteArray& bytes) {
    const std::unique_ptr<QMimeData> item = std::make_unique<QMimeData>();
    item->setData(ReportSlicePasteboard::type(), bytes);
    return ReportSlicePasteboard::read(item.get());
}

// The counterpart of readBytes() for drag records, which use a different type and reader.
std::optional<ReportDimensionDragPayload> readDrag(const QByteArray& bytes) {
    const std::unique_ptr<QMimeData> item = std::make_unique<QMimeData>();
    item->setData(ReportDimensionPasteboard::type(), bytes);
    return ReportDimensionPasteboard::read(item.get());
}

// Turns an edited object back into bytes, which lets a test start from a valid record and change
// single keys.
QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(ReportSlices, HeaderCellAndTableSlicesCarryDefinitionsOnly) {
    const ReportTable t = crossed();
    const ReportTemplate base = report({t});
    const auto header = base.slicePayload(t.id(), ReportAxis::row, 0);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->kind, ReportSlicePayload::Kind::row);
    EXPECT_EQ(header->dimension, sliceHome);
    // The counterparts list all four crossing columns, including those without a record, as the
    // cell keys are positions in this list.
    EXPECT_EQ(header->counterpartDimensions, t.columns);
    // Positions 0 and 2 hold nothing and get no entry. Position 3 has an override alone, so its
    // dimensions are empty.
    EXPECT_EQ(header->cells,
              (std::map<qint64, SliceCell>{{1, {{tagButton(QStringLiteral("Shot"))}, std::nullopt}},
                                           {3, {{}, ReportValueType::duration}}}));
    EXPECT_FALSE(header->table);

    const auto plain = base.slicePayload(t.id(), ReportAxis::column, 0);
    ASSERT_TRUE(plain);
    // Column A has no records, so cells is absent and not an empty map.
    EXPECT_FALSE(plain->cells);
    EXPECT_EQ(plain->counterpartDimensions, std::vector<ReportDimension>{sliceHome});
    // The columns have indices 0 to 3, so 4 is the first one out of range.
    EXPECT_FALSE(base.slicePayload(t.id(), ReportAxis::column, 4));
    EXPECT_FALSE(base.slicePayload(QUuid::createUuid(), ReportAxis::row, 0));
    const ReportTable lonely = table(QStringLiteral("L"), {sliceHome}, {}, 5, 0);
    // A table without columns gives an empty list here, which is distinct from an absent one.
    EXPECT_EQ(report({lonely}).slicePayload(lonely.id(), ReportAxis::row, 0)->counterpartDimensions,
              std::vector<ReportDimension>{});

    // The cell came from column 3 but is stored under key 0, so it can be pasted at another place
    // without knowing its origin.
    EXPECT_EQ(base.cellPayload(t.id(), 0, 3)->cells,
              (std::map<qint64, SliceCell>{{0, {{}, ReportValueType::duration}}}));
    // A cell with neither binding nor override has nothing to copy and gives no payload.
    EXPECT_FALSE(base.cellPayload(t.id(), 0, 0));
    EXPECT_FALSE(base.cellPayload(t.id(), 1, 1));

    // Tables by origin, whatever order their ids come in; equal origins keep the template's order.
    const ReportTable late = corner(8, 0);
    const ReportTable sameA = corner(4, 2);
    const ReportTable sameB = corner(4, 2);
    const ReportTemplate many = report({late, sameA, t, sameB});
    // sameA is listed twice and must come out once. sameB is listed before it, yet follows it,
    // because both have origin (4, 2) and sameA is earlier in the template.
    const auto tables = many.tablesPayload({late.id(), sameB.id(), t.id(), sameA.id(), sameA.id()});
    ASSERT_TRUE(tables);
    std::vector<QUuid> order;
    for (const ReportTable& each : tables->allTables()) {
        order.push_back(each.id());
    }
    EXPECT_EQ(order, (std::vector<QUuid>{t.id(), sameA.id(), sameB.id(), late.id()}));
    // The single table field repeats the first table of the sorted list, so a reader that knows
    // just that key still gets one.
    EXPECT_EQ(tables->table->id(), t.id());
    EXPECT_FALSE(many.tablesPayload({}));
    EXPECT_FALSE(many.tablesPayload({QUuid::createUuid()}));
}

TEST(ReportSlices, RecordsRoundTripAndReadTolerantly) {
    const ReportTable t = crossed();
    const ReportTemplate base = report({t, corner(4, 0)});
    for (const std::optional<ReportSlicePayload>& payload :
         {base.slicePayload(t.id(), ReportAxis::row, 0), base.cellPayload(t.id(), 0, 1),
          base.tablesPayload({t.id(), base.tables[1].id()})}) {
        ASSERT_TRUE(payload);
        // The payload is itself an optional, so this one comparison covers both that reading
        // succeeded and that the content is equal.
        EXPECT_EQ(readBytes(payload->encode()), payload);
    }

    QJsonObject object = QJsonDocument::fromJson(base.tablesPayload({t.id()})->encode()).object();
    object.remove(QStringLiteral("tables"));
    // An unknown key must be skipped, so that a record with additional fields stays readable.
    object.insert(QStringLiteral("later"), QJsonArray{1, 2});
    const auto onlyTable = readBytes(json(object));
    ASSERT_TRUE(onlyTable);
    // With the list gone, allTables() falls back to the single table.
    EXPECT_EQ(onlyTable->allTables(), std::vector<ReportTable>{t});
    object.remove(QStringLiteral("table"));
    // The kind is still present, so the record reads successfully and simply has no tables.
    // Without a kind it would be refused, as the next test shows.
    EXPECT_TRUE(readBytes(json(object))->allTables().empty());

    // The text goes beside the record, or alone.
    const std::unique_ptr<QMimeData> textOnly =
        ReportSlicePasteboard::mimeData(std::nullopt, QStringLiteral("1\t2"));
    EXPECT_EQ(textOnly->text(), QStringLiteral("1\t2"));
    EXPECT_FALSE(ReportSlicePasteboard::read(textOnly.get()));
    const std::unique_ptr<QMimeData> both =
        ReportSlicePasteboard::mimeData(base.cellPayload(t.id(), 0, 1), QString());
    // An empty string adds no text entry, so a paste into a text field is not offered an empty
    // text.
    EXPECT_FALSE(both->hasText());
    EXPECT_TRUE(ReportSlicePasteboard::read(both.get()));
}

// Records from the pasteboard may come from another process: anything out of shape reads as nothing.
TEST(ReportSlices, CraftedRecordsReadAsNothing) {
    const ReportTable t = crossed();
    // Starting from a record that reads well means a refusal below is due to the changed value and
    // not to the rest.
    const QJsonObject header =
        QJsonDocument::fromJson(report({t}).slicePayload(t.id(), ReportAxis::row, 0)->encode()).object();
    const QJsonObject tables =
        QJsonDocument::fromJson(report({t}).tablesPayload({t.id()})->encode()).object();
    const auto withCells = [&header](const QJsonObject& cells) {
        QJsonObject changed = header;
        changed.insert(QStringLiteral("cells"), cells);
        return json(changed);
    };
    // The object is taken by value, so inserting the bad value leaves the shared record intact for
    // the next case.
    const auto withKey = [](QJsonObject object, const char* key, const QJsonValue& value) {
        object.insert(QLatin1String(key), value);
        return json(object);
    };
    QJsonObject farTable = tables.value(QStringLiteral("table")).toObject();
    // One past the highest index allowed, the smallest value that must fail.
    farTable.insert(QStringLiteral("originRow"), double(ReportLimits::kMaxSheetIndex + 1));
    // An empty dimensions array is valid, so the cases using this cell fail because of their key.
    // Leaving the array out altogether is a fault of its own.
    const QJsonObject cell{{QStringLiteral("dimensions"), QJsonArray()}};
    QJsonArray manyRows;
    // The <= is deliberate: it appends the limit plus one rows, the first count that is too many.
    for (qsizetype i = 0; i <= ReportLimits::kMaxDimensionsPerAxis; ++i) {
        manyRows.append(sliceHome.toJson());
    }

    // The size case appends spaces, which JSON allows after a value, so the text still parses and
    // its length is the reason to refuse it. The depth case puts kMaxJsonDepth arrays inside an
    // object, one level more than that number. QUuid::toString() writes braces by default, which
    // makes the id in the braces case unacceptable.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"unknown kind", withKey(header, "kind", QStringLiteral("Row"))},
        {"missing kind", json(QJsonObject{{QStringLiteral("dimension"), sliceHome.toJson()}})},
        {"cell key not an integer", withCells({{QStringLiteral("x"), cell}})},
        {"cell key with a fraction", withCells({{QStringLiteral("1.0"), cell}})},
        {"negative cell key", withCells({{QStringLiteral("-1"), cell}})},
        {"cell key past the sheet", withCells({{QString::number(ReportLimits::kMaxSheetIndex + 1), cell}})},
        {"cell without dimensions", withCells({{QStringLiteral("0"), QJsonObject()}})},
        {"table past the sheet", withKey(tables, "table", farTable)},
        {"too many counterparts", withKey(header, "counterpartDimensions", manyRows)},
        {"dimension id with braces",
         withKey(header, "dimension",
                 QJsonObject{{QStringLiteral("kind"), QStringLiteral("custom")},
                             {QStringLiteral("name"), QStringLiteral("c")},
                             {QStringLiteral("id"), QUuid::createUuid().toString()}})},
        {"not JSON", QByteArray("{\"kind\":")},
        {"larger than a record may be", json(header).append(QByteArray(ReportLimits::kMaxPayloadBytes, ' '))},
        {"nested too deeply", QByteArray("{\"kind\":\"row\",\"x\":") +
                                  QByteArray(ReportLimits::kMaxJsonDepth, '[') +
                                  QByteArray(ReportLimits::kMaxJsonDepth, ']') + QByteArray("}")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(readBytes(c.bytes)) << c.what;
    }
    // The limit itself is accepted, so the range includes kMaxSheetIndex.
    EXPECT_TRUE(readBytes(withCells({{QString::number(ReportLimits::kMaxSheetIndex), cell}})));
    // A leading plus sign is tolerated in a key, while the fraction in 1.0 is not.
    EXPECT_TRUE(readBytes(withCells({{QStringLiteral("+2"), cell}})));
}

TEST(ReportDragRecords, PillsHeadersAndTablesRoundTrip) {
    ReportDimension dimension = tagButton(QStringLiteral("Shot"));
    // A colour is set so that the round trip also covers a field that tagButton() alone does not
    // fill in here.
    dimension.color = CodableColor{0, 1, 0, 1};
    const std::unique_ptr<QMimeData> pill =
        ReportDimensionPasteboard::write(dimension, std::nullopt, std::nullopt, std::nullopt);
    // Absent source fields are left out of the JSON and not written as null, so a pill has a
    // single key.
    EXPECT_EQ(QJsonDocument::fromJson(pill->data(ReportDimensionPasteboard::type())).object().keys(),
              QStringList{QStringLiteral("dimension")});
    EXPECT_EQ(ReportDimensionPasteboard::read(pill.get()), (ReportDimensionDragPayload{dimension}));

    const QUuid tableId = QUuid::createUuid();
    // The temporary QMimeData lives until the end of the full expression, so get() stays valid
    // while read() runs.
    const auto header = ReportDimensionPasteboard::read(
        ReportDimensionPasteboard::write(dimension, ReportAxis::column, 3, tableId).get());
    EXPECT_EQ(header, (ReportDimensionDragPayload{dimension, ReportAxis::column, 3, tableId, std::nullopt}));

    const auto moving =
        ReportDimensionPasteboard::read(ReportDimensionPasteboard::writeTableMove(tableId, "Goals").get());
    // A table move has no header to carry, so the name travels as a custom dimension and the id in
    // the last field. The source table id stays empty, which keeps it apart from a header drag.
    EXPECT_EQ(moving, (ReportDimensionDragPayload{
                          ReportDimension{ReportDimension::Kind::custom, QStringLiteral("Goals")},
                          std::nullopt, std::nullopt, std::nullopt, tableId}));

    // An explicit null counts as an absent field and the unknown key is skipped, so this reads the
    // same as a plain pill.
    QJsonObject object{{QStringLiteral("dimension"), dimension.toJson()},
                       {QStringLiteral("sourceAxis"), QJsonValue::Null},
                       {QStringLiteral("sixth"), true}};
    EXPECT_EQ(readDrag(json(object)), (ReportDimensionDragPayload{dimension}));
    // Works on a copy, so the wrong values do not add up from case to case.
    const auto with = [&object](const char* key, const QJsonValue& value) {
        QJsonObject changed = object;
        changed.insert(QLatin1String(key), value);
        return json(changed);
    };
    // The source fields are optional, but a wrong value in one is not treated as absent: the whole
    // record is refused. An index must be a whole number from 0 to kMaxSheetIndex.
    const struct {
        const char* what;
        QByteArray bytes;
    } refused[] = {
        {"no dimension", json(QJsonObject{{QStringLiteral("sourceIndex"), 1}})},
        {"index as text", with("sourceIndex", QStringLiteral("3"))},
        {"fractional index", with("sourceIndex", 1.5)},
        {"index past the sheet", with("sourceIndex", double(ReportLimits::kMaxSheetIndex + 1))},
        {"negative index", with("sourceIndex", -1)},
        {"malformed table id", with("sourceTableId", QStringLiteral("1234"))},
        {"unknown axis", with("sourceAxis", QStringLiteral("Row"))},
        {"too large", json(object).append(QByteArray(ReportLimits::kMaxPayloadBytes, ' '))},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(readDrag(c.bytes)) << c.what;
    }
    const std::unique_ptr<QMimeData> otherTypes = std::make_unique<QMimeData>();
    otherTypes->setText(QStringLiteral("Shot"));
    // Plain text alone does not make a drag record, even when it matches the name of a header.
    EXPECT_FALSE(ReportDimensionPasteboard::read(otherTypes.get()));
    EXPECT_FALSE(ReportDimensionPasteboard::read(nullptr));
}

TEST(ReportDragRecords, OnlyThisRunsDragsCarryItsToken) {
    const std::unique_ptr<QMimeData> ours = ReportDimensionPasteboard::write(
        tagButton(QStringLiteral("Shot")), std::nullopt, std::nullopt, std::nullopt);
    // write() adds the token under a type of its own, beside the record. A table move carries it
    // too, even with a null table id.
    EXPECT_TRUE(ReportDimensionPasteboard::isFromThisRun(ours.get()));
    EXPECT_TRUE(
        ReportDimensionPasteboard::isFromThisRun(ReportDimensionPasteboard::writeTableMove({}, "T").get()));

    // The same record made up elsewhere: without the token, or with another one.
    const std::unique_ptr<QMimeData> foreign = std::make_unique<QMimeData>();
    // Copying the record bytes does not bring the token along, so equal content is not enough.
    foreign->setData(ReportDimensionPasteboard::type(), ours->data(ReportDimensionPasteboard::type()));
    EXPECT_FALSE(ReportDimensionPasteboard::isFromThisRun(foreign.get()));
    // The token now exists in a form like the real one, but with another value, so the check has
    // to compare it and not just find it.
    foreign->setData(ReportDimensionPasteboard::runTokenType(),
                     QUuid::createUuid().toByteArray(QUuid::Id128));
    EXPECT_FALSE(ReportDimensionPasteboard::isFromThisRun(foreign.get()));
    EXPECT_FALSE(ReportDimensionPasteboard::isFromThisRun(nullptr));
}
