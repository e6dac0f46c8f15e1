#pragma once

#include "App/MainMenuModel.h"
#include "App/MenuValidation.h"

#include <QMenuBar>

#include <functional>
#include <map>

class QAction;
class QMenu;

// The menu bar of a project window, built from MainMenuModel. Items that the window or the
// application answer go to `perform`; each is validated (enabled, title, check mark) through
// `validate` when its menu opens and again right before its key fires, so a key never runs a
// command that its menu would show disabled. Minimise, zoom and bring-all-to-front are answered
// here; the Window menu lists the open windows itself.
class MainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    struct Dispatcher {
        // The item's state now; `built` holds its title as built. Unset: enabled as built.
        std::function<MenuEntryState(const MainMenuItem& item, MenuEntryState built)> validate;
        std::function<void(const MainMenuItem& item)> perform;
        // Refills a submenu filled when it opens ("recentProjects", "recentTemplates", …).
        std::function<void(const QString& dynamicContent, QMenu* menu)> fillDynamic;
    };

    MainMenuBar(Dispatcher dispatcher, QWidget* parent);

    // The action of `action` (and `tag`), or null.
    QAction* action(const QString& action, int tag = -1) const;
    // The top-level menu titled `title`, or null.
    QMenu* menu(const QString& title) const;

    // Runs validation for every item of `menu` as when it opens (tests, and the menu itself).
    void validateMenu(QMenu* menu);
    // Validates the item and, when it is enabled, performs it: what a key press does.
    bool trigger(QAction* action);

private:
    QMenu* buildMenu(const MainMenuItem& item, QWidget* parent);
    void addItem(QMenu* menu, const MainMenuItem& item);
    void performBuiltIn(const MainMenuItem& item);
    void fillWindowList(QMenu* menu);

    Dispatcher m_dispatcher;
    std::map<QAction*, const MainMenuItem*> m_items;
    std::map<QMenu*, const MainMenuItem*> m_menus;
    std::vector<QAction*> m_windowListActions;
};
