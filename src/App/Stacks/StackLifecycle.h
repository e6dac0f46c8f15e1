#pragma once

#include "Controls/ui/TextCardPopover.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class MainWindowContext;
class ProjectDocument;
class StackManager;
struct Stack;

// The project's stacks as the window shows them: the one shown (its manager installed, saved into
// the document and handed to the stack editor), switching to another, creating, renaming and
// deleting stacks from the stack menu, the empty state with its back target, and the stack alerts.
// Main thread only; the manager's callbacks and the prompts' answers hold the feature weakly.
//
// A manager it replaces is detached: it stores nothing any more and every undo step that targets it
// goes, so an old stack can never write over or be undone into the next one.
class StackLifecycle : public QObject {
    Q_OBJECT
public:
    explicit StackLifecycle(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // An alert on the window (message, informative text). Unset: nothing is said.
    std::function<void(const QString& message, const QString& informativeText)> onAlert;
    // A question on the window; the index of the button chosen. Unset: -1 (nothing chosen).
    std::function<int(const QString& message, const QString& informativeText, const QStringList& buttons)>
        questionProvider;
    // The shown stack changed (an edit, an undo, a reload): what follows its items refreshes (the row
    // title slides, the clip-note band).
    std::function<void()> onShownStackChanged;
    // The document is about to be saved: the drawings of the stop frame on screen go into its item.
    std::function<void()> onSaveShownStopFrameDrawings;

    // How the stack editor takes the changes of a newly installed manager: reconciling its clip
    // views, or reloading them (not while a trim handle is dragged).
    enum class StackChangeHandling { reconcile, reload };
    // Makes `manager` the window's stack manager: the old manager's undo steps go, the new one saves
    // into `doc` under its current name and tells the pane of its changes.
    void installStackManager(std::shared_ptr<StackManager> manager, ProjectDocument& doc,
                             StackChangeHandling handling);
    // Hands the current manager to the stack editor with the window's providers (after a video load,
    // a switch, a deletion or a project merge).
    void setupStackController();
    // Writes the shown stack into the document under its current name.
    void storeShownStack(ProjectDocument& doc);
    // The stack menu: the document's stacks sorted by name, the current one and the clip-note switch.
    void refreshStackMenu();
    // The stack menu's own reports (choose, new, rename, delete, back, empty state) reach this
    // feature; run once the stack pane exists.
    void installStackMenuHandlers();

    void switchToStack(const QString& name);
    // Where the empty state's back button goes: the previous stack, else the first other stack with
    // items, else the first other one; none without another stack.
    std::optional<QString> stackBackTarget() const;
    void refreshStackEmptyState();
    void promptCreateNewStack();
    void promptRenameCurrentStack();
    void promptDeleteCurrentStack();
    // True when the stack exists afterwards and is shown.
    bool createStack(const QString& name);
    bool renameCurrentStack(const QString& name);
    // The stack's name in the document, or none outside a project.
    std::optional<QString> currentStackName() const;
    void showStackAlert(const QString& message, const QString& informativeText = {});

    // The latest trim end and earliest trim start allowed for clips of a video, in its own seconds.
    std::optional<double> stackSourceDuration(const QUrl& videoURL) const;
    std::optional<double> stackSourceFloor(const QUrl& videoURL) const;

    // The stack's stored form, or none when it cannot be encoded (the last stored form then stays).
    static std::optional<QByteArray> encodedStack(const Stack& stack);

private:
    static QString duplicateStackMessage(const QString& name);
    // Detaches the shown manager (it stores nothing more, its undo steps go).
    void detachShownManager();
    // The stack pane on the screen (empty when it is not shown), which the stack's name cards stay in.
    QRect stackPaneBounds() const;
    // The name card over the stack menu; `commit` takes the name the user gave (none on Esc).
    void askStackName(TextCardPopover::Request request, void (StackLifecycle::*commit)(const QString& name));
    void commitNewStackName(const QString& name);
    void commitStackRename(const QString& name);
    void notifyShownStackChanged();

    MainWindowContext& m_context;
};
