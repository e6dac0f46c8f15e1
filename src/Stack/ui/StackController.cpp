/*
 * Binds one container view to one stack manager and routes the view's reports into selection,
 * layout, menu and edit handlers. Construction lends the container a pointer to the controller's
 * own zoom state, then installs the callbacks; destruction takes that pointer back. Row label
 * clicks change the selection first and then repaint highlights from it. Note, rename, removal and
 * reorder requests go straight to the manager, which holds the stack data.
 */
#include "Stack/ui/StackController.h"

#include "Controls/ui/ClosureMenuItem.h"
#include "Stack/StackManager.h"
#include "Stack/StackSelectionQueries.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackEditBarView.h"
#include "Stack/ui/StackRowLabelField.h"
#include "Stack/ui/StackRowView.h"
#include "Track/ui/TimelineRulerView.h"

#include <QCursor>
#include <QMenu>

#include <algorithm>

// The container is dereferenced without a check, so it must not be null. The manager parameter is
// moved from, so code in the body has to use the member instead.
StackController::StackController(StackContainerView* containerView,
                                 std::shared_ptr<StackManager> stackManager, TagManager* tagManager)
    : m_containerView(containerView)
    , m_stackManager(std::move(stackManager))
    , m_tagManager(tagManager) {
    // The stack timeline may be zoomed out below its fitted width.
    m_zoomController.minZoom = 0.1;
    // The container gets a raw pointer to a member of this object, valid only as long as the
    // controller lives.
    m_containerView->zoomController = &m_zoomController;
    m_containerView->editBar()->setVisible(true);
    m_containerView->timelineRuler()->setVisible(true);
    setupZoom();
    installContainerCallbacks();
    installRowCallbacks();
}

// The weak view pointer is null if the container was deleted first. The comparison matters when
// another controller has already put its own zoom state on the same container: that pointer must
// stay.
StackController::~StackController() {
    // A container that outlives the controller must not keep pointing at this zoom state.
    if (m_containerView && m_containerView->zoomController == &m_zoomController) {
        m_containerView->zoomController = nullptr;
    }
}

void StackController::installContainerCallbacks() {
    QPointer<StackController> self(this);
    StackContainerView* container = m_containerView;
    container->onLayoutChanged = [self] {
        if (self) {
            self->relayoutClips();
        }
    };
    container->onEmptySpaceClicked = [self] {
        if (self) {
            self->clearSelection();
        }
    };
    container->onContainerRectSelectionStarted = [self](QPointF point) {
        if (self) {
            self->handleRectSelectionStart(point);
        }
    };
    container->onContainerRectSelectionDragged = [self](QPointF point) {
        if (self) {
            self->handleRectSelectionDrag(point);
        }
    };
    container->onContainerRectSelectionEnded = [self](QPointF point) {
        if (self) {
            self->handleRectSelectionEnd(point);
        }
    };
    container->onFrozenLabelClicked = [self](const QUuid& rowId, Qt::KeyboardModifiers modifiers) {
        if (self) {
            self->handleFrozenLabelClicked(rowId, modifiers);
        }
    };
    container->onFrozenLabelRightClicked = [self](const QUuid& rowId) {
        if (self) {
            self->showRowMenu(rowId);
        }
    };
}

// A row view's rectangle drags end in the same three handlers as the container's, so a selection
// works the same wherever it starts. Only the plain click differs, going to the row's own handler.
void StackController::installRowViewCallbacks(StackRowView* rowView) {
    QPointer<StackController> self(this);
    rowView->onEmptySpaceClicked = [self] {
        if (self) {
            self->handleRowEmptySpaceClicked();
        }
    };
    rowView->onRectSelectionStarted = [self](QPointF point) {
        if (self) {
            self->handleRectSelectionStart(point);
        }
    };
    rowView->onRectSelectionDragged = [self](QPointF point) {
        if (self) {
            self->handleRectSelectionDrag(point);
        }
    };
    rowView->onRectSelectionEnded = [self](QPointF point) {
        if (self) {
            self->handleRectSelectionEnd(point);
        }
    };
}

// Shift is tested before Control, so holding both extends the range. With rows A and B selected, a
// plain click on A leaves A alone; a second click on A then clears everything.
void StackController::handleFrozenLabelClicked(const QUuid& rowId, Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        shiftClickRowSelection(rowId);
    } else if (modifiers.testFlag(Qt::ControlModifier)) {
        toggleRowSelection(rowId);
    } else if (selectedRowIds.size() == 1 && selectedRowIds.contains(rowId)) {
        clearSelection();
    } else {
        selectRow(rowId);
    }
    // All highlights are wiped and set again from selectedRowIds, so this has to run after the
    // selection change; otherwise rows that just left the selection would stay lit.
    m_containerView->clearFrozenLabelHighlights();
    for (const QUuid& selected : std::as_const(selectedRowIds)) {
        m_containerView->setFrozenLabelHighlighted(selected, true);
    }
    updateRowBackgrounds();
}

std::unique_ptr<QMenu> StackController::makeRowMenu(const QUuid& rowId) {
    QPointer<StackController> self(this);
    auto menu = std::make_unique<QMenu>(QStringLiteral("Row"));
    auto* titleSlide = new ClosureMenuItem(
        QStringLiteral("Add Row Title Slide"), Qt::Unchecked,
        [self, rowId] {
            if (self && self->onAddRowTitleSlideRequested) {
                self->onAddRowTitleSlideRequested(rowId);
            }
        },
        menu.get());
    // This pointer refers into the manager's stack and is used only at once. The menu handlers
    // capture the row id instead, because the stack may change before they run.
    const StackRow* row = StackSelectionQueries::findRow(m_stackManager->stack(), rowId);
    // An unknown row id or a row without items leaves the entry visible but disabled.
    titleSlide->setEnabled(row && !row->items.empty());
    menu->addAction(titleSlide);
    menu->addSeparator();
    // QMenu::addAction does not take ownership of an action, so the menu is also passed as its
    // parent.
    menu->addAction(new ClosureMenuItem(
        QStringLiteral("Rename Row…"), Qt::Unchecked,
        [self, rowId] {
            if (!self) {
                return;
            }
            // The label is looked up when the entry is chosen, not when the menu is built; if the
            // row has no label view by then, nothing happens.
            if (StackRowLabelField* label = self->m_containerView->labelView(rowId)) {
                self->beginRowRename(rowId, label);
            }
        },
        menu.get()));
    return menu;
}

void StackController::showRowMenu(const QUuid& rowId) {
    selectRow(rowId);
    const std::unique_ptr<QMenu> menu = makeRowMenu(rowId);
    // exec() runs a nested event loop until the menu closes, and the controller could go away
    // meanwhile. No member is touched after it returns, and the local pointer then deletes the
    // menu.
    menu->exec(QCursor::pos());
}

void StackController::toggleMode() {
    if (StackEditBarView* editBar = m_containerView->editBar()) {
        editBar->toggleMode();
    }
}

bool StackController::clearLabelSearch() {
    StackEditBarView* editBar = m_containerView->editBar();
    if (!editBar || !editBar->hasActiveLabelSearch()) {
        return false;
    }
    editBar->clearLabelSearch();
    // An empty filter undims the clips that the search had dimmed.
    applyLabelFilter(QString());
    return true;
}

void StackController::beginNoteEditOnSelection() {
    // The size check also guarantees that cbegin() can be dereferenced; zero or several selected
    // items do nothing.
    if (selectedItemIds.size() == 1) {
        beginNoteEdit(*selectedItemIds.cbegin());
    }
}

// Stores the note without calling onNoteEdited itself, unlike an edit made through
// beginNoteEdit().
void StackController::performNoteEdit(const QUuid& itemId, const std::optional<QString>& note) {
    m_stackManager->setNote(itemId, note);
}

void StackController::performRename(const QUuid& rowId, const QString& newName) {
    m_stackManager->renameRow(rowId, newName);
}

void StackController::removeRow(const QUuid& rowId) {
    m_stackManager->removeRow(rowId);
}

// Read from the manager's stack on each call; the controller keeps no copy that could fall out of
// step.
bool StackController::showsClipNotes() const {
    return m_stackManager->stack().showsClipNotes;
}

void StackController::setShowsClipNotes(bool shows) {
    m_stackManager->setShowsClipNotes(shows);
}

void StackController::reorderRowsToMatch(const QStringList& rowNames) {
    m_stackManager->reorderRows(rowNames);
}
