// Row editing: inline rename of a row's label, adding an empty row, and reordering rows by dragging
// their labels up and down the frozen column.
#include "Stack/StackManager.h"
#include "Stack/ui/FlippedFrozenColumn.h"
#include "Stack/ui/RowRenameHandler.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackController.h"
#include "Stack/ui/StackRowLabelField.h"
#include "Stack/ui/StackRowView.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// The inline rename of a new row starts once its label has been laid out.
constexpr int rowsRenameDelayMs = 50;

} // namespace

QString StackController::newRowName(const std::vector<StackRow>& rows) {
    std::set<QString> taken;
    for (const StackRow& row : rows) {
        taken.insert(row.name);
    }
    const QString base = QStringLiteral("New Row");
    if (!taken.count(base)) {
        return base;
    }
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!taken.count(candidate)) {
            return candidate;
        }
    }
}

qint64 StackController::rowGapIndex(double y, qint64 rowCount) {
    const double rowHeight = StackRowView::kRowHeight;
    // A row's lower half points at the gap below it, its upper half at the gap above it.
    const double gap = std::floor((y + rowHeight / 2) / rowHeight);
    return std::clamp<qint64>(qint64(std::clamp(gap, -1.0, double(rowCount) + 1)), 0, rowCount);
}

void StackController::installRowCallbacks() {
    QPointer<StackController> self(this);
    m_containerView->onFrozenLabelDoubleClicked = [self](const QUuid& rowId, StackRowLabelField* label) {
        if (self) {
            self->beginRowRename(rowId, label);
        }
    };
    renameHandler.onRenameConfirmed = [self](const QUuid& rowId, const QString& oldName,
                                             const QString& newName) {
        if (!self) {
            return;
        }
        // The manager registers the one "Rename Row" step; the owner learns of it after the stack
        // holds the new name.
        self->m_stackManager->renameRow(rowId, newName);
        if (self && self->onRowRenamed) {
            self->onRowRenamed(rowId, oldName, newName);
        }
    };
    renameHandler.allRowNames = [self] {
        QStringList names;
        if (self) {
            for (const StackRow& row : self->m_stackManager->stack().rows) {
                names << row.name;
            }
        }
        return names;
    };
    renameHandler.onEditingEnded = [self](const QUuid& rowId) {
        if (self) {
            self->m_containerView->restoreLabelOriginalColor(rowId);
        }
    };
    m_containerView->onRowDragStarted = [self](const QUuid& rowId, QPointF point) {
        if (self) {
            self->handleRowDragStart(rowId, point);
        }
    };
    m_containerView->onRowDragMoved = [self](QPointF point) {
        if (self) {
            self->handleRowDragMove(point);
        }
    };
    m_containerView->onRowDragEnded = [self](QPointF point) {
        if (self) {
            self->handleRowDragEnd(point);
        }
    };
    m_containerView->onRowDragCancelled = [self] {
        if (self) {
            self->handleRowDragCancel();
        }
    };
}

void StackController::beginRowRename(const QUuid& rowId, StackRowLabelField* label) {
    if (!label) {
        return;
    }
    const Stack& stack = m_stackManager->stack();
    const std::optional<size_t> index = m_stackManager->rowIndex(rowId);
    renameHandler.currentRowId = rowId;
    renameHandler.originalName = index ? stack.rows[*index].name : label->text();
    // The colours the label was built with for this row.
    renameHandler.rowColor = index ? m_containerView->labelOriginalColor(rowId) : std::nullopt;
    renameHandler.rowTextColor = index && m_containerView->labelTextColor(rowId)
                                     ? m_containerView->labelTextColor(rowId)
                                     : std::nullopt;
    clearSelection();
    if (onRowEditModeStarted) {
        onRowEditModeStarted();
    }
    renameHandler.beginEditing(label);
}

void StackController::addNewRow() {
    const QString name = newRowName(m_stackManager->stack().rows);
    const StackRow row = m_stackManager->rowForName(name);
    m_stackManager->save();
    reloadClips();
    if (onRowAdded) {
        onRowAdded(row.id, name);
    }
    QPointer<StackController> self(this);
    const QUuid rowId = row.id;
    QTimer::singleShot(rowsRenameDelayMs, this, [self, rowId] {
        if (!self) {
            return;
        }
        StackRowLabelField* label = self->m_containerView->labelView(rowId);
        if (!label) {
            return; // the row went, or was never shown: it keeps its generated name
        }
        self->beginRowRename(rowId, label);
        label->selectAll();
    });
}

void StackController::handleRowDragStart(const QUuid& rowId, QPointF point) {
    const Stack& stack = m_stackManager->stack();
    const std::optional<size_t> index = m_stackManager->rowIndex(rowId);
    if (!index) {
        return;
    }
    dragReorderRowId = rowId;
    dragReorderSourceIndex = qint64(*index);
    m_containerView->showRowDragGhost(stack.rows[*index].name, m_containerView->labelOriginalColor(rowId),
                                      m_containerView->containerPointFromLabelColumn(point));
}

void StackController::handleRowDragMove(QPointF point) {
    if (!dragReorderRowId) {
        return;
    }
    m_containerView->moveRowDragGhost(m_containerView->containerPointFromLabelColumn(point));
    const qint64 gap = rowGapIndex(point.y(), qint64(m_containerView->labelViews().size()));
    m_containerView->showRowInsertionLine(double(gap * StackRowView::kRowHeight));
}

void StackController::handleRowDragEnd(QPointF point) {
    m_containerView->removeRowDragFeedback();
    const std::optional<qint64> source = dragReorderSourceIndex;
    dragReorderRowId.reset();
    dragReorderSourceIndex.reset();
    if (!source) {
        return;
    }
    const qint64 gap = rowGapIndex(point.y(), qint64(m_containerView->labelViews().size()));
    if (gap == *source || gap == *source + 1) {
        return; // dropped on its own slot
    }
    // The manager registers the one "Move Row" step.
    m_stackManager->moveRow(*source, gap);
    if (onRowReordered) {
        onRowReordered(*source, gap);
    }
}

void StackController::handleRowDragCancel() {
    // The container has taken the ghost and the line away; a later drag starts clean.
    dragReorderRowId.reset();
    dragReorderSourceIndex.reset();
}
