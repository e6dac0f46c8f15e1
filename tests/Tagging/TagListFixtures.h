/*
 * Builds tags and track rows in memory for tests and flattens lists of them back to label strings
 * that are easy to compare. Each tag, row and applied label gets a fresh random id, so two calls
 * with equal arguments still give objects that differ by id.
 */
#pragma once

#include "Tagging/TagExportData.h"

#include <QStringList>
#include <QUrl>

#include <optional>

// Tags and rows as a project holds them, for the tag-list writer and reader tests.
namespace TagListFixtures {

inline QUrl video(const QString& name) {
    return QUrl::fromLocalFile(QStringLiteral("/videos/") + name);
}

inline VideoTag tag(const QString& title, double start, std::optional<double> duration,
                    const QStringList& labels = {}, const QString& userNotes = {},
                    const QUrl& url = video(QStringLiteral("game.mp4"))) {
    VideoTag made;
    made.id = QUuid::createUuid();
    made.title = title;
    made.timestamp = start;
    made.duration = duration;
    made.videoURL = url;
    made.notes = QStringLiteral("Button: ") + title;
    // User notes follow the button line after a bar: title "Goal" with "late" gives "Button: Goal
    // | late", while empty user notes add no bar.
    if (!userNotes.isEmpty()) {
        made.notes += QStringLiteral(" | ") + userNotes;
    }
    for (const QString& label : labels) {
        made.appliedLabels.push_back({QUuid::createUuid(), QUuid::createUuid(), label, {}});
    }
    return made;
}

inline TrackRow row(const QString& label, CodableColor color, int order = 1) {
    return TrackRow{QUuid::createUuid(), label, color, CodableColor{1, 1, 1, 1}, order, {}, {}};
}

inline QStringList labelsOf(const VideoTag& tag) {
    QStringList labels;
    for (const AssignedTagLabel& label : tag.appliedLabels) {
        labels << label.labelNameSnapshot;
    }
    return labels;
}

inline QStringList rowLabels(const TagExportData& data) {
    QStringList labels;
    // A missing row list gives the same empty result as a present but empty one.
    for (const TrackRow& row : data.trackRows.value_or(std::vector<TrackRow>())) {
        labels << row.label;
    }
    return labels;
}

} // namespace TagListFixtures
