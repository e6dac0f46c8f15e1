// Appending another project (read from its package, never changed) into the window's project: its
// sources, rows, categories, tags and stacks are merged in as one snapshot-undone step.

#include "App/ForeignProjectSources.h"
#include "App/MainWindowController.h"
#include "Shared/JsonCoding.h"
#include "Stack/ProjectMerge.h"

void MainWindowController::appendForeignProject(const ProjectDocument& foreign, ProjectDocument& doc,
                                                const QString& actionName,
                                                const std::optional<QString>& activateStackNamed) {
    // 1-3. The target describes its plain video as a source, and takes over the other project's file
    // access; neither is part of the undoable state.
    if (doc.sourceGroup.isEmpty() && doc.videoURL)
        doc.sourceGroup.append(SourceGroup::keyOf(*doc.videoURL), doc.videoDurationSeconds.value_or(0));
    const SourceGroup incoming = ForeignProjectSources::acceptedSourceGroup(foreign);
    doc.importSourceBookmarks(ForeignProjectSources::acceptedBookmarks(foreign));
    if (foreign.videoBookmarks.empty() && foreign.videoURL && foreign.videoURL->isLocalFile())
        doc.registerVideoSource(*foreign.videoURL, false);

    // 4-5. Merged against the state as it is now, live stack included.
    const ProjectStateSnapshot before = captureProjectState(doc);
    ProjectStateSnapshot after;
    after.sourceGroup = ProjectMerge::mergedSourceGroup(before.sourceGroup, incoming);
    after.trackRows = ProjectMerge::mergedTrackRows(before.trackRows, foreign.trackRowStore.rows(),
                                                    currentTemplateOrders());
    after.categories = ProjectMerge::mergedCategories(before.categories, foreign.tagsData.categories);
    ProjectMerge::MergedTags tags = ProjectMerge::mergedTags(before.tags, foreign.tagsData.tags,
                                                             before.categories, foreign.tagsData.categories);
    after.tags = std::move(tags.tags);
    after.stacks = ProjectMerge::mergedStacks(before.stacks, foreign.stacksData, currentTemplateRowOrder(),
                                              tags.renewedIds);

    // 6. The stack to show.
    after.currentStackName = before.currentStackName;
    if (activateStackNamed && after.stacks.count(*activateStackNamed) > 0)
        after.currentStackName = *activateStackNamed;

    // 7-9.
    applyProjectStateWithUndo(after, actionName, doc);
    healZeroDurationSources(doc, nullptr);
}
