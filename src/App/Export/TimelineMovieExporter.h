#pragma once

#include "Export/TagExportManager.h"

#include <functional>
#include <memory>

class QWidget;

// The timeline's movie exporter of selected tags: the export engine's TagExportManager, told at each
// request which folders are out of bounds (the window's project package, which may have moved since
// the last export). Main thread only.
class TimelineMovieExporter : public TagExportManager {
public:
    using TagExportManager::TagExportManager;

    // The folders no movie may be written into; read at each request. Unset: none.
    std::function<QStringList()> protectedFoldersProvider;

    void exportSelectedTags(const std::vector<VideoTag>& tags) override;

    // An exporter whose alerts and panels show over `window`'s window.
    static std::shared_ptr<TimelineMovieExporter> make(QWidget* window,
                                                       std::function<QStringList()> protectedFoldersProvider);
};
