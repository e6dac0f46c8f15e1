#pragma once

#include "Tagging/VideoTag.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

// What the timeline needs of the movie exporter of selected tags: it is told the video and sources,
// handed the tags, and reports progress, the written movie or a failure. The exporter may report
// from its own threads; the timeline moves every report onto the main thread.
class TrackSelectionExporter {
public:
    virtual ~TrackSelectionExporter() = default;

    std::optional<QUrl> videoURL;
    std::function<std::optional<QUrl>(const QString& sourceKey)> sourceURLResolver;
    bool isMultiSourceTimeline = false;

    // What the export did beyond writing its movie (tags joined where they overlap), for the note
    // that says it is done; empty when there is nothing to add. Set on the main thread before the
    // export starts.
    QString completionNote;

    std::function<void(double fraction)> onExportProgress;
    std::function<void(const QUrl& movie)> onExportCompleted;
    // The failure as the user reads it: its description and, after a blank line, its reason.
    std::function<void(const QString& message)> onExportError;

    // Asks how and where to export, then renders the tags' time ranges.
    virtual void exportSelectedTags(const std::vector<VideoTag>& tags) = 0;
};
