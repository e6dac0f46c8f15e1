/*
 * Paints the preview's images in a round child widget that the user can drag and resize. A press
 * sets either the drag or the resize anchor, moves apply that anchor to the geometry, and the
 * release clears it, clamps the frame to the parent and saves it. The grip dot has a visible flag,
 * a fade and a hide timer of its own, steered by the pointer's position. The widget's mask is
 * rebuilt on resize and decides which points receive the mouse.
 */
#include "Recording/ui/PiPCameraView.h"

#include "Platform/Media/CameraCapture.h"
#include "Recording/RecordingSettings.h"
#include "Utilities/SystemColors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

PiPCameraView::PiPCameraView(std::shared_ptr<Platform::Media::CameraPreview> preview, QWidget* parent)
    : QWidget(parent)
    , m_preview(std::move(preview))
    , m_gripFade(std::make_unique<QVariantAnimation>())
    , m_gripHide(std::make_unique<QTimer>()) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    QObject::connect(m_gripFade.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_gripOpacity = value.toDouble();
        update();
    });
    // The short delay lets the pointer slip off the grip and come back without a flicker, since
    // showGrip() stops the timer.
    m_gripHide->setSingleShot(true);
    m_gripHide->setInterval(80);
    QObject::connect(m_gripHide.get(), &QTimer::timeout, this, [this] {
        if (m_gripVisible)
            hideGripNow();
    });
    if (m_preview) {
        // The preview is shared and may outlive this view, so the callback holds a guarded pointer
        // and the destructor removes the callback.
        QPointer<PiPCameraView> self(this);
        m_preview->onImageChanged = [self] {
            if (self)
                self->update();
        };
    }
}

PiPCameraView::~PiPCameraView() {
    if (m_preview)
        m_preview->onImageChanged = nullptr;
}

double PiPCameraView::radius() const {
    return std::min(width(), height()) * 0.5;
}

QPointF PiPCameraView::gripCentre() const {
    // Equal steps of radius / √2 right and down end exactly on the rim. For a circle 120 wide, d
    // is about 42.4 and the grip lies near (102.4, 102.4).
    const double d = radius() * 0.70710678;
    const QPointF middle = QRectF(rect()).center();
    return QPointF(middle.x() + d, middle.y() + d); // on the rim, at the lower right
}

bool PiPCameraView::insideCircle(QPointF point) const {
    const QPointF offset = point - QRectF(rect()).center();
    // Comparing squared lengths saves the square root; a point on the rim counts as inside.
    return QPointF::dotProduct(offset, offset) <= radius() * radius();
}

bool PiPCameraView::nearGrip(QPointF point) const {
    const QPointF offset = point - gripCentre();
    return QPointF::dotProduct(offset, offset) <= kGripHoverSlop * kGripHoverSlop;
}

QRect PiPCameraView::initialFrame(QSize hostSize, const std::optional<QRectF>& savedBottomLeft) {
    if (savedBottomLeft) {
        const QRectF saved = *savedBottomLeft;
        // Turns the bottom-left origin into Qt's top-left one: in a host 800 high, a saved y of 24
        // and height of 168 give a top of 608. toBottomLeft() is the inverse.
        const int top = static_cast<int>(std::lround(hostSize.height() - saved.y() - saved.height()));
        return QRect(static_cast<int>(std::lround(saved.x())), top,
                     static_cast<int>(std::lround(saved.width())),
                     static_cast<int>(std::lround(saved.height())));
    }
    // A host 1200 wide gives 168; one 800 wide would give 112, so the minimum of 120 applies.
    const int side = static_cast<int>(std::lround(std::max(kMinDiameter, hostSize.width() * 0.14)));
    return QRect(24, hostSize.height() - 24 - side, side, side);
}

QRectF PiPCameraView::toBottomLeft(const QRect& frame, int hostHeight) {
    return QRectF(frame.x(), hostHeight - frame.y() - frame.height(), frame.width(), frame.height());
}

void PiPCameraView::clampToSuperview(bool animated) {
    const QWidget* host = parentWidget();
    if (!host)
        return;
    const QSize bounds = host->size();
    // The side never exceeds the host, so the upper limits for x and y below cannot become
    // negative. In a host 1000 wide, a circle of 200 at x = 900 moves to 800.
    const int side = std::min(width(), std::min(bounds.width(), bounds.height()));
    const int x = std::min(bounds.width() - side, std::max(geometry().x(), 0));
    const int y = std::min(bounds.height() - side, std::max(geometry().y(), 0));
    const QRect target(x, y, side, side);
    if (target == geometry())
        return;
    // Two animations must not drive the geometry at once. The stopped one deletes itself, and the
    // QPointer then becomes null.
    if (m_clampAnimation)
        m_clampAnimation->stop();
    if (!animated) {
        setGeometry(target);
        return;
    }
    auto* animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(100);
    animation->setStartValue(geometry());
    animation->setEndValue(target);
    // Kept so that mouseReleaseEvent() can read where the circle will come to rest.
    m_clampAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PiPCameraView::updateMask() {
    // Hits outside the circle go to the views beneath, except near the grip: the pointer must reach
    // the view there to bring the dot up (it shows as soon as the pointer comes near, before any press).
    QRegion region(rect().adjusted(-1, -1, 1, 1), QRegion::Ellipse);
    const QPointF grip = gripCentre();
    const int slop = static_cast<int>(kGripHoverSlop);
    region += QRegion(
        QRect(static_cast<int>(grip.x()) - slop, static_cast<int>(grip.y()) - slop, 2 * slop, 2 * slop),
        QRegion::Ellipse);
    // The ellipse is one pixel larger than the widget on each side, and the grip's area can reach
    // past the edge of a small circle, so both are cut back to the widget.
    setMask(region.intersected(rect()));
}

void PiPCameraView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateMask();
}

void PiPCameraView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    QPainterPath circle;
    circle.addEllipse(bounds);
    // The clip applies only to the picture; restoring the painter lets the rim and the grip dot be
    // drawn without it.
    painter.save();
    painter.setClipPath(circle);
    painter.fillRect(bounds, Qt::black);
    const QImage image = m_preview ? m_preview->image() : QImage();
    if (!image.isNull()) {
        // Fill the circle, cropping what overflows.
        const QSizeF scaled = QSizeF(image.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
        // Centres the enlarged picture: an image of 1920 × 1080 in a circle of 200 becomes about
        // 355.6 × 200 and starts near x = -77.8.
        const QRectF target(bounds.center().x() - scaled.width() / 2,
                            bounds.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
        painter.drawImage(target, image);
    }
    painter.restore();
    painter.setPen(QPen(QColor(255, 255, 255, 166), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Half the pen's width of 1.5 is taken off each side, so the rim is not cut at the widget's
    // edge.
    painter.drawEllipse(bounds.adjusted(0.75, 0.75, -0.75, -0.75));
    if (m_gripOpacity > 0) {
        painter.setOpacity(m_gripOpacity);
        QColor red = SystemColors::red();
        red.setAlphaF(0.85);
        painter.setBrush(red);
        painter.setPen(QPen(QColor(255, 255, 255, 230), 1.0));
        painter.drawEllipse(gripCentre(), kGripDotRadius, kGripDotRadius);
    }
}

void PiPCameraView::fadeGrip(double to, int milliseconds) {
    m_gripFade->stop();
    // Starting from the current opacity keeps the dot from jumping when a fade is reversed
    // half-way.
    m_gripFade->setStartValue(m_gripOpacity);
    m_gripFade->setEndValue(to);
    m_gripFade->setDuration(milliseconds);
    m_gripFade->start();
}

void PiPCameraView::showGrip() {
    // A pending hide is cancelled even if the grip is already visible, so this comes before the
    // early return.
    m_gripHide->stop();
    if (m_gripVisible)
        return;
    m_gripVisible = true;
    fadeGrip(1.0, 150);
}

void PiPCameraView::scheduleGripHide() {
    m_gripHide->start();
}

void PiPCameraView::hideGripNow() {
    m_gripHide->stop();
    if (!m_gripVisible)
        return;
    // The flag drops at once while the dot is still fading, and a press during the fade therefore
    // starts a drag, not a resize.
    m_gripVisible = false;
    fadeGrip(0.0, 120);
}

void PiPCameraView::updateCursorAndGrip(QPointF point) {
    // While a button holds an anchor, the gesture sets the cursor wherever the pointer is; the
    // grip and circle tests count only when hovering.
    if (m_resizeAnchor) {
        setCursor(Qt::CrossCursor);
    } else if (m_dragAnchor) {
        setCursor(Qt::ClosedHandCursor);
    } else if (nearGrip(point)) {
        showGrip();
        setCursor(Qt::CrossCursor);
    } else {
        if (m_gripVisible)
            scheduleGripHide();
        setCursor(insideCircle(point) ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }
}

void PiPCameraView::enterEvent(QEnterEvent* event) {
    updateCursorAndGrip(event->position());
}

void PiPCameraView::leaveEvent(QEvent*) {
    // A fast drag can take the pointer outside the view, and the gesture's cursor and grip must
    // stay until the release.
    if (m_resizeAnchor || m_dragAnchor)
        return;
    setCursor(Qt::ArrowCursor);
    hideGripNow();
}

void PiPCameraView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (m_gripVisible && nearGrip(event->position()) && parentWidget()) {
        m_dragAnchor.reset();
        // The start point is stored in the parent's coordinates, the same ones the moves are
        // measured in. Setting one anchor always clears the other.
        m_resizeAnchor = ResizeAnchor{geometry().topLeft(), size(), mapToParent(event->position().toPoint())};
        setCursor(Qt::CrossCursor);
        showGrip();
    } else {
        m_resizeAnchor.reset();
        m_dragAnchor = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
    raise();
}

void PiPCameraView::mouseMoveEvent(QMouseEvent* event) {
    QWidget* host = parentWidget();
    if (!m_resizeAnchor && !m_dragAnchor) {
        updateCursorAndGrip(event->position());
        return;
    }
    if (!host)
        return;
    // The view itself moves during a drag, so its own coordinates would shift under the pointer;
    // the parent's stay still.
    const QPoint pointer = mapToParent(event->position().toPoint());
    if (m_resizeAnchor) {
        const double largest = std::min(host->width(), host->height()) * 0.5;
        double side = m_resizeAnchor->size.width() + (pointer.x() - m_resizeAnchor->startCursor.x());
        // The minimum is applied last and wins in a small host: with a shorter side of 200 the
        // limit is 100, yet the circle stays at 120. In a host of 1000 × 800, a circle of 200
        // pulled 50 to the right becomes 250, and 400 is the most it can reach.
        side = std::max(kMinDiameter, std::min(side, largest));
        const int diameter = static_cast<int>(std::lround(side));
        setGeometry(QRect(m_resizeAnchor->origin, QSize(diameter, diameter)));
        setCursor(Qt::CrossCursor);
    } else {
        // Subtracting the pressed point keeps it under the pointer. The circle may leave the host
        // here, as it is clamped only on release.
        move(pointer - *m_dragAnchor);
        setCursor(Qt::ClosedHandCursor);
    }
}

void PiPCameraView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_resizeAnchor && !m_dragAnchor)
        return QWidget::mouseReleaseEvent(event);
    m_resizeAnchor.reset();
    m_dragAnchor.reset();
    clampToSuperview(true);
    if (const QWidget* host = parentWidget()) {
        // The frame the circle comes to rest at: the clamp's target, not the animation's start.
        const QRect target = m_clampAnimation ? m_clampAnimation->endValue().toRect() : geometry();
        RecordingSettings::savePiPFrame(toBottomLeft(target, host->height()));
    }
    // With both anchors cleared, this returns the cursor and the grip to their hover state.
    updateCursorAndGrip(event->position());
}
