// The window's Undo and Redo commands and the undo entries the window registers itself.

#include "App/MainWindowController.h"
#include "App/TimelineCommands/TimelineRowCommands.h"
#include "App/WindowUndo.h"
#include "Platform/UndoManager.h"

void MainWindowController::globalUndo() {
    if (m_globalUndoManager && m_globalUndoManager->canUndo())
        m_globalUndoManager->undo();
}

void MainWindowController::globalRedo() {
    if (m_globalUndoManager && m_globalUndoManager->canRedo())
        m_globalUndoManager->redo();
}

void MainWindowController::registerPingPongUndo(const QString& actionName,
                                                std::function<void(MainWindowController&)> undo,
                                                std::function<void(MainWindowController&)> redo) {
    WindowUndo::registerAlternating<MainWindowController>(m_globalUndoManager, *this, actionName,
                                                          std::move(undo), std::move(redo));
}

void MainWindowController::handleRowRenamed(const QString& oldName, const QString& newName) {
    if (!m_timeline)
        return;
    // A refused rename (the label is taken) changes nothing and leaves nothing to undo.
    const std::optional<std::vector<QUuid>> renamed =
        m_rowCommands->renameTrackRow(oldName, newName, std::nullopt);
    if (!renamed)
        return;
    m_timeline->applyRowRename(oldName, newName);
    // Undo and redo rename exactly the tags this rename changed.
    const std::vector<QUuid> tagIds = *renamed;
    registerPingPongUndo(
        QStringLiteral("Rename Row"),
        [oldName, newName, tagIds](MainWindowController& window) {
            window.rowCommands().renameTrackRow(newName, oldName, tagIds);
            if (window.m_timeline)
                window.m_timeline->applyRowRename(newName, oldName);
        },
        [oldName, newName, tagIds](MainWindowController& window) {
            window.rowCommands().renameTrackRow(oldName, newName, tagIds);
            if (window.m_timeline)
                window.m_timeline->applyRowRename(oldName, newName);
        });
}

void MainWindowController::handleRowAdded(const QString& label) {
    // Undo removes the row that was added, found by its label: by the time the user undoes, rows may
    // have been reordered or added elsewhere, and the last row may be another one. Redo puts a row of
    // that label back, so a later undo finds it again.
    registerPingPongUndo(
        QStringLiteral("Add Row"),
        [label](MainWindowController& window) {
            if (window.m_timeline)
                window.m_timeline->removeRow(label);
        },
        [label](MainWindowController& window) {
            if (window.m_timeline)
                window.m_timeline->addRow(label);
        });
}

void MainWindowController::handleRowOrderChanged(const QStringList& oldOrder, const QStringList& newOrder) {
    registerPingPongUndo(
        QStringLiteral("Reorder Rows"),
        [oldOrder](MainWindowController& window) {
            if (window.m_timeline)
                window.m_timeline->setRowOrder(oldOrder);
        },
        [newOrder](MainWindowController& window) {
            if (window.m_timeline)
                window.m_timeline->setRowOrder(newOrder);
        });
}
