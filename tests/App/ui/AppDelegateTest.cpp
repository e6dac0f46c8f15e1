/*
 * Takes an AppDelegate through launching, opening, saving, closing and quitting, with its windows,
 * alerts, questions and termination replaced by hooks that record what was asked of them. The
 * fixture clears the stored settings and installs basic hooks; a test adds its own before the step
 * that needs them. A launch goes through applicationDidFinishLaunching and is complete once
 * launchSettles returns true. Much of the work finishes later on the event loop, so results are
 * awaited with a time limit, and a short fixed wait is used to show that something does not
 * happen.
 */
#include "App/AppDelegate.h"
#include "App/EULAAcceptanceWindowController.h"
#include "App/MainMenuBar.h"
#include "App/MainMenuModel.h"
#include "App/RecentProjects.h"
#include "Controls/ui/LinkButton.h"
#include "Controls/ui/PrimaryButton.h"
#include "Document/ProjectDocument.h"
#include "Onboarding/ui/WelcomeModal.h"
#include "Platform/CrashReporter.h"
#include "Platform/PackageSafeWrite.h"
#include "Platform/UserDefaults.h"

#include "support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>

using Route = FileOpenRouting::Route;

namespace {

Platform::UserDefaults& defaults() {
    return Platform::UserDefaults::standard();
}

// Saves and waits for the callback, running the event loop for up to 10 seconds. An empty result
// means success, so callers write ASSERT_FALSE. A save that never reports back fails the
// expectation in here, as the result alone would look like a success.
std::optional<Platform::DocumentError> saveAndReportError(ProjectDocument& document, const QString& path) {
    bool done = false;
    std::optional<Platform::DocumentError> result;
    document.save(path, ProjectDocument::typeName(), Platform::SaveOperation::saveAs,
                  [&](const std::optional<Platform::DocumentError>& error) {
                      result = error;
                      done = true;
                  });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    return result;
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are shared by the whole process, so what an earlier test accepted or
        // dismissed must be removed before the delegate is made.
        for (const QString& key : {EULAAcceptanceWindowController::kAcceptedKey, WelcomeModal::kDismissedKey,
                                   RecentProjects::kSettingsKey}) {
            defaults().remove(key);
        }
        // The launch starts crash reporting unless opted out; these tests keep it off.
        defaults().set(Platform::CrashReporter::kDisabledKey, true);
        makeDelegate();
    }
    void makeDelegate() {
        // The old delegate is destroyed before the new one is constructed; a plain assignment
        // would have both alive for a moment. The recorded imports, alerts and terminations are
        // kept, so a test that calls this again resets what it wants to count afresh.
        delegate.reset();
        delegate = std::make_unique<AppDelegate>();
        // A bare main window stands for the project window, so tests reach it through the delegate
        // and put behaviour in through windowHooks.
        delegate->windowHooks.makeWindow = [](ProjectDocument&) { return new QMainWindow; };
        delegate->windowHooks.importFile = [this](QWidget* window, Route route, const QString& path) {
            imports.push_back({window, route, path});
        };
        // Counts instead of ending the process, which lets a test go on after a quit and notice a
        // second one.
        delegate->terminate = [this] { ++terminations; };
        delegate->showAlert = [this](const QString& title, const QString&) { alerts << title; };
        delegate->showFailure = [this](const QString& title, const QString&) {
            // Failures go into both lists, so alerts holds the full sequence and a test can
            // compare the two.
            alerts << title;
            failures << title;
        };
    }
    void TearDown() override {
        // A panel left open by a test would otherwise be the live one in the next. The panel and
        // the welcome go first, while the project windows they may belong to still exist.
        if (auto* panel = EULAAcceptanceWindowController::live().data()) {
            delete panel;
        }
        WelcomeModal::dismiss();
        delegate.reset();
        defaults().remove(Platform::CrashReporter::kDisabledKey);
    }
    void acceptAgreementAndWelcome() {
        defaults().set(EULAAcceptanceWindowController::kAcceptedKey, true);
        defaults().set(WelcomeModal::kDismissedKey, true);
    }
    // Runs the event loop until the delayed part of the launch is done. False means that 3 seconds
    // were not enough.
    bool launchSettles() {
        return QTest::qWaitFor([&] { return delegate->isLaunchSetupComplete(); }, 3000);
    }

    struct Import {
        QWidget* window;
        Route route;
        QString path;
    };
    std::unique_ptr<AppDelegate> delegate;
    std::vector<Import> imports;
    QStringList alerts;
    QStringList failures; // those of the alerts shown as failures (the warning icon)
    int terminations = 0;
};

} // namespace

TEST_F(Shell, LaunchWithTheAgreementAcceptedOpensOneUntitledProject) {
    acceptAgreementAndWelcome();
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(delegate->documents().empty()); // 0.1 s later
    ASSERT_TRUE(launchSettles());
    ASSERT_EQ(delegate->documents().size(), 1u);
    QWidget* window = delegate->window(delegate->documents()[0]);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Untitled");
    EXPECT_NE(qobject_cast<QMainWindow*>(window)->menuBar(), nullptr);
    // The welcome was marked as dismissed above, so the launch does not bring it up.
    EXPECT_EQ(WelcomeModal::liveController(), nullptr);
}

TEST_F(Shell, TheAgreementGatesTheLaunchAndRefusingItQuits) {
    defaults().set(WelcomeModal::kDismissedKey, true);
    delegate->applicationDidFinishLaunching();
    EULAAcceptanceWindowController* panel = EULAAcceptanceWindowController::live();
    ASSERT_NE(panel, nullptr);
    delegate->applicationDidFinishLaunching(); // a second gate only raises the same panel
    EXPECT_EQ(EULAAcceptanceWindowController::live().data(), panel);

    panel->close(); // closing without accepting ends the program
    // The request to quit arrives after close() has returned, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminations == 1; }, 1000));
    // The closed panel still exists and its link still works, so a second request is counted.
    panel->quitLink()->click();
    EXPECT_EQ(terminations, 2);
    // Longer than the launch's delay of 0.1 s, so a project that opened in spite of the refusal
    // would be here by now.
    QTest::qWait(200);
    EXPECT_TRUE(delegate->documents().empty());
    EXPECT_FALSE(defaults().boolean(EULAAcceptanceWindowController::kAcceptedKey).value_or(false));
}

TEST_F(Shell, AcceptingContinuesTheLaunchAndTheWelcomeComesUntilDismissed) {
    bool openedVideo = false;
    delegate->windowHooks.openVideo = [&](QWidget*) { openedVideo = true; };
    delegate->applicationDidFinishLaunching();
    EULAAcceptanceWindowController* panel = EULAAcceptanceWindowController::live();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->continueButton()->isEnabled());
    // Continue before the box is ticked: nothing is accepted, and the panel says why.
    EXPECT_TRUE(panel->hintLabel()->text().isEmpty());
    // Taken before the hint appears, to compare with the size afterwards.
    const QSize panelSize = panel->size();
    // A mouse event rather than click(), because QAbstractButton::click() does nothing on a
    // disabled button and the press is meant to reach the panel.
    QTest::mouseClick(panel->continueButton(), Qt::LeftButton);
    EXPECT_FALSE(defaults().boolean(EULAAcceptanceWindowController::kAcceptedKey).value_or(false));
    EXPECT_EQ(panel->hintLabel()->text(), "Tick the box above to agree, then click Continue.");
    EXPECT_TRUE(panel->hintLabel()->isVisible());
    EXPECT_EQ(panel->size(), panelSize) << "the panel keeps its size";
    // Clicking the text beside the box ticks it, clears the hint and enables the button.
    panel->checkboxLabelClicked();
    EXPECT_TRUE(panel->checkbox()->isChecked());
    EXPECT_TRUE(panel->hintLabel()->text().isEmpty());
    EXPECT_TRUE(panel->continueButton()->isEnabled());
    panel->continueButton()->click();
    EXPECT_TRUE(defaults().boolean(EULAAcceptanceWindowController::kAcceptedKey).value_or(false));
    EXPECT_TRUE(defaults().date(EULAAcceptanceWindowController::kAcceptedAtKey).has_value());
    // The panel has gone as soon as the agreement is accepted; the project follows later, once the
    // launch goes on.
    EXPECT_EQ(EULAAcceptanceWindowController::live().data(), nullptr);
    ASSERT_TRUE(launchSettles());
    ASSERT_EQ(delegate->documents().size(), 1u);

    WelcomeWindowController* welcome = WelcomeModal::liveController();
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->parentWidget(), delegate->window(delegate->documents()[0])); // on the project window
    welcome->primaryButton()->click();
    EXPECT_EQ(WelcomeModal::liveController(), nullptr);
    EXPECT_FALSE(openedVideo); // only after the panel has gone
    // The action is left to the event loop, so that the video is not opened while the panel is
    // still closing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return openedVideo; }, 1000));
    EXPECT_TRUE(defaults().boolean(WelcomeModal::kDismissedKey).value_or(false));
    // Asked for directly, the welcome still does not come back, as the click above stored that it
    // was dismissed.
    WelcomeModal::showIfNeeded(nullptr, {});
    EXPECT_EQ(WelcomeModal::liveController(), nullptr);
}

TEST_F(Shell, FilesHandedOverAtLaunchAreRoutedWithoutAnExtraUntitledProject) {
    acceptAgreementAndWelcome();
    // Handed over before the launch, so the files have to be kept until it runs. Of the four, one
    // track file and the tag file reach the import hook. The ending is compared without regard to
    // case, as "tags.CSV" shows.
    delegate->openFiles({"/data/a.zentu-track", "/data/game.mp4", "/data/B.ZENTU-TRACK", "/data/tags.CSV"});
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(launchSettles());
    ASSERT_EQ(delegate->documents().size(), 1u); // made for the track file; the video is skipped
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[0].route, Route::TrackFile);
    EXPECT_EQ(imports[1].route, Route::TagData);
    EXPECT_EQ(imports[1].path, "/data/tags.CSV");
    EXPECT_EQ(imports[0].window, delegate->window(delegate->documents()[0]));
}

TEST_F(Shell, OpeningAnOpenPackageBringsItsWindowForward) {
    acceptAgreementAndWelcome();
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Match 3.zentu");
    {
        ProjectDocument document;
        ASSERT_FALSE(saveAndReportError(document, package));
    }
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(launchSettles());
    ASSERT_EQ(delegate->documents().size(), 1u); // the launch's untitled project
    // The size is tested first, so at(0) is not reached while the list is empty.
    const auto opened = [&] {
        return delegate->documents().size() == 1u && delegate->documents().at(0)->fileURL() == package;
    };
    ASSERT_TRUE(delegate->openProjectURL(package));
    ASSERT_TRUE(QTest::qWaitFor(opened, 10000)); // the blank untitled project gave way
    // The same package written with a trailing slash. It must be recognised as open and not give a
    // second window or a second entry in the recent list.
    ASSERT_TRUE(delegate->openProjectURL(package + "/"));
    QTest::qWait(50);
    EXPECT_EQ(delegate->documents().size(), 1u);
    EXPECT_EQ(RecentProjects::paths(), QStringList({package}));
    EXPECT_EQ(RecentProjects::title(package), "Match 3");

    // The call returns before the read has failed, so the alert is awaited; the open project is
    // not replaced.
    delegate->openProjectURL(dir.filePath("missing.zentu"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 1; }, 10000));
    EXPECT_EQ(delegate->documents().size(), 1u);
}

// What the read could not use is said when the window opens (autosave waits for the user's save).
TEST_F(Shell, APackageWithDamageOpensAndSaysSo) {
    acceptAgreementAndWelcome();
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Damaged.zentu");
    {
        ProjectDocument document;
        ASSERT_FALSE(saveAndReportError(document, package));
    }
    // The folder is really there, so the link does not merely dangle: what the read cannot use is
    // a member that leads out of the package.
    QDir().mkpath(dir.filePath("outside"));
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), package + "/media"));
    ASSERT_TRUE(delegate->openProjectURL(package));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->documents().size() == 1u; }, 10000));
    // The alert is already there when the document appears in the list, so no further wait is
    // needed.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0], "Parts of the project “Damaged.zentu” could not be read.");
    EXPECT_EQ(delegate->documents().at(0)->damagedMembers().size(), 1u);
}

TEST_F(Shell, AnEditJustBeforeClosingIsWrittenBeforeTheWindowGoes) {
    acceptAgreementAndWelcome();
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Game.zentu");
    {
        ProjectDocument document;
        ASSERT_FALSE(saveAndReportError(document, package));
    }
    ASSERT_TRUE(delegate->openProjectURL(package));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->documents().size() == 1u; }, 10000));
    // The pointer becomes null when the document is deleted, which is how the end of the delayed
    // close is noticed.
    QPointer<ProjectDocument> document = delegate->documents().at(0);
    QWidget* window = delegate->window(document);
    document->setTemplateRef("Rugby", QUuid::createUuid(), std::nullopt); // autosave due in 1 s
    // The close is refused for now and carried out by the delegate after the write, so false does
    // not mean that the window stays for good.
    EXPECT_FALSE(window->close());                                        // waits for the write
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return document.isNull(); }, 10000));

    // Read back into a new document, so the value can come from nowhere but the disk.
    ProjectDocument reopened;
    reopened.readFromURL(package, ProjectDocument::typeName());
    ASSERT_TRUE(reopened.templateRef.has_value());
    EXPECT_EQ(reopened.templateRef->name, "Rugby");
}

TEST_F(Shell, ClosingTheLastWindowSpawnsOrQuits) {
    acceptAgreementAndWelcome();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(launchSettles());
    // Compared by address after the close, never dereferenced, since the document may be gone by
    // then.
    ProjectDocument* first = delegate->documents().at(0);
    first->notifyDataChanged(); // has content now (an edited untitled project)
    delegate->askSaveChanges = [](ProjectDocument&) { return AppDelegate::SaveChangesAnswer::cancel; };
    EXPECT_FALSE(delegate->window(first)->close()); // "Cancel" keeps it
    delegate->askSaveChanges = [](ProjectDocument&) { return AppDelegate::SaveChangesAnswer::dontSave; };
    delegate->window(first)->close();
    // Closing the last window of a project with content brings up a new untitled one, and the
    // program goes on. The condition needs both the count and a different address, because the
    // count alone is already 1 before the close.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return delegate->documents().size() == 1 && delegate->documents()[0] != first; }, 2000));
    EXPECT_EQ(terminations, 0);

    // An empty untitled project leaves nothing to spawn: the program ends.
    delegate->window(delegate->documents()[0])->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminations == 1; }, 2000));
    EXPECT_TRUE(delegate->documents().empty());
}

TEST_F(Shell, QuittingWhileCapturingAsksOnceStopsAndWaitsForTheRecording) {
    acceptAgreementAndWelcome();
    delegate->newEmptyProject();
    delegate->newEmptyProject();
    int questions = 0;
    bool keepRecording = true;
    // Together the two sets play the recorder: a window is capturing, then finalising, then in
    // neither. The hooks hold them by reference, so the test can move a window along at any time.
    std::set<QWidget*> capturing;
    std::set<QWidget*> finalizing;
    for (ProjectDocument* document : delegate->documents()) {
        capturing.insert(delegate->window(document));
    }
    delegate->windowHooks.isCapturing = [&](QWidget* window) { return capturing.count(window) > 0; };
    delegate->windowHooks.isFinalizing = [&](QWidget* window) { return finalizing.count(window) > 0; };
    // Stopping does not finish a recording at once; the window moves to the second set, as if its
    // file were still being written.
    delegate->windowHooks.stopCapture = [&](QWidget* window) {
        capturing.erase(window);
        finalizing.insert(window);
    };
    // True means quit and stop the recordings, so keepRecording is turned round.
    delegate->confirmQuitWhileCapturing = [&] {
        ++questions;
        return !keepRecording;
    };

    delegate->quitFromMenu();
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(delegate->isTerminating()); // "Keep Recording"
    EXPECT_EQ(capturing.size(), 2u);

    keepRecording = false;
    delegate->quitFromMenu();
    EXPECT_EQ(questions, 2); // once, whatever the number of capturing windows
    EXPECT_TRUE(capturing.empty());
    EXPECT_EQ(finalizing.size(), 2u);
    QTest::qWait(500);
    EXPECT_EQ(terminations, 0); // still finalising
    // No further call to the delegate is made. It has to notice by itself that the recordings are
    // done and then quit.
    finalizing.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminations == 1; }, 3000));
}

TEST_F(Shell, ReopenShowsAWindowOnlyOnceTheLaunchHasFinished) {
    acceptAgreementAndWelcome();
    // Before the launch has finished this must do nothing, or a project would appear ahead of the
    // launch's own.
    delegate->handleReopen();
    EXPECT_TRUE(delegate->documents().empty());
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(launchSettles());
    delegate->handleReopen(); // a visible window comes forward, no new project
    EXPECT_EQ(delegate->documents().size(), 1u);
}

TEST_F(Shell, OpenRecentListsProjectsNewestFirstAndKeepsAMissingOne) {
    acceptAgreementAndWelcome();
    delegate->newEmptyProject();
    auto* window = qobject_cast<QMainWindow*>(delegate->activeProjectWindow());
    ASSERT_NE(window, nullptr);
    auto* bar = qobject_cast<MainMenuBar*>(window->menuBar());
    ASSERT_NE(bar, nullptr);
    QMenu* recent = nullptr;
    for (QAction* action : bar->menu("File")->actions()) {
        if (action->menu() != nullptr && action->text() == "Open Recent") {
            recent = action->menu();
        }
    }
    ASSERT_NE(recent, nullptr);
    // The entries are made when the menu is validated. No menu is really opened here, so the call
    // is made by hand, and again after the list has changed.
    bar->validateMenu(recent);
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_EQ(recent->actions()[0]->text(), "No Recent Projects");
    // The lone entry is a notice and cannot be chosen.
    EXPECT_FALSE(recent->actions()[0]->isEnabled());

    // Two more than the list holds: numbers 0 to kMaxEntries + 1 are noted, the oldest two drop
    // out and the last one noted comes first.
    for (int i = 0; i < RecentProjects::kMaxEntries + 2; ++i) {
        RecentProjects::note(QStringLiteral("/nowhere/Match %1.zentu").arg(i));
    }
    bar->validateMenu(recent);
    const QList<QAction*> items = recent->actions();
    ASSERT_EQ(items.size(), RecentProjects::kMaxEntries + 2); // entries, separator, "Clear Menu"
    EXPECT_EQ(items[0]->text(), QStringLiteral("Match %1").arg(RecentProjects::kMaxEntries + 1));
    // The file does not exist. Choosing it gives an alert but leaves the entry in place, so the
    // project can be found again if, say, its disk returns.
    items[0]->trigger();
    ASSERT_EQ(alerts, QStringList({"Project Not Found"}));
    EXPECT_EQ(RecentProjects::paths().size(), RecentProjects::kMaxEntries); // still listed
    items.back()->trigger();                                                // "Clear Menu"
    EXPECT_TRUE(RecentProjects::paths().isEmpty());
}

TEST_F(Shell, ClosingACapturingWindowAsksAndStopsTheCapture) {
    acceptAgreementAndWelcome();
    delegate->newEmptyProject();
    QWidget* window = delegate->activeProjectWindow();
    bool capturing = true;
    int stops = 0;
    int questions = 0;
    bool stopRecording = false;
    delegate->windowHooks.isCapturing = [&](QWidget*) { return capturing; };
    delegate->windowHooks.stopCapture = [&](QWidget*) {
        ++stops;
        capturing = false;
    };
    // True stops the recording and lets the window close; false keeps both.
    delegate->confirmCloseWhileCapturing = [&] {
        ++questions;
        return stopRecording;
    };
    EXPECT_FALSE(window->close()); // "Keep Recording"
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(window->isVisible());

    stopRecording = true;
    window->close();
    EXPECT_EQ(questions, 2); // asked again: the answer is not remembered
    // The stop may come after close() has returned, so it is awaited.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stops == 1; }, 1000));
    // The window may have gone with the last project or been followed by one for a new project.
    // Either is accepted, as long as the old window is not the one in use.
    EXPECT_TRUE(delegate->documents().empty() || delegate->window(delegate->documents()[0]) != window);
}

TEST_F(Shell, CompareVideosOpensAWindowOfItsOwn) {
    const MainMenuItem* item = MainMenuModel::item(QStringLiteral("openCompareView"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title, QStringLiteral("Compare Videos…"));
    // Enabled although no project has been opened and no launch has run.
    EXPECT_TRUE(delegate->validateMenuItem(*item, MenuEntryState{item->title, true, {}}).enabled);
    // Windows are told by their title, and just the visible ones count, because a closed window
    // can remain in Qt's list of top-level widgets.
    const auto compareWindows = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count += widget->windowTitle() == QStringLiteral("Compare Videos") && widget->isVisible();
        }
        return count;
    };
    // Measured against the number before, so a window left over from elsewhere does not matter.
    const int before = compareWindows();
    delegate->perform(*item);
    EXPECT_EQ(compareWindows(), before + 1);
    // The compare window is found by title and closed here, so that it does not stay open into the
    // next test.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QStringLiteral("Compare Videos")) {
            widget->close();
        }
    }
}

TEST_F(Shell, FilesHandedOverBeforeTheAgreementWaitForItAndNeverOpenWhenItIsDeclined) {
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Game.zentu");
    {
        ProjectDocument document;
        ASSERT_FALSE(saveAndReportError(document, package));
    }
    defaults().set(WelcomeModal::kDismissedKey, true);
    // Declined comes first: it leaves the agreement unaccepted, so the second round meets the
    // panel as well.
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "accepted" : "declined");
        makeDelegate();
        // The panel of the first round is still the live one after it was closed. It is deleted so
        // that the second round gets its own; deleting null in the first round does nothing.
        delete EULAAcceptanceWindowController::live().data();
        terminations = 0;
        delegate->openFiles({package}); // named on the command line
        delegate->applicationDidFinishLaunching();
        QTest::qWait(200);
        EXPECT_TRUE(delegate->documents().empty()) << "nothing opens behind the agreement";
        EULAAcceptanceWindowController* panel = EULAAcceptanceWindowController::live();
        ASSERT_NE(panel, nullptr);
        if (!accepted) {
            panel->close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return terminations == 1; }, 1000));
            QTest::qWait(200);
            EXPECT_TRUE(delegate->documents().empty());
            continue;
        }
        panel->checkbox()->setChecked(true);
        panel->continueButton()->click();
        ASSERT_TRUE(launchSettles());
        // The launch can be complete before the package has been read, so the project is awaited
        // separately.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->documents().empty(); }, 10000));
        // Leaves time for an untitled project to turn up, which would make the count 2.
        QTest::qWait(100);
        ASSERT_EQ(delegate->documents().size(), 1u) << "the project, and no untitled one beside it";
        EXPECT_EQ(delegate->documents()[0]->fileURL(), package);
    }
}

// A path that names nothing says so, whatever its name (a file of another kind that is there is
// passed over); the launch still shows a project.
TEST_F(Shell, ALaunchWhoseFilesOpenNoWindowStillShowsAProject) {
    acceptAgreementAndWelcome();
    TestSupport::TempDir folder;
    // Four kinds of path: a missing project, a missing name without an ending, a missing text file
    // and a text file that exists. The last one causes no alert.
    delegate->openFiles({"/nowhere/Missing.zentu", "/nowhere/Game", "/nowhere/Notes.txt",
                         folder.write("Here.txt", "team sheet")});
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(launchSettles());
    // Not the order in which the files were handed over: the missing project was named first but
    // is reported last.
    EXPECT_EQ(alerts,
              QStringList({"The file “Game” could not be found.", "The file “Notes.txt” could not be found.",
                           "The project “Missing.zentu” could not be opened."}));
    EXPECT_EQ(failures, alerts) << "each is said as a failure, never as information";
    ASSERT_EQ(delegate->documents().size(), 1u);
    // No file behind it, so it is the untitled project and not one of those named.
    EXPECT_FALSE(delegate->documents()[0]->fileURL());
}

TEST_F(Shell, VideosFromAnotherLaunchOpenInTheActiveWindowOnceTheLaunchHasFinished) {
    acceptAgreementAndWelcome();
    std::vector<std::pair<QWidget*, QString>> opened;
    delegate->windowHooks.openVideoFile = [&](QWidget* window, const QString& path) {
        opened.emplace_back(window, path);
    };
    // Kept until the launch has made a window, then opened there ahead of any later video.
    delegate->openVideos({"/data/first.mp4"});
    EXPECT_TRUE(opened.empty()) << "the launch has not finished";
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(launchSettles());
    ASSERT_EQ(delegate->documents().size(), 1u);
    QWidget* window = delegate->window(delegate->documents()[0]);
    delegate->openVideos({"/data/second.mp4", "/data/third.mov"});
    // No wait in between: once the launch has finished, videos reach the hook during the call
    // itself.
    ASSERT_EQ(opened.size(), 3u);
    for (const auto& [target, path] : opened) {
        EXPECT_EQ(target, window) << path.toStdString();
    }
    EXPECT_EQ(opened[0].second, "/data/first.mp4");
    EXPECT_EQ(opened[2].second, "/data/third.mov");
}

TEST_F(Shell, TheQuitQuestionsSaveSavesAndQuitsButNotWhenTheSaveIsCancelledOrFails) {
    acceptAgreementAndWelcome();
    TestSupport::TempDir dir;
    ProjectDocument* document = delegate->newEmptyProject();
    // Guarded, as a successful quit may delete the window and the last check has to be able to
    // tell.
    QPointer<QWidget> window = delegate->window(document);
    document->notifyDataChanged();
    int questions = 0;
    delegate->askSaveChanges = [&](ProjectDocument&) {
        ++questions;
        return AppDelegate::SaveChangesAnswer::save;
    };
    // The answer of the save panel, read anew at each save: empty stands for a cancelled panel.
    // The three parts below change it and quit again.
    std::optional<QString> place;
    document->saveLocationProvider = [&](const QString&) { return place; };
    QStringList shown;
    document->onPresentError = [&](const Platform::DocumentError& error) { shown << error.description(); };

    delegate->quitFromMenu(); // the save panel is cancelled
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(delegate->isTerminating());
    QTest::qWait(100);
    EXPECT_TRUE(window && window->isVisible());

    place = dir.filePath("missing/deeper/Game.zentu"); // a folder that is not there
    delegate->quitFromMenu();
    // The quit is under way while the save runs and is called off when the save fails, so the wait
    // is for isTerminating to fall back to false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->isTerminating(); }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(shown.size(), 1) << "the failure is told once";
    EXPECT_EQ(terminations, 0);
    ASSERT_TRUE(window && window->isVisible());
    // The failed save must leave the changes marked as unsaved, otherwise the next quit would not
    // ask about them.
    EXPECT_TRUE(document->isDocumentEdited());

    // The folder exists this time, so the same answer now saves the project and the quit goes
    // through.
    place = dir.filePath("Game.zentu");
    delegate->quitFromMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminations == 1; }, 10000));
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    // A project is stored as a folder, hence isDir and not isFile.
    EXPECT_TRUE(QFileInfo(*place).isDir());
    EXPECT_EQ(shown.size(), 1);
}

// The window's panes (an edited factory tag window, an unsaved report) are asked before the project,
// once per close: a "Cancel" there keeps the window and calls the quit off, and a close that waits for
// the project's save does not ask them again.
TEST_F(Shell, ThePanesAreAskedBeforeTheProjectAndOncePerClose) {
    acceptAgreementAndWelcome();
    ProjectDocument* untitled = delegate->newEmptyProject();
    QPointer<QWidget> window = delegate->window(untitled);
    untitled->notifyDataChanged();
    // Both hooks write to one list, so it shows the order of the questions as well as their
    // number.
    QStringList asked;
    bool panesLetGo = false;
    delegate->windowHooks.prepareToClose = [&](QWidget* closing) {
        EXPECT_EQ(closing, window.data());
        asked << "panes";
        return panesLetGo;
    };
    auto projectAnswer = AppDelegate::SaveChangesAnswer::cancel;
    delegate->askSaveChanges = [&](ProjectDocument&) {
        asked << "project";
        return projectAnswer;
    };

    delegate->quitFromMenu(); // the panes keep the window
    // With the panes refusing, the project's question is not reached.
    EXPECT_EQ(asked, QStringList{"panes"});
    EXPECT_FALSE(delegate->isTerminating());
    panesLetGo = true;
    delegate->quitFromMenu(); // the project's "Cancel": the next close asks the panes again
    EXPECT_EQ(asked, (QStringList{"panes", "panes", "project"}));
    EXPECT_FALSE(delegate->isTerminating());
    projectAnswer = AppDelegate::SaveChangesAnswer::dontSave;
    delegate->quitFromMenu();
    EXPECT_EQ(asked, (QStringList{"panes", "panes", "project", "panes", "project"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminations == 1; }, 3000));

    // A saved project whose autosave is due: the close waits for it and goes without asking again.
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Game.zentu");
    {
        ProjectDocument document;
        ASSERT_FALSE(saveAndReportError(document, package));
    }
    // A new delegate drops the hooks of the first part, among them the one that expects the
    // untitled project's window. The list is cleared as well, to count this close alone.
    makeDelegate();
    delegate->windowHooks.prepareToClose = [&](QWidget*) {
        asked << "panes";
        return true;
    };
    asked.clear();
    ASSERT_TRUE(delegate->openProjectURL(package));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->documents().size() == 1u; }, 10000));
    QPointer<ProjectDocument> saved = delegate->documents().at(0);
    saved->setTemplateRef("Own", QUuid::createUuid(), std::nullopt); // autosave due in 1 s
    EXPECT_FALSE(delegate->window(saved)->close());                  // waits for the write
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.isNull(); }, 10000));
    // One entry for two closes: the refused one above and the one that follows the write.
    EXPECT_EQ(asked, QStringList{"panes"});
}

TEST_F(Shell, AFailedAutosaveKeepsTheClosingWindowAndItsEdits) {
    acceptAgreementAndWelcome();
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Game.zentu");
    {
        ProjectDocument document;
        ASSERT_FALSE(saveAndReportError(document, package));
    }
    ASSERT_TRUE(delegate->openProjectURL(package));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->documents().size() == 1u; }, 10000));
    QPointer<ProjectDocument> document = delegate->documents().at(0);
    QPointer<QWidget> window = delegate->window(document);
    QStringList shown;
    document->onPresentError = [&](const Platform::DocumentError& error) { shown << error.description(); };
    // Atomic because the hook below reads it on the writer thread while the test changes it on
    // this one.
    std::atomic_bool diskFull = true; // read on the writer thread
    // Fails the save while a member is being written, that is after it has begun, so the error
    // travels the same way as one from a real disk.
    document->onSaveStage = [&](Platform::SaveStage stage, const QString&) {
        if (diskFull && stage == Platform::SaveStage::writingMember) {
            throw Platform::DocumentError(Platform::DocumentError::fileWriteFailed,
                                          "No space left on device");
        }
    };
    document->setTemplateRef("Rugby", QUuid::createUuid(), std::nullopt); // autosave due in 1 s

    delegate->quitFromMenu(); // the close waits for the autosave, which fails
    // The failure calls the quit off, and the window must stay because it holds the one copy of
    // the edit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->isTerminating(); }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(shown, QStringList({"No space left on device"}));
    EXPECT_EQ(terminations, 0);
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_TRUE(document->isDocumentEdited());

    // Nothing will write the changes now: closing asks, and "Cancel" keeps the window.
    int questions = 0;
    auto answer = AppDelegate::SaveChangesAnswer::cancel;
    delegate->askSaveChanges = [&](ProjectDocument&) {
        ++questions;
        return answer;
    };
    // No autosave is pending any more, so the close does not wait for one but asks the user.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(questions, 1);

    // Cleared before the close, since the save that follows goes through the same hook.
    diskFull = false; // room again: "Save" writes in place, then the window goes
    answer = AppDelegate::SaveChangesAnswer::save;
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return document.isNull(); }, 10000));
    // The edit that failed to be written the first time has to be on disk now.
    ProjectDocument reopened;
    reopened.readFromURL(package, ProjectDocument::typeName());
    ASSERT_TRUE(reopened.templateRef.has_value());
    EXPECT_EQ(reopened.templateRef->name, "Rugby");
}
