/*
 * Shows a row of equally wide titled segments and keeps track of the selected one. Mouse events
 * are mapped to a segment index by segmentAt(), and a finished click runs through segmentTapped()
 * and select() before onChange is called. The selected index changes at once, while
 * layoutSelection() puts the highlight block in place directly or lets the animation carry it
 * there. paintEvent() only reads the stored index, hover and block rectangle, so the code that
 * changes them asks for the repaint.
 */
#include "Recording/ui/ModeToggleControl.h"

#include "Utilities/SystemColors.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace {
constexpr double kTrackRadius = 9;
constexpr double kSelectionRadius = 7;
constexpr int kSegmentTitlePixelSize = 13; // 12.5 points, rounded to whole pixels
} // namespace

ModeToggleControl::ModeToggleControl(QStringList titles, int width, QWidget* parent)
    : QWidget(parent)
    , m_titles(std::move(titles)) {
    // The size has to be set before layoutSelection() runs below, because the block is computed
    // from width() and height().
    setFixedSize(width, kHeight);
    setMouseTracking(true); // the title under the pointer brightens
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    QFont titleFont = font();
    titleFont.setPixelSize(kSegmentTitlePixelSize);
    setFont(titleFont);
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // The animated value is the block's rectangle itself, so m_selectionRect holds what is on
    // screen and a new slide can begin from the middle of an old one.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_selectionRect = value.toRectF();
        update();
    });
    layoutSelection(false);
}

QRectF ModeToggleControl::segmentRect(int index) const {
    // Counting at least one segment avoids a division by zero when there are no titles. With a
    // width of 206 and two titles, each segment is (206 - 6) / 2 = 100 wide and the second begins
    // at 103.
    const int count = std::max<int>(1, int(m_titles.size()));
    const double segment = (width() - 2.0 * kInset) / count;
    return {kInset + index * segment, 0.0, segment, double(height())};
}

void ModeToggleControl::layoutSelection(bool animated) {
    const QRectF segment = segmentRect(m_selectedIndex);
    const QRectF target(segment.x(), kInset, segment.width(), height() - 2.0 * kInset);
    // A slide still running would overwrite the rectangle set below with its next step.
    m_slide->stop();
    // Before the first layout the rectangle is empty, so there is nothing to slide from and the
    // block is placed directly.
    if (animated && m_selectionRect.isValid() && m_selectionRect != target) {
        m_slide->setStartValue(m_selectionRect);
        m_slide->setEndValue(target);
        m_slide->start();
        return;
    }
    m_selectionRect = target;
    update();
}

bool ModeToggleControl::isSliding() const {
    return m_slide->state() == QAbstractAnimation::Running;
}

void ModeToggleControl::select(int index, bool animated) {
    if (index < 0 || index >= m_titles.size())
        return;
    m_selectedIndex = index;
    layoutSelection(animated);
}

void ModeToggleControl::segmentTapped(int index) {
    if (index == m_selectedIndex)
        return;
    // The selection is updated before the callback, so onChange already reads the new
    // selectedIndex().
    select(index, true);
    if (onChange)
        onChange();
}

QColor ModeToggleControl::titleColor(int index) const {
    return index == m_selectedIndex || (m_hoveredIndex && *m_hoveredIndex == index)
               ? SystemColors::label()
               : SystemColors::secondaryLabel();
}

std::optional<int> ModeToggleControl::segmentAt(const QPointF& point) const {
    // QRectF::contains() includes the edges, so a point exactly on a shared border goes to the
    // left segment, which is tested first. Points in the side insets belong to no segment.
    for (int index = 0; index < m_titles.size(); ++index) {
        if (segmentRect(index).contains(point))
            return index;
    }
    return std::nullopt;
}

void ModeToggleControl::setHovered(std::optional<int> index) {
    // Pointer moves within one segment end here and cause no repaint.
    if (index == m_hoveredIndex)
        return;
    m_hoveredIndex = index;
    update();
}

void ModeToggleControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : kDisabledOpacity);
    // The half-pixel inset keeps the one-pixel outline, which is centred on its path, inside the
    // widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, kTrackRadius, kTrackRadius);
    painter.fillPath(trackPath, QColor::fromRgbF(0, 0, 0, 0.24f));
    painter.setPen(QPen(SystemColors::white(0.07), 1.0));
    painter.drawPath(trackPath);
    QPainterPath selection;
    selection.addRoundedRect(m_selectionRect, kSelectionRadius, kSelectionRadius);
    painter.fillPath(selection, SystemColors::white(0.13));
    for (int index = 0; index < m_titles.size(); ++index) {
        QFont titleFont = font();
        titleFont.setWeight(isTitleBold(index) ? QFont::DemiBold : QFont::Normal);
        painter.setFont(titleFont);
        painter.setPen(titleColor(index));
        painter.drawText(segmentRect(index), Qt::AlignCenter | Qt::TextSingleLine, m_titles.at(index));
    }
}

void ModeToggleControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The block depends on the widget's size, so it jumps to its new place instead of sliding.
    layoutSelection(false);
}

void ModeToggleControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedIndex = segmentAt(event->position());
    event->accept();
}

void ModeToggleControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A click is a press and a release on the same segment, as on a button.
    const std::optional<int> pressed = std::exchange(m_pressedIndex, std::nullopt);
    const std::optional<int> released = segmentAt(event->position());
    event->accept();
    // Two empty optionals compare equal, so the first test is needed: a press and release both in
    // the inset would otherwise dereference an empty value.
    if (pressed && pressed == released)
        segmentTapped(*released);
}

void ModeToggleControl::mouseMoveEvent(QMouseEvent* event) {
    setHovered(segmentAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void ModeToggleControl::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void ModeToggleControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A disabled widget gets no mouse events that could clear these, so an old press or
        // highlight would survive until it is enabled again.
        if (!isEnabled()) {
            m_pressedIndex.reset();
            m_hoveredIndex.reset();
        }
        update();
    }
}
