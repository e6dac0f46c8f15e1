// Locating the files of missing sources: one modal panel per source, then the window's models and
// player follow the sources that were found. Not undoable.

#include "App/FootageDialogs.h"
#include "App/MainWindowController.h"
#include "Platform/FileOperations.h"
#include "Shared/JsonCoding.h"
#include "Shared/ZentuFileKind.h"

#include <QFileInfo>

namespace {

QString displayName(const QString& key) {
    const std::optional<QUrl> url = JsonCoding::parseUrl(key);
    if (!url)
        return QStringLiteral("video");
    return QFileInfo(url->path()).fileName();
}

} // namespace

void MainWindowController::relocateMissingSources(const std::vector<QString>& keys, ProjectDocument& doc) {
    if (!footageDialogs)
        return;
    std::vector<ProjectDocument::SourceRemap> remaps;
    QPointer<MainWindowController> weakSelf(this);
    QPointer<ProjectDocument> weakDoc(&doc);
    for (const QString& key : keys) {
        const QString name = displayName(key);
        FootageDialogs::OpenPanel panel;
        panel.title = QStringLiteral("Locate “") + name + QStringLiteral("”");
        panel.message =
            QStringLiteral("Choose the file for the missing source “") + name + QStringLiteral("”.");
        panel.fileTypes = ZentuFileKind::openPanelVideoTypes();
        const std::optional<QString> chosen = footageDialogs->chooseFileModal(m_view, panel);
        // The modal panel runs the event loop: the window or the project may be gone afterwards.
        if (!weakSelf || !weakDoc)
            return;
        if (!chosen)
            continue; // this source stays missing; the next one is asked for
        const QUrl url = QUrl::fromLocalFile(QFileInfo(*chosen).absoluteFilePath());
        if (std::optional<ProjectDocument::SourceRemap> remap = doc.relocateSource(key, url))
            remaps.push_back(std::move(*remap));
    }
    if (remaps.empty())
        return;
    applyEmbeddedSourceRemapsLive(remaps, doc.sourceGroup);
    rebuildContinuousComposition();
    if (currentVideoURL && Platform::FileOperations::isRegularFile(currentVideoURL->toLocalFile()))
        return;
    if (doc.sourceGroup.isEmpty()) {
        // A project of one video that showed none: the file located is its video now.
        if (doc.videoURL)
            return;
        doc.videoURL = remaps.front().replacement;
        doc.seedSourceGroupIfNeeded(remaps.front().replacement);
        doc.notifyDataChanged();
        loadVideoFile(remaps.front().replacement, false);
        return;
    }
    if (const std::optional<QUrl> first = doc.resolvedURL(doc.sourceGroup.entries.front().sourceKey))
        loadVideoFile(*first, false);
}
