#include "Track/ui/EditableTrackRowView.h"

#include "Utilities/SystemColors.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using Platform::MediaTime;

namespace {

constexpr double kRowEditEdgeZone = 10;       // px inside a marker's end that trim it
constexpr double kRowEditPanThreshold = 3;    // px of movement before a press becomes a drag
constexpr double kRowEditMinimumSpan = 0.1;   // s
constexpr double kRowEditMinimumOverlay = 20; // px
constexpr double kRowEditMomentLength = 3;    // s given to a double-clicked moment
constexpr double kRowEditNewRangeLength = 5;  // s of a range asked for by a double-click

double editRounded(double seconds) {
    return std::round(seconds * 600) / 600;
}

double editEndOf(const VideoTag& tag) {
    return tag.timestamp + tag.duration.value_or(0);
}

// Translucent blue with a blue border.
class RowEditingOverlay : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor fill = SystemColors::blue();
        fill.setAlphaF(0.2);
        painter.fillRect(rect(), fill);
        painter.setPen(QPen(SystemColors::blue(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

void EditableTrackRowView::handleDoubleClick(QPointF point) {
    const std::optional<VideoTag> tag = tagAtPosition(point);
    if (tag && !tag->duration) {
        if (onTagTimingChanged) {
            onTagTimingChanged(*tag, std::nullopt,
                               MediaTime::fromSeconds(tag->timestamp + kRowEditMomentLength, 600));
        }
        return;
    }
    const double width = tagContainerView()->width();
    const double time = width > 0 ? point.x() / width * duration().seconds() : 0;
    if (onCreateRangeTagRequested) {
        onCreateRangeTagRequested(MediaTime::fromSeconds(time, 600),
                                  MediaTime::fromSeconds(kRowEditNewRangeLength, 600));
    }
}

void EditableTrackRowView::startDragOperation(QPointF point) {
    const std::optional<VideoTag> tag = tagAtPosition(point);
    if (!tag) {
        return;
    }
    m_selectedTag = tag;
    m_originalTagState = tag;
    m_dragStartPosition = point;
    if (!tag->duration) {
        editingMode = EditingMode::dragging;
    } else {
        // The marker under the point is the first frame holding it, as for the hit test.
        for (const QRectF& frame : markerFrames()) {
            if (frame.contains(point)) {
                const double localX = point.x() - frame.left();
                editingMode = localX < kRowEditEdgeZone                   ? EditingMode::trimmingStart
                              : localX > frame.width() - kRowEditEdgeZone ? EditingMode::trimmingEnd
                                                                          : EditingMode::dragging;
                break;
            }
        }
    }
    showEditingFeedback(*tag);
    if (onTagEditingStarted) {
        onTagEditingStarted(*tag);
    }
}

EditableTrackRowView::Timing EditableTrackRowView::timingAt(double x) const {
    const VideoTag& original = *m_originalTagState;
    const double width = tagContainerView()->width();
    const double delta = width > 0 ? (x - m_dragStartPosition.x()) / width * duration().seconds() : 0;
    const double start = original.timestamp;
    const double end = editRounded(editEndOf(original));
    switch (editingMode) {
    case EditingMode::none:
        return {};
    case EditingMode::dragging:
        return {std::max(start + delta, 0.0), std::nullopt};
    case EditingMode::trimmingStart:
        return {std::max(std::min(start + delta, end - kRowEditMinimumSpan), 0.0), std::nullopt};
    case EditingMode::trimmingEnd:
        return {std::nullopt, std::max(end + delta, start + kRowEditMinimumSpan)};
    case EditingMode::extending:
        return {std::nullopt, std::max(end + delta, end)};
    }
    return {};
}

void EditableTrackRowView::continueDragOperation(QPointF point) {
    if (!m_selectedTag || !m_originalTagState || editingMode == EditingMode::none) {
        return;
    }
    const Timing timing = timingAt(point.x());
    updateEditingFeedback(timing.start, timing.end);
}

void EditableTrackRowView::endDragOperation(QPointF point) {
    if (!m_selectedTag || !m_originalTagState) {
        clearEditingFeedback();
        return;
    }
    const VideoTag tag = *m_selectedTag;
    if (editingMode != EditingMode::none && onTagTimingChanged) {
        const Timing timing = timingAt(point.x());
        const auto media = [](std::optional<double> seconds) {
            return seconds ? std::optional<MediaTime>(MediaTime::fromSeconds(*seconds, 600)) : std::nullopt;
        };
        onTagTimingChanged(tag, media(timing.start), media(timing.end));
    }
    clearEditingFeedback();
    if (onTagEditingEnded) {
        onTagEditingEnded(tag);
    }
    m_selectedTag.reset();
    m_originalTagState.reset();
    editingMode = EditingMode::none;
}

void EditableTrackRowView::showEditingFeedback(const VideoTag& tag) {
    m_editingOverlay = new RowEditingOverlay(tagContainerView());
    m_editingOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_editingOverlay->show();
    updateEditingFeedback(tag.timestamp, editEndOf(tag));
}

void EditableTrackRowView::updateEditingFeedback(std::optional<double> start, std::optional<double> end) {
    if (!m_editingOverlay) {
        return;
    }
    const double s = start ? *start : m_selectedTag ? m_selectedTag->timestamp : 0;
    const double e = end ? *end : m_selectedTag ? editRounded(editEndOf(*m_selectedTag)) : s;
    const double d = duration().seconds();
    const double width = tagContainerView()->width();
    const double x = d > 0 ? s / d * width : 0;
    const double spanWidth = d > 0 ? (e / d - s / d) * width : 0;
    m_editingOverlay->setGeometry(
        QRectF(x, 0, std::max(spanWidth, kRowEditMinimumOverlay), tagContainerView()->height()).toRect());
}

void EditableTrackRowView::clearEditingFeedback() {
    delete m_editingOverlay;
    for (const QPointer<QWidget>& handle : m_trimHandles) {
        delete handle;
    }
    m_trimHandles.clear();
}

bool EditableTrackRowView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != tagContainerView()) {
        return TrackRowView::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            handleDoubleClick(mouse->position());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressPoint = mouse->position();
            m_panning = false;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_pressPoint || !(mouse->buttons() & Qt::LeftButton)) {
            break;
        }
        if (!m_panning && QLineF(*m_pressPoint, mouse->position()).length() > kRowEditPanThreshold) {
            m_panning = true;
            startDragOperation(*m_pressPoint);
        }
        if (m_panning) {
            continueDragOperation(mouse->position());
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_panning) {
            m_pressPoint.reset();
            m_panning = false;
            endDragOperation(mouse->position());
            return true; // a drag is no click
        }
        m_pressPoint.reset();
        break;
    }
    default:
        break;
    }
    return TrackRowView::eventFilter(watched, event);
}
