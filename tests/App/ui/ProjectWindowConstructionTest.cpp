// A project window built around its document: the document's data becomes the window's models,
// their changes come back, and the Tag Window menu reaches the window's tag window.
#include "App/ProjectWindowConstruction.h"
#include "App/AppDelegate.h"
#include "App/Commands/WindowCommands.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainMenuBar.h"
#include "App/MainWindow.h"
#include "App/MainWindowController.h"
#include "App/MainWindowPanes.h"
#include "App/MultiRowTrackControllerPane.h"
#include "App/Presentation/WindowPresentation.h"
#include "Document/ProjectDocument.h"
#include "Platform/UserDefaults.h"
#include "Recording/LiveCaptureCoordinator.h"
#include "Shared/ProjectPackageSupport.h"
#include "Stack/StackManager.h"
#include "TagWindows/CustomTagManager.h"
#include "TagWindows/RecentTemplatesManager.h"
#include "TagWindows/TagWindowPresets.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/TemplateFile.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowStore.h"
#include "Track/ui/MultiRowTrackController.h"
#include "Track/ui/MultiRowTrackView.h"

#include "support/EventWait.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives real project windows inside the test process and checks what crosses between a
// ProjectDocument and its MainWindow. The ProjectShell tests let an AppDelegate make both and then
// act through the menu bar, with the quit and alert callbacks replaced by recorders. The
// ProjectWindowModels tests fill a document by hand before building anything from it, so the
// window's constructor finds the stored data in place; the two about templates call
// resolveTagWindows directly and need no window. Where a window is built on a local document, the
// document is declared first and so outlives it. A missing tag window pane and an empty selection
// both read as nullopt here.
std::optional<TagWindowTemplate> selectedTemplate(MainWindow& window) {
    TagWindowPane* pane = window.controller().tagWindowPane();
    return pane ? pane->windowState().selectedTemplate() : std::nullopt;
}

// A shell with real project windows and one open project.
class ProjectShell : public ::testing::Test {
protected:
    // The list of recent templates is reached through static calls and would carry over between
    // tests, so it is emptied here and again in TearDown. The hooks go in before newEmptyProject,
    // because that call already needs them to get a MainWindow. A failed ASSERT in SetUp makes
    // GoogleTest skip the test body, though TearDown still runs.
    void SetUp() override {
        Platform::UserDefaults::standard().set(RecentTemplatesManager::migrationDoneKey(), true);
        RecentTemplatesManager::clear();
        delegate = std::make_unique<AppDelegate>();
        MainWindow::installWindowHooks(delegate->windowHooks);
        // Quitting is counted instead of carried out; a real termination would end the test
        // process.
        delegate->terminate = [this] { ++terminations; };
        // Keeps the alert's title and drops its text. showFailure gets a copy of this callback, so
        // alerts and failures land in the same list, and an empty list means neither was reported.
        delegate->showAlert = [this](const QString& title, const QString&) { alerts << title; };
        delegate->showFailure = delegate->showAlert;
        document = delegate->newEmptyProject();
        ASSERT_NE(document, nullptr);
        window = qobject_cast<MainWindow*>(delegate->window(document));
        ASSERT_NE(window, nullptr);
        bar = qobject_cast<MainMenuBar*>(window->menuBar());
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        // The delegate goes first, so that anything its closing windows might still record is
        // wiped by the clear that follows.
        delegate.reset();
        RecentTemplatesManager::clear();
    }
    // An action keeps the enabled state of its last validation, so both menus are validated before
    // the state is read. Validation covers the Tag Window and File menus; an action from another
    // menu would need its own menu added here.
    bool enabled(const char* action) {
        bar->validateMenu(bar->menu("Tag Window"));
        bar->validateMenu(bar->menu("File"));
        return bar->action(action)->isEnabled();
    }
    // Searches the direct entries of the Tag Window menu for an exact title and validates the
    // submenu before returning it, so that its entries are current. A title that matches no
    // submenu gives nullptr, which callers assert against.
    QMenu* tagWindowSubmenu(const QString& title) {
        for (QAction* action : bar->menu("Tag Window")->actions()) {
            if (action->menu() != nullptr && action->text() == title) {
                bar->validateMenu(action->menu());
                return action->menu();
            }
        }
        return nullptr;
    }

    TestSupport::TempDir folder;
    std::unique_ptr<AppDelegate> delegate;
    // These three pointers are borrowed: the tests never delete them, and they must not be used
    // once TearDown has reset the delegate.
    ProjectDocument* document = nullptr;
    MainWindow* window = nullptr;
    MainMenuBar* bar = nullptr;
    QStringList alerts;
    int terminations = 0;
};

// A capture that is already running when it is handed to the window. It moves from capturing to
// finalizing on stop() and stays there until the test clears the flag, which lets the test decide
// how long finishing takes.
class FakeCapture : public LiveCaptureCoordinator {
public:
    bool isCapturing() const override { return capturing; }
    bool isFinalizing() const override { return finalizing; }
    void stop() override {
        capturing = false;
        finalizing = true;
        ++stops;
    }
    bool capturing = true;
    bool finalizing = false;
    int stops = 0;
};

} // namespace

TEST_F(ProjectShell, TagWindowMenuReachesTheWindowsTagWindow) {
    // The starting point: an empty project has no template selected, so there is nothing to save
    // or switch, while making a new one is possible.
    ASSERT_FALSE(selectedTemplate(*window));
    EXPECT_TRUE(enabled("newTemplate"));
    EXPECT_FALSE(enabled("saveTemplate"));
    EXPECT_FALSE(enabled("switchToBuildMode"));

    ASSERT_TRUE(bar->trigger(bar->action("newTemplate")));
    const std::optional<TagWindowTemplate> made = selectedTemplate(*window);
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->tagWindow.isFactory);
    EXPECT_TRUE(enabled("saveTemplate"));
    EXPECT_TRUE(enabled("deleteTemplate"));
    EXPECT_TRUE(enabled("switchToBuildMode"));
    EXPECT_FALSE(enabled("switchToTagMode"));                   // no video yet
    // The check mark is read straight from the action, which works because the enabled() calls
    // just above have validated its menu.
    EXPECT_TRUE(bar->action("switchToBuildMode")->isChecked()); // a new template opens in build mode
    EXPECT_TRUE(enabled("newLabel"));

    // A factory preset may be saved elsewhere, never over itself.
    QMenu* factory = tagWindowSubmenu("New From Factory");
    ASSERT_NE(factory, nullptr);
    ASSERT_FALSE(factory->actions().isEmpty());
    factory->actions().front()->trigger();
    const std::optional<TagWindowTemplate> preset = selectedTemplate(*window);
    ASSERT_TRUE(preset);
    EXPECT_TRUE(preset->tagWindow.isFactory);
    // The submenu is expected in the order of TagWindowPresets::all(), so triggering its first
    // entry must select the first preset.
    EXPECT_EQ(preset->tagWindow.id, TagWindowPresets::all().front().id);
    EXPECT_FALSE(enabled("saveTemplate"));
    EXPECT_TRUE(enabled("saveTemplateAs"));
    ASSERT_TRUE(document->templateRef);
    EXPECT_EQ(document->templateRef->id, preset->tagWindow.id);
    // A preset has no file behind it, so the reference carries the id alone. That is enough to
    // find it again, as the last case of TheTemplateReferenceOpensOnlyTheWindowItNames shows.
    EXPECT_FALSE(document->templateRef->sourcePath);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ProjectShell, ARecentTemplateOpensInTheWindowAndTheProjectRefersToIt) {
    const CustomTagWindow stored = CustomTagWindow::make("Pressing", "");
    const QString path = folder.write("Pressing.zentu-tags", TemplateFile::seal(stored));
    // Recorded before the submenu is fetched, since fetching validates it and thereby brings its
    // entries up to date. SetUp emptied the list, so this template must be the first entry.
    RecentTemplatesManager::recordOpen(stored.name, stored.id, path);
    QMenu* recent = tagWindowSubmenu("Open Recent");
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->actions().front()->text(), "Pressing");
    recent->actions().front()->trigger();

    const std::optional<TagWindowTemplate> shown = selectedTemplate(*window);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->tagWindow.id, stored.id);
    ASSERT_TRUE(document->templateRef);
    // The reference keeps the absolute path; resolveTagWindows opens nothing for a relative one.
    EXPECT_EQ(document->templateRef->sourcePath, QFileInfo(path).absoluteFilePath());
}

TEST_F(ProjectShell, TitleFollowsTheDocumentAndTheWindowShowsOnlyOnceDrawn) {
    // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it literally whether
    // or not the mark is showing, so the mark itself is checked through isWindowModified().
    EXPECT_EQ(window->windowTitle(), "Untitled[*]");
    EXPECT_FALSE(window->isWindowModified());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowOpacity() == 1.0; }, 2000));

    // An edit of the window's tags reaches the document: stored, marked, shown in the title.
    window->controller().tagManager->addTag(Platform::MediaTime::fromSeconds(2), QUuid::createUuid(), "Pass",
                                            "", QUrl::fromLocalFile("/videos/game.mp4"));
    // The tag's video path is never opened here; the test concerns the tag's way into the
    // document. The size is asserted first because front() needs an element.
    ASSERT_EQ(document->tagsData.tags.size(), 1u);
    EXPECT_EQ(document->tagsData.tags.front().title, "Pass");
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(window->isWindowModified());

    // After a save the title is the package's name and the mark goes.
    ASSERT_TRUE(document->onWindowTitleChanged);
    // The title callback and the cleared change count are called by hand in place of a save, so no
    // package is written and the two effects can be checked one after the other.
    document->onWindowTitleChanged("Match 3");
    EXPECT_EQ(window->windowTitle(), "Match 3[*]");
    document->updateChangeCount(Platform::Document::ChangeKind::cleared);
    EXPECT_FALSE(window->isWindowModified());

    // A second window on the same document that is never shown. It must start fully transparent,
    // where the shown window above had reached opacity 1.0.
    MainWindow hidden(*document);
    EXPECT_EQ(hidden.windowOpacity(), 0.0); // never seen before it is drawn
}

TEST_F(ProjectShell, QuitWaitsForTheWindowsCaptureToFinish) {
    auto capture = std::make_shared<FakeCapture>();
    // The fake must be in place before quitting starts, because the quit asks the window's
    // coordinator whether a capture is running.
    window->controller().liveCaptureCoordinator = capture;
    int questions = 0;
    // Returning true means the user agrees to quit. The counter shows that the question is put
    // once and not repeated while the quit waits.
    delegate->confirmQuitWhileCapturing = [&] {
        ++questions;
        return true;
    };
    delegate->quitFromMenu();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(capture->stops, 1);
    // Half a second of running event loop in which a quit that did not wait would have raised
    // terminations to 1.
    QTest::qWait(500);
    EXPECT_EQ(terminations, 0); // the recording is still being finalised
    EXPECT_TRUE(window->isVisible());
    // This is a plain field, so changing it notifies nobody: the waiting quit has to ask
    // isFinalizing() again by itself to see that the capture has ended.
    capture->finalizing = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminations == 1; }, 3000));
}

TEST(ProjectWindowModels, StoredStackAndVideoOpenWithTheProject) {
    const QString movie = TestSupport::MediaFixtures::movie();
    const QUrl video = QUrl::fromLocalFile(QFileInfo(movie).absoluteFilePath());
    ProjectDocument document;
    document.videoURL = video;
    // The encoded bytes are kept for the createdAt comparison below. A fresh stack for the same
    // video would also pass the videoURL check, but not carry the stored creation time.
    const QByteArray storedStack = Stack::make(video).encode();
    document.stacksData[document.currentStackName] = storedStack;

    MainWindow window(document);
    MainWindowController& controller = window.controller();
    ASSERT_NE(controller.stackManager, nullptr);
    EXPECT_EQ(controller.stackManager->stack().videoURL, video);
    EXPECT_EQ(controller.stackManager->stack().createdAt, Stack::decode(storedStack).createdAt);
    ASSERT_TRUE(controller.footage().currentVideoURL());
    EXPECT_EQ(*controller.footage().currentVideoURL(), video);
    EXPECT_FALSE(document.isDocumentEdited()); // opening is no edit
    // Opening does leave a trace in the document, a bookmark under the video's key, and that must
    // happen without marking the project as edited.
    EXPECT_EQ(document.videoBookmarks.count(ProjectPackageSupport::keyOf(video)), 1u);

    // Changes of the stack and of the rows come back to the document.
    controller.stackManager->onDataChanged();
    // Nothing in the stack was altered before onDataChanged() ran, so the comparison shows that
    // the callback alone writes the current encoding back under the stack's name and marks the
    // document.
    EXPECT_EQ(document.stacksData.at(document.currentStackName), controller.stackManager->stack().encode());
    EXPECT_TRUE(document.isDocumentEdited());
}

// Close Video closes the track too; its reopen arrow brings the video back with it, so the track
// comes back with its tags instead of empty.
TEST(ProjectWindowModels, TheReopenedTrackBringsTheClosedVideoBackWithItsTags) {
    const QUrl video = QUrl::fromLocalFile(QFileInfo(TestSupport::MediaFixtures::movie()).absoluteFilePath());
    ProjectDocument document;
    document.videoURL = video;
    MainWindow window(document);
    MainWindowController& controller = window.controller();
    ASSERT_TRUE(controller.tagManager->addTag(Platform::MediaTime::fromSeconds(0.5), QUuid::createUuid(),
                                              "Shot", {}, video, Platform::MediaTime::fromSeconds(1)));
    // timelinePane() is declared with a more general type; closing and reopening the track needs
    // the concrete pane, and the cast gives nullptr if the window holds another kind.
    auto* timeline = dynamic_cast<MultiRowTrackControllerPane*>(controller.timelinePane());
    ASSERT_NE(timeline, nullptr);

    controller.windowCommands().menuCloseVideo();
    ASSERT_FALSE(controller.footage().currentVideoURL());
    ASSERT_TRUE(timeline->isTrackClosed());

    timeline->setTrackClosed(false); // the arrow
    ASSERT_TRUE(controller.footage().currentVideoURL());
    EXPECT_EQ(*controller.footage().currentVideoURL(), video);
    // The track view is hidden when the track has nothing to show, so a visible view means the tag
    // added before closing was found again for the reopened video.
    EXPECT_FALSE(timeline->controller().trackView()->isHidden()) << "the track came back without its tag";

    // Closing only the track and reopening it leaves the video alone.
    controller.windowCommands().menuCloseTrack();
    timeline->setTrackClosed(false);
    // menuCloseTrack leaves the video in place, so this time the reopening has nothing to bring
    // back and must not change the current video.
    EXPECT_EQ(*controller.footage().currentVideoURL(), video);
}

// Ctrl+W over the video of a presentation closes the video and the track with it; the track's arrow
// brings the project back as it was: its video where it is now (a new project of several videos
// moved them into its package at its first save), the track with its tag and the stack with its
// clip.
TEST(ProjectWindowModels, AVideoClosedInAPresentationComesBackWithItsStackAndTags) {
    for (const bool movedIntoThePackage : {false, true}) {
        SCOPED_TRACE(movedIntoThePackage ? "two videos moved into the package" : "one video");
        TestSupport::TempDir folder;
        TestSupport::MovieRecipe recipe;
        recipe.durationSeconds = 2.0;
        // Uses movableMovie, not movie: in the second pass the first save takes these files away
        // from where they lie.
        const QUrl first = QUrl::fromLocalFile(TestSupport::MediaFixtures::movableMovie(recipe));
        recipe.durationSeconds = 3.0;
        const QUrl second = QUrl::fromLocalFile(TestSupport::MediaFixtures::movableMovie(recipe));
        ProjectDocument document;
        document.videoURL = first;
        // Only the second pass makes the project a group of two sources, with lengths of 2.0 and
        // 3.0 seconds matching the recipes above. The first pass never saves, so its video stays
        // where it is.
        if (movedIntoThePackage) {
            document.sourceGroup.append(ProjectPackageSupport::keyOf(first), 2.0);
            document.sourceGroup.append(ProjectPackageSupport::keyOf(second), 3.0);
            document.registerVideoSource(first, true);
            document.registerVideoSource(second, true);
        }
        Stack stack = Stack::make(first);
        StackRow row = StackRow::make("Attack");
        StackClip clip;
        clip.sourceTagId = QUuid::createUuid();
        clip.videoURL = first;
        // The trim equals the original tag range, 0.2 to 1.0 seconds, so this is an untrimmed clip
        // of 0.8 seconds.
        clip.trimStart = clip.originalTagStart = 0.2;
        clip.trimEnd = clip.originalTagEnd = 1.0;
        row.items.push_back(StackItem::make(StackItemContent::clip(clip)));
        stack.rows.push_back(row);
        document.stacksData[document.currentStackName] = stack.encode();

        MainWindow window(document);
        MainWindowController& controller = window.controller();
        ASSERT_TRUE(controller.tagManager->addTag(Platform::MediaTime::fromSeconds(0.5), QUuid::createUuid(),
                                                  "Shot", {}, first, Platform::MediaTime::fromSeconds(1)));
        if (movedIntoThePackage) {
            bool saved = false;
            document.save(folder.filePath("Game.zentu"), ProjectDocument::typeName(),
                          Platform::SaveOperation::saveAs,
                          [&](const std::optional<Platform::DocumentError>& error) { saved = !error; });
            // The save reports back later through the callback. An error leaves saved false, so a
            // failed save shows up here as a wait that runs out after 20 seconds.
            ASSERT_TRUE(QTest::qWaitFor([&] { return saved; }, 20000));
            ASSERT_FALSE(QFile::exists(first.toLocalFile())) << "the first save moved the videos";
        }
        // Read after the save on purpose: in the second pass the video has a new place by now, and
        // the later checks must compare with that one. In the first pass this is still the
        // original URL.
        const QUrl shown = *controller.footage().currentVideoURL();
        auto* timeline = dynamic_cast<MultiRowTrackControllerPane*>(controller.timelinePane());
        ASSERT_NE(timeline, nullptr);
        // The track shows its timeline (not the empty state) when a tag of the shown video is there.
        const auto trackShowsTheTag = [&] {
            // Captures by reference, so each call looks at the state of that moment; it runs
            // before closing and again after reopening. The size check stands before front(),
            // which needs an element.
            const MultiRowTrackController& track = timeline->controller();
            return track.currentVideoURL() == shown && !track.trackView()->isHidden() &&
                   controller.tagManager->tags().size() == 1 &&
                   controller.tagManager->tags().front().videoURL == shown;
        };
        ASSERT_TRUE(trackShowsTheTag());

        controller.presentation().enterWindowedPresentationForRecording();
        ASSERT_TRUE(controller.presentation().isPresentationModeActive());
        controller.windowCommands().menuCloseVideo();
        controller.presentation().exitPresentationMode();
        // Checked after leaving the presentation, so that the exit itself is shown not to bring
        // the closed video, track or stack back.
        ASSERT_TRUE(timeline->isTrackClosed());
        ASSERT_TRUE(controller.stackPane()->isShowingEmptyState());

        timeline->setTrackClosed(false); // the arrow
        ASSERT_TRUE(controller.footage().currentVideoURL());
        EXPECT_EQ(*controller.footage().currentVideoURL(), shown);
        EXPECT_TRUE(QFile::exists(shown.toLocalFile()));
        EXPECT_TRUE(trackShowsTheTag()) << "the track came back without its tag";
        ASSERT_NE(controller.stackManager, nullptr);
        ASSERT_EQ(controller.stackManager->stack().rows.size(), 1u);
        ASSERT_EQ(controller.stackManager->stack().rows[0].items.size(), 1u);
        // The clip was made with the first video's original URL. In the second pass it must
        // therefore have followed the file into the package, not merely have survived the closing.
        EXPECT_EQ(
            controller.stackManager->stack().rows[0].items[0].content.videoURL().toLocalFile().toStdString(),
            shown.toLocalFile().toStdString());
        EXPECT_FALSE(controller.stackPane()->isShowingEmptyState()) << "the stack pane came back empty";
        // Looks at the document's stored bytes besides the window's stack: showing an empty stack
        // while the video was closed must not have overwritten the stored one.
        EXPECT_EQ(Stack::decode(document.stacksData.at(document.currentStackName)).rows.at(0).items.size(),
                  1u);
    }
}

TEST(ProjectWindowModels, TheTemplateReferenceOpensOnlyTheWindowItNames) {
    TestSupport::TempDir folder;
    const CustomTagWindow named = CustomTagWindow::make("Named", "");
    // The same window is written in two encodings, seal and encode, and under a second extension.
    // The table below can thus tell refusal because of the name from refusal because of the
    // content.
    const QString file = folder.write("Named.zentu-tags", TemplateFile::seal(named));
    const QString plainJson = folder.write("Plain.zentu-tags", TemplateFile::encode(named));
    const QString wrongExtension = folder.write("Named.json", TemplateFile::seal(named));
    const QString link = folder.filePath("Link.zentu-tags");
    ASSERT_TRUE(QFile::link(file, link));
    const CustomTagWindow preset = TagWindowPresets::all().front();

    // The first row is the case that works, and the refused rows each differ from it in one value,
    // the id or the path. An empty opened means that no window may come back.
    const struct {
        const char* name;
        QUuid id;
        std::optional<QString> sourcePath;
        std::optional<QUuid> opened;
    } cases[] = {
        {"the referenced file", named.id, file, named.id},
        {"a plain JSON file", named.id, plainJson, named.id},
        {"a file holding another window", QUuid::createUuid(), file, std::nullopt},
        {"a file that is not a template", named.id, wrongExtension, std::nullopt},
        {"a relative path", named.id, QStringLiteral("Named.zentu-tags"), std::nullopt},
        {"a link to the file", named.id, link, std::nullopt},
        {"a missing file", named.id, folder.filePath("gone.zentu-tags"), std::nullopt},
        {"a factory preset by id", preset.id, std::nullopt, preset.id},
    };
    for (const auto& c : cases) {
        // A fresh document for each case, because resolveTagWindows can change the one it gets, as
        // the test of the legacy configurations shows.
        ProjectDocument document;
        document.templateRef = TemplateRef{QStringLiteral("Ref"), c.id, c.sourcePath};
        const std::vector<CustomTagWindow> windows = ProjectWindowConstruction::resolveTagWindows(document);
        if (c.opened) {
            // Has to be an ASSERT, since front() on an empty vector is undefined. It ends the
            // whole test, so later rows are not tried after such a failure.
            ASSERT_EQ(windows.size(), 1u) << c.name;
            EXPECT_EQ(windows.front().id, *c.opened) << c.name;
        } else {
            EXPECT_TRUE(windows.empty()) << c.name;
        }
    }
}

// A reopened project's tag window opens in the mode it was saved in (Tag mode once its video is
// there), and the mode shown goes back into the reference for the next save.
TEST(ProjectWindowModels, TheTagWindowOpensInTheModeItWasSavedIn) {
    const QUrl video = QUrl::fromLocalFile(QFileInfo(TestSupport::MediaFixtures::movie()).absoluteFilePath());
    const CustomTagWindow preset = TagWindowPresets::all().front();
    ASSERT_FALSE(preset.allButtons().empty());
    for (const TagWindowMode mode : {TagWindowMode::tag, TagWindowMode::build}) {
        const QString name = tagWindowModeName(mode);
        SCOPED_TRACE(name.toStdString());
        ProjectDocument document;
        document.videoURL = video;
        document.templateRef = TemplateRef{preset.name, preset.id, std::nullopt, name};
        MainWindow window(document);
        TagWindowPane* pane = window.controller().tagWindowPane();
        ASSERT_NE(pane, nullptr);
        QTest::qWait(50); // the mode reports of the first turns
        // The short wait before this lets the window's start-up events run. Otherwise the right
        // mode could be seen for a moment before a late report replaced it, both in the pane and
        // in the reference.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->windowState().currentMode() == mode; }, 3000));
        EXPECT_EQ(document.templateRef->tagWindowMode, name);

        // Picks the opposite mode, so both directions are covered: the pass for tag switches to
        // build, and the pass for build switches to tag.
        const TagWindowMode other = mode == TagWindowMode::tag ? TagWindowMode::build : TagWindowMode::tag;
        pane->switchToMode(other);
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            return document.templateRef->tagWindowMode == tagWindowModeName(other);
        })) << document.templateRef->tagWindowMode.value_or(QString()).toStdString();
    }
}

TEST(ProjectWindowModels, LegacyConfigurationsMoveIntoTheLibrary) {
    CustomTagWindow first = CustomTagWindow::make("Legacy One", "");
    ProjectDocument document;
    document.legacyTagWindowConfigs["a"] = TemplateFile::encode(first);
    document.legacyTagWindowConfigs["b"] = "not a window";
    const std::vector<CustomTagWindow> windows = ProjectWindowConstruction::resolveTagWindows(document);
    // Of the two entries, "b" cannot be read and yields no window. It does not stop "a" from being
    // taken over, and both entries are gone from the document afterwards.
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows.front().id, first.id);
    EXPECT_TRUE(document.legacyTagWindowConfigs.empty());
    ASSERT_TRUE(document.templateRef);
    EXPECT_EQ(document.templateRef->id, first.id);
    EXPECT_FALSE(document.templateRef->sourcePath);
    bool inLibrary = false;
    // The library may hold other templates too, so this looks for the id and does not count
    // entries.
    for (const CustomTagWindow& window : CustomTagManager::loadLibraryTemplates()) {
        inLibrary = inLibrary || window.id == first.id;
    }
    EXPECT_TRUE(inLibrary);
}

// Writes docs/screenshots/recent-templates-menu.png when ZENTU_SCREENSHOT_DIR names a folder (run
// under Xvfb with the xcb platform); skipped otherwise.
TEST_F(ProjectShell, Screenshot) {
    if (qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
        GTEST_SKIP() << "set ZENTU_SCREENSHOT_DIR to write the picture";
    }
    for (const char* name : {"Set Pieces", "Pressing Triggers", "Match Day"}) {
        const CustomTagWindow stored = CustomTagWindow::make(name, "");
        RecentTemplatesManager::recordOpen(
            stored.name, stored.id, folder.write(QString(name) + ".zentu-tags", TemplateFile::seal(stored)));
    }
    window->resize(1280, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(800);
    QMenu* tagMenu = bar->menu("Tag Window");
    ASSERT_NE(tagMenu, nullptr);
    // Making the menu's action active on the bar opens the menu as a click would.
    bar->setActiveAction(tagMenu->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tagMenu->isVisible(); }, 2000));
    QAction* openRecent = nullptr;
    for (QAction* action : tagMenu->actions()) {
        if (action->menu() != nullptr && action->text() == "Open Recent") {
            openRecent = action;
        }
    }
    ASSERT_NE(openRecent, nullptr);
    tagMenu->setActiveAction(openRecent);
    QMenu* recent = openRecent->menu();
    // Beside its item, as hovering the item opens it.
    const QRect menuFrame = tagMenu->geometry();
    // QRect::right() is the last column inside the rectangle, hence the + 1: a menu at x 100 with
    // a width of 200 has right() 299, and the submenu opens at 300.
    recent->popup(QPoint(menuFrame.right() + 1, menuFrame.top() + tagMenu->actionGeometry(openRecent).top()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recent->isVisible(); }, 2000));
    QTest::qWait(400);
    // Open menus are windows of their own: draw the window, then each menu where it opened.
    QPixmap picture = window->grab();
    {
        // The inner scope ends the painter before the picture is saved. A popup's pos() is in
        // screen coordinates, so it is mapped into the window before drawing.
        QPainter painter(&picture);
        painter.drawPixmap(window->mapFromGlobal(tagMenu->pos()), tagMenu->grab());
        painter.drawPixmap(window->mapFromGlobal(recent->pos()), recent->grab());
    }
    EXPECT_TRUE(picture.save(qEnvironmentVariable("ZENTU_SCREENSHOT_DIR") + "/recent-templates-menu.png"));
}
