/*
 * Lays out, paints and hit-tests a sheet whose content comes from a subclass through cellAt and
 * the column functions. A press is recorded first and becomes a click, a removal or a drag only on
 * a later release or move, which then calls the matching virtual handler. Hover, cursor and
 * tooltips use the same hit test as the press. The inline rename field has its own state, a field
 * pointer and a commit callback, which is set up and torn down together. A subclass must call
 * updateSheetSize after its row or column count changes.
 */
#include "Analytics/ui/ReportSheetView.h"

#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

ReportSheetView::ReportSheetView(QWidget* parent)
    : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
}

ReportSheetView::~ReportSheetView() {
    // Drops the callback of a rename still open, so that tearing the field down cannot commit its
    // text.
    m_renameCommit = nullptr;
}

// Rows repeat every 29 points, 28 of row and 1 of gap, so row 2 spans 58 to 86. The row is not
// checked against the sheet, so callers must do that where it matters.
QRectF ReportSheetView::slotRect(qint64 row, qint64 column) const {
    return QRectF(columnLeft(column), double(row) * (kRowHeight + kSpacing), columnWidth(column), kRowHeight);
}

std::optional<ReportSheetView::Slot> ReportSheetView::slotAt(const QPointF& point) const {
    if (point.x() < 0 || point.y() < 0 || sheetRowCount() <= 0 || sheetColumnCount() <= 0) {
        return std::nullopt;
    }
    const qint64 row = qint64(std::floor(point.y() / (kRowHeight + kSpacing)));
    // Rejects the gap below a row. For y = 57.5 the division gives row 1, which starts at 29, and
    // the remaining 28.5 is past the row's 28 points.
    if (row >= sheetRowCount() || point.y() - double(row) * (kRowHeight + kSpacing) >= kRowHeight) {
        return std::nullopt;
    }
    const qint64 column = columnNear(point.x());
    // columnNear clamps to the sheet, so a point in a gap or right of the last column still yields
    // a column. The rectangle test is what turns those points away.
    if (column < 0 || !slotRect(row, column).contains(point)) {
        return std::nullopt;
    }
    return Slot{row, column};
}

std::optional<QRectF> ReportSheetView::pixelRect(const SheetRect& rect) const {
    // First and last are inclusive. A block at row -1 with height 3 ends at row 1 and is cut to
    // rows 0 and 1. A block of zero height or width ends before it starts and gives none.
    const qint64 lastRow = std::min(rect.row + rect.height - 1, sheetRowCount() - 1);
    const qint64 lastColumn = std::min(rect.col + rect.width - 1, sheetColumnCount() - 1);
    const qint64 firstRow = std::max(rect.row, qint64(0));
    const qint64 firstColumn = std::max(rect.col, qint64(0));
    if (firstRow > lastRow || firstColumn > lastColumn) {
        return std::nullopt;
    }
    // Joining the two corner slots also takes in the gaps between them.
    return slotRect(firstRow, firstColumn).united(slotRect(lastRow, lastColumn));
}

QSize ReportSheetView::sheetPixelSize() const {
    const qint64 rows = sheetRowCount();
    const qint64 columns = sheetColumnCount();
    if (rows <= 0 || columns <= 0) {
        return {0, 0};
    }
    // Measured to the end of the last slot, so no gap trails the sheet: 3 rows take 86 points, not
    // 87.
    const QRectF last = slotRect(rows - 1, columns - 1);
    return QSize(int(std::ceil(last.right())), int(std::ceil(last.bottom())));
}

QRectF ReportSheetView::outlineFrame(const QRectF& rect) const {
    // Without the clipping, the outline of a block at the sheet's edge would lose its outer side.
    return rect.adjusted(-2, -2, 2, 2).intersected(QRectF(this->rect()));
}

void ReportSheetView::paintOutlines(QPainter& painter, const std::vector<QRectF>& frames) {
    if (frames.empty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = SystemColors::accent();
    for (const QRectF& frame : frames) {
        painter.setPen(QPen(accent, 2));
        painter.setBrush(SystemColors::withAlpha(accent, 0.08));
        // A pen 2 points wide draws 1 point either side of its path, so insetting by 1 keeps the
        // whole stroke inside the frame.
        painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 3, 3);
    }
    painter.restore();
}

void ReportSheetView::updateSheetSize() {
    const QSize size = sheetPixelSize();
    // Equal minimum and maximum stop a layout from stretching or squeezing the sheet, which would
    // break the match between slots and pixels. updateGeometry then tells the layout that the size
    // hint has changed.
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
    updateGeometry();
}

void ReportSheetView::updateSlot(const Slot& slot) {
    update(slotRect(slot.row, slot.column).toAlignedRect());
}

void ReportSheetView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paintSheet(painter, event->rect());
}

void ReportSheetView::paintSheet(QPainter& painter, const QRect& exposed) {
    const qint64 rows = sheetRowCount();
    const qint64 columns = sheetColumnCount();
    if (rows > 0 && columns > 0) {
        const double pitch = kRowHeight + kSpacing;
        const qint64 firstRow = std::max(qint64(0), qint64(std::floor(exposed.top() / pitch)));
        // QRect's bottom is the last row of pixels inside, hence the + 1. Exposed pixels 30 to 85
        // give rows floor(30 / 29) = 1 to floor(86 / 29) = 2. The right edge is treated alike.
        const qint64 lastRow = std::min(rows - 1, qint64(std::floor((exposed.bottom() + 1) / pitch)));
        const qint64 firstColumn = std::max(qint64(0), columnNear(exposed.left()));
        const qint64 lastColumn = std::min(columns - 1, columnNear(exposed.right() + 1));
        for (qint64 r = firstRow; r <= lastRow; ++r) {
            for (qint64 c = firstColumn; c <= lastColumn; ++c) {
                if (const std::optional<ReportCellContainer> cell = cellAt(r, c)) {
                    ReportCellPainting::paint(painter, slotRect(r, c), *cell, m_hovered == Slot{r, c});
                }
            }
        }
    }
    // Painted after the cells so that outlines lie on top, and also called when the sheet is
    // empty.
    paintOverlays(painter);
}

// Only notes what the press may become. The remove button wins over a drag, and a draggable cell
// can still be clicked if the pointer is released before the threshold. Blank cells and cells
// without a gesture leave no press, so the release that follows does nothing.
void ReportSheetView::beginPress(QMouseEvent* event, int clickCount) {
    m_press.reset();
    const std::optional<Slot> slot = slotAt(event->position());
    if (!slot) {
        return;
    }
    const std::optional<ReportCellContainer> cell = cellAt(slot->row, slot->column);
    if (!cell) {
        return;
    }
    Press press{*slot, event->position().toPoint(), clickCount, false, false};
    if (cell->removable &&
        ReportCellPainting::removeButtonRect(slotRect(slot->row, slot->column)).contains(event->position())) {
        press.onRemoveButton = true;
    } else if (cell->draggable) {
        press.dragPending = true;
    } else if (!cell->clickable && !cell->renamable) {
        return;
    }
    m_press = press;
    event->accept();
}

void ReportSheetView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // A right press cancels a left press still in progress, so a later left release does not
        // also click.
        m_press.reset();
        if (const std::optional<Slot> slot = slotAt(event->position());
            slot && cellAt(slot->row, slot->column)) {
            cellContextRequested(*slot, event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() == Qt::LeftButton) {
        beginPress(event, 1);
    }
}

void ReportSheetView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The second click of a double click renames; its first click was delivered as a click.
    const std::optional<Slot> slot = slotAt(event->position());
    const std::optional<ReportCellContainer> cell = slot ? cellAt(slot->row, slot->column) : std::nullopt;
    if (cell && cell->renamable) {
        // The rename starts on the second press itself. Clearing the press keeps the release that
        // follows from acting on the cell again.
        m_press.reset();
        cellRenameRequested(*slot);
        return;
    }
    beginPress(event, 2);
}

void ReportSheetView::mouseMoveEvent(QMouseEvent* event) {
    if (m_press && m_press->dragPending && (event->buttons() & Qt::LeftButton)) {
        const QPointF delta = event->position() - QPointF(m_press->position);
        // Straight-line distance from the press: a move of 3 across and 4 down counts as 5. Up to
        // the threshold the gesture may still end as a click.
        if (std::hypot(delta.x(), delta.y()) > ReportCellPainting::kDragThreshold) {
            const Press press = *m_press;
            // Cleared before the call, so neither further moves nor the release can start a second
            // gesture from the same press. The handler gets the place of the press, not the
            // current one.
            m_press.reset();
            cellDragRequested(press.slot, press.position);
        }
        return;
    }
    // Hover stands still while a button is held.
    if (event->buttons() == Qt::NoButton) {
        setHovered(slotAt(event->position()));
    }
}

void ReportSheetView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_press) {
        return;
    }
    const Press press = *m_press;
    m_press.reset();
    // The cell is asked for again because the sheet may have changed since the press. A slot that
    // is now blank ends the gesture.
    const std::optional<ReportCellContainer> cell = cellAt(press.slot.row, press.slot.column);
    if (!cell) {
        return;
    }
    const QRectF rect = slotRect(press.slot.row, press.slot.column);
    if (press.onRemoveButton) {
        // Press and release must both be on the button, so sliding off it before letting go
        // cancels the removal. It does not turn into a click either.
        if (ReportCellPainting::removeButtonRect(rect).contains(event->position())) {
            cellRemoveClicked(press.slot);
        }
        return;
    }
    if (press.clickCount >= 2 && cell->renamable) {
        cellRenameRequested(press.slot);
        return;
    }
    if (cell->clickable && rect.contains(event->position())) {
        cellClicked(press.slot, event->modifiers());
    }
}

void ReportSheetView::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void ReportSheetView::setHovered(const std::optional<Slot>& slot) {
    // Moves within one slot end here and cost no repaint. Otherwise the slot left and the slot
    // entered are both repainted, since each draws its hover state.
    if (slot == m_hovered) {
        return;
    }
    if (m_hovered) {
        updateSlot(*m_hovered);
    }
    m_hovered = slot;
    if (m_hovered) {
        updateSlot(*m_hovered);
    }
    updateCursor();
}

void ReportSheetView::updateCursor() {
    const std::optional<ReportCellContainer> cell =
        m_hovered ? cellAt(m_hovered->row, m_hovered->column) : std::nullopt;
    // A cell that is both clickable and draggable shows the pointing hand.
    if (cell && cell->clickable) {
        setCursor(Qt::PointingHandCursor);
    } else if (cell && cell->draggable) {
        setCursor(Qt::OpenHandCursor);
    } else {
        unsetCursor();
    }
}

bool ReportSheetView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<Slot> slot = slotAt(help->pos());
        const std::optional<ReportCellContainer> cell = slot ? cellAt(slot->row, slot->column) : std::nullopt;
        if (cell && !cell->toolTip.isEmpty()) {
            // The slot's rectangle makes Qt hide the tip once the pointer leaves that slot.
            QToolTip::showText(help->globalPos(), cell->toolTip.toHtmlEscaped(), this,
                               slotRect(slot->row, slot->column).toAlignedRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void ReportSheetView::beginInlineRename(const Slot& slot, const QString& initial,
                                        std::function<void(const QString&)> onCommit) {
    // Checked before anything is stored, so a second request cannot replace the callback of the
    // edit in progress.
    if (m_renameField) {
        return;
    }
    m_renameCommit = std::move(onCommit);
    auto* field = new QLineEdit(initial, this);
    field->setFont(ReportCellPainting::labelFont(true));
    field->setAlignment(Qt::AlignCenter);
    field->setFrame(false);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, AppColors::chrome());
    palette.setColor(QPalette::Text, Qt::white);
    field->setPalette(palette);
    field->setAutoFillBackground(true);
    const QRectF rect = slotRect(slot.row, slot.column).adjusted(2, 0, -2, 0);
    // The field is centred and no taller than the row. In row 0 a preferred height of 20 puts its
    // top at 14 - 10 = 4.
    const double height = std::min(rect.height(), double(field->sizeHint().height()));
    field->setGeometry(QRectF(rect.left(), rect.center().y() - height / 2, rect.width(), height).toRect());
    // Lets eventFilter see Escape before the line edit does.
    field->installEventFilter(this);
    // editingFinished comes on Return and on loss of focus, so one edit can raise it more than
    // once. The comparison ignores a field that has already been closed or replaced.
    connect(field, &QLineEdit::editingFinished, this, [this, field] {
        if (m_renameField == field) {
            endInlineRename(true);
        }
    });
    m_renameField = field;
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

void ReportSheetView::endInlineRename(bool commit) {
    if (!m_renameField) {
        return;
    }
    QLineEdit* field = m_renameField;
    const QString text = field->text().trimmed();
    // Taken into a local before the teardown and called last, so the callback may itself open a
    // new rename without its state being wiped here. Text trimmed to nothing is still passed on,
    // as an empty string.
    std::function<void(const QString&)> callback = std::move(m_renameCommit);
    m_renameCommit = nullptr;
    // Cleared first, so the end-of-editing notice the removal raises finds nothing to do.
    m_renameField.clear();
    field->removeEventFilter(this);
    field->hide();
    // Deferred because this can run inside the field's own signal or key event, where deleting it
    // at once would pull it from under its caller.
    field->deleteLater();
    if (commit && callback) {
        callback(text);
    }
}

bool ReportSheetView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_renameField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        endInlineRename(false);
        // Swallows the key, so Escape goes no further than closing the field.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
