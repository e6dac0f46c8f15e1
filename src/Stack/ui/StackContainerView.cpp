/*
 * Builds and runs the stack editor pane: an edit bar and a ruler on top, a fixed column of row
 * labels on the left and a scrolling document of rows beside it. The parts are created once in
 * setup and placed by layoutParts, while reloadRows replaces the rows and labels from a Stack.
 * Vertical scrolling flows one way, from the scroll bar to the label column. An application-wide
 * event filter sees presses and pinches before their targets and decides which of them the
 * container takes. User actions and layout changes leave through callbacks that the owner sets,
 * each checked before it is called.
 */
#include "Stack/ui/StackContainerView.h"

#include "Controls/ui/ColumnDividerView.h"
#include "Controls/ui/DynamicSlider.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/EditBarSearchField.h"
#include "Controls/ui/EditBarView.h"
#include "Stack/ui/FlippedFrozenColumn.h"
#include "Stack/ui/StackBackdropClipView.h"
#include "Stack/ui/StackEditBarView.h"
#include "Stack/ui/StackEmptyStateView.h"
#include "Stack/ui/StackRowLabelField.h"
#include "Stack/ui/StackRowView.h"
#include "Track/TrackStackTransfer.h"
#include "Track/ui/TimelineRulerView.h"
#include "Track/ui/TrackLineStyle.h"
#include "Utilities/AppColors.h"
#include "Utilities/ui/TrackRowStyling.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <cmath>

namespace {
// Rows, labels, separators and both content heights are computed from this one value; a different
// height in one place would shift the labels against their rows.
constexpr int containerRowHeight = StackRowView::kRowHeight;
} // namespace

StackContainerView::StackContainerView(QWidget* parent)
    : QWidget(parent) {
    setup();
}

StackContainerView::~StackContainerView() {
    // Comes first, so that no event of a widget being taken down runs through eventFilter once the
    // members it reads are gone.
    qApp->removeEventFilter(this);
    // The parts go after this body has run; whatever they report while being taken down must not
    // reach the half-destroyed container.
    m_frozenLabelColumn->onDragCancelled = nullptr;
    m_columnDivider->onWidthChanged = nullptr;
    m_scrollView->stripesProvider = nullptr;
    // This connection's lambda uses this without a guard. Qt would cut it only in the QObject
    // destructor, after the QWidget destructor has deleted the scroll bar, so it is cut by hand
    // here.
    QObject::disconnect(m_scrollView->verticalScrollBar(), nullptr, this, nullptr);
}

// Creation order matters twice: siblings stack in the order they are created and raised, and
// layoutParts at the end uses the parts without null checks, so all of them must exist by then.
void StackContainerView::setup() {
    // Qt then no longer erases the background, which obliges paintEvent to fill the whole exposed
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true); // only the timeline's transfer type is taken, see dragEnterEvent

    m_editBar = new StackEditBarView(this);
    m_timelineRuler = new TimelineRulerView(this);
    m_timelineRuler->leftColumnWidth = defaultLabelWidth;
    m_timelineRuler->update();

    setupFrozenLabelColumn();
    m_frozenColumnSeparator = TrackLineStyle::createUniversalSeparator(this);
    m_frozenColumnSeparatorOverlay = TrackLineStyle::createRowAreaSeparator(this);
    setupScrollView();
    // Possible only here, because the scroll area does not exist until setupScrollView has run.
    m_frozenLabelColumn->forwardScrollTarget = m_scrollView;
    // In front of the scroll area.
    m_frozenColumnSeparator->raise();
    m_frozenColumnSeparatorOverlay->raise();

    m_emptyState = new StackEmptyStateView(this);
    m_emptyState->raise();
    // Hidden until the owner shows them.
    m_editBar->hide();
    m_timelineRuler->hide();

    m_columnDivider = new ColumnDividerView(this);
    // The callback is stored in another object, so it holds a guarded pointer and does nothing if
    // it is called after the container is gone.
    QPointer<StackContainerView> self(this);
    m_columnDivider->onWidthChanged = [self](double width) {
        if (self) {
            self->updateColumnWidth(width);
        }
    };
    // Its grab strip overlaps the label column and the scroll area, and the topmost sibling gets
    // the mouse, so the divider has to lie above both.
    m_columnDivider->raise();
    // Read before layoutParts, which derives the x position of both columns from it.
    m_labelColumnWidth = m_columnDivider->columnWidth();

    // Presses anywhere in the pane are routed first (see routesPressToContainer), and a pinch
    // anywhere over it zooms: both need the events of every descendant, which only an application
    // filter sees without tracking each child the controller adds.
    qApp->installEventFilter(this);
    layoutParts();
}

// Clicks and the start of a drag go through the container's own handlers first; later drag moves
// and the drop are passed straight to the owner with the point unchanged.
void StackContainerView::setupFrozenLabelColumn() {
    m_frozenLabelColumn = new FlippedFrozenColumn(this);
    QPointer<StackContainerView> self(this);
    m_frozenLabelColumn->onClicked = [self](QPointF point, Qt::KeyboardModifiers modifiers) {
        if (self) {
            self->handleFrozenColumnClick(point, modifiers);
        }
    };
    m_frozenLabelColumn->onDoubleClicked = [self](QPointF point) {
        if (self) {
            self->handleFrozenColumnDoubleClick(point);
        }
    };
    m_frozenLabelColumn->onRightClicked = [self](QPointF point) {
        if (self) {
            self->handleFrozenColumnRightClick(point);
        }
    };
    m_frozenLabelColumn->onDragStarted = [self](QPointF point) {
        if (self) {
            self->handleFrozenColumnDragStart(point);
        }
    };
    m_frozenLabelColumn->onDragMoved = [self](QPointF point) {
        if (self && self->onRowDragMoved) {
            self->onRowDragMoved(point);
        }
    };
    m_frozenLabelColumn->onDragEnded = [self](QPointF point) {
        if (self && self->onRowDragEnded) {
            self->onRowDragEnded(point);
        }
    };
    m_frozenLabelColumn->onDragCancelled = [self] {
        if (!self) {
            return;
        }
        // Done before the owner is told, and also when no cancel callback is set, so the feedback
        // cannot outlive the drag.
        self->removeRowDragFeedback();
        if (self->onRowDragCancelled) {
            self->onRowDragCancelled();
        }
    };
}

void StackContainerView::setupScrollView() {
    m_scrollView = new StackBackdropClipView(this);
    // A plain widget without a layout: its size and the place of each row are set by hand in
    // layoutDocument.
    m_documentView = new QWidget;
    m_scrollView->setWidget(m_documentView);
    // The backdrop shows through wherever no row paints.
    m_documentView->setAutoFillBackground(false);
    QPointer<StackContainerView> self(this);
    m_scrollView->stripesProvider = [self] {
        return self ? self->currentRowStripes() : std::vector<std::pair<QRect, QColor>>{};
    };
    QObject::connect(m_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this,
                     [this] { scrollViewDidScroll(); });
    layoutDocument();
}

// --- geometry ------------------------------------------------------------------------------------

double StackContainerView::labelColumnWidth() const {
    return m_labelColumnWidth;
}

// Fractional widths are kept as given and rounded only for the layout: 1200.5 is stored as is and
// laid out 1201 wide.
void StackContainerView::setDocumentWidth(double width) {
    m_documentWidth = width;
    layoutDocument();
}

// Must run after each change of the row list or the width, since nothing else sizes the document.
// The position in m_orderedRowViews decides the place: row i starts at i times the row height.
void StackContainerView::layoutDocument() {
    const int width = int(std::lround(m_documentWidth));
    const std::vector<StackRowView*>& rows = m_orderedRowViews;
    m_documentView->resize(width, int(rows.size()) * containerRowHeight);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i]->setGeometry(0, int(i) * containerRowHeight, width, containerRowHeight);
    }
}

void StackContainerView::layoutParts() {
    m_layingOutParts = true;
    const int w = width();
    const int h = height();
    // Hidden bars keep their room, so the rows do not jump when the owner shows them.
    const int rulerTop = EditBarView::kBarHeight;
    const int rowsTop = rulerTop + TimelineRulerView::rulerHeight;
    const int column = int(std::lround(m_labelColumnWidth));
    // A pane shorter than the two bars gives the rows a height of 0 instead of a negative one.
    const int rowsHeight = std::max(0, h - rowsTop);
    m_editBar->setGeometry(0, 0, w, EditBarView::kBarHeight);
    m_timelineRuler->setGeometry(0, rulerTop, w, TimelineRulerView::rulerHeight);
    m_frozenLabelColumn->setGeometry(0, rowsTop, column, rowsHeight);
    m_frozenColumnSeparator->setGeometry(column, rowsTop, 1, rowsHeight);
    // Unlike the separator above, this one ends with the last row; reloadRows stores its height so
    // that a resize can apply it again.
    m_frozenColumnSeparatorOverlay->setGeometry(column, rowsTop, 1, m_overlayHeight);
    m_scrollView->setGeometry(column, rowsTop, std::max(0, w - column), rowsHeight);
    m_emptyState->setGeometry(0, 0, w, h);
    // Centres the grab strip on the separator line. With a column of 150 and a strip 8 wide, it
    // would start at 147 and cover 147 to 154, around the line at 150.
    m_columnDivider->setFrame(
        QRect(column + 1 - ColumnDividerView::kHitTestWidth / 2, 0, ColumnDividerView::kHitTestWidth, h));
    if (m_rowDragGhost) {
        m_rowDragGhost->raise();
    }
    // Cleared before the report below, so a viewport resize caused by the owner's handler is no
    // longer held back in eventFilter.
    m_layingOutParts = false;
    const int scrollWidth = m_scrollView->width();
    // Changes of one pixel are neither reported nor stored, so they add up: from 800 to 801
    // nothing happens, then 802 is still compared with 800 and is reported.
    if (scrollWidth > 0 && std::abs(scrollWidth - m_lastScrollViewWidth) > 1) {
        // Stored before the callback, so a handler that leads back into layoutParts at the same
        // width does not trigger another report.
        m_lastScrollViewWidth = scrollWidth;
        if (onLayoutChanged) {
            onLayoutChanged();
        }
    }
}

void StackContainerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void StackContainerView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), AppColors::surface());
}

void StackContainerView::scrollViewDidScroll() {
    // Keeps each label level with its row; the labels have no scroll position of their own here.
    m_frozenLabelColumn->setBoundsOriginY(m_scrollView->verticalScrollBar()->value());
}

// --- rows ----------------------------------------------------------------------------------------

StackRowView* StackContainerView::rowView(const QUuid& rowId) const {
    // An unknown id gives null. A pointer found here is good only until the next reloadRows, which
    // schedules all row views for deletion.
    const auto found = m_rowViews.find(rowId);
    return found == m_rowViews.end() ? nullptr : found->second;
}

StackRowLabelField* StackContainerView::labelView(const QUuid& rowId) const {
    const auto found = m_labelViews.find(rowId);
    return found == m_labelViews.end() ? nullptr : found->second;
}

// Builds everything anew and reuses no view, so pointers to earlier rows or labels must not be
// kept across a call. Both colour providers may be empty; each is otherwise asked once per row. An
// empty stack ends in the empty state.
void StackContainerView::reloadRows(
    const Stack& stack, const std::function<std::optional<QColor>(const StackRow&)>& clipColorProvider,
    const std::function<std::optional<QColor>(const StackRow&)>& textColorProvider) {
    removeRowDragFeedback();
    // Rows and labels go later: a reload may run inside one of their own event handlers (a rename
    // committed with Return, a click on a row).
    for (StackRowView* row : m_orderedRowViews) {
        // Deletion waits for the event loop, so without hiding, the old row could still be painted
        // among the new ones.
        row->hide();
        row->deleteLater();
    }
    m_rowViews.clear();
    m_orderedRowViews.clear();
    // The backdrop's stripes are read from the row list. This only schedules a repaint, so it
    // happens after the new rows are in place.
    m_scrollView->viewport()->update();
    // Walks the sheet's children and not m_labelViews, because the row separators live there too
    // and no member keeps them. Deferred deletion also leaves the child list unchanged during the
    // loop.
    for (QObject* child : m_frozenLabelColumn->sheet()->children()) {
        if (auto* view = qobject_cast<QWidget*>(child)) {
            view->hide();
            view->deleteLater();
        }
    }
    m_labelViews.clear();
    m_labelTextColors.clear();

    const int column = int(std::lround(m_labelColumnWidth));
    for (size_t i = 0; i < stack.rows.size(); ++i) {
        const StackRow& row = stack.rows[i];
        const int y = int(i) * containerRowHeight;
        auto* rowView = new StackRowView(row.id, row.name, m_documentView);
        rowView->isAlternate = i % 2 == 1;
        std::optional<QColor> rowColor;
        if (clipColorProvider) {
            rowColor = clipColorProvider(row);
            // An invalid colour is turned into no colour, so the row, its label and the stored
            // original colour agree.
            if (rowColor && !rowColor->isValid()) {
                rowColor.reset();
            }
            rowView->setRowColor(rowColor);
        }
        rowView->update();
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        rowView->show();
        // The map serves lookups by id, the vector holds the display order used for layout,
        // stripes and removal. If two rows shared an id, the map would find only the later one,
        // while both would still be laid out.
        m_rowViews[row.id] = rowView;
        m_orderedRowViews.push_back(rowView);

        std::optional<QColor> textColor;
        if (textColorProvider) {
            textColor = textColorProvider(row);
        }
        m_labelViews[row.id] = createFrozenLabel(row.name, y, rowColor, textColor);
        // Only a valid colour is remembered. The label above still receives the provider's answer
        // unchanged, unlike the row colour, which is cleared when invalid.
        if (textColor && textColor->isValid()) {
            m_labelTextColors[row.id] = *textColor;
        }
        if (clipColorProvider) {
            // A row without a colour gets an entry too: an empty optional means the provider had
            // none, a missing entry means there was no provider.
            m_labelOriginalColors[row.id] = rowColor;
        } else {
            m_labelOriginalColors.erase(row.id);
        }
        QWidget* separator = TrackLineStyle::createRowAreaSeparator(m_frozenLabelColumn->sheet());
        // Uses the last pixel line of the row. With rows 30 high, the second row starts at 30 and
        // its line lies at 59.
        separator->setGeometry(0, y + containerRowHeight - 1, column, 1);
        separator->show();
    }
    // The rows got no geometry in the loop; they receive it here, once the list is complete.
    layoutDocument();
    // The same height as the document, so the label column covers the same scroll range as the
    // rows.
    m_frozenLabelColumn->setContentHeight(int(stack.rows.size()) * containerRowHeight);
    m_overlayHeight = int(stack.rows.size()) * containerRowHeight;
    m_frozenColumnSeparatorOverlay->resize(1, m_overlayHeight);

    const bool hasRows = !stack.rows.empty();
    m_emptyState->setVisible(!hasRows);
    m_scrollView->setVisible(hasRows);
    m_frozenLabelColumn->setVisible(hasRows);
    m_frozenColumnSeparator->setVisible(hasRows);
    // Called last, when the visibility of the parts is already settled, and on each reload with an
    // empty stack, not just on the first.
    if (!hasRows && onEmptyStateShown) {
        onEmptyStateShown();
    }
}

// Switches the view only: the rows stay loaded and onEmptyStateShown is not called. The next
// reloadRows with rows brings the parts back.
void StackContainerView::showEmptyState() {
    m_emptyState->show();
    m_scrollView->hide();
    m_frozenLabelColumn->hide();
    m_frozenColumnSeparator->hide();
}

// Gives one stripe per row in display order, in document coordinates, so layoutDocument must have
// placed the rows first. A row without a colour still gets a stripe, in the surface colour.
std::vector<std::pair<QRect, QColor>> StackContainerView::currentRowStripes() const {
    std::vector<std::pair<QRect, QColor>> stripes;
    for (StackRowView* row : m_orderedRowViews) {
        const std::optional<QColor>& color = row->rowColor();
        stripes.emplace_back(row->geometry(), color && color->isValid()
                                                  ? TrackRowStyling::rowFill(*color, row->isRowSelected())
                                                  : AppColors::surface());
    }
    return stripes;
}

// --- presses ---------------------------------------------------------------------------------------

bool StackContainerView::liesIn(QWidget* view, const QWidget* ancestor) const {
    // The view itself counts as lying in the ancestor. The walk stops below the container, so a
    // null view, a null ancestor or the container as ancestor gives false.
    for (QWidget* v = view; v && v != this; v = v->parentWidget()) {
        if (v == ancestor) {
            return true;
        }
    }
    return false;
}

bool StackContainerView::liesInClipView(QWidget* view) const {
    // Clip views are the children of the rows' clip containers.
    for (QWidget* v = view; v && v != this; v = v->parentWidget()) {
        QWidget* container = v->parentWidget();
        auto* row = container ? dynamic_cast<StackRowView*>(container->parentWidget()) : nullptr;
        // Matches a direct child of the clip container, reached from the view or one of its
        // parents. The container itself does not match, so the gaps between clips do not count as
        // clips.
        if (row && row->clipContainer() == container) {
            return true;
        }
    }
    return false;
}

// Checks the parents as well, so that a part inside a control, such as the line edit of an
// editable combo box, counts as that control.
bool StackContainerView::isInteractiveControl(QWidget* view) const {
    for (QWidget* v = view; v && v != this; v = v->parentWidget()) {
        if (dynamic_cast<QScrollBar*>(v) || dynamic_cast<QAbstractSlider*>(v) ||
            dynamic_cast<QAbstractButton*>(v) || dynamic_cast<QComboBox*>(v) || dynamic_cast<QLineEdit*>(v) ||
            dynamic_cast<EditBarButton*>(v) || dynamic_cast<EditBarSearchField*>(v) ||
            dynamic_cast<DynamicSlider*>(v)) {
            return true;
        }
    }
    return false;
}

// True means the container takes the press and the target never sees it. The order of the tests is
// the rule: clips, divider, labels and a visible empty state keep their presses even with Shift.
// After that, Shift without Control claims the rest, buttons included. A plain press on the free
// part of a row therefore goes to the row, while a Shift press there starts a rectangle.
bool StackContainerView::routesPressToContainer(QWidget* target, Qt::KeyboardModifiers modifiers) const {
    if (!target || target == this) {
        return true;
    }
    if (liesInClipView(target) || liesIn(target, m_columnDivider) || liesIn(target, m_frozenLabelColumn) ||
        (m_emptyState->isVisible() && liesIn(target, m_emptyState))) {
        return false;
    }
    if ((modifiers & Qt::ShiftModifier) && !(modifiers & Qt::ControlModifier)) {
        return true;
    }
    return !(isInteractiveControl(target) || liesIn(target, m_scrollView));
}

// Serves presses on the container itself as well as those eventFilter takes from a descendant,
// which arrive already converted to the container's coordinates.
void StackContainerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if ((modifiers & Qt::ShiftModifier) && !(modifiers & Qt::ControlModifier)) {
        // Set even when no start callback exists, because move, release and eventFilter rely on it
        // to know that the gesture belongs to the container.
        m_containerRectSelecting = true;
        if (onContainerRectSelectionStarted) {
            onContainerRectSelectionStarted(mapTo(window(), event->position()));
        }
        return;
    }
    if (onEmptySpaceClicked) {
        onEmptySpaceClicked();
    }
}

void StackContainerView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_containerRectSelecting) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (onContainerRectSelectionDragged) {
        onContainerRectSelectionDragged(mapTo(window(), event->position()));
    }
}

void StackContainerView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_containerRectSelecting) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Reset before the callback, so whatever the owner does in response already finds the
    // selection finished.
    m_containerRectSelecting = false;
    if (onContainerRectSelectionEnded) {
        onContainerRectSelectionEnded(mapTo(window(), event->position()));
    }
}

// Returning true keeps the event from its target, false lets it through. As an application filter
// this runs for the events of all objects, hence the early exits by type and then by target.
bool StackContainerView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The viewport takes its width after the scroll view (late when the pane was laid out hidden):
    // the clips follow it, so they keep the ruler's scale.
    if (type == QEvent::Resize && m_scrollView && watched == m_scrollView->viewport()) {
        const int width = static_cast<QResizeEvent*>(event)->size().width();
        const bool changed = width > 0 && std::abs(width - m_lastViewportWidth) > 1;
        // Stored even when nothing is reported, also during layoutParts, so the next resize is
        // compared with the width the viewport really has.
        m_lastViewportWidth = width;
        // Inside layoutParts the container's own report covers it.
        if (changed && !m_layingOutParts && onLayoutChanged) {
            onLayoutChanged();
        }
        return false;
    }
    const bool isMouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                         type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    if (!isMouse && type != QEvent::NativeGesture) {
        return false;
    }
    // Mouse events also pass here addressed to the native window object, which is no widget and is
    // let through. Since isAncestorOf stays within one window, popups and dialogs opened from the
    // pane are left alone.
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || !(target == this || isAncestorOf(target))) {
        return false;
    }
    if (type == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        const Qt::NativeGestureType kind = gesture->gestureType();
        // Only the begin, zoom and end of a pinch are taken; other gestures, such as rotating, go
        // on to their target.
        if (kind != Qt::BeginNativeGesture && kind != Qt::ZoomNativeGesture && kind != Qt::EndNativeGesture) {
            return false;
        }
        if (onMagnificationGesture) {
            onMagnificationGesture(*gesture);
        }
        event->accept(); // taken: not passed on to the parents
        return true;
    }
    if (target == this) {
        return false; // the container's own handlers run
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The event's own position is relative to the target, so the place in the container is derived
    // from the global one.
    const QPointF local = mapFromGlobal(mouse->globalPosition());
    if (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
        if (!m_containerRectSelecting) {
            return false;
        }
        // The press was taken from a descendant, which still holds the mouse: its moves and its
        // release belong to the container's rectangle selection.
        QMouseEvent mapped(type, local, mouse->scenePosition(), mouse->globalPosition(), mouse->button(),
                           mouse->buttons(), mouse->modifiers());
        if (type == QEvent::MouseMove) {
            mouseMoveEvent(&mapped);
        } else {
            mouseReleaseEvent(&mapped);
        }
        return true;
    }
    // A press ignored by its receiver is offered to each parent in turn: only its first receiver
    // decides, the copies handed to the parents carry the same time stamp and place.
    const PressKey key{type, mouse->timestamp(), mouse->globalPosition()};
    if (mouse->button() != Qt::LeftButton || key == m_lastRoutedPress) {
        return false;
    }
    // Remembered before the decision, so that a refusal counts as well. If a clip ignores a Shift
    // press, the copy offered to its row would, judged alone, be routed to the container and start
    // a rectangle.
    m_lastRoutedPress = key;
    if (!routesPressToContainer(target, mouse->modifiers())) {
        return false;
    }
    event->accept();
    // A double click is passed on as a plain press too, so the second of two fast clicks acts like
    // the first.
    QMouseEvent mapped(QEvent::MouseButtonPress, local, mouse->scenePosition(), mouse->globalPosition(),
                       mouse->button(), mouse->buttons(), mouse->modifiers());
    // A direct call, so the converted press does not go through this filter a second time.
    mousePressEvent(&mapped);
    return true;
}

// --- drags of timeline tags --------------------------------------------------------------------------

StackContainerView::TrackDragInfo StackContainerView::trackDragInfo(const QDropEvent& event) const {
    TrackDragInfo info;
    // The data belongs to the drag and not to this struct, so a callback should read it at once
    // and not keep the pointer.
    info.mimeData = event.mimeData();
    info.locationInWindow = mapTo(window(), event.position());
    // Asks the system for the keys held right now; the state Qt remembers from its last input
    // event can be out of date during a drag.
    info.modifiers = QGuiApplication::queryKeyboardModifiers();
    info.possibleActions = event.possibleActions();
    return info;
}

void StackContainerView::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData() || !event->mimeData()->hasFormat(TrackStackTransfer::pasteboardType())) {
        event->ignore();
        return;
    }
    // The answer is kept beyond this call: each move replaces it, and dropEvent uses the latest
    // one.
    m_trackDragAction = onTrackDragEntered ? onTrackDragEntered(trackDragInfo(*event)) : Qt::IgnoreAction;
    if (m_trackDragAction != Qt::IgnoreAction) {
        event->setDropAction(m_trackDragAction);
        event->accept();
    } else if (onTrackDragUpdated) {
        // Refused here, but the drag may reach a row: keep receiving its moves.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void StackContainerView::dragMoveEvent(QDragMoveEvent* event) {
    m_trackDragAction = onTrackDragUpdated ? onTrackDragUpdated(trackDragInfo(*event)) : Qt::IgnoreAction;
    if (m_trackDragAction == Qt::IgnoreAction) {
        // Refuses only the current place. The drag stays inside the widget and the next move is
        // asked again.
        event->ignore();
        return;
    }
    event->setDropAction(m_trackDragAction);
    event->accept();
}

void StackContainerView::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
    if (onTrackDragExited) {
        onTrackDragExited();
    }
}

void StackContainerView::dropEvent(QDropEvent* event) {
    // Without a callback, or when it returns false, the drop counts as refused and the drag source
    // is told so.
    const bool taken = onTrackDragDropped && onTrackDragDropped(trackDragInfo(*event));
    if (!taken) {
        event->ignore();
        return;
    }
    if (m_trackDragAction != Qt::IgnoreAction) {
        // Repeats the action last agreed on while hovering, so the source gets the result the
        // cursor promised. If that was none, the event keeps its own action.
        event->setDropAction(m_trackDragAction);
    }
    event->accept();
}
