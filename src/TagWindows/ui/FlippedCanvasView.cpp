/*
 * Paints a canvas's link lines beneath its child widgets and a dashed ghost line above them, and
 * passes mouse events on to a handler. Lines at rest are drawn once into an image that covers the
 * visible part of the canvas, and moving lines are painted over that image in each paint event.
 * setLinkLines hashes the resting lines and picks between a full and a partial repaint; paintEvent
 * renders the image again when the hash or the visible rectangle has changed. The small widgets at
 * the end only paint themselves and let the mouse through.
 */
#include "TagWindows/ui/FlippedCanvasView.h"

#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

namespace {

using SystemColors::withAlpha;

// Pens measured in device pixels (cosmetic) take the raster engine's fast line path; a canvas is never
// scaled, so their widths are the points they stand for.
QPen linePen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setCosmetic(true);
    return pen;
}

// The widest stroke here is 11.5, so paint reaches 5.75 points from the curve. The callers grow
// the curve's bounds by 6 or 8 for that reason; a wider glow needs larger margins there too.
void paintLinkLine(QPainter& painter, const FlippedCanvasView::DrawnLine& drawn) {
    const QPainterPath path = LinkGeometry::curve(drawn.line.from, drawn.line.to);
    painter.setBrush(Qt::NoBrush);
    if (drawn.selected) {
        // The glow in the link's colour under a white line.
        for (const auto& [width, alpha] : {std::pair{11.5, 0.2}, std::pair{7.5, 0.45}}) {
            // Wide and faint goes first, narrow and stronger over it: the alphas come to 0.2 × 0.8
            // = 0.16 and 0.45 × 0.8 = 0.36.
            painter.setPen(linePen(withAlpha(drawn.color, alpha * 0.8), width));
            painter.drawPath(path);
        }
        painter.setPen(linePen(Qt::white, 3.5));
    } else {
        painter.setPen(linePen(withAlpha(drawn.color, 0.7), 2));
    }
    painter.drawPath(path);
}

} // namespace

// Lies over the button views and lets every event through; it draws only the ghost line.
class FlippedCanvasView::GhostOverlay : public QWidget {
public:
    explicit GhostOverlay(FlippedCanvasView* canvas)
        : QWidget(canvas)
        , m_canvas(canvas) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The overlay covers the canvas from its origin, so canvas points can be drawn here
        // without conversion.
        const std::optional<GhostLine>& ghost = m_canvas->ghostLine();
        if (!ghost) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(ghost->color, 2, Qt::CustomDashLine, Qt::RoundCap);
        pen.setDashPattern({3, 2}); // 6 on, 4 off at width 2
        painter.setPen(pen);
        painter.drawLine(ghost->from, ghost->to);
    }

private:
    FlippedCanvasView* m_canvas;
};

FlippedCanvasView::FlippedCanvasView(CanvasPointerHandler* handler, QWidget* parent)
    : QWidget(parent)
    , m_handler(handler)
    , m_ghostOverlay(new GhostOverlay(this)) {
    // Without tracking, Qt sends moves only while a button is held, and canvasMouseMoved would get
    // no plain hovering.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    m_ghostOverlay->hide();
}

void FlippedCanvasView::setLinkLines(std::vector<DrawnLine> lines) {
    // Only the moving lines, where they were and where they are, need painting again while the
    // others stay as they were (every step of a drag comes here).
    QRegion moved;
    const auto addMoving = [&moved](const std::vector<DrawnLine>& from) {
        for (const DrawnLine& drawn : from) {
            if (drawn.isMoving) {
                moved += LinkGeometry::curveBounds(drawn.line.from, drawn.line.to)
                             .adjusted(-8, -8, 8, 8)
                             .toAlignedRect();
            }
        }
    };
    // The old places must be gathered before the list is replaced, or a moved line would leave its
    // last image behind.
    addMoving(m_lines);
    m_lines = std::move(lines);
    addMoving(m_lines);
    // Starts from the count of all lines, then mixes in the resting ones. A line that begins to
    // move drops out of the key, so the image is rendered again without it and the line isn't
    // shown twice.
    size_t key = qHash(m_lines.size());
    for (const DrawnLine& drawn : m_lines) {
        if (!drawn.isMoving) {
            key = qHashMulti(key, drawn.line.link, drawn.line.from.x(), drawn.line.from.y(),
                             drawn.line.to.x(), drawn.line.to.y(), drawn.color.rgba(), drawn.selected);
        }
    }
    // The full update also covers the moving lines, so `moved` matters only when the resting lines
    // are unchanged.
    if (key != m_staticLinesKey) {
        m_staticLinesKey = key;
        update();
    } else if (!moved.isEmpty()) {
        update(moved);
    }
}

void FlippedCanvasView::renderStaticLines(const QRect& visible) {
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels but painted in points: at ratio 2, a visible part of 800
    // × 600 gives 1600 × 1200 pixels, which keeps the curves sharp.
    m_staticLines = QImage((QSizeF(visible.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_staticLines.setDevicePixelRatio(ratio);
    m_staticLines.fill(Qt::transparent);
    QPainter painter(&m_staticLines);
    painter.setRenderHint(QPainter::Antialiasing);
    // Puts the visible part's top left corner at the image's origin, so the lines can keep their
    // canvas coordinates.
    painter.translate(-visible.topLeft());
    const QRectF reach = QRectF(visible).adjusted(-8, -8, 8, 8);
    for (const DrawnLine& drawn : m_lines) {
        if (!drawn.isMoving && LinkGeometry::curveBounds(drawn.line.from, drawn.line.to)
                                   .adjusted(-6, -6, 6, 6)
                                   .intersects(reach)) {
            paintLinkLine(painter, drawn);
        }
    }
    // Records what the image was made for; paintEvent compares both values before using it again.
    m_staticLinesRect = visible;
    m_renderedKey = m_staticLinesKey;
}

void FlippedCanvasView::setGhostLine(const std::optional<GhostLine>& ghost) {
    m_ghost = ghost;
    if (ghost) {
        // The overlay is fitted to the canvas and raised on each call, since the canvas may have
        // been resized and child widgets added since then would lie above it.
        m_ghostOverlay->setGeometry(rect());
        m_ghostOverlay->show();
        m_ghostOverlay->raise();
        m_ghostOverlay->update();
    } else {
        m_ghostOverlay->hide();
    }
}

void FlippedCanvasView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(),
                     ColorShades::darkColor(SystemColors::color(SystemColors::Name::textBackground)));
    // With no lines the image is released; the null image then forces a new rendering once lines
    // return.
    if (m_lines.empty()) {
        m_staticLines = QImage();
        return;
    }
    const QRect visible = visibleRegion().boundingRect();
    if (visible.isEmpty()) {
        return;
    }
    // Scrolling changes the visible rectangle and so renders the image again, while a drag that
    // alters neither the rectangle nor the key reuses it.
    if (m_staticLines.isNull() || m_staticLinesRect != visible || m_renderedKey != m_staticLinesKey) {
        renderStaticLines(visible);
    }
    painter.drawImage(m_staticLinesRect.topLeft(), m_staticLines);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving lines outside the repainted area are skipped; the margins leave room for the stroke
    // around each curve.
    const QRectF dirty = QRectF(event->rect()).adjusted(-8, -8, 8, 8);
    for (const DrawnLine& drawn : m_lines) {
        if (drawn.isMoving && LinkGeometry::curveBounds(drawn.line.from, drawn.line.to)
                                  .adjusted(-6, -6, 6, 6)
                                  .intersects(dirty)) {
            paintLinkLine(painter, drawn);
        }
    }
}

// Accepting keeps the event from going on to the parent widget, even for buttons that the handler
// isn't told about.
void FlippedCanvasView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::RightButton) {
        m_handler->canvasRightMouseDown(event);
    } else if (event->button() == Qt::LeftButton) {
        m_handler->canvasMouseDown(event, 1);
    }
}

// Qt delivers the second press of a double click here instead of to mousePressEvent, so the
// handler sees a count of 1 first and then 2.
void FlippedCanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) {
        m_handler->canvasMouseDown(event, 2);
    }
}

void FlippedCanvasView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // Only the left button makes a drag; a move with just the right button held is reported as a
    // plain move.
    if (event->buttons().testFlag(Qt::LeftButton)) {
        m_handler->canvasMouseDragged(event);
    } else {
        m_handler->canvasMouseMoved(event);
    }
}

void FlippedCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) {
        m_handler->canvasMouseUp(event);
    }
}

void FlippedCanvasView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_handler->canvasPointerLeft();
}

// --- Overlays -------------------------------------------------------------------------------------

EdgeGlowView::EdgeGlowView(const QPointF& start, const QPointF& end, QWidget* parent)
    : QWidget(parent)
    , m_start(start)
    , m_end(end) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void EdgeGlowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Scales the unit-square points to the strip: on a strip 20 wide and 60 high, (0, 0.5) to (1,
    // 0.5) becomes (0, 30) to (20, 30).
    QLinearGradient gradient(QPointF(m_start.x() * width(), m_start.y() * height()),
                             QPointF(m_end.x() * width(), m_end.y() * height()));
    gradient.setColorAt(0, withAlpha(SystemColors::blue(), 0.7));
    // Ends in the same blue with no opacity, so the glow fades out without changing hue.
    gradient.setColorAt(1, withAlpha(SystemColors::blue(), 0));
    painter.fillRect(rect(), gradient);
}

MarqueeView::MarqueeView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MarqueeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor selection = SystemColors::color(SystemColors::Name::selectedContentBackground);
    painter.setPen(QPen(selection, 1));
    painter.setBrush(withAlpha(selection, 0.1));
    // A 1 point pen is centred on its path, so the half point inset keeps the whole outline inside
    // the widget: at width 100 the path runs from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}

DragToCreatePreview::DragToCreatePreview(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DragToCreatePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(SystemColors::blue(), 1));
    painter.setBrush(withAlpha(SystemColors::blue(), 0.6));
    // The half point inset keeps the 1 point outline whole, as in the marquee.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, m_title);
}
