#include "Track/ui/TagWindowTrackRow.h"

#include "Tagging/TagManager.h"
#include "Track/TrackRowContent.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/TrackBoxRaster.h"
#include "Track/ui/TrackLineStyle.h"
#include "Utilities/SystemColors.h"
#include "Utilities/ui/TrackRowStyling.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

TagWindowTrackRow::TagWindowTrackRow(const CustomTagButton& button, QWidget* parent)
    : QWidget(parent)
    , m_button(button) {
    setAttribute(Qt::WA_TransparentForMouseEvents); // the timeline hit-tests and routes clicks
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedHeight(int(rowHeight));
    setupRowBackground();
}

void TagWindowTrackRow::setRowSelected(bool selected) {
    if (selected == m_isRowSelected) {
        return;
    }
    m_isRowSelected = selected;
    setupRowBackground();
}

void TagWindowTrackRow::setupRowBackground() {
    m_fill = TrackRowStyling::rowFill(m_button.color.toColor(), m_isRowSelected);
    update();
}

double TagWindowTrackRow::timelineSeconds() const {
    return sources().timelineSeconds();
}

TimelineSources TagWindowTrackRow::sources() const {
    TimelineSources result;
    result.videoURL = videoURL;
    result.sourceGroup = sourceGroup;
    result.duration = duration.seconds();
    return result;
}

double TagWindowTrackRow::offsetSeconds(const QUrl& url) const {
    return sources().offset(url);
}

void TagWindowTrackRow::refreshInstances() {
    if (!tagManager || !videoURL) {
        m_instances.clear();
        m_boxes.clear();
        m_hitIndex.rebuild({});
        m_fallbackSelected.reset();
        update();
        return;
    }
    setInstances(TrackRowContent::rowTags(tagManager->tags(), m_button.label, sources()));
}

void TagWindowTrackRow::setInstances(std::vector<VideoTag> tags) {
    m_instances = std::move(tags);
    updateInstanceViews();
}

void TagWindowTrackRow::addButtonInstance(const VideoTag& tag) {
    if (!TrackRowContent::belongsToRow(tag, m_button.label) || indexOfTag(tag.id)) {
        return;
    }
    m_instances.push_back(tag);
    TrackRowContent::sortByGlobalStart(m_instances, sources());
    updateInstanceViews();
}

void TagWindowTrackRow::updateInstanceViews() {
    if (m_boxes.size() > m_instances.size()) {
        m_boxes.erase(m_boxes.begin() + ptrdiff_t(m_instances.size()), m_boxes.end());
    }
    if (m_fallbackSelected && *m_fallbackSelected >= m_boxes.size()) {
        m_fallbackSelected.reset();
    }
    if (duration.seconds() <= 0) {
        return; // no box is placed before the timeline has a length
    }
    m_boxes.reserve(m_instances.size());
    for (size_t j = 0; j < m_instances.size(); ++j) {
        if (j < m_boxes.size()) {
            m_boxes[j].updateTag(m_instances[j]);
        } else {
            m_boxes.emplace_back(m_instances[j], m_button, false);
        }
        m_boxes[j].setSequenceNumber(int(j) + 1);
    }
    repositionBoxes();
}

void TagWindowTrackRow::repositionBoxes() {
    const double seconds = timelineSeconds();
    const double width = this->width();
    const double top = TrackBoxLayout::boxTop(rowHeight);
    std::vector<TrackBoxLayout::Span> spans;
    spans.reserve(m_boxes.size());
    TimelineSourceCache timeline(sources());
    for (size_t j = 0; j < m_boxes.size(); ++j) {
        const VideoTag& tag = m_instances[j];
        const double start = TrackBoxLayout::snappedSeconds(tag.timestamp) + timeline.offset(tag.videoURL);
        const TrackBoxLayout::Span span = TrackBoxLayout::span(start, tag.duration, seconds, width);
        m_boxes[j].frame = QRectF(span.x, top, span.width, TrackBoxLayout::kBoxHeight);
        spans.push_back(span);
    }
    // Boxes follow their starts, so the next box is the first later one that can lie over a box.
    for (size_t j = 0; j < m_boxes.size(); ++j) {
        const bool covered = j + 1 < spans.size() && spans[j + 1].x < spans[j].right();
        m_boxes[j].coveredFrom = covered ? std::optional<double>(spans[j + 1].x) : std::nullopt;
    }
    m_hitIndex.rebuild(std::move(spans));
    m_lastLaidOutWidth = width;
    update();
}

void TagWindowTrackRow::updateZoomLayout(double zoom) {
    zoomLevel = zoom;
    if (duration.seconds() > 0) {
        repositionBoxes();
    }
}

void TagWindowTrackRow::updateLiveDuration(Platform::MediaTime newDuration) {
    duration = newDuration;
    if (duration.seconds() > 0) {
        repositionBoxes();
    }
}

void TagWindowTrackRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (std::abs(width() - m_lastLaidOutWidth) > 0.5 && duration.seconds() > 0) {
        repositionBoxes();
    }
}

std::optional<size_t> TagWindowTrackRow::indexOfTag(const QUuid& id) const {
    for (size_t j = 0; j < m_instances.size(); ++j) {
        if (m_instances[j].id == id) {
            return j;
        }
    }
    return std::nullopt;
}

std::optional<QRectF> TagWindowTrackRow::tagFrame(const QUuid& id) const {
    const auto index = indexOfTag(id);
    if (!index || *index >= m_boxes.size()) {
        return std::nullopt;
    }
    return m_boxes[*index].frame;
}

void TagWindowTrackRow::updateBox(size_t index) {
    if (index < m_boxes.size()) {
        update(m_boxes[index].frame.toAlignedRect().adjusted(-1, -1, 1, 2));
    }
}

void TagWindowTrackRow::handleInstanceSelection(size_t index, Qt::KeyboardModifiers modifiers) {
    if (index >= m_instances.size() || index >= m_boxes.size()) {
        return;
    }
    const VideoTag tag = m_instances[index];
    if (selectionManager) {
        if (modifiers & Qt::ControlModifier) {
            selectionManager->cmdClickTagSelection(tag);
        } else if (modifiers & Qt::ShiftModifier) {
            selectionManager->shiftClickRangeSelection(tag);
        } else {
            const std::vector<VideoTag> selected = selectionManager->getSelectedTags();
            if (selected.size() == 1 && selected.front().id == tag.id) {
                selectionManager->clearAllSelections(); // a click on the only selected box deselects it
                return;
            }
            selectionManager->selectTag(tag);
        }
        selectionManager->setNavigationRow(m_button.label);
        if (onInstanceClicked) {
            onInstanceClicked(tag);
        }
        return;
    }
    if (m_fallbackSelected && *m_fallbackSelected < m_boxes.size()) {
        m_boxes[*m_fallbackSelected].isSelected = false;
        updateBox(*m_fallbackSelected);
    }
    m_fallbackSelected = index;
    m_boxes[index].isSelected = true;
    updateBox(index);
    if (onInstanceClicked) {
        onInstanceClicked(tag);
    }
    if (onInstanceSelected) {
        onInstanceSelected(tag);
    }
}

void TagWindowTrackRow::handleRowClick(QPointF point, Qt::KeyboardModifiers modifiers) {
    if (const auto box = m_hitIndex.exact(point.x(), point.y(), rowHeight)) {
        handleInstanceSelection(*box, modifiers);
        return;
    }
    if (selectionManager) {
        if (selectionManager->getEditableTag() || !selectionManager->getSelectedTags().empty()) {
            selectionManager->clearAllSelections();
        }
        selectionManager->setNavigationRow(m_button.label);
    }
    if (modifiers & Qt::ShiftModifier) {
        return;
    }
    const double w = width();
    const double fraction = std::clamp(w >= 1 ? point.x() / w : point.x(), 0.0, 1.0);
    addClickFeedback(point);
    // One timeline length everywhere: a click seeks within the whole timeline, not the current video.
    if (onSeekRequested) {
        onSeekRequested(Platform::MediaTime::fromSeconds(fraction * timelineSeconds(), 600));
    }
}

void TagWindowTrackRow::addClickFeedback(QPointF point) {
    const auto dirty = [this](QPointF at) { update(QRectF(at.x() - 4, at.y() - 4, 8, 8).toAlignedRect()); };
    if (m_feedbackPoint) {
        dirty(*m_feedbackPoint);
    }
    delete m_feedbackAnimation.data();
    m_feedbackPoint = point;
    m_feedbackOpacity = 1;
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, this, [this, dirty](const QVariant& value) {
        m_feedbackOpacity = value.toDouble();
        if (m_feedbackPoint) {
            dirty(*m_feedbackPoint);
        }
    });
    QObject::connect(animation, &QVariantAnimation::finished, this, [this, dirty] {
        if (m_feedbackPoint) {
            dirty(*m_feedbackPoint);
        }
        m_feedbackPoint.reset();
    });
    m_feedbackAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    dirty(point);
}

void TagWindowTrackRow::clearSelection() {
    if (m_fallbackSelected && *m_fallbackSelected < m_boxes.size()) {
        m_boxes[*m_fallbackSelected].isSelected = false;
        updateBox(*m_fallbackSelected);
    }
    m_fallbackSelected.reset();
}

void TagWindowTrackRow::startPreviewInstance(double startTime, double currentTime) {
    if (m_preview) {
        updatePreviewInstance(currentTime);
        return;
    }
    m_previewAnchor = startTime;
    m_previewCurrent = currentTime;
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.title = m_button.label;
    tag.timestamp = std::min(startTime, currentTime);
    tag.duration = std::abs(currentTime - startTime);
    tag.videoURL = videoURL.value_or(QUrl());
    tag.notes = QStringLiteral("Button: ") + m_button.label;
    tag.sourceButtonId = m_button.id;
    tag.createdAt = tag.modifiedAt = QDateTime::currentDateTimeUtc();
    m_preview.emplace(tag, m_button, true);
    m_preview->setSequenceNumber(int(m_instances.size()) + 1);
    placePreview();
}

void TagWindowTrackRow::placePreview() {
    if (!m_preview || !m_previewAnchor) {
        return;
    }
    const QRect before = m_preview->frame.toAlignedRect();
    const double current = m_previewCurrent.value_or(*m_previewAnchor);
    const double start = std::min(*m_previewAnchor, current);
    const double length = std::abs(current - *m_previewAnchor);
    const double seconds = timelineSeconds();
    const double w = std::max(0, width());
    const double x = seconds > 0 ? start / seconds * w : 0;
    const double previewWidth = seconds > 0 ? std::max(0.0, length / seconds * w) : 0; // no minimum width
    m_preview->frame = QRectF(x, TrackBoxLayout::boxTop(rowHeight), previewWidth, TrackBoxLayout::kBoxHeight);
    update(before.united(m_preview->frame.toAlignedRect()).adjusted(-2, -2, 2, 3));
}

void TagWindowTrackRow::updatePreviewInstance(double currentTime) {
    if (!m_preview || !m_previewAnchor) {
        return;
    }
    m_previewCurrent = currentTime;
    placePreview();
}

void TagWindowTrackRow::stopPreviewInstance() {
    if (!m_preview) {
        return;
    }
    update(m_preview->frame.toAlignedRect().adjusted(-2, -2, 2, 3));
    m_preview.reset();
    m_previewAnchor.reset();
    m_previewCurrent.reset();
    m_previewLabels.clear();
}

void TagWindowTrackRow::updatePreviewLabels(const QStringList& labels) {
    m_previewLabels = labels;
    if (m_preview) {
        m_preview->setLabelSnapshots(labels);
        update(m_preview->frame.toAlignedRect().adjusted(-2, -2, 2, 3));
    }
}

std::optional<TagWindowTrackRow::PreviewSnapshot> TagWindowTrackRow::previewSnapshot() const {
    if (!m_preview || !m_previewAnchor) {
        return std::nullopt;
    }
    return PreviewSnapshot{*m_previewAnchor, m_previewCurrent.value_or(*m_previewAnchor), m_previewLabels};
}

void TagWindowTrackRow::applyTrimPreview(const QUuid& tagId, double start, double end) {
    const auto index = indexOfTag(tagId);
    const double seconds = timelineSeconds();
    if (!index || *index >= m_boxes.size() || seconds <= 0) {
        return;
    }
    const double offset = offsetSeconds(m_instances[*index].videoURL);
    const double w = std::max(0, width());
    const double length = std::max(end - start, VideoTag::kMinimumSpanSeconds);
    InstanceBoxView& box = m_boxes[*index];
    const QRect before = box.frame.toAlignedRect();
    box.frame.setX((offset + start) / seconds * w);
    box.frame.setWidth(std::max(length / seconds * w, TrackBoxLayout::kMinimumSpanWidth));
    update(before.united(box.frame.toAlignedRect()).adjusted(-2, -2, 2, 3));
}

void TagWindowTrackRow::previewShift(const QSet<QUuid>& tagIds, double points) {
    for (size_t j = 0; j < m_boxes.size() && j < m_instances.size(); ++j) {
        const QUuid& id = m_instances[j].id;
        if (!tagIds.contains(id)) {
            continue;
        }
        // Every step shifts from where the box stood when the slide began.
        if (!m_previewBaseLeading.contains(id)) {
            m_previewBaseLeading.insert(id, m_boxes[j].frame.x());
        }
        const QRect before = m_boxes[j].frame.toAlignedRect();
        m_boxes[j].frame.moveLeft(m_previewBaseLeading.value(id) + points);
        update(before.united(m_boxes[j].frame.toAlignedRect()).adjusted(-2, -2, 2, 3));
    }
}

void TagWindowTrackRow::endPreviewShift() {
    for (auto it = m_previewBaseLeading.begin(); it != m_previewBaseLeading.end(); ++it) {
        if (const auto index = indexOfTag(it.key()); index && *index < m_boxes.size()) {
            m_boxes[*index].frame.moveLeft(it.value());
        }
    }
    m_previewBaseLeading.clear();
    update();
}

void TagWindowTrackRow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, m_fill);
    painter.fillRect(QRect(0, height() - 1, width(), 1), TrackLineStyle::rowAreaSeparatorColor());
    painter.setRenderHint(QPainter::Antialiasing);
    {
        TrackBoxRaster boxes(painter);
        // Only the boxes that reach into the dirty rectangle; boxes are in x order, so the walk stops
        // at the first box right of it.
        const auto& spans = m_hitIndex.spans();
        const double left = dirty.left() - 2;
        const double right = dirty.right() + 2;
        for (size_t j = 0; j < spans.size() && j < m_boxes.size(); ++j) {
            if (spans[j].x > right) {
                break;
            }
            if (spans[j].right() >= left) {
                boxes.paint(m_boxes[j]);
            }
        }
        // Boxes moved by a slide or trim preview lie off their indexed place: paint them all.
        if (!m_previewBaseLeading.isEmpty()) {
            for (size_t j = 0; j < m_boxes.size(); ++j) {
                if (m_previewBaseLeading.contains(m_instances[j].id)) {
                    boxes.paint(m_boxes[j]);
                }
            }
        }
        if (m_preview) {
            boxes.paint(*m_preview);
        }
    }
    if (m_feedbackPoint) {
        QColor blue = SystemColors::blue();
        blue.setAlphaF(float(0.3 * m_feedbackOpacity));
        painter.setPen(Qt::NoPen);
        painter.setBrush(blue);
        painter.drawEllipse(QRectF(m_feedbackPoint->x() - 3, m_feedbackPoint->y() - 3, 6, 6));
    }
}
