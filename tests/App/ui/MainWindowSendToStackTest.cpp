/*
 * Follows clips from a selection in one project window to a stack in the same or another window. A
 * scene of two windows replaces the exporter factory with a double, so each test decides when the
 * export reports progress, finishes with a real package on disk, or fails. A send picks a target,
 * creates an exporter that writes to a staging folder, and keeps a coordinator alive until the
 * clips have arrived or an alert has been raised. The remaining tests cover the destination menu,
 * the staged file name and the list of windows supplied by the application shell.
 */
#include "StackTestWindow.h"

#include "App/AppDelegate.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainWindow.h"
#include "App/Stacks/WindowSendToStack.h"

#include "Export/StackBundleExporter.h"
#include "Platform/SafePath.h"
#include "ProjectCommands/SendToStack.h"
#include "Shared/ZentuError.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

using StackTests::clip;
using Origin = WindowSendToStack::SendToStackOrigin;

namespace {

// Stands in for the movie export: it remembers where it should write and waits for the test to
// report progress, write the package of the stack it was given, or fail.
class SendToStackExporterDouble : public StackBundleExporter {
public:
    using StackBundleExporter::StackBundleExporter;

    // Writes nothing and returns at once, so the send stays open until the test calls finish() or
    // fail().
    void exportTo(const QString& path) override { packagePath = path; }

    // Builds a project holding only the exported stack, under the name the exporter was given and
    // set as current. The package must be fully saved before onCompleted is called, because that
    // call announces the path as ready to read. A failed save throws, so the test stops instead of
    // continuing without a package.
    void finish() {
        ProjectDocument package;
        package.stacksData[stackName] = stack.encode();
        package.currentStackName = stackName;
        if (!ProjectWindowTests::saveAndWait(package, packagePath))
            throw std::runtime_error("the test package could not be written");
        onCompleted(packagePath);
    }
    // The text given here reappears in the alert: "The disk is full." becomes "Send to Stack
    // failed: The disk is full."
    void fail(const QString& text) {
        onError(std::make_exception_ptr(ZentuError(QStringLiteral("Export"), 7, text)));
    }

    QString packagePath;
};

// Two project windows, "Alpha" (the sender, showing "Attack" beside "Defence" and "Set pieces")
// and "Beta" (showing "Drills" beside "Analysis"), with the movie export replaced by the double.
struct SendToStackScene {
    SendToStackScene() {
        // The factory is shared by the whole process and the lambda captures this scene, so it
        // must not stay installed after the scene is gone; the destructor puts the old one back.
        StackBundleExporter::factory() = [this](const Stack& stack, TagManager* tags, const QString& name) {
            auto made = std::make_unique<SendToStackExporterDouble>(stack, tags, name);
            // The sender's code owns the exporter; the scene only keeps a plain pointer to steer
            // it.
            exporters.push_back(made.get());
            return made;
        };
        sender.document->setFileURL(QStringLiteral("/projects/Alpha.zentu"));
        receiver->document->setFileURL(QStringLiteral("/projects/Beta.zentu"));

        Stack attack = Stack::make(sender.clipVideo);
        StackRow shot = StackRow::make(QStringLiteral("Shot"));
        // Tests reach these items by index: attackItem(0, 0) is the first clip, attackItem(0, 1)
        // the stop frame and attackItem(1, 0) the clip in "Pass".
        shot.items = {clip(sender.clipVideo, 1, 3),
                      StackItem::make(StackItemContent::stopFrame({sender.clipVideo, 3, 2, "still.png"})),
                      clip(sender.clipVideo, 5, 8)};
        StackRow pass = StackRow::make(QStringLiteral("Pass"));
        pass.items = {clip(sender.clipVideo, 10, 12)};
        attack.rows = {shot, pass};
        sender.showStack(
            "Attack", attack,
            {{"Set pieces", Stack::make(sender.clipVideo)}, {"Defence", Stack::make(sender.clipVideo)}});

        Stack drills = Stack::make(receiver->clipVideo);
        StackRow warmUp = StackRow::make(QStringLiteral("Warm-up"));
        warmUp.items = {clip(receiver->clipVideo, 0, 4)};
        drills.rows = {warmUp};
        receiver->showStack("Drills", drills, {{"Analysis", Stack::make(receiver->clipVideo)}});

        // The receiving window's step arrives on its own turn of the event loop, as in the program.
        receiver->undo().setGroupsByEvent(true);
        // The list is built anew on every call, so a test that resets the receiver also removes
        // "Beta" from the possible destinations.
        sender.window.sendToStack().sendToStackWindowsProvider = [this] {
            std::vector<WindowSendToStack::SendToStackWindow> windows{
                {sender.document.get(), &sender.window, QStringLiteral("Alpha")}};
            if (receiver)
                windows.push_back({receiver->document.get(), &receiver->window, QStringLiteral("Beta")});
            return windows;
        };
    }
    ~SendToStackScene() { StackBundleExporter::factory() = previousFactory; }

    const StackItem& attackItem(size_t row, size_t index) const {
        return sender.shown().rows[row].items[index];
    }

    // Looks only at the stack name, which is enough because no two stacks in the scene share one.
    // A missing name throws, so a test cannot go on with an empty target.
    SendToStackTarget target(const QString& stackName) {
        const std::vector<SendToStackTarget> targets = sender.window.sendToStack().sendToStackTargets();
        const auto found = std::find_if(targets.begin(), targets.end(),
                                        [&](const SendToStackTarget& t) { return t.stackName == stackName; });
        if (found == targets.end())
            throw std::runtime_error("no such destination");
        return *found;
    }

    void send(Origin origin, const QString& stackName) {
        sender.window.sendToStack().sendSelection(origin, target(stackName));
    }

    // A send is over when its coordinator is gone, whether it succeeded or failed. If no send was
    // started there is no coordinator and the wait ends immediately, which the cases refused
    // before export depend on.
    bool waitForCompletion() {
        return ProjectWindowTests::waitUntil(
            [this] { return !sender.window.sendToStack().sendToStackCoordinator(); });
    }

    // Joins both parts of each alert, as in "Nothing to send: Select one or more clips first...",
    // so one string comparison covers them.
    QStringList alertMessages() const {
        QStringList messages;
        for (const FakeFootageDialogs::Alert& alert : sender.dialogs->alerts)
            messages << alert.message + QStringLiteral(": ") + alert.informativeText;
        return messages;
    }

    // Member initialisers run before the constructor's body, so this holds the factory as it was
    // before the scene replaced it.
    const StackBundleExporter::Factory previousFactory = StackBundleExporter::factory();
    StackTestWindow sender;
    std::unique_ptr<StackTestWindow> receiver = std::make_unique<StackTestWindow>();
    // Entries are not removed when a send ends. The size therefore counts all exporters made so
    // far, but a pointer must not be followed once its send is over.
    std::vector<SendToStackExporterDouble*> exporters; // each lives as long as its send
};

// A plain copy of what a menu action shows, so a whole menu can be compared in one step. The
// stream operator lets a failed comparison print the titles, with "----" for a separator.
struct SendToStackMenuEntry {
    QString title;
    bool enabled = false;
    bool separator = false;
    friend bool operator==(const SendToStackMenuEntry&, const SendToStackMenuEntry&) = default;
    friend std::ostream& operator<<(std::ostream& out, const SendToStackMenuEntry& entry) {
        return out << (entry.separator ? std::string("----") : entry.title.toStdString())
                   << (entry.enabled ? "" : " (disabled)");
    }
};

std::vector<SendToStackMenuEntry> sendToStackEntries(const QMenu& menu) {
    std::vector<SendToStackMenuEntry> entries;
    for (const QAction* action : menu.actions())
        entries.push_back({action->text(), action->isEnabled(), action->isSeparator()});
    return entries;
}

} // namespace

TEST(MainWindowSendToStack, TheMenuGroupsEveryOtherStackByWindow) {
    SendToStackScene scene;
    const std::unique_ptr<QMenu> menu =
        scene.sender.window.sendToStack().sendToStackMenu(Origin::stackSelection);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "Send to Stack");
    // Headings are disabled and stack names are indented below them. Names are sorted within a
    // window: "Defence" comes before "Set pieces" although the scene passes them the other way
    // round. A separator has no text and counts as enabled.
    const std::vector<SendToStackMenuEntry> expected{
        {"Alpha", false, false},         {"    Defence", true, false},
        {"    Set pieces", true, false}, {"", true, true},
        {"Beta", false, false},          {"    Analysis", true, false},
        {"    Drills", true, false},
    };
    EXPECT_EQ(sendToStackEntries(*menu), expected) << "the stack the window works in is no destination";

    // Both context menus ask the window through their panes.
    EXPECT_TRUE(scene.sender.stack->sendToStackMenuProvider());
    EXPECT_TRUE(scene.sender.timeline->sendToStackMenuProvider());

    // Choosing an entry sends there.
    scene.sender.stack->selected = {scene.attackItem(0, 0).id};
    // Index 5 counts headings and separator too: 0 Alpha, 1 Defence, 2 Set pieces, 3 separator, 4
    // Beta, 5 Analysis.
    menu->actions().at(5)->trigger();
    ASSERT_EQ(scene.exporters.size(), 1u);
    EXPECT_EQ(scene.exporters[0]->stackName, "Analysis");
    // Ends the send that the menu started, so the scene is not torn down with an export still
    // open.
    scene.exporters[0]->fail(QStringLiteral("stopped"));
    EXPECT_TRUE(scene.waitForCompletion());
}

// Two projects never saved are both "Untitled": each keeps a heading of its own, so the user can
// tell where a stack goes.
TEST(MainWindowSendToStack, TwoUntitledWindowsHaveHeadingsOfTheirOwn) {
    SendToStackScene scene;
    // The scene's provider still passes "Alpha" and "Beta", yet the headings change, so a window's
    // heading depends on its document's file.
    scene.sender.document->setFileURL(std::nullopt);
    scene.receiver->document->setFileURL(std::nullopt);
    const std::unique_ptr<QMenu> menu =
        scene.sender.window.sendToStack().sendToStackMenu(Origin::stackSelection);
    ASSERT_TRUE(menu);
    const std::vector<SendToStackMenuEntry> expected{
        {"Untitled", false, false},      {"    Defence", true, false},
        {"    Set pieces", true, false}, {"", true, true},
        {"Untitled 2", false, false},    {"    Analysis", true, false},
        {"    Drills", true, false},
    };
    EXPECT_EQ(sendToStackEntries(*menu), expected);
    EXPECT_EQ(scene.target("Analysis").windowTitle, "Untitled 2");
}

TEST(MainWindowSendToStack, WithoutADestinationThereIsNoMenu) {
    struct Case {
        const char* name;
        std::function<void(StackTestWindow&)> arrange;
    } cases[] = {
        {"one window with one stack", [](StackTestWindow&) {}},
        {"no project document",
         [](StackTestWindow& w) { w.window.documentProvider = [] { return nullptr; }; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StackTestWindow w;
        // "Only" is the stack the window works in and so no destination, which leaves the list
        // empty. The second case removes the document instead; both must give no menu, in the
        // window as well as through the panes.
        w.showStack("Only", StackTests::stackWithRows({"Shot"}, 1, w.clipVideo));
        c.arrange(w);
        EXPECT_FALSE(w.window.sendToStack().sendToStackMenu(Origin::stackSelection));
        EXPECT_FALSE(w.stack->sendToStackMenuProvider());
        EXPECT_FALSE(w.timeline->sendToStackMenuProvider());
    }
}

TEST(MainWindowSendToStack, SelectedClipsArriveInAnotherWindowsStack) {
    SendToStackScene scene;
    const StackItem& first = scene.attackItem(0, 0);
    const StackItem& still = scene.attackItem(0, 1);
    const StackItem& pass = scene.attackItem(1, 0);
    // Takes items from two rows, with the stop frame among them: next to selected clips it travels
    // along, while on its own it is refused.
    scene.sender.stack->selected = {first.id, still.id, pass.id};
    // A copy taken before the send, to prove later that clips are copied to the receiver and not
    // moved.
    const Stack attackBefore = scene.sender.shown();

    scene.send(Origin::stackSelection, "Drills");
    ASSERT_EQ(scene.exporters.size(), 1u);
    EXPECT_TRUE(scene.sender.window.sendToStack().sendToStackCoordinator());
    EXPECT_TRUE(scene.sender.stack->progressShown);
    EXPECT_EQ(scene.exporters[0]->stackName, "Drills");
    EXPECT_EQ(QFileInfo(scene.exporters[0]->packagePath).absolutePath(),
              QDir(SendToStackStaging::directory()).absolutePath());

    scene.exporters[0]->onProgress(0.4);
    // The fraction is awaited, not read at once, as the pane may receive it on a later turn of the
    // event loop.
    EXPECT_TRUE(
        ProjectWindowTests::waitUntil([&] { return scene.sender.stack->progressFraction.has_value(); }));
    EXPECT_DOUBLE_EQ(scene.sender.stack->progressFraction.value_or(0), 0.4);

    scene.exporters[0]->finish();
    ASSERT_TRUE(scene.waitForCompletion());
    EXPECT_FALSE(scene.sender.stack->progressShown) << "the progress leaves the sending window";
    EXPECT_TRUE(scene.sender.dialogs->alerts.empty());
    EXPECT_EQ(scene.sender.shown(), attackBefore) << "the sender keeps its clips";

    // The receiver shows its "Drills" with the sent clips selected, as one undoable step.
    StackTestWindow& receiver = *scene.receiver;
    EXPECT_EQ(receiver.document->currentStackName, "Drills");
    // Collected in the receiver's row order and compared by content. The expected order is that of
    // the sender's rows.
    std::vector<StackItemContent> selected;
    for (const StackRow& row : receiver.shown().rows) {
        for (const StackItem& item : row.items) {
            if (receiver.stack->selected.contains(item.id))
                selected.push_back(item.content);
        }
    }
    // The set of selected ids is counted as well, since an id that belongs to no shown item would
    // be missed by the loop above.
    EXPECT_EQ(receiver.stack->selected.size(), 3);
    EXPECT_EQ(selected, (std::vector<StackItemContent>{first.content, still.content, pass.content}));
    // The row that was there before keeps its single clip; the sent clips do not end up in it.
    EXPECT_EQ(receiver.itemIds("Warm-up").size(), 1u);
    QCoreApplication::processEvents(); // closes the event's undo group
    EXPECT_EQ(receiver.undo().undoActionName(), "Send to Stack");
}

TEST(MainWindowSendToStack, TimelineTagsGoToAnotherStackOfTheSameProject) {
    SendToStackScene scene;
    StackTestWindow& w = scene.sender;
    // "Pass" stands above "Shot" here, while the tags are added and selected with "Shot" first and
    // "Shot" is also earlier in the video. Only the timeline's row order can put "Pass" first in
    // the staged stack.
    w.timeline->rows = {"Pass", "Shot"};
    const VideoTag shot = w.addTag("Shot", 20, 3);
    const VideoTag pass = w.addTag("Pass", 40, 2);
    w.addTag("Shot", 60, 2); // not selected
    w.timeline->selection.selectTagsByIds({shot.id, pass.id});
    // Tags can be sent only while the window has a current video; without this line the send ends
    // in the "Nothing to send" alert.
    w.window.footage().setCurrentVideoURL(w.clipVideo);

    scene.send(Origin::trackSelection, "Defence");
    ASSERT_EQ(scene.exporters.size(), 1u);
    // Refers into the exporter, which goes away with the send, so the staged rows are checked
    // before finish() is called.
    const Stack& staged = scene.exporters[0]->stack;
    ASSERT_EQ(staged.rows.size(), 2u);
    EXPECT_EQ(staged.rows[0].name, "Pass") << "rows in the timeline's order";
    EXPECT_EQ(staged.rows[1].name, "Shot");
    scene.exporters[0]->finish();
    ASSERT_TRUE(scene.waitForCompletion());

    EXPECT_EQ(w.document->currentStackName, "Defence") << "the window moves to the stack it sent to";
    std::vector<QUuid> sourceTags;
    for (const StackRow& row : w.shown().rows) {
        for (const StackItem& item : row.items) {
            // "Defence" was empty, so every item found in it was sent and must be selected.
            EXPECT_TRUE(w.stack->selected.contains(item.id));
            sourceTags.push_back(item.content.asClip()->sourceTagId);
        }
    }
    // Each clip remembers the tag it was made from. The tag at 60 was not selected and is absent.
    EXPECT_EQ(sourceTags, (std::vector<QUuid>{pass.id, shot.id}));
    EXPECT_TRUE(w.dialogs->alerts.empty());
}

TEST(MainWindowSendToStack, FailuresAreReportedAndLeaveTheDestinationAlone) {
    const QString nothingToSend = QStringLiteral(
        "Nothing to send: Select one or more clips first. A stop frame or title card travels with the "
        "clips around it, not on its own.");
    struct Case {
        const char* name;
        std::function<void(SendToStackScene&)> act;
        QStringList alerts;
        // Zero means that the send was refused before any export began; one means that it got as
        // far as an exporter.
        size_t exportersMade;
        bool destinationChanges;
    } cases[] = {
        {"the export fails",
         [](SendToStackScene& s) {
             s.send(Origin::stackSelection, "Drills");
             s.exporters.at(0)->fail(QStringLiteral("The disk is full."));
         },
         {"Send to Stack failed: The disk is full."},
         1,
         false},
        {"the destination window closed",
         [](SendToStackScene& s) {
             s.send(Origin::stackSelection, "Drills");
             // The window closes after the export has started, so the loss is noticed only when
             // the finished package is to be delivered.
             s.receiver.reset();
             s.exporters.at(0)->finish();
         },
         {"Send to Stack failed: The receiving project was closed."},
         1,
         false},
        {"a second send while one runs",
         [](SendToStackScene& s) {
             s.send(Origin::stackSelection, "Drills");
             // The second send raises an alert and makes no exporter. The first is not disturbed:
             // it finishes and changes "Drills", hence one exporter and a changed destination.
             s.send(Origin::stackSelection, "Analysis");
             s.exporters.at(0)->finish();
         },
         {"A Send to Stack is in progress: Wait until the clips being sent have arrived, then send again."},
         1,
         true},
        {"a stop frame alone",
         [](SendToStackScene& s) {
             // Replaces the clip that the loop below selects for every case, leaving the stop
             // frame with no clip around it.
             s.sender.stack->selected = {s.attackItem(0, 1).id};
             s.send(Origin::stackSelection, "Drills");
         },
         {nothingToSend},
         0,
         false},
        {"tags of a window without a video",
         [](SendToStackScene& s) {
             // No current video is set for the window, unlike in the timeline test above, so the
             // selected tag yields nothing to send.
             const VideoTag tag = s.sender.addTag("Shot", 20, 3);
             s.sender.timeline->selection.selectTagsByIds({tag.id});
             s.send(Origin::trackSelection, "Drills");
         },
         {nothingToSend},
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendToStackScene scene;
        // The selection most cases work with is a single clip; it is set before act() so that a
        // case can replace it.
        scene.sender.stack->selected = {scene.attackItem(0, 0).id};
        const Stack drillsBefore = scene.receiver->shown();
        c.act(scene);
        ASSERT_TRUE(scene.waitForCompletion());
        EXPECT_EQ(scene.alertMessages(), c.alerts);
        EXPECT_EQ(scene.exporters.size(), c.exportersMade);
        EXPECT_FALSE(scene.sender.stack->progressShown);
        // Progress is taken down exactly once for a send that reached an exporter and not at all
        // for one refused earlier, so a double or missing hide fails here.
        EXPECT_EQ(scene.sender.stack->progressHides, c.exportersMade > 0 ? 1 : 0);
        // In the case of the closed window there is no receiver left to compare.
        if (scene.receiver) {
            EXPECT_EQ(scene.receiver->shown() != drillsBefore, c.destinationChanges);
        }
    }
}

TEST(MainWindowSendToStack, AStackNameCannotLeaveTheStagingFolder) {
    SendToStackScene scene;
    scene.sender.stack->selected = {scene.attackItem(0, 0).id};
    // The name is changed after the lookup because no stack of that name exists to be found. Used
    // directly as a file name, it would climb two folders above the staging folder.
    SendToStackTarget target = scene.target("Drills");
    target.stackName = QStringLiteral("../../escape");
    scene.sender.window.sendToStack().sendSelection(Origin::stackSelection, target);
    ASSERT_EQ(scene.exporters.size(), 1u);
    const QFileInfo staged(scene.exporters[0]->packagePath);
    // absolutePath() is the folder that holds the file, so this compares where the package would
    // be written. The next two checks look at the name itself: one path component, without a
    // leading dot.
    EXPECT_EQ(staged.absolutePath(), QDir(SendToStackStaging::directory()).absolutePath());
    EXPECT_TRUE(Platform::SafePath::isSingleComponent(staged.fileName())) << staged.fileName().toStdString();
    EXPECT_FALSE(staged.fileName().startsWith(u'.'));
    scene.exporters[0]->fail(QStringLiteral("stopped"));
    EXPECT_TRUE(scene.waitForCompletion());
}

TEST(MainWindowSendToStack, TheShellsProjectWindowsAreTheDestinationsInItsOrder) {
    auto delegate = std::make_unique<AppDelegate>();
    MainWindow::installWindowHooks(*delegate); // before the windows: they take the list when built
    ProjectDocument* first = delegate->newEmptyProject();
    ProjectDocument* second = delegate->newEmptyProject();
    ASSERT_TRUE(first && second);
    // Each project gets one extra stack besides its current one. The current stacks are stored
    // too, so that the first one's absence from the list comes from the rule about the working
    // stack and not from missing data.
    first->stacksData["Drills"] = Stack::make().encode();
    second->stacksData["Analysis"] = Stack::make().encode();
    first->stacksData[first->currentStackName] = Stack::make().encode();
    second->stacksData[second->currentStackName] = Stack::make().encode();
    auto* sending = qobject_cast<MainWindow*>(delegate->window(first));
    auto* receiving = qobject_cast<MainWindow*>(delegate->window(second));
    ASSERT_TRUE(sending && receiving);

    QStringList listed;
    for (const SendToStackTarget& target : sending->controller().sendToStack().sendToStackTargets()) {
        const bool fromFirst = target.document == first;
        // A target must pair the document with the controller of that document's own window; a
        // mix-up would deliver the clips to the wrong window.
        EXPECT_EQ(target.controller.data(), fromFirst ? &sending->controller() : &receiving->controller());
        // The prefix tells the projects apart, since both are new and their current stacks may
        // have the same name.
        listed << (fromFirst ? "first:" : "second:") + target.stackName;
    }
    EXPECT_TRUE(listed.contains("first:Drills"));
    EXPECT_FALSE(listed.contains("first:" + first->currentStackName)) << "the stack the window works in";
    EXPECT_TRUE(listed.contains("second:Analysis"));
    EXPECT_TRUE(listed.contains("second:" + second->currentStackName))
        << "another window's current stack is a destination";
    // indexOf() gives -1 for a missing entry, which would count as smaller, so this comparison
    // relies on the contains() checks above.
    EXPECT_TRUE(listed.indexOf("first:Drills") < listed.indexOf("second:Analysis")) << "the shell's order";

    delegate.reset();
    // The hook is static and outlives this test, so it is emptied once the delegate it was
    // installed for is gone.
    MainWindow::openProjectWindows = nullptr;
}
