/*
 * Builds undo steps that flip between two edits of a stack: each run does one edit, then registers
 * the pair again in swapped order, so the next run does the opposite. registerOnShownStack looks
 * up the window's undo manager and shown stack manager and leaves the rest to registerAlternating.
 */
#include "App/StackUndo.h"

#include "App/MainWindowContext.h"
#include "Platform/UndoManager.h"
#include "Stack/StackManager.h"

namespace StackUndo {

void registerAlternating(const std::shared_ptr<Platform::UndoManager>& undo,
                         const std::shared_ptr<StackManager>& manager, const QString& name, Step first,
                         Step second) {
    std::weak_ptr<StackManager> weakManager(manager);
    std::weak_ptr<Platform::UndoManager> weakUndo(undo);
    undo->registerUndo(manager.get(), [weakManager, weakUndo, name, first, second] {
        const std::shared_ptr<StackManager> strongManager = weakManager.lock();
        const std::shared_ptr<Platform::UndoManager> strongUndo = weakUndo.lock();
        if (!strongManager || !strongUndo)
            return;
        strongUndo->disableUndoRegistration();
        try {
            first(*strongManager);
        } catch (...) {
            // An edit that throws must not leave registration switched off; the swapped step is
            // then not registered.
            strongUndo->enableUndoRegistration();
            throw;
        }
        strongUndo->enableUndoRegistration();
        // Comes after registration is back on, so that this step counts. With steps A and B,
        // successive runs do A, B, A.
        registerAlternating(strongUndo, strongManager, name, second, first);
        strongUndo->setActionName(name);
    });
    undo->setActionName(name);
}

void registerOnShownStack(const MainWindowContext& context, const QString& actionName, Step undo, Step redo) {
    const std::shared_ptr<Platform::UndoManager>& undoManager = context.globalUndoManager();
    const std::shared_ptr<StackManager>& manager = context.currentStackManager();
    if (!undoManager || !manager)
        return;
    registerAlternating(undoManager, manager, actionName, std::move(undo), std::move(redo));
}

} // namespace StackUndo
