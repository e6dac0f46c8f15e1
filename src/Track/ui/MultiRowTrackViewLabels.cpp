// The frozen label column: row selection, the label menu, inline rename and reordering by dragging.
#include "Controls/ui/DragGhost.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowStore.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/FrozenTagColumnView.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/TagWindowTrackRow.h"
#include "Utilities/SystemColors.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <algorithm>

#include <cmath>

namespace {

// The rename field: Return commits, Escape cancels, losing focus (a click elsewhere) commits.
class RenameField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Receives true for commit and false for cancel, at most once in the field's life because
    // finish() lets only its first call through.
    std::function<void(bool commit)> onFinished;

protected:
    // Return, Enter and Escape end the edit and are not passed on to QLineEdit; other keys edit
    // the text as usual.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            finish(true);
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            finish(false);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    // QLineEdit handles the focus change first, so its own state is settled before the owner is
    // told.
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        finish(true);
    }

private:
    void finish(bool commit) {
        // One edit can end twice: hiding the field after Escape takes the focus away, and that
        // focus loss would ask for a commit. The first outcome wins, so a cancel stays a cancel.
        if (m_finished) {
            return;
        }
        // Set before the callback runs, so a focus loss caused by the callback cannot enter it
        // again.
        m_finished = true;
        if (onFinished) {
            onFinished(commit);
        }
    }
    bool m_finished = false;
};

} // namespace

// Shift selects a range, Control toggles one row, and a plain click selects the row alone and
// seeks to its first tag. The click is reported before the index is checked, so the owner hears of
// it even when no row matches.
void MultiRowTrackView::handleRowLabelSelection(int i, Qt::KeyboardModifiers modifiers) {
    if (onRowLabelClicked) {
        onRowLabelClicked();
    }
    if (i < 0 || i >= int(m_activeButtons.size())) {
        return;
    }
    const QString name = m_activeButtons[size_t(i)].label;
    if (modifiers & Qt::ShiftModifier) {
        rowRangeSelection(i);
    } else if (modifiers & Qt::ControlModifier) {
        // Plain and Control clicks move the row index kept for range selection; the Shift branch
        // does not set it here.
        m_firstClickedRowIndex = i;
        m_selectionManager->toggleRowSelection(name);
    } else {
        m_firstClickedRowIndex = i;
        const QSet<QString>& selected = m_selectionManager->getSelectedRowLabels();
        if (selected.size() == 1 && selected.contains(name)) {
            m_selectionManager->toggleRowSelection(name); // the only selected row: deselect, no seek
        } else {
            m_selectionManager->selectRow(name);
            seekToFirstTagInRow(name);
        }
    }
    updateRowLabelVisualFeedbackOptimized();
    updateSelectionVisualFeedback();
}

// Returns the topmost selected row in display order, not the one selected first. An empty
// selection ends the loop at once, and selected labels without an active row give nullopt.
std::optional<int> MultiRowTrackView::firstSelectedRowIndex() const {
    const QSet<QString>& selected = m_selectionManager->getSelectedRowLabels();
    for (int k = 0; k < int(m_activeButtons.size()) && !selected.isEmpty(); ++k) {
        if (selected.contains(m_activeButtons[size_t(k)].label)) {
            return k;
        }
    }
    return std::nullopt;
}

// Compares start times on the global timeline, since that is what a seek needs. With starts of 12,
// 4.5 and 9 seconds it seeks to 4.5; a row without tags causes no seek.
void MultiRowTrackView::seekToFirstTagInRow(const QString& label) {
    if (!m_tagManager || !m_videoURL) {
        return;
    }
    const std::vector<VideoTag> tags =
        TrackSelectionManager::tagsForRowLabel(label, m_selectionManager->currentSelectableTagPool());
    // Optional rather than 0, so that a tag starting at 0 seconds differs from having no tag at
    // all.
    std::optional<double> earliest;
    for (const VideoTag& tag : tags) {
        const double start = globalTime(tag);
        if (!earliest || start < *earliest) {
            earliest = start;
        }
    }
    if (earliest && onSeekRequested) {
        onSeekRequested(MediaTime::fromSeconds(*earliest, 600));
    }
}

// Builds the menu for row i, or returns null when there is no such row. A row inside the selection
// brings in the whole selection; a row outside it is the only target, and the selection stays as
// it is.
QMenu* MultiRowTrackView::makeRowLabelMenu(int i) {
    if (i < 0 || i >= int(m_activeButtons.size())) {
        return nullptr;
    }
    const QString name = m_activeButtons[size_t(i)].label;
    QStringList targets;
    const QSet<QString>& selected = m_selectionManager->getSelectedRowLabels();
    if (selected.contains(name)) {
        // Walks the buttons rather than the set because a QSet has no order: the targets come out
        // in row order, and selected labels without a row are left out.
        for (const CustomTagButton& button : m_activeButtons) {
            if (selected.contains(button.label)) {
                targets << button.label;
            }
        }
    } else {
        targets << name;
    }
    auto* menu = new QMenu(this);
    // The menu deletes itself when it closes, so a caller must not keep the pointer beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString recolor = targets.size() == 1 ? QStringLiteral("Recolor Row…")
                                                : QStringLiteral("Recolor %1 Rows…").arg(targets.size());
    QPointer<MultiRowTrackView> self(this);
    // A layout rebuild deletes the labels, possibly while the menu is open. The guarded pointer
    // then turns null and the recolor request is dropped.
    QPointer<QWidget> anchor = i < int(m_labels.size()) ? m_labels[size_t(i)] : nullptr;
    QObject::connect(menu->addAction(recolor), &QAction::triggered, this, [self, targets, anchor] {
        if (self && anchor && self->onRowRecolorRequested) {
            self->onRowRecolorRequested(targets, anchor);
        }
    });
    // The inline editor covers a single label, so renaming is offered for one target only.
    if (targets.size() == 1) {
        QObject::connect(menu->addAction(QStringLiteral("Rename Row…")), &QAction::triggered, this,
                         [self, i] {
                             if (self) {
                                 self->beginInlineRename(i);
                             }
                         });
    }
    return menu;
}

// Compares without regard to case, so "Serve" is taken when "serve" exists. Shown rows are checked
// first, then stored rows, then tag titles.
bool MultiRowTrackView::isRowNameTaken(const QString& name) const {
    const QString folded = name.toLower();
    for (const CustomTagButton& button : m_activeButtons) {
        if (button.label.toLower() == folded) {
            return true;
        }
    }
    // Rows that are stored but not shown, and tag titles without a row, are taken too: a rename onto
    // one would merge two rows' tags.
    if (trackRowStore) {
        for (const TrackRow& row : trackRowStore->rows()) {
            if (row.label.toLower() == folded) {
                return true;
            }
        }
    }
    if (m_tagManager) {
        for (const VideoTag& tag : m_tagManager->tags()) {
            if (tag.title.toLower() == folded) {
                return true;
            }
        }
    }
    return false;
}

// Lays a text field over label i, filled with its name, and leaves the commit or cancel to
// finishInlineRename(). Needs both a button and a label at that index.
void MultiRowTrackView::beginInlineRename(int i) {
    if (i < 0 || i >= int(m_activeButtons.size()) || i >= int(m_labels.size())) {
        return;
    }
    if (m_renameField) {
        // Only one rename runs at a time: an unfinished one is cancelled, not committed, before
        // m_renameOriginal is overwritten.
        finishInlineRename(false);
    }
    const CustomTagButton& button = m_activeButtons[size_t(i)];
    // The toggle can only deselect here, because it runs just for a selected row.
    if (m_selectionManager->isRowSelected(button.label)) {
        m_selectionManager->toggleRowSelection(button.label);
    }
    if (i < int(m_rows.size())) {
        m_rows[size_t(i)]->setRowSelected(false);
    }
    // Kept by name rather than index, so the row can still be found if the rows are reordered
    // while the field is open.
    m_renameOriginal = button.label;
    TrackRowLabel* label = m_labels[size_t(i)];
    // Shares the label's parent, so the label's geometry can be used unchanged and the field
    // scrolls along with it.
    auto* field = new RenameField(label->parentWidget());
    field->setGeometry(label->geometry());
    field->setText(button.label);
    field->setFrame(false);
    QColor tint = button.color.toColor();
    tint.setAlphaF(0.4f);
    // HexArgb keeps the alpha set above; the default colour name would drop it and paint the field
    // opaque.
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; padding-left: 8px; }").arg(tint.name(QColor::HexArgb)));
    QFont font = field->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    field->setFont(font);
    QPointer<MultiRowTrackView> self(this);
    QPointer<QLineEdit> thisField(field);
    field->onFinished = [self, thisField](bool commit) {
        // Leave the key or focus event that ends the rename before the field goes; a field that a
        // newer rename replaced ends nothing. The field, which is calling, is the timer's context:
        // this view may be in its destructor (the focus leaves the field then) and is not touched.
        QTimer::singleShot(0, thisField, [self, thisField, commit] {
            if (self && thisField && self->m_renameField == thisField) {
                self->finishInlineRename(commit);
            }
        });
    };
    // Stored before the field takes the focus, since the delayed finish acts only if the field is
    // still the current one.
    m_renameField = field;
    field->show();
    field->raise();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    clearAllSelections();
    if (onRowEditModeStarted) {
        onRowEditModeStarted();
    }
}

// Takes the field down first and then decides about the name, so every outcome leaves no editor
// behind. Without an open field it does nothing.
void MultiRowTrackView::finishInlineRename(bool commit) {
    if (!m_renameField) {
        return;
    }
    const QString name = m_renameField->text().trimmed();
    const QString original = m_renameOriginal;
    m_renameField->hide();
    m_renameField->deleteLater();
    // Cleared at once, though the field itself lives until the event loop deletes it. A finish
    // still queued by hiding it no longer matches and is ignored.
    m_renameField = nullptr;
    if (!commit || name == original) {
        return;
    }
    // Looks the row up again by its old name, as its index may have changed since the rename
    // began.
    const auto index = [&]() -> std::optional<size_t> {
        for (size_t i = 0; i < m_activeButtons.size(); ++i) {
            if (m_activeButtons[i].label == original) {
                return i;
            }
        }
        return std::nullopt;
    }();
    // The name is already trimmed, so a field holding only spaces is empty here and is refused.
    if (name.isEmpty() || isRowNameTaken(name)) {
        // Refused: the label keeps its name and flashes a red border for 0.8 s.
        if (index && *index < m_labels.size()) {
            // The label may be deleted by a rebuild within the 800 ms; as the timer's context and
            // guarded pointer it is then left alone.
            QPointer<QLabel> label = m_labels[*index];
            label->setStyleSheet(QStringLiteral("border: 2px solid %1;").arg(SystemColors::red().name()));
            QTimer::singleShot(800, label, [label] {
                if (label) {
                    label->setStyleSheet(QString());
                }
            });
        }
        return;
    }
    // The label keeps the old name until the owner has renamed the row's tags and stored row and the
    // timeline is refreshed from them.
    if (onRowRenamed) {
        onRowRenamed(original, name);
    }
}

// Gives the gap between rows nearest to y, from 0 (above the first row) to rowCount (below the
// last). Adding half a pitch rounds to the nearest boundary: 1.4 pitches gives floor(1.9) = 1, and
// 1.6 gives floor(2.1) = 2.
int MultiRowTrackView::trackInsertionIndex(double y, int rowCount) {
    const double pitch = TimelineGeometry::kRowPitch;
    return std::clamp(int(std::floor((y + pitch * 0.5) / pitch)), 0, rowCount);
}

// Deleting a null pointer does nothing, so this may be called when no drag is running.
void MultiRowTrackView::removeDragReorderViews() {
    delete m_dragGhost.data();
    delete m_insertionLine.data();
}

// Takes a point in the label column's visible area; the vertical offset turns it into a position
// on the scrolled sheet. At 2.5 pitches down the sheet the drag picks up row 2.
void MultiRowTrackView::handleFrozenColumnDragStart(QPointF point) {
    removeDragReorderViews();
    const double y = point.y() + m_labelColumn->verticalOffset();
    const int i = int(y / TimelineGeometry::kRowPitch);
    // The sign is tested on y because int() truncates toward zero: half a pitch above the sheet
    // would otherwise count as row 0.
    if (y < 0 || i >= int(m_activeButtons.size())) {
        return;
    }
    const CustomTagButton& button = m_activeButtons[size_t(i)];
    // Also marks the drag as running: moves are ignored while it is empty. The index beside it is
    // what the drop uses.
    m_dragReorderLabel = button.label;
    m_dragReorderSourceIndex = i;
    auto* ghost = new QLabel(QStringLiteral("  %1  ").arg(button.label), this);
    ghost->setTextFormat(Qt::PlainText);
    QColor fill = button.color.toColor();
    fill.setAlphaF(0.8f);
    ghost->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 3px; font-size: 11px; font-weight: 500;")
            .arg(fill.name(QColor::HexArgb)));
    ghost->adjustSize();
    // The ghost lies under the cursor and would otherwise catch the mouse events of the drag.
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The ghost is a child of this view, so the visible point is mapped without the scroll offset.
    const QPointF centre = m_labelColumn->mapTo(this, point);
    ghost->move(int(centre.x() - ghost->width() / 2.0), int(centre.y() - ghost->height() / 2.0));
    ghost->show();
    ghost->raise();
    m_dragGhost = ghost;
}

void MultiRowTrackView::handleFrozenColumnDragMove(QPointF point) {
    if (!m_dragReorderLabel) {
        return;
    }
    if (m_dragGhost) {
        const QPointF centre = m_labelColumn->mapTo(this, point);
        m_dragGhost->move(int(centre.x() - m_dragGhost->width() / 2.0),
                          int(centre.y() - m_dragGhost->height() / 2.0));
    }
    const int index =
        trackInsertionIndex(point.y() + m_labelColumn->verticalOffset(), int(m_activeButtons.size()));
    // Created on the first move, so a press without movement shows no line.
    if (!m_insertionLine) {
        m_insertionLine = DragGhost::makeInsertionLine(m_labelColumn->sheet());
    }
    // The line is two pixels high and starts one pixel above the boundary, which centres it there.
    const double y = TimelineGeometry::kRowMargin + TimelineGeometry::kRowPitch * index;
    m_insertionLine->setGeometry(0, int(y) - 1, int(labelColumnWidth()), 2);
    m_insertionLine->raise();
}

// Drops the dragged row into the nearest gap, reports the old and new order, then rearranges the
// existing widgets.
void MultiRowTrackView::handleFrozenColumnDragEnd(QPointF point) {
    removeDragReorderViews();
    // Copied out before the reset, so the early returns below leave no drag state behind.
    const std::optional<int> source = m_dragReorderSourceIndex;
    m_dragReorderLabel.reset();
    m_dragReorderSourceIndex.reset();
    if (!source) {
        return;
    }
    const int target =
        trackInsertionIndex(point.y() + m_labelColumn->verticalOffset(), int(m_activeButtons.size()));
    // The gaps directly above and below the dragged row both leave the order as it is.
    if (target == *source || target == *source + 1) {
        return;
    }
    QStringList before;
    for (const CustomTagButton& button : m_activeButtons) {
        before << button.label;
    }
    QStringList after = before;
    const QString moved = after.takeAt(*source);
    // Taking the row out shifts later gaps up by one. Moving B from A B C D to gap 3 leaves A C D
    // and inserts at 2, giving A C B D; a move upward uses the gap number unchanged.
    after.insert(std::min<qsizetype>(*source < target ? target - 1 : target, after.size()), moved);
    // Set before the callback, so the owner already finds the new order; the buttons and widgets
    // follow in reorderExistingRows().
    customRowOrder = after;
    if (onRowOrderChanged) {
        onRowOrderChanged(before, after);
    }
    reorderExistingRows();
}

// Ends the drag without touching the row order.
void MultiRowTrackView::handleFrozenColumnDragCancel() {
    removeDragReorderViews();
    m_dragReorderLabel.reset();
    m_dragReorderSourceIndex.reset();
}
