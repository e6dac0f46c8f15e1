/*
 * Draws the handles of a selected layer and turns mouse drags on them into live edits of it.
 * updateHandles() fits the view around a box and fills m_handles, which painting and hit testing
 * both read. A press runs beginDrag(), which records the original geometry; moves run dragTo(),
 * which computes from that record and lays the handles out again; the release runs endDrag(),
 * which reports the change. beginDrag() has to come first, since the other two have no effect
 * without m_dragHandle.
 */
#include "Annotations/ui/SelectionHandleView.h"

#include "Utilities/SystemColors.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

using Handle = SelectionHandleView::HandlePosition;
constexpr double s = SelectionHandleView::kHandleSize;
// Each handle catches the mouse (s + 4) / 2 points beyond its edge: a 20 x 20 area.
constexpr double kHitMargin = (s + 4) / 2;
constexpr double kArrowHeadLength = 10;

// The enumerator values double as slots of m_handles, and hitHandle() casts a slot back, so they
// must run from 0 to kHandleCount - 1 without gaps.
size_t indexOf(Handle handle) {
    return static_cast<size_t>(handle);
}

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

bool isCorner(Handle h) {
    return h == Handle::topLeft || h == Handle::topRight || h == Handle::bottomLeft ||
           h == Handle::bottomRight;
}

// The point of the box that stays put while `h` is dragged (y-up: top is maxY).
QPointF anchorFor(Handle h, const QRectF& box) {
    // QRectF's top() is its smallest y, which in y-up coordinates is the lower edge. For a box at
    // (10, 20) sized 100 x 50, topLeft therefore gives (110, 20), the lower right corner.
    switch (h) {
    case Handle::topLeft:
        return {box.right(), box.top()};
    case Handle::topRight:
        return {box.left(), box.top()};
    case Handle::bottomLeft:
        return {box.right(), box.bottom()};
    case Handle::bottomRight:
        return {box.left(), box.bottom()};
    case Handle::topCenter:
        return {box.center().x(), box.top()};
    case Handle::middleLeft:
        return {box.right(), box.center().y()};
    case Handle::middleRight:
        return {box.left(), box.center().y()};
    case Handle::bottomCenter:
        return {box.center().x(), box.bottom()};
    }
    return box.center();
}

// Scale of a drag about an anchor, held at `minimum`; 1 when the press was on the anchor itself.
double dragScale(QPointF q, QPointF start, QPointF anchor, double minimum) {
    const double startDistance = distance(start, anchor);
    if (startDistance <= 0.1) {
        return 1;
    }
    // Only the distance to the anchor counts, not the side: with the anchor at (110, 20) and a
    // press at (10, 70), a pointer at (-90, 120) is twice as far off and gives 2. Dragging across
    // the anchor enlarges again and never mirrors.
    return std::max(distance(q, anchor) / startDistance, minimum);
}

} // namespace

SelectionHandleView::SelectionHandleView(QWidget* overlay)
    : QWidget(overlay)
    , m_handleColor(SystemColors::blue()) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

std::optional<QRectF> SelectionHandleView::handleFrame(HandlePosition position) const {
    return m_handles[indexOf(position)];
}

// m_frame keeps the exact rectangle for layout and hit testing, while the widget gets the
// enclosing whole-number one. In an overlay 300 high, a frame with y 20 and height 50 lands at
// widget y 300 - 70 = 230.
void SelectionHandleView::setFrame(const QRectF& frame) {
    m_frame = frame;
    const double overlayHeight = parentWidget() ? parentWidget()->height() : frame.bottom();
    // The one flip from the overlay's y-up coordinates to the widget's.
    setGeometry(
        QRectF(frame.x(), overlayHeight - frame.bottom(), frame.width(), frame.height()).toAlignedRect());
    update();
}

void SelectionHandleView::placeHandle(HandlePosition position, QPointF origin) {
    m_handles[indexOf(position)] = QRectF(origin, QSizeF(s, s));
}

void SelectionHandleView::updateHandles(const QRectF& box) {
    if (endpointMode) {
        layoutEndpoints();
        return;
    }
    // Clearing first keeps the edge handles from staying behind when the view switches to corner
    // marks.
    m_handles.fill(std::nullopt);
    const double w = box.width();
    const double h = box.height();
    if (selectionIndicatorMode) {
        setFrame(box);
        placeHandle(Handle::topLeft, {0, h - s});
        placeHandle(Handle::topRight, {w - s, h - s});
        placeHandle(Handle::bottomLeft, {0, 0});
        placeHandle(Handle::bottomRight, {w - s, 0});
        return;
    }
    // The frame grows by one handle on each side, so the handles sit outside the box. A 100 x 50
    // box gives a 116 x 66 frame: topLeft starts at y 58, where the box ends, and topCenter at x
    // 54, which puts its centre at 58, half of 116.
    setFrame(box.adjusted(-s, -s, s, s));
    placeHandle(Handle::topLeft, {0, h + s});
    placeHandle(Handle::topCenter, {w / 2 + s / 2, h + s});
    placeHandle(Handle::topRight, {w + s, h + s});
    placeHandle(Handle::middleLeft, {0, h / 2 + s / 2});
    placeHandle(Handle::middleRight, {w + s, h / 2 + s / 2});
    placeHandle(Handle::bottomLeft, {0, 0});
    placeHandle(Handle::bottomCenter, {w / 2 + s / 2, 0});
    placeHandle(Handle::bottomRight, {w + s, 0});
}

void SelectionHandleView::layoutEndpoints() {
    const auto target = targetLayer.lock();
    if (!target) {
        return;
    }
    // A key without a value leaves the endpoint of the previous layout in place.
    if (const auto start = target->pointValue(AnnotationKeys::lineStart)) {
        m_lineStart = *start;
    }
    if (const auto end = target->pointValue(AnnotationKeys::lineEnd)) {
        m_lineEnd = *end;
    }
    const QPointF start = m_lineStart + target->position;
    const QPointF end = m_lineEnd + target->position;
    const QRectF span = QRectF(start, end).normalized();
    setFrame(span.adjusted(-s, -s, s, s));
    m_handles.fill(std::nullopt);
    const QPointF origin = m_frame.topLeft();
    // The slots stand for roles here, topLeft for the start and bottomRight for the end, wherever
    // the points lie. With start (100, 50) and end (40, 80) the frame begins at (32, 42) and the
    // start handle at (64, 4), centred on its endpoint.
    placeHandle(Handle::topLeft, start - origin - QPointF(s / 2, s / 2));
    placeHandle(Handle::bottomRight, end - origin - QPointF(s / 2, s / 2));
}

std::optional<SelectionHandleView::HandlePosition> SelectionHandleView::hitHandle(QPointF point) const {
    // The first match in enumerator order wins where hit areas overlap. Around a box 20 wide,
    // topLeft catches x from -6 to 14 and topCenter from 8 to 28, so a press at x 10 goes to
    // topLeft.
    for (size_t i = 0; i < m_handles.size(); ++i) {
        if (m_handles[i] &&
            m_handles[i]->adjusted(-kHitMargin, -kHitMargin, kHitMargin, kHitMargin).contains(point)) {
            return static_cast<HandlePosition>(i);
        }
    }
    return std::nullopt;
}

bool SelectionHandleView::catchesPress(QPointF overlayPoint) const {
    if (isHidden() || targetLayer.expired() || selectionIndicatorMode) {
        return false;
    }
    if (drawingToolActiveProvider && drawingToolActiveProvider()) {
        return false;
    }
    return hitHandle(overlayPoint - m_frame.topLeft()).has_value();
}

QPointF SelectionHandleView::toOverlay(QPointF widgetPoint) const {
    const QPointF inParent = mapToParent(widgetPoint);
    const double overlayHeight = parentWidget() ? parentWidget()->height() : 0;
    // Undoes the flip of setFrame(): in an overlay 300 high, widget y 230 is overlay y 70.
    return {inParent.x(), overlayHeight - inParent.y()};
}

AnnotationPath SelectionHandleView::buildArrowPath(QPointF start, QPointF end) {
    // From (0, 0) to (100, 0) the barbs end at about (91.3, 5) and (91.3, -5). Two equal points
    // give the angle 0, so the head then points right.
    const double a = std::atan2(end.y() - start.y(), end.x() - start.x());
    const double spread = std::numbers::pi / 6;
    AnnotationPath path;
    path.moveTo(start);
    path.lineTo(end);
    path.moveTo(end - kArrowHeadLength * QPointF(std::cos(a - spread), std::sin(a - spread)));
    path.lineTo(end);
    path.lineTo(end - kArrowHeadLength * QPointF(std::cos(a + spread), std::sin(a + spread)));
    return path;
}

void SelectionHandleView::beginDrag(QPointF overlayPoint) {
    const auto target = targetLayer.lock();
    const QPointF p = overlayPoint - m_frame.topLeft();
    // Stays empty when no handle is hit; dragTo() and endDrag() then leave the layer alone.
    m_dragHandle = hitHandle(p);
    m_dragStartPoint = overlayPoint;
    if (!target) {
        originalGeometry.reset();
        return;
    }
    originalGeometry = LayerGeometry::capture(*target);
    auto* shape = target->type() == AnnotationLayer::Type::shape
                      ? static_cast<ShapeAnnotationLayer*>(target.get())
                      : nullptr;
    // A layer without a path is resized through its frame. Dropping the path of an earlier drag is
    // what makes applyResize() take that branch.
    if (!shape || !shape->path) {
        originalShapePath.reset();
        m_originalTargetFrame = target->frame;
        return;
    }
    originalShapePath = shape->path;
    originalShapePosition = shape->position;
    originalShapeLineWidth = shape->lineWidth;
    m_originalTargetFrame = shape->box();
    if (endpointMode) {
        m_originalLineStart = m_lineStart;
        m_originalLineEnd = m_lineEnd;
        const QPointF start = m_lineStart + shape->position;
        const QPointF end = m_lineEnd + shape->position;
        // The nearer endpoint is dragged, the start on a tie, whichever handle was hit.
        if (distance(start, overlayPoint) > distance(end, overlayPoint)) {
            m_dragEndpointIndex = 1;
            // The fixed endpoint is kept in overlay coordinates, like the pointer; dragTo()
            // subtracts the layer's position from both.
            m_fixedEndpoint = start;
        } else {
            m_dragEndpointIndex = 0;
            m_fixedEndpoint = end;
        }
    }
}

void SelectionHandleView::dragTo(QPointF q) {
    const auto target = targetLayer.lock();
    if (!m_dragHandle || !target) {
        return;
    }
    if (endpointMode && target->type() == AnnotationLayer::Type::shape) {
        auto& shape = static_cast<ShapeAnnotationLayer&>(*target);
        const QPointF start = (m_dragEndpointIndex == 0 ? q : m_fixedEndpoint) - shape.position;
        const QPointF end = (m_dragEndpointIndex == 0 ? m_fixedEndpoint : q) - shape.position;
        std::optional<AnnotationPath> path;
        if (endpointPathProvider) {
            path = endpointPathProvider(shape, start, end);
        }
        if (!path) {
            if (shape.stringValue(AnnotationKeys::tool) == QStringLiteral("arrow")) {
                path = buildArrowPath(start, end);
            } else {
                path.emplace();
                path->moveTo(start);
                path->lineTo(end);
            }
        }
        shape.path = path;
        // Both keys have to be written before layoutEndpoints(), which reads them back from the
        // layer; otherwise the handles would return to the old endpoints.
        shape.setValue(AnnotationKeys::lineStart, start);
        shape.setValue(AnnotationKeys::lineEnd, end);
        m_lineStart = start;
        m_lineEnd = end;
        layoutEndpoints();
        if (parentWidget()) {
            parentWidget()->update();
        }
        if (onResizeDragging) {
            onResizeDragging();
        }
        return;
    }
    applyResize(*target, q);
}

// A shape with a recorded path is scaled as a whole, even from an edge handle; otherwise the
// layer's frame is replaced by the candidate. m_dragHandle must hold a value, which dragTo()
// checks before calling.
void SelectionHandleView::applyResize(AnnotationLayer& layer, QPointF q) {
    const Handle handle = *m_dragHandle;
    const double dx = q.x() - m_dragStartPoint.x();
    const double dy = q.y() - m_dragStartPoint.y();
    const QRectF o = m_originalTargetFrame;
    double x = o.x(), y = o.y(), w = o.width(), h = o.height();
    // With y-up, moving up enlarges h at a top handle, while a bottom handle shifts y and shrinks
    // h. Dragging topLeft of (10, 20, 100, 50) by (-10, 5) gives (0, 20, 110, 55): the right edge
    // stays at 110.
    switch (handle) {
    case Handle::topLeft:
        x += dx, w -= dx, h += dy;
        break;
    case Handle::topCenter:
        h += dy;
        break;
    case Handle::topRight:
        w += dx, h += dy;
        break;
    case Handle::middleLeft:
        x += dx, w -= dx;
        break;
    case Handle::middleRight:
        w += dx;
        break;
    case Handle::bottomLeft:
        x += dx, y += dy, w -= dx, h -= dy;
        break;
    case Handle::bottomCenter:
        y += dy, h -= dy;
        break;
    case Handle::bottomRight:
        y += dy, w += dx, h -= dy;
        break;
    }
    QRectF candidate(x, y, w, h);
    if (preserveAspectRatio && isCorner(handle) && o.width() > 0 && o.height() > 0) {
        const QPointF anchor = anchorFor(handle, o);
        const double scale = dragScale(q, m_dragStartPoint, anchor, 0.05);
        // The minimum applies to each side separately: 100 x 50 at scale 0.3 becomes 30 x 20.
        const double newWidth = std::max(o.width() * scale, kMinimumSide);
        const double newHeight = std::max(o.height() * scale, kMinimumSide);
        const bool left = handle == Handle::topLeft || handle == Handle::bottomLeft;
        const bool bottom = handle == Handle::bottomLeft || handle == Handle::bottomRight;
        candidate = QRectF(left ? anchor.x() - newWidth : anchor.x(),
                           bottom ? anchor.y() - newHeight : anchor.y(), newWidth, newHeight);
    }

    QRectF box;
    auto* shape =
        layer.type() == AnnotationLayer::Type::shape ? static_cast<ShapeAnnotationLayer*>(&layer) : nullptr;
    if (shape && originalShapePath) {
        const QRectF bounds = originalShapePath->boundingRect();
        // Only a path flat in both directions ends here; a horizontal line has no height but can
        // still grow in width.
        if (!(bounds.width() > 0) && !(bounds.height() > 0)) {
            return; // a dot cannot be scaled
        }
        // Uniform scale about the point opposite the handle, so strokes keep their proportions.
        const QPointF anchor = anchorFor(handle, o);
        const double scale = dragScale(q, m_dragStartPoint, anchor, 0.1);
        const QPointF local = anchor - originalShapePosition;
        QTransform transform;
        // QTransform applies the last call first: a point is shifted so that the anchor is the
        // origin, scaled, then shifted back. With the local anchor at (100, 0) and scale 2, (90,
        // 10) becomes (80, 20).
        transform.translate(local.x(), local.y());
        transform.scale(scale, scale);
        transform.translate(-local.x(), -local.y());
        shape->path = originalShapePath->transformed(transform);
        // Put back as recorded, so the stroke's thickness does not follow the scale.
        shape->lineWidth = originalShapeLineWidth;
        box = shape->box();
    } else {
        // Dragging a side past the opposite one makes the size negative: middleRight of a box 100
        // wide moved by -130 gives -30, which is raised to kMinimumSide.
        candidate.setWidth(std::max(candidate.width(), kMinimumSide));
        candidate.setHeight(std::max(candidate.height(), kMinimumSide));
        layer.frame = candidate;
        box = candidate;
    }
    if (parentWidget()) {
        parentWidget()->update();
    }
    updateHandles(box);
    if (onResizeDragging) {
        onResizeDragging();
    }
}

void SelectionHandleView::endDrag() {
    const auto target = targetLayer.lock();
    if (target && m_dragHandle) {
        const QRectF current = target->box();
        if (current != m_originalTargetFrame && onResizeCompleted) {
            onResizeCompleted(m_originalTargetFrame, current);
        }
    }
    // Cleared even when the layer has gone in the meantime, so that later moves are ignored.
    m_dragHandle.reset();
}

void SelectionHandleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(m_handleColor);
    for (const auto& handle : m_handles) {
        if (!handle) {
            continue;
        }
        // View y-up to widget y-down.
        const QRectF r(handle->x(), m_frame.height() - handle->bottom(), handle->width(), handle->height());
        // The half-point inset keeps the outline, which is centred on the ellipse's edge, inside
        // the handle's square.
        painter.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void SelectionHandleView::mousePressEvent(QMouseEvent* event) {
    const QPointF overlayPoint = toOverlay(event->position());
    if (event->button() != Qt::LeftButton || !catchesPress(overlayPoint)) {
        event->ignore(); // falls through to the overlay
        return;
    }
    event->accept();
    beginDrag(overlayPoint);
}

void SelectionHandleView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragHandle) {
        event->ignore();
        return;
    }
    // The view itself moves while the layer is resized, so a widget position means something else
    // on each move; overlay coordinates hold still.
    dragTo(toOverlay(event->position()));
}

void SelectionHandleView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragHandle) {
        event->ignore();
        return;
    }
    endDrag();
}
