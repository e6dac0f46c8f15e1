/*
 * Builds the four panes, two dividers and the crossing handle on the first call of view(), and
 * places them from the frames that QuadrantSplit computes. Divider drags change the ratios,
 * rebuildConstraints() applies them, and a dominance change is posted afterwards. Container
 * resizes arrive through viewDidLayout(), which stretches the player over the whole view in
 * presentation mode. While a drag lasts, the window's geometry is recorded and put back if it
 * changes. view() must have been called before a pane is replaced.
 */
#include "Layout/ui/QuadrantLayoutController.h"

#include "Layout/ui/DividerIntersectionView.h"
#include "Layout/ui/ResizableDividerView.h"
#include "Platform/NotificationCenter.h"
#include "Player/ui/VideoPlayerView.h"
#include "Utilities/SystemColors.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QTimer>

#include <cmath>

// The controller's root view: every resize is a layout pass of the controller.
class QuadrantContainerView : public QWidget {
public:
    explicit QuadrantContainerView(QuadrantLayoutController* controller)
        : m_controller(controller) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (m_controller) {
            m_controller->viewDidLayout();
        }
    }

private:
    // Reads as null once the controller is destroyed, and a resize then skips the layout pass.
    QPointer<QuadrantLayoutController> m_controller;
};

namespace {

constexpr int kPresentationFadeMs = 240;
// Marks the panes built here, so that replacePane() can tell them from views supplied by others.
const char* const kPlaceholderProperty = "zentuQuadrantPlaceholder";

QWidget* makePlaceholder(QWidget* parent, const std::optional<QColor>& background) {
    auto* pane = new QWidget(parent);
    pane->setProperty(kPlaceholderProperty, true);
    // Without a colour the pane does not fill itself, and the container's background shows
    // through.
    if (background) {
        pane->setAutoFillBackground(true);
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Window, *background);
        pane->setPalette(palette);
    }
    return pane;
}

// Whole-pixel geometry from the exact frame: rounding the edges (not the origin and size apart)
// keeps neighbouring panes flush against their divider.
QRect snapped(const QRectF& frame) {
    // With a divider from 498.5 to 501.5, the left pane ends at 499, the divider covers 499 to 502
    // and the right pane starts at 502, with no gap or overlap.
    const int left = static_cast<int>(std::lround(frame.left()));
    const int top = static_cast<int>(std::lround(frame.top()));
    const int right = static_cast<int>(std::lround(frame.right()));
    const int bottom = static_cast<int>(std::lround(frame.bottom()));
    return QRect(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
}

} // namespace

QuadrantLayoutController::QuadrantLayoutController(QObject* parent)
    : QObject(parent) {}

QuadrantLayoutController::~QuadrantLayoutController() {
    // The container and everything in it go with the controller, as a view controller's view does.
    delete m_view.data();
}

bool QuadrantLayoutController::isViewLoaded() const {
    return !m_view.isNull();
}

VideoPlayerView* QuadrantLayoutController::videoPlayerView() const {
    return m_videoPlayerView;
}

ResizableDividerView* QuadrantLayoutController::verticalDivider() const {
    return m_verticalDivider;
}

ResizableDividerView* QuadrantLayoutController::horizontalDivider() const {
    return m_horizontalDivider;
}

DividerIntersectionView* QuadrantLayoutController::centerIntersection() const {
    return m_centerIntersection;
}

QWidget* QuadrantLayoutController::view() {
    if (!m_view) {
        loadView();
    }
    return m_view;
}

void QuadrantLayoutController::loadView() {
    m_view = new QuadrantContainerView(this);
    m_view->setAutoFillBackground(true);
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Window, SystemColors::color(SystemColors::Name::windowBackground));
    m_view->setPalette(palette);
    // Siblings created later stack above earlier ones, so the panes come first and the dividers
    // and handle end up on top.
    setupQuadrants();
    setupDividers();
}

void QuadrantLayoutController::setupQuadrants() {
    m_videoPlayerView = new VideoPlayerView(m_view);
    m_trackView = makePlaceholder(m_view, std::nullopt);
    m_tagWindowView = makePlaceholder(m_view, SystemColors::color(SystemColors::Name::textBackground));
    m_stackTrackView = makePlaceholder(m_view, SystemColors::color(SystemColors::Name::controlBackground));
}

void QuadrantLayoutController::setupDividers() {
    // The callbacks hold a guarded pointer, so one that fires after the controller is gone does
    // nothing.
    const QPointer<QuadrantLayoutController> self(this);
    const auto lock = [self] {
        if (self) {
            self->recordDragLock();
        }
    };
    const auto unlock = [self] {
        if (self) {
            self->clearDragLock();
        }
    };

    m_verticalDivider = new ResizableDividerView(DividerOrientation::vertical, m_view);
    m_verticalDivider->onDrag = [self](double delta) {
        if (self) {
            self->handleVerticalDividerDrag(delta);
        }
    };
    m_verticalDivider->onDragStart = lock;
    m_verticalDivider->onDragEnd = unlock;

    m_horizontalDivider = new ResizableDividerView(DividerOrientation::horizontal, m_view);
    m_horizontalDivider->onDrag = [self](double delta) {
        if (self) {
            self->handleHorizontalDividerDrag(delta);
        }
    };
    m_horizontalDivider->onDragStart = lock;
    m_horizontalDivider->onDragEnd = unlock;

    m_centerIntersection = new DividerIntersectionView(m_view);
    m_centerIntersection->onDrag = [self](QPointF delta) {
        if (self) {
            self->handleCenterIntersectionDrag(delta);
        }
    };
    m_centerIntersection->onDragStart = lock;
    m_centerIntersection->onDragEnd = unlock;
    // The handle covers part of both dividers and must lie above them to receive the press at the
    // crossing.
    m_centerIntersection->raise();
}

QSizeF QuadrantLayoutController::containerSize() const {
    // Without a view this is a default QSizeF, whose width is -1; the width checks in
    // QuadrantSplit then leave the ratio alone.
    return m_view ? QSizeF(m_view->size()) : QSizeF();
}

double QuadrantLayoutController::minVerticalRatio() const {
    return QuadrantSplit::minVerticalRatio(containerSize().width());
}

void QuadrantLayoutController::rebuildConstraints() {
    // In presentation mode the player fills the view, and placing the panes would shrink it again.
    // The updating flag drops a pass that is triggered while the geometries below are being set.
    if (!m_view || m_isPresentationMode || m_isUpdatingLayout) {
        return;
    }
    m_isUpdatingLayout = true;
    const QuadrantFrames frames = m_split.frames(containerSize(), getTitleBarOffset());
    const bool playerOnLeft = m_split.dominance == LayoutDominance::trackDominant;
    // Only the two widgets trade places; the ratios stay as they are. At a ratio of 0.47 with
    // stack dominance, the tag window takes the narrower left column and the player the wider
    // right one.
    QWidget* topLeft = playerOnLeft ? static_cast<QWidget*>(m_videoPlayerView) : m_tagWindowView.data();
    QWidget* topRight = playerOnLeft ? m_tagWindowView.data() : static_cast<QWidget*>(m_videoPlayerView);
    const auto place = [](QWidget* widget, const QRectF& frame) {
        if (widget) {
            widget->setGeometry(snapped(frame));
        }
    };
    place(m_verticalDivider, frames.verticalDivider);
    place(m_horizontalDivider, frames.horizontalDivider);
    place(topLeft, frames.topLeft);
    place(topRight, frames.topRight);
    place(m_trackView, frames.track);
    place(m_stackTrackView, frames.stack);
    place(m_centerIntersection, frames.handle);
    // Has to follow the placing of the handle, because it passes the handle's new geometry to the
    // dividers.
    updateDividerIntersectionBounds();
    m_isUpdatingLayout = false;
}

void QuadrantLayoutController::updateDividerIntersectionBounds() {
    if (!m_centerIntersection) {
        return;
    }
    for (ResizableDividerView* divider : {m_verticalDivider.data(), m_horizontalDivider.data()}) {
        if (divider) {
            divider->setIntersectionBounds(m_centerIntersection->geometry());
            divider->intersectionView = m_centerIntersection;
        }
    }
}

void QuadrantLayoutController::viewDidLayout() {
    // Runs ahead of the early returns, so a locked window frame is also held in presentation mode
    // and during a nested pass.
    enforceLockedFrame();
    if (m_isUpdatingLayout) {
        return;
    }
    if (m_isPresentationMode) {
        if (m_videoPlayerView) {
            m_videoPlayerView->setGeometry(m_view->rect());
        }
        return;
    }
    rebuildConstraints();
}

void QuadrantLayoutController::handleVerticalDividerDrag(double delta) {
    applyDominanceStep(m_split.dragVertical(delta, containerSize()));
}

void QuadrantLayoutController::handleHorizontalDividerDrag(double delta) {
    // The result is dropped because a horizontal drag cannot change the dominance.
    m_split.dragHorizontal(delta, containerSize(), getTitleBarOffset());
    rebuildConstraints();
}

void QuadrantLayoutController::handleCenterIntersectionDrag(QPointF delta) {
    applyDominanceStep(m_split.dragCenter(delta, containerSize(), getTitleBarOffset()));
}

void QuadrantLayoutController::applyDominanceStep(bool dominanceChanged) {
    // The panes are laid out on each drag step, changed dominance or not, and before the
    // notification, so observers hear of the change after the panes have been placed.
    rebuildConstraints();
    if (dominanceChanged) {
        Platform::NotificationCenter::defaultCenter().post(
            dominanceDidChangeNotification, this, {{dominanceKey, QVariant::fromValue(m_split.dominance)}});
    }
}

void QuadrantLayoutController::setTrackView(QWidget* view) {
    replacePane(m_trackView, view);
}

void QuadrantLayoutController::setTagWindowView(QWidget* view) {
    replacePane(m_tagWindowView, view);
}

void QuadrantLayoutController::setStackTrackView(QWidget* view) {
    replacePane(m_stackTrackView, view);
}

// The slot is a reference to the member that holds the pane, so assigning it updates the
// controller. A null view, or the one already in place, changes nothing.
void QuadrantLayoutController::replacePane(QPointer<QWidget>& slot, QWidget* view) {
    Q_ASSERT(m_view);
    if (!m_view || !view || slot == view) {
        return;
    }
    if (QWidget* old = slot) {
        // Placeholders belong to this controller and are deleted. Any other view is only hidden
        // and detached: it no longer dies with the container, and its lifetime is up to whoever
        // supplied it.
        if (old->property(kPlaceholderProperty).toBool()) {
            delete old;
        } else {
            old->hide();
            old->setParent(nullptr);
        }
    }
    slot = view;
    view->setParent(m_view);
    // setParent() hides a widget, so it must be shown explicitly. A pane set during a presentation
    // stays hidden until exitPresentationMode() shows it.
    view->setVisible(!m_isPresentationMode);
    // The dividers never overlap a pane, but the handle does: it stays on top.
    m_centerIntersection->raise();
    rebuildConstraints();
}

void QuadrantLayoutController::recordDragLock() {
    QWidget* window = m_view ? m_view->window() : nullptr;
    // When the container is itself the top-level window there is no surrounding frame to hold, and
    // an earlier lock is dropped.
    if (window && window != m_view) {
        m_dragLockedFrame = window->geometry();
    } else {
        m_dragLockedFrame.reset();
    }
}

void QuadrantLayoutController::clearDragLock() {
    m_dragLockedFrame.reset();
}

void QuadrantLayoutController::enforceLockedFrame() {
    if (!m_dragLockedFrame || !m_view) {
        return;
    }
    QWidget* window = m_view->window();
    if (window == m_view || window->geometry() == *m_dragLockedFrame) {
        return;
    }
    // Deferred: changing the window's geometry inside its own resize pass would re-enter it.
    const QPointer<QuadrantLayoutController> self(this);
    const QPointer<QWidget> heldWindow(window);
    QTimer::singleShot(0, this, [self, heldWindow] {
        // Tested again when the timer fires, since the drag may have ended or the window may have
        // gone in the meantime. Without the lock test, a finished drag could still force the old
        // geometry on the window.
        if (self && self->m_dragLockedFrame && heldWindow) {
            heldWindow->setGeometry(*self->m_dragLockedFrame);
        }
    });
}

void QuadrantLayoutController::setPresentationMode(bool presentation, bool animated) {
    if (presentation == m_isPresentationMode) {
        return;
    }
    // Must change before the calls below: rebuildConstraints() returns early while the flag is
    // set, so leaving would otherwise not lay out the panes.
    m_isPresentationMode = presentation;
    if (presentation) {
        enterPresentationMode(animated);
    } else {
        exitPresentationMode(animated);
    }
}

namespace {
QList<QWidget*> hiddenInPresentation(QWidget* track, QWidget* tagWindow, QWidget* stack, QWidget* vertical,
                                     QWidget* horizontal, QWidget* handle) {
    QList<QWidget*> views;
    for (QWidget* view : {track, tagWindow, stack, vertical, horizontal, handle}) {
        if (view) {
            views.append(view);
        }
    }
    return views;
}
} // namespace

void QuadrantLayoutController::enterPresentationMode(bool) {
    for (QWidget* view : hiddenInPresentation(m_trackView, m_tagWindowView, m_stackTrackView,
                                              m_verticalDivider, m_horizontalDivider, m_centerIntersection)) {
        // A fade from an earlier exit may still be running. Dropping its effect here keeps the
        // pane from reappearing half transparent after an exit without animation.
        view->setGraphicsEffect(nullptr);
        view->hide();
    }
    if (m_view && m_videoPlayerView) {
        m_videoPlayerView->setGeometry(m_view->rect());
    }
}

void QuadrantLayoutController::exitPresentationMode(bool animated) {
    const QList<QWidget*> views =
        hiddenInPresentation(m_trackView, m_tagWindowView, m_stackTrackView, m_verticalDivider,
                             m_horizontalDivider, m_centerIntersection);
    // Layout passes were skipped during the presentation, so the player still fills the view and
    // the container may have a new size. Placing everything before showing it keeps the panes from
    // appearing at stale positions.
    rebuildConstraints();
    if (!animated) {
        for (QWidget* view : views) {
            view->show();
        }
        return;
    }
    // The fade uses opacity effects only while it runs: an effect left on a pane would make every
    // later repaint of it go through an off-screen pass.
    auto* group = new QParallelAnimationGroup(this);
    for (QWidget* view : views) {
        auto* effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(0.0);
        view->setGraphicsEffect(effect);
        // Shown only once the effect is at zero opacity, so the pane does not flash up fully
        // opaque before the fade.
        view->show();
        auto* fade = new QPropertyAnimation(effect, "opacity", group);
        fade->setDuration(kPresentationFadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::InOutQuad);
        group->addAnimation(fade);
    }
    // Guarded pointers, because a pane can be replaced and deleted during the 240 milliseconds of
    // the fade.
    QList<QPointer<QWidget>> faded(views.begin(), views.end());
    connect(group, &QParallelAnimationGroup::finished, this, [faded] {
        for (const QPointer<QWidget>& view : faded) {
            if (view) {
                view->setGraphicsEffect(nullptr);
            }
        }
    });
    // The group deletes itself when it stops and takes the fades with it, as they are its
    // children.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* QuadrantLayoutController::hitTestPresentationContent(QPoint point) const {
    if (!m_isPresentationMode || !m_videoPlayerView || !m_view) {
        return nullptr;
    }
    // The point comes in container coordinates and is mapped into the player before the bounds
    // test and the player's own hit test.
    const QPoint local = m_videoPlayerView->mapFrom(m_view, point);
    if (!m_videoPlayerView->rect().contains(local)) {
        return nullptr;
    }
    QWidget* hit = m_videoPlayerView->hitTest(local);
    // Inside the player the answer is never null: where its hit test finds nothing, the player
    // itself is the target.
    return hit ? hit : m_videoPlayerView.data();
}
