/*
 * Drives the pane through the life of a template: opening, saving, deleting, closing, restoring
 * and handing over to another pane. The tests typically put template files in a temporary folder
 * or the library, build the pane, act on it, and compare its state with the project's template
 * reference and the files on disk. Dialog answers are queued just before the action that uses
 * them. Where a test must show that an action itself wrote an edit, it sets the autosave interval
 * to 60 first, so the timer cannot have done it.
 */
#include "TagWindowPaneFixture.h"

#include "Shared/JsonCoding.h"
#include "TagWindows/TagWindowPresets.h"
#include "TagWindows/ui/TagModeView.h"
#include "TagWindows/ui/TagWindowEmptyStateView.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace TagWindowPaneTest;
using TemplateLibraryTest::writeFile;

using TagWindowTemplates = PaneFixture;

// Opens three files in turn: encoded JSON under a .json name, compact JSON with dates as numbers,
// and bytes that are no template. The first two must select their window, and the last must change
// nothing but the alerts.
TEST_F(TagWindowTemplates, OpeningAcceptsPlainJsonAndNumericDatesAndRefusesDamage) {
    QTemporaryDir folder;
    const CustomTagWindow plain = paneWindow(QStringLiteral("Plain"), {paneButton(QStringLiteral("P"), {})});
    const CustomTagWindow numeric = paneWindow(QStringLiteral("Numeric"), {});
    const QString plainPath = folder.filePath(QStringLiteral("plain.json"));
    const QString numericPath = folder.filePath(QStringLiteral("numeric.zentu-tags"));
    writeFile(plainPath, TemplateFile::encode(plain));
    writeFile(numericPath, JsonCoding::serialize(numeric.toJson(JsonDateForm::secondsSinceReferenceDate),
                                                 JsonLayout::compact));
    writeFile(folder.filePath(QStringLiteral("damaged.zentu-tags")), "not a template");
    makePane();

    pane->openTemplateFromFile(plainPath);
    EXPECT_EQ(selectedWindow().id, plain.id);
    EXPECT_EQ(pane->sourcePath(), plainPath);
    pane->openTemplateFromFile(numericPath);
    EXPECT_EQ(selectedWindow().id, numeric.id);
    // A fatal check, because the next lines dereference the reference.
    ASSERT_TRUE(document.templateRef);
    EXPECT_EQ(document.templateRef->id, numeric.id);
    EXPECT_EQ(document.templateRef->sourcePath, numericPath);
    const std::vector<RecentTemplatesManager::Entry> recent = RecentTemplatesManager::loadEntries();
    ASSERT_EQ(recent.size(), 2u);
    // The newest entry comes first, so the file opened second is at index 0.
    EXPECT_EQ(recent[0].path, numericPath);

    pane->openTemplateFromFile(folder.filePath(QStringLiteral("damaged.zentu-tags")));
    ASSERT_EQ(dialogs->alerts.size(), 1);
    // Only the start of the alert is compared, as the text after it depends on the error.
    EXPECT_TRUE(dialogs->alerts[0].startsWith(QStringLiteral("Open Failed: Failed to open template: ")));
    // The failed open leaves the previously opened template selected.
    EXPECT_EQ(selectedWindow().id, numeric.id);
}

// Opening another file first writes unsaved edits of the current template to its own file.
TEST_F(TagWindowTemplates, OpeningFlushesEditsToTheCurrentFileAndSaveWritesThatFile) {
    QTemporaryDir folder;
    const CustomTagWindow first = paneWindow(QStringLiteral("First"), {});
    const QString firstPath = folder.filePath(QStringLiteral("first.zentu-tags"));
    writeFile(firstPath, TemplateFile::seal(first));
    const QString secondPath = folder.filePath(QStringLiteral("second.zentu-tags"));
    writeFile(secondPath, TemplateFile::seal(paneWindow(QStringLiteral("Second"), {})));
    makePane();
    pane->openTemplateFromFile(firstPath);
    // Set after opening and before the edit, so the text found in the first file below can only
    // come from opening the second one.
    pane->autosaveInterval = 60;
    edit(QStringLiteral("flushed"));

    pane->openTemplateFromFile(secondPath);
    EXPECT_EQ(TemplateFile::read(firstPath, TemplateFile::Links::refuse).description,
              QStringLiteral("flushed"));
    // The current template already has a file, so the edit is written without a Save As panel.
    EXPECT_TRUE(dialogs->panelTitles.isEmpty());
}

// A preset has no file of its own, so each route that could write or remove one is tried:
// autosave, Save, Delete and closing.
TEST_F(TagWindowTemplates, FactoryPresetIsNeverWrittenAndClosingAsksAboutEdits) {
    makePane();
    ASSERT_FALSE(TagWindowPresets::all().empty());
    pane->adoptPreset(TagWindowPresets::all().front());
    ASSERT_TRUE(selectedWindow().isFactory);
    EXPECT_EQ(selectedWindow().id, TagWindowPresets::orvelsTagWindowId());
    EXPECT_EQ(document.templateRef->id, TagWindowPresets::orvelsTagWindowId());

    edit(QStringLiteral("changed"));
    ASSERT_TRUE(waitForAutosave());
    // The edit still counts as modified once no autosave is pending, and the library stays empty;
    // that is why closing has to ask.
    EXPECT_TRUE(pane->windowState().isTemplateModified());
    EXPECT_TRUE(CustomTagManager::loadLibraryTemplates().empty());
    pane->saveCurrentTemplate();
    pane->deleteTemplate();
    // One beep for the refused save and one for the refused delete, with no question or alert
    // needed to get past them.
    EXPECT_EQ(dialogs->beeps, 2);

    dialogs->answers = {2}; // Cancel
    pane->closeTemplate();
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0][0], QStringLiteral("Save factory preset edits as a personal template?"));
    EXPECT_EQ(dialogs->questions[0][1],
              QStringLiteral("Your changes to \"Orvel's Tag Window\" will be lost unless "
                             "you save them as a personal template."));
    // Cancel keeps the edited preset selected, so the second close below asks about the same edit
    // again.
    EXPECT_TRUE(pane->windowState().selectedTemplate());

    dialogs->answers = {1}; // Discard
    pane->closeTemplate();
    EXPECT_FALSE(pane->windowState().selectedTemplate());
    EXPECT_FALSE(document.templateRef);
    // Discard drops the template and the project's reference without leaving a copy in the
    // library.
    EXPECT_TRUE(CustomTagManager::loadLibraryTemplates().empty());
}

// Each call to saveCurrentTemplateAs takes one queued path, and the template name comes from the
// file name without its extension. The three names are a preset's exact name, one that is only
// spaces, and the preset's name in lower case.
TEST_F(TagWindowTemplates, SaveAsRefusesReservedAndEmptyNamesAndMakesANewWindow) {
    makePane();
    pane->adoptPreset(TagWindowPresets::all().front());
    const QString library = CustomTagManager::libraryDirectory();
    dialogs->fileAnswers = {QDir(library).filePath(QStringLiteral("Orvel's Tag Window.zentu-tags")),
                            QDir(library).filePath(QStringLiteral("  .zentu-tags")),
                            QDir(library).filePath(QStringLiteral("orvel's tag window.zentu-tags"))};

    EXPECT_FALSE(pane->saveCurrentTemplateAs());
    // The proposed name carries a "(Custom)" suffix, so accepting the panel's suggestion does not
    // run into the reserved name.
    EXPECT_EQ(dialogs->proposedPaths.value(0),
              QDir(library).filePath(QStringLiteral("Orvel's Tag Window (Custom).zentu-tags")));
    EXPECT_FALSE(pane->saveCurrentTemplateAs());
    EXPECT_EQ(
        dialogs->alerts,
        (QStringList{QStringLiteral("Reserved Name: \"Orvel's Tag Window\" is reserved for a factory preset. "
                                    "Choose a different name."),
                     QStringLiteral("Invalid Name: Please enter a name for the template.")}));
    // Counted before the successful save, because afterwards selectedWindow is the new template.
    const size_t presetButtons = selectedWindow().allButtons().size();

    ASSERT_TRUE(pane->saveCurrentTemplateAs()); // case counts: the lower-case name is free
    const CustomTagWindow& saved = selectedWindow();
    // The personal copy needs its own id and must lose the factory flag, otherwise it would still
    // be treated as the preset. Its buttons are carried over.
    EXPECT_NE(saved.id, TagWindowPresets::orvelsTagWindowId());
    EXPECT_FALSE(saved.isFactory);
    EXPECT_EQ(saved.name, QStringLiteral("orvel's tag window"));
    EXPECT_EQ(saved.currentMode, TagWindowMode::build);
    EXPECT_FALSE(saved.prepopulateRowsOnRecord);
    EXPECT_EQ(saved.allButtons().size(), presetButtons);
    const QString path = QDir(library).filePath(QStringLiteral("orvel's tag window.zentu-tags"));
    EXPECT_EQ(pane->sourcePath(), path);
    // The pane, the file's content, the project reference and the recent list must all agree on
    // the new file.
    EXPECT_EQ(TemplateFile::idOfWindowAt(path), saved.id);
    EXPECT_EQ(document.templateRef->sourcePath, path);
    EXPECT_EQ(RecentTemplatesManager::loadEntries().front().path, path);
    EXPECT_FALSE(pane->windowState().isTemplateModified());
}

// A project reference is trusted only when it is a real template file (no link, right extension) whose
// window has the template's id; otherwise Save asks for a new file and Delete trashes nothing.
TEST_F(TagWindowTemplates, CraftedProjectReferenceIsNeverWrittenOrTrashed) {
    // Each of the three files breaks one condition only: the first has the right extension but
    // another window's id, the second is a link to a matching file, the third holds the matching
    // window under a .txt name.
    QTemporaryDir folder;
    const CustomTagWindow window = paneWindow(QStringLiteral("Project"), {});
    const QByteArray otherBytes = TemplateFile::seal(paneWindow(QStringLiteral("Other"), {}));
    const QString wrongId = folder.filePath(QStringLiteral("wrong-id.zentu-tags"));
    writeFile(wrongId, otherBytes);
    const QString linkTarget = folder.filePath(QStringLiteral("target.zentu-tags"));
    writeFile(linkTarget, TemplateFile::seal(window));
    const QString link = folder.filePath(QStringLiteral("link.zentu-tags"));
    ASSERT_TRUE(QFile::link(linkTarget, link));
    const QString otherExtension = folder.filePath(QStringLiteral("notes.txt"));
    writeFile(otherExtension, TemplateFile::seal(window));
    // The library file of the same name holds another window.
    CustomTagWindow sameName = paneWindow(QStringLiteral("Project"), {});
    // A decoy: it shares the name but not the id, so a save or delete that looked up the library
    // by name alone would hit it.
    CustomTagManager::saveToLibrary(sameName);
    const QString sameNamePath = *CustomTagManager::existingLibraryFile(sameName);

    for (const QString& crafted : {wrongId, link, otherExtension}) {
        QFile original(crafted);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // Kept for a byte comparison after Save and Delete. For the link, reading follows it, so
        // these are the target's bytes.
        const QByteArray before = original.readAll();
        original.close();
        // The reference is set before makePane, and the window is handed to the manager instead of
        // being opened, so this reference is the only hint of a file.
        document.setTemplateRef(window.name, window.id, crafted);
        makePane({window});
        edit(QStringLiteral("edited"));
        // The empty text cancels the panel, so a save that falls back to asking writes nothing.
        dialogs->fileAnswers = {QString()};
        pane->saveCurrentTemplate();
        // Titles pile up over the loop, so the last one is read. With no titles, value returns an
        // empty string and the check fails normally.
        EXPECT_EQ(dialogs->panelTitles.value(dialogs->panelTitles.size() - 1),
                  QStringLiteral("Save Template As"));
        dialogs->answers = {0};
        pane->deleteTemplate();
        // Delete still takes the template out of the pane, although there is no file it may move
        // to the Trash.
        EXPECT_FALSE(pane->windowState().selectedTemplate()) << crafted.toStdString();

        ASSERT_TRUE(original.open(QIODevice::ReadOnly)) << crafted.toStdString();
        EXPECT_EQ(original.readAll(), before) << crafted.toStdString();
        EXPECT_TRUE(QFileInfo(crafted).isSymLink() || QFileInfo(crafted).isFile());
        // The decoy still holds its own window.
        EXPECT_EQ(TemplateFile::idOfWindowAt(sameNamePath), sameName.id);
        EXPECT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join(u'\n').toStdString();
    }
    // Neither the link nor the file behind it was removed.
    EXPECT_TRUE(QFile::exists(linkTarget));
}

// The template loaded at project start finds its file through a valid reference with the same id.
TEST_F(TagWindowTemplates, SaveFindsTheFileThroughAValidProjectReference) {
    // The counterpart of the previous test: a regular file with the right extension and the same
    // window id. Save must then write to it directly, although the pane never opened it.
    QTemporaryDir folder;
    const CustomTagWindow window = paneWindow(QStringLiteral("Referenced"), {});
    const QString path = folder.filePath(QStringLiteral("referenced.zentu-tags"));
    writeFile(path, TemplateFile::seal(window));
    document.setTemplateRef(window.name, window.id, path);
    makePane({window});
    edit(QStringLiteral("saved through the reference"));
    pane->saveCurrentTemplate();
    EXPECT_TRUE(dialogs->panelTitles.isEmpty());
    EXPECT_EQ(TemplateFile::read(path, TemplateFile::Links::refuse).description,
              QStringLiteral("saved through the reference"));
    EXPECT_FALSE(pane->windowState().isTemplateModified());
}

TEST_F(TagWindowTemplates, DeleteTrashesOnlyTheOwnFileAndForgetsIt) {
    QTemporaryDir folder;
    const CustomTagWindow window = paneWindow(QStringLiteral("Outside"), {});
    const QString path = folder.filePath(QStringLiteral("outside.zentu-tags"));
    writeFile(path, TemplateFile::seal(window));
    // A second copy with the same id in the library, to show that Delete removes the file the
    // template was opened from and not that one.
    CustomTagManager::saveToLibrary(window);
    // The desktop's Trash lives in the data folder; Qt needs that folder to exist.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_TRUE(QDir().mkpath(dataHome));
    makePane();
    pane->openTemplateFromFile(path);

    // The delete question has Cancel at index 1, unlike the preset question, where index 1 is
    // Discard.
    dialogs->answers = {1}; // Cancel
    pane->deleteTemplate();
    EXPECT_TRUE(QFile::exists(path));
    dialogs->answers = {0};
    pane->deleteTemplate();

    EXPECT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(path));                          // moved to the desktop's Trash
    EXPECT_TRUE(CustomTagManager::existingLibraryFile(window)); // the library copy stays
    // Opening had added the path to the recent list, so an empty list shows that Delete removed
    // the entry.
    EXPECT_TRUE(RecentTemplatesManager::loadEntries().empty());
    EXPECT_FALSE(document.templateRef);
    EXPECT_FALSE(pane->windowState().selectedTemplate());
    // With no template selected there is no mode and no active window either.
    EXPECT_FALSE(pane->windowState().currentMode());
    EXPECT_FALSE(manager->activeWindow());
    EXPECT_FALSE(pane->sourcePath());
    QDir(dataHome + QStringLiteral("/Trash")).removeRecursively();
}

TEST_F(TagWindowTemplates, CloseWritesAPendingAutosaveAndRestoreBringsTheTemplateBack) {
    QTemporaryDir folder;
    const CustomTagWindow window = paneWindow(QStringLiteral("Closing"), {});
    const QString path = folder.filePath(QStringLiteral("closing.zentu-tags"));
    writeFile(path, TemplateFile::seal(window));
    makePane();
    pane->openTemplateFromFile(path);
    pane->autosaveInterval = 60;
    edit(QStringLiteral("pending"));
    // Taken after the edit and before closing, so the restored template includes the pending
    // description.
    const std::optional<TagWindowTemplate> before = pane->windowState().selectedTemplate();

    pane->closeTemplate();
    // The pending autosave goes to a library copy, so the edit is looked for there and not in the
    // file that was opened.
    const std::optional<QString> library = CustomTagManager::existingLibraryFile(window);
    ASSERT_TRUE(library);
    EXPECT_EQ(TemplateFile::read(*library, TemplateFile::Links::refuse).description,
              QStringLiteral("pending"));
    EXPECT_FALSE(pane->windowState().selectedTemplate());
    // isHidden is used because the fixture does not show the pane, and isVisible is false for a
    // child of a window that is not shown.
    EXPECT_FALSE(pane->emptyStateView()->isHidden());

    pane->restoreTemplate(before, TagWindowMode::build);
    // The mode display is delivered through the event queue.
    settle();
    EXPECT_EQ(selectedWindow().id, window.id);
    EXPECT_EQ(mode(), TagWindowMode::build);
    // The template returns together with its link to the opened file, and unmodified, since
    // closing had already written the edit.
    EXPECT_EQ(pane->sourcePath(), path);
    EXPECT_FALSE(pane->windowState().isTemplateModified());
}

// The main window closing (or the program quitting) loses no edit silently: a pending autosave is
// written at once, and edits of a factory preset, which nothing writes, are asked about.
TEST_F(TagWindowTemplates, BeforeTheWindowGoesPendingEditsAreWrittenAndPresetEditsAsked) {
    QTemporaryDir folder;
    const CustomTagWindow own = paneWindow(QStringLiteral("Own"), {});
    const QString ownPath = folder.filePath(QStringLiteral("own.zentu-tags"));
    writeFile(ownPath, TemplateFile::seal(own));
    makePane();
    pane->openTemplateFromFile(ownPath);
    pane->autosaveInterval = 60;
    edit(QStringLiteral("renamed a button"));
    EXPECT_TRUE(pane->prepareToCloseWindow());
    // A template that autosave can write is never asked about; the edit is simply written before
    // the call returns true.
    EXPECT_TRUE(dialogs->questions.empty());
    const std::optional<QString> library = CustomTagManager::existingLibraryFile(own);
    ASSERT_TRUE(library);
    EXPECT_EQ(TemplateFile::read(*library, TemplateFile::Links::refuse).description,
              QStringLiteral("renamed a button"));
    EXPECT_FALSE(pane->isAutosavePending());

    // One round of closing with a factory preset selected. The answer is a button index, and
    // mayClose is the expected result of prepareToCloseWindow.
    struct Case {
        const char* name;
        bool edited;
        int answer;   // Save As…, Discard, Cancel
        QString file; // the Save As panel's answer; empty cancels it
        bool mayClose;
    };
    const QString kept =
        QDir(CustomTagManager::libraryDirectory()).filePath(QStringLiteral("Kept.zentu-tags"));
    // Only the last two rows reach the Save As panel. With answer 0 and no file the panel is
    // cancelled, which also stops the closing; with a file the template is saved and closing may
    // go on.
    const Case cases[] = {
        {"unedited preset", false, -1, {}, true}, {"Cancel", true, 2, {}, false},
        {"Discard", true, 1, {}, true},           {"Save As…, panel cancelled", true, 0, {}, false},
        {"Save As…", true, 0, kept, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each round from the unedited preset, whatever the round before left selected.
        pane->adoptPreset(TagWindowPresets::all().front());
        if (c.edited) {
            edit(QStringLiteral("moved the buttons"));
        }
        // Questions are cleared so they can be counted per round, and both queues are replaced
        // because a round may leave answers unused: the unedited preset never takes its -1.
        dialogs->questions.clear();
        dialogs->answers = {c.answer};
        dialogs->fileAnswers = {c.file};
        EXPECT_EQ(pane->prepareToCloseWindow(), c.mayClose);
        // Without edits there is nothing to lose, so no question may appear.
        ASSERT_EQ(dialogs->questions.size(), c.edited ? 1u : 0u);
        if (c.edited) {
            EXPECT_EQ(dialogs->questions[0][0],
                      QStringLiteral("Save factory preset edits as a personal template?"));
        }
        EXPECT_TRUE(pane->windowState().selectedTemplate()) << "the pane keeps its template either way";
        // Only the round that saved has a file to read back.
        if (!c.file.isEmpty()) {
            EXPECT_EQ(TemplateFile::read(c.file, TemplateFile::Links::refuse).description,
                      QStringLiteral("moved the buttons"));
            EXPECT_EQ(document.templateRef->sourcePath, c.file) << "the project names the new template";
        }
    }
}

TEST_F(TagWindowTemplates, NewTemplateAndLibraryOpen) {
    CustomTagWindow stored = paneWindow(QStringLiteral("Stored"), {});
    CustomTagManager::saveToLibrary(stored);
    makePane();
    pane->createNewTemplate();
    EXPECT_EQ(selectedWindow().name, QStringLiteral("New Template"));
    // A new template has not been saved anywhere yet, so it counts as modified from the start.
    EXPECT_TRUE(pane->windowState().isTemplateModified());
    EXPECT_EQ(manager->activeWindow()->id, selectedWindow().id);

    pane->openTemplateFromLibrary(stored.id);
    EXPECT_EQ(selectedWindow().id, stored.id);
    EXPECT_EQ(pane->sourcePath(), CustomTagManager::existingLibraryFile(stored));
    // Opening replaces the new template in the manager instead of adding a second window.
    EXPECT_EQ(manager->tagWindows().size(), 1u);

    // An id that no library file has must end in an alert.
    pane->openTemplateFromLibrary(QUuid::createUuid());
    EXPECT_EQ(dialogs->alerts,
              QStringList{QStringLiteral(
                  "Template Not Found: The selected template could not be found in the library.")});
}

TEST_F(TagWindowTemplates, PresetMenuListsPresetsAndTheLibrary) {
    makePane();
    QMenu* menu = pane->buildPresetMenu(pane.get());
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("New Template"));
    ASSERT_TRUE(actions[1]->menu());
    EXPECT_EQ(actions[1]->menu()->actions().value(0)->text(), QStringLiteral("Orvel's Tag Window"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Open Template…"));
    ASSERT_TRUE(actions[3]->menu());
    const QList<QAction*> recent = actions[3]->menu()->actions();
    // With an empty library the submenu holds one disabled placeholder instead of being empty.
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0]->text(), QStringLiteral("No Saved Templates"));
    EXPECT_FALSE(recent[0]->isEnabled());

    // Triggering the entry runs the same adoption as a direct call, and a preset leaves the pane
    // without a source path.
    actions[1]->menu()->actions().value(0)->trigger();
    EXPECT_TRUE(selectedWindow().isFactory);
    EXPECT_FALSE(pane->sourcePath());

    QMenu empty;
    EXPECT_EQ(TagWindowViewController::estimatedMenuWidth(&empty), 44);
}

TEST_F(TagWindowTemplates, CarryOverMovesTheTemplateAndItsFile) {
    QTemporaryDir folder;
    const CustomTagWindow window = paneWindow(QStringLiteral("Carried"), {});
    const QString path = folder.filePath(QStringLiteral("carried.zentu-tags"));
    writeFile(path, TemplateFile::seal(window));
    makePane();
    // With no template selected there is nothing to hand over.
    EXPECT_FALSE(pane->templateCarryOver());
    pane->openTemplateFromFile(path);
    pane->autosaveInterval = 60;
    edit(QStringLiteral("unsaved"));
    const std::optional<TagWindowViewController::TemplateCarryOver> carried = pane->templateCarryOver();
    ASSERT_TRUE(carried);

    ProjectDocument otherDocument;
    CustomTagManager otherManager;
    TagManager otherStore;
    // The second pane has its own manager, store and document and shares only the player and the
    // dialogs. It is declared after the objects it points to, so it is destroyed before them.
    TagWindowViewController other(&otherManager, &otherStore, player, nullptr, dialogs);
    other.documentProvider = [&] { return &otherDocument; };
    other.adoptTemplateCarryOver(*carried);
    // The edit was never saved to a file by the test, so it has to travel inside the carried
    // template.
    EXPECT_EQ(other.windowState().selectedTemplate()->tagWindow.description, QStringLiteral("unsaved"));
    EXPECT_EQ(other.sourcePath(), path);
    // Adopting also updates the receiving project, which must name the same file as the pane.
    EXPECT_EQ(otherDocument.templateRef->sourcePath, path);
}
