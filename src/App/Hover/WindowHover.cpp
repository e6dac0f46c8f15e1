/*
 * Turns pointer positions into the hovered pane, and lets new rows and Save follow it.
 * HoverMonitor, held between startMonitoring and stopMonitoring, calls updateHover; the commands
 * then read the state the last call left.
 */
#include "App/Hover/WindowHover.h"

#include "App/Hover/HoverMonitor.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "Layout/ui/QuadrantLayoutController.h"
#include "Player/ui/VideoPlayerView.h"
#include "TagWindows/TagWindowState.h"

#include <QWidget>

WindowHover::WindowHover(MainWindowContext& context)
    : m_context(context) {}

// Defined here, where HoverMonitor is complete, as the unique_ptr needs. The monitor is also a
// QObject child, but members go before the base class deletes its children, so it is deleted once.
WindowHover::~WindowHover() = default;

bool WindowHover::contains(const QWidget* pane, const QPoint& globalPosition) {
    return pane && pane->rect().contains(pane->mapFromGlobal(globalPosition));
}

void WindowHover::updateHover(const QPoint& globalPosition) {
    const QuadrantLayoutController* layout = m_context.quadrantLayoutController();
    // Only the timeline and the stack change the last bottom pane; crossing the player or the tag
    // window keeps it.
    if (contains(m_context.videoPlayerView(), globalPosition)) {
        m_hoveredQuadrant = Quadrant::video;
    } else if (layout && contains(layout->trackView(), globalPosition)) {
        m_hoveredQuadrant = Quadrant::track;
        m_lastTrackStackHover = TrackStackHover::track;
    } else if (layout && contains(layout->tagWindowView(), globalPosition)) {
        m_hoveredQuadrant = Quadrant::tagWindow;
    } else if (layout && contains(layout->stackTrackView(), globalPosition)) {
        m_hoveredQuadrant = Quadrant::stack;
        m_lastTrackStackHover = TrackStackHover::stack;
    } else {
        m_hoveredQuadrant.reset();
    }
}

void WindowHover::addNewRowByHover() {
    if (presentingProvider && presentingProvider())
        return;
    TimelinePane* timeline = m_context.timelinePane();
    StackPane* stack = m_context.stackPane();
    // Without a timeline the row goes to the stack, but a last hover over the stack never falls
    // back to the timeline.
    if (m_lastTrackStackHover != TrackStackHover::stack && timeline)
        timeline->addNewRow();
    else if (stack && m_context.currentStackManager())
        stack->addNewRow();
}

bool WindowHover::shouldRouteSaveToTemplate() const {
    TagWindowPane* tagWindow = m_context.tagWindowPane();
    if (m_hoveredQuadrant != Quadrant::tagWindow || !tagWindow)
        return false;
    TagWindowState& state = tagWindow->windowState();
    return state.currentMode() == TagWindowMode::build && state.selectedTemplate().has_value();
}

void WindowHover::startMonitoring() {
    // Assignment alone would build the new monitor before destroying the old, with both filters
    // installed for a moment.
    m_monitor.reset(); // the one installed before goes first
    m_monitor = std::make_unique<HoverMonitor>(*this, m_context);
}

void WindowHover::stopMonitoring() {
    m_monitor.reset();
}
