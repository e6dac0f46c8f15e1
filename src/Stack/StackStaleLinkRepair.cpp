#include "Stack/StackStaleLinkRepair.h"

#include "Platform/FileOperations.h"
#include "Stack/StackManager.h"
#include "Stack/WholeStackUndo.h"
#include "Tagging/InterchangeDialogs.h"

namespace StackStaleLinkRepair {

std::optional<QUrl> findStaleURL(const Stack& stack, const QUrl& currentVideo,
                                 const std::function<bool(const QString& path)>& fileExists) {
    const auto exists =
        fileExists ? fileExists : [](const QString& path) { return Platform::FileOperations::exists(path); };
    const QString currentPath = currentVideo.path();
    const QString currentName = currentVideo.fileName();
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            const QUrl& video = item.content.videoURL();
            if (video.path() == currentPath) {
                continue;
            }
            if (video.fileName() == currentName && !exists(video.toLocalFile())) {
                return video;
            }
        }
    }
    return std::nullopt;
}

bool repairAskingFirst(const std::shared_ptr<StackManager>& manager, const QUrl& currentVideo,
                       InterchangeDialogs& dialogs, const std::shared_ptr<Platform::UndoManager>& undo) {
    if (!manager) {
        return false;
    }
    const std::optional<QUrl> stale = findStaleURL(manager->stack(), currentVideo);
    if (!stale) {
        return false;
    }
    const int answer = dialogs.askModal(
        InterchangeDialogs::AlertStyle::informational, QStringLiteral("Relink Clips to This Video?"),
        QStringLiteral("Clips of this stack point at “") + stale->fileName() +
            QStringLiteral(
                "” in a folder where it no longer is. Point them at the video open in this window?"),
        {QStringLiteral("Relink"), QStringLiteral("Don’t Relink")});
    if (answer != 0) {
        return false;
    }
    const Stack before = manager->stack();
    manager->remapVideoURL(*stale, currentVideo);
    if (manager->stack() == before) {
        return false;
    }
    WholeStackUndo::registerSwap(undo, manager, before, manager->stack(), QStringLiteral("Relink Clips"));
    return true;
}

} // namespace StackStaleLinkRepair
