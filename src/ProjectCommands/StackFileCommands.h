#pragma once

#include "Stack/StackTypes.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class InterchangeDialogs;
class ProjectDocument;
class StackManager;
namespace Platform {
class SerialQueue;
class UndoManager;
} // namespace Platform

// The project window's stack files ("zentu-stack"). Export writes the current stack with its stills
// (a failed write says "Export Failed"). Import merges the file's stack into the current stack, adds
// as a new named stack, or put in place of the current stack (undoable), as the user chooses. The
// file is read and checked on a worker queue; its stills are written to the frame store only after
// the user has chosen to import (never for Cancel). Afterwards the project holds a bookmark for each
// source video, stills that travel beside the file in a project package are copied into the frame
// store, and the user is asked whether to locate source videos that are missing.
//
// Every call of importStackFile runs its completion exactly once. One per window (made by the
// window's interchange, App/Interchange/WindowInterchange, which fills its Context); main thread.
class StackFileCommands : public QObject {
    Q_OBJECT
public:
    struct Context {
        // The window's stack manager; none while no video is loaded.
        std::function<std::shared_ptr<StackManager>()> stackManagerProvider;
        std::function<ProjectDocument*()> documentProvider;
        std::shared_ptr<InterchangeDialogs> dialogs;
        std::weak_ptr<Platform::UndoManager> undoManager;
        // The window's steps: show the named stack (with a new manager), refresh the stack pop-up
        // menu and the empty state, show the stack pane's edit bar and ruler, and ask for the files
        // of missing sources (by source key).
        std::function<void(const QString& name)> switchToStack;
        std::function<void()> refreshStackMenu;
        std::function<void()> refreshStackEmptyState;
        std::function<void()> showStackChrome;
        std::function<void(const std::vector<QString>& sourceKeys, ProjectDocument& document)>
            relocateMissingSources;
    };

    enum class Choice { merge, asNew, replace };

    explicit StackFileCommands(Context context);
    ~StackFileCommands() override;

    // File ▸ Export ▸ "Stack (.zentu-stack)…": a save panel, then the stack as it is then.
    void exportStack();
    // File ▸ Import ▸ "Stack (.zentu-stack)…".
    void importStack();
    void importStackFile(const QString& path, std::function<void()> completion = {});

    // "Import Stack" for `path`, or "Import Stack 2", "Import Stack 3"… : the name of a new stack
    // that no stack of the table has and that is not `currentName`.
    static QString newStackName(const QString& path, const std::map<QString, QByteArray>& stacks,
                                const QString& currentName);
    // Copies the stills the stack uses from the "frames" folder of the project package that
    // encloses `stackFilePath` (the innermost one) into the frame store, keeping files already there.
    static void recoverBundledFrames(const Stack& stack, const QString& stackFilePath);
    // The distinct source videos of the stack's clips and stop frames, in stack order.
    static std::vector<QUrl> sourceVideos(const Stack& stack);

    static const QString& needsFootageText();

private:
    using Completion = std::function<void()>;

    void askHowToImport(const Stack& stack, const QString& path, const Completion& completion);
    void apply(Choice choice, const Stack& stack, const QString& path, const Completion& completion);
    bool importAsNew(const QString& path);
    void storeBookmarks(const std::vector<QUrl>& videos);
    void promptRelocateForeignStackSources(const Stack& stack);
    void registerReplaceUndo(const std::shared_ptr<StackManager>& manager, Stack before, Stack after);
    void presentFailure();

    Context m_context;
    std::unique_ptr<Platform::SerialQueue> m_readQueue;
};
