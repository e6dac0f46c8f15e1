// The engine against SQLite: the same tags go into an in-memory database, and the counts, duration
// sums and tag lists of every cell must equal GROUP BY queries over the tags each cell covers.
#include "ReportTestSupport.h"

#include "Shared/JsonCoding.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <random>

using namespace ReportTest;

namespace {

// A small wrapper of one in-memory database; every failure fails the test.
class Database {
public:
    // A constructor cannot use the ASSERT macros, because they return from the function, so a
    // failed open is recorded without stopping here.
    Database() { EXPECT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK); }
    // SQLite refuses to close a connection with unfinished statements, which is why query
    // finalizes what it prepares.
    ~Database() { sqlite3_close(m_db); }
    // A copy would close the same handle a second time.
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Takes several statements separated by semicolons but no parameters, and stops at the first
    // one that fails.
    void exec(const QString& sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << (error ? error : "sqlite error") << " in " << sql.toStdString();
        }
        // The message belongs to SQLite's allocator. It is null after success, which sqlite3_free
        // accepts.
        sqlite3_free(error);
    }

    // Runs a query with text and number parameters, calling `row` for each result row.
    void query(const QString& sql, const std::vector<QVariant>& parameters,
               const std::function<void(sqlite3_stmt*)>& row) {
        // Compiles a single statement, so scripts go through exec. A failed ASSERT leaves this
        // function but not its caller, which carries on with whatever its callback has collected.
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(m_db) << " in " << sql.toStdString();
        for (size_t i = 0; i < parameters.size(); ++i) {
            const QVariant& value = parameters[i];
            // SQLite numbers parameters from 1, though result columns count from 0.
            const int slot = int(i) + 1;
            if (value.isNull()) {
                sqlite3_bind_null(statement, slot);
            } else if (value.typeId() == QMetaType::QString) {
                // The UTF-8 bytes are a temporary that is gone before the statement runs, so
                // SQLITE_TRANSIENT makes SQLite take its own copy.
                sqlite3_bind_text(statement, slot, value.toString().toUtf8().constData(), -1,
                                  SQLITE_TRANSIENT);
            } else if (value.typeId() == QMetaType::Double) {
                sqlite3_bind_double(statement, slot, value.toDouble());
            } else {
                sqlite3_bind_int64(statement, slot, value.toLongLong());
            }
        }
        // Keeps the last status, since the loop ends on an error as well as at the end of the
        // rows; SQLITE_DONE tells the two apart.
        int status = SQLITE_ROW;
        while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
            row(statement);
        }
        EXPECT_EQ(status, SQLITE_DONE) << sqlite3_errmsg(m_db);
        sqlite3_finalize(statement);
    }

    // An insert yields no rows, so its first step already reports SQLITE_DONE and the callback
    // stays idle.
    void insert(const QString& sql, const std::vector<QVariant>& parameters) {
        query(sql, parameters, [](sqlite3_stmt*) {});
    }

private:
    sqlite3* m_db = nullptr;
};

const QStringList kTitles = {"Shot", "Pass", "Tackle", "Save", "Foul", "Corner"};
const QStringList kLabels = {"Left", "Right", "Head", "Box"};

// Draws the id from the seeded generator, where QUuid::createUuid would give new ids in each run.
// Ids decide the order of tags with equal times, so a failure could otherwise not be repeated.
QUuid seededUuid(std::mt19937& random) {
    std::uniform_int_distribution<uint> word;
    QUuid id;
    id.data1 = word(random);
    id.data2 = ushort(word(random));
    id.data3 = ushort(word(random));
    for (uchar& byte : id.data4) {
        byte = uchar(word(random));
    }
    return id;
}

// Tags with tied times, absent durations and durations in quarter seconds (so sums are exact in any
// order), each with up to two distinct labels.
std::vector<VideoTag> oracleTags(int count) {
    // The seed is fixed, and every draw moves the generator on, so adding or removing a draw
    // changes all the tags after it. Whole-second times below 300 mean that 600 tags must contain
    // ties.
    std::mt19937 random(20240301);
    std::vector<VideoTag> tags;
    for (int i = 0; i < count; ++i) {
        std::vector<QString> labels;
        for (const QString& label : kLabels) {
            // The draw comes before the size check, so each label uses up one number even when two
            // labels are already chosen.
            if (random() % 4 == 0 && labels.size() < 2) {
                labels.push_back(label);
            }
        }
        std::optional<double> duration;
        // About one tag in ten has no duration. The rest run from 0 to 19.75 seconds, and zero is
        // distinct from absent.
        if (random() % 10 != 0) {
            duration = double(random() % 80) * 0.25;
        }
        VideoTag made =
            tag(kTitles[int(random() % kTitles.size())], double(random() % 300), duration, labels);
        made.id = seededUuid(random);
        tags.push_back(std::move(made));
    }
    return tags;
}

// Call this once per database, before loadShape: it creates the tables that loadShape refills, and
// the views read them afresh at each query. DISTINCT in the first view keeps a tag carrying both
// Left and Head from counting twice for one dimension that has both names. In a bound cell, names
// of one kind are alternatives, the two kinds must both hold, and a kind with no names sets no
// limit.
void loadTags(Database& db, const std::vector<VideoTag>& tags) {
    db.exec(
        QStringLiteral("CREATE TABLE tags(idx INTEGER PRIMARY KEY, uid TEXT, ts REAL, dur REAL, title TEXT);"
                       "CREATE TABLE labels(idx INTEGER, name TEXT);"
                       "CREATE TABLE dims(axis TEXT, pos INTEGER, kind TEXT, name TEXT);"
                       "CREATE TABLE binds(r INTEGER, c INTEGER, kind TEXT, name TEXT);"
                       "CREATE TABLE cells(r INTEGER, c INTEGER, mode TEXT);"));
    // One transaction around the inserts spares a commit for each row.
    db.exec(QStringLiteral("BEGIN"));
    for (size_t i = 0; i < tags.size(); ++i) {
        const VideoTag& t = tags[i];
        // The position in the vector is the key that ties a tag to its labels. An absent duration
        // goes in as NULL, which the sum skips while the tag is still counted.
        db.insert(QStringLiteral("INSERT INTO tags VALUES(?, ?, ?, ?, ?)"),
                  {qint64(i), JsonCoding::uuidString(t.id), t.timestamp,
                   t.duration ? QVariant(*t.duration) : QVariant(), t.title});
        for (const AssignedTagLabel& label : t.appliedLabels) {
            db.insert(QStringLiteral("INSERT INTO labels VALUES(?, ?)"),
                      {qint64(i), label.labelNameSnapshot});
        }
    }
    db.exec(QStringLiteral("COMMIT"));
    // The tags of each dimension, and of each bound cell.
    db.exec(QStringLiteral(
        "CREATE VIEW matches AS SELECT DISTINCT d.axis, d.pos, t.idx FROM dims d JOIN tags t ON "
        "(d.kind = 'tagButton' AND t.title = d.name) OR d.kind = 'total' OR (d.kind = 'labelButton' AND "
        "EXISTS (SELECT 1 FROM labels l WHERE l.idx = t.idx AND l.name = d.name));"
        "CREATE VIEW bindmatch AS SELECT c.r, c.c, t.idx FROM cells c JOIN tags t WHERE c.mode = 'bound' AND "
        "(NOT EXISTS (SELECT 1 FROM binds b WHERE b.r = c.r AND b.c = c.c AND b.kind = 'tagButton') OR "
        " EXISTS (SELECT 1 FROM binds b WHERE b.r = c.r AND b.c = c.c AND b.kind = 'tagButton' AND b.name = "
        "t.title)) "
        "AND (NOT EXISTS (SELECT 1 FROM binds b WHERE b.r = c.r AND b.c = c.c AND b.kind = 'labelButton') OR "
        " EXISTS (SELECT 1 FROM binds b JOIN labels l ON l.idx = t.idx AND l.name = b.name "
        "         WHERE b.r = c.r AND b.c = c.c AND b.kind = 'labelButton')) "
        "AND EXISTS (SELECT 1 FROM binds b WHERE b.r = c.r AND b.c = c.c);"
        // Every (cell, tag) pair of the non-total cells: a tag in two cells appears twice.
        "CREATE VIEW members AS "
        "SELECT c.r, c.c, rm.idx FROM cells c JOIN matches rm ON rm.axis = 'row' AND rm.pos = c.r "
        "JOIN matches cm ON cm.axis = 'column' AND cm.pos = c.c AND cm.idx = rm.idx WHERE c.mode = 'plain' "
        "UNION ALL SELECT r, c, idx FROM bindmatch;"));
}

bool isTotal(const ReportDimension& dimension) {
    return dimension.kind == ReportDimension::Kind::total;
}

// Describes a table to the database: its dimensions' names, its bindings, and how each non-total
// cell is defined (by its crossing, by its binding, or not at all).
void loadShape(Database& db, const ReportTable& table) {
    // The previous shape's rows must go first, or its dimensions would mix with this one's at the
    // same positions.
    db.exec(QStringLiteral("DELETE FROM dims; DELETE FROM binds; DELETE FROM cells;"));
    for (ReportAxis axis : {ReportAxis(ReportAxis::row), ReportAxis(ReportAxis::column)}) {
        const auto& list = table.dimensions(axis);
        for (size_t pos = 0; pos < list.size(); ++pos) {
            // One row per name at the same position: Shot with the aliases Save and Shots gives
            // three. The axis and kind texts must equal the literals in the views, or nothing
            // joins.
            for (const QString& name : list[pos].allNames()) {
                db.insert(QStringLiteral("INSERT INTO dims VALUES(?, ?, ?, ?)"),
                          {axis.storedText(), qint64(pos), ReportDimension::kindText(list[pos].kind), name});
            }
        }
    }
    for (size_t r = 0; r < table.rows.size(); ++r) {
        for (size_t c = 0; c < table.columns.size(); ++c) {
            // Total cells get no row here, because expectedCell derives them from the members of
            // the other cells.
            if (isTotal(table.rows[r]) || isTotal(table.columns[c])) {
                continue;
            }
            const ReportCellBinding* binding =
                table.binding(table.rows[r].identityKey(), table.columns[c].identityKey());
            QString mode = QStringLiteral("plain");
            // A binding without dimensions counts as none, so the cell falls back to its crossing.
            // One with dimensions replaces the crossing entirely.
            if (binding && !binding->dimensions.empty()) {
                mode = QStringLiteral("bound");
                for (const ReportDimension& bound : binding->dimensions) {
                    for (const QString& name : bound.allNames()) {
                        db.insert(QStringLiteral("INSERT INTO binds VALUES(?, ?, ?, ?)"),
                                  {qint64(r), qint64(c), ReportDimension::kindText(bound.kind), name});
                    }
                }
            } else if (table.rows[r].kind == ReportDimension::Kind::custom ||
                       table.columns[c].kind == ReportDimension::Kind::custom) {
                // A custom row or column has nothing to match tags by, so without a binding the
                // cell has no members. Neither half of the members view selects this mode.
                mode = QStringLiteral("empty");
            }
            db.insert(QStringLiteral("INSERT INTO cells VALUES(?, ?, ?)"), {qint64(r), qint64(c), mode});
        }
    }
}

// The cell's own override wins, then the row's type, then the column's, then the report default. A
// count row crossing a duration column therefore shows a count.
ReportValueType expectedType(const ReportTable& table, size_t r, size_t c, ReportValueType fallback) {
    if (const ReportCellValueOverride* record =
            table.valueOverride(table.rows[r].identityKey(), table.columns[c].identityKey())) {
        return record->valueType;
    }
    return table.rows[r].valueType.value_or(table.columns[c].valueType.value_or(fallback));
}

struct Expected {
    qint64 count = 0;
    double durationSum = 0;
    std::vector<QUuid> tagIds;
};

// The members a cell covers: its own for a plain or bound cell, a column's for a total row, a row's
// for a total column, every member for the grand total.
Expected expectedCell(Database& db, const ReportTable& table, size_t r, size_t c) {
    // Starts from a condition that is true, so each limit can be appended with AND. Parameters
    // must be pushed in the order of their question marks.
    QString where = QStringLiteral("1");
    std::vector<QVariant> parameters;
    if (!isTotal(table.rows[r])) {
        where += QStringLiteral(" AND m.r = ?");
        parameters.push_back(qint64(r));
    }
    if (!isTotal(table.columns[c])) {
        where += QStringLiteral(" AND m.c = ?");
        parameters.push_back(qint64(c));
    }
    // GROUP BY NULL returns no row at all when nothing matches, so the callback does not run and
    // these zeros stand as the answer. TOTAL, unlike SUM, gives 0.0 when all the durations are
    // NULL.
    Expected expected;
    db.query(
        QStringLiteral("SELECT COUNT(*), TOTAL(t.dur) FROM members m JOIN tags t ON t.idx = m.idx WHERE ") +
            where + QStringLiteral(" GROUP BY NULL"),
        parameters, [&](sqlite3_stmt* row) {
            expected.count = sqlite3_column_int64(row, 0);
            expected.durationSum = sqlite3_column_double(row, 1);
        });
    // Grouping lists a tag once however many cells hold it, while the count above takes each
    // membership. With rows Shot and Pass both covering the title Shot, a Shot tag labelled Left
    // and Box sits in four cells: it adds 4 to the grand total's count but one id to its list.
    // Equal times are ordered by id text.
    db.query(QStringLiteral("SELECT t.uid FROM members m JOIN tags t ON t.idx = m.idx WHERE ") + where +
                 QStringLiteral(" GROUP BY t.idx ORDER BY t.ts, t.uid"),
             parameters, [&](sqlite3_stmt* row) {
                 // The text was written by JsonCoding::uuidString, so the parsed value is used
                 // without a check.
                 expected.tagIds.push_back(*JsonCoding::parseUuid(
                     QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)))));
             });
    return expected;
}

struct Shape {
    const char* name;
    std::function<ReportTable()> build;
    ReportValueType defaultType = ReportValueType::count;
};

ReportDimension withAliases(ReportDimension dimension, std::vector<QString> aliases) {
    dimension.aliases = std::move(aliases);
    return dimension;
}

ReportDimension typed(ReportDimension dimension, ReportValueType valueType) {
    dimension.valueType = valueType;
    return dimension;
}

// The binding stores identity keys, not positions, so the table must already hold its rows and
// columns when this is called.
void bindCell(ReportTable& table, size_t r, size_t c, std::vector<ReportDimension> dimensions) {
    table.cellBindings.push_back(
        {table.rows[r].identityKey(), table.columns[c].identityKey(), std::move(dimensions)});
}

} // namespace

// The tags are loaded once and serve all the shapes; the dimensions, bindings and cells are
// replaced for each one.
TEST(ReportOracle, CellsEqualGroupByQueriesForEveryShape) {
    const std::vector<VideoTag> tags = oracleTags(600);
    Database db;
    loadTags(db, tags);

    const Shape shapes[] = {
        {"tags by labels",
         [] {
             return table(QStringLiteral("T"), {tagButton("Shot"), tagButton("Pass"), tagButton("Tackle")},
                          {labelButton("Left"), labelButton("Right"), labelButton("Head")});
         }},
        {"labels by tags, with totals",
         [] {
             return table(QStringLiteral("T"),
                          {labelButton("Left"), labelButton("Right"), labelButton("Box"), placedTotal()},
                          {tagButton("Shot"), tagButton("Save"), placedTotal()});
         }},
        {"aliases, a tag in two rows",
         [] {
             return table(QStringLiteral("T"),
                          {withAliases(tagButton("Shot"), {"Save", "Shots"}),
                           withAliases(tagButton("Pass"), {"Shot"}), placedTotal()},
                          {withAliases(labelButton("Left"), {"Head"}), labelButton("Box"), placedTotal()});
         }},
        {"bound cells",
         [] {
             ReportTable t = table(QStringLiteral("T"),
                                   {tagButton("Shot"), ReportDimension::custom("Set pieces"), placedTotal()},
                                   {labelButton("Left"), labelButton("Right"), placedTotal()});
             // Covers tags titled Corner or Foul that also carry the label Head.
             bindCell(t, 1, 0, {tagButton("Corner"), tagButton("Foul"), labelButton("Head")});
             // With no tag button bound, any title will do as long as the label is Box.
             bindCell(t, 1, 1, {labelButton("Box")});
             // This cell would otherwise be Shot crossed with Right. Bound, it takes all Pass
             // tags, whatever their labels.
             bindCell(t, 0, 1, {tagButton("Pass")});
             return t;
         }},
        {"overrides over a duration default",
         [] {
             ReportTable t =
                 table(QStringLiteral("T"),
                       {typed(tagButton("Shot"), ReportValueType::count), tagButton("Pass"), placedTotal()},
                       {labelButton("Left"), typed(labelButton("Right"), ReportValueType::count),
                        typed(placedTotal(), ReportValueType::duration)});
             // This override names the column first and the next one the row first, while
             // expectedType looks both up row first.
             t.cellValueOverrides.push_back(
                 {t.columns[0].identityKey(), t.rows[1].identityKey(), ReportValueType::count});
             t.cellValueOverrides.push_back(
                 {t.rows[0].identityKey(), t.columns[1].identityKey(), ReportValueType::duration});
             return t;
         },
         ReportValueType::duration},
    };

    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // Built once per shape, because a custom dimension gets a new id in each build and the
        // database and the grid must describe the same table.
        const ReportTable table = shape.build();
        loadShape(db, table);
        const ReportGrid grid = gridOf(tags, report({table}, shape.defaultType));
        // A fatal check, since the loops below index the grid by the table's rows.
        ASSERT_EQ(grid.size(), table.rows.size());
        for (size_t r = 0; r < table.rows.size(); ++r) {
            for (size_t c = 0; c < table.columns.size(); ++c) {
                const ReportCell& cell = grid[r][c];
                const Expected expected = expectedCell(db, table, r, c);
                const ReportValueType type = expectedType(table, r, c, shape.defaultType);
                EXPECT_EQ(cell.valueType, type) << r << "," << c;
                // Exact comparison of doubles holds here because the quarter-second durations add
                // up without rounding.
                EXPECT_EQ(cell.value,
                          type == ReportValueType::count ? double(expected.count) : expected.durationSum)
                    << r << "," << c;
                EXPECT_EQ(cell.tagIds, expected.tagIds) << r << "," << c;
            }
        }
    }
}
