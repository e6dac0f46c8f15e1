#pragma once

#include "Stack/StackTypes.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class InterchangeDialogs;
class StackManager;
namespace Platform {
class UndoManager;
}

// Before a stack is exported: clips whose video has moved but names the same file as the video the
// window shows are pointed at that video. The repair asks first and is one undoable step, since it
// rewrites the stack. Main thread only.
namespace StackStaleLinkRepair {

// The first item video, in row and item order, that is not the current video's path, has the
// current video's file name, and has no file at its own path; none when every link holds.
std::optional<QUrl> findStaleURL(const Stack& stack, const QUrl& currentVideo,
                                 const std::function<bool(const QString& path)>& fileExists = {});

// Finds a stale link and, when the user agrees, relinks it to `currentVideo` as the step "Relink
// Clips". True when the stack was changed.
bool repairAskingFirst(const std::shared_ptr<StackManager>& manager, const QUrl& currentVideo,
                       InterchangeDialogs& dialogs, const std::shared_ptr<Platform::UndoManager>& undo);

} // namespace StackStaleLinkRepair
