#include "Stack/WholeStackUndo.h"

#include "Platform/UndoManager.h"
#include "Stack/StackManager.h"

namespace {

// Registers one run that puts `restore` back and then registers the way back to `other`.
void registerRestore(const std::shared_ptr<Platform::UndoManager>& undo, std::weak_ptr<StackManager> manager,
                     Stack restore, Stack other, const QString& actionName) {
    const std::shared_ptr<StackManager> target = manager.lock();
    if (!target) {
        return;
    }
    std::weak_ptr<Platform::UndoManager> weakUndo = undo;
    undo->registerUndo(target.get(), [weakUndo, manager, restore, other, actionName] {
        const std::shared_ptr<StackManager> live = manager.lock();
        const std::shared_ptr<Platform::UndoManager> liveUndo = weakUndo.lock();
        if (!live || !liveUndo) {
            return;
        }
        live->replaceStack(restore);
        registerRestore(liveUndo, manager, other, restore, actionName);
    });
    undo->setActionName(actionName);
}

} // namespace

namespace WholeStackUndo {

void registerSwap(const std::shared_ptr<Platform::UndoManager>& undo,
                  const std::shared_ptr<StackManager>& manager, Stack before, Stack after,
                  const QString& actionName) {
    if (undo && manager) {
        registerRestore(undo, manager, std::move(before), std::move(after), actionName);
    }
}

} // namespace WholeStackUndo
