// New Project from Videos, several videos opened into the window's project as one continuous
// timeline, Append Video(s) and Append Project, and locating missing sources. Panels and the reorder
// sheet answer through their completions; each completion holds the feature weakly and does nothing
// once it is gone.
#include "App/Footage/ProjectFootageCommands.h"

#include "App/FootageDialogs.h"
#include "App/MainWindowContext.h"
#include "Controls/SentenceList.h"
#include "Platform/FileOperations.h"
#include "Platform/SerialQueue.h"
#include "Platform/UndoManager.h"
#include "Shared/JsonCoding.h"
#include "Shared/ZentuFileKind.h"
#include "Tagging/TagManager.h"
#include "Utilities/DefaultFileName.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

// Turns videos the user picks into entries of a project's source group and has the window load
// them. Most commands run in stages: a panel or url list, a measurement of durations, then the
// change to the document in a completion, with every object held across a wait checked again
// first. Videos joining a project that already has content go through appendVideos and end in one
// undo step, while a new or blank project is filled directly without one. What the window shows
// changes through the installed callbacks, and an unset callback simply leaves its step out.
ProjectFootageCommands::ProjectFootageCommands(MainWindowContext& context)
    : m_context(context) {}

// The entries keep the order of `results`, and empty results give an empty group. `moveOnEmbed` is
// only passed on to the registration: a new project asks for true, a blank project filled by
// openVideosAsTimeline for false.
SourceGroup ProjectFootageCommands::registerSources(ProjectDocument& doc,
                                                    const DurationProbe::Results& results, bool moveOnEmbed) {
    SourceGroup group;
    for (const auto& [url, duration] : results) {
        doc.registerVideoSource(url, moveOnEmbed);
        group.append(JsonCoding::urlString(url), duration);
    }
    return group;
}

QString ProjectFootageCommands::withProjectExtension(const QString& path) {
    const QString suffix = u'.' + ProjectDocument::fileExtension();
    // Only the project's own extension counts, in any letter case. A name such as "final.v2"
    // therefore still gets the suffix, while one that already ends in it is not given a second.
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

// Static, so that buildContinuousProject can still report after the feature is gone. `outcome` is
// set into the middle of a sentence, so it has to be a lower-case clause without a full stop.
// Callers pass at least one file.
void ProjectFootageCommands::showNotVideos(FootageDialogs& dialogs, QWidget* parent, const QList<QUrl>& files,
                                           const QString& outcome) {
    QStringList names;
    for (const QUrl& file : files)
        names << QStringLiteral("“") + lastComponent(file) + QStringLiteral("”");
    // One file is named in the headline itself; three files give "3 of the chosen files are not
    // videos", and their names appear only in the text below.
    const QString message = files.size() == 1
                                ? names.front() + QStringLiteral(" is not a video")
                                : QStringLiteral("%1 of the chosen files are not videos").arg(files.size());
    const QString listed = sentenceList(names);
    dialogs.showAlert(parent, message,
                      listed +
                          (files.size() == 1 ? QStringLiteral(" could not be read as a video, so ")
                                             : QStringLiteral(" could not be read as videos, so ")) +
                          outcome + QStringLiteral(" and no file was moved. Choose video files only."));
}

void ProjectFootageCommands::sourcesChanged() {
    if (onSourcesChanged)
        onSourcesChanged();
}

// With no sheet installed the completion is dropped, so a command that reaches this point with
// several videos ends without changing anything.
void ProjectFootageCommands::presentReorderSheet(const QList<QUrl>& urls,
                                                 std::function<void(const QList<QUrl>&)> completion) {
    if (onPresentReorderSheet)
        onPresentReorderSheet(urls, std::move(completion));
}

// The completion never receives an empty list. Callers rely on that: they test for exactly one url
// and treat every other size as several.
void ProjectFootageCommands::pickVideos(const QString& title, const QString& message,
                                        std::function<void(const QList<QUrl>& urls)> completion) {
    const std::shared_ptr<FootageDialogs>& dialogs = m_context.footageDialogs();
    if (!dialogs)
        return;
    FootageDialogs::OpenPanel panel;
    panel.title = title;
    panel.message = message;
    panel.fileTypes = ZentuFileKind::openPanelVideoTypes();
    panel.allowsMultipleSelection = true;
    dialogs->chooseFiles(m_context.view(), panel,
                         [completion = std::move(completion)](const QStringList& paths) {
                             QList<QUrl> urls;
                             // The path is made absolute because source keys are built from these
                             // urls and must not depend on the working directory.
                             for (const QString& path : paths)
                                 urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
                             if (!urls.isEmpty() && completion)
                                 completion(urls);
                         });
}

// --- New Project from Videos, and several videos as one timeline ---------------------------------------

void ProjectFootageCommands::newProjectFromVideos() {
    QPointer<ProjectFootageCommands> weakSelf(this);
    pickVideos(QStringLiteral("New Project"),
               QStringLiteral("Select one or more videos. Multiple videos play as one continuous timeline. "
                              "The videos are moved into the new project; videos of another project are "
                              "copied."),
               [weakSelf](const QList<QUrl>& urls) {
                   if (!weakSelf)
                       return;
                   // A single video has no order to arrange, so it skips the sheet.
                   if (urls.size() == 1) {
                       weakSelf->buildContinuousProject(urls);
                       return;
                   }
                   weakSelf->presentReorderSheet(urls, [weakSelf](const QList<QUrl>& ordered) {
                       if (weakSelf)
                           weakSelf->buildContinuousProject(ordered);
                   });
               });
}

// Goes through measuring, the refusal of non-videos, the save panel, filling the document, opening
// its window and saving it. Nothing touches the disk before the last step, so leaving at an
// earlier one leaves the videos where they were. `primary` is paired with results.front() below,
// which needs the results in the order of `urls`.
void ProjectFootageCommands::buildContinuousProject(const QList<QUrl>& urls) {
    if (urls.isEmpty())
        return;
    const QUrl primary = urls.first();
    // Once the durations are known the build no longer needs this window: it takes what it uses.
    std::shared_ptr<FootageDialogs> dialogs = m_context.footageDialogs();
    // A copy of the callback, since the member may be destroyed before the measurement or the
    // panel answers. The completions capture no `this` and call only static helpers for the same
    // reason.
    auto openDocument = openNewProjectDocument;
    QPointer<QWidget> parent(m_context.view());
    DurationProbe::measureVideos(urls, [dialogs, openDocument, parent, primary](
                                           DurationProbe::Results results, const QList<QUrl>& notVideos) {
        if (!dialogs)
            return;
        // Nothing is made, and no file moved, from a list that holds a file that is no video.
        if (!notVideos.isEmpty()) {
            showNotVideos(*dialogs, parent, notVideos, QStringLiteral("no project was made"));
            return;
        }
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
                    // The length of the first video only, not of the timeline: videos of 10 and 5
                    // seconds store 10 here, while the source group holds both lengths.
                    document->videoDurationSeconds =
                        results.empty() ? std::nullopt : std::optional<double>(results.front().second);
                    document->videoURL = primary;
                    document->setFileURL(path);
                    // The window opens at once; the videos it shows only after the save below,
                    // which takes them away from where they are now.
                    document->holdVideosForMove();
                    if (!openDocument)
                        return;
                    // Ownership passes to the callback, and from here only the returned pointer
                    // may be used. Null means that no window was opened, and then the save that
                    // would move the videos must not start.
                    ProjectDocument* opened = openDocument(std::move(document));
                    if (!opened)
                        return;
                    // The save completes later, and the new window may have been closed by then.
                    QPointer<ProjectDocument> weakOpened(opened);
                    opened->save(
                        path, ProjectDocument::typeName(), Platform::SaveOperation::save,
                        [dialogs, parent, weakOpened](const std::optional<Platform::DocumentError>& error) {
                            // Moved or left in place, the videos are where they stay now.
                            if (weakOpened)
                                weakOpened->releaseVideosHeldForMove();
                            // A failed save is shown: the window stays open with the project
                            // unsaved.
                            if (error && dialogs)
                                dialogs->showAlert(parent, QStringLiteral("Couldn't save the new project"),
                                                   error->description());
                        });
                });
            });
    });
}

// Zero or one url goes straight to `proceed`, two or more pass the reorder sheet first. `proceed`
// then appends to a project that has content, or fills a blank one in place.
void ProjectFootageCommands::openVideosAsTimeline(const QList<QUrl>& urls) {
    QPointer<ProjectFootageCommands> weakSelf(this);
    auto proceed = [weakSelf](const QList<QUrl>& ordered) {
        if (!weakSelf || ordered.isEmpty())
            return;
        // Captures only the weak pointer, because it is copied into completions that run after
        // this method has returned.
        const auto load = [weakSelf](const QUrl& url) {
            if (weakSelf && weakSelf->onLoadVideo)
                weakSelf->onLoadVideo(url, true);
        };
        ProjectDocument* doc = weakSelf->m_context.currentDocument();
        if (!doc) {
            load(ordered.first());
            return;
        }
        // A project that already has sources or tags keeps them: the videos join its timeline as one
        // undoable step, so no tag loses the source it was made on.
        const TagManager* tags = weakSelf->m_context.tagStore();
        // Tags alone are enough to take the append path, even when the project has neither a
        // source group nor a video.
        const bool hasTags = tags && !tags->tags().empty();
        if (!doc->sourceGroup.isEmpty() || doc->videoURL || hasTags) {
            QPointer<ProjectDocument> weakDoc(doc);
            // The first entry of the whole group is loaded, which need not be a new video: opening
            // B and C in a project that holds A gives A, B, C and loads A.
            weakSelf->appendVideos(ordered, *doc, [load, weakDoc] {
                if (!weakDoc || weakDoc->sourceGroup.isEmpty())
                    return;
                if (const std::optional<QUrl> first =
                        weakDoc->resolvedURL(weakDoc->sourceGroup.entries.front().sourceKey))
                    load(*first);
            });
            return;
        }
        QPointer<ProjectDocument> weakDoc(doc);
        // Unlike appendVideos, this path raises no alert about files that are not videos; with no
        // results the project stays as it was.
        DurationProbe::measure(ordered, [weakSelf, weakDoc, load](DurationProbe::Results results) {
            if (!weakSelf || !weakDoc || results.empty())
                return;
            weakDoc->sourceGroup = registerSources(*weakDoc, results, false);
            // Duration and url both come from the result that also made the first group entry, so
            // the three describe the same file.
            weakDoc->videoDurationSeconds = results.front().second;
            weakDoc->videoURL = results.front().first;
            load(results.front().first);
        });
    };
    if (urls.size() < 2)
        proceed(urls);
    else
        presentReorderSheet(urls, proceed);
}

// --- Append Video(s) and Append Project: the window's project grows at the end of its timeline, as
// one undoable step each -----------------------------------------------------------------------------

ProjectDocument* ProjectFootageCommands::documentWithVideoOrAlert() {
    // The test is for `videoURL`, so a project with tags but no video is refused too. On null the
    // user has already been told where dialogs exist, and callers just return.
    ProjectDocument* doc = m_context.currentDocument();
    if (doc && doc->videoURL)
        return doc;
    if (const std::shared_ptr<FootageDialogs>& dialogs = m_context.footageDialogs())
        dialogs->showAlert(m_context.view(), QStringLiteral("No project open"),
                           QStringLiteral("Open or create a project before adding more video."));
    return nullptr;
}

void ProjectFootageCommands::appendVideosToProject() {
    ProjectDocument* doc = documentWithVideoOrAlert();
    if (!doc)
        return;
    QPointer<ProjectFootageCommands> weakSelf(this);
    // The videos go to the project that was current when the command began, even if the window
    // shows another one by the time the panel or sheet answers.
    QPointer<ProjectDocument> weakDoc(doc);
    pickVideos(QStringLiteral("Append Video(s)"),
               QStringLiteral("Add footage to the end of this project's timeline"),
               [weakSelf, weakDoc](const QList<QUrl>& urls) {
                   if (!weakSelf || !weakDoc)
                       return;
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

// All or nothing for the chosen files: one that is not a video stops the whole append, and `then`
// does not run. Registration and the new group wait for the measurement, so the project is
// unchanged until then.
void ProjectFootageCommands::appendVideos(const QList<QUrl>& urls, ProjectDocument& doc,
                                          std::function<void()> then) {
    // A project of one plain video whose length was never read has that video measured too.
    const bool probeOwnVideo =
        doc.sourceGroup.isEmpty() && doc.videoURL && doc.videoDurationSeconds.value_or(0) <= 0;
    // The project's own video goes in front because the completion looks for its result at
    // results.front(). `urls` is captured apart from this list, so that chosen files can still be
    // told from the project's own.
    QList<QUrl> probed = urls;
    if (probeOwnVideo)
        probed.prepend(*doc.videoURL);
    QPointer<ProjectFootageCommands> weakSelf(this);
    QPointer<ProjectDocument> weakDoc(&doc);
    DurationProbe::measureVideos(probed, [weakSelf, weakDoc, probeOwnVideo, urls, then = std::move(then)](
                                             DurationProbe::Results results, const QList<QUrl>& unreadable) {
        if (!weakSelf || !weakDoc)
            return;
        // Only the files chosen now are judged: the project's own video is measured, not refused.
        QList<QUrl> notVideos;
        for (const QUrl& url : unreadable) {
            if (urls.contains(url))
                notVideos << url;
        }
        // `notVideos` may be empty although `unreadable` is not, namely when only the project's
        // own video could not be read; the append then goes on.
        if (!notVideos.isEmpty()) {
            if (const std::shared_ptr<FootageDialogs>& dialogs = weakSelf->m_context.footageDialogs())
                showNotVideos(*dialogs, weakSelf->m_context.view(), notVideos,
                              QStringLiteral("nothing was added to the project"));
            return;
        }
        ProjectDocument& doc = *weakDoc;
        if (probeOwnVideo && !results.empty()) {
            // Only the video it was measured for takes the duration, should the project's video have
            // changed meanwhile.
            if (doc.videoURL && *doc.videoURL == results.front().first)
                doc.videoDurationSeconds = results.front().second;
            results.erase(results.begin());
        }
        // Must come before `previous` is copied. With a plain video A of 10 seconds and B of 5
        // appended, `previous` is A alone and `group` is A, B, so undo goes back to a group
        // holding A and not to an empty one. An unknown length is entered as 0.
        if (doc.sourceGroup.isEmpty() && doc.videoURL)
            doc.sourceGroup.append(JsonCoding::urlString(*doc.videoURL),
                                   doc.videoDurationSeconds.value_or(0));
        const SourceGroup previous = doc.sourceGroup;
        SourceGroup group = doc.sourceGroup;
        for (const auto& [url, duration] : results) {
            // Registration stays outside the undo step: undoing puts back the group but does not
            // take the registration away.
            doc.registerVideoSource(url, true);
            group.append(JsonCoding::urlString(url), duration);
        }
        weakSelf->applySourceGroupWithUndo(group, previous, QStringLiteral("Append Video"), doc);
        if (then)
            then();
    });
}

void ProjectFootageCommands::applySourceGroupWithUndo(const SourceGroup& group, const SourceGroup& previous,
                                                      const QString& actionName, ProjectDocument& doc) {
    // The group is stored before anyone is told, because onSourcesChanged loads the player again
    // from the document.
    doc.sourceGroup = group;
    sourcesChanged();
    doc.notifyDataChanged();
    // Without an undo manager the change still stands, only with no step to take it back.
    const std::shared_ptr<Platform::UndoManager>& undo = m_context.globalUndoManager();
    if (!undo)
        return;
    // Undo applies the other group through this same call, which registers the step back.
    QPointer<ProjectFootageCommands> weakSelf(this);
    // Both groups are captured by value, so later edits cannot alter the step. Undoing calls this
    // method with the two swapped, and that call registers the opposite step, which is how redo
    // comes about. The document is looked up when the step runs; with none open it does nothing.
    undo->registerUndo(this, [weakSelf, group, previous, actionName] {
        if (!weakSelf)
            return;
        if (ProjectDocument* current = weakSelf->m_context.currentDocument())
            weakSelf->applySourceGroupWithUndo(previous, group, actionName, *current);
    });
    undo->setActionName(actionName);
}

void ProjectFootageCommands::appendProjectToCurrentProject() {
    ProjectDocument* doc = documentWithVideoOrAlert();
    const std::shared_ptr<FootageDialogs>& dialogs = m_context.footageDialogs();
    if (!doc || !dialogs)
        return;
    FootageDialogs::OpenPanel panel;
    panel.title = QStringLiteral("Append Project");
    panel.message = QStringLiteral("Copy another project's video, track, tags and stacks into this one (this "
                                   "project stays self-contained; the other is left untouched)");
    panel.fileTypes = {ProjectDocument::fileExtension()};
    panel.choosesPackages = true;
    QPointer<ProjectFootageCommands> weakSelf(this);
    QPointer<ProjectDocument> weakDoc(doc);
    dialogs->chooseFiles(m_context.view(), panel, [weakSelf, weakDoc](const QStringList& paths) {
        if (!weakSelf || !weakDoc || paths.isEmpty())
            return;
        // The other package is read off the main thread; it is merged in once it has been read.
        ProjectDocument::readForeignBundleInBackground(
            paths.first(), [weakSelf, weakDoc](std::unique_ptr<ProjectDocument> foreign,
                                               const std::optional<Platform::DocumentError>& error) {
                // Checked a second time because the window or the project may have gone while the
                // package was being read.
                if (!weakSelf || !weakDoc)
                    return;
                if (!foreign) {
                    if (const std::shared_ptr<FootageDialogs>& alerts = weakSelf->m_context.footageDialogs())
                        alerts->showAlert(weakSelf->m_context.view(), QStringLiteral("Append failed"),
                                          error ? error->description() : QString());
                    return;
                }
                // `foreign` is destroyed when this completion returns, so whatever the merge keeps
                // has to be copied during the call. The nullopt leaves the stack on show as it is.
                weakSelf->appendForeignProject(*foreign, *weakDoc, QStringLiteral("Append Project"),
                                               std::nullopt);
            });
    });
}

// --- locating the files of missing sources: one modal panel per source, then the window's models and
// player follow the sources that were found ----------------------------------------------------------

void ProjectFootageCommands::relocateMissingSources(const std::vector<QString>& keys, ProjectDocument& doc) {
    // A copy of the shared pointer and not a reference, so that the dialogs outlive the event loop
    // each modal panel runs, even if the window goes away.
    const std::shared_ptr<FootageDialogs> dialogs = m_context.footageDialogs();
    if (!dialogs)
        return;
    std::vector<ProjectDocument::SourceRemap> remaps;
    QPointer<ProjectFootageCommands> weakSelf(this);
    QPointer<ProjectDocument> weakDoc(&doc);
    for (const QString& key : keys) {
        const std::optional<QUrl> keyURL = JsonCoding::parseUrl(key);
        // Used only in the panel's wording, so a key that does not parse can still be asked for,
        // under the name "video".
        const QString name = keyURL ? QFileInfo(keyURL->path()).fileName() : QStringLiteral("video");
        FootageDialogs::OpenPanel panel;
        panel.title = QStringLiteral("Locate “") + name + QStringLiteral("”");
        panel.message =
            QStringLiteral("Choose the file for the missing source “") + name + QStringLiteral("”.");
        panel.fileTypes = ZentuFileKind::openPanelVideoTypes();
        const std::optional<QString> chosen = dialogs->chooseFileModal(m_context.view(), panel);
        // The modal panel runs the event loop: the window or the project may be gone afterwards.
        if (!weakSelf || !weakDoc)
            return;
        if (!chosen)
            continue; // this source stays missing; the next one is asked for
        const QUrl url = QUrl::fromLocalFile(QFileInfo(*chosen).absoluteFilePath());
        // Only sources the document really remapped are collected; for the others nothing is
        // reported to the window below.
        if (std::optional<ProjectDocument::SourceRemap> remap = doc.relocateSource(key, url))
            remaps.push_back(std::move(*remap));
    }
    // Reached when each panel was cancelled or no choice led to a remap: the models and the player
    // are left alone.
    if (remaps.empty())
        return;
    if (onSourcesRemapped)
        onSourcesRemapped(remaps, doc.sourceGroup);
    sourcesChanged();
    // While the video on show still exists as a file, nothing more has to be loaded. Loading goes
    // on only when no video is shown or its file is missing.
    const std::optional<QUrl> shown = m_context.shownVideoURL();
    if (shown && Platform::FileOperations::isRegularFile(shown->toLocalFile()))
        return;
    // A plain `this` is enough here, since the lambda is called only before this method returns.
    // The false marks footage of the project already open.
    const auto load = [this](const QUrl& url) {
        if (onLoadVideo)
            onLoadVideo(url, false);
    };
    if (doc.sourceGroup.isEmpty()) {
        // A project of one video that showed none: the file located is its video now.
        if (doc.videoURL)
            return;
        // With several sources located, the first one remapped becomes the project's video. The
        // document is completed and announced before the load.
        doc.videoURL = remaps.front().replacement;
        doc.seedSourceGroupIfNeeded(remaps.front().replacement);
        doc.notifyDataChanged();
        load(remaps.front().replacement);
        return;
    }
    // The key is resolved through the document, as its file may now lie elsewhere; if that gives
    // no url, nothing is loaded.
    if (const std::optional<QUrl> first = doc.resolvedURL(doc.sourceGroup.entries.front().sourceKey))
        load(*first);
}
