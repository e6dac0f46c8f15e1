/*
 * Arranges a bar by hand, without a QLayout: a row of buttons on the left, up to two trailing
 * views and a close button on the right, and a hairline along the bottom. Resizes, shows, layout
 * requests and the setters all end in layoutBar, which places the views, decides which trailing
 * views fit, places again if that changed, and then calls onLayout. The visibility and spacing
 * flags of the trailing views are shared by these steps. The export progress ring takes the export
 * button's slot in the row and later hands it back.
 */
#include "Controls/ui/EditBarView.h"

#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/HorizontalStackView.h"
#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace {

// A hairline drawn in the separator colour.
class SeparatorLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), SystemColors::separator());
    }
};

} // namespace

EditBarView::EditBarView(QWidget* parent)
    : QWidget(parent)
    , m_buttonStack(new HorizontalStackView(this))
    , m_bottomBorder(new SeparatorLine(this)) {
    // The Ignored policy lets a parent layout give the bar any width, so its contents do not keep
    // a window from narrowing; views that no longer fit are hidden or clipped instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(kBarHeight);
    m_buttonStack->setSpacing(kButtonSpacing);
}

QWidget* EditBarView::makeSeparator(QWidget* parent) {
    auto* separator = new SeparatorLine(parent);
    separator->setFixedSize(kSeparatorWidth, kSeparatorHeight);
    return separator;
}

QWidget* EditBarView::addSeparator() {
    const QList<QWidget*> views = m_buttonStack->arrangedSubviews();
    if (!views.isEmpty()) {
        // A custom spacing belongs to the view before the gap. The gap ahead of the separator is
        // therefore set on the last view and the one behind it on the separator; a separator that
        // opens the row gets no gap ahead.
        m_buttonStack->setCustomSpacing(kSeparatorGap, views.last());
    }
    QWidget* separator = makeSeparator(m_buttonStack);
    m_buttonStack->addArrangedSubview(separator);
    m_buttonStack->setCustomSpacing(kSeparatorGap, separator);
    return separator;
}

// Call this before setSecondaryTrailingView and setTrailingView: they note at that moment whether
// a close separator exists and pin their view to it or to the bar's edge.
void EditBarView::setupCloseButton() {
    m_closeSeparator = makeSeparator(this);
    m_closeSeparator->show();
    m_closeButton = new EditBarButton(QStringLiteral("xmark.circle"), QStringLiteral("Close"), this);
    m_closeButton->show();
    // onClose is looked up when the button is tapped, so a host may assign or replace it after
    // this call.
    m_closeButton->onTapped = [bar = QPointer<EditBarView>(this)] {
        if (bar && bar->onClose) {
            bar->onClose();
        }
    };
    layoutBar();
}

// The view must not be null; it becomes a child of the bar and is deleted with it. The nominal
// width is both the width it is given and the room it must find to show; with 0 or less,
// updateTrailingViewVisibility leaves it alone.
void EditBarView::setSecondaryTrailingView(QWidget* view, int nominalWidth) {
    m_secondaryTrailingView = view;
    m_secondaryNominalWidth = nominalWidth;
    m_secondaryPinnedToClose = m_closeSeparator != nullptr;
    m_secondarySpacingActive = true;
    view->setParent(this);
    view->show();
    layoutBar();
}

void EditBarView::setTrailingView(QWidget* view, int nominalWidth) {
    m_trailingView = view;
    m_trailingViewNominalWidth = nominalWidth;
    m_trailingPinnedToClose = m_closeSeparator != nullptr;
    m_trailingSpacingActive = true;
    view->setParent(this);
    // setParent hides a widget, so it has to be shown again; the layout pass that follows may hide
    // it at once if there is no room.
    view->show();
    layoutBar();
}

void EditBarView::setActionGroupFolded(bool folded) {
    if (folded == m_isActionGroupFolded) {
        return; // bars set it from their layout callback; only a change needs another pass
    }
    m_isActionGroupFolded = folded;
    layoutBar();
}

int EditBarView::closeAreaReservedWidth() const {
    return m_closeButton ? EditBarButton::kButtonSize + kSeparatorWidth + 2 * kSeparatorGap + kEdgePadding
                         : 0;
}

// The width counts only for a bar that sits inside a window and is not hidden along the way up to
// it. isVisibleTo can already say yes before the window itself is on screen.
bool EditBarView::boundsCanDecideFold() const {
    return !isWindow() && isVisibleTo(window()) && width() > 0;
}

int EditBarView::visibleButtonStackWidth() const {
    return m_buttonStack->visibleContentWidth();
}

// Does not test whether views are hidden, so a row can be measured with views that are folded
// away. An excluded view drops out with its gap: for widths 28, 28 and 28 at spacing 4, leaving
// out the middle one gives 28 + 4 + 28 = 60. Nested stacks are measured the same way with the same
// exclusions.
int EditBarView::naturalWidth(const HorizontalStackView* stack, const QSet<const QWidget*>& excluding) {
    int width = 0;
    const QWidget* previous = nullptr;
    for (QWidget* view : stack->arrangedSubviews()) {
        if (excluding.contains(view)) {
            continue;
        }
        if (previous) {
            width += stack->customSpacing(previous).value_or(stack->spacing());
        }
        if (const auto* nested = qobject_cast<const HorizontalStackView*>(view)) {
            width += naturalWidth(nested, excluding);
        } else {
            width += HorizontalStackView::fittingWidth(view);
        }
        previous = view;
    }
    return width;
}

// Gives the room left of the close area to the secondary view first; the primary one shows only
// beside a secondary view that shows. Taking a padding of 8, a bar of 600, a row of 300 and a
// close area of 50 leave 600 - 308 - 50 - 8 = 234. A secondary view of 140 fits, and 234 - 148 =
// 86 remains for the primary. A trailing view that a host hides by hand is shown again on the next
// pass if it fits.
void EditBarView::updateTrailingViewVisibility() {
    const int barWidth = width();
    if (barWidth <= 0) {
        return;
    }
    const int closeArea = m_closeButton ? closeAreaReservedWidth() : 0;
    double available = barWidth - (visibleButtonStackWidth() + kEdgePadding) - closeArea - kEdgePadding;

    bool secondaryHidden = true;
    const int secondaryWidth = m_secondaryNominalWidth;
    if (m_secondaryTrailingView && secondaryWidth > 0) {
        // A trailing view shows only where it fits whole: one squeezed in would cover the row's last
        // buttons (the row gives way to it), and a button the user cannot reach is worse than a search
        // field or zoom slider that waits for more room.
        const bool hide = m_isActionGroupFolded || available < secondaryWidth;
        // isHidden reads the view's own flag, unlike isVisible, so the comparison also holds while
        // the window is not shown yet.
        if (hide != m_secondaryTrailingView->isHidden()) {
            m_secondaryTrailingView->setHidden(hide);
            m_secondarySpacingActive = !hide;
        }
        secondaryHidden = m_secondaryTrailingView->isHidden();
    }

    const int primaryWidth = m_trailingViewNominalWidth;
    if (m_trailingView && primaryWidth > 0) {
        bool hide = true;
        if (!m_isActionGroupFolded && !secondaryHidden) {
            available -= secondaryWidth + kEdgePadding;
            hide = available < primaryWidth;
        }
        if (hide != m_trailingView->isHidden()) {
            m_trailingView->setHidden(hide);
            m_trailingSpacingActive = !hide;
        }
    }
}

// Reads the secondary view's position even when that view is hidden, so placeViews must have
// placed it first.
int EditBarView::primaryTrailingRightEdge() const {
    if (m_secondaryTrailingView) {
        return m_secondaryTrailingView->x() - kEdgePadding;
    }
    if (m_trailingPinnedToClose && m_closeSeparator) {
        return m_closeSeparator->x() - kSeparatorGap;
    }
    return width() - kEdgePadding;
}

// Works from right to left, because each step reads the x of the one before: close button,
// separator, secondary view, primary view, then the row. Hidden trailing views get a geometry too.
void EditBarView::placeViews() {
    const int barWidth = width();
    const int barHeight = height();
    const auto centredTop = [barHeight](int viewHeight) { return (barHeight - viewHeight) / 2; };
    const auto viewHeight = [barHeight](const QWidget* view) {
        // A plain widget has no valid size hint (-1), so its minimum height, which setFixedHeight
        // also sets, decides instead.
        return std::min(view->sizeHint().expandedTo(view->minimumSize()).height(), barHeight);
    };

    m_bottomBorder->setGeometry(0, barHeight - 1, barWidth, 1);
    if (m_closeButton) {
        const int size = EditBarButton::kButtonSize;
        m_closeButton->setGeometry(barWidth - kEdgePadding - size, centredTop(size), size, size);
        m_closeSeparator->setGeometry(m_closeButton->x() - kSeparatorGap - kSeparatorWidth,
                                      centredTop(kSeparatorHeight), kSeparatorWidth, kSeparatorHeight);
    }
    if (m_secondaryTrailingView) {
        const int right = m_secondaryPinnedToClose && m_closeSeparator ? m_closeSeparator->x() - kSeparatorGap
                                                                       : barWidth - kEdgePadding;
        const int height = viewHeight(m_secondaryTrailingView);
        m_secondaryTrailingView->setGeometry(right - m_secondaryNominalWidth, centredTop(height),
                                             m_secondaryNominalWidth, height);
    }
    if (m_trailingView) {
        const int right = primaryTrailingRightEdge();
        const int height = viewHeight(m_trailingView);
        m_trailingView->setGeometry(right - m_trailingViewNominalWidth, centredTop(height),
                                    m_trailingViewNominalWidth, height);
    }

    // The row gives way to the trailing views that show; it is clipped, never pushes them.
    int rowWidth = visibleButtonStackWidth();
    const auto limitBy = [&rowWidth](const QWidget* view, bool active) {
        if (view && active) {
            // One padding is the row's own left inset, the other the gap before the view. With a
            // padding of 8 and a view at x = 200, the row gets 184 px and ends at 192. A view very
            // far left makes this negative, hence the floor of 0 below.
            rowWidth = std::min(rowWidth, view->x() - kEdgePadding - kEdgePadding);
        }
    };
    limitBy(m_trailingView, m_trailingSpacingActive);
    limitBy(m_secondaryTrailingView, m_secondarySpacingActive);
    const int rowHeight = std::min(m_buttonStack->sizeHint().height(), barHeight);
    m_buttonStack->setGeometry(kEdgePadding, centredTop(rowHeight), std::max(rowWidth, 0), rowHeight);
}

void EditBarView::layoutBar() {
    // Placing, showing or hiding children can lead back here; the flag keeps such a call from
    // starting a pass inside a pass.
    if (m_inLayout) {
        return;
    }
    m_inLayout = true;
    placeViews();
    const bool secondaryShown = m_secondaryTrailingView && !m_secondaryTrailingView->isHidden();
    const bool primaryShown = m_trailingView && !m_trailingView->isHidden();
    updateTrailingViewVisibility();
    // Only the row's width depends on which trailing views show, so a second placement is needed
    // just when that has changed.
    if (secondaryShown != (m_secondaryTrailingView && !m_secondaryTrailingView->isHidden()) ||
        primaryShown != (m_trailingView && !m_trailingView->isHidden())) {
        placeViews();
    }
    // Falls before the callback so that setActionGroupFolded, called from onLayout, gets a full
    // pass of its own. That nested pass calls onLayout again, and the recursion ends once the fold
    // stays the same.
    m_inLayout = false;
    if (onLayout) {
        onLayout();
    }
}

QSize EditBarView::sizeHint() const {
    // Trailing views are left out: they show only when the bar is given more than this width.
    return {kEdgePadding + visibleButtonStackWidth() + kEdgePadding + closeAreaReservedWidth(), kBarHeight};
}

QSize EditBarView::minimumSizeHint() const {
    return {0, kBarHeight};
}

bool EditBarView::event(QEvent* event) {
    switch (event->type()) {
    // Without a QLayout, the request posted when a child's size hint or visibility changes arrives
    // here and has to be acted on by the bar.
    case QEvent::LayoutRequest:
    case QEvent::Show:
        layoutBar();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void EditBarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBar();
}

void EditBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::chrome());
}

// --- export progress ----------------------------------------------------------------------------

void EditBarView::ExportProgressView::setProgress(double fraction) {
    // Stored as given; painting draws no slice at 0 or below and a full disc from 1 upwards.
    m_progress = fraction;
    update();
}

void EditBarView::ExportProgressView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
    painter.setPen(QPen(SystemColors::color(SystemColors::Name::tertiaryLabel), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    if (m_progress <= 0) {
        return;
    }
    // In a 28 px view the ring is 20 px across, so the slice has a radius of 10 - 0.5 = 9.5. That
    // reaches just under the 1.5 px line, whose inner edge lies at 9.25, and leaves no gap.
    const double radius = std::min(ring.width(), ring.height()) / 2 - 0.5;
    const QRectF disc(ring.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    QPainterPath slice;
    slice.moveTo(ring.center());
    // Angles start at three o'clock, so 90 is the top; a progress of 0.25 sweeps -90 degrees and
    // ends at three o'clock.
    slice.arcTo(disc, 90, -360 * std::min(m_progress, 1.0)); // negative sweep: clockwise
    slice.closeSubpath();
    painter.fillPath(slice, SystemColors::color(SystemColors::Name::secondaryLabel));
}

// The button is taken out of the row and hidden, not deleted; pass it and the returned view to
// restoreExportButton when the export ends. If the button is not in the row, the caller still gets
// a usable view, owned by the bar.
EditBarView::ExportProgressView* EditBarView::replaceWithExportProgress(QWidget* exportButton) {
    auto* progress = new ExportProgressView();
    progress->setFixedSize(EditBarButton::kButtonSize, EditBarButton::kButtonSize);
    const int index = int(m_buttonStack->arrangedSubviews().indexOf(exportButton));
    if (index >= 0) {
        m_buttonStack->removeArrangedSubview(exportButton);
        exportButton->hide();
        m_buttonStack->insertArrangedSubview(progress, index);
        progress->show();
    } else {
        progress->setParent(this);
        progress->hide(); // remembered, never shown
    }
    return progress;
}

void EditBarView::restoreExportButton(ExportProgressView* progress, QWidget* exportButton) {
    // Looks up the ring's present place, so the button returns correctly even if the row changed
    // meanwhile. A ring that never entered the row gives -1, and the button is left untouched.
    const int index = int(m_buttonStack->arrangedSubviews().indexOf(progress));
    if (index >= 0) {
        m_buttonStack->removeArrangedSubview(progress);
        // The group may have been folded during the export, so the button takes the present state,
        // not the one it left with.
        exportButton->setHidden(isActionGroupFolded());
        m_buttonStack->insertArrangedSubview(exportButton, index);
    }
    progress->hide();
    // Deletion waits for the event loop; the caller must drop its pointer after this call.
    progress->deleteLater();
}
