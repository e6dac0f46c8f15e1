/*
 * Refreshes the list of protected folders before each export and leaves the export itself to the
 * base class.
 */
#include "App/Export/TimelineMovieExporter.h"

#include "Export/ui/ExportDialogsDefault.h"

void TimelineMovieExporter::exportSelectedTags(const std::vector<VideoTag>& tags) {
    // Assigned on every request, so without a provider an earlier list is emptied.
    protectedFolders = protectedFoldersProvider ? protectedFoldersProvider() : QStringList();
    TagExportManager::exportSelectedTags(tags);
}

std::shared_ptr<TimelineMovieExporter>
TimelineMovieExporter::make(QWidget* window, std::function<QStringList()> protectedFoldersProvider) {
    auto exporter = std::make_shared<TimelineMovieExporter>(ExportDialogsDefault::make(window));
    exporter->protectedFoldersProvider = std::move(protectedFoldersProvider);
    return exporter;
}
