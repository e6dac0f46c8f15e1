#pragma once

#include "Layout/DividerOrientation.h"

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class DividerIntersectionView;

// A thin bar between two rows or columns of panes. It knows nothing of the layout: a drag reports
// the mouse movement in points through the callbacks and the owner turns it into ratios. Presses
// inside the crossing handle's area belong to the handle, and the bar stands aside while the handle
// holds the mouse. Main thread.
class ResizableDividerView : public QWidget {
    Q_OBJECT
public:
    explicit ResizableDividerView(DividerOrientation orientation, QWidget* parent = nullptr);

    DividerOrientation orientation() const { return m_orientation; }

    // Movement along the drag axis since the previous drag event (a horizontal divider's grows
    // downwards).
    std::function<void(double)> onDrag;
    std::function<void()> onDragStart;
    // Called on every release, whether or not a drag began.
    std::function<void()> onDragEnd;

    bool isDragging() const { return m_isDragging; }
    QPointF lastMousePosition() const { return m_lastMousePosition; }
    QPointF originalClickPosition() const { return m_originalClickPosition; }

    // The handle's frame in the coordinates of this divider's parent; empty until the layout sets it.
    QRect intersectionBounds() const { return m_intersectionBounds; }
    void setIntersectionBounds(const QRect& bounds) { m_intersectionBounds = bounds; }
    QPointer<DividerIntersectionView> intersectionView;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Window coordinates, however the event was delivered.
    QPointF windowPosition(const QMouseEvent* event) const;
    bool handleHoldsMouse() const;
    // `windowPoint` in window coordinates.
    bool isInsideHandleArea(QPointF windowPoint) const;

    const DividerOrientation m_orientation;
    bool m_isDragging = false;
    QPointF m_lastMousePosition;
    QPointF m_originalClickPosition;
    QRect m_intersectionBounds;
};
