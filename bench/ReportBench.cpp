// Report aggregation and the report library:
// - 20,000 tags into 5 tables of 40 × 20 with a total row and a total column each, beside the same
//   counts and duration sums computed by SQLite over the same data (checked equal before timing).
//   SQLite does the work the engine does: one join a table grouped by row and column, with indexes
//   on the names it joins by and the statistics of ANALYZE; the totals are summed from the cells,
//   as the engine sums them;
// - loading a library of 500 sealed templates;
// - the gap check of a sheet of 50 tables.
#include "Analytics/ReportAggregationEngine.h"
#include "Analytics/ReportTemplateManager.h"
#include "BenchMain.h"
#include "Tagging/VideoTag.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <random>

namespace {

constexpr int kTagCount = 20'000;
constexpr int kTableCount = 5;
constexpr int kButtonRows = 39;   // and a total row
constexpr int kLabelColumns = 19; // and a total column

QString buttonName(int i) {
    return QStringLiteral("Button %1").arg(i);
}
QString labelName(int i) {
    return QStringLiteral("Label %1").arg(i);
}

// Titles among 50 buttons, up to two distinct labels among 30, durations in quarter seconds.
const std::vector<VideoTag>& benchTags() {
    // Built once, on the first call, and then shared by the engine and SQLite, so both work on the
    // same tags. The fixed seed makes titles, times, durations and labels the same in every run;
    // the ids alone are new each time.
    static const std::vector<VideoTag> tags = [] {
        std::mt19937 random(42);
        std::vector<VideoTag> made;
        made.reserve(kTagCount);
        for (int i = 0; i < kTagCount; ++i) {
            VideoTag tag;
            tag.id = QUuid::createUuid();
            tag.timestamp = double(random() % 5400);
            // Durations run from 0 to 9.75 in steps of 0.25. Such values and their sums here are
            // exact in binary floating point, whatever the order of adding, which is what lets
            // sameNumbers compare sums with != and no tolerance. Steps of 0.1 would break that.
            tag.duration = double(random() % 40) * 0.25;
            tag.title = buttonName(int(random() % 50));
            const int first = int(random() % 30);
            const int count = int(random() % 3);
            for (int l = 0; l < count; ++l) {
                AssignedTagLabel label;
                // The step of 7 modulo 30 keeps a tag's two labels distinct: first = 25 gives
                // labels 25 and 2. A repeated label would give the SQL join two rows for one tag
                // in the same cell. With count = 0 the tag has no label and reaches no cell.
                label.labelNameSnapshot = labelName((first + l * 7) % 30);
                tag.appliedLabels.push_back(label);
            }
            made.push_back(std::move(tag));
        }
        return made;
    }();
    return tags;
}

// Table t takes buttons t … t + 38 as rows and labels t … t + 18 as columns.
const ReportTemplate& benchTemplate() {
    static const ReportTemplate reportTemplate = [] {
        ReportTemplate made = ReportTemplate::make(QStringLiteral("Bench"));
        for (int t = 0; t < kTableCount; ++t) {
            // Tables start 42 apart (0, 42, 84, 126, 168), more than the 40 rows each one holds,
            // so they do not overlap.
            ReportTable table =
                ReportTable::make(QStringLiteral("T%1").arg(t), qint64(t) * (kButtonRows + 3), 0);
            for (int r = 0; r < kButtonRows; ++r) {
                // The highest names used are button 42 and label 22, both in table 4, so every row
                // and column names something that benchTags can draw.
                table.rows.push_back({ReportDimension::Kind::tagButton, buttonName(t + r)});
            }
            for (int c = 0; c < kLabelColumns; ++c) {
                table.columns.push_back({ReportDimension::Kind::labelButton, labelName(t + c)});
            }
            // The total goes last in both lists, and sameNumbers relies on that place. The id is
            // renewed before each push so that the row and the column entry do not share one.
            ReportDimension total = ReportDimension::total();
            total.id = QUuid::createUuid();
            table.rows.push_back(total);
            total.id = QUuid::createUuid();
            table.columns.push_back(total);
            made.tables.push_back(std::move(table));
        }
        return made;
    }();
    return reportTemplate;
}

// Count and duration sum of every cell of one table: (row, column), row -1 and column -1 for totals.
using SqlCells = std::map<std::pair<int, int>, std::pair<qint64, double>>;

// Holds the tags in an in-memory database and answers one report table at a time. The tag and
// label tables are filled once; the two dimension tables are refilled for each report table, so a
// single prepared query serves them all.
class SqlReference {
public:
    SqlReference() {
        sqlite3_open(":memory:", &m_db);
        exec("CREATE TABLE tags(idx INTEGER PRIMARY KEY, title TEXT, dur REAL);"
             "CREATE TABLE labels(idx INTEGER, name TEXT);"
             "CREATE TABLE rowdims(pos INTEGER, name TEXT);"
             "CREATE TABLE coldims(pos INTEGER, name TEXT);");
        // One transaction spans all the inserts; otherwise each would be a transaction of its own.
        exec("BEGIN");
        sqlite3_stmt* tag = prepare("INSERT INTO tags VALUES(?, ?, ?)");
        sqlite3_stmt* label = prepare("INSERT INTO labels VALUES(?, ?)");
        const std::vector<VideoTag>& tags = benchTags();
        for (size_t i = 0; i < tags.size(); ++i) {
            // The position in benchTags is the key that ties a tag to its label rows.
            sqlite3_bind_int64(tag, 1, qint64(i));
            // SQLITE_TRANSIENT makes SQLite copy the text at once. The byte array from toUtf8 is
            // gone at the end of this statement, before sqlite3_step reads the value.
            sqlite3_bind_text(tag, 2, tags[i].title.toUtf8().constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(tag, 3, *tags[i].duration);
            sqlite3_step(tag);
            sqlite3_reset(tag);
            for (const AssignedTagLabel& each : tags[i].appliedLabels) {
                sqlite3_bind_int64(label, 1, qint64(i));
                sqlite3_bind_text(label, 2, each.labelNameSnapshot.toUtf8().constData(), -1,
                                  SQLITE_TRANSIENT);
                sqlite3_step(label);
                sqlite3_reset(label);
            }
        }
        sqlite3_finalize(tag);
        sqlite3_finalize(label);
        // The indexes come after the rows, so the inserts need not maintain them. The one on
        // labels holds the name beside idx, so a tag's label names can be read from the index
        // alone.
        exec("COMMIT; CREATE INDEX tags_title ON tags(title); CREATE INDEX labels_idx ON labels(idx, name);"
             "CREATE INDEX labels_name ON labels(name); CREATE INDEX rowdims_name ON rowdims(name);"
             "CREATE INDEX coldims_name ON coldims(name);");
        // The planner's statistics, taken with a table's dimensions in place.
        fillDimensions(benchTemplate().tables.front());
        exec("ANALYZE");
        // Prepared after ANALYZE so that the plan can use its statistics.
        m_cells = prepare(kCells);
    }
    ~SqlReference() {
        // The statement must go first: sqlite3_close refuses to close a connection that still has
        // unfinalized statements.
        sqlite3_finalize(m_cells);
        sqlite3_close(m_db);
    }

    // The cells of one table: the dimension tables are filled, one GROUP BY query gives the cells,
    // and the totals are their sums.
    SqlCells table(const ReportTable& table) {
        // Replaces the dimensions of the previous call. A cell without a matching tag gets no
        // entry in the result, and neither does a total over no cells, so a caller must read a
        // missing key as zero.
        fillDimensions(table);
        SqlCells cells;
        std::map<int, std::pair<qint64, double>> rowTotals;
        std::map<int, std::pair<qint64, double>> columnTotals;
        std::pair<qint64, double> grandTotal{0, 0};
        const auto add = [](std::pair<qint64, double>& total, qint64 count, double sum) {
            total.first += count;
            total.second += sum;
        };
        while (sqlite3_step(m_cells) == SQLITE_ROW) {
            const int r = sqlite3_column_int(m_cells, 0);
            const int c = sqlite3_column_int(m_cells, 1);
            const qint64 count = sqlite3_column_int64(m_cells, 2);
            const double sum = sqlite3_column_double(m_cells, 3);
            cells[{r, c}] = {count, sum};
            // Totals add up cells, not distinct tags. A tag of 2.5 seconds whose two labels are
            // both columns adds 2 to the count of its row total and 5.0 to the sum.
            add(rowTotals[r], count, sum);
            add(columnTotals[c], count, sum);
            add(grandTotal, count, sum);
        }
        // Rewinds the query so that the next call can run it again.
        sqlite3_reset(m_cells);
        for (const auto& [r, total] : rowTotals) {
            cells[{r, -1}] = total;
        }
        for (const auto& [c, total] : columnTotals) {
            cells[{-1, c}] = total;
        }
        if (grandTotal.first > 0) {
            cells[{-1, -1}] = grandTotal;
        }
        return cells;
    }

private:
    // Runs inside the timed loop of sqliteGroupBy, so clearing the tables and inserting 39 rows
    // and 19 columns is part of the time measured there.
    void fillDimensions(const ReportTable& table) {
        exec("DELETE FROM rowdims; DELETE FROM coldims;");
        sqlite3_stmt* row = prepare("INSERT INTO rowdims VALUES(?, ?)");
        sqlite3_stmt* column = prepare("INSERT INTO coldims VALUES(?, ?)");
        for (const auto& [statement, list] :
             {std::pair(row, &table.rows), std::pair(column, &table.columns)}) {
            for (size_t pos = 0; pos < list->size(); ++pos) {
                // Totals are summed in table() and take no part in the join. Positions stay those
                // of the report's own list, so the cell keys match the grid's indexes.
                if ((*list)[pos].kind == ReportDimension::Kind::total) {
                    continue;
                }
                sqlite3_bind_int64(statement, 1, qint64(pos));
                sqlite3_bind_text(statement, 2, (*list)[pos].name.toUtf8().constData(), -1, SQLITE_TRANSIENT);
                sqlite3_step(statement);
                sqlite3_reset(statement);
            }
        }
        sqlite3_finalize(row);
        sqlite3_finalize(column);
    }

    // Inner joins drop tags whose title is no row or whose labels are no column. A tag with two
    // matching labels yields two joined rows, one for each cell.
    static constexpr const char* kJoin =
        " FROM tags t JOIN rowdims r ON r.name = t.title JOIN labels l ON l.idx = t.idx "
        "JOIN coldims c ON c.name = l.name ";
    static inline const std::string kCells =
        std::string("SELECT r.pos, c.pos, COUNT(*), TOTAL(t.dur)") + kJoin + "GROUP BY r.pos, c.pos";

    void exec(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    // The caller owns the statement and must finalize it.
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr);
        return statement;
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_cells = nullptr;
};

// Whether the engine's grids hold SQLite's counts, and with durations its sums, in every cell.
bool sameNumbers(SqlReference& sql) {
    std::map<QUuid, SqlCells> expected;
    for (const ReportTable& table : benchTemplate().tables) {
        expected[table.id()] = sql.table(table);
    }
    for (ReportValueType valueType : {ReportValueType::count, ReportValueType::duration}) {
        ReportTemplate reportTemplate = benchTemplate();
        reportTemplate.valueType = valueType;
        const auto grids = ReportAggregationEngine::aggregateAll(benchTags(), reportTemplate);
        for (const ReportTable& table : reportTemplate.tables) {
            const ReportGrid& grid = grids.value(table.id());
            const int lastRow = int(table.rows.size()) - 1;
            const int lastColumn = int(table.columns.size()) - 1;
            for (int r = 0; r <= lastRow; ++r) {
                for (int c = 0; c <= lastColumn; ++c) {
                    const SqlCells& cells = expected[table.id()];
                    // The grid's last row and column map to key -1: with 40 rows and 20 columns,
                    // grid cell (39, 3) is looked up as (-1, 3) and (39, 19) as (-1, -1).
                    const auto found = cells.find({r == lastRow ? -1 : r, c == lastColumn ? -1 : c});
                    const auto [count, sum] =
                        found == cells.end() ? std::pair<qint64, double>(0, 0) : found->second;
                    const double want = valueType == ReportValueType::count ? double(count) : sum;
                    if (grid[size_t(r)][size_t(c)].value != want) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

// The comparison with SQLite runs before the loop, so it is not timed, and a mismatch reports an
// error in place of a time.
void aggregateAll(benchmark::State& state) {
    SqlReference sql;
    if (!sameNumbers(sql)) {
        state.SkipWithError("the engine's counts differ from SQLite's");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReportAggregationEngine::aggregateAll(benchTags(), benchTemplate()));
    }
}
BENCHMARK(aggregateAll)->Unit(benchmark::kMillisecond);

// The same counts and duration sums by SQLite: one indexed join a table, totals summed from its cells.
void sqliteGroupBy(benchmark::State& state) {
    SqlReference sql;
    for (auto _ : state) {
        for (const ReportTable& table : benchTemplate().tables) {
            benchmark::DoNotOptimize(sql.table(table));
        }
    }
}
BENCHMARK(sqliteGroupBy)->Unit(benchmark::kMillisecond);

void loadLibrary500(benchmark::State& state) {
    QTemporaryDir folder;
    // Points the library at a temporary folder, so saving and loading here leave the user's own
    // library alone.
    ReportTemplateManager::libraryDirectoryOverride = folder.path();
    for (int i = 0; i < 500; ++i) {
        ReportTemplate stored = benchTemplate();
        // Each template gets its own id and name and a single table, taken in turn: i = 7 stores
        // table 2, so each of the five is stored 100 times.
        ReportTemplate copy(QUuid::createUuid(), QStringLiteral("Report %1").arg(i),
                            {stored.tables[size_t(i % kTableCount)]}, ReportValueType::count,
                            QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc());
        ReportTemplateManager::saveToLibrary(copy);
    }
    for (auto _ : state) {
        const std::vector<ReportTemplate> loaded = ReportTemplateManager::loadLibrary();
        if (loaded.size() != 500) {
            // Leaves by break, not return, so that the reset below still runs.
            state.SkipWithError("not every template loaded");
            break;
        }
        benchmark::DoNotOptimize(loaded);
    }
    // Cleared while the folder still exists; its destructor deletes it on return, and later code
    // must not be left with a path that is gone.
    ReportTemplateManager::libraryDirectoryOverride.reset();
}
BENCHMARK(loadLibrary500)->Unit(benchmark::kMillisecond);

void gapCheck50(benchmark::State& state) {
    ReportTemplate sheet = ReportTemplate::make(QStringLiteral("Sheet"));
    for (int i = 0; i < 50; ++i) {
        // Lays out 5 bands of 10 tables, with 8 between starts for 5 rows and 6 between starts for
        // 4 columns: i = 23 lands at 16, 18.
        ReportTable table = ReportTable::make(QStringLiteral("T%1").arg(i), (i / 10) * 8, (i % 10) * 6);
        table.rows.assign(5, ReportDimension{ReportDimension::Kind::tagButton, QStringLiteral("R")});
        table.columns.assign(4, ReportDimension{ReportDimension::Kind::labelButton, QStringLiteral("C")});
        sheet.tables.push_back(std::move(table));
    }
    // Checked once untimed, so that the loop times the check on a sheet that passes it.
    if (!sheet.gapValid()) {
        state.SkipWithError("the bench sheet breaks the gap rule");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(sheet.gapValid());
    }
}
BENCHMARK(gapCheck50)->Unit(benchmark::kMicrosecond);

} // namespace

ZENTU_BENCHMARK_MAIN();
