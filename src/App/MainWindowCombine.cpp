// Combine into New Project: this window's project and a second one, merged into a third project
// that holds a copy of every source video it can find. Neither source project is changed; the copy
// runs on the document's worker with a progress panel that can cancel it.

#include "App/FootageDialogs.h"
#include "App/ForeignProjectSources.h"
#include "App/MainWindowController.h"
#include "Core/StableTextHash.h"
#include "Platform/FileOperations.h"
#include "Platform/SafePath.h"
#include "Shared/JsonCoding.h"
#include "Shared/ZentuFileKind.h"
#include "Stack/ProjectMerge.h"
#include "Utilities/DefaultFileName.h"

#include <QDateTime>
#include <QFileInfo>

// One running copy. The window's m_combineJobs list owns the job, while the callbacks hold it
// weakly, so the document and its progress panel live together until the copy reports its end.
struct MainWindowController::CombineJob {
    std::unique_ptr<ProjectDocument> document;
    std::unique_ptr<FootageDialogs::ProgressPanel> progress;
};

namespace {

QString lastComponent(const QUrl& url) {
    return QFileInfo(url.path()).fileName();
}

// Where a source of the combined project is found: its bookmark, else its key as a regular file.
// Only a regular video file is taken; anything else a crafted project names is not copied.
std::optional<QUrl> locateSource(const ProjectDocument& combined, const QString& key) {
    // The key is tried both when no bookmark is stored and when the stored one does not resolve.
    std::optional<QUrl> located;
    if (const auto bookmark = combined.videoBookmarks.find(key); bookmark != combined.videoBookmarks.end())
        located = combined.resolveSourceBookmark(bookmark->second);
    if (!located && ForeignProjectSources::isFileSourceKey(key)) {
        const std::optional<QUrl> url = JsonCoding::parseUrl(key);
        if (url && Platform::FileOperations::isRegularFile(url->toLocalFile()))
            located = url;
    }
    // This test follows both ways of finding the file, so a bookmark that leads to a symbolic link
    // or to something other than a video is refused just as a key is.
    if (!located || QFileInfo(located->toLocalFile()).isSymLink() ||
        ZentuFileKind::kind(located->toLocalFile()) != ZentuFileKind::Kind::video)
        return std::nullopt;
    return located;
}

QString missingName(const QString& key) {
    // A key that parses as a URL is shown by its file name alone; any other key is shown whole, so
    // the list of missing clips has a text for each.
    const std::optional<QUrl> url = JsonCoding::parseUrl(key);
    return url ? lastComponent(*url) : key;
}

} // namespace

void MainWindowController::combineIntoNewProject() {
    // The work runs as a chain: pick the second project, read it, pick where to save, then build.
    // Each link can run after the window has closed, so each one tests a weak pointer first.
    if (!documentWithVideoOrAlert() || !footageDialogs)
        return;
    FootageDialogs::OpenPanel panel;
    panel.title = QStringLiteral("Combine into New Project");
    panel.message = QStringLiteral("Pick the second project to combine with this one");
    panel.fileTypes = {ProjectDocument::fileExtension()};
    panel.choosesPackages = true;
    QPointer<MainWindowController> weakSelf(this);
    footageDialogs->chooseFiles(m_view, panel, [weakSelf](const QStringList& paths) {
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
                    if (weakSelf->footageDialogs)
                        weakSelf->footageDialogs->showAlert(weakSelf->m_view,
                                                            QStringLiteral("Combine failed"),
                                                            error ? error->description() : QString());
                    return;
                }
                // The window's document is looked up only now, so the one that is current after
                // the reading is combined. The other project becomes a shared pointer because the
                // save callback keeps it in a copied capture.
                if (ProjectDocument* base = weakSelf->currentDocument())
                    weakSelf->promptSaveCombined(std::shared_ptr<ProjectDocument>(std::move(other)), *base);
            });
    });
}

void MainWindowController::promptSaveCombined(std::shared_ptr<ProjectDocument> other, ProjectDocument& base) {
    if (!footageDialogs)
        return;
    FootageDialogs::SavePanel panel;
    panel.title = QStringLiteral("Save Combined Project");
    panel.fileType = ProjectDocument::fileExtension();
    panel.proposedName = DefaultFileName::make(QStringLiteral("project"), QDateTime::currentDateTime()) +
                         u'.' + ProjectDocument::fileExtension();
    QPointer<MainWindowController> weakSelf(this);
    // The base document is held weakly and the other one strongly: the callback is what keeps the
    // second project alive, while a base closed during the dialog means that nothing is built.
    QPointer<ProjectDocument> weakBase(&base);
    footageDialogs->chooseSaveLocation(m_view, panel, [weakSelf, weakBase, other](const QString& path) {
        if (weakSelf && weakBase)
            weakSelf->buildSelfContainedCombined(other, *weakBase, path);
    });
}

void MainWindowController::buildSelfContainedCombined(const std::shared_ptr<ProjectDocument>& other,
                                                      ProjectDocument& base, const QString& outPath) {
    const QString suffix = u'.' + ProjectDocument::fileExtension();
    // The ending is added only when absent, whatever its case: with an ending of .abc, Match
    // becomes Match.abc and Match.ABC stays as it is.
    const QString destination = outPath.endsWith(suffix, Qt::CaseInsensitive) ? outPath : outPath + suffix;

    // 1-10. The merged project.
    const ProjectStateSnapshot state = captureProjectState(base);
    // The second project's sources and bookmarks come in through the ForeignProjectSources
    // filters, while this project's own bookmarks are imported directly.
    const SourceGroup incoming = ForeignProjectSources::acceptedSourceGroup(*other);
    auto combined = std::make_unique<ProjectDocument>();
    // Both sets of bookmarks must be in the combined document before the sources are located
    // further down, because locateSource reads them from there.
    combined->importSourceBookmarks(base.videoBookmarks);
    combined->importSourceBookmarks(ForeignProjectSources::acceptedBookmarks(*other));
    combined->sourceGroup = ProjectMerge::mergedSourceGroup(state.sourceGroup, incoming);
    combined->trackRowStore.replaceAll(
        ProjectMerge::mergedTrackRows(state.trackRows, other->trackRowStore.rows(), currentTemplateOrders()));
    const std::vector<TagCategory> categories =
        ProjectMerge::mergedCategories(state.categories, other->tagsData.categories);
    // Tags are merged before stacks, because this result also carries the renewed ids that
    // mergedStacks needs. Only its tag list is moved out below, so the ids are still there for
    // that call.
    ProjectMerge::MergedTags tags = ProjectMerge::mergedTags(state.tags, other->tagsData.tags,
                                                             state.categories, other->tagsData.categories);
    combined->tagsData = TagExportData{categories, std::move(tags.tags), std::nullopt};
    combined->stacksData = ProjectMerge::mergedStacks(state.stacks, other->stacksData,
                                                      currentTemplateRowOrder(), tags.renewedIds);
    // The current stack keeps this project's name if the merge still has a stack so named.
    // Otherwise the first merged stack is taken, and Default stands in when there is none.
    if (combined->stacksData.count(state.currentStackName) > 0)
        combined->currentStackName = state.currentStackName;
    else if (!combined->stacksData.empty())
        combined->currentStackName = combined->stacksData.begin()->first;
    else
        combined->currentStackName = QStringLiteral("Default");
    // The duration is that of the first source. The empty case is split off because front() must
    // not be called on an empty list.
    combined->videoDurationSeconds =
        combined->sourceGroup.isEmpty()
            ? std::nullopt
            : std::optional<double>(combined->sourceGroup.entries.front().duration);

    // 11-13. Each located video gets its own folder, named by its key's hash, so two files of one
    // name never meet; the file name is made safe, so no key names a place outside it.
    std::map<QString, QString> embedded;
    QStringList missing;
    for (const SourceGroup::Entry& entry : combined->sourceGroup.entries) {
        const std::optional<QUrl> located = locateSource(*combined, entry.sourceKey);
        if (!located) {
            // A source that is not found gets no entry among the embedded files, but its entry in
            // the source group stays.
            missing << missingName(entry.sourceKey);
            continue;
        }
        embedded[entry.sourceKey] =
            QStringLiteral("media/") + stableTextHashText(entry.sourceKey) + u'/' +
            Platform::SafePath::fileNameComponent(lastComponent(*located), QStringLiteral("video"));
    }
    if (!missing.isEmpty()) {
        const QString text =
            QStringLiteral("These source clips can't be located, so they won't be included in the combined "
                           "project:\n\n• ") +
            missing.join(QStringLiteral("\n• ")) +
            QStringLiteral("\n\nRelocate the originals (or open each source project and use Locate) before "
                           "combining, or continue to build a partial project.");
        // The answer is the index of the button, so 0 is Continue Anyway. Any other answer returns
        // before a job exists or a file is written.
        if (footageDialogs->ask(m_view, QStringLiteral("Some videos couldn't be found"), text,
                                {QStringLiteral("Continue Anyway"), QStringLiteral("Cancel")}) != 0)
            return;
    }
    combined->embeddedSources = std::move(embedded);

    // 14-16. The copy runs on the document's worker; the window keeps the document until it is done.
    auto job = std::make_shared<CombineJob>();
    job->document = std::move(combined);
    // The list holds the job for as long as the copy runs; the local pointer ends with this
    // method.
    m_combineJobs.push_back(job);
    ProjectDocument* writing = job->document.get();
    QPointer<MainWindowController> weakSelf(this);
    // The callbacks hold the job weakly, since a strong pointer kept by the job's own document or
    // panel could keep the job alive through itself.
    std::weak_ptr<CombineJob> weakJob(job);
    writing->writeSelfContainedCopy(
        destination,
        [weakSelf, weakJob, destination](const std::optional<Platform::DocumentError>& error) {
            if (!weakSelf)
                return;
            // Locking gives this callback its own hold on the job, so it outlives its removal from
            // the list below.
            const std::shared_ptr<CombineJob> finished = weakJob.lock();
            if (finished) {
                if (finished->progress)
                    finished->progress->close();
                std::erase(weakSelf->m_combineJobs, finished);
                // Deleted on a later turn: its copy worker may still be returning from the copy.
                finished->document.release()->deleteLater();
            }
            FootageDialogs* dialogs = weakSelf->footageDialogs.get();
            if (error) {
                // A cancelled copy ends quietly, as the user asked for it; other errors are shown.
                if (error->code() != Platform::DocumentError::userCancelled && dialogs)
                    dialogs->showAlert(weakSelf->m_view, QStringLiteral("Combine failed"),
                                       error->description());
                return;
            }
            if (!weakSelf->openProjectPackage)
                return;
            // The new project is opened only after the copy has succeeded. The result is empty on
            // success and otherwise holds the text to show.
            if (const std::optional<QString> failure = weakSelf->openProjectPackage(destination);
                failure && dialogs)
                dialogs->showAlert(weakSelf->m_view, QStringLiteral("Combine failed"), *failure);
        },
        [weakJob](double fraction) {
            // The panel is created after the copy has started, so progress may be reported before
            // there is one to show it.
            if (const auto running = weakJob.lock(); running && running->progress)
                running->progress->setFraction(fraction);
        });
    // Shown once the copy is under way, so that its Cancel reaches this copy.
    job->progress = footageDialogs->showProgress(
        m_view, QStringLiteral("Copying videos into the combined project…"), [weakJob] {
            // A Cancel that comes after the job is gone finds nothing to lock and does nothing.
            if (const auto running = weakJob.lock())
                running->document->cancelSelfContainedCopies();
        });
}
