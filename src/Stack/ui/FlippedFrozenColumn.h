#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

// The stack pane's column of row labels. The labels sit on an inner sheet that the container moves
// up and down with the rows' vertical scroll position, so every point this column reports is in the
// sheet's coordinates: y 0 is the first row's top, the same space as the label frames. It turns the
// mouse into clicks, double clicks, right clicks and label drags (after more than 3 points); a drag
// ends at the left-button release and is cancelled by another button, by the window losing focus or
// by the column leaving its window. Main thread.
class FlippedFrozenColumn : public QWidget {
public:
    static constexpr double dragThreshold = 3.0;

    explicit FlippedFrozenColumn(QWidget* parent = nullptr);

    // Wheel events over the labels scroll the rows.
    QPointer<QAbstractScrollArea> forwardScrollTarget;

    std::function<void(QPointF, Qt::KeyboardModifiers)> onClicked;
    std::function<void(QPointF)> onDoubleClicked;
    std::function<void(QPointF)> onRightClicked;
    std::function<void(QPointF)> onDragStarted;
    std::function<void(QPointF)> onDragMoved;
    std::function<void(QPointF)> onDragEnded;
    std::function<void()> onDragCancelled;

    // The sheet that holds the labels, the row separators and the insertion line.
    QWidget* sheet() const { return m_sheet; }
    // The sheet's top edge lies this far above the column's top (the rows' vertical scroll offset).
    void setBoundsOriginY(int y);
    int boundsOriginY() const { return m_boundsOriginY; }
    // The sheet is kept at least as tall as the column; the container makes it as tall as the rows.
    void setContentHeight(int height);

    QPointF mouseDownPoint() const { return m_mouseDownPoint; }
    bool isDragging() const { return m_isDragging; }
    // Abandons a drag in progress (reports onDragCancelled); nothing without one.
    void cancelDrag();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointF toSheet(QPointF columnPoint) const;
    void layoutSheet();

    QWidget* m_sheet;
    int m_boundsOriginY = 0;
    int m_contentHeight = 0;
    QPointF m_mouseDownPoint;
    bool m_isPressed = false;
    bool m_isDragging = false;
    // The press was the second of a double click: its release reports nothing.
    bool m_pressWasDoubleClick = false;
};
