#include "Tagging/ui/TagOverlayView.h"

#include "Shared/TimeUtilities.h"
#include "Tagging/TagManager.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QToolTip>

#include <cmath>

using Platform::MediaTime;

namespace {
constexpr double kStripStart = 0.1;
constexpr double kStripWidth = 0.8;
constexpr double kStripSeconds = 100.0;
constexpr double kTopInset = 10.0;
constexpr double kRingOutset = 2.0;
constexpr double kRingWidth = 3.0;
constexpr double kRedrawThresholdSeconds = 0.01;
const QString kButtonMarker = QStringLiteral("Button: ");
// Takes the clicks on the markers for the overlay, which itself lets every click through: a mask
// limits drawing as well as input, and the rings drawn around markers near the playhead lie outside
// the markers, which alone take clicks. It lies just above the overlay, with the same geometry, and
// hands it the events it gets.
class MarkerHitArea : public QWidget {
public:
    MarkerHitArea(TagOverlayView* overlay, QWidget* parent)
        : QWidget(parent)
        , m_overlay(overlay) {
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
        setAttribute(Qt::WA_TransparentForMouseEvents); // until there is a marker
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::ToolTip:
            return m_overlay && QCoreApplication::sendEvent(m_overlay, event);
        default:
            return QWidget::event(event);
        }
    }
    void paintEvent(QPaintEvent*) override {}

private:
    QPointer<TagOverlayView> m_overlay;
};

} // namespace

TagOverlayView::TagOverlayView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    syncHitArea();
    updateInputRegion();
}

TagOverlayView::~TagOverlayView() {
    delete m_hitArea.data();
}

void TagOverlayView::setTagManager(TagManager* manager) {
    m_tagManager = manager;
    m_dataObserver.reset();
    if (manager) {
        // Without this the markers would lag behind the store until the next video change, and a
        // click could jump to a tag that was deleted meanwhile.
        auto& center = Platform::NotificationCenter::defaultCenter();
        m_dataObserver = Platform::ObserverToken(
            center, center.addObserver(TagManager::tagDataDidChangeNotification(), manager,
                                       [this](const Platform::Notification&) {
                                           updateVisibleTags();
                                           update();
                                       }));
    }
    updateVisibleTags();
    update();
}

void TagOverlayView::updateCurrentTime(MediaTime time) {
    const double moved = std::fabs(time.seconds() - m_currentTime.seconds());
    if (!(moved > kRedrawThresholdSeconds)) {
        return;
    }
    m_currentTime = time;
    update();
}

void TagOverlayView::updateVideoURL(const std::optional<QUrl>& url) {
    m_videoURL = url;
    updateVisibleTags();
    update();
}

void TagOverlayView::updateVisibleTags() {
    m_visibleTags.clear();
    if (m_videoURL && m_tagManager) {
        for (VideoTag& tag : m_tagManager->tags(*m_videoURL)) {
            if (!tag.notes.contains(kButtonMarker)) {
                m_visibleTags.push_back(std::move(tag));
            }
        }
    }
    updateInputRegion();
}

QRectF TagOverlayView::markerRect(double seconds) const {
    const double w = width();
    const double x = kStripStart * w + (seconds / kStripSeconds) * kStripWidth * w - kMarkerSize / 2;
    // The markers' row hangs 10 points below the top edge.
    return {x, kTopInset, kMarkerSize, kMarkerSize};
}

std::optional<CodableColor> TagOverlayView::categoryColor(const VideoTag& tag) const {
    if (!m_tagManager) {
        return std::nullopt;
    }
    for (const TagCategory& category : m_tagManager->categories()) {
        if (category.id == tag.categoryId) {
            return category.color;
        }
    }
    return std::nullopt;
}

// A tag whose category is gone draws no marker, so it takes no clicks either.
bool TagOverlayView::isDrawn(const VideoTag& tag) const {
    return categoryColor(tag).has_value();
}

std::optional<VideoTag> TagOverlayView::tag(const QPointF& point) const {
    for (const VideoTag& candidate : m_visibleTags) {
        if (isDrawn(candidate) && markerRect(candidate.timestamp).contains(point)) {
            return candidate;
        }
    }
    return std::nullopt;
}

QWidget* TagOverlayView::hitTest(const QPoint& pointInParent) {
    return tag(QPointF(mapFromParent(pointInParent))) ? this : nullptr;
}

// Only the markers take part in input, exactly where tag(at:) finds them: everything else of the
// area the overlay covers, rings included, belongs to the widgets below (an ignored press would go
// to the overlay's parent, never to a sibling under it, so the area that takes clicks is the hit
// area's mask).
void TagOverlayView::updateInputRegion() {
    if (!m_hitArea) {
        return;
    }
    QRegion region;
    for (const VideoTag& visible : m_visibleTags) {
        if (isDrawn(visible)) {
            // The whole pixels whose positions the marker rectangle contains.
            const QRectF marker = markerRect(visible.timestamp);
            region += QRect(
                QPoint(static_cast<int>(std::ceil(marker.left())), static_cast<int>(std::ceil(marker.top()))),
                QPoint(static_cast<int>(std::floor(marker.right())),
                       static_cast<int>(std::floor(marker.bottom()))));
        }
    }
    region &= rect();
    m_hitArea->setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty()) {
        m_hitArea->clearMask();
    } else {
        m_hitArea->setMask(region);
    }
}

// Keeps the hit area a sibling just above the overlay, on its geometry and shown with it; an
// overlay without a parent holds it as a child.
void TagOverlayView::syncHitArea() {
    if (m_syncingHitArea) {
        return;
    }
    m_syncingHitArea = true;
    QWidget* parent = parentWidget() ? parentWidget() : this;
    if (!m_hitArea) {
        m_hitArea = new MarkerHitArea(this, parent);
    } else if (m_hitArea->parentWidget() != parent) {
        m_hitArea->setParent(parent);
    }
    m_hitArea->setGeometry(parent == this ? rect() : geometry());
    if (parent != this) {
        m_hitArea->stackUnder(this);
        stackUnder(m_hitArea);
    }
    m_hitArea->setVisible(!isHidden());
    m_syncingHitArea = false;
}

void TagOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncHitArea();
    updateInputRegion();
}

void TagOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double now = m_currentTime.seconds();
    for (const VideoTag& visible : m_visibleTags) {
        const std::optional<CodableColor> color = categoryColor(visible);
        if (!color) {
            continue;
        }
        const QRectF rect = markerRect(visible.timestamp);
        painter.setBrush(color->toColor());
        painter.setPen(QPen(Qt::white, 1.0));
        painter.drawEllipse(rect);
        if (std::fabs(visible.timestamp - now) < kHighlightWindowSeconds) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Qt::yellow, kRingWidth));
            painter.drawEllipse(rect.adjusted(-kRingOutset, -kRingOutset, kRingOutset, kRingOutset));
        }
    }
}

void TagOverlayView::mousePressEvent(QMouseEvent* event) {
    const std::optional<VideoTag> hit = tag(event->position());
    if (!hit) {
        m_pressedTag.reset();
        event->ignore(); // not ours: let it go on to the widget below
        return;
    }
    m_pressedTag = hit->id;
    event->accept();
}

void TagOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    const std::optional<VideoTag> hit = tag(event->position());
    const bool wasPressed = m_pressedTag.has_value();
    m_pressedTag.reset();
    if (!hit || !wasPressed) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->button() == Qt::LeftButton) {
        if (onTagClicked) {
            onTagClicked(*hit);
        }
    } else if (event->button() == Qt::RightButton && onCreateTagRequested) {
        const double w = width();
        const double seconds =
            ((event->position().x() - kStripStart * w) / (kStripWidth * w)) * kStripSeconds;
        onCreateTagRequested(MediaTime::fromSeconds(seconds));
    }
}

void TagOverlayView::updateTooltips() {
    m_toolTipTagIds.clear();
    for (const VideoTag& visible : m_visibleTags) {
        m_toolTipTagIds.push_back(visible.id);
    }
}

void TagOverlayView::removeAllToolTips() {
    m_toolTipTagIds.clear();
    QToolTip::hideText();
}

QString TagOverlayView::toolTipText(const VideoTag& tag) {
    // Titles and notes come from files: escaped, inside text that is always taken as rich text
    // ("<qt>"), so they show as typed. Without the tag Qt guesses, and shows "&amp;" literally
    // when the text holds no markup.
    QString text = QStringLiteral("<qt>") + tag.title.toHtmlEscaped() + QStringLiteral(" — ") +
                   TimeUtilities::formatTimecode(MediaTime::fromSeconds(tag.timestamp));
    const QString notes = tag.userNotes();
    if (!notes.isEmpty()) {
        text += QStringLiteral("<br>") + notes.toHtmlEscaped();
    }
    return text + QStringLiteral("</qt>");
}

bool TagOverlayView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
        syncHitArea();
        updateInputRegion();
        break;
    default:
        break;
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<VideoTag> hit = tag(help->pos());
        const bool registered = hit && std::find(m_toolTipTagIds.begin(), m_toolTipTagIds.end(), hit->id) !=
                                           m_toolTipTagIds.end();
        if (registered) {
            QToolTip::showText(help->globalPos(), toolTipText(*hit), this,
                               markerRect(hit->timestamp).toAlignedRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}
