/*
 * Tests the report commands that reach the library folder: save, save as, duplicate, rename,
 * delete, switch and the question before closing. Answers and names are queued in the fake dialogs
 * before a command runs, and the prompts, questions and alerts they record are compared
 * afterwards. The result is then checked on two sides, in the view's active and working report and
 * in the library as read back from disk. Write failures are injected and a failing delete is
 * forced through the file system, to show that the open report and its edits survive.
 */
#include "ReportScreenFixture.h"

#include "Platform/FileOperations.h"
#include "support/ChildProcess.h"
#include "support/FaultInjection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace ReportScreenTest;
using namespace ReportTest;

namespace {

class ReportLibraryCommands : public ScreenFixture {
protected:
    // Reads the library from disk on each call, so it shows what was really stored and not what
    // the view remembers. Sorting makes the comparisons independent of the order in which the
    // files are loaded.
    QStringList libraryNames() const {
        QStringList names;
        for (const ReportTemplate& stored : ReportTemplateManager::loadLibrary()) {
            names << stored.name;
        }
        names.sort();
        return names;
    }
    // Makes an unsaved change that can be counted: each call adds one table, so the number of
    // tables in a stored report tells whether the edit was saved.
    void edit() {
        view->addTableToReport();
        settle();
    }
};

} // namespace

TEST_F(ReportLibraryCommands, SavingANewReportAsksForANameAndGivesTheCopyItsOwnId) {
    makeView();
    view->prepareForActivation();
    edit();
    // The id of the unsaved report, kept to show further down that the saved copy gets a different
    // one.
    const QUuid workingId = view->editableTemplate().id();
    int stateChanges = 0;
    view->onReportStateChanged = [&] { ++stateChanges; };
    std::vector<std::optional<QString>> remembered;
    view->onActiveReportChanged = [&](const std::optional<QString>& name) { remembered.push_back(name); };

    dialogs->names = {std::nullopt};
    view->saveCurrentReport(); // a new report: "Save" is "Save As…"; cancelled
    ASSERT_EQ(dialogs->prompts.size(), 1u);
    EXPECT_EQ(dialogs->prompts[0], (QStringList{"Save Report",
                                                "This report is saved to your library and available "
                                                "in every project.",
                                                "Save", ""}));
    EXPECT_TRUE(libraryNames().isEmpty());

    // The surrounding spaces and the line break are trimmed before the name is used, as the
    // library check below shows.
    dialogs->names = {QStringLiteral("  Attacks \n")};
    view->saveCurrentReportAs();
    EXPECT_EQ(libraryNames(), QStringList{"Attacks"});
    const AnalyticsEditBarView::ReportState bar = view->reportBarState();
    EXPECT_EQ(bar.currentName, QStringLiteral("Attacks"));
    EXPECT_TRUE(bar.isSavedReport);
    EXPECT_FALSE(bar.hasUnsavedChanges);
    EXPECT_NE(view->activeTemplate()->id(), workingId);
    // Exactly one entry: the cancelled prompt above reported no name, the successful save reported
    // one.
    EXPECT_EQ(remembered, (std::vector<std::optional<QString>>{"Attacks"}));
    EXPECT_GE(stateChanges, 1);

    // "Save" of the open report writes its edits without asking.
    edit();
    view->saveCurrentReport();
    // Still the two prompts from before, the cancelled one and the one for "Save As". The stored
    // report now has two tables, one from each edit() call.
    EXPECT_EQ(dialogs->prompts.size(), 2u);
    EXPECT_EQ(ReportTemplateManager::loadLibrary().front().tables.size(), 2u);
    EXPECT_FALSE(view->reportBarState().hasUnsavedChanges);
}

// Reports live in the library, not in the project: before the window goes, changes only a save keeps
// are asked about, and the window stays unless they were saved or given up.
TEST_F(ReportLibraryCommands, ClosingAsksAboutChangesOnlyASaveKeeps) {
    // How the report stands before closing: stored and untouched, stored with an added table, new
    // without a table, or new with one. Only the second and the last have something to lose and
    // lead to a question.
    enum class Start { saved, savedEdited, newEmpty, newWithTable };
    struct Case {
        const char* name;
        Start start;
        std::deque<int> answers;                  // Save, Don't Save, Cancel; none left: dismissed
        std::deque<std::optional<QString>> names; // the Save As prompt of a new report
        bool asked;
        bool mayClose;
        QStringList library;        // afterwards
        // Counted in the first report of the library, so it is set just for cases that end with
        // "Shots" alone; -1 skips the check. One table means the edit was not stored, two that it
        // was.
        qsizetype savedTables = -1; // the tables of the report "Shots" in the library, when checked
    };
    const Case cases[] = {
        {"saved, unchanged", Start::saved, {}, {}, false, true, {"Shots"}, 1},
        {"new, no table", Start::newEmpty, {}, {}, false, true, {"Shots"}},
        {"edited, Cancel", Start::savedEdited, {2}, {}, true, false, {"Shots"}, 1},
        {"edited, dismissed", Start::savedEdited, {}, {}, true, false, {"Shots"}, 1},
        {"edited, Don't Save", Start::savedEdited, {1}, {}, true, true, {"Shots"}, 1},
        {"edited, Save", Start::savedEdited, {0}, {}, true, true, {"Shots"}, 2},
        {"new with a table, Save, name cancelled",
         Start::newWithTable,
         {0},
         {std::nullopt},
         true,
         false,
         {"Shots"}},
        {"new with a table, Save",
         Start::newWithTable,
         {0},
         {QString("Kept")},
         true,
         true,
         {"Kept", "Shots"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty library, so that reports saved by an earlier case, such
        // as "Kept", do not show up in its list.
        QDir(*ReportTemplateManager::libraryDirectoryOverride).removeRecursively();
        dialogs->questions.clear();
        open(shotsReport("Shots"));
        if (c.start == Start::newEmpty || c.start == Start::newWithTable) {
            view->startNewReport();
        }
        if (c.start == Start::savedEdited || c.start == Start::newWithTable) {
            edit();
        }
        // Both queues are replaced as a whole, which also drops anything an earlier case left
        // unused. An answer is the index of a button, so 0 is "Save" and 2 is "Cancel".
        dialogs->answers = c.answers;
        dialogs->names = c.names;
        // Choosing "Save" is not enough to close: for a new report the name prompt follows, and
        // cancelling that keeps the window open as well.
        EXPECT_EQ(view->confirmCloseReportIfNeeded(), c.mayClose);
        ASSERT_EQ(dialogs->questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            // A recorded question holds its title, its text and then the buttons, so mid(2) leaves
            // the buttons.
            EXPECT_EQ(dialogs->questions[0].mid(2), (QStringList{"Save", "Don't Save", "Cancel"}));
            EXPECT_TRUE(dialogs->questions[0][0].contains(c.start == Start::savedEdited ? "“Shots”"
                                                                                        : "“New Report”"));
        }
        EXPECT_EQ(libraryNames(), c.library);
        if (c.savedTables >= 0) {
            EXPECT_EQ(qsizetype(ReportTemplateManager::loadLibrary().front().tables.size()), c.savedTables);
        }
    }
}

TEST_F(ReportLibraryCommands, SwitchingIsUndoableAndDropsUnsavedEdits) {
    ReportTemplateManager::saveToLibrary(shotsReport("First"));
    ReportTemplateManager::saveToLibrary(shotsReport("Second"));
    open(shotsReport("First"));
    edit();
    // Selecting the report that is already open discards its edits by going back to the stored
    // version, and this counts as an undoable switch.
    view->selectReport(QStringLiteral("First")); // the open report with edits: reverted
    EXPECT_FALSE(view->workingTemplate());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Switch Report"));
    settle();
    view->selectReport(QStringLiteral("First")); // unchanged: nothing happens
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Switch Report"));

    edit();
    view->selectReport(QStringLiteral("Second"));
    settle();
    EXPECT_EQ(view->activeTemplate()->name, QStringLiteral("Second"));
    // Undoing the switch restores more than the choice of report: the edit made to "First" before
    // switching comes back with it, still unsaved.
    undo->undo();
    EXPECT_EQ(view->activeTemplate()->name, QStringLiteral("First"));
    EXPECT_TRUE(view->workingTemplate()); // its unsaved edit is back

    view->startNewReport();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("New Report"));
    EXPECT_EQ(view->reportBarState().currentName, QStringLiteral("New Report"));
    EXPECT_TRUE(view->isGridModeActive());
    undo->undo();
    EXPECT_EQ(view->activeTemplate()->name, QStringLiteral("First"));
}

TEST_F(ReportLibraryCommands, DuplicateRenameAndDeleteWorkOnTheLibrary) {
    // The table shares the report's name, and the checks below expect it to follow when the report
    // is duplicated or renamed.
    ReportTemplate single = shotsReport("Shots"); // one table named like the report
    ReportTemplateManager::saveToLibrary(shotsReport("Shots copy"));
    open(single);
    view->duplicateCurrentReport();
    // "Shots copy" is already taken in the library, so the duplicate gets the next free name, with
    // a 2 at the end.
    EXPECT_EQ(view->activeTemplate()->name, QStringLiteral("Shots copy 2"));
    EXPECT_EQ(view->activeTemplate()->tables.front().name, QStringLiteral("Shots copy 2"));

    dialogs->names = {QStringLiteral("Shots copy 2")}; // the same name: nothing to do
    view->renameCurrentReport();
    dialogs->names = {QStringLiteral("Attempts")};
    // Adding a table through edit() would not do here, because the test needs the report to keep
    // its single table, whose name follows the report's.
    grid().onDefaultValueTypeChanged(ReportValueType::duration); // an unsaved edit that keeps one table
    view->renameCurrentReport();
    EXPECT_EQ(dialogs->prompts.back(), (QStringList{"Rename Report", "", "Rename", "Shots copy 2"}));
    EXPECT_EQ(libraryNames(), (QStringList{"Attempts", "Shots", "Shots copy"}));
    EXPECT_EQ(view->activeTemplate()->name, QStringLiteral("Attempts"));
    // The rename has to reach both the stored report and the working copy with the unsaved edit;
    // otherwise the next save would bring the old name back.
    EXPECT_EQ(view->workingTemplate()->name, QStringLiteral("Attempts"));
    EXPECT_EQ(view->workingTemplate()->tables.front().name, QStringLiteral("Attempts"));

    // Delete asks; it removes the very file the report was read from.
    const QString folder = *ReportTemplateManager::libraryDirectoryOverride;
    // After this the file name no longer matches the report name, so a delete that built the path
    // from the name would miss the file.
    ASSERT_TRUE(QFile::rename(folder + "/Attempts.zentu-report", folder + "/Moved by hand.zentu-report"));
    view->deleteCurrentReport(); // dismissed
    EXPECT_EQ(libraryNames().size(), 3);
    // Index 0 is the "Delete" button. The call before had no answer queued, which counts as
    // dismissing the question.
    dialogs->answers = {0};
    view->deleteCurrentReport();
    EXPECT_EQ(
        dialogs->questions.back().mid(0, 3),
        (QStringList{"Delete “Attempts”?",
                     "This removes the report from your library. Your tags are untouched — only the report "
                     "layout is deleted.",
                     "Delete"}));
    EXPECT_EQ(libraryNames(), (QStringList{"Shots", "Shots copy"}));
    EXPECT_FALSE(view->activeTemplate());
    EXPECT_FALSE(view->workingTemplate());
    EXPECT_EQ(view->reportBarState().names.size(), 2);
}

TEST_F(ReportLibraryCommands, ReplacingAnotherReportIsAskedFirst) {
    ReportTemplateManager::saveToLibrary(shotsReport("Taken"));
    open(shotsReport("Mine"));
    // One name for each of the two Save As commands below; the first is stopped at the replace
    // question, the second goes through.
    dialogs->names = {QStringLiteral("Taken"), QStringLiteral("Taken")};
    dialogs->answers = {1}; // Cancel
    view->saveCurrentReportAs();
    EXPECT_EQ(dialogs->questions.back().mid(0, 1), QStringList{"Replace “Taken”?"});
    EXPECT_EQ(view->activeTemplate()->name, QStringLiteral("Mine"));
    dialogs->answers = {0}; // Replace
    view->saveCurrentReportAs();
    EXPECT_EQ(view->activeTemplate()->name, QStringLiteral("Taken"));
    // Save As leaves the report it started from in the library, so "Mine" is still there next to
    // the replaced "Taken".
    EXPECT_EQ(libraryNames(), (QStringList{"Mine", "Taken"}));

    // Renaming onto another report's name asks too; kept, nothing changes.
    view->selectReport(QStringLiteral("Mine"));
    dialogs->names = {QStringLiteral("Taken")};
    dialogs->answers = {1};
    view->renameCurrentReport();
    EXPECT_EQ(libraryNames(), (QStringList{"Mine", "Taken"}));
    EXPECT_EQ(view->activeTemplate()->name, QStringLiteral("Mine"));
    dialogs->names = {QStringLiteral("Taken")};
    dialogs->answers = {0};
    view->renameCurrentReport();
    // Unlike Save As, a rename leaves nothing under the old name: "Mine" has become "Taken" and
    // the earlier "Taken" is gone, so one report remains.
    EXPECT_EQ(libraryNames(), QStringList{"Taken"});
    EXPECT_EQ(view->activeTemplate()->name, QStringLiteral("Taken"));
}

// "Replace" writes the new report first and removes the one it replaces after: a write that fails
// leaves both reports as they were, one that succeeds leaves only the new one, also when the replaced
// report was kept under a file name of its own.
TEST_F(ReportLibraryCommands, ReplacingWritesFirstAndRemovesTheOtherReportAfter) {
    const struct {
        const char* what;
        bool rename;
    } commands[] = {{"save as", false}, {"rename", true}};
    const QString folder = *ReportTemplateManager::libraryDirectoryOverride;
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        ReportTemplateManager::saveToLibrary(shotsReport("Taken"));
        ReportTemplateManager::saveToLibrary(shotsReport("Mine"));
        // Creates the view after the library has been refilled, so each round starts with a fresh
        // screen and no report open from the round before.
        makeView();
        view->selectReport(QStringLiteral("Mine"));
        ASSERT_TRUE(view->activeTemplate());
        // Queues the name and the answer anew each time, because a run uses them up and the
        // command is run twice per round.
        const auto run = [&] {
            dialogs->names = {QStringLiteral("Taken")};
            dialogs->answers = {0}; // Replace
            c.rename ? view->renameCurrentReport() : view->saveCurrentReportAs();
        };
        {
            // The filter limits the fault to write steps, which fail as if the disk were full. It
            // ends with this block, so the second run below can write.
            const TestSupport::InjectedFault fault(1, ENOSPC, [](auto step, const QString&) {
                return step == Platform::FileOperations::Step::write;
            });
            run();
            // Shows that the command really got as far as writing; otherwise the unchanged library
            // below could just mean that it stopped earlier.
            EXPECT_TRUE(fault.fired());
        }
        EXPECT_EQ(libraryNames(), (QStringList{"Mine", "Taken"}));
        EXPECT_EQ(view->activeTemplate()->name, QStringLiteral("Mine"));

        // With the old report under another file name, writing Taken.zentu-report does not
        // overwrite it. The command has to remove that file itself, or two reports called "Taken"
        // would remain.
        ASSERT_TRUE(QFile::rename(folder + "/Taken.zentu-report", folder + "/Kept by hand.zentu-report"));
        run();
        EXPECT_EQ(view->activeTemplate()->name, QStringLiteral("Taken"));
        EXPECT_EQ(libraryNames(), c.rename ? QStringList{"Taken"} : (QStringList{"Mine", "Taken"}));
        EXPECT_FALSE(QFile::exists(folder + "/Kept by hand.zentu-report"));
        for (const ReportTemplate& stored : ReportTemplateManager::loadLibrary()) {
            if (stored.name == QStringLiteral("Taken")) {
                // Both reports carry the same name, so the id is what tells the new one from the
                // one it replaced.
                EXPECT_EQ(stored.id(), view->activeTemplate()->id()); // the new report, not the replaced one
            }
        }
    }
}

TEST_F(ReportLibraryCommands, AFailedWriteIsReportedAndTheEditsStayUnsaved) {
    open(shotsReport("Shots"));
    edit();
    // A copy of the report with its edit. All four commands are compared with it, which works
    // because a failed command must leave the report as it found it for the next.
    const ReportTemplate edited = view->editableTemplate();
    const struct {
        const char* what;
        std::function<void()> command;
    } commands[] = {
        {"save", [&] { view->saveCurrentReport(); }},
        {"save as",
         [&] {
             dialogs->names = {QStringLiteral("Other")};
             view->saveCurrentReportAs();
         }},
        {"duplicate", [&] { view->duplicateCurrentReport(); }},
        {"rename",
         [&] {
             dialogs->names = {QStringLiteral("Renamed")};
             view->renameCurrentReport();
         }},
    };
    for (const auto& c : commands) {
        dialogs->alerts.clear();
        {
            // Created anew for each command, so each meets its own failing write, and gone before
            // the checks read anything.
            const TestSupport::InjectedFault fault(1, ENOSPC, [](auto step, const QString&) {
                return step == Platform::FileOperations::Step::write;
            });
            c.command();
            EXPECT_TRUE(fault.fired()) << c.what;
        }
        ASSERT_EQ(dialogs->alerts.size(), 1) << c.what;
        EXPECT_TRUE(dialogs->alerts.front().startsWith("Couldn’t")) << c.what;
        EXPECT_TRUE(dialogs->alerts.front().contains("could not be saved")) << c.what;
        EXPECT_EQ(view->editableTemplate(), edited) << c.what;
        EXPECT_TRUE(view->reportBarState().hasUnsavedChanges) << c.what;
        EXPECT_EQ(view->activeTemplate()->name, QStringLiteral("Shots")) << c.what;
    }
    // Neither "Other", "Renamed" nor a duplicate may have been left behind by the failed writes.
    EXPECT_EQ(libraryNames(), QStringList{"Shots"});
}

namespace {

// Makes a file that cannot be removed: its folder read-only for an ordinary user, the file immutable
// for root. Undone when it goes.
class Undeletable {
public:
    // Root is not held back by permission bits, so the immutable attribute is used there. For
    // other users, removing a file needs write permission on its folder, which is why the folder
    // is changed and not the file.
    explicit Undeletable(QString path)
        : m_path(std::move(path))
        , m_folder(QFileInfo(m_path).absolutePath()) {
        if (::geteuid() == 0) {
            // Remembers whether chattr succeeded, so that the destructor clears the attribute only
            // if it was set here.
            m_immutable = TestSupport::ChildProcess::execute(QStringLiteral("chattr"),
                                                             {QStringLiteral("+i"), m_path}) == 0;
        } else {
            // Read and execute stay on, so the report can still be listed and loaded while it
            // cannot be removed.
            QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
    }
    // Gives the folder its write permission back and clears the attribute first, since otherwise
    // the file could not be removed during later cleanup.
    ~Undeletable() {
        if (m_immutable) {
            TestSupport::ChildProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        }
        QFile::setPermissions(m_folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private:
    // Has to stay declared before m_folder, which is initialized from it after the constructor's
    // argument has been moved away.
    QString m_path;
    QString m_folder;
    bool m_immutable = false;
};

} // namespace

TEST_F(ReportLibraryCommands, AFailedDeleteIsReportedAndTheReportStaysOpen) {
    open(shotsReport("Shots"));
    const QString file = ReportTemplateManager::fileURL(QStringLiteral("Shots"));
    const Undeletable keep(file);
    // Tries the removal directly first. Where the protection does not take hold, the test stops
    // here with a reason instead of failing later on a delete that worked.
    ASSERT_FALSE(QFile(file).remove())
        << "this test needs a file that cannot be removed (chattr as root, a read-only folder otherwise)";
    dialogs->answers = {0};
    view->deleteCurrentReport();
    ASSERT_EQ(dialogs->alerts.size(), 1);
    EXPECT_TRUE(dialogs->alerts[0].startsWith(QStringLiteral("Couldn’t Delete Report: The report file "
                                                             "“Shots.zentu-report” could not be removed.")));
    // The report stays open and listed because its file is still there; keep holds the protection
    // until the end of the test, so these checks run under it.
    EXPECT_EQ(view->activeTemplate()->name, QStringLiteral("Shots"));
    EXPECT_EQ(libraryNames(), QStringList{"Shots"});
}
