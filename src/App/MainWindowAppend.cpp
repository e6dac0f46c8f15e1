// Append Video(s) and Append Project: the window's project grows at the end of its timeline, as
// one undoable step each.

#include "App/FootageDialogs.h"
#include "App/MainWindowController.h"
#include "Platform/UndoManager.h"
#include "Shared/JsonCoding.h"

// Gate for both append commands: it returns the current document only when that document has a
// video. Otherwise it returns null after telling the user, so callers just return and show no
// message of their own. Without footage dialogs the refusal is silent.
ProjectDocument* MainWindowController::documentWithVideoOrAlert() {
    ProjectDocument* doc = currentDocument();
    if (doc && doc->videoURL)
        return doc;
    if (footageDialogs)
        footageDialogs->showAlert(m_view, QStringLiteral("No project open"),
                                  QStringLiteral("Open or create a project before adding more video."));
    return nullptr;
}

void MainWindowController::appendVideosToProject() {
    ProjectDocument* doc = documentWithVideoOrAlert();
    if (!doc)
        return;
    // The picker's answer may come after the window or document has gone, so the callbacks hold
    // weak pointers and test both before use.
    QPointer<MainWindowController> weakSelf(this);
    QPointer<ProjectDocument> weakDoc(doc);
    pickVideos(QStringLiteral("Append Video(s)"),
               QStringLiteral("Add footage to the end of this project's timeline"),
               [weakSelf, weakDoc](const QList<QUrl>& urls) {
                   if (!weakSelf || !weakDoc)
                       return;
                   // One video has no order to choose, so it skips the reorder sheet.
                   if (urls.size() == 1) {
                       weakSelf->appendVideos(urls, *weakDoc);
                       return;
                   }
                   weakSelf->presentReorderSheet(urls, [weakSelf, weakDoc](const QList<QUrl>& ordered) {
                       if (weakSelf && weakDoc)
                           weakSelf->appendVideos(ordered, *weakDoc);
                   });
               });
}

// Measures the videos, then adds them in the order given as one source group change, so a single
// undo takes them all back. The continuation runs only after the new group is applied, and not at
// all when the window or document has gone by then.
void MainWindowController::appendVideos(const QList<QUrl>& urls, ProjectDocument& doc,
                                        std::function<void()> then) {
    // A project of one plain video whose length was never read has that video measured too.
    const bool probeOwnVideo =
        doc.sourceGroup.isEmpty() && doc.videoURL && doc.videoDurationSeconds.value_or(0) <= 0;
    QList<QUrl> probed = urls;
    // Placed first because the callback takes the front result as the project's own video. With
    // own video A and picks B and C, A, B and C are measured; A's result is removed and B and C
    // are appended.
    if (probeOwnVideo)
        probed.prepend(*doc.videoURL);
    QPointer<MainWindowController> weakSelf(this);
    QPointer<ProjectDocument> weakDoc(&doc);
    probeDurations(
        probed, [weakSelf, weakDoc, probeOwnVideo, then = std::move(then)](DurationResults results) {
            if (!weakSelf || !weakDoc)
                return;
            ProjectDocument& doc = *weakDoc;
            if (probeOwnVideo && !results.empty()) {
                // Only the video it was measured for takes the duration, should the project's video have
                // changed meanwhile.
                if (doc.videoURL && *doc.videoURL == results.front().first)
                    doc.videoDurationSeconds = results.front().second;
                // Removed even when the URL no longer matches, or the project's own video would be
                // appended as if it had been picked.
                results.erase(results.begin());
            }
            // An empty group first receives the project's own video, so that the new footage
            // follows it. An unknown length counts as 0.
            if (doc.sourceGroup.isEmpty() && doc.videoURL)
                doc.sourceGroup.append(JsonCoding::urlString(*doc.videoURL),
                                       doc.videoDurationSeconds.value_or(0));
            // Copied after the own video is in: appending B to a plain project of A records [A] as
            // the state to return to, not an empty group.
            const SourceGroup previous = doc.sourceGroup;
            SourceGroup group = doc.sourceGroup;
            for (const auto& [url, duration] : results) {
                doc.registerVideoSource(url, true);
                group.append(JsonCoding::urlString(url), duration);
            }
            weakSelf->applySourceGroupWithUndo(group, previous, QStringLiteral("Append Video"), doc);
            if (then)
                then();
        });
}

// The document holds the new group before the composition is rebuilt and the change announced.
// Without an undo manager the change still applies but cannot be undone.
void MainWindowController::applySourceGroupWithUndo(const SourceGroup& group, const SourceGroup& previous,
                                                    const QString& actionName, ProjectDocument& doc) {
    doc.sourceGroup = group;
    rebuildContinuousComposition();
    doc.notifyDataChanged();
    if (!m_globalUndoManager)
        return;
    // Undo applies the other group through this same call, which registers the step back.
    QPointer<MainWindowController> weakSelf(this);
    // The step keeps copies of both groups and looks up the document when it runs. Going from [A]
    // to [A, B], it calls back with the two swapped, which applies [A] and registers [A, B] for
    // the way back.
    m_globalUndoManager->registerUndo(this, [weakSelf, group, previous, actionName] {
        if (!weakSelf)
            return;
        if (ProjectDocument* current = weakSelf->currentDocument())
            weakSelf->applySourceGroupWithUndo(previous, group, actionName, *current);
    });
    m_globalUndoManager->setActionName(actionName);
}

void MainWindowController::appendProjectToCurrentProject() {
    ProjectDocument* doc = documentWithVideoOrAlert();
    if (!doc || !footageDialogs)
        return;
    FootageDialogs::OpenPanel panel;
    panel.title = QStringLiteral("Append Project");
    panel.message = QStringLiteral("Copy another project's video, track, tags and stacks into this one (this "
                                   "project stays self-contained; the other is left untouched)");
    panel.fileTypes = {ProjectDocument::fileExtension()};
    panel.choosesPackages = true;
    QPointer<MainWindowController> weakSelf(this);
    QPointer<ProjectDocument> weakDoc(doc);
    // An empty path list ends the command without a message.
    footageDialogs->chooseFiles(m_view, panel, [weakSelf, weakDoc](const QStringList& paths) {
        if (!weakSelf || !weakDoc || paths.isEmpty())
            return;
        // The other package is read off the main thread; it is merged in once it has been read.
        ProjectDocument::readForeignBundleInBackground(
            paths.first(), [weakSelf, weakDoc](std::unique_ptr<ProjectDocument> foreign,
                                               const std::optional<Platform::DocumentError>& error) {
                // Tested again because the window or document may have closed during the
                // background read.
                if (!weakSelf || !weakDoc)
                    return;
                // A null project means the read failed; the alert's text stays empty when no error
                // came with it.
                if (!foreign) {
                    if (weakSelf->footageDialogs)
                        weakSelf->footageDialogs->showAlert(weakSelf->m_view, QStringLiteral("Append failed"),
                                                            error ? error->description() : QString());
                    return;
                }
                // This callback owns the other project, which is destroyed when it returns, so the
                // merge must not keep references into it.
                weakSelf->appendForeignProject(*foreign, *weakDoc, QStringLiteral("Append Project"),
                                               std::nullopt);
            });
    });
}
