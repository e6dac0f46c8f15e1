#include "Track/ui/TrackRowView.h"

#include "Tagging/TagManager.h"
#include "Track/CategoryRowLayout.h"
#include "Utilities/ColorShades.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

TrackRowView::TrackRowView(const TagCategory& category, Platform::MediaTime duration, double zoomLevel,
                           double leftColumnWidth, QWidget* parent)
    : QWidget(parent)
    , m_category(category)
    , m_duration(duration)
    , m_zoomLevel(zoomLevel)
    , m_leftColumnWidth(leftColumnWidth)
    , m_label(new QLabel(this))
    , m_container(new QWidget(this)) {
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(category.name);
    m_container->installEventFilter(this);
}

void TrackRowView::reloadTags() {
    std::vector<VideoTag> tags;
    if (tagManager && videoURL) {
        for (const VideoTag& tag : tagManager->tags(*videoURL)) {
            if (tag.categoryId == m_category.id) {
                tags.push_back(tag);
            }
        }
    }
    setTags(std::move(tags));
}

void TrackRowView::setTags(std::vector<VideoTag> tags) {
    m_tags = std::move(tags);
    m_frames.clear();
    repositionTagViews();
}

void TrackRowView::repositionTagViews() {
    std::vector<CategoryRowLayout::Marker> markers;
    for (const VideoTag& tag : m_tags) {
        markers.push_back({tag.timestamp, tag.duration});
    }
    // Without a length or a width the markers stay where they were.
    if (auto frames = CategoryRowLayout::frames(markers, m_duration.seconds(), m_container->size())) {
        m_frames = std::move(*frames);
    }
    m_container->update();
}

std::optional<VideoTag> TrackRowView::tagAtPosition(QPointF point) const {
    for (size_t i = 0; i < m_frames.size() && i < m_tags.size(); ++i) {
        if (m_frames[i].contains(point)) {
            return m_tags[i];
        }
    }
    return std::nullopt;
}

Platform::MediaTime TrackRowView::timeAt(double x) const {
    return Platform::MediaTime::fromSeconds(
        CategoryRowLayout::time(x, m_container->width(), m_duration.seconds()), 600);
}

void TrackRowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_label->setGeometry(0, 0, int(m_leftColumnWidth), height());
    m_container->setGeometry(int(m_leftColumnWidth), 0, std::max(0, width() - int(m_leftColumnWidth)),
                             height());
    repositionTagViews();
}

bool TrackRowView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_container) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Paint) {
        QPainter painter(m_container);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = ColorShades::designedDeeper(m_category.color.toColor(), 0.58);
        for (const QRectF& frame : m_frames) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(frame, 3, 3);
        }
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF point = mouse->position();
        if (mouse->button() == Qt::RightButton) {
            if (onCreateTagRequested) {
                onCreateTagRequested(timeAt(point.x())); // no hit test: a marker too asks for a new tag
            }
        } else if (mouse->button() == Qt::LeftButton) {
            if (const auto tag = tagAtPosition(point)) {
                if (onTagClicked) {
                    onTagClicked(*tag);
                }
            } else if (onSeekRequested) {
                onSeekRequested(timeAt(point.x()));
            }
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
