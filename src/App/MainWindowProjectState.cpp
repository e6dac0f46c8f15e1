// Whole-project snapshots: what appending a project or sending clips here changes, captured before
// and after, and written back over the window and its document for undo and redo.

#include "App/MainWindowController.h"
#include "App/Stacks/StackLifecycle.h"
#include "Platform/UndoManager.h"
#include "Shared/JsonCoding.h"
#include "Shared/ZentuError.h"
#include "Stack/StackManager.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowStore.h"

#include <algorithm>

namespace {

std::optional<QByteArray> encoded(const Stack& stack) {
    try {
        return stack.encode();
    } catch (const ZentuError&) {
        return std::nullopt;
    }
}

} // namespace

ProjectStateSnapshot MainWindowController::captureProjectState(ProjectDocument& doc) {
    // The live stack goes into the document first, so edits made since the last save are part of it.
    if (stackManager) {
        if (const std::optional<QByteArray> bytes = encoded(stackManager->stack()))
            doc.stacksData[doc.currentStackName] = *bytes;
    }
    ProjectStateSnapshot snapshot;
    snapshot.sourceGroup = doc.sourceGroup;
    // A project that still holds one plain video is described as a one-source group.
    if (snapshot.sourceGroup.isEmpty() && doc.videoURL)
        snapshot.sourceGroup.append(JsonCoding::urlString(*doc.videoURL),
                                    doc.videoDurationSeconds.value_or(0));
    if (trackRowStore)
        snapshot.trackRows = trackRowStore->rows();
    if (tagManager) {
        snapshot.tags = tagManager->tags();
        snapshot.categories = tagManager->categories();
    }
    snapshot.stacks = doc.stacksData;
    snapshot.currentStackName = doc.currentStackName;
    return snapshot;
}

void MainWindowController::applyProjectState(const ProjectStateSnapshot& snapshot, ProjectDocument& doc) {
    doc.sourceGroup = snapshot.sourceGroup;
    if (trackRowStore)
        trackRowStore->replaceAll(snapshot.trackRows); // the first row of each label wins
    if (tagManager)
        tagManager->setData(snapshot.tags, snapshot.categories);
    doc.stacksData = snapshot.stacks;
    if (!doc.stacksData.empty()) {
        // The map is ordered by name: its first entry is the name that sorts first.
        doc.currentStackName = doc.stacksData.count(snapshot.currentStackName) > 0
                                   ? snapshot.currentStackName
                                   : doc.stacksData.begin()->first;
    }
    installActiveStackManager(doc);
    if (m_timeline) {
        m_timeline->setSourceGroup(doc.sourceGroup);
        m_timeline->scheduleRefresh();
    }
    rebuildContinuousComposition();
    m_stackLifecycle->refreshStackMenu();
    doc.notifyDataChanged();
}

void MainWindowController::applyProjectStateWithUndo(const ProjectStateSnapshot& after,
                                                     const QString& actionName, ProjectDocument& doc) {
    const ProjectStateSnapshot before = captureProjectState(doc);
    applyProjectState(after, doc);
    registerProjectStateUndo(before, actionName);
}

void MainWindowController::registerProjectStateUndo(const ProjectStateSnapshot& state,
                                                    const QString& actionName) {
    if (!m_globalUndoManager)
        return;
    // The entry holds the snapshot, not the document: it finds the window's document when it runs,
    // and a window that lost its document gets nothing done and no entry in return.
    QPointer<MainWindowController> weakSelf(this);
    m_globalUndoManager->registerUndo(this, [weakSelf, state, actionName] {
        if (!weakSelf)
            return;
        ProjectDocument* doc = weakSelf->currentDocument();
        if (!doc)
            return;
        const ProjectStateSnapshot current = weakSelf->captureProjectState(*doc);
        weakSelf->applyProjectState(state, *doc);
        weakSelf->registerProjectStateUndo(current, actionName);
    });
    m_globalUndoManager->setActionName(actionName);
}

void MainWindowController::installActiveStackManager(ProjectDocument& doc) {
    const auto found = doc.stacksData.find(doc.currentStackName);
    if (found == doc.stacksData.end())
        return;
    std::optional<Stack> stack;
    try {
        stack = Stack::decode(found->second);
    } catch (const ZentuError&) {
        return; // the window keeps the stack it shows
    }
    m_stackLifecycle->installStackManager(std::make_shared<StackManager>(std::move(*stack)), doc,
                                          StackLifecycle::StackChangeHandling::reconcile);
    m_stackLifecycle->setupStackController();
}
