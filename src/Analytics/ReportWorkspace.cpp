/*
 * Holds the report being edited and makes its changes undoable. commit() runs a transform on the
 * editable template, keeps the result as the working template and registers a snapshot of the
 * state before it; the active template stays as it is. Undoing goes through restoreState(), which
 * first registers the state it is about to replace, so that the step can be reversed in turn.
 * onEdited follows both commits and restores.
 */
#include "Analytics/ReportWorkspace.h"

#include <algorithm>

namespace {

std::optional<QString> nameOf(const std::optional<ReportTemplate>& reportTemplate) {
    return reportTemplate ? std::optional<QString>(reportTemplate->name) : std::nullopt;
}

} // namespace

ReportWorkspace::ReportWorkspace(const QDateTime& now)
    : m_blank(ReportTemplate::make(QStringLiteral("New Report"), ReportValueType::count, now)) {}

ReportWorkspace::~ReportWorkspace() {
    *m_alive = false;
    // The registered actions capture a raw `this`, so they are withdrawn from every manager that
    // still exists.
    for (const std::weak_ptr<Platform::UndoManager>& registered : m_registeredWith) {
        if (const std::shared_ptr<Platform::UndoManager> manager = registered.lock()) {
            manager->removeAllActions(this);
        }
    }
}

// The working template wins over the active one, and the blank one stands in when there is
// neither. The reference is to a member, so it must not be held across a commit or a change of
// template.
const ReportTemplate& ReportWorkspace::editableTemplate() const {
    if (m_working) {
        return *m_working;
    }
    if (m_active) {
        return *m_active;
    }
    return m_blank;
}

void ReportWorkspace::setActiveTemplate(std::optional<ReportTemplate> reportTemplate) {
    // Read before the new template overwrites the old one, because the callback gets both names.
    const std::optional<QString> oldName = nameOf(m_active);
    m_active = std::move(reportTemplate);
    if (onActiveTemplateSet) {
        onActiveTemplateSet(oldName, nameOf(m_active));
    }
}

void ReportWorkspace::setWorkingTemplate(std::optional<ReportTemplate> reportTemplate) {
    m_working = std::move(reportTemplate);
}

bool ReportWorkspace::commit(const QString& actionName, const Transform& transform,
                             const QString& coalescingKey) {
    const ReportTemplate& current = editableTemplate();
    std::optional<ReportTemplate> edited = transform(current);
    if (!edited || *edited == current) {
        return false;
    }
    // Successive edits with the same non-empty key share one undo step: three commits under one
    // key register a single undo, back to the state before the first.
    const bool joins = !coalescingKey.isEmpty() && coalescingKey == m_coalescingKey;
    m_coalescingKey = coalescingKey;
    // Taken before m_working is replaced; `current` may refer to that very object.
    const Snapshot before = snapshot();
    edited->setModifiedAt(QDateTime::currentDateTimeUtc());
    m_working = std::move(*edited);
    if (!joins) {
        registerUndo(actionName, before);
    }
    if (onEdited) {
        onEdited();
    }
    return true;
}

std::optional<QUuid> ReportWorkspace::commitSelectingNewTable(const QString& actionName,
                                                              const Transform& transform) {
    std::optional<QUuid> newTableId;
    commit(actionName, [&](const ReportTemplate& reportTemplate) {
        std::optional<ReportTemplate> result = transform(reportTemplate);
        if (result && !result->tables.empty()) {
            // Counts on the transform to append its new table last, as pastingSliceAsNewTable
            // does.
            newTableId = result->tables.back().id();
        }
        return result;
    });
    return newTableId;
}

std::shared_ptr<Platform::UndoManager> ReportWorkspace::undoManager() const {
    return undoManagerProvider ? undoManagerProvider() : nullptr;
}

void ReportWorkspace::registerUndo(const QString& actionName, const Snapshot& from) {
    const std::shared_ptr<Platform::UndoManager> manager = undoManager();
    if (!manager) {
        return;
    }
    const bool known = std::any_of(m_registeredWith.begin(), m_registeredWith.end(),
                                   [&manager](const auto& weak) { return weak.lock() == manager; });
    if (!known) {
        m_registeredWith.push_back(manager);
    }
    manager->registerUndo(this, [this, alive = std::weak_ptr<bool>(m_alive), from, actionName] {
        if (alive.lock()) {
            restoreState(from, actionName);
        }
    });
    manager->setActionName(actionName);
}

void ReportWorkspace::restoreState(const Snapshot& snapshot, const QString& actionName) {
    // Ends a running series, so the next edit registers an undo of its own even under the same
    // key.
    m_coalescingKey.clear();
    registerUndo(actionName, this->snapshot());
    setActiveTemplate(snapshot.active);
    m_working = snapshot.working;
    if (onEdited) {
        onEdited();
    }
}
