#pragma once

#include "App/Footage/DurationProbe.h"
#include "App/ProjectStateSnapshot.h"
#include "Document/ProjectDocument.h"
#include "Shared/SourceGroup.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FootageDialogs;
class MainWindowContext;
class QWidget;

// The window's commands on projects of several videos: New Project from Videos, several videos
// opened as one timeline, Append Video(s), Append Project (another project merged in), locating
// missing sources and Combine into New Project (ProjectFootageMerge.cpp). Owns the combined projects
// being written. Panels and reads in flight and undo steps hold the feature weakly. Main thread only.
class ProjectFootageCommands : public QObject {
    Q_OBJECT
public:
    explicit ProjectFootageCommands(MainWindowContext& context);
    ~ProjectFootageCommands() override;

    // --- what the window installs ----------------------------------------------------------------------
    // Shows a project document made by a command of this window in a window of its own and adds it
    // to the open documents; returns it as the shell keeps it, or null. Unset: nothing is opened.
    std::function<ProjectDocument*(std::unique_ptr<ProjectDocument> document)> openNewProjectDocument;
    // Opens the project package at a path in a window of its own; an error text when it cannot.
    std::function<std::optional<QString>(const QString& packagePath)> openProjectPackage;
    // The window's one way footage in (`isNewProject`: chosen for this window).
    std::function<void(const QUrl& url, bool isNewProject)> onLoadVideo;
    // The document's source group changed: the player is loaded again from it, keeping its place.
    std::function<void()> onSourcesChanged;
    // Videos changed place: the window's models, overlays and timeline follow them.
    std::function<void(const std::vector<ProjectDocument::SourceRemap>& remaps, const SourceGroup& group)>
        onSourcesRemapped;
    // Shows the reorder sheet on the window and hands the arranged list on.
    std::function<void(const QList<QUrl>& urls, std::function<void(const QList<QUrl>& ordered)> completion)>
        onPresentReorderSheet;
    // Measures the document's sources whose stored length is not positive.
    std::function<void(ProjectDocument& doc)> onHealZeroDurationSources;
    // The whole project as it is now (the live stack stored in the document first). Unset: empty.
    std::function<ProjectStateSnapshot(ProjectDocument& doc)> projectStateProvider;
    // Applies a whole-project snapshot to the window and `doc` as one undo step named `actionName`.
    std::function<void(const ProjectStateSnapshot& after, const QString& actionName, ProjectDocument& doc)>
        onApplyProjectStateWithUndo;

    // --- the commands --------------------------------------------------------------------------------------
    void newProjectFromVideos();
    void openVideosAsTimeline(const QList<QUrl>& urls);
    void appendVideosToProject();
    // `then` runs once the videos are in the group (not when the window went away meanwhile).
    void appendVideos(const QList<QUrl>& urls, ProjectDocument& doc, std::function<void()> then = {});
    void appendProjectToCurrentProject();
    // Merges another project's sources, rows, categories, tags and stacks into `doc` as one undoable
    // step.
    void appendForeignProject(const ProjectDocument& foreign, ProjectDocument& doc, const QString& actionName,
                              const std::optional<QString>& activateStackNamed);
    // Asks for each missing source in turn and points the project at the files chosen. Not undoable.
    void relocateMissingSources(const std::vector<QString>& keys, ProjectDocument& doc);
    void combineIntoNewProject();

    // The selected tag-window template's row order, which merged rows follow: label to order, and
    // labels in order.
    QHash<QString, int> currentTemplateOrders() const;
    QStringList currentTemplateRowOrder() const;

private:
    // A combined project being written: its document lives until its copy has completed.
    struct CombineJob;

    static QString withProjectExtension(const QString& path);
    // Registers each probed video as a source of `doc` and returns their entries in play order; a file
    // given twice keeps its first place.
    static SourceGroup registerSources(ProjectDocument& doc, const DurationProbe::Results& results,
                                       bool moveOnEmbed);

    // Names the chosen files that are no video and says what came of the command (`outcome`: "no
    // project was made").
    static void showNotVideos(FootageDialogs& dialogs, QWidget* parent, const QList<QUrl>& files,
                              const QString& outcome);
    void pickVideos(const QString& title, const QString& message,
                    std::function<void(const QList<QUrl>& urls)> completion);
    void presentReorderSheet(const QList<QUrl>& urls,
                             std::function<void(const QList<QUrl>& ordered)> completion);
    void buildContinuousProject(const QList<QUrl>& urls);
    // The alert of a command that needs a project with a video; the document when there is one.
    ProjectDocument* documentWithVideoOrAlert();
    void applySourceGroupWithUndo(const SourceGroup& group, const SourceGroup& previous,
                                  const QString& actionName, ProjectDocument& doc);
    void sourcesChanged();
    static std::optional<QUrl> locateCombinedSource(const ProjectDocument& combined, const QString& key);
    static QString lastComponent(const QUrl& url);
    void promptSaveCombined(std::shared_ptr<ProjectDocument> other, ProjectDocument& base);
    void buildSelfContainedCombined(const std::shared_ptr<ProjectDocument>& other, ProjectDocument& base,
                                    const QString& outPath);
    ProjectStateSnapshot projectState(ProjectDocument& doc) const;

    MainWindowContext& m_context;
    std::vector<std::shared_ptr<CombineJob>> m_combineJobs;
};
