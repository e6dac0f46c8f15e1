#pragma once

#include "Analytics/ReportTemplate.h"
#include "Platform/UndoManager.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The report on a report screen in its three roles, and the one undo history of its edits.
//
// `activeTemplate` is the open library report (absent for one never saved), `workingTemplate` its
// unsaved edits (or an unsaved new report), and `blankNewReport` the empty report shown when neither
// exists. Every edit is a pure transform of editableTemplate(), stored as the working copy with one
// undo step that brings back the previous pair. Main thread.
class ReportWorkspace {
public:
    // The pair an undo step brings back; nothing else (not the library, the mode or the selection).
    struct Snapshot {
        std::optional<ReportTemplate> active;
        std::optional<ReportTemplate> working;
    };
    using Transform = std::function<std::optional<ReportTemplate>(const ReportTemplate&)>;

    explicit ReportWorkspace(const QDateTime& now = QDateTime::currentDateTimeUtc());
    ~ReportWorkspace();
    ReportWorkspace(const ReportWorkspace&) = delete;
    ReportWorkspace& operator=(const ReportWorkspace&) = delete;

    const std::optional<ReportTemplate>& activeTemplate() const { return m_active; }
    const std::optional<ReportTemplate>& workingTemplate() const { return m_working; }
    const ReportTemplate& blankNewReport() const { return m_blank; }
    // The first present of working, active, blank: what is shown, edited, copied and exported.
    const ReportTemplate& editableTemplate() const;
    Snapshot snapshot() const { return {m_active, m_working}; }

    // Every assignment reports the old and new names (absent for an absent template).
    void setActiveTemplate(std::optional<ReportTemplate> reportTemplate);
    void setWorkingTemplate(std::optional<ReportTemplate> reportTemplate);

    // Applies the transform to editableTemplate() once. Nothing happens when it yields nothing or an
    // equal template; otherwise the result, stamped now, becomes the working copy, one undo step named
    // `actionName` is registered and onEdited runs. True when the template changed.
    //
    // A non-empty `coalescingKey` equal to the last commit's joins that commit's undo step instead of
    // registering another (live colour changes of one header). Any other commit, undo or redo, and
    // endCoalescing(), start a new step.
    bool commit(const QString& actionName, const Transform& transform, const QString& coalescingKey = {});
    // As commit(); answers the id of the last table of the transform's result whenever the transform
    // yields a template (the new table of the edits that append one), also when nothing changed.
    std::optional<QUuid> commitSelectingNewTable(const QString& actionName, const Transform& transform);
    void endCoalescing() { m_coalescingKey.clear(); }

    // Registers an undo step that brings back `from` under the name (nothing without an undo manager).
    void registerUndo(const QString& actionName, const Snapshot& from);
    // Puts the pair back and registers the opposite step under the same name; run by undo and redo.
    void restoreState(const Snapshot& snapshot, const QString& actionName);

    // The window's undo manager; none means edits apply without undo steps. Installed by the report
    // screen.
    std::function<std::shared_ptr<Platform::UndoManager>()> undoManagerProvider;
    // After every applied edit and every undo or redo (the screen redraws and refreshes its bar).
    std::function<void()> onEdited;
    // After every assignment of the active template, with the names before and after.
    std::function<void(const std::optional<QString>& oldName, const std::optional<QString>& newName)>
        onActiveTemplateSet;

private:
    std::shared_ptr<Platform::UndoManager> undoManager() const;

    std::optional<ReportTemplate> m_active;
    std::optional<ReportTemplate> m_working;
    ReportTemplate m_blank;
    QString m_coalescingKey;
    // Every manager that holds a step of ours, so that the steps go with us.
    std::vector<std::weak_ptr<Platform::UndoManager>> m_registeredWith;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
