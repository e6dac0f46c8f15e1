/*
 * Draws a row of segments with one selected and turns clicks and keys into selection changes. User
 * input goes through choose(), which tells the owner, while setSelectedSegment() moves the same
 * index silently. Painting and hit testing both take their geometry from segmentRect(), so a click
 * lands on the segment drawn there.
 */
#include "TagWindows/ui/SegmentedControl.h"

#include "Utilities/SystemColors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

constexpr int kSegmentHeight = 20;
constexpr double kSegmentCornerRadius = 4;
// Room beside a segment's title: its inset from the frame and a little air.
constexpr int kSegmentTextPadding = 4;

QFont segmentControlFont() {
    QFont font;
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

SegmentedControl::SegmentedControl(const QStringList& segments, QWidget* parent)
    : QWidget(parent)
    , m_segments(segments) {
    setFocusPolicy(Qt::StrongFocus);
    // segmentRect() measures titles with font() and the painter starts from the same widget font,
    // so titles are measured as they are drawn.
    setFont(segmentControlFont());
}

QSize SegmentedControl::sizeHint() const {
    return {120, kSegmentHeight};
}

void SegmentedControl::setSelectedSegment(int index) {
    if (index < 0 || index >= segmentCount() || index == m_selected) {
        return;
    }
    m_selected = index;
    update();
}

// Out-of-range indexes and the current one are dropped here, so callers may pass unchecked values.
// The index is stored before onChanged runs, so the owner already reads the new selection.
void SegmentedControl::choose(int index) {
    if (index < 0 || index >= segmentCount() || index == m_selected) {
        return;
    }
    m_selected = index;
    update();
    if (onChanged) {
        onChanged(index);
    }
}

QRect SegmentedControl::segmentRect(int index) const {
    const int count = std::max(1, segmentCount());
    // Equal segments while every title fits its share; otherwise each title gets its own width and
    // the rest is shared out evenly, so no title is cut ("ingle-press").
    const QFontMetrics metrics(font());
    std::vector<int> needed;
    int total = 0;
    bool fitsEqually = true;
    for (const QString& title : m_segments) {
        needed.push_back(metrics.horizontalAdvance(title) + 2 * kSegmentTextPadding);
        total += needed.back();
        fitsEqually = fitsEqually && needed.back() <= width() / count;
    }
    // Also the fallback when the titles cannot all fit. Each edge is computed from the full width,
    // so rounding leaves no gap: 100 wide with three segments gives 33, 33 and 34.
    if (fitsEqually || total >= width() || index >= int(needed.size())) {
        const int left = width() * index / count;
        const int right = width() * (index + 1) / count;
        return {left, 0, right - left, height()};
    }
    const int spare = width() - total;
    int left = 0;
    // The spare share is a difference of running totals, so the shares add up exactly. Width 120
    // with needs 30, 60, 20 leaves 10 spare, split 3, 3, 4: widths 33, 63, 24 starting at 0, 33,
    // 96.
    for (int before = 0; before < index; ++before)
        left += needed[size_t(before)] + spare * (before + 1) / count - spare * before / count;
    const int segmentWidth = needed[size_t(index)] + spare * (index + 1) / count - spare * index / count;
    return {left, 0, segmentWidth, height()};
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    event->accept();
    setFocus(Qt::MouseFocusReason);
    for (int index = 0; index < segmentCount(); ++index) {
        if (segmentRect(index).contains(event->position().toPoint())) {
            choose(index);
            return;
        }
    }
}

// The arrows stop at the ends because choose() refuses the index beyond them; Space wraps round to
// the first segment. The max() avoids a modulo by zero when there are no segments.
void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        choose(m_selected - 1);
        return;
    case Qt::Key_Right:
        choose(m_selected + 1);
        return;
    case Qt::Key_Space:
        choose((m_selected + 1) % std::max(1, segmentCount()));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres and keeps it inside the
    // widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(hasFocus() ? SystemColors::accent() : SystemColors::separator(), 1));
    painter.setBrush(SystemColors::withAlpha(SystemColors::separator(), 0.2));
    painter.drawRoundedRect(frame, kSegmentCornerRadius, kSegmentCornerRadius);
    for (int index = 0; index < segmentCount(); ++index) {
        const QRectF segment = QRectF(segmentRect(index)).adjusted(1.5, 1.5, -1.5, -1.5);
        if (index == m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(SystemColors::color(SystemColors::Name::control));
            painter.drawRoundedRect(segment, kSegmentCornerRadius - 1, kSegmentCornerRadius - 1);
        }
        painter.setPen(index == m_selected ? SystemColors::label() : SystemColors::secondaryLabel());
        painter.drawText(segment, Qt::AlignCenter, m_segments[index]);
    }
}
