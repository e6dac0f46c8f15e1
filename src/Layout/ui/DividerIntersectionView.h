#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>

// The invisible square where the two dividers cross: a press there drags both at once. It draws
// nothing and is marked only by its crosshair cursor; it keeps itself above the panes. Main thread.
class DividerIntersectionView : public QWidget {
    Q_OBJECT
public:
    explicit DividerIntersectionView(QWidget* parent = nullptr);

    // Movement in both axes since the previous drag event (y grows downwards).
    std::function<void(QPointF)> onDrag;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;

    bool isDragging() const { return m_isDragging; }
    // Held from press to release; the dividers stand aside meanwhile.
    bool hasMouseCapture() const { return m_hasMouseCapture; }
    QPointF lastMousePosition() const { return m_lastMousePosition; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Window coordinates, however the event was delivered.
    QPointF windowPosition(const QMouseEvent* event) const;

    bool m_isDragging = false;
    bool m_hasMouseCapture = false;
    QPointF m_lastMousePosition;
};
