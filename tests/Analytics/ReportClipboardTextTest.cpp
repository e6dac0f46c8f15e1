/*
 * Checks the text a report selection is copied as: one function cleans a single field, the other
 * lays out a selection with tabs between columns, newlines between rows and an empty line between
 * tables. The layout test takes its numbers from grids the aggregation engine computes from tags,
 * so it also depends on the counting.
 */
#include "ReportTestSupport.h"

#include "Analytics/ReportClipboardText.h"

#include <gtest/gtest.h>

using namespace ReportTest;

TEST(ReportClipboardText, FieldsCannotStartFormulasOrBreakTheLayout) {
    // A leading equals, plus, minus or at sign gets an apostrophe in front. A tab or line break
    // becomes one space, and a carriage return with its line feed counts as one break.
    const struct {
        QString text;
        QString field;
    } cases[] = {
        {"Shots", "Shots"},
        {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"a\tb", "a b"},
        {"line\r\nbreak\nand\rmore\u2028end", "line break and more end"},
        {"\t=1", " =1"}, // a tab first is a space, which cannot start a formula
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReportClipboardText::field(c.text), c.field) << c.text.toStdString();
    }
}

TEST(ReportClipboardText, SelectionsAsTabSeparatedText) {
    // Shots: columns Goal and Miss, rows Home and Away; Home scored 3 goals and missed once.
    ReportTemplate t = report(
        {table("Shots", {labelButton("Home"), labelButton("Away")}, {tagButton("Goal"), tagButton("Miss")}),
         table("=Evil\tName", {tagButton("Goal")}, {placedTotal()}, 5, 0)});
    const QUuid shots = t.tables[0].id();
    // This table's title needs both treatments: it starts with an equals sign and contains a tab.
    const QUuid evil = t.tables[1].id();
    std::vector<VideoTag> tags;
    for (int i = 0; i < 3; ++i) {
        tags.push_back(tag("Goal", i, 1, {"Home"}));
    }
    tags.push_back(tag("Miss", 9, 1, {"Home"}));
    tags.push_back(tag("Miss", 10, 1, {"Away"}));
    const QHash<QUuid, ReportGrid> grids = ReportAggregationEngine::aggregateAll(tags, t);

    // A row or column out of range and a free cell give empty text, and an unknown table id among
    // others is skipped without leaving an extra gap. A header selection carries its own title and
    // values, without the titles of the other axis.
    const struct {
        ReportSelection selection;
        QString text;
    } cases[] = {
        {ReportSelection::cell(shots, 0, 0), "3"},
        {ReportSelection::cell(shots, 7, 0), ""},
        {ReportSelection::header(shots, ReportAxis::row, 0), "Home\t3\t1"},
        {ReportSelection::header(shots, ReportAxis::column, 1), "Miss\n1\n1"},
        {ReportSelection::header(shots, ReportAxis::column, 9), ""},
        {ReportSelection::tables({shots}), "Shots\tGoal\tMiss\nHome\t3\t1\nAway\t0\t1"},
        {ReportSelection::tables({evil, QUuid::createUuid(), shots}),
         "'=Evil Name\tTotal\nGoal\t3\n\nShots\tGoal\tMiss\nHome\t3\t1\nAway\t0\t1"},
        {ReportSelection::freeCell(2, 2), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReportClipboardText::tsv(c.selection, t, grids), c.text);
    }
}
