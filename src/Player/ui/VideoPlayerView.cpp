/*
 * Builds the video pane's widget tree, fits the picture into the area above the control band, and
 * handles painting, hover, click targets and file drops. Geometry flows one way: a resize or a
 * newly known video size leads to layoutOverlays, which works out one picture rectangle and hands
 * it to the overlays and the picture widget. Until the video's size and transform are both known,
 * that rectangle is the whole area and the drawings are told it is provisional. The constructor
 * also connects the two seek schedulers to the view's single seek routine.
 */
#include "Player/ui/VideoPlayerView.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Platform/Media/Player.h"
#include "Platform/ui/PlayerView.h"
#include "Player/LiveScrubSubstrate.h"
#include "Player/ui/VideoPlayerEmptyStateView.h"
#include "Shared/ZentuFileKind.h"
#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

VideoPlayerView::VideoPlayerView(QWidget* parent)
    : QWidget(parent) {
    // paintEvent can leave pixels untouched (no media loaded, or the part the picture covers), so
    // Qt must not assume that this widget fills its whole area.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);

    // Stacking, bottom to top: picture (added on load, kept lowest), stop frame, drawings, clip note,
    // placeholder, then the owner's control stacks.
    m_annotationOverlay = new AnnotationOverlayView(this);
    m_annotationOverlay->setGeometry(0, 0, width(), std::max(height() - kControlBandHeight, 0));
    m_annotationOverlay->show();
    // Nothing is drawn over a playing video (stop frames aside).
    m_annotationOverlay->isPlayingProvider = [this] { return m_player && m_player->rate() > 0; };

    m_stopFrameOverlay = new StopFrameImageOverlay(this);
    m_stopFrameOverlay->setGeometry(0, 0, 0, 0);
    // A new child starts on top of its siblings, so the stop frame, created after the drawings,
    // has to be moved below them.
    m_stopFrameOverlay->stackUnder(m_annotationOverlay);
    m_stopFrameOverlay->installEventFilter(this); // its still leaving the screen ends its silence

    m_clipNoteView = new QLabel(this);
    // The pixmap is drawn for the screen's scale and may hold more pixels than the label is wide;
    // the label fits it to its own geometry.
    m_clipNoteView->setScaledContents(true);
    m_clipNoteView->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_clipNoteView->hide();

    m_emptyStateView = new VideoPlayerEmptyStateView(this);
    m_emptyStateView->raise();

    setAcceptDrops(true);

    // Both schedulers decide when a seek may start, while issueSeek performs it and reports
    // completion through `done`.
    m_scrubQueue.seek = [this](Platform::MediaTime target, Platform::MediaTime tolerance,
                               std::function<void(bool)> done) {
        return issueSeek(target, tolerance, std::move(done));
    };
    m_scrubQueue.onSettled = [this](Platform::MediaTime reached) { finishScrubSettled(reached); };
    m_backwardGate.seek = [this](Platform::MediaTime target, Platform::MediaTime tolerance,
                                 std::function<void(bool)> done) {
        return issueSeek(target, tolerance, std::move(done));
    };
    // A waiting backward target goes through the gate again instead of straight to issueSeek, so
    // the gate also tracks this follow-up seek.
    m_backwardGate.onServePending = [this](Platform::MediaTime target, Platform::MediaTime tolerance) {
        seekBackwardGated(target, tolerance);
    };
    setUpLiveReview();
}

VideoPlayerView::~VideoPlayerView() {
    // The extra players' callbacks reach into this view: they go first.
    cancelStandbySwap();
    dropScrubSubstrate();
    detachItem();
    removeTimeObserver();
}

// --- geometry ------------------------------------------------------------------------------------

QRectF VideoPlayerView::calculateScaledVideoBounds() const {
    // Qt's y grows downwards: the control band is the bottom 48 pixels, the picture lies above it.
    const QRectF available(0, 0, width(), std::max(height() - kControlBandHeight, 0));
    if (!cachedVideoNaturalSize || !cachedVideoTransform || available.width() <= 0 ||
        available.height() <= 0) {
        return available;
    }
    // mapRect gives the bounding box after rotation: 1920x1080 turned by 90 degrees counts as
    // 1080x1920. Only its size is used, so an offset in the transform does not matter.
    const QRectF shown = cachedVideoTransform->mapRect(QRectF(QPointF(0, 0), *cachedVideoNaturalSize));
    if (shown.height() == 0 || shown.width() == 0) {
        return available;
    }
    const double aspect = std::abs(shown.width() / shown.height());
    QRectF rect;
    // Example: a 1000x648 view leaves 1000x600, ratio 1.67. A 4:3 picture is narrower, so it takes
    // the full height: 800x600 at x = 100. A 16:9 picture is wider, so it takes the full width:
    // 1000x562.5 at y = 18.75.
    if (available.width() / available.height() >= aspect) {
        const double w = aspect * available.height();
        rect = QRectF(available.x() + (available.width() - w) * 0.5, 0, w, available.height());
    } else {
        const double h = available.width() / aspect;
        rect = QRectF(available.x(), (available.height() - h) * 0.5, available.width(), h);
    }
    if (rect.bottom() > available.bottom()) { // only through rounding
        const double h = available.height();
        if (h <= 0) {
            return QRectF(available.x(), available.bottom() - 1, available.width(), 1);
        }
        const double w = aspect * h;
        rect = QRectF(available.x() + (available.width() - w) * 0.5, available.bottom() - h, w, h);
    }
    return rect;
}

void VideoPlayerView::resolveVideoGeometryIfNeeded() {
    if (!cachedVideoNaturalSize || !cachedVideoTransform) {
        // The loaded item knows its upright size (a composition's canvas) once it is ready; nothing
        // opens a file here, on the main thread.
        if (Platform::Media::PlayerItem* item = currentItem()) {
            const QSize size = item->presentationSize();
            if (size.width() > 0 && size.height() > 0) {
                cachedVideoNaturalSize = QSizeF(size);
                // The presentation size is already upright, so the transform is the identity; a
                // rotation here would turn the picture twice. While the item reports no size, both
                // caches stay empty and a later call tries again.
                cachedVideoTransform = QTransform();
            }
        }
    }
    layoutOverlays();
}

void VideoPlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void VideoPlayerView::layoutOverlays() {
    const QRectF picture = calculateScaledVideoBounds();
    const int availableHeight = std::max(height() - kControlBandHeight, 0);
    const QRect above(0, 0, width(), availableHeight);
    m_annotationOverlay->setGeometry(above);
    m_emptyStateView->setGeometry(above);
    // Rounds outwards to whole pixels: y = 18.75 with height 562.5 becomes y = 18 with height 564.
    // The picture widget below is rounded the same way, so a still covers it exactly.
    m_stopFrameOverlay->setGeometry(picture.toAlignedRect());
    layoutClipNote(picture);

    const bool provisional = m_currentVideoURL && (!cachedVideoNaturalSize || !cachedVideoTransform);
    if (provisional) {
        m_annotationOverlay->setVideoRectProvisional(true);
    }
    m_annotationOverlay->setVideoRect(picture); // the overlay starts at the view's top: same coordinates
    if (!provisional) {
        m_annotationOverlay->setVideoRectProvisional(false);
    }
    if (m_playerLayer) {
        m_playerLayer->setGeometry(picture.toAlignedRect());
    }
    layoutLiveOverlays();
}

// --- clip note -----------------------------------------------------------------------------------

void VideoPlayerView::setClipNote(const std::optional<ClipNote>& note) {
    if (note == m_clipNote) {
        return;
    }
    m_clipNote = note;
    layoutClipNote();
}

// Callers without a rectangle at hand get the current picture bounds. The band is drawn anew on
// each call, because its image depends on both picture size and screen scale.
void VideoPlayerView::layoutClipNote(std::optional<QRectF> rect) {
    const QRectF picture = rect.value_or(calculateScaledVideoBounds());
    const double scale =
        window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio() : 2.0;
    std::optional<std::pair<QImage, QRectF>> band;
    if (m_clipNote && clipNoteImageProvider && picture.width() > 1 && picture.height() > 1) {
        band = clipNoteImageProvider(*m_clipNote, picture.size(), std::max(scale, 1.0));
    }
    if (!band) {
        m_clipNoteView->hide();
        return;
    }
    if (!m_clipNoteViewInserted) {
        m_clipNoteViewInserted = true;
        m_clipNoteView->stackUnder(m_emptyStateView); // directly above the drawings
    }
    m_clipNoteView->setPixmap(QPixmap::fromImage(band->first));
    // The band's place is relative to the picture, so it is shifted by the picture's corner: a
    // band at y = 500 in a picture starting at y = 18.75 lands at 518.75.
    m_clipNoteView->setGeometry(band->second.translated(picture.topLeft()).toAlignedRect());
    m_clipNoteView->show();
}

bool VideoPlayerView::event(QEvent* event) {
    // Another screen may have another pixel ratio without any resize, so the note must be redrawn
    // for it.
    if (event->type() == QEvent::ScreenChangeInternal) {
        layoutClipNote();
    }
    return QWidget::event(event);
}

// --- interactive overlays ------------------------------------------------------------------------

void VideoPlayerView::registerPrioritizedInteractiveOverlay(QWidget* overlay) {
    // Removing an earlier entry first means that registering an overlay again moves it to the end,
    // the highest priority, without a duplicate.
    m_prioritizedOverlays.removeIf([overlay](const QPointer<QWidget>& entry) { return entry == overlay; });
    m_prioritizedOverlays.append(overlay);
    // Qt hands a click to the topmost child: keep the latest registered on top.
    if (overlay && overlay->parentWidget() == this) {
        overlay->raise();
    }
}

QWidget* VideoPlayerView::hitTest(const QPoint& point) const {
    for (auto it = m_prioritizedOverlays.crbegin(); it != m_prioritizedOverlays.crend(); ++it) {
        QWidget* overlay = *it;
        // Entries of deleted overlays have become null and are passed over. isHidden is true only
        // for an overlay hidden itself, not for one whose window is not shown yet.
        if (!overlay || overlay->isHidden()) {
            continue;
        }
        // mapFrom requires this view to be an ancestor of the overlay.
        const QPoint local = overlay->mapFrom(this, point);
        if (!overlay->rect().contains(local)) {
            continue;
        }
        QWidget* child = overlay->childAt(local);
        return child ? child : overlay;
    }
    return childAt(point);
}

// --- drawing and hover ---------------------------------------------------------------------------

void VideoPlayerView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (playerState.isMediaLoaded) {
        // Every new frame repaints the picture's area of this view too: leave out what the picture
        // covers, or each frame would be filled twice on the main thread.
        QRegion background = event->region();
        // The background is left out only once the picture widget can show this very player;
        // before that, the surface colour has to fill the area.
        if (m_playerLayer && m_player && m_playerLayer->isReadyForDisplay(m_player.get())) {
            // videoRect is in the picture widget's coordinates, hence the shift by its position.
            background -= m_playerLayer->videoRect().translated(m_playerLayer->pos());
        }
        painter.setClipRegion(background);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(event->rect(), AppColors::surface());
        // Without this, the drop frame below would be cut off where the picture was excluded.
        painter.setClipping(false);
    }
    if (m_dropHighlighted) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(QPen(SystemColors::blue(), 2));
        painter.setBrush(Qt::NoBrush);
        // A 2-pixel pen is centred on its line, so the inset of 1 keeps the whole stroke inside
        // the widget.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void VideoPlayerView::enterEvent(QEnterEvent* event) {
    playerState.isHovered = true;
    QWidget::enterEvent(event);
}

void VideoPlayerView::leaveEvent(QEvent* event) {
    playerState.isHovered = false;
    QWidget::leaveEvent(event);
}

// --- file drop -----------------------------------------------------------------------------------

void VideoPlayerView::dragEnterEvent(QDragEnterEvent* event) {
    if (ZentuFileKind::acceptableURLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    m_dropHighlighted = true;
    update();
    // Asks for a copy, so the drag's source does not treat its files as moved away.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VideoPlayerView::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dropHighlighted = false;
    update();
    QWidget::dragLeaveEvent(event);
}

void VideoPlayerView::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the highlight has to be cleared here too.
    m_dropHighlighted = false;
    update();
    const QList<QUrl> urls = ZentuFileKind::acceptableURLs(event->mimeData());
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (onFilesDropped) {
        onFilesDropped(urls);
        return;
    }
    // Without an owner's router the first video plays here; other kinds of files are left alone.
    for (const QUrl& url : urls) {
        // Given a file of another kind and then two videos, the first video loads and the second
        // is ignored.
        if (ZentuFileKind::kind(url) == ZentuFileKind::Kind::video) {
            loadVideo(url);
            return;
        }
    }
}
