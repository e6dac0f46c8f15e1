/*
 * Builds tags, dimensions, tables and whole reports in memory, so that a test states only the
 * values it cares about. The pieces nest: dimensions go into a table, tables into a report, and
 * gridOf runs a report over a list of tags. Tags and their labels get new random ids on each call,
 * so a test that compares ids must keep the object it built.
 */
#pragma once

#include "Analytics/ReportAggregationEngine.h"
#include "Analytics/ReportTemplate.h"
#include "Tagging/VideoTag.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// Small builders shared by the report tests.
namespace ReportTest {

inline ReportDimension tagButton(const QString& name) {
    return {ReportDimension::Kind::tagButton, name};
}
inline ReportDimension labelButton(const QString& name) {
    return {ReportDimension::Kind::labelButton, name};
}
// A total as a table holds it: with an id of its own.
inline ReportDimension placedTotal() {
    ReportDimension total = ReportDimension::total();
    total.id = QUuid::createUuid();
    return total;
}

// Without a duration the field stays unset, which is not the same as a duration of 0.
inline VideoTag tag(const QString& title, double timestamp, std::optional<double> duration = std::nullopt,
                    const std::vector<QString>& labels = {}) {
    VideoTag made;
    made.id = QUuid::createUuid();
    made.timestamp = timestamp;
    made.duration = duration;
    made.title = title;
    for (const QString& name : labels) {
        AssignedTagLabel label;
        label.id = QUuid::createUuid();
        // A new button id for each label means that two tags labelled Home share only the name, so
        // grouping them has to go by the name snapshot.
        label.labelButtonId = QUuid::createUuid();
        label.labelNameSnapshot = name;
        made.appliedLabels.push_back(label);
    }
    return made;
}

inline ReportTable table(const QString& name, std::vector<ReportDimension> rows,
                         std::vector<ReportDimension> columns, qint64 originRow = 0, qint64 originCol = 0) {
    ReportTable made = ReportTable::make(name, originRow, originCol);
    made.rows = std::move(rows);
    made.columns = std::move(columns);
    return made;
}

inline ReportTemplate report(std::vector<ReportTable> tables,
                             ReportValueType valueType = ReportValueType::count) {
    // The fixed name "Report" is what tests see when a switch of the active report is announced.
    ReportTemplate made = ReportTemplate::make(QStringLiteral("Report"), valueType);
    made.tables = std::move(tables);
    return made;
}

// An empty table (a single corner cell) at an origin.
inline ReportTable corner(qint64 originRow, qint64 originCol) {
    return ReportTable::make(QStringLiteral("T"), originRow, originCol);
}

inline std::vector<QUuid> ids(const std::vector<VideoTag>& tags) {
    std::vector<QUuid> result;
    for (const VideoTag& t : tags) {
        result.push_back(t.id);
    }
    return result;
}

// The grid of the template's only (or first) table.
inline ReportGrid gridOf(const std::vector<VideoTag>& tags, const ReportTemplate& reportTemplate) {
    // Results are keyed by table id. The report needs at least one table, since front() of an
    // empty vector is undefined, and an id with no result would give a default grid.
    return ReportAggregationEngine::aggregateAll(tags, reportTemplate)
        .value(reportTemplate.tables.front().id());
}

} // namespace ReportTest
