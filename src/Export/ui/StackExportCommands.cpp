/*
 * Carries the stack's three exports from command to result: movies, a project package and a stack
 * file. Movies and packages share one path: refuse if an export is running, ask for the place, set
 * up an exporter with its reports, start it, and clean up in finish() before revealing files or
 * showing the failure. The stack file is written directly, without exporter or progress.
 * Collaborators are reached through provider callbacks that may be unset. Callbacks that can fire
 * later hold a weak pointer to m_lifetime and do nothing once these commands are gone.
 */
#include "Export/ui/StackExportCommands.h"

#include "Annotations/StopFrameAnnotations.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Document/ProjectDocument.h"
#include "Export/ExportDialogs.h"
#include "Export/ExportFailure.h"
#include "Export/RenderedStackBundleExporter.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/FileOperations.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/ExportDestination.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackManager.h"
#include "Utilities/ActivationFunnel.h"
#include "Utilities/DefaultFileName.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>

namespace {

const QString kStackExportFailedTitle = QStringLiteral("Export Failed");

// The largest rectangle of `aspect` centred in `bounds`.
QRectF aspectFittedRect(QSizeF aspect, const QRectF& bounds) {
    // An empty aspect or area cannot be fitted, so the bounds come back unchanged.
    if (aspect.isEmpty() || bounds.isEmpty())
        return bounds;
    // A 1920 x 1080 aspect in bounds of 1000 x 1000 at the origin gives 1000 x 562.5, with its top
    // at 218.75.
    const QSizeF size = aspect.scaled(bounds.size(), Qt::KeepAspectRatio);
    return QRectF(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2,
                  size.width(), size.height());
}

// One clip is enough; a stack without any cannot be exported as a project.
bool stackHasClipItem(const Stack& stack) {
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            if (item.content.isClip())
                return true;
        }
    }
    return false;
}

} // namespace

StackExportCommands::StackExportCommands(std::shared_ptr<ExportDialogs> dialogs)
    : m_dialogs(std::move(dialogs)) {
    // Only a default: the member can be replaced or cleared, and reveal() tests it before the
    // call.
    revealFiles = [](const QList<QUrl>& files) {
        const Platform::FileManagerReveal revealer;
        for (const QUrl& file : files)
            revealer.reveal(file);
    };
}

StackExportCommands::~StackExportCommands() = default;

// A bundle export counts as running for as long as its exporter is held, which lasts until
// finish(); the movie manager is asked for its own state.
bool StackExportCommands::isExporting() const {
    return (m_stackExportManager && m_stackExportManager->isExporting()) || m_bundleExporter != nullptr;
}

// For example "1 selected clip" or "All 3 clips"; every count but 1 takes the plural.
QString StackExportCommands::summary(int count, bool selected) {
    const QString base =
        selected ? QStringLiteral("%1 selected clip").arg(count) : QStringLiteral("All %1 clip").arg(count);
    return count == 1 ? base : base + QStringLiteral("s");
}

// The count runs over the items of all rows, not over the rows themselves.
QString StackExportCommands::exportScope(const ExportItems& items, bool selected, ExportMode mode) {
    int count = 0;
    for (const auto& pair : items)
        count += static_cast<int>(pair.items.size());
    switch (mode) {
    case ExportMode::singleVideo:
        return summary(count, selected) + QStringLiteral(" as one movie");
    case ExportMode::rowByRow:
        return summary(count, selected) + QStringLiteral(" as one movie per row");
    // Leaves the switch for the return at the end, so every path through the function returns a
    // text.
    case ExportMode::individualClips:
        break;
    }
    return summary(count, selected) + QStringLiteral(" as one movie per clip");
}

// True means the caller must stop. That holds without dialogs too; the refusal is then silent.
bool StackExportCommands::refuseWhileExporting() {
    if (!isExporting())
        return false;
    if (m_dialogs)
        m_dialogs->showAlert(
            ExportDialogs::Style::informational, QStringLiteral("An Export Is Running"),
            QStringLiteral("Wait until the stack's export has finished, then export again."));
    return true;
}

void StackExportCommands::showFailure(const QString& text) {
    if (m_dialogs)
        m_dialogs->showAlert(ExportDialogs::Style::warning, kStackExportFailedTitle, text);
}

// onFilesWritten hears of the files before they are revealed; an empty list triggers neither
// callback.
void StackExportCommands::reveal(const QList<QUrl>& files) {
    if (onFilesWritten && !files.isEmpty())
        onFilesWritten(files);
    if (revealFiles && !files.isEmpty())
        revealFiles(files);
}

// Read afresh for the panel and again when the exporter is set up, so a project saved in between
// is covered by the second reading. Without a document or a file of its own the list is empty.
QStringList StackExportCommands::protectedFolders() const {
    ProjectDocument* document = documentProvider ? documentProvider() : nullptr;
    if (document && document->fileURL())
        return {*document->fileURL()};
    return {};
}

void StackExportCommands::showStackExportDialog() {
    if (presentationActiveProvider && presentationActiveProvider())
        return;
    const ExportItems items = exportItemsProvider ? exportItemsProvider() : ExportItems{};
    if (items.empty())
        return;
    int count = 0;
    for (const auto& pair : items)
        count += static_cast<int>(pair.items.size());
    // Changes only the wording here; which items are exported is up to exportItemsProvider.
    const bool selected = selectionProvider && selectionProvider();
    if (!m_dialogs)
        return;
    const int choice =
        m_dialogs->ask(QStringLiteral("Export Stack"),
                       summary(count, selected) + QStringLiteral(" \u2014 choose export mode:"),
                       {QStringLiteral("Single Video"), QStringLiteral("Row by Row"),
                        QStringLiteral("Individual Clips"), QStringLiteral("Cancel")});
    // The button index is cast straight to ExportMode, so the first three buttons must keep the
    // order of its values. Cancel (3) and a box closed without a button (-1) start nothing.
    if (choice >= 0 && choice <= 2)
        performStackExport(static_cast<ExportMode>(choice));
}

// Points an item's lost video link at the current video when both have the same file name. With
// /new/match.mp4 open, an item on /old/match.mp4 is relinked if the old file is gone.
void StackExportCommands::repairStaleVideoLink() {
    StackManager* manager = stackManagerProvider ? stackManagerProvider() : nullptr;
    const std::optional<QUrl> current = currentVideoURLProvider ? currentVideoURLProvider() : std::nullopt;
    if (!manager || !current)
        return;
    const QString currentName = QFileInfo(current->path()).fileName();
    for (const StackRow& row : manager->stack().rows) {
        for (const StackItem& item : row.items) {
            const QUrl& url = item.content.videoURL();
            if (url.path() == current->path())
                continue;
            // The name alone is not enough: a file that still exists at the item's path may be a
            // different video, so its link is kept.
            if (QFileInfo(url.path()).fileName() == currentName &&
                !Platform::FileOperations::exists(url.path())) {
                // At most one stale link is repaired per export.
                const QUrl stale = url;
                // Works on a copy of the old link, since `url` may refer into the very item being
                // changed. Returning right after it keeps the loops from going on over rows the
                // call may have altered.
                manager->remapVideoURL(stale, *current);
                return;
            }
        }
    }
}

// Gives a stop frame's still with its annotations drawn in. Clips and stills that cannot be found
// or read give nullopt; without an overlay, or when rendering yields nothing, the bare picture is
// returned.
std::optional<QImage> StackExportCommands::compositedImage(const StackItem& item,
                                                           AnnotationOverlayView* overlay) const {
    const StackStopFrame* stopFrame = item.content.asStopFrame();
    if (!stopFrame)
        return std::nullopt;
    // The still through the checked look-up of the frame store: an acceptable name, no links.
    const std::optional<QString> path =
        FrameCaptureUtility::framePath(stopFrame->videoURL, stopFrame->imageFilename);
    if (!path)
        return std::nullopt;
    QImageReader reader(*path);
    const QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    if (!overlay)
        return picture;
    // Restores the stored annotations only when the overlay holds no layers for this item; layers
    // already there are used as they are.
    if (!item.annotations.empty() && overlay->annotationLayers(item.id).empty())
        overlay->restoreAnnotations(item.annotations, item.id);
    const std::vector<AnnotationLayerPtr> layers = overlay->annotationLayers(item.id);
    const QSizeF bounds = overlay->size();
    QRectF rect = overlay->videoRect();
    // Without a video rectangle the whole overlay serves as the frame of reference.
    if (rect.isEmpty())
        rect = QRectF(QPointF(0, 0), bounds);
    // A provisional rectangle is not yet reliable for placing the layers, so the one derived from
    // the layers themselves takes precedence when there is one.
    if (overlay->isVideoRectProvisional()) {
        if (const std::optional<QRectF> authoring = StopFrameAnnotations::authoringVideoRect(layers))
            rect = *authoring;
    }
    // The picture's own aspect is fitted into the rectangle, so a still of another shape than the
    // video area is not stretched.
    const std::optional<QImage> rendered = StopFrameAnnotations::renderAnnotationsImage(
        layers, picture, aspectFittedRect(QSizeF(picture.size()), rect), bounds);
    return rendered.value_or(picture);
}

// Renders every still now, on the calling thread. Without a player there is no overlay, and the
// stills go in without annotations.
std::vector<StackExportRowGroup> StackExportCommands::rowGroups(const ExportItems& items) const {
    VideoPlayerView* player = playerViewProvider ? playerViewProvider() : nullptr;
    AnnotationOverlayView* overlay = player ? player->annotationOverlay() : nullptr;
    std::vector<StackExportRowGroup> groups;
    for (const auto& pair : items) {
        StackExportRowGroup group;
        group.rowName = pair.rowName;
        for (const StackItem& item : pair.items)
            group.items.push_back(StackExportItem{item, compositedImage(item, overlay), pair.rowName});
        groups.push_back(std::move(group));
    }
    return groups;
}

// The order matters: the link is repaired before the items are read for export, and the video
// geometry is settled before rowGroups() places annotations by it.
void StackExportCommands::performStackExport(ExportMode mode) {
    if (!exportItemsProvider || exportItemsProvider().empty())
        return;
    if (refuseWhileExporting())
        return;
    repairStaleVideoLink();
    const ExportItems items = exportItemsProvider(); // again: they now carry the repaired link
    if (VideoPlayerView* player = playerViewProvider ? playerViewProvider() : nullptr)
        player->resolveVideoGeometryIfNeeded();
    // The rows are fixed here, before the place is chosen; changes made to the stack while the
    // save panel is open do not reach this export.
    std::vector<StackExportRowGroup> rows = rowGroups(items);
    if (!m_dialogs)
        return;
    // The commands of the Stack menu come without the mode dialog: the panel says what is exported.
    const QString scope = exportScope(items, selectionProvider && selectionProvider(), mode);
    if (mode == ExportMode::singleVideo) {
        ExportDialogs::SavePanel panel;
        panel.title = QStringLiteral("Export Stack");
        panel.message = scope;
        panel.proposedName =
            DefaultFileName::make(QStringLiteral("stack-export"), QDateTime::currentDateTime()) +
            QStringLiteral(".mp4");
        panel.fileType = QStringLiteral("mp4");
        panel.refusal = [folders = protectedFolders()](const QString& path) {
            return ExportDestination::refusal(path, {}, folders);
        };
        // The panel may answer after these commands are destroyed; the weak pointer has then
        // expired and `this` is not touched.
        std::weak_ptr<int> alive = m_lifetime;
        // The rows are captured by value, because this function returns before the user has
        // chosen.
        m_dialogs->chooseSaveLocation(panel, [this, alive, rows, mode](const QString& path) {
            if (alive.lock())
                startStackExport(rows, mode, path);
        });
        return;
    }
    // The folder comes back as a return value, so no completion is needed here; nullopt, a cancel,
    // starts nothing.
    if (const std::optional<QString> folder =
            m_dialogs->chooseFolder(QStringLiteral("Choose Export Directory"), scope))
        startStackExport(std::move(rows), mode, *folder);
}

void StackExportCommands::startStackExport(std::vector<StackExportRowGroup> rows, ExportMode mode,
                                           const QString& outputPath) {
    // Checked again, because another export may have started while the panel was open.
    if (refuseWhileExporting())
        return;
    auto manager = StackExportManager::make();
    StackManager* stackManager = stackManagerProvider ? stackManagerProvider() : nullptr;
    manager->showsClipNotes = stackManager && stackManager->stack().showsClipNotes;
    manager->protectedFolders = protectedFolders();
    m_stackExportManager = manager;
    // Recorded at the start, so an export that fails later counts as well.
    ActivationFunnel::record(ActivationFunnel::Milestone::firstExport);
    if (ProjectDocument* document = documentProvider ? documentProvider() : nullptr) {
        for (const SourceGroup::Entry& entry : document->sourceGroup.entries) {
            // Entries whose source does not resolve to a file are left out of the timeline
            // sources.
            if (const std::optional<QUrl> url = document->resolvedURL(entry.sourceKey))
                manager->timelineSources.push_back(StackExportSource{*url, entry.duration});
        }
    }
    // Shown before the exporter starts, so that an early failure finds the progress already up and
    // finish() can hide it.
    if (onShowProgress)
        onShowProgress();
    std::weak_ptr<int> alive = m_lifetime;
    // The manager reports on the main thread; nothing here outlives the window's commands.
    manager->onExportProgress = [this, alive](double fraction) {
        if (alive.lock() && onUpdateProgress)
            onUpdateProgress(fraction);
    };
    manager->onExportCompleted = [this, alive](const std::vector<QUrl>& movies) {
        if (!alive.lock())
            return;
        // Cleans up first, so isExporting() is already false when the callbacks for the written
        // files run.
        finish();
        reveal(QList<QUrl>(movies.begin(), movies.end()));
    };
    manager->onExportError = [this, alive](std::exception_ptr error) {
        if (!alive.lock())
            return;
        // The progress is gone and the exporter let go before the alert, which may block until it
        // is dismissed.
        finish();
        showFailure(exportFailureMessage(error));
    };
    // Starts last, with every report connected. The local `manager` keeps the object alive through
    // the call even if a report runs finish() inside it.
    switch (mode) {
    case ExportMode::singleVideo:
        manager->exportSingleVideo(rows, outputPath);
        break;
    case ExportMode::rowByRow:
        manager->exportRowByRow(rows, outputPath);
        break;
    case ExportMode::individualClips:
        manager->exportIndividualClips(rows, outputPath);
        break;
    }
}

// Both slots are emptied at once, so a new export can start right away, while the old exporter
// lives until a later turn of the main thread.
void StackExportCommands::finish() {
    if (onHideProgress)
        onHideProgress();
    // Released later: a report may come from inside the exporter's own call.
    if (auto manager = std::move(m_stackExportManager))
        Platform::runOnMain([manager] {});
    if (auto exporter = std::move(m_bundleExporter)) {
        // A lambda holding a unique_ptr cannot be copied; handing it to a shared_ptr gives one
        // that can.
        std::shared_ptr<StackBundleExporter> held(std::move(exporter));
        Platform::runOnMain([held] {});
    }
}

void StackExportCommands::exportStackAsProject() {
    StackManager* manager = stackManagerProvider ? stackManagerProvider() : nullptr;
    if (!manager || !stackHasClipItem(manager->stack())) {
        if (m_dialogs)
            m_dialogs->showAlert(
                ExportDialogs::Style::informational, QStringLiteral("No Clips to Export"),
                QStringLiteral("Add video clips to the Stack before exporting as a project."));
        return;
    }
    // Comes after the check for clips, so an empty stack is told about that first, even while an
    // export runs.
    if (refuseWhileExporting() || !m_dialogs)
        return;
    ExportDialogs::SavePanel panel;
    panel.title = QStringLiteral("Export Stack as Zentu Project");
    panel.proposedName = DefaultFileName::make(QStringLiteral("project"), QDateTime::currentDateTime());
    panel.fileType = QStringLiteral("zentu");
    panel.asSheet = true;
    panel.refusal = [folders = protectedFolders()](const QString& path) {
        return ExportDestination::refusal(path, {}, folders);
    };
    std::weak_ptr<int> alive = m_lifetime;
    m_dialogs->chooseSaveLocation(panel, [this, alive](const QString& path) {
        if (!alive.lock())
            return;
        // The stack as it is when the place is chosen.
        if (StackManager* current = stackManagerProvider ? stackManagerProvider() : nullptr)
            performBundleExport(current->stack(), path);
    });
}

void StackExportCommands::performBundleExport(const Stack& stack, const QString& packagePath) {
    // The save panel can stay open while another export starts, so the check is repeated.
    if (refuseWhileExporting())
        return;
    TagManager* tags = tagManagerProvider ? tagManagerProvider() : nullptr;
    auto exporter = std::make_unique<RenderedStackBundleExporter>(stack, tags, QStringLiteral("Default"));
    exporter->protectedFolders = protectedFolders();
    if (openPackagesProvider)
        exporter->openPackagePaths = openPackagesProvider();
    // Taken before the move, which leaves `exporter` null. It stays valid through exportTo(),
    // because completion and error are handled on a later turn and only then does finish() release
    // the object.
    StackBundleExporter* running = exporter.get();
    m_bundleExporter = std::move(exporter);
    if (onShowProgress)
        onShowProgress();
    std::weak_ptr<int> alive = m_lifetime;
    // Reports of the exporter arrive on the main thread; each is handled on a later turn, so an early
    // failure's alert never shows inside the command itself.
    running->onProgress = [this, alive](double fraction) {
        if (alive.lock() && onUpdateProgress)
            onUpdateProgress(fraction);
    };
    running->onCompleted = [this, alive](const QString& written) {
        // The lifetime is tested inside the posted call, since these commands may go away between
        // the report and that turn.
        Platform::runOnMain([this, alive, written] {
            if (!alive.lock())
                return;
            finish();
            reveal({QUrl::fromLocalFile(written)});
        });
    };
    running->onError = [this, alive](std::exception_ptr error) {
        Platform::runOnMain([this, alive, error] {
            if (!alive.lock())
                return;
            finish();
            showFailure(exportFailureMessage(error));
        });
    };
    // Called last, once the exporter is stored and its reports are connected, so even an immediate
    // failure is reported and cleaned up.
    running->exportTo(packagePath);
}

// Does not ask whether an export is running, as it uses neither of the exporter slots. A
// successful write shows and reveals nothing.
void StackExportCommands::exportStackFile() {
    StackManager* manager = stackManagerProvider ? stackManagerProvider() : nullptr;
    if (!manager || !m_dialogs)
        return;
    ExportDialogs::SavePanel panel;
    panel.proposedName = DefaultFileName::make(QStringLiteral("stack"), QDateTime::currentDateTime()) +
                         QStringLiteral(".zentu-stack");
    panel.fileType = QStringLiteral("zentu-stack");
    panel.asSheet = true;
    // The stack file replaces a link in its place; only what no export may touch is refused.
    panel.refusal = &ExportDestination::wholeFileRefusal;
    std::weak_ptr<int> alive = m_lifetime;
    m_dialogs->chooseSaveLocation(panel, [this, alive](const QString& path) {
        // The lifetime is tested before stackManagerProvider, which is a member of these commands.
        // The manager is looked up anew, so the file holds the stack as it is when the place is
        // chosen.
        StackManager* current = alive.lock() && stackManagerProvider ? stackManagerProvider() : nullptr;
        if (!current)
            return;
        // This may run inside a Qt signal, and Qt does not support exceptions passing through its
        // signal delivery, so every one is caught here and becomes an alert.
        try {
            current->exportStack(path);
        } catch (...) {
            // A stack file that could not be written is said so; the old file stays whole.
            showFailure(exportFailureMessage(std::current_exception()));
        }
    });
}
