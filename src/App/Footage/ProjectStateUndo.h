#pragma once

#include "App/ProjectStateSnapshot.h"

#include <QObject>
#include <QString>

#include <functional>

class MainWindowContext;
class ProjectDocument;

// Whole-project snapshots: what appending a project or sending clips here changes (sources, rows,
// tags, categories, stacks), captured before and after, and written back over the window and its
// document for undo and redo. Keeps no state of its own; its undo steps hold the snapshots and the
// feature weakly and find the window's document when they run. Main thread only.
class ProjectStateUndo : public QObject {
    Q_OBJECT
public:
    explicit ProjectStateUndo(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // The document's current stack becomes the window's stack.
    std::function<void(ProjectDocument& doc)> onInstallDocumentStack;
    // The document's source group changed: the player is loaded again from it, keeping its place.
    std::function<void()> onSourcesChanged;
    // The stack menu is built again.
    std::function<void()> onStackMenuChanged;

    // Capturing first stores the live stack in the document.
    ProjectStateSnapshot captureProjectState(ProjectDocument& doc);
    void applyProjectState(const ProjectStateSnapshot& snapshot, ProjectDocument& doc);
    // Applies `after` as one undo step named `actionName`; undo and redo swap it with what was.
    void applyProjectStateWithUndo(const ProjectStateSnapshot& after, const QString& actionName,
                                   ProjectDocument& doc);

private:
    void registerProjectStateUndo(const ProjectStateSnapshot& state, const QString& actionName);

    MainWindowContext& m_context;
};
