// Which pane the pointer is over, and the commands that follow it.

#include "App/MainWindowController.h"
#include "Player/ui/VideoPlayerView.h"
#include "TagWindows/TagWindowState.h"

#include <QWidget>

namespace {

// The panes the layout shows (the real ones, or their placeholders until they exist). Full bounds,
// shown or hidden: where panes overlap (the player during a presentation) the order
// of the tests decides.
bool contains(const QWidget* pane, const QPoint& globalPosition) {
    return pane && pane->rect().contains(pane->mapFromGlobal(globalPosition));
}

} // namespace

void MainWindowController::updateHover(const QPoint& globalPosition) {
    if (contains(videoPlayerView(), globalPosition)) {
        hoveredQuadrant = HoveredQuadrant::video;
    } else if (contains(trackPaneView(), globalPosition)) {
        hoveredQuadrant = HoveredQuadrant::track;
        lastTrackStackHover = TrackStackHover::track;
    } else if (contains(tagWindowPaneView(), globalPosition)) {
        hoveredQuadrant = HoveredQuadrant::tagWindow;
    } else if (contains(stackPaneView(), globalPosition)) {
        hoveredQuadrant = HoveredQuadrant::stack;
        lastTrackStackHover = TrackStackHover::stack;
    } else {
        hoveredQuadrant.reset();
    }
}

void MainWindowController::addNewRowByHover() {
    if (isPresentationModeEnabled())
        return;
    if (lastTrackStackHover != TrackStackHover::stack && m_timeline)
        m_timeline->addNewRow();
    else if (m_stack && stackManager)
        m_stack->addNewRow();
}

bool MainWindowController::shouldRouteSaveToTemplate() const {
    if (hoveredQuadrant != HoveredQuadrant::tagWindow || !m_tagWindow)
        return false;
    TagWindowState& state = m_tagWindow->windowState();
    return state.currentMode() == TagWindowMode::build && state.selectedTemplate().has_value();
}
