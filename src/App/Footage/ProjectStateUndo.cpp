// Whole-project snapshots (see the header). Main thread only.
#include "App/Footage/ProjectStateUndo.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "Document/ProjectDocument.h"
#include "Platform/UndoManager.h"
#include "Shared/JsonCoding.h"
#include "Shared/ZentuError.h"
#include "Stack/StackManager.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowStore.h"

#include <QPointer>

ProjectStateUndo::ProjectStateUndo(MainWindowContext& context)
    : m_context(context) {}

ProjectStateSnapshot ProjectStateUndo::captureProjectState(ProjectDocument& doc) {
    // The live stack goes into the document first, so edits made since the last save are part of it.
    if (const std::shared_ptr<StackManager>& stack = m_context.currentStackManager()) {
        try {
            doc.stacksData[doc.currentStackName] = stack->stack().encode();
        } catch (const ZentuError&) {
            // The document keeps the stack it stored last.
        }
    }
    ProjectStateSnapshot snapshot;
    snapshot.sourceGroup = doc.sourceGroup;
    // A project that still holds one plain video is described as a one-source group.
    if (snapshot.sourceGroup.isEmpty() && doc.videoURL)
        snapshot.sourceGroup.append(JsonCoding::urlString(*doc.videoURL),
                                    doc.videoDurationSeconds.value_or(0));
    if (TrackRowStore* rows = m_context.rowStore())
        snapshot.trackRows = rows->rows();
    if (TagManager* tags = m_context.tagStore()) {
        snapshot.tags = tags->tags();
        snapshot.categories = tags->categories();
    }
    snapshot.stacks = doc.stacksData;
    snapshot.currentStackName = doc.currentStackName;
    return snapshot;
}

void ProjectStateUndo::applyProjectState(const ProjectStateSnapshot& snapshot, ProjectDocument& doc) {
    doc.sourceGroup = snapshot.sourceGroup;
    if (TrackRowStore* rows = m_context.rowStore())
        rows->replaceAll(snapshot.trackRows); // the first row of each label wins
    if (TagManager* tags = m_context.tagStore())
        tags->setData(snapshot.tags, snapshot.categories);
    doc.stacksData = snapshot.stacks;
    if (!doc.stacksData.empty()) {
        // The map is ordered by name: its first entry is the name that sorts first.
        doc.currentStackName = doc.stacksData.count(snapshot.currentStackName) > 0
                                   ? snapshot.currentStackName
                                   : doc.stacksData.begin()->first;
    }
    if (onInstallDocumentStack)
        onInstallDocumentStack(doc);
    if (TimelinePane* timeline = m_context.timelinePane()) {
        timeline->setSourceGroup(doc.sourceGroup);
        timeline->scheduleRefresh();
    }
    if (onSourcesChanged)
        onSourcesChanged();
    if (onStackMenuChanged)
        onStackMenuChanged();
    doc.notifyDataChanged();
}

void ProjectStateUndo::applyProjectStateWithUndo(const ProjectStateSnapshot& after, const QString& actionName,
                                                 ProjectDocument& doc) {
    const ProjectStateSnapshot before = captureProjectState(doc);
    applyProjectState(after, doc);
    registerProjectStateUndo(before, actionName);
}

void ProjectStateUndo::registerProjectStateUndo(const ProjectStateSnapshot& state,
                                                const QString& actionName) {
    const std::shared_ptr<Platform::UndoManager>& undo = m_context.globalUndoManager();
    if (!undo)
        return;
    // The entry holds the snapshot, not the document: it finds the window's document when it runs,
    // and a window that lost its document gets nothing done and no entry in return.
    QPointer<ProjectStateUndo> weakSelf(this);
    undo->registerUndo(this, [weakSelf, state, actionName] {
        if (!weakSelf)
            return;
        ProjectDocument* doc = weakSelf->m_context.currentDocument();
        if (!doc)
            return;
        const ProjectStateSnapshot current = weakSelf->captureProjectState(*doc);
        weakSelf->applyProjectState(state, *doc);
        weakSelf->registerProjectStateUndo(current, actionName);
    });
    undo->setActionName(actionName);
}
