#pragma once

#include "TagWindows/LinkGeometry.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <optional>
#include <vector>

class QMouseEvent;

// What the build canvas hands its pointer events to (BuildModeView). Points are canvas points.
class CanvasPointerHandler {
public:
    virtual ~CanvasPointerHandler() = default;
    virtual void canvasMouseDown(QMouseEvent* event, int clickCount) = 0;
    virtual void canvasMouseDragged(QMouseEvent* event) = 0;
    virtual void canvasMouseMoved(QMouseEvent* event) = 0;
    virtual void canvasMouseUp(QMouseEvent* event) = 0;
    virtual void canvasRightMouseDown(QMouseEvent* event) = 0;
    virtual void canvasPointerLeft() = 0;
};

// The scrolled document of the build canvas (origin top left, y downwards, like every Qt widget).
// It paints the link lines behind the button views (its children) and the dashed ghost line of a
// link drag above them, and hands every pointer event to its handler: the button views take none.
class FlippedCanvasView : public QWidget {
    Q_OBJECT
public:
    struct DrawnLine {
        LinkLine line;
        QColor color;
        bool selected = false;
        // An end of the line is being dragged or resized: drawn afresh each time, not from the cache.
        bool isMoving = false;
    };
    struct GhostLine {
        QPointF from;
        QPointF to;
        QColor color;
    };

    explicit FlippedCanvasView(CanvasPointerHandler* handler, QWidget* parent = nullptr);

    void setLinkLines(std::vector<DrawnLine> lines);
    const std::vector<DrawnLine>& linkLines() const { return m_lines; }
    void setGhostLine(const std::optional<GhostLine>& ghost);
    const std::optional<GhostLine>& ghostLine() const { return m_ghost; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class GhostOverlay;

    void renderStaticLines(const QRect& visible);

    CanvasPointerHandler* m_handler;
    std::vector<DrawnLine> m_lines;
    // The lines that do not move, drawn once over the visible part of the canvas: painting hundreds
    // of antialiased curves on every drag step would make dragging stutter.
    QImage m_staticLines;
    QRect m_staticLinesRect;
    size_t m_staticLinesKey = 0;
    size_t m_renderedKey = 0;
    std::optional<GhostLine> m_ghost;
    GhostOverlay* m_ghostOverlay;
};

// A translucent blue strip along the side of a button that a drop would attach to.
class EdgeGlowView : public QWidget {
    Q_OBJECT
public:
    // The gradient runs from `start` to `end`, in the unit square of the strip.
    EdgeGlowView(const QPointF& start, const QPointF& end, QWidget* parent);
    QPointF gradientStart() const { return m_start; }
    QPointF gradientEnd() const { return m_end; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF m_start;
    QPointF m_end;
};

// The rubber-band rectangle of a marquee selection.
class MarqueeView : public QWidget {
    Q_OBJECT
public:
    explicit MarqueeView(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The placeholder that follows the pointer while a new button is dragged in from the toolbar.
class DragToCreatePreview : public QWidget {
    Q_OBJECT
public:
    DragToCreatePreview(const QString& title, QWidget* parent);
    const QString& title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};
