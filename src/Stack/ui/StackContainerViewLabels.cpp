// The frozen label column of the stack pane: label fields, highlights, the column width, and the
// feedback of a row drag (ghost and insertion line).
#include "Controls/ui/ColumnDividerView.h"
#include "Controls/ui/DragGhost.h"
#include "Shared/TextTrimming.h"
#include "Stack/ui/FlippedFrozenColumn.h"
#include "Stack/ui/RowRenameHandler.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackRowLabelField.h"
#include "Stack/ui/StackRowView.h"
#include "Track/ui/TimelineRulerView.h"
#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"

#include <QWindow>

#include <cmath>

namespace {

constexpr int labelsRowHeight = StackRowView::kRowHeight;

// Spaces and tabs at either end go; line breaks stay.
QString labelsTrimSpaces(const QString& text) {
    // A line break fails the test, so trimming stops there: a space before a final newline stays,
    // and so does the newline.
    return TextTrimming::trimmedWhere(text, [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r'; });
}

} // namespace

// Makes the label as a child of the label column's sheet, which therefore owns it, with `y` in
// sheet coordinates. It enters the label in none of the maps; hit tests and highlights work only
// once the caller has put it in m_labelViews.
StackRowLabelField* StackContainerView::createFrozenLabel(const QString& name, double y,
                                                          const std::optional<QColor>& rowColor,
                                                          const std::optional<QColor>& textColor) {
    auto* label = new StackRowLabelField(m_frozenLabelColumn->sheet());
    label->setText(name);
    // With the cursor at the start, a name wider than the column shows its beginning instead of
    // its end.
    label->setCursorPosition(0);
    label->setTextColor(RowRenameHandler::labelTextColor(rowColor, textColor));
    applyLabelBackground(label, rowColor);
    label->setGeometry(0, int(std::lround(y)), int(std::lround(m_labelColumnWidth)), labelsRowHeight);
    // A child added to a parent that is already visible stays hidden until it is shown.
    label->show();
    return label;
}

// A missing colour and an invalid one count the same: the label then draws no background of its
// own.
void StackContainerView::applyLabelBackground(StackRowLabelField* label,
                                              const std::optional<QColor>& rowColor) const {
    const bool hasColor = rowColor && rowColor->isValid();
    label->setDrawsBackground(hasColor);
    label->setBackgroundColor(hasColor ? RowRenameHandler::labelBackground(*rowColor) : QColor());
}

// Compares against left + width and top + height because QRect's right() and bottom() lie one
// less, which would lose fractional points. With rows of 24, y 23.5 belongs to row 0 and y 24 to
// row 1, so neighbouring labels never both match.
std::optional<QUuid> StackContainerView::rowIdAtLabelPoint(QPointF point) const {
    for (const auto& [rowId, label] : m_labelViews) {
        const QRect frame = label->geometry();
        if (point.x() >= frame.left() && point.x() < frame.left() + frame.width() &&
            point.y() >= frame.top() && point.y() < frame.top() + frame.height()) {
            return rowId;
        }
    }
    return std::nullopt;
}

// A click on a label never counts as empty space, even when onFrozenLabelClicked is unset.
void StackContainerView::handleFrozenColumnClick(QPointF point, Qt::KeyboardModifiers modifiers) {
    if (const std::optional<QUuid> rowId = rowIdAtLabelPoint(point)) {
        if (onFrozenLabelClicked) {
            onFrozenLabelClicked(*rowId, modifiers);
        }
    } else if (onEmptySpaceClicked) {
        onEmptySpaceClicked();
    }
}

void StackContainerView::handleFrozenColumnDoubleClick(QPointF point) {
    const std::optional<QUuid> rowId = rowIdAtLabelPoint(point);
    if (rowId && onFrozenLabelDoubleClicked) {
        onFrozenLabelDoubleClicked(*rowId, labelView(*rowId));
    }
}

void StackContainerView::handleFrozenColumnRightClick(QPointF point) {
    const std::optional<QUuid> rowId = rowIdAtLabelPoint(point);
    if (rowId && onFrozenLabelRightClicked) {
        onFrozenLabelRightClicked(*rowId);
    }
}

// A drag that begins below the last label has no row and reports nothing.
void StackContainerView::handleFrozenColumnDragStart(QPointF point) {
    const std::optional<QUuid> rowId = rowIdAtLabelPoint(point);
    if (rowId && onRowDragStarted) {
        onRowDragStarted(*rowId, point);
    }
}

// --- highlights ------------------------------------------------------------------------------------

void StackContainerView::setFrozenLabelHighlighted(const QUuid& rowId, bool highlighted) {
    StackRowLabelField* label = labelView(rowId);
    if (!label) {
        return;
    }
    if (!highlighted) {
        m_highlightedLabelIds.remove(rowId);
        restoreLabelOriginalColor(rowId);
        return;
    }
    // The highlight is derived from the stored row colour, not from the label's present
    // background, so highlighting a row twice does not lighten it twice.
    m_highlightedLabelIds.insert(rowId);
    const auto original = m_labelOriginalColors.find(rowId);
    const bool hasColor =
        original != m_labelOriginalColors.end() && original->second && original->second->isValid();
    // Labels without a row colour have their background switched off, so the accent tint would not
    // show without this.
    label->setDrawsBackground(true);
    label->setBackgroundColor(hasColor ? ColorShades::lighterShade(*original->second)
                                       : SystemColors::withAlpha(SystemColors::accent(), 0.3));
}

// Changes only the background; the callers keep m_highlightedLabelIds in step.
void StackContainerView::restoreLabelOriginalColor(const QUuid& rowId) {
    StackRowLabelField* label = labelView(rowId);
    if (!label) {
        return;
    }
    const auto original = m_labelOriginalColors.find(rowId);
    applyLabelBackground(label, original == m_labelOriginalColors.end() ? std::nullopt : original->second);
}

void StackContainerView::clearFrozenLabelHighlights() {
    // The restore leaves the set alone, so it can be emptied after the loop. Calling
    // setFrozenLabelHighlighted(rowId, false) here instead would remove entries from the set being
    // walked.
    for (const QUuid& rowId : std::as_const(m_highlightedLabelIds)) {
        restoreLabelOriginalColor(rowId);
    }
    m_highlightedLabelIds.clear();
}

std::optional<QColor> StackContainerView::labelOriginalColor(const QUuid& rowId) const {
    const auto found = m_labelOriginalColors.find(rowId);
    if (!m_labelViews.count(rowId) || found == m_labelOriginalColors.end() || !found->second ||
        !found->second->isValid()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<QColor> StackContainerView::labelTextColor(const QUuid& rowId) const {
    const auto found = m_labelTextColors.find(rowId);
    return found == m_labelTextColors.end() ? std::nullopt : std::optional<QColor>(found->second);
}

// --- column width ----------------------------------------------------------------------------------

void StackContainerView::updateColumnWidth(double width) {
    // Kept unrounded and unclamped; labels and insertion lines made later take their width from
    // it.
    m_labelColumnWidth = width;
    m_timelineRuler->leftColumnWidth = width;
    m_timelineRuler->update();
    m_timelineRuler->updateLeftColumnConstraint();
    const int columnWidth = int(std::lround(width));
    // Labels, row separators and the insertion line keep x, y and height.
    for (QObject* child : m_frozenLabelColumn->sheet()->children()) {
        if (auto* view = qobject_cast<QWidget*>(child)) {
            view->setGeometry(0, view->y(), columnWidth, view->height());
        }
    }
    layoutParts();
    // Called last, so that the listener finds the labels already resized.
    if (onColumnWidthChanged) {
        onColumnWidthChanged(width);
    }
}

// --- row drag feedback -------------------------------------------------------------------------------

QPointF StackContainerView::ghostOrigin(QPointF point, QSizeF size, double scale) {
    // std::round rounds halves away from zero.
    return {std::round((point.x() - size.width() * 0.5) * scale) / scale,
            std::round((point.y() - size.height() * 0.5) * scale) / scale};
}

// Sheet points do not move with scrolling, so the scroll offset comes off first: with
// boundsOriginY at 48, sheet y 60 is 12 below the column's top edge.
QPointF StackContainerView::containerPointFromLabelColumn(QPointF point) const {
    const QPointF inColumn = point - QPointF(0, m_frozenLabelColumn->boundsOriginY());
    return m_frozenLabelColumn->mapTo(this, inColumn);
}

// Both are QPointers, which turn null when their widget is deleted, here or by its parent, so
// repeated calls do nothing.
void StackContainerView::removeRowDragFeedback() {
    delete m_rowDragGhost.data();
    delete m_rowInsertionLine.data();
}

void StackContainerView::showRowDragGhost(const QString& text, const std::optional<QColor>& color,
                                          QPointF point) {
    removeRowDragFeedback();
    DragGhost ghost;
    ghost.chips.push_back(
        {labelsTrimSpaces(text),
         color && color->isValid() ? *color : SystemColors::color(SystemColors::Name::controlBackground)});
    ghost.style = DragGhost::kHouse;
    QWidget* view = ghost.view().release();
    // The container takes over the ownership just released. It must be the parent before the move,
    // which works in parent coordinates and asks for the window's scale.
    view->setParent(this);
    // The ghost sits under the pointer and would otherwise receive the mouse events meant for the
    // widgets below.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Must be set before moveRowDragGhost, which returns at once without a ghost.
    m_rowDragGhost = view;
    moveRowDragGhost(point);
    view->show();
    view->raise();
}

void StackContainerView::moveRowDragGhost(QPointF point) {
    if (!m_rowDragGhost) {
        return;
    }
    const QWindow* handle = window()->windowHandle();
    // There is no window handle until the native window exists; 2.0 stands in.
    const double scale = handle ? handle->devicePixelRatio() : 2.0;
    const QPointF origin = ghostOrigin(point, m_rowDragGhost->size(), scale);
    // Widgets sit at whole coordinates, so a half is rounded once more: point x 100.3, width 80
    // and scale 2 give 60.3, snapped to 60.5, placed at 61.
    m_rowDragGhost->move(int(std::lround(origin.x())), int(std::lround(origin.y())));
}

void StackContainerView::showRowInsertionLine(double y) {
    // One line serves the whole drag. As a child of the sheet it also follows updateColumnWidth.
    if (!m_rowInsertionLine) {
        m_rowInsertionLine = DragGhost::makeInsertionLine(m_frozenLabelColumn->sheet());
    }
    // Two high and centred on the boundary: y 48 covers 47 to 49, one pixel in each neighbouring
    // row.
    m_rowInsertionLine->setGeometry(0, int(std::lround(y)) - 1, int(std::lround(m_labelColumnWidth)), 2);
    m_rowInsertionLine->raise();
}
