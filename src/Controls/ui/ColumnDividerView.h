#pragma once

#include <QWidget>

#include <functional>

// The invisible vertical handle with which the user resizes the frozen row-label column between
// 60 and 200 px, reporting every change of width. It answers for a band exactly 8 px wide centred
// on its frame, so a thin divider is easy to catch and a wide one does not swallow clicks: place it
// with setFrame(), which makes the view cover that band.
class ColumnDividerView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinWidth = 60;
    static constexpr double kMaxWidth = 200;
    static constexpr double kDefaultWidth = 120;
    static constexpr int kHitTestWidth = 8;

    explicit ColumnDividerView(QWidget* parent = nullptr);

    // Only dragging changes it.
    double columnWidth() const { return m_columnWidth; }
    bool isDragging() const { return m_isDragging; }

    // The divider's frame in its parent's coordinates.
    void setFrame(const QRect& frame);
    QRect frame() const { return m_frame; }
    // The band that answers clicks: the frame inset (or outset) horizontally to 8 px, full height.
    static QRect hitBand(const QRect& frame);
    // Whether a point in the parent's coordinates hits the divider.
    bool hitTest(const QPoint& pointInParent) const;

    std::function<void(double)> onWidthChanged;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double m_columnWidth = kDefaultWidth;
    bool m_isDragging = false;
    double m_dragStartX = 0;
    double m_dragStartWidth = 0;
    QRect m_frame;
};
