// The selection's looks, and the rectangle selection.
#include "Track/TrackSelectionManager.h"
#include "Track/ui/FrozenTagColumnView.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/ProfessionalTrackHeader.h"
#include "Track/ui/TagWindowTrackRow.h"
#include "Utilities/SystemColors.h"

#include <QPainter>
#include <algorithm>

namespace {

// The drag rectangle: the accent colour at a fifth of its strength, with a 1-pixel accent border.
class SelectionRectView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor accent = SystemColors::accent();
        QColor fill = accent;
        fill.setAlphaF(0.2f);
        painter.setPen(QPen(accent, 1));
        painter.setBrush(fill);
        // The half-pixel inset centres the 1-pixel border on whole pixels: at a width of 100 the
        // line runs from 0.5 to 99.5 and isn't cut off at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }
};

} // namespace

// Copies the manager's selected row labels onto both halves of each row, the label on the left and
// the track itself. It reads the selection and doesn't change it.
void MultiRowTrackView::updateRowLabelVisualFeedbackOptimized() {
    const QSet<QString>& rowLabels = m_selectionManager->getSelectedRowLabels();
    for (size_t i = 0; i < m_labels.size() && i < m_activeButtons.size(); ++i) {
        m_labels[i]->applyStyling(m_activeButtons[i], rowLabels.contains(m_activeButtons[i].label));
    }
    for (TagWindowTrackRow* row : m_rows) {
        row->setRowSelected(rowLabels.contains(row->button().label));
    }
}

void MultiRowTrackView::handleSelectionChanged(const std::vector<VideoTag>& tags) {
    updateSelectionVisualFeedback();
    // With several tags selected, the first one stands for the selection.
    m_selectedTag = tags.empty() ? std::nullopt : std::optional<VideoTag>(tags.front());
    // While the manager names an editable tag, the editing callback isn't called from here.
    if (!m_selectionManager->editableTagId() && onTagSelectedForEditing) {
        onTagSelectedForEditing(m_selectedTag);
    }
}

// Clearing comes first because it resets m_selectedTag. The editing callback therefore runs twice,
// with no tag and then with this one.
void MultiRowTrackView::selectTagInstance(const VideoTag& tag, bool seek) {
    clearAllSelections();
    m_selectedTag = tag;
    if (onTagSelectedForEditing) {
        onTagSelectedForEditing(tag);
    }
    // On a multi-source timeline the player plays the sources as one: seek to the global start.
    if (seek && onSeekRequested) {
        onSeekRequested(MediaTime::fromSeconds(globalTime(tag), 600));
    }
}

// Empties the rows' own selection, the selected tag, the manager and the first clicked row, and
// tells the editor that no tag is left. The labels are styled last, once the manager has been
// cleared.
void MultiRowTrackView::clearAllSelections() {
    for (TagWindowTrackRow* row : m_rows) {
        row->clearSelection();
    }
    m_selectedTag.reset();
    m_selectionManager->clearAllSelections();
    m_firstClickedRowIndex.reset();
    if (onTagSelectedForEditing) {
        onTagSelectedForEditing(std::nullopt);
    }
    for (int i = 0; i < int(m_labels.size()); ++i) {
        applyLabelStyling(i);
    }
}

void MultiRowTrackView::deselectAllForLiveReturn() {
    clearAllSelections();
    updateRowLabelVisualFeedbackOptimized();
    updateSelectionVisualFeedback();
}

void MultiRowTrackView::createSelectionRectView() {
    // At most one rectangle exists, so one left from an earlier drag goes before the new one is
    // made.
    removeSelectionRect();
    m_selectionRect = new SelectionRectView(this);
    // The rectangle lies on top of the rows and must let the mouse through, or it would catch the
    // events of the drag that draws it.
    m_selectionRect->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_selectionRect->show();
    m_selectionRect->raise();
}

void MultiRowTrackView::removeSelectionRect() {
    // Deleting null does nothing, so this may be called without a rectangle. The guarded pointer
    // becomes null with the widget, and updateSelectionRect then returns early.
    delete m_selectionRect.data();
}

void MultiRowTrackView::updateSelectionRect(QPointF start, QPointF current) {
    if (!m_selectionRect) {
        return;
    }
    const QRectF drag = QRectF(start, current).normalized();
    // QRect's bottom() is the last row of pixels inside it, so 1 is added: a header 30 high at the
    // top has bottom 29, and the rectangle starts at 30.
    const double top = std::max(drag.top(), double(m_header->geometry().bottom() + 1));
    const double bottom = std::min(drag.bottom(), double(height()));
    // A drag that stays within the header has its bottom above the top limit; the height is then 0
    // instead of negative.
    m_selectionRect->setGeometry(
        QRectF(drag.left(), top, drag.width(), std::max(0.0, bottom - top)).toRect());
}

void MultiRowTrackView::finalizeShiftDragSelection(QPointF start, QPointF end) {
    if (!m_videoURL) {
        return;
    }
    // The rectangle in content coordinates; boxes count where they lie, visible or not.
    const QRectF drag = QRectF(start, end).normalized();
    QSet<QUuid> hits;
    // A drag that stays within the label column hits no tags. One that reaches past it counts,
    // wherever it began.
    if (drag.right() > labelColumnWidth()) {
        const QRectF inContent(contentPoint(drag.topLeft()), drag.size());
        for (const TagWindowTrackRow* row : m_rows) {
            const QRectF band = row->geometry();
            if (!inContent.intersects(band)) {
                continue;
            }
            // Moves the drag into the row's own coordinates, where the frames are: for a row at y
            // 40, a drag from 50 to 70 becomes 10 to 30.
            const QRectF local = inContent.translated(-band.topLeft());
            const auto& boxes = row->instanceViews();
            for (size_t j = 0; j < boxes.size() && j < row->buttonInstances().size(); ++j) {
                if (boxes[j].frame.left() > local.right()) {
                    break; // boxes are in x order
                }
                if (boxes[j].frame.intersects(local)) {
                    hits.insert(row->buttonInstances()[j].id);
                }
            }
        }
    }
    // The new hits replace the old selection, so a drag over no box leaves nothing selected.
    m_selectionManager->clearAllSelections();
    if (!hits.isEmpty()) {
        m_selectionManager->selectTagsByIds(hits);
    }
    updateSelectionVisualFeedback();
    updateRowLabelVisualFeedbackOptimized();
}
