/*
 * Checks how report templates are written to JSON and read back. A template that uses every field
 * is encoded and parsed into a JSON object, which the tests change before decoding it again.
 * Besides the list of tables, the top level repeats the rows, columns and cell records of the
 * first table, and a reader falls back on these when there is no list. Decoding either returns a
 * complete template or throws one kind of error, and it enforces limits on size, nesting, table
 * count and origins.
 */
#include "ReportTestSupport.h"

#include "Analytics/ReportLimits.h"
#include "Shared/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <functional>

using namespace ReportTest;

namespace {

// A template that uses every field: two tables, every optional dimension field, bindings and
// overrides, dates with milliseconds.
ReportTemplate richTemplate() {
    ReportDimension goal = tagButton(QStringLiteral("Goal"));
    goal.valueType = ReportValueType::duration;
    goal.color = CodableColor{0.25, 0.5, 1, 0.75};
    goal.aliases = std::vector<QString>{QStringLiteral("Goals")};
    ReportDimension left = labelButton(QStringLiteral("Left"));
    left.aliases = std::vector<QString>{}; // an empty list differs from none
    const ReportDimension custom = ReportDimension::custom(QStringLiteral("Set pieces"));
    ReportTable first = table(QStringLiteral("First"), {goal, custom}, {left, placedTotal()}, 0, 0);
    // The records use the keys of the very headers placed in the table above; a second custom
    // header of the same name need not have the same key.
    first.cellBindings.push_back(
        {custom.identityKey(), left.identityKey(), {tagButton(QStringLiteral("Shot"))}});
    first.cellValueOverrides.push_back({goal.identityKey(), left.identityKey(), ReportValueType::count});
    ReportTable second = table(QStringLiteral("Second"), {labelButton(QStringLiteral("Right"))}, {}, 5, 0);
    const QDateTime created =
        QDateTime::fromString(QStringLiteral("2024-03-01T10:00:00.789Z"), Qt::ISODateWithMs);
    return ReportTemplate(QUuid::createUuid(), QStringLiteral("Match report"), {first, second},
                          ReportValueType::duration, created, created.addSecs(3600));
}

// Goes through the encoded bytes, so the tests see what would be stored.
QJsonObject objectOf(const ReportTemplate& reportTemplate) {
    return QJsonDocument::fromJson(reportTemplate.encode()).object();
}

// Turns the object back into bytes, so that changed JSON takes the same path as stored data, size
// limit included.
ReportTemplate decoded(const QJsonObject& object) {
    return ReportTemplate::decode(QJsonDocument(object).toJson(), ReportLimits::kMaxLibraryFileBytes);
}

QJsonObject firstTable(const QJsonObject& object) {
    return object.value(QStringLiteral("tables")).toArray().at(0).toObject();
}

// Qt's JSON containers hand out copies. The changed table must be put back into the array and the
// array into the object, or the change is lost. The object comes in by value, so the caller's
// stays as it was.
QJsonObject withFirstTable(QJsonObject object, const std::function<void(QJsonObject&)>& change) {
    QJsonArray tables = object.value(QStringLiteral("tables")).toArray();
    QJsonObject table = tables.at(0).toObject();
    change(table);
    tables[0] = table;
    object[QStringLiteral("tables")] = tables;
    return object;
}

} // namespace

TEST(ReportTemplateJson, RoundTripsEveryFieldWithTheFirstTableMirrored) {
    const ReportTemplate original = richTemplate();
    // The dates were given with 789 milliseconds. They are cut when the template is made, not when
    // it is written; otherwise the round trip below could not compare equal.
    EXPECT_EQ(original.createdAt().time().msec(), 0); // whole seconds, as the library stores them
    const QJsonObject object = objectOf(original);
    EXPECT_EQ(decoded(object), original);

    const QJsonObject mirror = firstTable(object);
    for (const char* key : {"rows", "columns", "cellBindings", "cellValueOverrides"}) {
        EXPECT_EQ(object.value(QLatin1String(key)), mirror.value(QLatin1String(key))) << key;
    }
    EXPECT_EQ(object.value(QStringLiteral("createdAt")).toString(), QStringLiteral("2024-03-01T10:00:00Z"));
    // The total is written with its two keys and its id only; absent fields leave their keys out.
    const QJsonObject total = mirror.value(QStringLiteral("columns")).toArray().at(1).toObject();
    // QJsonObject keeps its keys sorted, so this order says nothing about the order of writing.
    EXPECT_EQ(total.keys(), (QStringList{"id", "kind", "name"}));
    const QJsonObject left = mirror.value(QStringLiteral("columns")).toArray().at(0).toObject();
    // An empty alias list is written as an empty array, which keeps it distinct from a missing one
    // when read back.
    EXPECT_EQ(left.value(QStringLiteral("aliases")), QJsonArray());

    const ReportTemplate empty = ReportTemplate::make(QStringLiteral("Empty"));
    const QJsonObject emptyObject = objectOf(empty);
    // With no table to mirror, the top-level lists are still written, as empty arrays.
    EXPECT_EQ(emptyObject.value(QStringLiteral("rows")), QJsonArray());
    EXPECT_EQ(emptyObject.value(QStringLiteral("cellValueOverrides")), QJsonArray());
    EXPECT_EQ(decoded(emptyObject), empty);
}

TEST(ReportTemplateJson, OlderSingleTableFormBecomesOneTable) {
    QJsonObject object = objectOf(richTemplate());
    // Without the list of tables, the reader has only the top-level rows and columns to build
    // from. One record list is removed and the other set to null, and both must read as empty.
    object.remove(QStringLiteral("tables"));
    object.remove(QStringLiteral("cellBindings"));
    object.insert(QStringLiteral("cellValueOverrides"), QJsonValue::Null);

    const ReportTemplate first = decoded(object);
    ASSERT_EQ(first.tables.size(), 1u);
    const ReportTable& only = first.tables.front();
    EXPECT_EQ(only.name, QStringLiteral("Match report"));
    // The table is placed at the origin; two rows and two columns plus the header row and column
    // make 3 by 3.
    EXPECT_EQ(only.frame(), (SheetRect{0, 0, 3, 3}));
    EXPECT_TRUE(only.cellBindings.empty());
    EXPECT_TRUE(only.cellValueOverrides.empty());
    EXPECT_NE(decoded(object), first); // each reading makes a new table id

    object.insert(QStringLiteral("tables"), QJsonArray());
    EXPECT_TRUE(decoded(object).tables.empty()); // "tables" present: the mirror is not read
}

TEST(ReportTemplateJson, NullOptionalsReadAbsentAndUnknownKeysAreIgnored) {
    const QJsonObject object = withFirstTable(objectOf(richTemplate()), [](QJsonObject& table) {
        QJsonArray rows = table.value(QStringLiteral("rows")).toArray();
        QJsonObject goal = rows.at(0).toObject();
        goal.insert(QStringLiteral("valueType"), QJsonValue::Null);
        goal.insert(QStringLiteral("color"), QJsonValue::Null);
        goal.insert(QStringLiteral("future"), QStringLiteral("ignored"));
        rows[0] = goal;
        table.insert(QStringLiteral("rows"), rows);
        table.insert(QStringLiteral("layout"), QJsonObject{{QStringLiteral("zoom"), 2}});
    });
    // Only the entry under "tables" was changed, and the top-level mirror still has the old value
    // type and colour. Their absence here shows that the list of tables is what gets read.
    const ReportDimension goal = decoded(object).tables.front().rows.front();
    EXPECT_FALSE(goal.valueType);
    EXPECT_FALSE(goal.color);
    EXPECT_EQ(goal.aliases, std::vector<QString>{QStringLiteral("Goals")});
}

// Every way a stored template can be wrong fails the whole decode.
TEST(ReportTemplateJson, MalformedTemplatesFailAsAWhole) {
    // Each case below changes one thing in this object, which decodes without error as it stands.
    const QJsonObject valid = objectOf(richTemplate());
    const auto dimensionChange = [&valid](const QJsonValue& kind) {
        return withFirstTable(valid, [kind](QJsonObject& table) {
            QJsonArray rows = table.value(QStringLiteral("rows")).toArray();
            QJsonObject first = rows.at(0).toObject();
            first.insert(QStringLiteral("kind"), kind);
            rows[0] = first;
            table.insert(QStringLiteral("rows"), rows);
        });
    };
    // An undefined value asks for the key to be taken out, which is how the cases for missing keys
    // are made.
    const auto tableValue = [&valid](const char* key, const QJsonValue& value) {
        return withFirstTable(valid, [key, value](QJsonObject& table) {
            if (value.isUndefined()) {
                table.remove(QLatin1String(key));
            } else {
                table.insert(QLatin1String(key), value);
            }
        });
    };
    const auto templateValue = [&valid](const char* key, const QJsonValue& value) {
        QJsonObject changed = valid;
        if (value.isUndefined()) {
            changed.remove(QLatin1String(key));
        } else {
            changed.insert(QLatin1String(key), value);
        }
        return changed;
    };
    const QString someId = JsonCoding::uuidString(QUuid::createUuid());
    // Matching is strict: no other letter case, no text for numbers, no null for a required field.
    // A table in the list must also carry its record lists, although the older form may leave them
    // out.
    const struct {
        const char* what;
        QJsonObject object;
    } cases[] = {
        {"kind in other case", dimensionChange(QStringLiteral("Custom"))},
        {"kind not text", dimensionChange(3)},
        {"table without cellValueOverrides", tableValue("cellValueOverrides", QJsonValue::Undefined)},
        {"table id with braces", tableValue("id", QStringLiteral("{%1}").arg(someId))},
        {"fractional origin", tableValue("originRow", 1.5)},
        {"negative origin", tableValue("originCol", -1)},
        {"origin past the sheet", tableValue("originRow", double(ReportLimits::kMaxSheetIndex + 1))},
        {"origin as text", tableValue("originRow", QStringLiteral("2"))},
        {"rows not a list", tableValue("rows", QJsonObject())},
        {"value type in other case", templateValue("valueType", QStringLiteral("Count"))},
        {"missing createdAt", templateValue("createdAt", QJsonValue::Undefined)},
        {"null name", templateValue("name", QJsonValue::Null)},
        {"date without zone", templateValue("modifiedAt", QStringLiteral("2024-03-01T10:00:00"))},
        {"short id", templateValue("id", someId.left(35))},
        {"tables not a list", templateValue("tables", 1)},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(decoded(c.object), JsonDecodeError) << c.what;
    }
    // The highest index is accepted, so the refusal of the next one above marks the exact limit.
    EXPECT_NO_THROW(decoded(tableValue("originRow", double(ReportLimits::kMaxSheetIndex))));
}

TEST(ReportTemplateJson, OversizedAndDeeplyNestedInputIsRefusedBeforeParsing) {
    // A key no reader knows would be ignored, but its nesting is refused before anything is built.
    QByteArray valid = richTemplate().encode();
    // These brackets reach the full depth by themselves. Inside the template's own object they go
    // one level too deep.
    const QByteArray nested =
        QByteArray(ReportLimits::kMaxJsonDepth, '[') + QByteArray(ReportLimits::kMaxJsonDepth, ']');
    QByteArray deep = valid;
    // Position 1 is just after the opening brace, and the trailing comma joins the new member to
    // those that follow.
    deep.insert(1, QByteArray("\"extra\":").append(nested).append(","));
    EXPECT_THROW(ReportTemplate::decode(deep, ReportLimits::kMaxLibraryFileBytes), JsonDecodeError);
    QByteArray shallow = valid;
    // Taking one bracket off each end leaves the limit less one, and the enclosing object brings
    // it to exactly the limit, which is allowed.
    shallow.insert(1, QByteArray("\"extra\":").append(nested.mid(1, nested.size() - 2)).append(","));
    EXPECT_NO_THROW(ReportTemplate::decode(shallow, ReportLimits::kMaxLibraryFileBytes));
    EXPECT_THROW(ReportTemplate::decode(QByteArray(1025, ' '), 1024), JsonDecodeError);

    QJsonArray tooMany;
    const QJsonObject oneTable = firstTable(objectOf(richTemplate()));
    // The bound is inclusive, so the list gets one table more than a report may hold.
    for (qsizetype i = 0; i <= ReportLimits::kMaxTables; ++i) {
        tooMany.append(oneTable);
    }
    QJsonObject object = objectOf(richTemplate());
    object.insert(QStringLiteral("tables"), tooMany);
    EXPECT_THROW(decoded(object), JsonDecodeError);
}
