#pragma once

#include "Stack/StackTypes.h"

#include <QString>

#include <memory>

class StackManager;
namespace Platform {
class UndoManager;
}

// The undo of a change of the whole active stack (an imported stack put in place of it, clips
// relinked to another video): undo puts back the stack as it was, redo the stack as it became,
// alternating without limit. The step targets the manager, so replacing the manager removes it.
// Main thread only.
namespace WholeStackUndo {

void registerSwap(const std::shared_ptr<Platform::UndoManager>& undo,
                  const std::shared_ptr<StackManager>& manager, Stack before, Stack after,
                  const QString& actionName);

} // namespace WholeStackUndo
