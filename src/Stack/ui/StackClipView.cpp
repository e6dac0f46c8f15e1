#include "Stack/ui/StackClipView.h"

#include "Stack/ui/StackClipModifierWatcher.h"
#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {
constexpr double clipViewCornerRadius = 4;
constexpr double clipViewEdgeHitZone = 6;
constexpr double clipViewDragThreshold = 3;
constexpr double clipViewLabelSideInsets = 8;
constexpr double clipViewLabelLeading = 2;
constexpr double clipViewLabelTrailing = 4;
constexpr double clipViewMinTrimSpan = 0.1;
constexpr double clipViewDimmedAlpha = 0.25;

bool clipViewHasCommand(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::ControlModifier);
}
} // namespace

StackClipView::StackClipView(const QUuid& itemId, const QColor& clipColor, QWidget* parent)
    : QWidget(parent)
    , m_itemId(itemId)
    , m_clipColor(clipColor) {
    // Hover moves keep the edge cursor current; a right click is ours alone and never reaches the
    // row's menu beneath.
    setMouseTracking(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    updateAppearance();
}

StackClipView::~StackClipView() = default;

void StackClipView::setSelected(bool selected) {
    m_isSelected = selected;
    updateAppearance();
}

void StackClipView::setClipColor(const QColor& color) {
    m_clipColor = color;
    updateAppearance();
}

void StackClipView::setStopFrame(bool stopFrame) {
    m_isStopFrame = stopFrame;
    updateAppearance();
}

void StackClipView::setNowPlaying(bool nowPlaying) {
    m_isNowPlaying = nowPlaying;
    updateAppearance();
}

void StackClipView::setDimmedBySearch(bool dimmed) {
    if (dimmed == m_isDimmedBySearch) {
        return;
    }
    m_isDimmedBySearch = dimmed;
    setAttribute(Qt::WA_TransparentForMouseEvents, dimmed);
    setAlphaValue(dimmed ? clipViewDimmedAlpha : 1.0);
}

void StackClipView::setAlphaValue(double alpha) {
    if (alpha != m_alphaValue) {
        m_alphaValue = alpha;
        update();
    }
}

void StackClipView::updateAppearance() {
    Look look;
    if (m_isSelected) {
        look.background = ColorShades::designedDeeper(m_clipColor, 1.0);
        look.border = Qt::white;
        look.shadow = Qt::darkGray;
        look.shadowOpacity = m_isNowPlaying ? 0.4 : 0.3;
        look.shadowRadius = m_isNowPlaying ? 3 : 2;
    } else {
        look.background = ColorShades::designedDeeper(m_clipColor, 0.58);
        look.border = ColorShades::designedDeeper(m_clipColor, 1.0);
        look.shadow = Qt::black;
        look.shadowOpacity = 0.1;
        look.shadowRadius = 1;
    }
    // Repaint only a box whose look changed: a rectangle drag restyles thousands of boxes per event.
    if (look != m_look) {
        m_look = look;
        update();
    }
}

// --- label ---

const QFont& StackClipView::labelFont(bool medium) {
    static const QFont regular = [] {
        QFont font;
        font.setPixelSize(10);
        return font;
    }();
    static const QFont mediumWeight = [] {
        QFont font = regular;
        font.setWeight(QFont::Medium);
        return font;
    }();
    return medium ? mediumWeight : regular;
}

namespace {
struct ClipViewTextRun {
    QString text;
    bool medium;
    bool secondary;
};

std::vector<ClipViewTextRun> clipViewLabelRuns(const StackClipView::LabelContent& content,
                                               bool includingNote) {
    std::vector<ClipViewTextRun> runs;
    runs.push_back({QString::number(content.number), true, false});
    runs.push_back({QStringLiteral(" | "), false, true});
    const QString labels = content.labels.join(QStringLiteral(", "));
    if (!labels.isEmpty()) {
        runs.push_back({labels, false, false});
        runs.push_back({QStringLiteral(" | "), false, true});
    }
    // Truncated toward zero, as whole seconds without a unit.
    runs.push_back({QString::number(static_cast<long long>(std::trunc(content.seconds))), false, true});
    if (includingNote && content.note && !content.note->isEmpty()) {
        runs.push_back({QStringLiteral("  ") + *content.note, false, true});
    }
    return runs;
}
} // namespace

QString StackClipView::clipLabelString(const LabelContent& content, bool includingNote) {
    QString text;
    for (const ClipViewTextRun& run : clipViewLabelRuns(content, includingNote)) {
        text += run.text;
    }
    return text;
}

void StackClipView::updateLabel(int clipNumber, const QStringList& labels, double seconds,
                                const std::optional<QString>& note) {
    LabelContent content{clipNumber, labels, seconds, note};
    if (m_labelContent != content) {
        m_labelContent = std::move(content);
        // Measured once per content: a layout pass then only compares widths.
        const auto measure = [](const LabelContent& value, bool includingNote) {
            std::vector<LabelRun> runs;
            for (ClipViewTextRun& part : clipViewLabelRuns(value, includingNote)) {
                const double width = QFontMetricsF(labelFont(part.medium)).horizontalAdvance(part.text);
                runs.push_back({std::move(part.text), part.medium, part.secondary, width});
            }
            return runs;
        };
        m_runsWithoutNote = measure(*m_labelContent, false);
        m_runsWithNote.clear();
        m_widthWithNote = 0;
        if (m_labelContent->note && !m_labelContent->note->isEmpty()) {
            m_runsWithNote = measure(*m_labelContent, true);
            for (const LabelRun& run : m_runsWithNote) {
                m_widthWithNote += run.width;
            }
        }
    }
    applyClipLabel();
}

void StackClipView::applyClipLabel() {
    if (!m_labelContent) {
        return;
    }
    const bool showsNote =
        !m_runsWithNote.empty() && std::ceil(m_widthWithNote) <= width() - clipViewLabelSideInsets;
    const QString text = clipLabelString(*m_labelContent, showsNote);
    if (text != m_shownLabel || showsNote != m_showsNote) {
        m_showsNote = showsNote;
        m_shownLabel = text;
        update();
    }
}

void StackClipView::setClipLabelHidden(bool hidden) {
    if (hidden != m_labelHidden) {
        m_labelHidden = hidden;
        update();
    }
}

void StackClipView::paintLabel(QPainter& painter) const {
    const std::vector<LabelRun>& runs = m_showsNote ? m_runsWithNote : m_runsWithoutNote;
    double textWidth = 0;
    for (const LabelRun& run : runs) {
        textWidth += run.width;
    }
    // Centred in the box, but never starting before 2 points nor running past width − 4 (clipped).
    const double available = width() - clipViewLabelLeading - clipViewLabelTrailing;
    if (available <= 0) {
        return;
    }
    const double x = std::max(clipViewLabelLeading, (width() - std::min(textWidth, available)) / 2);
    const QRectF labelRect(x, 0, std::min(textWidth, width() - clipViewLabelTrailing - x), height());
    const QFontMetricsF metrics(labelFont(false));
    const double baseline = height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2;
    painter.save();
    painter.setClipRect(labelRect, Qt::IntersectClip);
    double runX = x;
    for (const LabelRun& run : runs) {
        painter.setFont(labelFont(run.medium));
        painter.setPen(run.secondary ? SystemColors::secondaryLabel() : SystemColors::label());
        painter.drawText(QPointF(runX, baseline), run.text);
        runX += run.width;
        if (runX >= labelRect.right()) {
            break;
        }
    }
    painter.restore();
}

// --- painting ---

void StackClipView::setThumbnail(const QImage& image) {
    if (image.isNull()) {
        m_tiling.reset();
    } else {
        if (!m_tiling) {
            m_tiling.emplace();
        }
        m_tiling->setTileImage(image);
    }
    update();
}

void StackClipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_alphaValue);
    const QRectF box = QRectF(rect());
    // The shadow falls one point down; the box's own bounds clip all but its lower edge.
    QColor shadow = m_look.shadow;
    shadow.setAlphaF(float(m_look.shadowOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawRoundedRect(box.translated(0, 1), clipViewCornerRadius, clipViewCornerRadius);
    painter.setBrush(m_look.background);
    painter.setPen(QPen(m_look.border, 1));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), clipViewCornerRadius, clipViewCornerRadius);

    if (m_tiling) {
        const QRectF inner = box.adjusted(1, 1, -1, -1);
        QPainterPath clip;
        clip.addRoundedRect(inner, clipViewCornerRadius - 1, clipViewCornerRadius - 1);
        painter.save();
        painter.setClipPath(clip, Qt::IntersectClip);
        // Prepared for a backing scale of 2 until the box is in a window.
        const QWidget* top = window();
        const double scale = top->windowHandle() != nullptr ? top->devicePixelRatioF() : 2.0;
        m_tiling->draw(painter, inner, scale);
        painter.restore();
    }
    if (m_labelContent && !m_labelHidden) {
        paintLabel(painter);
    }
    if (m_playheadFraction) {
        // The timeline's playhead colour and width, kept inside the box's edges.
        const double x = std::clamp(*m_playheadFraction * box.width(), 1.0, std::max(1.0, box.width() - 1.0));
        painter.setOpacity(1.0);
        painter.setPen(QPen(QColor(255, 0, 0), 2.0));
        painter.drawLine(QPointF(x, 0), QPointF(x, box.height()));
    }
}

void StackClipView::setPlayheadFraction(std::optional<double> fraction) {
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    // A move of less than half a pixel is not drawn again.
    const bool same = fraction.has_value() == m_playheadFraction.has_value() &&
                      (!fraction || std::abs(*fraction - *m_playheadFraction) * width() < 0.5);
    if (same)
        return;
    m_playheadFraction = fraction;
    update();
}

void StackClipView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyClipLabel();
}

// --- mouse ---

std::optional<StackClipView::TrimEdge> StackClipView::hitEdge(const QPointF& point,
                                                              Qt::KeyboardModifiers modifiers) const {
    if (!modifiers.testFlag(Qt::ShiftModifier) || width() < minResizableWidth) {
        return std::nullopt;
    }
    if (point.x() <= clipViewEdgeHitZone) {
        return TrimEdge::start;
    }
    if (point.x() >= width() - clipViewEdgeHitZone) {
        return TrimEdge::end;
    }
    return std::nullopt;
}

QPointF StackClipView::windowPoint(const QMouseEvent* event) const {
    return mapTo(window(), event->position());
}

void StackClipView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::RightButton) {
        if (onSecondaryClicked) {
            onSecondaryClicked(m_itemId);
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_clickedOnSelected = m_isSelected;
    m_lastPressFraction = width() > 0 ? std::clamp(event->position().x() / width(), 0.0, 1.0) : 0.0;
    m_dragMode = DragMode::pending;
    m_moveThresholdPassed = false;
    m_dragStartPointInWindow = windowPoint(event);
    m_dragStartPointInSelf = event->position();
    m_dragOriginalTrimStart = trimStart;
    m_dragOriginalTrimEnd = trimEnd;
    m_dragOriginalFrame = geometry();
    m_undoRegistered = false;
    // A Shift-click, or a plain click on a selected box, is decided at mouse up.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool reportsNow =
        clipViewHasCommand(modifiers) || (!modifiers.testFlag(Qt::ShiftModifier) && !m_isSelected);
    if (reportsNow && onClicked) {
        onClicked(m_itemId);
    }
}

void StackClipView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!event->buttons().testFlag(Qt::LeftButton) || m_dragMode == DragMode::none) {
        m_hoverPoint = event->position();
        updateCursorAt(event->position());
        return;
    }
    const QPointF point = windowPoint(event);
    const double dx = point.x() - m_dragStartPointInWindow.x();
    QPointer<StackClipView> self(this);
    if (m_dragMode == DragMode::pending) {
        const QPointF delta = point - m_dragStartPointInWindow;
        if (std::hypot(delta.x(), delta.y()) <= clipViewDragThreshold) {
            return;
        }
        // The Shift state when the threshold is passed decides, not the one at mouse down.
        const std::optional<TrimEdge> edge = hitEdge(m_dragStartPointInSelf, event->modifiers());
        if (!edge) {
            m_dragMode = DragMode::move;
            m_moveThresholdPassed = true;
            if (onMoveStarted) {
                onMoveStarted(m_itemId, point);
            }
        } else {
            m_dragMode = *edge == TrimEdge::start ? DragMode::trimStart : DragMode::trimEnd;
            setCursor(Qt::SizeHorCursor);
            if (!m_isSelected && onClicked) {
                onClicked(m_itemId);
            }
        }
        if (!self) {
            return;
        }
    }
    switch (m_dragMode) {
    case DragMode::move:
        if (onMoveDragged) {
            onMoveDragged(m_itemId, point);
        }
        break;
    case DragMode::trimStart:
        stepTrimStart(dx);
        break;
    case DragMode::trimEnd:
        stepTrimEnd(dx);
        break;
    case DragMode::none:
    case DragMode::pending:
        break;
    }
}

void StackClipView::registerTrimUndoOnce() {
    if (!m_undoRegistered) {
        m_undoRegistered = true;
        if (onTrimUndoRegistration) {
            onTrimUndoRegistration(m_itemId, m_dragOriginalTrimStart, m_dragOriginalTrimEnd);
        }
    }
}

void StackClipView::stepTrimStart(double dx) {
    if (pixelsPerSecond <= 0) {
        return;
    }
    QPointer<StackClipView> self(this);
    registerTrimUndoOnce();
    if (!self) {
        return;
    }
    double newStart = m_dragOriginalTrimStart + dx / pixelsPerSecond;
    if (!m_isStopFrame) {
        newStart = std::max(newStart, minTrimStartSeconds.value_or(0));
    }
    if (m_dragOriginalTrimEnd - newStart < clipViewMinTrimSpan) {
        return;
    }
    const double shift = (newStart - m_dragOriginalTrimStart) * pixelsPerSecond;
    if (m_dragOriginalFrame.width() - shift >= minClipWidth) {
        const int left = int(std::lround(m_dragOriginalFrame.x() + shift));
        const int right = m_dragOriginalFrame.x() + m_dragOriginalFrame.width();
        setGeometry(left, m_dragOriginalFrame.y(), right - left, m_dragOriginalFrame.height());
    }
    if (onTrimDragged) {
        if (m_isStopFrame) {
            onTrimDragged(m_itemId, std::nullopt, m_dragOriginalTrimEnd - newStart);
        } else {
            onTrimDragged(m_itemId, newStart, std::nullopt);
        }
    }
}

void StackClipView::stepTrimEnd(double dx) {
    if (pixelsPerSecond <= 0) {
        return;
    }
    QPointer<StackClipView> self(this);
    registerTrimUndoOnce();
    if (!self) {
        return;
    }
    double newEnd = m_dragOriginalTrimEnd + dx / pixelsPerSecond;
    if (!m_isStopFrame && sourceDurationSeconds && *sourceDurationSeconds > 0) {
        newEnd = std::min(newEnd, *sourceDurationSeconds);
    }
    if (newEnd - m_dragOriginalTrimStart < clipViewMinTrimSpan) {
        return;
    }
    const double newWidth = m_dragOriginalFrame.width() + (newEnd - m_dragOriginalTrimEnd) * pixelsPerSecond;
    if (newWidth >= minClipWidth) {
        setGeometry(m_dragOriginalFrame.x(), m_dragOriginalFrame.y(), int(std::lround(newWidth)),
                    m_dragOriginalFrame.height());
    }
    if (onTrimDragged) {
        onTrimDragged(m_itemId, std::nullopt, newEnd);
    }
}

void StackClipView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const DragMode mode = m_dragMode;
    const bool clickedOnSelected = m_clickedOnSelected;
    m_dragMode = DragMode::none;
    m_moveThresholdPassed = false;
    m_clickedOnSelected = false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    switch (mode) {
    case DragMode::pending:
        if (modifiers.testFlag(Qt::ShiftModifier) && !clipViewHasCommand(modifiers)) {
            if (onShiftClicked) {
                onShiftClicked(m_itemId);
            }
        } else if (clickedOnSelected && !clipViewHasCommand(modifiers) && onClicked) {
            onClicked(m_itemId);
        }
        break;
    case DragMode::trimStart:
    case DragMode::trimEnd:
        updateCursorAt(event->position());
        if (onTrimEnded) {
            onTrimEnded(m_itemId, mode == DragMode::trimStart ? TrimEdge::start : TrimEdge::end);
        }
        break;
    case DragMode::move:
        setAlphaValue(1.0);
        if (onMoveEnded) {
            onMoveEnded(m_itemId, windowPoint(event));
        }
        break;
    case DragMode::none:
        break;
    }
}

// --- cursor ---

void StackClipView::enterEvent(QEnterEvent* event) {
    StackClipModifierWatcher::shared().setHoveredView(this);
    m_hoverPoint = event->position();
    updateCursorAt(event->position());
}

void StackClipView::leaveEvent(QEvent*) {
    StackClipModifierWatcher& watcher = StackClipModifierWatcher::shared();
    if (watcher.hoveredView() == this) {
        watcher.setHoveredView(nullptr);
    }
    m_hoverPoint.reset();
}

void StackClipView::refreshHoverCursor() {
    if (m_hoverPoint && m_dragMode == DragMode::none) {
        updateCursorAt(*m_hoverPoint);
    }
}

void StackClipView::updateCursorAt(const QPointF& point) {
    // The resize cursor covers the two edge zones exactly while Shift is held.
    const bool shift = StackClipModifierWatcher::shared().isShiftHeld();
    const bool inZone = point.x() < clipViewEdgeHitZone || point.x() >= width() - clipViewEdgeHitZone;
    const bool resize = shift && width() >= minResizableWidth && inZone;
    if (resize) {
        setCursor(Qt::SizeHorCursor);
    } else if (testAttribute(Qt::WA_SetCursor)) {
        unsetCursor();
    }
}
