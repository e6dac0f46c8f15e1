// Hit testing, clicks and the mouse on the rows.
#include "Track/InstanceBoxText.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/FrozenTagColumnView.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/TagWindowTrackRow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QToolTip>
#include <algorithm>

#include <cmath>

// Turns pointer input on the rows into hits, clicks, drags, cursor shapes and tooltips. Events
// reach handleContentMouse through eventFilter; a left press is stored in m_press, moves decide
// what that press becomes (a trim, a selection rectangle, a requested tag drag or nothing), and
// the release finishes it or falls back to handleClick. This hit test takes content coordinates
// and is shared by clicks, hover and tooltips, so they agree on what lies under the pointer. A
// point in the gap between two rows, or beside the content at a row's height, still counts as
// empty space of that row; a point above or below them is OutsideRows.
MultiRowTrackView::HitTestResult MultiRowTrackView::performUnifiedHitTest(QPointF point) const {
    const int count = int(m_rows.size());
    const double contentWidth = m_content->width();
    if (const auto row = TimelineGeometry::rowAt(point.y(), count);
        row && point.x() >= 0 && point.x() < contentWidth) {
        const TagWindowTrackRow* target = m_rows[size_t(*row)];
        const double y = point.y() - TimelineGeometry::rowTop(*row);
        const auto box = target->hitIndex().hit(point.x(), y, TimelineGeometry::kRowHeight);
        if (box && *box < target->buttonInstances().size()) {
            return TagHit{target->buttonInstances()[*box], *row, *box};
        }
        return EmptySpaceHit{*row};
    }
    if (count > 0) {
        // Floor matters just above the first row: -0.2 of a pitch becomes -1 and is rejected,
        // while a plain cast would give 0 and claim the first row. One and a half pitches below
        // the margin gives row 1.
        const auto k = static_cast<int>(
            std::floor((point.y() - TimelineGeometry::kRowMargin) / TimelineGeometry::kRowPitch));
        if (k >= 0 && k < count) {
            return EmptySpaceHit{k};
        }
    }
    return OutsideRows{};
}

// Runs on release, for a press that neither moved nor started a drag. The point is in view
// coordinates, which include the label column, so it is converted before the hit test.
void MultiRowTrackView::handleClick(QPointF viewPoint, Qt::KeyboardModifiers modifiers) {
    if (viewPoint.x() <= m_labelColumn->width()) {
        return; // the label column handles its own clicks
    }
    const QPointF point = contentPoint(viewPoint);
    const HitTestResult hit = performUnifiedHitTest(point);
    if (const auto* tag = std::get_if<TagHit>(&hit)) {
        handleTagInstanceClick(*tag, modifiers);
    } else if (const auto* empty = std::get_if<EmptySpaceHit>(&hit)) {
        // A Shift click on empty space selects a range of rows. The range is built from the labels
        // in m_activeButtons, so the index is checked against that list; an index beyond it goes
        // on to the plain row click, which is checked against m_rows.
        if ((modifiers & Qt::ShiftModifier) && empty->rowIndex < int(m_activeButtons.size())) {
            rowRangeSelection(empty->rowIndex);
        } else if (empty->rowIndex < int(m_rows.size())) {
            // The row expects coordinates measured from its own top; x is passed on as it is in
            // the content.
            m_rows[size_t(empty->rowIndex)]->handleRowClick(
                QPointF(point.x(), point.y() - TimelineGeometry::rowTop(empty->rowIndex)), modifiers);
        }
    } else {
        handleDefaultSeek(point);
    }
    // The branches above can change which rows are selected, so the labels are restyled after
    // whichever one ran.
    for (int i = 0; i < int(m_labels.size()); ++i) {
        applyLabelStyling(i);
    }
}

// The box is looked up again by tag id instead of trusting hit.boxIndex, so a tag that is no
// longer in the row leads to no selection, not to the selection of its neighbour.
void MultiRowTrackView::handleTagInstanceClick(const TagHit& hit, Qt::KeyboardModifiers modifiers) {
    if (hit.rowIndex < 0 || hit.rowIndex >= int(m_rows.size())) {
        return;
    }
    TagWindowTrackRow* row = m_rows[size_t(hit.rowIndex)];
    if (const auto index = row->indexOfTag(hit.tag.id)) {
        row->handleInstanceSelection(*index, modifiers);
    }
}

// Selects the rows between an anchor and the clicked one. The anchor is m_firstClickedRowIndex, or
// failing that the topmost selected row. It stays put between Shift clicks: with anchor 4, a click
// on row 2 gives rows 2 to 4, and a following click on row 6 gives 4 to 6. The row must be a valid
// index into m_activeButtons, which handleClick checks.
void MultiRowTrackView::rowRangeSelection(int row) {
    if (!m_firstClickedRowIndex) {
        for (int i = 0; i < int(m_activeButtons.size()); ++i) {
            if (m_selectionManager->isRowSelected(m_activeButtons[size_t(i)].label)) {
                m_firstClickedRowIndex = i;
                break;
            }
        }
    }
    // With no anchor and no selected row there is no range yet, so the clicked row is selected
    // alone and becomes the anchor for the next Shift click.
    if (!m_firstClickedRowIndex) {
        m_firstClickedRowIndex = row;
        m_selectionManager->selectRow(m_activeButtons[size_t(row)].label);
    } else {
        QSet<QString> labels;
        const int from = std::min(*m_firstClickedRowIndex, row);
        const int to = std::max(*m_firstClickedRowIndex, row);
        // The anchor may be older than the current list of rows, so the loop is bounded by the
        // list as well as by the range.
        for (int i = std::max(0, from); i <= to && i < int(m_activeButtons.size()); ++i) {
            labels.insert(m_activeButtons[size_t(i)].label);
        }
        m_selectionManager->setSelectedRowLabels(labels);
    }
    updateSelectionVisualFeedback();
}

// A click outside the rows drops the selection together with the range anchor, so that a later
// Shift click does not extend from a forgotten row. It then seeks in proportion to x: with a
// content 200 wide, x of 50 gives 0.25, which is 20 seconds on an 80 second timeline.
void MultiRowTrackView::handleDefaultSeek(QPointF point) {
    m_selectionManager->clearAllSelections();
    m_firstClickedRowIndex.reset();
    const double width = m_content->width();
    double fraction = width > 0 ? point.x() / width : 0;
    // NaN is handled before the clamp because std::clamp would pass it through. Points left or
    // right of the content seek to the start or the end.
    fraction = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    if (onSeekRequested) {
        onSeekRequested(MediaTime::fromSeconds(fraction * timelineDuration().seconds(), 600));
    }
}

// Mirrors the choices handleContentMouse makes for a drag, so a change to the keys or the edge
// rule there needs the same change here. The point is in content coordinates.
void MultiRowTrackView::updateHoverCursor(QPointF point, Qt::KeyboardModifiers modifiers) {
    // One watcher for the whole timeline: the cursor follows the box under the pointer and the keys
    // held now, instead of a modifier monitor per box.
    Qt::CursorShape shape = Qt::ArrowCursor;
    const HitTestResult hit = performUnifiedHitTest(point);
    if (const auto* tag = std::get_if<TagHit>(&hit)) {
        const TagWindowTrackRow* row = m_rows[size_t(tag->rowIndex)];
        // Relies on instanceViews and buttonInstances running in parallel: boxIndex was checked
        // against the latter.
        const QRectF frame = row->instanceViews()[tag->boxIndex].frame;
        const double y = point.y() - TimelineGeometry::rowTop(tag->rowIndex);
        const auto chord = InstanceBoxText::chord(modifiers);
        const bool noKeys =
            (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)) ==
            Qt::NoModifier;
        // The hit index chose the box, but the pointer must also be within its frame, in row
        // coordinates; otherwise the arrow stays.
        if (frame.contains(QPointF(point.x(), y))) {
            const bool onEnd =
                TrackBoxLayout::trimEdge(point.x() - frame.x(), frame.width(), tag->tag.duration.has_value())
                    .has_value();
            // The order sets the precedence: a chord for a slide or a copy wins over an end of the
            // box, and an end wins over the plain move shape.
            if (chord == TrackDragChord::slide) {
                shape = Qt::OpenHandCursor;
            } else if (chord == TrackDragChord::copyToRow) {
                shape = Qt::DragCopyCursor;
            } else if ((noKeys || (modifiers & Qt::ShiftModifier)) && onEnd) {
                shape = Qt::SizeHorCursor; // a drag here trims, with or without Shift
            } else if (noKeys) {
                shape = Qt::DragMoveCursor; // a drag from here takes the tag to the stack
            }
        }
    }
    // This runs on each hover move, so the cursor is set only when its shape changes.
    if (m_content->cursor().shape() != shape) {
        m_content->setCursor(shape);
    }
}

// Returning true consumes the event, since eventFilter then stops it from reaching m_content.
// Between press and release the gesture lives in m_press, and its flags decide which branch later
// moves take.
bool MultiRowTrackView::handleContentMouse(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            if (m_trim) {
                cancelTrim(); // another button ends a trim without a commit
                // Without a stored press, the left button's later release is ignored and cannot
                // end or click anything.
                m_press.reset();
                return true;
            }
            return false;
        }
        setFocus(Qt::MouseFocusReason);
        Press press;
        // The press is kept in both coordinate systems: content coordinates for hit tests and the
        // travelled distance, view coordinates for trimHit, the selection rectangle and
        // handleClick.
        press.contentPoint = mouse->position();
        press.viewPoint = m_content->mapTo(this, mouse->position());
        // Shift on a box's end trims it.
        if ((mouse->modifiers() & Qt::ShiftModifier) && !InstanceBoxText::chord(mouse->modifiers())) {
            // A Shift press on an end starts the trim at once, without a drag threshold. It has to
            // come before the general hit test, or the press would be recorded as one on the box
            // and a Shift drag would draw a rectangle.
            if (const auto hit = trimHit(press.viewPoint)) {
                press.trimming = true;
                m_press = press;
                beginTrim(*hit);
                return true;
            }
        }
        const HitTestResult hit = performUnifiedHitTest(press.contentPoint);
        if (const auto* tag = std::get_if<TagHit>(&hit)) {
            press.box = *tag;
        }
        // Without keys an end is trimmed by dragging it; a click there still selects the tag.
        const Qt::KeyboardModifiers keys = mouse->modifiers() & (Qt::ControlModifier | Qt::AltModifier |
                                                                 Qt::ShiftModifier | Qt::MetaModifier);
        if (keys == Qt::NoModifier && press.box) {
            // The end is only remembered here; the trim begins once the pointer has gone the
            // platform's drag distance.
            press.edgeUnderPress = trimHit(press.viewPoint);
        }
        // Stored even when no box was hit, because clicks on empty space and selection rectangles
        // start from it too.
        m_press = press;
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // With no button gesture running the move is just hovering; false lets the content still
        // receive it.
        if (!m_press) {
            updateHoverCursor(mouse->position(), mouse->modifiers());
            return false;
        }
        if (m_press->trimming) {
            updateActiveTrimDrag(m_content->mapTo(this, mouse->position()).x() - m_press->viewPoint.x());
            return true;
        }
        const QPointF delta = mouse->position() - m_press->contentPoint;
        const double distance = std::hypot(delta.x(), delta.y());
        // The flag is never taken back during a press, so a pointer that strays 4 pixels and
        // returns no longer counts as a click. The distance is a straight line: 3 across and 4
        // down is 5, which sets this flag but is not yet enough for the rectangle below.
        if (distance > 3) {
            m_press->moved = true;
        }
        // Tested before the box drag, so that a drag from an end trims and does not carry the tag
        // to the stack.
        if (m_press->edgeUnderPress && distance >= QApplication::startDragDistance()) {
            m_press->trimming = true;
            beginTrim(*m_press->edgeUnderPress);
            // The delta is measured from the press and not from this move: pressed at x 100 and
            // now at 112, the trim starts with 12 already applied.
            updateActiveTrimDrag(m_content->mapTo(this, mouse->position()).x() - m_press->viewPoint.x());
            return true;
        }
        // A Shift drag of more than 5 pixels draws a selection rectangle.
        const QPointF viewPoint = m_content->mapTo(this, mouse->position());
        // Comes before the key test, so letting go of Shift halfway does not end a rectangle
        // already begun.
        if (m_press->selectingRectangle) {
            updateSelectionRect(m_press->viewPoint, viewPoint);
            return true;
        }
        if ((mouse->modifiers() & Qt::ShiftModifier) && !InstanceBoxText::chord(mouse->modifiers()) &&
            distance > 5) {
            m_press->selectingRectangle = true;
            createSelectionRectView();
            updateSelectionRect(m_press->viewPoint, viewPoint);
            return true;
        }
        // A chord drag past 3 pixels asks once for the drag its keys name, by the event's own keys. A
        // drag without any key held, once past the platform's drag distance (a click that wobbles
        // stays a click), takes the tags to the stack as the Ctrl drag does: it is what a drag of a
        // box out of the timeline is expected to do.
        if (m_press->box && !m_press->dragRequested && m_press->moved) {
            const Qt::KeyboardModifiers held = mouse->modifiers() & (Qt::ControlModifier | Qt::AltModifier |
                                                                     Qt::ShiftModifier | Qt::MetaModifier);
            std::optional<TrackDragChord> chord = InstanceBoxText::chord(mouse->modifiers());
            if (!chord && held == Qt::NoModifier && distance >= QApplication::startDragDistance()) {
                chord = TrackDragChord::toStack;
            }
            TagWindowTrackRow* row = m_press->box->rowIndex < int(m_rows.size())
                                         ? m_rows[size_t(m_press->box->rowIndex)]
                                         : nullptr;
            if (chord && row) {
                // If the row has no callback for this chord, dragRequested stays false and a later
                // move may ask again, for instance with other keys held.
                const auto& callback = *chord == TrackDragChord::toStack ? row->onInstanceDragRequested
                                       : *chord == TrackDragChord::slide ? row->onInstanceTimeSlideRequested
                                                                         : row->onInstanceRowCopyRequested;
                if (callback) {
                    // Set before the call because a drag can run its own event loop inside the
                    // callback, as beginTrackToStackDrag does; moves delivered meanwhile must not
                    // ask a second time.
                    m_press->dragRequested = true;
                    callback(m_press->box->tag, mouse);
                }
            }
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !m_press) {
            return false;
        }
        // Copied and cleared first, so the handlers below run with no press pending and may start
        // new state of their own.
        const Press press = *m_press;
        m_press.reset();
        if (press.trimming) {
            endTrim(m_content->mapTo(this, mouse->position()).x() - press.viewPoint.x());
            return true;
        }
        if (press.selectingRectangle) {
            // The rectangle is still in place while the selection is worked out from it, and
            // removed afterwards.
            finalizeShiftDragSelection(press.viewPoint, m_content->mapTo(this, mouse->position()));
            removeSelectionRect();
            return true;
        }
        // A press that moved but became no drag ends here with no effect.
        if (!press.moved && !press.dragRequested) {
            handleClick(press.viewPoint, mouse->modifiers());
        }
        return true;
    }
    case QEvent::ContextMenu: {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        handleRightClick(m_content->mapTo(this, QPointF(menu->pos())), menu->globalPos());
        return true;
    }
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const HitTestResult hit = performUnifiedHitTest(help->pos());
        if (const auto* tag = std::get_if<TagHit>(&hit)) {
            // Plain text: notes and labels come from users and files.
            const QString text = m_rows[size_t(tag->rowIndex)]->instanceViews()[tag->boxIndex].toolTip();
            // Escaping must precede the newline replacement; the other way round, the inserted
            // break tags would be escaped and shown as text.
            QToolTip::showText(help->globalPos(), text.toHtmlEscaped().replace('\n', "<br>"), m_content);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    default:
        return false;
    }
}

// Handles two kinds of watched objects: the content for its mouse events, and widgets whose
// modifier keys change the cursor while the pointer rests. Key events are looked at but not
// consumed here, so they still reach their widget.
bool MultiRowTrackView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && handleContentMouse(event)) {
        return true;
    }
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        watched->isWidgetType()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta) {
            const QPointF point = m_content->mapFromGlobal(QCursor::pos());
            if (m_content->isVisible() && m_content->rect().contains(point.toPoint())) {
                // Asks for the keyboard state at this moment, since the modifiers in a key event
                // may not yet count the key that is being pressed or released.
                updateHoverCursor(point, QGuiApplication::queryKeyboardModifiers());
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Only the pinch is consumed. The gesture's x goes along with its value, in this widget's
// coordinates; other gestures take the default path.
bool MultiRowTrackView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            applyPinch(gesture->value(), gesture->position().x());
            return true;
        }
    }
    return QWidget::event(event);
}
