#pragma once

#include "Annotations/AnnotationLayer.h"
#include "Annotations/LayerGeometry.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// The handles over the selected drawing: eight resize handles around its box, two endpoint handles
// on a line or arrow, or four passive corner marks around a spotlight. A drag edits the target layer
// live (its frame, or its path for shapes) starting again from the values recorded at mouse-down on
// every step. A child of the drawing overlay; its own geometry and the handles' are kept in the
// overlay's y-up coordinates and flipped once when placed as a widget. Main thread.
class SelectionHandleView : public QWidget {
    Q_OBJECT
public:
    enum class HandlePosition {
        topLeft,
        topCenter,
        topRight,
        middleLeft,
        middleRight,
        bottomLeft,
        bottomCenter,
        bottomRight
    };
    static constexpr int kHandleCount = 8;
    static constexpr double kHandleSize = 8;
    static constexpr double kMinimumSide = 20;

    explicit SelectionHandleView(QWidget* overlay);

    std::function<void(const QRectF& before, const QRectF& after)> onResizeCompleted;
    std::function<void()> onResizeDragging;
    // Whether the overlay has a drawing tool chosen; handles let clicks through while it has.
    std::function<bool()> drawingToolActiveProvider;
    // Rebuilds a line or arrow between new endpoints (layer coordinates) in its own style; when
    // unset or empty a plain line, or for an arrow the plain arrow of buildArrowPath, is drawn.
    std::function<std::optional<AnnotationPath>(const ShapeAnnotationLayer&, QPointF, QPointF)>
        endpointPathProvider;

    std::weak_ptr<AnnotationLayer> targetLayer;
    bool preserveAspectRatio = false;
    std::optional<AnnotationPath> originalShapePath;
    QPointF originalShapePosition;
    double originalShapeLineWidth = 1;
    // The target's whole geometry at mouse-down (endpoint keys and stamp included), for the undo.
    std::optional<LayerGeometry> originalGeometry;
    bool endpointMode = false;
    bool selectionIndicatorMode = false;

    // Lays the handles out around a box in the overlay's coordinates.
    void updateHandles(const QRectF& box);
    // The visible handle whose 20 x 20 hit area holds a point of the view's (y-up) coordinates.
    std::optional<HandlePosition> hitHandle(QPointF point) const;

    // This view's frame in the overlay's coordinates.
    QRectF frameInOverlay() const { return m_frame; }
    // A handle's frame in the view's y-up coordinates, or nothing while it is hidden.
    std::optional<QRectF> handleFrame(HandlePosition position) const;
    QPointF lineStartPoint() const { return m_lineStart; }
    QPointF lineEndPoint() const { return m_lineEnd; }
    int dragEndpointIndex() const { return m_dragEndpointIndex; }

    // An open arrow between two points: the shaft, then a 10-point head at 30 degrees either side.
    static AnnotationPath buildArrowPath(QPointF start, QPointF end);

    // The drag in the overlay's y-up coordinates, for the mouse handlers and for tests.
    void beginDrag(QPointF overlayPoint);
    void dragTo(QPointF overlayPoint);
    void endDrag();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutEndpoints();
    void setFrame(const QRectF& frame);
    void placeHandle(HandlePosition position, QPointF origin);
    // Whether a press at a point of the overlay starts a drag here.
    bool catchesPress(QPointF overlayPoint) const;
    QPointF toOverlay(QPointF widgetPoint) const;
    void applyResize(AnnotationLayer& layer, QPointF q);

    QRectF m_frame;
    std::array<std::optional<QRectF>, kHandleCount> m_handles{};
    int m_dragEndpointIndex = 0;
    QPointF m_lineStart;
    QPointF m_lineEnd;
    QPointF m_fixedEndpoint;
    QPointF m_originalLineStart;
    QPointF m_originalLineEnd;
    std::optional<HandlePosition> m_dragHandle;
    QPointF m_dragStartPoint;
    QRectF m_originalTargetFrame;
    QColor m_handleColor;
};
