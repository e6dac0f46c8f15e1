// Template management of the tag-window pane: new, open, save, save as, export, delete, close and
// restore, with the project's template reference and the recent list kept in step.
#include "TagWindows/ui/TagWindowViewController.h"

#include "Analytics/ui/AnalyticsView.h"
#include "Document/ProjectDocument.h"
#include "Platform/FileOperations.h"
#include "Shared/TemplateRef.h"
#include "TagWindows/CustomTagManager.h"
#include "TagWindows/RecentTemplatesManager.h"
#include "TagWindows/TagWindowPresets.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/TemplateFile.h"
#include "TagWindows/ui/BuildModeView.h"
#include "TagWindows/ui/TagWindowEmptyStateView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

namespace {

QString templateNameFilter() {
    return QStringLiteral("Tag Window Templates (*.zentu-tags)");
}

// Looks for a ZentuError behind the general reference, so one catch of std::exception is enough in
// the methods below and the error's own text still reaches the user.
QString errorText(const std::exception& error) {
    if (const auto* zentu = dynamic_cast<const ZentuError*>(&error)) {
        return zentu->text();
    }
    return QString::fromLocal8Bit(error.what());
}

} // namespace

void TagWindowViewController::showAlert(const QString& title, const QString& message) {
    m_dialogs->showAlert(this, title, message);
}

// Replaces the current template with this window, as an unmodified one. It also forgets the source
// path, so a caller that knows the file must set m_sourcePath after this call, and only then
// update the project's reference, which copies that path.
void TagWindowViewController::loadTemplateIntoView(const CustomTagWindow& window) {
    m_suppressDirtyTracking = true;
    retireTemplateLayoutUndo();
    m_sourcePath.reset();
    if (m_customTagManager) {
        m_customTagManager->replaceWithSingleWindow(window);
    }
    m_windowState->setSelectedTemplate(TagWindowTemplate::make(window.name, window.description, window));
    m_windowState->setTemplateModified(false);
    // A timer still running belongs to edits of the previous template; it would autosave the new
    // one although nothing in it has changed.
    stopAutosaveTimer();
    selectAutomaticMode(m_windowState->selectedTemplate());
    ensureModeToggleBarVisibility();
    updateModeDisplay();
    updateViewsWithCurrentTemplate();
    if (onPrepopulateRequested) {
        onPrepopulateRequested();
    }
    m_suppressDirtyTracking = false;
}

// The layout edits of the previous template can no longer be undone or redone.
void TagWindowViewController::retireTemplateLayoutUndo() {
    const std::shared_ptr<Platform::UndoManager> undo = m_globalUndoManager.lock();
    // In the middle of an undo or redo the history is left alone, since the undo manager is
    // working on it.
    if (!undo || undo->isUndoing() || undo->isRedoing()) {
        return;
    }
    // Actions are removed by target: those of the manager and of the Build view go, and the rest
    // of the shared history stays.
    if (m_customTagManager) {
        undo->removeAllActions(m_customTagManager.data());
    }
    undo->removeAllActions(m_buildModeView);
}

void TagWindowViewController::openTemplateFromFile() {
    const std::optional<QString> path = m_dialogs->chooseFileToOpen(
        this, QStringLiteral("Open Template"), {templateNameFilter(), QStringLiteral("JSON (*.json)")});
    if (path) {
        openTemplateFromFile(*path);
    }
}

void TagWindowViewController::openTemplateFromFile(const QString& path) {
    // Saves pending edits of the current template first, if it has a file, because the load below
    // replaces it.
    flushCurrentTemplateBeforeReplace();
    CustomTagWindow window;
    try {
        // Read into a local window before anything is replaced, so a file that cannot be read
        // leaves the current template in place.
        window = TemplateFile::read(path, TemplateFile::Links::follow);
    } catch (const std::exception& error) {
        showAlert(QStringLiteral("Open Failed"),
                  QStringLiteral("Failed to open template: ") + errorText(error));
        return;
    }
    loadTemplateIntoView(window);
    // Save writes the file itself, never a link that led to it.
    const QFileInfo info(path);
    // If a link “a” leads to the file “b”, the path kept is that of “b”. This matters later as
    // well: deleting and finding the source again both refuse a path that is a link.
    m_sourcePath = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    RecentTemplatesManager::recordOpen(window.name, window.id, *m_sourcePath);
    updateProjectTemplateRef(window);
}

void TagWindowViewController::openTemplateFromLibrary(const QUuid& id) {
    // The entries are loaded when the template is chosen, not taken from the menu, so one that has
    // gone since ends in the alert below. If two entries share an id, the first one opens.
    for (const CustomTagManager::LibraryEntry& entry : CustomTagManager::loadLibraryEntries()) {
        if (entry.window.id != id) {
            continue;
        }
        loadTemplateIntoView(entry.window);
        m_sourcePath = entry.path;
        RecentTemplatesManager::recordOpen(entry.window.name, entry.window.id, entry.path);
        updateProjectTemplateRef(entry.window);
        return;
    }
    showAlert(QStringLiteral("Template Not Found"),
              QStringLiteral("The selected template could not be found in the library."));
}

// The window and its path travel together, because the window alone does not tell which file it
// came from.
std::optional<TagWindowViewController::TemplateCarryOver> TagWindowViewController::templateCarryOver() const {
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!selected) {
        return std::nullopt;
    }
    return TemplateCarryOver{selected->tagWindow, m_sourcePath};
}

// Loading clears m_sourcePath, so the carried path is set afterwards, and before the project's
// reference is updated from it.
void TagWindowViewController::adoptTemplateCarryOver(const TemplateCarryOver& carryOver) {
    loadTemplateIntoView(carryOver.window);
    m_sourcePath = carryOver.sourcePath;
    updateProjectTemplateRef(carryOver.window);
}

QMenu* TagWindowViewController::buildPresetMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QPointer<TagWindowViewController> self(this);
    menu->addAction(QStringLiteral("New Template"), this, [self] {
        if (self) {
            self->createNewTemplate();
        }
    });
    QMenu* factory = menu->addMenu(QStringLiteral("New From Factory"));
    for (const CustomTagWindow& preset : TagWindowPresets::all()) {
        // The action keeps its own copy of the preset, as the loop variable is gone by the time it
        // is triggered.
        factory->addAction(preset.name, this, [self, preset] {
            if (self) {
                self->adoptPreset(preset);
            }
        });
    }
    menu->addAction(QStringLiteral("Open Template…"), this, [self] {
        if (self) {
            self->openTemplateFromFile();
        }
    });
    QMenu* recent = menu->addMenu(QStringLiteral("Open Recent"));
    const std::vector<CustomTagWindow> library = CustomTagManager::loadLibraryTemplates();
    for (const CustomTagWindow& window : library) {
        // Only the id is kept; openTemplateFromLibrary looks up the window when the entry is
        // chosen.
        const QUuid id = window.id;
        recent->addAction(window.name, this, [self, id] {
            if (self) {
                self->openTemplateFromLibrary(id);
            }
        });
    }
    if (library.empty()) {
        recent->addAction(QStringLiteral("No Saved Templates"))->setEnabled(false);
    }
    return menu;
}

void TagWindowViewController::showPresetMenu() {
    QMenu* menu = buildPresetMenu(this);
    // The menu is a child of this controller, so without this each opening would leave one more
    // menu in memory until the controller is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QRectF anchor = m_emptyStateView->iconButtonFrame();
    // The width is estimated because the menu has not been laid out yet. With an icon centred at x
    // = 200 whose bottom is at 90, and a menu 160 wide, the corner is at (120, 98) in the empty
    // view, which is then mapped to the screen.
    const int width = estimatedMenuWidth(menu);
    // Centred under the icon, 8 px below it (the view's y grows downwards).
    const QPoint local(int(anchor.center().x() - width / 2.0), int(anchor.bottom() + 8));
    m_dialogs->popUpMenu(menu, m_emptyStateView->mapToGlobal(local));
}

// The copy differs from the preset only in its date, so a factory mark stays on it: autosave and
// Save pass it by, and confirmCloseIfNeeded asks before its changes are dropped.
void TagWindowViewController::adoptPreset(const CustomTagWindow& preset) {
    CustomTagWindow copy = preset;
    copy.modifiedAt = QDateTime::currentDateTimeUtc();
    loadTemplateIntoView(copy);
    m_sourcePath.reset();
    updateProjectTemplateRef(copy);
}

void TagWindowViewController::createNewTemplate() {
    // Asked before anything changes, so Cancel leaves the current template as it is.
    if (!confirmCloseIfNeeded()) {
        return;
    }
    m_suppressDirtyTracking = true;
    const CustomTagWindow window = createDefaultTagWindow();
    m_windowState->setSelectedTemplate(TagWindowTemplate::make(window.name, window.description, window));
    selectAutomaticMode(m_windowState->selectedTemplate());
    // A new template counts as modified from the start, as it has not been saved. The timer is
    // stopped all the same: the first edit starts it.
    m_windowState->setTemplateModified(true);
    stopAutosaveTimer();
    m_sourcePath.reset();
    ensureModeToggleBarVisibility();
    updateModeDisplay();
    updateViewsWithCurrentTemplate();
    m_suppressDirtyTracking = false;
}

// The reference takes its path from m_sourcePath, so callers set that first. Without a document
// nothing is recorded.
void TagWindowViewController::updateProjectTemplateRef(const CustomTagWindow& window) {
    if (ProjectDocument* document = documentProvider ? documentProvider() : nullptr) {
        document->setTemplateRef(window.name, window.id, m_sourcePath);
    }
}

void TagWindowViewController::clearProjectTemplateRef() {
    if (ProjectDocument* document = documentProvider ? documentProvider() : nullptr) {
        document->clearTemplateRef();
    }
}

// The template's own file, found again: the project's reference when it is a valid template path (no
// link) whose window has this id, else the library file that holds this window.
void TagWindowViewController::resolveSourceURLIfNeeded() {
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    // A path that is already known is kept without looking at the file again.
    if (m_sourcePath || !selected) {
        return;
    }
    const CustomTagWindow& window = selected->tagWindow;
    ProjectDocument* document = documentProvider ? documentProvider() : nullptr;
    if (document && document->templateRef && document->templateRef->id == window.id) {
        if (const std::optional<QString> path = document->templateRef->validatedSourcePath()) {
            // The file itself is examined, since a well-formed path may by now lead to a file that
            // holds another template.
            if (!TemplateFile::isSymbolicLink(*path) && TemplateFile::idOfWindowAt(*path) == window.id) {
                m_sourcePath = *path;
                return;
            }
        }
    }
    // For a factory window the library is not searched, and the path can stay empty.
    if (!window.isFactory) {
        m_sourcePath = CustomTagManager::existingLibraryFile(window);
    }
}

void TagWindowViewController::flushCurrentTemplateBeforeReplace() {
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!m_windowState->isTemplateModified() || !selected || selected->tagWindow.isFactory) {
        return;
    }
    resolveSourceURLIfNeeded();
    // Saves only when a file is known. Without one saveCurrentTemplate would open the Save As
    // panel in the middle of opening another template.
    if (m_sourcePath) {
        saveCurrentTemplate();
    }
}

// A file that exists must hold this very window: Save never replaces another template's file.
void TagWindowViewController::writeOwnFile(const QString& path, const CustomTagWindow& window) const {
    // A file from which no matching id can be read is refused as well. The error reaches the
    // handler in saveCurrentTemplate and is shown there.
    if (Platform::FileOperations::exists(path) && TemplateFile::idOfWindowAt(path) != window.id) {
        throw TemplateFile::Error(
            TemplateFile::Error::refused,
            QStringLiteral("“%1” holds another template or cannot be read; it was left as it is.")
                .arg(QFileInfo(path).fileName()));
    }
    TemplateFile::writeAtomically(path, TemplateFile::seal(window));
}

void TagWindowViewController::saveCurrentTemplate() {
    // Held by value, because setSelectedTemplate below replaces the state's own template.
    const std::optional<TagWindowTemplate> selected = m_windowState->selectedTemplate();
    if (!selected || selected->tagWindow.isFactory) {
        m_dialogs->beep();
        return;
    }
    m_suppressDirtyTracking = true;
    CustomTagWindow copy = selected->tagWindow;
    copy.modifiedAt = QDateTime::currentDateTimeUtc();
    resolveSourceURLIfNeeded();
    // With no file to write to, Save becomes Save As. That method returns early on Cancel without
    // touching the flag, so it is cleared here.
    if (!m_sourcePath) {
        saveCurrentTemplateAs();
        m_suppressDirtyTracking = false;
        return;
    }
    try {
        writeOwnFile(*m_sourcePath, copy);
    } catch (const std::exception& error) {
        showAlert(QStringLiteral("Save Failed"),
                  QStringLiteral("Failed to save template: ") + errorText(error));
        m_suppressDirtyTracking = false;
        return;
    }
    // Reached only after a successful write, so the manager, the project and the window state do
    // not run ahead of the file.
    if (m_customTagManager) {
        m_customTagManager->updateTagWindow(copy);
    }
    updateProjectTemplateRef(copy);
    m_windowState->setSelectedTemplate(TagWindowTemplate::make(copy.name, copy.description, copy));
    m_windowState->setTemplateModified(false);
    stopAutosaveTimer();
    RecentTemplatesManager::recordOpen(copy.name, copy.id, *m_sourcePath);
    m_suppressDirtyTracking = false;
}

// Writes the current template as a new window named after the chosen file and makes that the
// selected one. Returns false on Cancel, on a refused name or when the write fails, and the old
// template then stays selected. Factory presets are accepted here, unlike in Save.
bool TagWindowViewController::saveCurrentTemplateAs() {
    const std::optional<TagWindowTemplate> selected = m_windowState->selectedTemplate();
    if (!selected) {
        m_dialogs->beep();
        return false;
    }
    const CustomTagWindow& old = selected->tagWindow;
    // A preset called “Basic” is proposed as “Basic (Custom)”, because the bare preset name would
    // be refused below.
    const QString proposed = old.name + (old.isFactory ? QStringLiteral(" (Custom)") : QString());
    CustomTagManager::ensureLibraryDirectory();
    const QString proposedPath =
        QDir(CustomTagManager::libraryDirectory()).filePath(CustomTagManager::libraryFileName(proposed));
    const std::optional<QString> chosen = m_dialogs->chooseFileToSave(
        this, QStringLiteral("Save Template As"), proposedPath, templateNameFilter());
    if (!chosen || chosen->isEmpty()) {
        return false;
    }
    QString path = *chosen;
    // Another suffix is kept and the template's own is added after it. For “game.json” the name
    // taken below is then “game.json”, since completeBaseName drops only the last suffix.
    if (QFileInfo(path).suffix() != TemplateFile::extension()) {
        path += u'.' + TemplateFile::extension();
    }
    const QString newName = QFileInfo(path).completeBaseName().trimmed();
    if (newName.isEmpty()) {
        showAlert(QStringLiteral("Invalid Name"), QStringLiteral("Please enter a name for the template."));
        return false;
    }
    // The comparison is exact, so a name that differs from a preset's in case alone is accepted.
    for (const CustomTagWindow& preset : TagWindowPresets::all()) {
        if (preset.name == newName) {
            showAlert(QStringLiteral("Reserved Name"),
                      u'"' + newName +
                          QStringLiteral("\" is reserved for a factory preset. Choose a different name."));
            return false;
        }
    }
    // The fields are copied one by one, without the id and the factory mark, so the new window
    // takes over neither from the old one. A field added to CustomTagWindow has to be copied here
    // too, or Save As loses it.
    CustomTagWindow window = CustomTagWindow::make(newName, old.description);
    window.rows = old.rows;
    window.windowSize = old.windowSize;
    window.isVisible = old.isVisible;
    window.dragDropConfig = old.dragDropConfig;
    window.liveTaggingConfig = old.liveTaggingConfig;
    window.showLinkLines = old.showLinkLines;
    window.currentMode = TagWindowMode::build;
    window.modifiedAt = QDateTime::currentDateTimeUtc();
    // Runs after the fields are copied and before the window is sealed, so the file gets the
    // updated shortcuts.
    window.updateKeyboardShortcuts();

    m_suppressDirtyTracking = true;
    try {
        // The user chose this file in the save panel: replacing it is what they asked for.
        TemplateFile::writeAtomically(path, TemplateFile::seal(window));
    } catch (const std::exception& error) {
        showAlert(QStringLiteral("Save Failed"),
                  QStringLiteral("Failed to save template: ") + errorText(error));
        m_suppressDirtyTracking = false;
        return false;
    }
    if (m_customTagManager) {
        m_customTagManager->replaceWithSingleWindow(window);
    }
    // Set before the project's reference and the recent list, which both take the path from here.
    m_sourcePath = QFileInfo(path).absoluteFilePath();
    updateProjectTemplateRef(window);
    m_windowState->setSelectedTemplate(TagWindowTemplate::make(window.name, window.description, window));
    m_windowState->setTemplateModified(false);
    stopAutosaveTimer();
    updateViewsWithCurrentTemplate();
    RecentTemplatesManager::recordOpen(window.name, window.id, *m_sourcePath);
    m_suppressDirtyTracking = false;
    return true;
}

// Writes a copy and changes nothing in the pane: the source path, the modified mark and the
// project's reference stay, so the next Save still goes to the template's own file. Factory
// presets can be exported too.
void TagWindowViewController::exportTemplate() {
    const std::optional<TagWindowTemplate> selected = m_windowState->selectedTemplate();
    if (!selected) {
        showAlert(QStringLiteral("No Template"),
                  QStringLiteral("No template is currently selected to export."));
        return;
    }
    const std::optional<QString> chosen =
        m_dialogs->chooseFileToSave(this, QStringLiteral("Export Template"),
                                    CustomTagManager::libraryFileName(selected->name), templateNameFilter());
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    try {
        CustomTagManager::exportTagWindow(selected->tagWindow, *chosen);
    } catch (const std::exception& error) {
        showAlert(QStringLiteral("Export Failed"),
                  QStringLiteral("Failed to export template: ") + errorText(error));
        return;
    }
    showAlert(QStringLiteral("Export Successful"), QStringLiteral("Template '") + selected->name +
                                                       QStringLiteral("' has been exported successfully."));
}

void TagWindowViewController::deleteTemplate() {
    const std::optional<TagWindowTemplate> selected = m_windowState->selectedTemplate();
    if (!selected || selected->tagWindow.isFactory) {
        m_dialogs->beep();
        return;
    }
    const int answer = m_dialogs->ask(this, QStringLiteral("Delete Template"),
                                      QStringLiteral("Are you sure you want to delete '") + selected->name +
                                          QStringLiteral("'? This action cannot be undone."),
                                      {QStringLiteral("Delete"), QStringLiteral("Cancel")});
    // The answer is the position in the button list: 0 is Delete, and anything else leaves the
    // template alone.
    if (answer != 0) {
        return;
    }
    m_suppressDirtyTracking = true;
    // Finds the file of a template whose path is not known yet; otherwise only the entry in the
    // manager would be deleted.
    resolveSourceURLIfNeeded();
    if (m_sourcePath) {
        const QString path = *m_sourcePath;
        // Only this template's own file goes to the Trash: never a link, never another window's file.
        const bool ownFile =
            !TemplateFile::isSymbolicLink(path) && TemplateFile::idOfWindowAt(path) == selected->tagWindow.id;
        QFile file(path);
        // The file is moved only if ownFile holds, as the second test is skipped otherwise. On
        // failure the method leaves before the manager and the window state are touched, so the
        // template stays open.
        if (!ownFile || !file.moveToTrash()) {
            const QString reason =
                ownFile
                    ? file.errorString()
                    : QStringLiteral("“%1” is not this template's own file.").arg(QFileInfo(path).fileName());
            showAlert(QStringLiteral("Delete Failed"),
                      QStringLiteral("Failed to delete template: ") + reason);
            m_suppressDirtyTracking = false;
            return;
        }
        RecentTemplatesManager::remove(path);
    }
    // Only now, with the file in the Trash or none found, is the template taken out of the manager
    // and the pane.
    if (m_customTagManager) {
        m_customTagManager->deleteTagWindow(selected->tagWindow.id);
    }
    stopAutosaveTimer();
    m_windowState->setSelectedTemplate(std::nullopt);
    m_windowState->setCurrentMode(std::nullopt);
    m_windowState->setTemplateModified(false);
    if (m_customTagManager) {
        m_customTagManager->setActiveWindow(std::nullopt);
    }
    m_sourcePath.reset();
    clearProjectTemplateRef();
    updateViewsWithCurrentTemplate();
    m_suppressDirtyTracking = false;
}

void TagWindowViewController::closeTemplate() {
    if (!m_windowState->selectedTemplate()) {
        return;
    }
    // A pending autosave is carried out at once, while the template is still selected;
    // performAutosave does nothing without one.
    if (m_autosaveDebounceTimer->isActive()) {
        stopAutosaveTimer();
        performAutosave();
    }
    if (!confirmCloseIfNeeded()) {
        return;
    }
    m_suppressDirtyTracking = true;
    stopAutosaveTimer();
    m_windowState->setSelectedTemplate(std::nullopt);
    // Template and mode are cleared together, and before the views are updated, so that these find
    // the state already empty.
    m_windowState->setCurrentMode(std::nullopt);
    m_windowState->setTemplateModified(false);
    clearProjectTemplateRef();
    updateViewsWithCurrentTemplate();
    m_suppressDirtyTracking = false;
}

// True means that the caller may go on. Only a factory preset with changes raises the question,
// because autosave does not write presets.
bool TagWindowViewController::confirmCloseIfNeeded() {
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!selected || !selected->tagWindow.isFactory || !m_windowState->isTemplateModified()) {
        return true;
    }
    const int answer =
        m_dialogs->ask(this, QStringLiteral("Save factory preset edits as a personal template?"),
                       QStringLiteral("Your changes to \"") + selected->name +
                           QStringLiteral("\" will be lost unless you save them as a personal template."),
                       {QStringLiteral("Save As…"), QStringLiteral("Discard"), QStringLiteral("Cancel")});
    if (answer == 0) {
        // Cancelling the save panel, or a save that fails, also stops the caller, so the edits are
        // not lost by it.
        return saveCurrentTemplateAs();
    }
    // Only Discard, at position 1, lets the caller go on without saving.
    return answer == 1;
}

// Settles the pending autosave, then unsaved preset edits, then the report; the first refusal
// keeps the window open and the later questions are not asked. The template stays selected, so a
// refusal leaves the pane as it was, apart from what was saved.
bool TagWindowViewController::prepareToCloseWindow() {
    if (m_autosaveDebounceTimer->isActive()) {
        stopAutosaveTimer();
        performAutosave();
    }
    if (!confirmCloseIfNeeded()) {
        return false;
    }
    return m_analyticsView == nullptr || m_analyticsView->confirmCloseReportIfNeeded();
}

// Puts back a given template and mode without counting this as an edit. The mode is set before the
// views are updated and falls back to Build, so updateModeDisplay finds one and does not choose by
// itself.
void TagWindowViewController::restoreTemplate(const std::optional<TagWindowTemplate>& tagTemplate,
                                              std::optional<TagWindowMode> mode) {
    m_suppressDirtyTracking = true;
    m_windowState->setSelectedTemplate(tagTemplate);
    m_windowState->setCurrentMode(mode.value_or(TagWindowMode::build));
    m_windowState->setTemplateModified(false);
    updateViewsWithCurrentTemplate();
    m_suppressDirtyTracking = false;
}
