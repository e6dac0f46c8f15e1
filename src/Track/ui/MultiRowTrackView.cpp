/*
 * Builds the timeline pane from child widgets, wires them together and lays them out, and handles
 * key presses and the restyling of selected boxes. Children report through callbacks: the
 * playhead's seeks and scrubs go on to the owner, ruler presses go to the playhead, and label
 * clicks and drags go to this view's handlers. The selection manager pulls row order, source keys
 * and global times from providers that read the view's current state, and calls back when boxes
 * and labels need restyling. Time-to-pixel mapping follows from width, divider position, zoom,
 * duration and scroll, gathered by geometry(). Offsets per video come from a cache that must be
 * dropped when the video, sources or length change.
 */
#include "Track/ui/MultiRowTrackView.h"

#include "Controls/ui/ColumnDividerView.h"
#include "Controls/ui/MultiSelectLabelPopover.h"
#include "Platform/KeyCodes.h"
#include "Tagging/TagManager.h"
#include "Track/TrackSelectionExporter.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/FrozenTagColumnView.h"
#include "Track/ui/ProfessionalPlayhead.h"
#include "Track/ui/ProfessionalTrackHeader.h"
#include "Track/ui/TagWindowTrackRow.h"
#include "Track/ui/TrackLineStyle.h"
#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

// The rows' document view, rows laid out from the top; the surface grey between them. Opaque, so
// the backdrop behind it is never painted where it would be covered.
class TrackContentView : public QWidget {
public:
    // With this attribute Qt does not erase the widget before painting, so paintEvent must keep
    // filling the whole exposed rectangle or stale pixels stay visible.
    TrackContentView() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), AppColors::surface());
    }
};

// The rows' scroll area: behind the document, each row continues as a band of its colour with its
// hairline across the whole visible width, wherever the document does not cover the viewport.
class TrackBackdropScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Row rectangles in content coordinates with their fill colours. It is called on each paint,
    // so a change of rows needs a repaint but no new provider.
    std::function<std::vector<std::pair<QRect, QColor>>()> stripesProvider;

protected:
    // A scroll area receives its viewport's paint events here, so the painter opens on the
    // viewport and the event's rectangle is in viewport coordinates.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(viewport());
        painter.fillRect(event->rect(), AppColors::surface());
        if (!stripesProvider || !widget()) {
            return;
        }
        const QColor hairline = TrackLineStyle::rowAreaSeparatorColor();
        for (const auto& [rect, color] : stripesProvider()) {
            // The content's position is negative once scrolled: at 120 px down, a stripe at y 150
            // lands at 30. Only y and height are used after this, so the band spans the viewport
            // whatever the stripe's own width is.
            const QRect inViewport = rect.translated(widget()->pos());
            const QRect band(0, inViewport.y(), viewport()->width(), inViewport.height());
            if (!band.intersects(event->rect())) {
                continue;
            }
            painter.fillRect(band, color);
            // QRect::bottom() is y + height - 1, so the hairline covers the band's own last pixel
            // row: a band at y 30, 40 high, has it at 69.
            painter.fillRect(QRect(band.x(), band.bottom(), band.width(), 1), hairline);
        }
    }
};

} // namespace

MultiRowTrackView::MultiRowTrackView(QWidget* parent)
    : QWidget(parent) {
    // keyPressEvent needs the keyboard focus, which a click on the view gives it.
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(100);
    QObject::connect(&m_refreshTimer, &QTimer::timeout, this, [this] { performOptimizedRefresh(); });
    // Comes before the application-wide filter below, so that filter delivers no event to a view
    // whose subviews do not exist yet.
    setupUI();
    qApp->installEventFilter(this); // modifier keys change the cursor zones wherever the focus is
}

MultiRowTrackView::~MultiRowTrackView() {
    // The selection model's providers point at this view; drop them before the members go.
    if (m_selectionManager) {
        // The QPointer guards inside these lambdas do not cover this moment: a QPointer turns null
        // only in the QObject destructor, after this class's members are already destroyed.
        m_selectionManager->rowOrderProvider = nullptr;
        m_selectionManager->timelineSourceKeysProvider = nullptr;
        m_selectionManager->globalTimeProvider = nullptr;
        m_selectionManager->onSelectionChanged = nullptr;
        m_selectionManager->onEditableStateChanged = nullptr;
        m_selectionManager->onExportRequested = nullptr;
    }
}

void MultiRowTrackView::setupUI() {
    auto* scrollArea = new TrackBackdropScrollArea(this);
    m_scrollArea = scrollArea;
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content's width is set by this view from the zoom; a resizable scroll area would stretch
    // the content to the viewport instead.
    m_scrollArea->setWidgetResizable(false);
    m_content = new TrackContentView();
    m_content->setMouseTracking(true);
    m_content->resize(0, 0);
    // The scroll area takes ownership of the content, which was created without a parent.
    m_scrollArea->setWidget(m_content);
    m_content->installEventFilter(this);
    QObject::connect(m_scrollArea->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                     [this] { scrollViewDidScroll(); });
    QObject::connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
                     [this] { scrollViewDidScroll(); });

    QPointer<MultiRowTrackView> weakSelf(this);
    scrollArea->stripesProvider = [weakSelf] {
        return weakSelf ? weakSelf->currentRowStripes() : std::vector<std::pair<QRect, QColor>>{};
    };
    m_header = new ProfessionalTrackHeader(this);
    m_labelColumn = new FrozenTagColumnView(this);
    m_labelColumn->forwardScrollTarget = m_scrollArea->viewport();
    m_labelColumn->onLabelClicked = [weakSelf](int row, Qt::KeyboardModifiers modifiers) {
        if (weakSelf) {
            weakSelf->handleRowLabelSelection(row, modifiers);
        }
    };
    m_labelColumn->onLabelDoubleClicked = [weakSelf](int row) {
        if (weakSelf) {
            weakSelf->beginInlineRename(row);
        }
    };
    m_labelColumn->onLabelRightClicked = [weakSelf](int row, QPoint globalPosition) {
        if (weakSelf) {
            if (QMenu* menu = weakSelf->makeRowLabelMenu(row)) {
                // popup() returns at once, so this callback ends while the menu is still open.
                menu->popup(globalPosition);
            }
        }
    };
    m_labelColumn->onDragStarted = [weakSelf](QPointF point) {
        if (weakSelf) {
            weakSelf->handleFrozenColumnDragStart(point);
        }
    };
    m_labelColumn->onDragMoved = [weakSelf](QPointF point) {
        if (weakSelf) {
            weakSelf->handleFrozenColumnDragMove(point);
        }
    };
    m_labelColumn->onDragEnded = [weakSelf](QPointF point) {
        if (weakSelf) {
            weakSelf->handleFrozenColumnDragEnd(point);
        }
    };
    m_labelColumn->onDragCancelled = [weakSelf] {
        if (weakSelf) {
            weakSelf->handleFrozenColumnDragCancel();
        }
    };
    m_separator = TrackLineStyle::createUniversalSeparator(this);
    m_separatorOverlay = TrackLineStyle::createRowAreaSeparator(this);
    m_playhead = new ProfessionalPlayhead(this);
    m_divider = new ColumnDividerView(this);
    QPointer<MultiRowTrackView> self(this);
    m_divider->onWidthChanged = [self](double width) {
        if (self) {
            self->updateColumnWidth(width);
        }
    };
    setupPlayheadCallbacks();
    // From here on the selection manager exists; setTagManager and the styling methods use it
    // without a null check.
    setupSelectionManager();
    placeSubviews();
}

void MultiRowTrackView::setupPlayheadCallbacks() {
    QPointer<MultiRowTrackView> self(this);
    // The owner's callback is looked up when the playhead reports, not captured here, so the owner
    // may set or replace it after construction.
    m_playhead->onSeekRequested = [self](MediaTime time) {
        if (self && self->onSeekRequested) {
            self->onSeekRequested(time);
        }
    };
    m_playhead->onDragStarted = [self] {
        if (self && self->onScrubGestureActive) {
            self->onScrubGestureActive(true);
        }
    };
    m_playhead->onDragEnded = [self] {
        if (self && self->onScrubGestureActive) {
            self->onScrubGestureActive(false);
        }
    };
    // Presses on the ruler move the playhead.
    m_header->onPressed = [self](double x) {
        // The ruler starts at x 0 of this view, so its x equals the view's x and is passed on
        // unchanged.
        if (self) {
            self->m_playhead->beginDrag(x);
        }
    };
    m_header->onDragged = [self](double x) {
        if (self) {
            self->m_playhead->continueDrag(x);
        }
    };
    m_header->onReleased = [self] {
        if (self) {
            self->m_playhead->endDrag();
        }
    };
}

void MultiRowTrackView::setupSelectionManager() {
    // This runs in the constructor, before setTagManager can be called, so the manager starts with
    // a null store and gets the real one there.
    m_selectionManager = std::make_unique<TrackSelectionManager>(m_tagManager.data());
    QPointer<MultiRowTrackView> self(this);
    m_selectionManager->rowOrderProvider = [self] {
        QStringList labels;
        if (self) {
            for (const CustomTagButton& button : self->m_activeButtons) {
                labels << button.label;
            }
        }
        return labels;
    };
    m_selectionManager->timelineSourceKeysProvider = [self] {
        // The multi-source test comes before m_sourceGroup is dereferenced, since the group is
        // optional. With a single source the list is empty.
        if (self && self->sources().isMultiSource()) {
            return self->m_sourceGroup->orderedKeys();
        }
        return QStringList();
    };
    m_selectionManager->globalTimeProvider = [self](const VideoTag& tag) {
        return self ? self->globalTime(tag) : tag.timestamp;
    };
    m_selectionManager->onSelectionChanged = [self](const std::vector<VideoTag>& tags) {
        if (self) {
            self->handleSelectionChanged(tags);
        }
    };
    m_selectionManager->onExportRequested = [self](const std::vector<VideoTag>& tags) {
        if (self) {
            self->handleExportRequest(tags);
        }
    };
    // The reported tag is ignored, because the restyling reads the editable id from the manager
    // itself.
    m_selectionManager->onEditableStateChanged = [self](const std::optional<VideoTag>&) {
        if (self) {
            self->updateSelectionVisualFeedback();
        }
    };
}

// Existing rows and the selection manager hold their own pointers to the store and are updated
// with it. No row is rebuilt here.
void MultiRowTrackView::setTagManager(TagManager* tagManager) {
    m_tagManager = tagManager;
    m_selectionManager->tagManager = tagManager;
    for (TagWindowTrackRow* row : m_rows) {
        row->tagManager = tagManager;
    }
}

TimelineSources MultiRowTrackView::sources() const {
    TimelineSources result;
    result.videoURL = m_videoURL;
    result.sourceGroup = m_sourceGroup;
    result.duration = m_duration.seconds();
    return result;
}

// Reading sources() copies the source group, so the offsets are made once and kept. Code that
// changes m_videoURL, m_sourceGroup or m_duration must call sourcesChanged(), or globalTime()
// keeps answering with old offsets. The returned reference does not survive that reset.
TimelineSourceCache& MultiRowTrackView::sourceCache() const {
    if (!m_sourceCache) {
        m_sourceCache.emplace(sources());
    }
    return *m_sourceCache;
}

double MultiRowTrackView::labelColumnWidth() const {
    // The default width serves calls that arrive while setupUI has not made the divider yet.
    return m_divider ? m_divider->columnWidth() : ColumnDividerView::kDefaultWidth;
}

TimelineGeometry MultiRowTrackView::geometry() const {
    TimelineGeometry g;
    g.viewWidth = width();
    g.labelColumnWidth = labelColumnWidth();
    g.zoomLevel = m_zoomLevel;
    g.duration = timelineDuration().seconds();
    g.scrollX = scrollX();
    return g;
}

double MultiRowTrackView::scrollX() const {
    return m_scrollArea ? m_scrollArea->horizontalScrollBar()->value() : 0;
}

// Rounds to a whole pixel, and the scroll bar clamps to its current range, so the content must
// have its new size first. A changed value also runs scrollViewDidScroll.
void MultiRowTrackView::setScrollX(double x) {
    m_scrollArea->horizontalScrollBar()->setValue(int(std::lround(x)));
}

// Takes in both the column and the scroll position: with a 150 px column and 300 px scrolled, view
// x 200 becomes content x 350.
QPointF MultiRowTrackView::contentPoint(QPointF viewPoint) const {
    return m_content->mapFrom(this, viewPoint);
}

void MultiRowTrackView::placeSubviews() {
    const int w = width();
    const int h = height();
    const int column = int(std::lround(labelColumnWidth()));
    const int ruler = ProfessionalTrackHeader::headerHeight;
    const int rowsHeight = int(TimelineGeometry::contentHeight(int(m_activeButtons.size())));
    m_header->setGeometry(0, 0, w, ruler);
    m_header->setTimerColumnWidth(column);
    m_labelColumn->setGeometry(0, ruler, column, std::max(0, h - ruler));
    m_scrollArea->setGeometry(column, ruler, std::max(0, w - column), std::max(0, h - ruler));
    // With no rows the separator spans only the ruler; the overlay ends under the last row.
    m_separator->setGeometry(column, ruler, 1, m_activeButtons.empty() ? 0 : std::max(0, h - ruler));
    m_separatorOverlay->setGeometry(column, ruler, 1, rowsHeight);
    // The divider's 8 px strip straddles the column edge: for a column of 150 it starts at 146.
    m_divider->setFrame(QRect(column - 4, 0, 8, h));
    m_playhead->setLeftColumnWidth(column);
    m_playhead->setTrackWidth(w - column);
    m_playhead->setSpanHeight(h);
    // Raised in this order, the divider ends up above the playhead and gets the mouse where the
    // two overlap.
    m_playhead->raise();
    m_divider->raise();
}

void MultiRowTrackView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double maxZoom = dynamicMaxZoom();
    // Changes of half a zoom step or less are not reported. The last value starts at 0, so the
    // first resize reports any larger maximum.
    if (std::abs(maxZoom - m_lastReportedMaxZoom) > 0.5) {
        m_lastReportedMaxZoom = maxZoom;
        if (onDynamicMaxZoomChanged) {
            onDynamicMaxZoomChanged(maxZoom);
        }
    }
    // Keep the scroll fraction across the width change, then the rows' boxes follow the new width.
    const double oldWidth = m_content->width();
    const TimelineGeometry g = geometry();
    const double newWidth = std::max(0.0, g.contentWidth());
    // Copied before the layout below, which can move the scroll bars and so run
    // scrollViewDidScroll.
    const double fraction = m_scrollOffset;
    placeSubviews();
    m_content->resize(int(std::lround(newWidth)), m_content->height());
    for (TagWindowTrackRow* row : m_rows) {
        row->resize(m_content->width(), row->height());
    }
    // Runs after the content was resized, because the scroll bar would otherwise clamp to the old
    // range. A fraction of 0.5 that stood at 300 of 600 goes to 400 when the range grows to 800.
    if (m_zoomLevel > 1 && oldWidth > 0 && std::abs(newWidth - oldWidth) > 0.5) {
        setScrollX(g.scrollRange() * fraction);
    }
    m_lastLaidOutContentWidth = newWidth;
}

void MultiRowTrackView::keyPressEvent(QKeyEvent* event) {
    // Tested before the duration and key code checks, which could return first. The press is
    // dropped along with the trim, so the button still held down no longer belongs to a gesture.
    if (event->key() == Qt::Key_Escape && m_trim) {
        cancelTrim();
        m_press.reset();
        return;
    }
    const double length = timelineDuration().seconds();
    const auto code = Platform::KeyCodes::macKeyCode(event->key(), event->modifiers());
    // Written as a negation so that a NaN length is refused too. Passing the event to QWidget
    // leaves it ignored, and it can travel on to the parent.
    if (!(length > 0) || !code) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Seconds to move, one or ten with Shift. At 4 s, Shift and Left gives -6, which the clamp
    // below turns into 0; in a 60 s timeline, Shift and Right at 58 stops at 60.
    double step = 0;
    switch (*code) {
    case Platform::KeyCodes::kLeftArrow:
        step = shift ? -10 : -1;
        break;
    case Platform::KeyCodes::kRightArrow:
        step = shift ? 10 : 1;
        break;
    case Platform::KeyCodes::kDownArrow:
        seekToNextTag(true);
        return;
    case Platform::KeyCodes::kUpArrow:
        seekToNextTag(false);
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Clamped to the whole timeline, which on a multi-source project is longer than the current video.
    const double target = std::max(0.0, std::min(m_currentTime.seconds() + step, length));
    // m_currentTime is not touched here; the new time comes back from the owner through
    // updateCurrentTime.
    if (onSeekRequested) {
        onSeekRequested(MediaTime::fromSeconds(target, 600));
    }
}

// Collects the starts of the tags in all rows on the global timeline, so the jump crosses rows and
// videos.
void MultiRowTrackView::seekToNextTag(bool forward) {
    std::vector<double> times;
    for (const TagWindowTrackRow* row : m_rows) {
        for (const VideoTag& tag : row->buttonInstances()) {
            times.push_back(globalTime(tag));
        }
    }
    std::sort(times.begin(), times.end());
    const double now = m_currentTime.seconds();
    // With no tag further in the asked direction the target stays at the current time, and that
    // seek is still sent.
    double target = now;
    if (forward) {
        // Both searches skip tags that start exactly now, or repeated presses would stay put. With
        // starts 2, 5, 5, 9 and the time at 5, forward finds 9 and backward finds 2.
        const auto it = std::upper_bound(times.begin(), times.end(), now);
        if (it != times.end()) {
            target = *it;
        }
    } else {
        const auto it = std::lower_bound(times.begin(), times.end(), now);
        if (it != times.begin()) {
            target = *std::prev(it);
        }
    }
    if (onSeekRequested) {
        onSeekRequested(MediaTime::fromSeconds(target, 600));
    }
}

void MultiRowTrackView::updateSelectionVisualFeedback() {
    const QSet<QString>& rowLabels = m_selectionManager->getSelectedRowLabels();
    const std::optional<QUuid>& editable = m_selectionManager->editableTagId();
    for (TagWindowTrackRow* row : m_rows) {
        row->setRowSelected(rowLabels.contains(row->button().label));
        auto& boxes = row->instanceViews();
        for (size_t j = 0; j < boxes.size(); ++j) {
            const VideoTag& tag = boxes[j].getTag();
            const bool selected = m_selectionManager->isTagSelected(tag);
            const bool isEditable = editable && *editable == tag.id;
            // Only boxes whose state differs are written and updated, so a selection change does
            // not touch the rest of a long timeline.
            if (boxes[j].isSelected != selected || boxes[j].isEditable != isEditable) {
                boxes[j].isSelected = selected;
                boxes[j].isEditable = isEditable;
                row->updateBox(j);
            }
        }
    }
    for (int i = 0; i < int(m_labels.size()); ++i) {
        applyLabelStyling(i);
    }
}

void MultiRowTrackView::applyLabelStyling(int index) {
    // Labels and buttons are parallel lists matched by index; an index missing from either one is
    // ignored.
    if (index < 0 || index >= int(m_labels.size()) || index >= int(m_activeButtons.size())) {
        return;
    }
    const CustomTagButton& button = m_activeButtons[size_t(index)];
    m_labels[size_t(index)]->applyStyling(button, m_selectionManager->isRowSelected(button.label));
}
