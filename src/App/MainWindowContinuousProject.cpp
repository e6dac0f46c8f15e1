// New Project from Videos, and several videos opened into the window's own project as one
// continuous timeline. Panels and the reorder sheet answer through their completions; each
// completion holds the window weakly and does nothing once it is gone.

#include "App/FootageDialogs.h"
#include "App/MainWindowController.h"
#include "Platform/SerialQueue.h"
#include "Shared/JsonCoding.h"
#include "Shared/ZentuFileKind.h"
#include "Tagging/TagManager.h"
#include "Utilities/DefaultFileName.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// Registers each probed video as a source of `doc` and returns their entries in play order; a file
// given twice keeps its first place.
SourceGroup registerSources(ProjectDocument& doc, const MainWindowController::DurationResults& results,
                            bool moveOnEmbed) {
    SourceGroup group;
    for (const auto& [url, duration] : results) {
        doc.registerVideoSource(url, moveOnEmbed);
        group.append(JsonCoding::urlString(url), duration);
    }
    return group;
}

// The comparison includes the dot and ignores letter case, so a name that already ends in the
// extension, in capitals or not, is kept as it is. A name that merely ends in the same letters
// without the dot still gets the suffix.
QString withProjectExtension(const QString& path) {
    const QString suffix = u'.' + ProjectDocument::fileExtension();
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

} // namespace

// Hands `completion` a list with at least one absolute file URL, or doesn't call it at all: with
// no dialogs, or an empty answer from the panel, nothing follows. The panel's callback doesn't
// hold the window, so a caller that uses the window in `completion` must guard it there.
void MainWindowController::pickVideos(const QString& title, const QString& message,
                                      std::function<void(const QList<QUrl>& urls)> completion) {
    if (!footageDialogs)
        return;
    FootageDialogs::OpenPanel panel;
    panel.title = title;
    panel.message = message;
    panel.fileTypes = ZentuFileKind::openPanelVideoTypes();
    panel.allowsMultipleSelection = true;
    footageDialogs->chooseFiles(m_view, panel,
                                [completion = std::move(completion)](const QStringList& paths) {
                                    QList<QUrl> urls;
                                    for (const QString& path : paths)
                                        urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
                                    if (!urls.isEmpty() && completion)
                                        completion(urls);
                                });
}

// One picked video goes straight to the build, since there is no order to choose. Two or more pass
// through the reorder sheet first, and their order there becomes the play order.
void MainWindowController::newProjectFromVideos() {
    QPointer<MainWindowController> weakSelf(this);
    pickVideos(QStringLiteral("New Project"),
               QStringLiteral("Select one or more videos. Multiple videos play as one continuous timeline."),
               [weakSelf](const QList<QUrl>& urls) {
                   if (!weakSelf)
                       return;
                   if (urls.size() == 1) {
                       weakSelf->buildContinuousProject(urls);
                       return;
                   }
                   // The sheet answers later than the panel, so the window is checked again inside
                   // its completion.
                   weakSelf->presentReorderSheet(urls, [weakSelf](const QList<QUrl>& ordered) {
                       if (weakSelf)
                           weakSelf->buildContinuousProject(ordered);
                   });
               });
}

// Runs as a chain in which each step starts from the previous one's completion: probe the
// durations, ask for a save location, fill a new document, open it, save it. No step captures
// `this`, so the chain can finish after this window has closed.
void MainWindowController::buildContinuousProject(const QList<QUrl>& urls) {
    if (urls.isEmpty())
        return;
    const QUrl primary = urls.first();
    // Once the durations are known the build no longer needs this window: it takes what it uses.
    std::shared_ptr<FootageDialogs> dialogs = footageDialogs;
    auto openDocument = openNewProjectDocument;
    // Becomes null if the view is destroyed while a step is pending; the later panel or alert then
    // gets a null parent instead of a dangling pointer.
    QPointer<QWidget> parent(m_view);
    probeDurations(urls, [dialogs, openDocument, parent, primary](DurationResults results) {
        if (!dialogs)
            return;
        FootageDialogs::SavePanel panel;
        panel.title = QStringLiteral("New Project from Videos");
        panel.message = QStringLiteral("Name your project and choose where to save it.");
        panel.prompt = QStringLiteral("Create Project");
        panel.nameFieldLabel = QStringLiteral("Project Name:");
        panel.proposedName = DefaultFileName::make(QStringLiteral("project"), QDateTime::currentDateTime());
        panel.fileType = ProjectDocument::fileExtension();
        dialogs->chooseSaveLocation(
            parent, panel,
            [dialogs, openDocument, parent, primary, results = std::move(results)](const QString& chosen) {
                const QString path = withProjectExtension(chosen);
                // The build runs after the panel's completion has returned.
                Platform::runOnMain([dialogs, openDocument, parent, primary, results, path] {
                    auto document = std::make_unique<ProjectDocument>();
                    document->sourceGroup = registerSources(*document, results, true);
                    // The length of the first video alone, not of the whole timeline: videos of 60
                    // and 90 seconds give 60 here. With no probed results it stays unset.
                    document->videoDurationSeconds =
                        results.empty() ? std::nullopt : std::optional<double>(results.front().second);
                    document->videoURL = primary;
                    document->setFileURL(path);
                    // Returning here destroys the filled document, and nothing has been saved yet.
                    if (!openDocument)
                        return;
                    // Ownership moves into the callback, so the document must be complete before
                    // this call; afterwards only the returned pointer may be used, and null means
                    // there is nothing to save.
                    ProjectDocument* opened = openDocument(std::move(document));
                    if (!opened)
                        return;
                    opened->save(path, ProjectDocument::typeName(), Platform::SaveOperation::save,
                                 [dialogs, parent](const std::optional<Platform::DocumentError>& error) {
                                     // A failed save is shown: the window stays open with the project
                                     // unsaved.
                                     if (error && dialogs)
                                         dialogs->showAlert(parent,
                                                            QStringLiteral("Couldn't save the new project"),
                                                            error->description());
                                 });
                });
            });
    });
}

// Takes one of three ways once the order is settled: without a project it just loads the first
// video, a project with content gets the videos appended, and an empty project takes them as its
// sources.
void MainWindowController::openVideosAsTimeline(const QList<QUrl>& urls) {
    QPointer<MainWindowController> weakSelf(this);
    auto proceed = [weakSelf](const QList<QUrl>& ordered) {
        if (!weakSelf || ordered.isEmpty())
            return;
        ProjectDocument* doc = weakSelf->currentDocument();
        if (!doc) {
            weakSelf->loadVideoFile(ordered.first(), true);
            return;
        }
        // A project that already has sources or tags keeps them: the videos join its timeline as one
        // undoable step, so no tag loses the source it was made on.
        const bool hasTags = weakSelf->tagManager && !weakSelf->tagManager->tags().empty();
        // Any one of the three counts as content. Tags alone are enough, even with no source or
        // video set.
        if (!doc->sourceGroup.isEmpty() || doc->videoURL || hasTags) {
            QPointer<ProjectDocument> weakDoc(doc);
            weakSelf->appendVideos(ordered, *doc, [weakSelf, weakDoc] {
                if (!weakSelf || !weakDoc || weakDoc->sourceGroup.isEmpty())
                    return;
                // Loads the front entry of the project's whole timeline, not the first of the
                // videos just given: if A was already in front when B and C were added, A is
                // loaded. An entry whose key can't be resolved loads nothing.
                if (const std::optional<QUrl> first =
                        weakDoc->resolvedURL(weakDoc->sourceGroup.entries.front().sourceKey))
                    weakSelf->loadVideoFile(*first, true);
            });
            return;
        }
        // The project can close while the durations are being probed, so it is held weakly as well
        // as the window.
        QPointer<ProjectDocument> weakDoc(doc);
        weakSelf->probeDurations(ordered, [weakSelf, weakDoc](DurationResults results) {
            if (!weakSelf || !weakDoc || results.empty())
                return;
            // Assigning replaces the whole group, which fits only because this branch is reached
            // when the project had no sources.
            weakDoc->sourceGroup = registerSources(*weakDoc, results, false);
            // Duration and URL both come from the first result, so they describe the same video.
            weakDoc->videoDurationSeconds = results.front().second;
            weakDoc->videoURL = results.front().first;
            weakSelf->loadVideoFile(results.front().first, true);
        });
    };
    // An empty list also goes this way and ends at the check at the top of `proceed`.
    if (urls.size() < 2)
        proceed(urls);
    else
        presentReorderSheet(urls, proceed);
}
