// The window's undo steps for the stack editor's own edits (see the header). Main thread only.

#include "App/Stacks/StackEditorUndo.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/StackUndo.h"
#include "Platform/UndoManager.h"
#include "Stack/StackManager.h"

#include <QPointer>

#include <algorithm>
#include <memory>

StackEditorUndo::StackEditorUndo(MainWindowContext& context)
    : m_context(context) {}

std::optional<std::pair<StackRow, qint64>> StackEditorUndo::rowWithIndex(const Stack& stack,
                                                                         const QUuid& rowId) {
    for (size_t index = 0; index < stack.rows.size(); ++index) {
        if (stack.rows[index].id == rowId)
            return std::make_pair(stack.rows[index], qint64(index));
    }
    return std::nullopt;
}

void StackEditorUndo::retitleRowSlide(const QUuid& rowId, const QString& name) {
    if (onRetitleRowSlide)
        onRetitleRowSlide(rowId, name);
}

void StackEditorUndo::installPaneHandlers() {
    StackPane* pane = m_context.stackPane();
    if (!pane)
        return;
    QPointer<StackEditorUndo> weakSelf(this);
    pane->onRowRenamed = [weakSelf](const QUuid& rowId, const QString& oldName, const QString& newName) {
        if (weakSelf)
            weakSelf->handleStackRowRenamed(rowId, oldName, newName);
    };
    pane->onRowAdded = [weakSelf](const QUuid& rowId, const QString&) {
        if (weakSelf)
            weakSelf->handleStackRowAdded(rowId);
    };
    pane->onRowReordered = [weakSelf](qint64, qint64) {
        if (weakSelf)
            weakSelf->handleStackRowReordered();
    };
    pane->onNoteEdited = [weakSelf](const QUuid& itemId, const std::optional<QString>& oldNote,
                                    const std::optional<QString>& newNote) {
        if (weakSelf)
            weakSelf->handleStackNoteEdited(itemId, oldNote, newNote);
    };
}

void StackEditorUndo::handleStackRowRenamed(const QUuid& rowId, const QString& oldName,
                                            const QString& newName) {
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    if (!manager)
        return;
    // The manager registered "Rename Row" for the name itself; the window adds the row's generated
    // title slide to the same step, and only when the row has one.
    const std::optional<std::pair<StackRow, qint64>> row = rowWithIndex(manager->stack(), rowId);
    const bool hasAutoTitle = row && std::any_of(row->first.items.begin(), row->first.items.end(),
                                                 [](const StackItem& item) { return item.autoTitle; });
    if (!hasAutoTitle)
        return;
    retitleRowSlide(rowId, newName);
    QPointer<StackEditorUndo> weakSelf(this);
    auto retitle = [rowId, weakSelf](const QString& name) {
        return [rowId, name, weakSelf](StackManager&) {
            if (weakSelf)
                weakSelf->retitleRowSlide(rowId, name);
        };
    };
    StackUndo::registerOnShownStack(m_context, QStringLiteral("Rename Row"), retitle(oldName),
                                    retitle(newName));
}

void StackEditorUndo::handleStackRowAdded(const QUuid& rowId) {
    // Undo takes the row out; redo puts back that same row (its id and name) where it stood.
    auto removed = std::make_shared<std::optional<std::pair<StackRow, qint64>>>();
    StackUndo::registerOnShownStack(
        m_context, QStringLiteral("Add Row"),
        [rowId, removed](StackManager& manager) {
            *removed = rowWithIndex(manager.stack(), rowId);
            manager.removeRow(rowId);
        },
        [removed](StackManager& manager) {
            if (*removed)
                manager.insertRow((*removed)->first, (*removed)->second);
        });
}

void StackEditorUndo::handleStackRowReordered() {
    // StackManager::moveRow registered the one "Move Row" step; it targets that manager, so it goes
    // with it and never moves rows of another stack.
    if (const std::shared_ptr<Platform::UndoManager>& undo = m_context.globalUndoManager())
        undo->setActionName(QStringLiteral("Move Row"));
}

void StackEditorUndo::handleStackNoteEdited(const QUuid& itemId, const std::optional<QString>& oldNote,
                                            const std::optional<QString>& newNote) {
    StackUndo::registerOnShownStack(
        m_context, QStringLiteral("Edit Note"),
        [itemId, oldNote](StackManager& manager) { manager.setNote(itemId, oldNote); },
        [itemId, newNote](StackManager& manager) { manager.setNote(itemId, newNote); });
}
