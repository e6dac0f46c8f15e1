// The Tag Window menu's template lists: recent templates (with the flow for one whose file has
// gone) and the factory presets, answered through the shell's hooks.
#include "App/AppDelegate.h"
#include "App/MainMenuBar.h"
#include "App/RecentProjects.h"
#include "Platform/UserDefaults.h"
#include "TagWindows/RecentTemplatesManager.h"
#include "TagWindows/TagWindowPresets.h"

#include "support/TempDir.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Answer = AppDelegate::MissingTemplateAnswer;

// Runs the real shell and menu bar with every hook replaced by a recorder, so no dialog opens and
// the project window is a plain QMainWindow. A test triggers a menu item and then reads what
// landed in opened, presets, alerts, askedAbout or choosePanels.
class TemplateMenus : public ::testing::Test {
protected:
    void SetUp() override {
        // No seeding from the library: the list holds what each test puts there.
        Platform::UserDefaults::standard().set(RecentTemplatesManager::migrationDoneKey(), true);
        RecentTemplatesManager::clear();
        delegate = std::make_unique<AppDelegate>();
        delegate->windowHooks.makeWindow = [](ProjectDocument&) { return new QMainWindow; };
        // Reads the member each time it is called, so a test can take the tag window away midway
        // by changing hasTagWindow.
        delegate->windowHooks.validationFacts = [this](QWidget*, MenuValidationContext& context) {
            context.hasTagWindow = hasTagWindow;
        };
        delegate->windowHooks.openTemplateFile = [this](QWidget*, const QString& path) { opened << path; };
        delegate->windowHooks.openPresetTemplate = [this](QWidget*, const CustomTagWindow& preset) {
            presets << preset.name;
        };
        delegate->windowHooks.chooseTemplateFile = [this](QWidget*) { ++choosePanels; };
        delegate->showAlert = [this](const QString& title, const QString&) { alerts << title; };
        // Failures and alerts share one list, and only their titles are kept.
        delegate->showFailure = delegate->showAlert;
        // Stores the callback instead of answering, so a test can look at the state while the
        // question is open, or close the window before replying.
        delegate->askAboutMissingTemplate = [this](QWidget*, const QString& path,
                                                   std::function<void(Answer)> answer) {
            askedAbout << path;
            pendingAnswer = std::move(answer);
        };
        // Answers at once with whatever located holds; an empty optional stands for a cancelled
        // file choice.
        delegate->locateTemplate =
            [this](QWidget*, std::function<void(const std::optional<QString>&)> chosen) { chosen(located); };
        // Comes after all the hooks are set, since the project's window is made through them.
        delegate->newEmptyProject();
        auto* window = qobject_cast<QMainWindow*>(delegate->activeProjectWindow());
        ASSERT_NE(window, nullptr);
        // QMainWindow::menuBar() creates a plain bar when none was set, so it is the cast, not the
        // call, that shows the shell installed its own.
        bar = qobject_cast<MainMenuBar*>(window->menuBar());
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        // The delegate goes first, as its hooks capture this fixture. The list of recent templates
        // lives outside it and has to be cleared separately.
        delegate.reset();
        RecentTemplatesManager::clear();
    }

    // Validates the submenu before returning it, as opening it would, so its items match the
    // current list. Gives null when no submenu has that title.
    QMenu* submenu(const QString& title) {
        for (QAction* action : bar->menu("Tag Window")->actions()) {
            if (action->menu() != nullptr && action->text() == title) {
                bar->validateMenu(action->menu());
                return action->menu();
            }
        }
        return nullptr;
    }
    // Separators become "---", so one list comparison checks both the items and where the divider
    // stands.
    static QStringList texts(const QMenu* menu) {
        QStringList list;
        for (const QAction* action : menu->actions()) {
            list << (action->isSeparator() ? QStringLiteral("---") : action->text());
        }
        return list;
    }
    // Compares the text as the menu holds it, so a name with an ampersand has to be asked for with
    // the ampersand doubled.
    static QAction* item(const QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    TestSupport::TempDir folder;
    std::unique_ptr<AppDelegate> delegate;
    MainMenuBar* bar = nullptr;
    bool hasTagWindow = true;
    QStringList opened;
    QStringList presets;
    QStringList alerts;
    QStringList askedAbout;
    int choosePanels = 0;
    std::function<void(Answer)> pendingAnswer;
    std::optional<QString> located;
};

} // namespace

TEST_F(TemplateMenus, RecentTemplatesNewestFirstThenClearMenu) {
    QMenu* recent = submenu("Open Recent");
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(texts(recent), QStringList({"No Recent Templates"}));
    EXPECT_FALSE(recent->actions()[0]->isEnabled());

    // filePath() is used here and not write(): listing and ordering are tested without opening
    // either template.
    RecentTemplatesManager::recordOpen("Older", QUuid::createUuid(), folder.filePath("older.zentu-tags"));
    RecentTemplatesManager::recordOpen("Pass & Move", QUuid::createUuid(),
                                       folder.filePath("pass.zentu-tags"));
    recent = submenu("Open Recent");
    // Qt takes a single ampersand in a menu text as a mnemonic mark, so "Pass & Move" has to be
    // held as "Pass && Move" to show one.
    EXPECT_EQ(texts(recent), QStringList({"Pass && Move", "Older", "---", "Clear Menu"}));

    item(recent, "Clear Menu")->trigger();
    EXPECT_TRUE(RecentTemplatesManager::loadEntries().empty());
    // The menu shows the empty state at once, without being opened again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return texts(recent) == QStringList({"No Recent Templates"}); }, 1000));
}

TEST_F(TemplateMenus, ARecentTemplateOpensInTheTagWindowOrAsksForOne) {
    // Written to disk, unlike the paths in the list test, so that choosing it does not lead to the
    // missing-file question.
    const QString path = folder.write("kept.zentu-tags", "{}");
    RecentTemplatesManager::recordOpen("Kept", QUuid::createUuid(), path);

    hasTagWindow = false;
    item(submenu("Open Recent"), "Kept")->trigger();
    EXPECT_EQ(alerts, QStringList({"No Tag Window"}));
    EXPECT_TRUE(opened.isEmpty());

    hasTagWindow = true;
    item(submenu("Open Recent"), "Kept")->trigger();
    EXPECT_EQ(opened, QStringList({path}));
    EXPECT_TRUE(askedAbout.isEmpty());
}

TEST_F(TemplateMenus, AMissingRecentTemplateOffersFourWays) {
    const QString missing = folder.filePath("gone.zentu-tags");
    const QString replacement = folder.write("found.zentu-tags", "{}");
    // Each row gives the answer, what the file choice returns, and the expected outcome. With
    // "locate", the replacement is opened and the missing path leaves the list; when that choice
    // is cancelled, nothing opens and the entry stays.
    const struct {
        const char* name;
        Answer answer;
        std::optional<QString> located;
        bool entryKept;
        QStringList opened;
        int choosePanels;
    } cases[] = {
        {"locate", Answer::locate, replacement, false, {replacement}, 0},
        {"locate cancelled", Answer::locate, std::nullopt, true, {}, 0},
        {"choose another", Answer::chooseAnother, std::nullopt, true, {}, 1},
        {"remove from list", Answer::removeFromList, std::nullopt, false, {}, 0},
        {"cancel", Answer::cancel, std::nullopt, true, {}, 0},
    };
    for (const auto& c : cases) {
        // The list and the recorders outlast a case, so they are reset here; otherwise one case's
        // result would count in the next.
        RecentTemplatesManager::clear();
        RecentTemplatesManager::recordOpen("Other", QUuid::createUuid(), folder.filePath("other.zentu-tags"));
        RecentTemplatesManager::recordOpen("Gone", QUuid::createUuid(), missing);
        opened.clear();
        askedAbout.clear();
        choosePanels = 0;
        located = c.located;

        item(submenu("Open Recent"), "Gone")->trigger();
        ASSERT_EQ(askedAbout, QStringList({missing})) << c.name;
        ASSERT_TRUE(pendingAnswer) << c.name;
        EXPECT_TRUE(opened.isEmpty()) << c.name; // nothing happens before the answer
        pendingAnswer(c.answer);

        QStringList paths;
        for (const auto& entry : RecentTemplatesManager::loadEntries()) {
            paths << entry.path;
        }
        EXPECT_EQ(paths.contains(missing), c.entryKept) << c.name;
        // This entry's file does not exist either, yet it must stay: an answer concerns only the
        // template that was chosen.
        EXPECT_TRUE(paths.contains(folder.filePath("other.zentu-tags"))) << c.name;
        EXPECT_EQ(opened, c.opened) << c.name;
        EXPECT_EQ(choosePanels, c.choosePanels) << c.name;
    }
}

TEST_F(TemplateMenus, AnAnswerAfterTheWindowClosedDoesNothing) {
    RecentTemplatesManager::recordOpen("Gone", QUuid::createUuid(), folder.filePath("gone.zentu-tags"));
    item(submenu("Open Recent"), "Gone")->trigger();
    ASSERT_TRUE(pendingAnswer);
    // The window is destroyed while the question is still open, with its callback held in
    // pendingAnswer.
    delete delegate->activeProjectWindow();
    // A real file is offered, so if the late answer were acted on, the path would show up in
    // opened.
    located = folder.write("found.zentu-tags", "{}");
    pendingAnswer(Answer::locate);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(RecentTemplatesManager::loadEntries().size(), 1u);
}

TEST_F(TemplateMenus, FactoryPresetsInTheirOrder) {
    const std::vector<CustomTagWindow>& all = TagWindowPresets::all();
    ASSERT_FALSE(all.empty());
    QMenu* factory = submenu("New From Factory");
    ASSERT_NE(factory, nullptr);
    QStringList names;
    for (const CustomTagWindow& preset : all) {
        // Works on a copy, because QString::replace() changes the string in place and the presets
        // are shared.
        names << QString(preset.name).replace('&', "&&");
    }
    EXPECT_EQ(texts(factory), names);
    submenu("New From Factory"); // opening again lists them once
    EXPECT_EQ(texts(factory), names);

    factory->actions().back()->trigger();
    EXPECT_EQ(presets, QStringList({all.back().name}));
    // The menu is not validated again after this change, so the refusal has to come when the item
    // is triggered.
    hasTagWindow = false;
    factory->actions().front()->trigger();
    // Still the one preset from the first trigger; the second gave an alert instead.
    EXPECT_EQ(presets.size(), 1);
    EXPECT_EQ(alerts, QStringList({"No Tag Window"}));
}
