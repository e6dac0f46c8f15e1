#pragma once

#include "TagWindows/CustomTagTypes.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// The frozen column of row labels left of the rows. The labels sit on an inner sheet that moves up
// and down with the rows' vertical scroll position. It turns the mouse into label clicks, double
// clicks, context menus and drags (after 3 pixels); a drag ends at the release, and is cancelled by
// another button or by the window losing focus. Points are in the column's coordinates. Main thread.
class FrozenTagColumnView : public QWidget {
public:
    static constexpr double dragThreshold = 3;

    explicit FrozenTagColumnView(QWidget* parent = nullptr);

    std::function<void(int rowIndex, Qt::KeyboardModifiers)> onLabelClicked;
    std::function<void(int rowIndex)> onLabelDoubleClicked;
    std::function<void(int rowIndex, QPoint globalPosition)> onLabelRightClicked;
    std::function<void(QPointF)> onDragStarted;
    std::function<void(QPointF)> onDragMoved;
    std::function<void(QPointF)> onDragEnded;
    std::function<void()> onDragCancelled;
    // Wheel events over the labels scroll the rows.
    QWidget* forwardScrollTarget = nullptr;
    bool isDragging() const { return m_isDragging; }
    // The label's row under a point of the column, if any.
    std::optional<int> rowAt(QPointF point) const;

    // The sheet holding the labels; y 0 is the first row's top.
    QWidget* sheet() const { return m_sheet; }
    void setVerticalOffset(int y);
    int verticalOffset() const { return m_offset; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void cancelDrag();

    QWidget* m_sheet;
    int m_offset = 0;
    std::optional<QPointF> m_pressPoint;
    bool m_isDragging = false;
};

// One row's label: the row's name on its row fill, 8 pixels in, cut at the end when too long.
class TrackRowLabel : public QLabel {
public:
    TrackRowLabel(const CustomTagButton& button, QWidget* parent);
    int rowIndex = 0;
    const CustomTagButton& button() const { return m_button; }
    void applyStyling(const CustomTagButton& button, bool isSelected);
    QColor fillColor() const { return m_fill; }
    // The button's text colour, or a dark one where that would not read on the row fill.
    QColor textColor() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CustomTagButton m_button;
    QColor m_fill;
    QColor m_text;
};
