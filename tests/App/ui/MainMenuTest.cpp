/*
 * Checks the main menu at three levels: the static command table, the help texts built from it,
 * and a live menu bar in a real window. The table tests read titles and keys straight from the
 * model, and the welcome and shortcuts panels are then compared with those same keys. The menu bar
 * tests use a fixture whose dispatcher looks up a set of disabled actions and logs what gets
 * performed, so a test sends a key and reads the log. Key presses need the window active and a
 * widget focused first.
 */
#include "App/MainMenuBar.h"
#include "App/MainMenuModel.h"
#include "App/ShortcutsWindowController.h"
#include "App/TextResponder.h"
#include "Onboarding/ui/WelcomeModal.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

TEST(MainMenuModel, NoTwoItemsShareAKey) {
    std::map<QString, QString> owners;
    for (const MainMenuItem* item : MainMenuModel::commandItems()) {
        // An item can hold two keys, and both compete in the same map, so an alternate key may not
        // repeat another item's main key. Unset keys are skipped, otherwise the second item
        // without one would count as a clash on the empty text.
        for (const QKeySequence& key : {item->key, item->alternateKey}) {
            if (key.isEmpty()) {
                continue;
            }
            const QString text = key.toString(QKeySequence::PortableText);
            // When the key is already present, emplace leaves the first owner in place, so the
            // failure message can name both items.
            const auto [it, inserted] = owners.emplace(text, item->title);
            EXPECT_TRUE(inserted) << text.toStdString() << " is taken by both " << it->second.toStdString()
                                  << " and " << item->title.toStdString();
        }
    }
    // The pairs that Ctrl+Meta and Ctrl+Alt keep apart.
    const struct {
        const char* action;
        const char* key;
    } pairs[] = {{"newEmptyProject", "Ctrl+Alt+N"},
                 {"newTemplate", "Ctrl+Meta+N"},
                 {"menuToggleLiveCapture", "Ctrl+Alt+R"},
                 {"menuOpenLastRecording", "Ctrl+Meta+R"},
                 {"menuGoToLive", "Ctrl+Alt+L"},
                 {"newLabel", "Ctrl+Meta+L"},
                 {"menuExportIndividualClips", "Ctrl+Alt+E"},
                 {"menuExportRowByRow", "Ctrl+Meta+E"},
                 {"openProject", "Ctrl+Shift+L"},
                 {"openVideoFromMenu", "Ctrl+L"},
                 {"deleteTagSelection", "Backspace"},
                 {"deleteTemplate", "Ctrl+Backspace"},
                 {"menuDiscardRecording", "Ctrl+Shift+Backspace"},
                 {"extendStartTimeSmall", "Shift+I"}};
    // Both sides are parsed into key sequences before comparing, so only the keys matter and not
    // how the text is spelled or ordered.
    for (const auto& pair : pairs) {
        EXPECT_EQ(QKeySequence(MainMenuModel::keyText(pair.action)), QKeySequence(QString(pair.key)))
            << pair.action;
    }
    EXPECT_EQ(MainMenuModel::item("toggleFullScreen")->alternateKey, QKeySequence(Qt::Key_F11));
}

TEST(MainMenuModel, MenusInOrderWithoutTheOtherSystemsItems) {
    QStringList titles;
    for (const MainMenuItem& menu : MainMenuModel::menus()) {
        titles << menu.title;
    }
    // Comparing the whole list pins the order as well, and an extra or missing menu fails too.
    EXPECT_EQ(titles, QStringList({"Zentu", "File", "Edit", "Video", "Track", "Stack", "Recording",
                                   "Annotations", "Tag Window", "Window", "Help"}));
    for (const char* absent : {"Services", "Hide Zentu", "Hide Others", "Show All"}) {
        for (const MainMenuItem* item : MainMenuModel::commandItems()) {
            EXPECT_NE(item->title, QString(absent));
        }
    }
    EXPECT_EQ(MainMenuModel::item("menuRevealLastRecording")->title, "Reveal Last Recording in File Manager");
    // Several tools share one action name, and the second argument tells them apart. It counts
    // from zero while the keys count from one: 3 is the circle, chosen with "4".
    EXPECT_EQ(MainMenuModel::item("menuSelectTool", 3)->title, "Circle Tool");
    EXPECT_EQ(MainMenuModel::keyText("menuSelectTool", 3), "4");
}

TEST(WelcomeAndShortcuts, NameTheMenusRealKeys) {
    WelcomeModal::dismiss(); // nothing up; stores the flag
    QWidget host;
    // Created without a parent, so the test deletes it itself once the step text is read.
    auto* panel = new WelcomeWindowController(nullptr);
    EXPECT_EQ(panel->stepDetail(0), "File ▸ Open Video, or press Ctrl+L.");
    delete panel;

    std::map<QString, QString> keys;
    for (const auto& section : ShortcutsWindowController::sections()) {
        for (const auto& row : section.rows) {
            // The section title is part of the map key because the same action text may appear
            // under two sections. A repeat within one section would overwrite the earlier row.
            keys[section.title + "/" + row.action] = row.key;
            EXPECT_FALSE(row.key.isEmpty()) << row.action.toStdString();
            EXPECT_FALSE(row.key.contains(QChar(0x2318))) << row.key.toStdString(); // no ⌘ left
        }
    }
    EXPECT_EQ(ShortcutsWindowController::sections().size(), 7u);
    // The timeline's drags name the keys that choose them.
    const std::map<QString, QString> drags{
        {"Timeline Mouse/Trim a tag", "Drag its end, or Shift+drag"},
        {"Timeline Mouse/Send a tag to the stack", "Drag it, or Ctrl+drag"},
        {"Timeline Mouse/Copy a tag to another row", "Ctrl+Alt+drag"},
        {"Timeline Mouse/Move a tag in time", "Ctrl+Alt+Shift+drag"},
    };
    for (const auto& [row, key] : drags) {
        // Indexing a std::map with a missing name yields an empty string, so a renamed or dropped
        // row shows up here as a mismatch and not as a crash.
        EXPECT_EQ(keys[row], key) << row.toStdString();
    }
    // Where the older table and the menu disagree, the menu holds.
    EXPECT_EQ(keys["General/Open Project"], "Ctrl+Shift+L");
    EXPECT_EQ(keys["General/Open Video"], "Ctrl+L");
    EXPECT_EQ(keys["Video/Mute / Unmute"], "Ctrl+Shift+M");
    EXPECT_EQ(keys["Tag Window/New template"], MainMenuModel::keyText("newTemplate"));
    EXPECT_EQ(keys["Stack/Add new row"], "Shift+=");
    EXPECT_EQ(keys["Annotations/Circle"], "4");
    // Stepping clip to clip while presenting is listed with the keys the window takes for it.
    EXPECT_EQ(keys["Stack/Next clip while presenting"], "Down or Page Down");
    EXPECT_EQ(keys["Stack/Previous clip while presenting"], "Up or Page Up");
    EXPECT_EQ(keys["Stack/Start / stop presentation"], "Ctrl+Shift+F");
    EXPECT_EQ(keys["Stack/Insert title card"], "Ctrl+Shift+]");
    // Plain arrows step the playhead: a tag is moved and trimmed by the arrows with a modifier.
    EXPECT_EQ(keys["Track/Move selected tag by a frame"], "Alt+Left / Alt+Right");
    EXPECT_EQ(keys["Track/Move tag start by a frame"], "Shift+Left / Shift+Right");
    EXPECT_EQ(keys["Video/Next frame"], "Right");
    // The File menu's item is "Close" wherever the pointer is; the panel's row names the window.
    EXPECT_EQ(MainMenuModel::item("routeClose")->title, "Close");
    EXPECT_EQ(keys["General/Close Window"], "Ctrl+W");
    // Counts by key text across the sections, so a second row claiming Ctrl+W under another name
    // would make this 2.
    EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](const auto& row) { return row.second == "Ctrl+W"; }),
              1);
    for (const auto& [action, key] : keys)
        EXPECT_NE(key, "Arrow keys") << action.toStdString();
}

namespace {

// A project window whose command table records what reaches it.
struct MenuFixture {
    QMainWindow window;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
    QStringList performed;
    // Action names the dispatcher refuses. The set is read at each validation, so a test can
    // change it after the bar is built.
    std::set<QString> disabled;
    MainMenuBar* bar = nullptr;

    MenuFixture() {
        MainMenuBar::Dispatcher dispatcher;
        // The state arrives as the bar worked it out; just the enabled flag is replaced and the
        // rest goes back unchanged. The lambda holds this fixture's address, so the fixture must
        // stay where it was constructed.
        dispatcher.validate = [this](const MainMenuItem& item, MenuEntryState state) {
            state.enabled = disabled.count(item.action) == 0;
            return state;
        };
        dispatcher.perform = [this](const MainMenuItem& item) { performed << item.action; };
        bar = new MainMenuBar(dispatcher, &window);
        window.setMenuBar(bar);
        auto* central = new QWidget;
        field = new QLineEdit(central);
        button = new QPushButton("x", central);
        // Both children start at the top left corner, so the button is moved below the field to
        // keep them from overlapping.
        button->move(0, 40);
        window.setCentralWidget(central);
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        // Shortcuts are matched against the active window, so tests may send keys only after this.
        // It is an EXPECT because ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

} // namespace

TEST(MainMenuBar, KeysReachTheCommandsButNeverTakeTypingFromATextField) {
    TextFieldKeyGuard guard;
    // A filter on the application object sees events before the widget they are meant for, which
    // lets the guard act before shortcut matching takes a key from the text field.
    qApp->installEventFilter(&guard);
    MenuFixture fixture;

    fixture.button->setFocus();
    QTest::keyClick(fixture.button, Qt::Key_Equal);
    QTest::keyClick(fixture.button, Qt::Key_I, Qt::ShiftModifier);
    // Shift with "=" arrives from a US layout as Shift with "+".
    QTest::keyClick(fixture.button, Qt::Key_Plus, Qt::ShiftModifier);
    QTest::keyClick(fixture.button, Qt::Key_Equal, Qt::ShiftModifier);
    QTest::keyClick(fixture.button, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(fixture.performed, QStringList({"menuAddToStack", "extendStartTimeSmall", "menuAddNewRow",
                                              "menuAddNewRow", "openVideoFromMenu"}));

    // The log is emptied so that what follows shows only keys sent to the text field.
    fixture.performed.clear();
    fixture.field->setFocus();
    QTest::keyClick(fixture.field, Qt::Key_Equal);
    QTest::keyClick(fixture.field, Qt::Key_Space);
    QTest::keyClick(fixture.field, 'I', Qt::ShiftModifier);
    QTest::keyClick(fixture.field, Qt::Key_Plus, Qt::ShiftModifier);
    QTest::keyClick(fixture.field, Qt::Key_3);
    QTest::keyClick(fixture.field, Qt::Key_Backspace);
    // The text grows as "=", "= ", "= I", "= I+", "= I+3", and Backspace then removes the 3. Each
    // of these keys stayed in the field, including ones that are commands when the button has
    // focus.
    EXPECT_EQ(fixture.field->text(), "= I+");
    QTest::keyClick(fixture.field, Qt::Key_L, Qt::ControlModifier); // commands with Ctrl still work
    EXPECT_EQ(fixture.performed, QStringList({"openVideoFromMenu"}));
    qApp->removeEventFilter(&guard);
}

TEST(MainMenuBar, ValidatesWhenAMenuOpensAndBeforeAKeyFires) {
    MenuFixture fixture;
    fixture.disabled = {"menuPlayPause"};
    QMenu* video = fixture.bar->menu("Video");
    ASSERT_NE(video, nullptr);
    // popup returns at once, unlike exec, so the test can go on and wait for the menu to become
    // visible.
    video->popup(fixture.window.mapToGlobal(QPoint(10, 10))); // opening validates
    ASSERT_TRUE(QTest::qWaitFor([&] { return video->isVisible(); }, 1000));
    EXPECT_FALSE(fixture.bar->action("menuPlayPause")->isEnabled());
    EXPECT_TRUE(fixture.bar->action("menuNextFrame")->isEnabled());
    // An open popup takes the keyboard, so it is closed and the window made active again before
    // any key is sent.
    video->hide();
    fixture.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fixture.window));

    // Between menu openings the state may change: the key asks again.
    fixture.button->setFocus();
    QTest::keyClick(fixture.button, Qt::Key_Space);
    EXPECT_TRUE(fixture.performed.isEmpty());
    fixture.disabled.clear();
    // No menu was opened since the action was last refused, so this press succeeds only if the key
    // itself triggers a new validation.
    QTest::keyClick(fixture.button, Qt::Key_Space);
    EXPECT_EQ(fixture.performed, QStringList({"menuPlayPause"}));
}

TEST(MainMenuBar, WindowMenuListsTheOpenWindowsAndZoomToggles) {
    MenuFixture fixture;
    fixture.window.setWindowTitle("Match 3");
    QMenu* windowMenu = fixture.bar->menu("Window");
    // Called directly, this refreshes the window list without having to show the menu.
    fixture.bar->validateMenu(windowMenu);
    QStringList titles;
    for (QAction* action : windowMenu->actions()) {
        titles << action->text();
    }
    EXPECT_TRUE(titles.contains("Match 3"));
    EXPECT_FALSE(fixture.window.isMaximized());
    fixture.bar->trigger(fixture.bar->action("performZoom"));
    // The window system may apply the new state later, so it is polled for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.window.isMaximized(); }, 2000));
}
