// The open window follows videos that changed place while the project is open (moved or copied
// into the package by a save, or located again): models, overlays and player re-point to the new
// files without reloading what plays.
#include "App/MainWindowController.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/StackManager.h"
#include "Tagging/TagManager.h"
#include "Tagging/ui/TagOverlayView.h"

namespace {

bool samePath(const QUrl& a, const QUrl& b) {
    return a.path() == b.path();
}

} // namespace

void MainWindowController::updateEmbeddedVideoURL(const QUrl& url) {
    if (!currentVideoURL || samePath(*currentVideoURL, url))
        return;
    const QUrl old = *currentVideoURL;
    currentVideoURL = url;
    if (m_playerView) {
        m_playerView->annotationOverlay()->currentVideoURL = url;
        m_playerView->setCurrentVideoURL(url);
    }
    if (m_tagOverlay)
        m_tagOverlay->updateVideoURL(url);
    if (tagManager)
        tagManager->remapVideoURL(old, url);
    if (stackManager)
        stackManager->remapVideoURL(old, url);
    if (m_timeline)
        m_timeline->setCurrentVideoURL(url);
}

void MainWindowController::applyEmbeddedSourceRemapsLive(
    const std::vector<ProjectDocument::SourceRemap>& remaps, const SourceGroup& sourceGroup) {
    for (const ProjectDocument::SourceRemap& remap : remaps) {
        if (tagManager)
            tagManager->remapVideoURL(remap.old, remap.replacement);
        if (stackManager)
            stackManager->remapVideoURL(remap.old, remap.replacement);
        if (currentVideoURL && samePath(*currentVideoURL, remap.old)) {
            currentVideoURL = remap.replacement;
            if (m_playerView) {
                m_playerView->annotationOverlay()->currentVideoURL = remap.replacement;
                m_playerView->setCurrentVideoURL(remap.replacement);
            }
            if (m_tagOverlay)
                m_tagOverlay->updateVideoURL(remap.replacement);
        }
    }
    if (m_timeline)
        m_timeline->setSourceGroup(sourceGroup);
}
