// The commands that move reports between the report library and the screen.
#include "Analytics/ui/AnalyticsView.h"

#include "Analytics/ReportTemplateManager.h"

namespace {

// The template under a new name: a single table named like the report takes the name too.
ReportTemplate renamed(ReportTemplate reportTemplate, const QString& name) {
    // With one table, a report and table both called "Q1" become "Q2" together. A table with a
    // name of its own keeps it, as do the tables of a report with several.
    if (reportTemplate.tables.size() == 1 &&
        ReportText::same(reportTemplate.tables.front().name, reportTemplate.name)) {
        reportTemplate.tables.front().name = name;
    }
    reportTemplate.name = name;
    return reportTemplate;
}

// Returns a pointer into the given vector, or null. It must not be used after that vector is
// reloaded, which is why callers copy the report they find.
const ReportTemplate* named(const std::vector<ReportTemplate>& templates, const QString& name) {
    for (const ReportTemplate& reportTemplate : templates) {
        if (ReportText::same(reportTemplate.name, name)) {
            return &reportTemplate;
        }
    }
    return nullptr;
}

} // namespace

void AnalyticsView::reportFailure(const QString& message, const QString& cause) {
    m_dialogs->showAlert(this, message, cause);
}

// Trims the answer and treats a blank one like Cancel: "  Q1 " gives "Q1", and three spaces give
// nothing. Callers need to test just one case.
std::optional<QString> AnalyticsView::promptForName(const QString& title, const QString& message,
                                                    const QString& confirm, const QString& initial) {
    const std::optional<QString> answer = m_dialogs->promptForText(this, title, message, confirm, initial);
    if (!answer) {
        return std::nullopt;
    }
    const QString name = answer->trimmed();
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

// Looks for a stored report that would lose its file to the new name and asks before going on. A
// report with the id in keepingId doesn't count as a clash. The result tells whether to proceed
// and which stored name is to be replaced.
AnalyticsView::ReplaceDecision AnalyticsView::confirmReplacing(const QString& name,
                                                               const std::optional<QUuid>& keepingId,
                                                               ReplacingFor purpose) {
    const QString verb =
        purpose == ReplacingFor::saving ? QStringLiteral("Saving") : QStringLiteral("Renaming");
    // Files are compared rather than names, because two different spellings that lead to the same
    // file would still overwrite each other.
    const QString file = ReportTemplateManager::fileURL(name);
    std::optional<ReportTemplate> holder;
    // Reads the library afresh instead of using m_savedTemplates, so the answer reflects what is
    // stored now.
    for (const ReportTemplate& stored : ReportTemplateManager::loadLibrary()) {
        if (ReportTemplateManager::fileURL(stored.name) == file &&
            (!keepingId || stored.id() != *keepingId)) {
            holder = stored;
            break;
        }
    }
    if (!holder) {
        return {};
    }
    const int answer = m_dialogs->ask(this, QStringLiteral("Replace “") + holder->name + QStringLiteral("”?"),
                                      QStringLiteral("A report named “") + holder->name +
                                          QStringLiteral("” already exists in your library. ") + verb +
                                          QStringLiteral(" replaces it, and its layout is lost."),
                                      {QStringLiteral("Replace"), QStringLiteral("Cancel")});
    // Index 0 is Replace. Cancel gives 1 and a dialog closed without a button gives -1, and both
    // stop the operation.
    if (answer != 0) {
        return {false, std::nullopt};
    }
    // Passes on the name as stored, which may be spelled differently from the one typed.
    return {true, holder->name};
}

// Common end of saving, saving as and duplicating. It drops the working template, so it must run
// only after the write has succeeded; otherwise unsaved edits would be lost.
void AnalyticsView::reloadLibrary(const std::optional<ReportTemplate>& selecting) {
    m_savedTemplates = ReportTemplateManager::loadLibrary();
    m_workspace.setWorkingTemplate(std::nullopt);
    m_workspace.setActiveTemplate(selecting);
    refreshNow();
    reportStateChanged();
}

// Shows a stored report as an undoable step. An unknown name changes nothing.
void AnalyticsView::selectReport(const QString& name) {
    const ReportTemplate* report = named(m_savedTemplates, name);
    if (!report) {
        return;
    }
    // Picking the report already shown adds no undo step. If it has unsaved edits, the pick goes
    // ahead and returns to the stored layout.
    if (activeTemplate() && activeTemplate()->id() == report->id() && !workingTemplate()) {
        return;
    }
    // Taken before the workspace is touched, since undo has to bring back this state, unsaved
    // edits included.
    const ReportWorkspace::Snapshot before = m_workspace.snapshot();
    const ReportTemplate chosen = *report;
    m_workspace.endCoalescing();
    m_workspace.setActiveTemplate(chosen);
    m_workspace.setWorkingTemplate(std::nullopt);
    m_workspace.registerUndo(QStringLiteral("Switch Report"), before);
    refreshNow();
    reportStateChanged();
}

// A new report is a working template with no active one behind it. While it has no tables,
// hasUnsavedReport doesn't count it, so closing it asks nothing.
void AnalyticsView::startNewReport() {
    const ReportWorkspace::Snapshot before = m_workspace.snapshot();
    m_workspace.endCoalescing();
    m_workspace.setActiveTemplate(std::nullopt);
    m_workspace.setWorkingTemplate(ReportTemplate::make(QStringLiteral("New Report")));
    m_workspace.registerUndo(QStringLiteral("New Report"), before);
    // Outside grid mode, turning the mode on takes the place of the two calls below.
    if (!m_isGridModeActive) {
        setGridModeActive(true);
        return;
    }
    refreshNow();
    reportStateChanged();
}

// Writes the shown report over the active one, or asks for a name when there is none. On failure
// the workspace is left alone, so the edits stay on screen and still count as unsaved.
void AnalyticsView::saveCurrentReport() {
    if (!activeTemplate()) {
        saveCurrentReportAs();
        return;
    }
    ReportTemplate saved = workingTemplate() ? *workingTemplate() : *activeTemplate();
    // The active template's name is used even if the working one differs, so that a plain save
    // doesn't turn into a rename.
    saved.name = activeTemplate()->name;
    saved.setModifiedAt(QDateTime::currentDateTimeUtc());
    try {
        ReportTemplateManager::saveToLibrary(saved);
    } catch (const ZentuError& error) {
        reportFailure(QStringLiteral("Couldn’t Save Report"), error.text());
        return;
    }
    reloadLibrary(saved);
}

void AnalyticsView::saveCurrentReportAs() {
    const ReportTemplate& shown = editableTemplate();
    // The default name isn't offered as a suggestion; the field starts empty instead.
    const QString initial = shown.name == QStringLiteral("New Report") ? QString() : shown.name;
    const std::optional<QString> name =
        promptForName(QStringLiteral("Save Report"),
                      QStringLiteral("This report is saved to your library and available in every project."),
                      QStringLiteral("Save"), initial);
    if (!name) {
        return;
    }
    // A copy of its own: it never takes the place of the report it was made from by identity.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const ReportTemplate source = renamed(shown, *name);
    // The new id makes it a separate report, and both of its times are set to now.
    ReportTemplate copy(QUuid::createUuid(), source.name, source.tables, source.valueType, now, now);
    const std::optional<QUuid> openId =
        activeTemplate() ? std::optional(activeTemplate()->id()) : std::nullopt;
    const ReplaceDecision decision = confirmReplacing(*name, openId, ReplacingFor::saving);
    if (!decision.proceed) {
        return;
    }
    try {
        ReportTemplateManager::saveToLibrary(copy, decision.replacing);
    } catch (const ZentuError& error) {
        reportFailure(QStringLiteral("Couldn’t Save Report"), error.text());
        return;
    }
    reloadLibrary(copy);
}

// Copies what is on screen, unsaved edits included, under the active report's name as the starting
// point. The stored duplicate is then the one shown.
void AnalyticsView::duplicateCurrentReport() {
    ReportTemplate source = editableTemplate();
    if (activeTemplate()) {
        source.name = activeTemplate()->name;
    }
    // Declared outside the try block because it is needed after it; the value given here is
    // replaced on success.
    ReportTemplate copy = source;
    try {
        copy = ReportTemplateManager::duplicateToLibrary(source);
    } catch (const ZentuError& error) {
        reportFailure(QStringLiteral("Couldn’t Duplicate Report"), error.text());
        return;
    }
    reloadLibrary(copy);
}

// Renames the stored report while keeping unsaved edits. That is why it updates the workspace
// itself instead of calling reloadLibrary, which would drop them.
void AnalyticsView::renameCurrentReport() {
    if (!activeTemplate()) {
        return;
    }
    const QString oldName = activeTemplate()->name;
    const std::optional<QString> name =
        promptForName(QStringLiteral("Rename Report"), QString(), QStringLiteral("Rename"), oldName);
    if (!name || *name == oldName) {
        return;
    }
    ReplaceDecision decision;
    // A new spelling that leads to the same file can't overwrite another report's file, so no
    // question is asked.
    if (ReportTemplateManager::fileURL(*name) != ReportTemplateManager::fileURL(oldName)) {
        decision = confirmReplacing(*name, activeTemplate()->id(), ReplacingFor::renaming);
        if (!decision.proceed) {
            return;
        }
    }
    bool changed = false;
    try {
        changed = ReportTemplateManager::renameInLibrary(oldName, *name, decision.replacing);
    } catch (const ZentuError& error) {
        // The list is read again because an error doesn't tell how far the rename got.
        m_savedTemplates = ReportTemplateManager::loadLibrary();
        reportFailure(QStringLiteral("Couldn’t Rename Report"), error.text());
        reportStateChanged();
        return;
    }
    if (!changed) {
        reportFailure(QStringLiteral("Name Already Taken"),
                      QStringLiteral("A report named “") + *name + QStringLiteral("” already exists."));
        return;
    }
    m_savedTemplates = ReportTemplateManager::loadLibrary();
    // Finds the renamed report in the fresh list. If it isn't there, no report stays active.
    const ReportTemplate* stored = named(m_savedTemplates, *name);
    std::optional<ReportTemplate> working = workingTemplate();
    m_workspace.setActiveTemplate(stored ? std::optional(*stored) : std::nullopt);
    if (working) {
        // The edited version takes the new name too, by the same rule for a single table.
        m_workspace.setWorkingTemplate(renamed(*working, *name));
    }
    refreshNow();
    reportStateChanged();
}

// Removes the active report after a question. A report that was never saved has no active
// template, so nothing happens. The workspace is cleared only after the deletion succeeds.
void AnalyticsView::deleteCurrentReport() {
    if (!activeTemplate()) {
        return;
    }
    const QString name = activeTemplate()->name;
    const int answer =
        m_dialogs->ask(this, QStringLiteral("Delete “") + name + QStringLiteral("”?"),
                       QStringLiteral("This removes the report from your library. Your tags are "
                                      "untouched — only the report layout is deleted."),
                       {QStringLiteral("Delete"), QStringLiteral("Cancel")});
    if (answer != 0) {
        return;
    }
    try {
        ReportTemplateManager::deleteFromLibrary(name);
    } catch (const ZentuError& error) {
        reportFailure(QStringLiteral("Couldn’t Delete Report"), error.text());
        return;
    }
    m_savedTemplates = ReportTemplateManager::loadLibrary();
    m_workspace.setActiveTemplate(std::nullopt);
    m_workspace.setWorkingTemplate(std::nullopt);
    refreshNow();
    reportStateChanged();
}

// Makes a stored report active by name. Unlike selectReport, it registers no undo step and doesn't
// call refreshNow. A missing or unknown name leaves the current state alone.
void AnalyticsView::restoreReport(const std::optional<QString>& name) {
    if (!name) {
        return;
    }
    const ReportTemplate* report = named(m_savedTemplates, *name);
    if (!report) {
        return;
    }
    const ReportTemplate restored = *report;
    m_workspace.setActiveTemplate(restored);
    m_workspace.setWorkingTemplate(std::nullopt);
    reportStateChanged();
}

// Edits to a stored report always count, even if they removed every table. A report without a
// stored one behind it counts once it has a table.
bool AnalyticsView::hasUnsavedReport() const {
    return workingTemplate() && (activeTemplate() || !workingTemplate()->tables.empty());
}

// Returns whether closing may go on.
bool AnalyticsView::confirmCloseReportIfNeeded() {
    if (!hasUnsavedReport()) {
        return true;
    }
    const QString name = activeTemplate() ? activeTemplate()->name : workingTemplate()->name;
    const int answer = m_dialogs->ask(
        this,
        QStringLiteral("Do you want to save the changes made to the report “") + name + QStringLiteral("”?"),
        QStringLiteral("Reports are kept in your library, not in the project. Your changes "
                       "to this report are lost if you don't save them."),
        {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")});
    switch (answer) {
    case 0:
        saveCurrentReport();
        // Saving can end without a save, through a cancelled name prompt or a failed write. The
        // working template is then still there, and closing stops.
        return !hasUnsavedReport();
    case 1:
        return true;
    default:
        // Covers Cancel and a dialog closed without a button, so neither loses edits.
        return false;
    }
}
