#pragma once

#include <QKeySequence>
#include <QString>

#include <vector>

// The program's main menu as data: every menu, item, key and action name in menu order. The menu
// bar of each project window is built from it (MainMenuBar), and the welcome and shortcuts windows
// read their key texts from it, so a key changes in one place.
//
// Keys translate the stored macOS equivalents one to one: Command is Ctrl, Option is Alt, Control
// is Meta, Shift is Shift, also in pairs, so no two items share a key.
struct MainMenuItem {
    enum class Kind { Command, Separator, Submenu };
    // Who answers the action: the active project window's command table, the application
    // delegate, the window itself (minimise, zoom), or the application (bring all to front).
    enum class Target { MainWindow, Delegate, Window, Application };

    Kind kind = Kind::Command;
    QString title;
    QString action; // the command's name in the command tables ("routeSave", "menuPlayPause")
    int tag = -1;   // told apart items of one action (the annotation tools' index)
    QKeySequence key;
    QKeySequence alternateKey; // a second key (F11 for full screen)
    Target target = Target::MainWindow;
    // A submenu filled when it opens: "recentProjects", "recentTemplates", "factoryPresets",
    // "cameraDevices", "microphoneDevices"; the Window menu's window list is "windowList".
    QString dynamicContent;
    std::vector<MainMenuItem> items; // of a submenu

    bool isSeparator() const { return kind == Kind::Separator; }
    // A key without Ctrl, Alt or Meta (Space, arrows, Tab, Backspace, "=", Shift+I…): typing in
    // a text field must reach the field, never the menu.
    bool hasBareKey() const;
    // True when `pressed` is one of the item's keys that a text field must keep (a bare key, or a
    // bare typing alternate such as Shift++ for Shift+=).
    bool takesTypedKey(const QKeySequence& pressed) const;
};

namespace MainMenuModel {

// The menus of the menu bar, in order: "Zentu", "File", "Edit", "Video", "Track", "Stack",
// "Recording", "Annotations", "Tag Window", "Window", "Help".
const std::vector<MainMenuItem>& menus();

// Every command item, depth first in menu order.
std::vector<const MainMenuItem*> commandItems();

// The item of `action` (and `tag` when the action has several items), or null.
const MainMenuItem* item(const QString& action, int tag = -1);

// The item's key as a user of this system reads it ("Ctrl+L", "Ctrl+Shift+L", "Space"); empty
// when the item has no key.
QString keyText(const QString& action, int tag = -1);
QString keyText(const QKeySequence& key);

} // namespace MainMenuModel
