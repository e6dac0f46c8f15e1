#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Platform {

// The window's undo manager: target/handler registration, named groups, undo and redo stacks.
//
// Grouping: with groupsByEvent() on (the default), every registration made during one pass of the
// event loop joins one group, closed on the next pass (a zero-time timer); undo() closes an open
// group first. beginUndoGrouping()/endUndoGrouping() nest, and the outermost pair forms one group.
// The handlers of a group run in reverse order of registration. Registrations made while undoing
// go to the redo stack, while redoing to the undo stack (redo is kept), otherwise to the undo
// stack (redo is cleared). Undoing or redoing a named group gives the group it leaves that same name,
// whatever names its handlers set. Empty groups vanish. Main thread only.
class UndoManager {
public:
    using Target = const void*;
    using Handler = std::function<void()>;

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Records `handler` to run on undo (or redo when registered during undo), for `target`.
    void registerUndo(Target target, Handler handler);
    // Names the current (open or last closed, while undoing or redoing) group; the last name wins.
    void setActionName(const QString& name);

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const;
    bool groupsByEvent() const;
    void setGroupsByEvent(bool on);

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const;
    bool isRedoing() const;
    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo " + name, or "Undo" when unnamed; likewise for redo.
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    // 0 means unlimited; when set, the oldest groups beyond the limit are dropped.
    int levelsOfUndo() const;
    void setLevelsOfUndo(int levels);

    // Clears both stacks and re-enables registration.
    void removeAllActions();
    // Drops every action registered for `target`; groups left empty vanish.
    void removeAllActions(Target target);

    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const;

    // Called after any change of the stacks or names so menus can revalidate. Main thread.
    std::function<void()> onChange;

private:
    struct Action {
        Target target;
        Handler handler;
    };
    struct Group {
        QString name;
        std::vector<Action> actions;
    };

    void closeOpenGroup();
    void scheduleEventGroupClose();
    void trimToLevels(std::vector<Group>& stack);
    void notifyChange();
    void runGroup(Group group);

    std::vector<Group> m_undoStack;
    std::vector<Group> m_redoStack;
    std::unique_ptr<Group> m_openGroup;
    int m_groupingLevel = 0;
    bool m_eventGroupOpen = false;
    bool m_groupsByEvent = true;
    bool m_undoing = false;
    bool m_redoing = false;
    int m_disableCount = 0;
    int m_levels = 0;
    std::shared_ptr<bool> m_alive;
};

} // namespace Platform
