#pragma once

#include <QString>

#include <functional>
#include <memory>

class MainWindowContext;
class StackManager;

namespace Platform {
class UndoManager;
}

// The undo steps a window keeps for the stack it shows, shared by every feature that edits the stack.
// Main thread only.
namespace StackUndo {

using Step = std::function<void(StackManager&)>;

// Registers on `undo` a step that runs `first` on `manager`, with the manager's own registrations kept
// out, then registers itself again with its steps swapped, for ever under `name`. Both managers are
// held weakly: the step targets the stack manager, so it goes when that manager is replaced, and a
// step that outlived its manager does nothing.
void registerAlternating(const std::shared_ptr<Platform::UndoManager>& undo,
                         const std::shared_ptr<StackManager>& manager, const QString& name, Step first,
                         Step second);

// The same on the window's undo manager for the stack shown now (`undo` on undo, `redo` on redo);
// nothing without either.
void registerOnShownStack(const MainWindowContext& context, const QString& actionName, Step undo, Step redo);

} // namespace StackUndo
