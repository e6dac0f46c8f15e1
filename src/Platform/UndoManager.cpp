#include "Platform/UndoManager.h"

#include <QTimer>

#include <algorithm>

namespace Platform {
namespace {
// Restores a flag when a handler throws as well as when it returns.
class FlagScope {
public:
    explicit FlagScope(bool& flag)
        : m_flag(flag) {
        m_flag = true;
    }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};
} // namespace

UndoManager::UndoManager()
    : m_alive(std::make_shared<bool>(true)) {}

UndoManager::~UndoManager() {
    *m_alive = false;
}

void UndoManager::registerUndo(Target target, Handler handler) {
    if (!isUndoRegistrationEnabled() || !handler)
        return;
    if (!m_undoing && !m_redoing) {
        if (!m_openGroup) {
            if (!m_groupsByEvent)
                return; // outside any group and not grouping by event: nowhere to put it
            beginUndoGrouping();
        }
        m_redoStack.clear();
    }
    m_openGroup->actions.push_back({target, std::move(handler)});
}

void UndoManager::setActionName(const QString& name) {
    if (!isUndoRegistrationEnabled())
        return;
    if (m_openGroup)
        m_openGroup->name = name;
    else if (!m_undoStack.empty())
        m_undoStack.back().name = name;
    notifyChange();
}

void UndoManager::beginUndoGrouping() {
    const bool opensEventGroup = m_groupingLevel == 0 && m_groupsByEvent && !m_undoing && !m_redoing;
    if (m_groupingLevel == 0) {
        m_openGroup = std::make_unique<Group>();
        if (opensEventGroup) {
            // The implicit group of this event-loop pass; an explicit group nests inside it.
            ++m_groupingLevel;
            m_eventGroupOpen = true;
            scheduleEventGroupClose();
            return;
        }
    }
    ++m_groupingLevel;
}

void UndoManager::endUndoGrouping() {
    if (m_groupingLevel == 0)
        return;
    --m_groupingLevel;
    if (m_groupingLevel == 0)
        closeOpenGroup();
}

int UndoManager::groupingLevel() const {
    return m_groupingLevel;
}

bool UndoManager::groupsByEvent() const {
    return m_groupsByEvent;
}

void UndoManager::setGroupsByEvent(bool on) {
    m_groupsByEvent = on;
}

void UndoManager::scheduleEventGroupClose() {
    std::weak_ptr<bool> alive = m_alive;
    QTimer::singleShot(0, [this, alive] {
        if (alive.expired())
            return;
        if (!m_eventGroupOpen)
            return;
        if (m_groupingLevel == 1) {
            m_groupingLevel = 0;
            closeOpenGroup();
        } else if (m_groupingLevel > 1) {
            scheduleEventGroupClose(); // an explicit group is still open: close after it ends
        }
    });
}

void UndoManager::closeOpenGroup() {
    m_eventGroupOpen = false;
    m_groupingLevel = 0;
    if (!m_openGroup)
        return;
    std::unique_ptr<Group> group = std::move(m_openGroup);
    if (group->actions.empty())
        return; // empty groups vanish
    std::vector<Group>& stack = m_undoing ? m_redoStack : m_undoStack;
    stack.push_back(std::move(*group));
    trimToLevels(stack);
    notifyChange();
}

void UndoManager::trimToLevels(std::vector<Group>& stack) {
    if (m_levels <= 0 || static_cast<int>(stack.size()) <= m_levels)
        return;
    stack.erase(stack.begin(), stack.end() - m_levels);
}

bool UndoManager::canUndo() const {
    return !m_undoStack.empty() || (m_openGroup && !m_openGroup->actions.empty() && !m_undoing && !m_redoing);
}

bool UndoManager::canRedo() const {
    return !m_redoStack.empty();
}

void UndoManager::runGroup(Group group) {
    m_openGroup = std::make_unique<Group>();
    m_openGroup->name = group.name;
    m_groupingLevel = 1;
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it)
        it->handler();
    // One step keeps one name both ways. Each handler names what it registers, and in a group of
    // several edits (a tag-window press that adds a category and then its tag is named "Add Tag")
    // the handlers run backwards, so the last name set would be the first edit's ("Add Category").
    if (m_openGroup && !group.name.isEmpty())
        m_openGroup->name = group.name;
}

void UndoManager::undo() {
    if (m_undoing || m_redoing)
        return;
    if (m_openGroup) {
        m_groupingLevel = 0;
        closeOpenGroup();
    }
    if (m_undoStack.empty())
        return;
    Group group = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    {
        FlagScope scope(m_undoing);
        try {
            runGroup(std::move(group));
        } catch (...) {
            closeOpenGroup();
            throw;
        }
        closeOpenGroup(); // while still undoing: the new group goes to the redo stack
    }
    notifyChange();
}

void UndoManager::redo() {
    if (m_undoing || m_redoing || m_redoStack.empty())
        return;
    if (m_openGroup) {
        m_groupingLevel = 0;
        closeOpenGroup();
    }
    Group group = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    {
        FlagScope scope(m_redoing);
        try {
            runGroup(std::move(group));
        } catch (...) {
            closeOpenGroup();
            throw;
        }
        closeOpenGroup(); // goes to the undo stack; the redo stack is kept
    }
    notifyChange();
}

bool UndoManager::isUndoing() const {
    return m_undoing;
}

bool UndoManager::isRedoing() const {
    return m_redoing;
}

QString UndoManager::undoActionName() const {
    if (m_openGroup && !m_undoing && !m_redoing && !m_openGroup->actions.empty())
        return m_openGroup->name;
    return m_undoStack.empty() ? QString() : m_undoStack.back().name;
}

QString UndoManager::redoActionName() const {
    return m_redoStack.empty() ? QString() : m_redoStack.back().name;
}

QString UndoManager::undoMenuItemTitle() const {
    const QString name = undoActionName();
    return name.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + name;
}

QString UndoManager::redoMenuItemTitle() const {
    const QString name = redoActionName();
    return name.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo ") + name;
}

int UndoManager::levelsOfUndo() const {
    return m_levels;
}

void UndoManager::setLevelsOfUndo(int levels) {
    m_levels = std::max(0, levels);
    trimToLevels(m_undoStack);
    trimToLevels(m_redoStack);
    notifyChange();
}

void UndoManager::removeAllActions() {
    m_undoStack.clear();
    m_redoStack.clear();
    if (m_openGroup)
        m_openGroup->actions.clear();
    // Clearing everything starts afresh, so registration is enabled again however often it was
    // disabled; a later balancing enableUndoRegistration() is then a no-op.
    m_disableCount = 0;
    notifyChange();
}

void UndoManager::removeAllActions(Target target) {
    auto strip = [target](Group& group) {
        std::erase_if(group.actions, [target](const Action& action) { return action.target == target; });
    };
    for (std::vector<Group>* stack : {&m_undoStack, &m_redoStack}) {
        for (Group& group : *stack)
            strip(group);
        std::erase_if(*stack, [](const Group& group) { return group.actions.empty(); });
    }
    if (m_openGroup)
        strip(*m_openGroup);
    notifyChange();
}

void UndoManager::disableUndoRegistration() {
    ++m_disableCount;
}

void UndoManager::enableUndoRegistration() {
    if (m_disableCount > 0)
        --m_disableCount;
}

bool UndoManager::isUndoRegistrationEnabled() const {
    return m_disableCount == 0;
}

void UndoManager::notifyChange() {
    if (onChange)
        onChange();
}

} // namespace Platform
