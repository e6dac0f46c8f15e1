#pragma once

#include "Platform/UndoManager.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

// The undo steps of the window's own edits (not the stack's: see StackUndo), shared by the window and
// its features. Main thread only.
namespace WindowUndo {

// Registers on `undo` a step that runs `first` on `owner` and then registers itself again with its
// steps swapped, so that undo and redo alternate for ever under `name`. The step targets `owner` and
// holds it and the undo manager weakly: a step that outlived either does nothing.
template <class Owner>
void registerAlternating(const std::shared_ptr<Platform::UndoManager>& undo, Owner& owner,
                         const QString& name, std::function<void(Owner&)> first,
                         std::function<void(Owner&)> second) {
    if (!undo)
        return;
    QPointer<Owner> weakOwner(&owner);
    std::weak_ptr<Platform::UndoManager> weakUndo = undo;
    undo->registerUndo(&owner, [weakOwner, weakUndo, name, first, second] {
        const std::shared_ptr<Platform::UndoManager> manager = weakUndo.lock();
        if (!weakOwner || !manager)
            return;
        first(*weakOwner);
        registerAlternating<Owner>(manager, *weakOwner, name, second, first);
    });
    undo->setActionName(name);
}

// The window's Undo and Redo: the latest step of `undo`, when there is one.
inline void undoLatest(const std::shared_ptr<Platform::UndoManager>& undo) {
    if (undo && undo->canUndo())
        undo->undo();
}
inline void redoLatest(const std::shared_ptr<Platform::UndoManager>& undo) {
    if (undo && undo->canRedo())
        undo->redo();
}

} // namespace WindowUndo
