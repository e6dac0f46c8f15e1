#pragma once

#include "Tagging/TrackTimeShift.h"
#include "Tagging/VideoTag.h"
#include "Track/TrackTagGhost.h"
#include "Track/ui/TrackTagGhostView.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// Runs one mouse drag of timeline instances once it is known to be a slide (the instances move in
// time together) or a copy to row (a ghost follows the pointer; the copy lands on the row under the
// release). While a drag lasts, one application-wide event filter follows the mouse; it is removed
// at the end of the drag. Mouse-up commits once; Escape (swallowed), any other key, or another
// mouse button cancels. The tag store is not touched before the commit. Main thread.
class TrackTagDragController {
public:
    enum class Mode { slide, copyToRow };

    struct Context {
        std::vector<VideoTag> tags;
        double secondsPerPoint = 0;
        TrackTimeShift::LimitsFunction limits;
        std::function<std::optional<QString>(QPointF)> rowLabelAt;
        std::function<std::vector<TrackTagGhost::Piece>()> ghostPieces;
        double ghostPointsPerSecond = 0;
        double ghostOriginX = 0;
        std::function<void(const QSet<QUuid>&, double points)> previewShift;
        std::function<void()> endPreview;
    };

    explicit TrackTagDragController(QWidget* host);
    ~TrackTagDragController();
    TrackTagDragController(const TrackTagDragController&) = delete;
    TrackTagDragController& operator=(const TrackTagDragController&) = delete;

    std::function<void(double seconds)> onCommitSlide;
    std::function<void(const QString& rowLabel)> onCommitCopy;

    // Ignored while a drag runs or when the context has no tags. `at` is in host coordinates.
    void begin(Mode mode, QPointF at, Context context);

    bool isDragging() const { return m_context.has_value(); }
    Mode mode() const { return m_mode; }
    const QSet<QUuid>& draggedIds() const { return m_draggedIds; }
    bool hasMonitor() const { return m_monitor != nullptr; }
    // The copy ghost while shown; its top in host points, on whole device pixels.
    TrackTagGhostView* ghost() const { return m_ghost; }
    double ghostTop() const { return m_ghostTop; }

private:
    class Monitor;
    // True when the event is swallowed.
    bool handle(QEvent* event);
    void moved(QPointF point);
    void finish(QPointF point);
    void teardown();
    void removeMonitor();
    double allowedShift(QPointF point) const;

    QPointer<QWidget> m_host;
    std::optional<Context> m_context;
    Mode m_mode = Mode::slide;
    QPointF m_startPoint;
    QPointer<TrackTagGhostView> m_ghost;
    double m_ghostTop = 0;
    QPointer<QObject> m_monitor; // the drag's event filter on the application
    QSet<QUuid> m_draggedIds;
};
