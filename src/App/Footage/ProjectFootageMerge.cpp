// Another project merged into the window's project (read from its package, never changed) as one
// snapshot-undone step; Combine into New Project, which merges this project and a second one into a
// third that holds a copy of every source video it can find (the copy runs on the document's worker
// with a progress panel that can cancel it).
#include "App/Footage/ProjectFootageCommands.h"

#include "App/FootageDialogs.h"
#include "App/ForeignProjectSources.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "Platform/FileOperations.h"
#include "Platform/SafePath.h"
#include "Shared/JsonCoding.h"
#include "Shared/StableTextHash.h"
#include "Shared/ZentuFileKind.h"
#include "Stack/ProjectMerge.h"
#include "TagWindows/TagWindowState.h"
#include "Utilities/DefaultFileName.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

// Merges the sources, track rows, categories, tags and stacks of two projects, either into the
// window's document or into a new one. Both ways start from projectState, take the other project's
// sources through ForeignProjectSources and call the same ProjectMerge steps, tags before stacks
// because the stacks need the ids the tag merge renewed. The first hands a snapshot to the window
// to apply; the second picks a project, asks for a destination, builds the document, writes it
// with its videos and opens the package. While that copy runs, a job in `m_combineJobs` owns the
// document and its progress panel, and the callbacks refer to it weakly.
struct ProjectFootageCommands::CombineJob {
    // Usually leaves the job when the copy completes, through release and deleteLater; if the
    // feature is destroyed first, it goes with the job.
    std::unique_ptr<ProjectDocument> document;
    // Null until the copy has been started, and for good where there are no dialogs, so each use
    // tests it.
    std::unique_ptr<FootageDialogs::ProgressPanel> progress;
};

ProjectFootageCommands::~ProjectFootageCommands() = default;

ProjectStateSnapshot ProjectFootageCommands::projectState(ProjectDocument& doc) const {
    return projectStateProvider ? projectStateProvider(doc) : ProjectStateSnapshot{};
}

// --- the tag window's row order --------------------------------------------------------------------

QHash<QString, int> ProjectFootageCommands::currentTemplateOrders() const {
    // An empty result means that there is no tag window or no selected template, and callers pass
    // it on to the merge as it is.
    QHash<QString, int> orders;
    TagWindowPane* tagWindow = m_context.tagWindowPane();
    if (!tagWindow)
        return orders;
    const std::optional<TagWindowTemplate>& selected = tagWindow->windowState().selectedTemplate();
    if (!selected)
        return orders;
    // Buttons "Pass" 2, "Shot" 5 and "Pass" 7 give Pass 2 and Shot 5.
    for (const CustomTagButton& button : selected->tagWindow.allButtons())
        if (!orders.contains(button.label)) // the first button of a label keeps its order
            orders.insert(button.label, static_cast<int>(button.order));
    return orders;
}

QStringList ProjectFootageCommands::currentTemplateRowOrder() const {
    std::vector<std::pair<QString, int>> pairs;
    const QHash<QString, int> orders = currentTemplateOrders();
    for (auto it = orders.cbegin(); it != orders.cend(); ++it)
        pairs.emplace_back(it.key(), it.value());
    // Equal orders by label, compared by character value, so the map's order never shows.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        // Shot 1, Pass 2 and Goal 2 come out as Shot, Goal, Pass. Labels are unique here, being
        // keys of the hash, so no two pairs compare equal.
        if (a.second != b.second)
            return a.second < b.second;
        return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
    });
    QStringList labels;
    for (const auto& pair : pairs)
        labels << pair.first;
    return labels;
}

// --- another project merged in ---------------------------------------------------------------------

void ProjectFootageCommands::appendForeignProject(const ProjectDocument& foreign, ProjectDocument& doc,
                                                  const QString& actionName,
                                                  const std::optional<QString>& activateStackNamed) {
    // 1-3. The target describes its plain video as a source, and takes over the other project's file
    // access; neither is part of the undoable state.
    if (doc.sourceGroup.isEmpty() && doc.videoURL)
        doc.sourceGroup.append(SourceGroup::keyOf(*doc.videoURL), doc.videoDurationSeconds.value_or(0));
    const SourceGroup incoming = ForeignProjectSources::acceptedSourceGroup(foreign);
    // Taken over before the new state is applied, so that the incoming sources can already be
    // resolved when the window loads the merged group.
    doc.importSourceBookmarks(ForeignProjectSources::acceptedBookmarks(foreign));
    // The fallback for a project that brings no bookmarks at all: its plain video is registered
    // directly, if it is a local file. The false asks for no move, as the other project keeps its
    // video.
    if (foreign.videoBookmarks.empty() && foreign.videoURL && foreign.videoURL->isLocalFile())
        doc.registerVideoSource(*foreign.videoURL, false);

    // 4-5. Merged against the state as it is now, live stack included.
    const ProjectStateSnapshot before = projectState(doc);
    // Starts out empty, so every part of the snapshot has to be filled in below. A field later
    // added to ProjectStateSnapshot must be carried over here too, or applying the merge would
    // reset it.
    ProjectStateSnapshot after;
    // `before` was taken after the plain video had been entered in the group above, so a project
    // of one plain video has it in the merge as well.
    after.sourceGroup = ProjectMerge::mergedSourceGroup(before.sourceGroup, incoming);
    after.trackRows = ProjectMerge::mergedTrackRows(before.trackRows, foreign.trackRowStore.rows(),
                                                    currentTemplateOrders());
    after.categories = ProjectMerge::mergedCategories(before.categories, foreign.tagsData.categories);
    // Takes the two category lists as they were before merging, not `after.categories`, so that
    // each project's tags can be read against their own categories.
    ProjectMerge::MergedTags tags = ProjectMerge::mergedTags(before.tags, foreign.tagsData.tags,
                                                             before.categories, foreign.tagsData.categories);
    // Moves out only the tag list; `tags.renewedIds` stays intact for the stacks in the next step.
    after.tags = std::move(tags.tags);
    after.stacks = ProjectMerge::mergedStacks(before.stacks, foreign.stacksData, currentTemplateRowOrder(),
                                              tags.renewedIds);

    // 6. The stack to show.
    after.currentStackName = before.currentStackName;
    // A name that is not among the merged stacks is ignored, and the stack shown before stays
    // current.
    if (activateStackNamed && after.stacks.count(*activateStackNamed) > 0)
        after.currentStackName = *activateStackNamed;

    // 7-9.
    if (onApplyProjectStateWithUndo)
        onApplyProjectStateWithUndo(after, actionName, doc);
    // Comes after the merged state has been applied, because it works on the document's own
    // sources. Entries made with length 0, like a plain video of unknown length above, are
    // measured only now.
    if (onHealZeroDurationSources)
        onHealZeroDurationSources(doc);
}

// --- Combine into New Project ------------------------------------------------------------------------

// Where a source of the combined project is found: its bookmark, else its key as a regular file.
// Only a regular video file is taken; anything else a crafted project names is not copied.
std::optional<QUrl> ProjectFootageCommands::locateCombinedSource(const ProjectDocument& combined,
                                                                 const QString& key) {
    // The bookmark is tried first, and one that does not resolve still falls through to the key.
    // Nullopt makes the caller list the source as missing, not fail.
    std::optional<QUrl> located;
    if (const auto bookmark = combined.videoBookmarks.find(key); bookmark != combined.videoBookmarks.end())
        located = combined.resolveSourceBookmark(bookmark->second);
    if (!located && ForeignProjectSources::isFileSourceKey(key)) {
        const std::optional<QUrl> url = JsonCoding::parseUrl(key);
        if (url && Platform::FileOperations::isRegularFile(url->toLocalFile()))
            located = url;
    }
    // Applies to both ways of finding the file. A symbolic link is refused because its target may
    // be something other than what its own name suggests.
    if (!located || QFileInfo(located->toLocalFile()).isSymLink() ||
        ZentuFileKind::kind(located->toLocalFile()) != ZentuFileKind::Kind::video)
        return std::nullopt;
    return located;
}

QString ProjectFootageCommands::lastComponent(const QUrl& url) {
    return QFileInfo(url.path()).fileName();
}

void ProjectFootageCommands::combineIntoNewProject() {
    const std::shared_ptr<FootageDialogs>& dialogs = m_context.footageDialogs();
    // The document is only checked for here, so that the alert comes before any panel; the pointer
    // is not kept across the panel and the read.
    if (!documentWithVideoOrAlert() || !dialogs)
        return;
    FootageDialogs::OpenPanel panel;
    panel.title = QStringLiteral("Combine into New Project");
    panel.message = QStringLiteral("Pick the second project to combine with this one");
    panel.fileTypes = {ProjectDocument::fileExtension()};
    panel.choosesPackages = true;
    QPointer<ProjectFootageCommands> weakSelf(this);
    dialogs->chooseFiles(m_context.view(), panel, [weakSelf](const QStringList& paths) {
        if (!weakSelf || paths.isEmpty())
            return;
        // The other package is read off the main thread.
        ProjectDocument::readForeignBundleInBackground(
            QFileInfo(paths.first()).absoluteFilePath(),
            [weakSelf](std::unique_ptr<ProjectDocument> other,
                       const std::optional<Platform::DocumentError>& error) {
                if (!weakSelf)
                    return;
                if (!other) {
                    if (const std::shared_ptr<FootageDialogs>& alerts = weakSelf->m_context.footageDialogs())
                        alerts->showAlert(weakSelf->m_context.view(), QStringLiteral("Combine failed"),
                                          error ? error->description() : QString());
                    return;
                }
                // The base is whichever project the window holds once the read is done. `other`
                // becomes shared because the save panel's completion captures it by copy.
                if (ProjectDocument* base = weakSelf->m_context.currentDocument())
                    weakSelf->promptSaveCombined(std::shared_ptr<ProjectDocument>(std::move(other)), *base);
            });
    });
}

void ProjectFootageCommands::promptSaveCombined(std::shared_ptr<ProjectDocument> other,
                                                ProjectDocument& base) {
    const std::shared_ptr<FootageDialogs>& dialogs = m_context.footageDialogs();
    if (!dialogs)
        return;
    FootageDialogs::SavePanel panel;
    panel.title = QStringLiteral("Save Combined Project");
    panel.fileType = ProjectDocument::fileExtension();
    // The extension is already part of the proposed name; withProjectExtension does not add it
    // again if the user keeps it.
    panel.proposedName = DefaultFileName::make(QStringLiteral("project"), QDateTime::currentDateTime()) +
                         u'.' + ProjectDocument::fileExtension();
    QPointer<ProjectFootageCommands> weakSelf(this);
    QPointer<ProjectDocument> weakBase(&base);
    dialogs->chooseSaveLocation(m_context.view(), panel, [weakSelf, weakBase, other](const QString& path) {
        if (weakSelf && weakBase)
            weakSelf->buildSelfContainedCombined(other, *weakBase, path);
    });
}

void ProjectFootageCommands::buildSelfContainedCombined(const std::shared_ptr<ProjectDocument>& other,
                                                        ProjectDocument& base, const QString& outPath) {
    const QString destination = withProjectExtension(outPath);

    // 1-10. The merged project.
    const ProjectStateSnapshot state = projectState(base);
    const SourceGroup incoming = ForeignProjectSources::acceptedSourceGroup(*other);
    // The result is collected in a document of its own, so there is no undo step to register, and
    // the window's project does not receive the merged rows, tags or stacks.
    auto combined = std::make_unique<ProjectDocument>();
    // Both sets of bookmarks are needed, since locateCombinedSource looks only in the combined
    // document.
    combined->importSourceBookmarks(base.videoBookmarks);
    combined->importSourceBookmarks(ForeignProjectSources::acceptedBookmarks(*other));
    combined->sourceGroup = ProjectMerge::mergedSourceGroup(state.sourceGroup, incoming);
    combined->trackRowStore.replaceAll(
        ProjectMerge::mergedTrackRows(state.trackRows, other->trackRowStore.rows(), currentTemplateOrders()));
    const std::vector<TagCategory> categories =
        ProjectMerge::mergedCategories(state.categories, other->tagsData.categories);
    ProjectMerge::MergedTags tags = ProjectMerge::mergedTags(state.tags, other->tagsData.tags,
                                                             state.categories, other->tagsData.categories);
    combined->tagsData = TagExportData{categories, std::move(tags.tags), std::nullopt};
    combined->stacksData = ProjectMerge::mergedStacks(state.stacks, other->stacksData,
                                                      currentTemplateRowOrder(), tags.renewedIds);
    // The window's current stack stays selected if it survived the merge, otherwise the
    // container's first stack is taken, and with no stacks at all the name is "Default".
    if (combined->stacksData.count(state.currentStackName) > 0)
        combined->currentStackName = state.currentStackName;
    else if (!combined->stacksData.empty())
        combined->currentStackName = combined->stacksData.begin()->first;
    else
        combined->currentStackName = QStringLiteral("Default");
    // The first entry's length, not the sum: entries of 10 and 5 seconds give 10.
    combined->videoDurationSeconds =
        combined->sourceGroup.isEmpty()
            ? std::nullopt
            : std::optional<double>(combined->sourceGroup.entries.front().duration);

    // 11-13. Each located video gets its own folder, named by its key's hash, so two files of one
    // name never meet; the file name is made safe, so no key names a place outside it.
    std::map<QString, QString> embedded;
    QStringList missing;
    for (const SourceGroup::Entry& entry : combined->sourceGroup.entries) {
        const std::optional<QUrl> located = locateCombinedSource(*combined, entry.sourceKey);
        if (!located) {
            const std::optional<QUrl> url = JsonCoding::parseUrl(entry.sourceKey);
            // Only the embedding is skipped. The source keeps its entry in the combined group, so
            // the timeline still has its place and the tags their source.
            missing << (url ? lastComponent(*url) : entry.sourceKey);
            continue;
        }
        // The hash is taken from the source key and not from the located path, so a bookmark that
        // leads to a moved file does not change the folder. The map uses the same key as the group
        // entry, which ties the copy to its source.
        embedded[entry.sourceKey] =
            QStringLiteral("media/") + stableTextHashText(entry.sourceKey) + u'/' +
            Platform::SafePath::fileNameComponent(lastComponent(*located), QStringLiteral("video"));
    }
    const std::shared_ptr<FootageDialogs> dialogs = m_context.footageDialogs();
    if (!missing.isEmpty()) {
        const QString text =
            QStringLiteral("These source clips can't be located, so they won't be included in the combined "
                           "project:\n\n• ") +
            missing.join(QStringLiteral("\n• ")) +
            QStringLiteral("\n\nRelocate the originals (or open each source project and use Locate) before "
                           "combining, or continue to build a partial project.");
        // The answer is the index of the button, so 0 is "Continue Anyway" and anything else stops
        // before a file is written. Without dialogs the partial project is built unasked.
        if (dialogs && dialogs->ask(m_context.view(), QStringLiteral("Some videos couldn't be found"), text,
                                    {QStringLiteral("Continue Anyway"), QStringLiteral("Cancel")}) != 0)
            return;
    }
    combined->embeddedSources = std::move(embedded);

    // 14-16. The copy runs on the document's worker; the window keeps the document until it is done.
    auto job = std::make_shared<CombineJob>();
    job->document = std::move(combined);
    // Stored before the write starts, because the local `job` ends with this method while the copy
    // goes on.
    m_combineJobs.push_back(job);
    ProjectDocument* writing = job->document.get();
    QPointer<ProjectFootageCommands> weakSelf(this);
    // The callbacks go to the very document the job owns; a strong pointer in them could make the
    // job keep itself alive.
    std::weak_ptr<CombineJob> weakJob(job);
    writing->writeSelfContainedCopy(
        destination,
        [weakSelf, weakJob, destination](const std::optional<Platform::DocumentError>& error) {
            if (!weakSelf)
                return;
            const std::shared_ptr<CombineJob> finished = weakJob.lock();
            if (finished) {
                if (finished->progress)
                    finished->progress->close();
                // Drops the feature's reference, while `finished` keeps the job until this
                // callback ends. The document is then released from its unique_ptr, so that the
                // job's destruction does not delete it a second time.
                std::erase(weakSelf->m_combineJobs, finished);
                // Deleted on a later turn: its copy worker may still be returning from the copy.
                finished->document.release()->deleteLater();
            }
            FootageDialogs* alerts = weakSelf->m_context.footageDialogs().get();
            QWidget* view = weakSelf->m_context.view();
            if (error) {
                // A copy the user cancelled ends without an alert; the job has been cleaned up
                // above all the same.
                if (error->code() != Platform::DocumentError::userCancelled && alerts)
                    alerts->showAlert(view, QStringLiteral("Combine failed"), error->description());
                return;
            }
            if (!weakSelf->openProjectPackage)
                return;
            // Opens the package from disk instead of handing over the document that wrote it. A
            // failure here is reported under the same title as a failed copy.
            if (const std::optional<QString> failure = weakSelf->openProjectPackage(destination);
                failure && alerts)
                alerts->showAlert(view, QStringLiteral("Combine failed"), *failure);
        },
        [weakJob](double fraction) {
            // Progress can arrive before the panel exists or after the job has ended, and is
            // dropped in both cases.
            if (const auto running = weakJob.lock(); running && running->progress)
                running->progress->setFraction(fraction);
        });
    // Shown once the copy is under way, so that its Cancel reaches this copy.
    if (dialogs)
        job->progress = dialogs->showProgress(
            m_context.view(), QStringLiteral("Copying videos into the combined project…"), [weakJob] {
                // Cancelling only asks the document to stop. The panel and the job are cleared by
                // the completion above, which recognises userCancelled.
                if (const auto running = weakJob.lock())
                    running->document->cancelSelfContainedCopies();
            });
}
