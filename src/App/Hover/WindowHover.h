#pragma once

#include "Input/InputContext.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>

class HoverMonitor;
class MainWindowContext;

// Which pane of a project window the pointer is over, and the commands that follow it: a new row
// goes to the bottom pane the pointer was over last, and Save goes to the tag window's template while
// the pointer is over Build mode. Owns the hovered pane, the last bottom pane and the window's hover
// monitor. Main thread only.
class WindowHover : public QObject {
    Q_OBJECT
public:
    enum class Quadrant { video, track, stack, tagWindow };

    explicit WindowHover(MainWindowContext& context);
    ~WindowHover() override;

    // --- what the window installs ----------------------------------------------------------------------
    // A presentation runs or is starting: no row is added then. Unset: none runs.
    std::function<bool()> presentingProvider;

    // The pane under the pointer; none between the panes or outside the window.
    std::optional<Quadrant> hoveredQuadrant() const { return m_hoveredQuadrant; }
    // The bottom pane (timeline or stack) the pointer was over last; the timeline before any move.
    TrackStackHover lastTrackStackHover() const { return m_lastTrackStackHover; }
    // A test seam: the pointer over `quadrant` without a move.
    void setHoveredQuadrantForTesting(std::optional<Quadrant> quadrant) { m_hoveredQuadrant = quadrant; }

    // Where a point (global coordinates) lies: the first of player, timeline, tag window, stack.
    void updateHover(const QPoint& globalPosition);
    // A new row in the bottom pane the pointer was over last (nothing while presenting).
    void addNewRowByHover();
    // The pointer is over the tag window in Build mode with a template: Save writes the template.
    bool shouldRouteSaveToTemplate() const;

    // The window is shown: one hover monitor watches its pointer, replacing any installed before.
    void startMonitoring();
    // The window closes: its monitor goes, so no application filter of it stays behind.
    void stopMonitoring();

private:
    // The panes the layout shows (the real ones, or their placeholders until they exist). Full
    // bounds, shown or hidden: where panes overlap (the player during a presentation) the order of
    // the tests decides.
    static bool contains(const QWidget* pane, const QPoint& globalPosition);

    MainWindowContext& m_context;
    std::optional<Quadrant> m_hoveredQuadrant;
    TrackStackHover m_lastTrackStackHover = TrackStackHover::track;
    std::unique_ptr<HoverMonitor> m_monitor;
};
