/*
 * Turns the static menu tree of MainMenuModel into Qt menus and remembers, for each action and
 * menu, the model item it came from. Opening a menu first refills its dynamic part, then asks the
 * dispatcher for each item's title, enabled state and check mark. A click and a key press both end
 * in `trigger`, which asks again and then either acts on the window here or hands the item to the
 * dispatcher. The maps hold pointers into the model, which stay good because that tree is built
 * once and not changed.
 */
#include "App/MainMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>

MainMenuBar::MainMenuBar(Dispatcher dispatcher, QWidget* parent)
    : QMenuBar(parent)
    , m_dispatcher(std::move(dispatcher)) {
    // Keeps the bar inside the window even on platforms that would move it to a system-wide menu
    // bar.
    setNativeMenuBar(false);
    for (const MainMenuItem& top : MainMenuModel::menus()) {
        addMenu(buildMenu(top, this));
    }
}

QMenu* MainMenuBar::buildMenu(const MainMenuItem& item, QWidget* parent) {
    auto* menu = new QMenu(item.title, parent);
    menu->setToolTipsVisible(true); // a grey item's tooltip says why it cannot run now
    m_menus[menu] = &item;
    for (const MainMenuItem& child : item.items) {
        addItem(menu, child);
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
    // Keys stay live while the menu is closed; each key validates its item before it runs.
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        // Qt does not fire the shortcut of a disabled action, so whatever the last validation
        // greyed is enabled again here. Actions without a model item are left as they are.
        for (QAction* action : menu->actions()) {
            if (m_items.count(action) != 0) {
                action->setEnabled(true);
            }
        }
    });
    return menu;
}

// Calls `buildMenu` for a submenu, which calls back here for its children, so menus nest to
// whatever depth the model has.
void MainMenuBar::addItem(QMenu* menu, const MainMenuItem& item) {
    switch (item.kind) {
    case MainMenuItem::Kind::Separator:
        menu->addSeparator();
        return;
    case MainMenuItem::Kind::Submenu:
        menu->addMenu(buildMenu(item, menu));
        return;
    case MainMenuItem::Kind::Command:
        break;
    }
    QAction* action = menu->addAction(item.title);
    m_items[action] = &item;
    QList<QKeySequence> keys;
    if (!item.key.isEmpty()) {
        keys.append(item.key);
    }
    if (!item.alternateKey.isEmpty()) {
        keys.append(item.alternateKey);
    }
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, action] { trigger(action); });
}

// The map is ordered by pointer, not by menu position. An action name shared by several items,
// such as menuSelectTool, therefore needs its tag to get a definite result.
QAction* MainMenuBar::action(const QString& name, int tag) const {
    for (const auto& [action, item] : m_items) {
        if (item->action == name && (tag < 0 || item->tag == tag)) {
            return action;
        }
    }
    return nullptr;
}

QMenu* MainMenuBar::menu(const QString& title) const {
    for (QAction* action : actions()) {
        if (action->menu() != nullptr && action->menu()->title() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

void MainMenuBar::validateMenu(QMenu* menu) {
    const auto found = m_menus.find(menu);
    // Filling comes before the loop below, so the loop sees the menu's final list of actions.
    if (found != m_menus.end() && !found->second->dynamicContent.isEmpty()) {
        if (found->second->dynamicContent == QLatin1String("windowList")) {
            fillWindowList(menu);
        } else if (m_dispatcher.fillDynamic) {
            m_dispatcher.fillDynamic(found->second->dynamicContent, menu);
        }
    }
    for (QAction* action : menu->actions()) {
        const auto item = m_items.find(action);
        // Separators, submenus and window entries have no model item and keep the state they were
        // given.
        if (item == m_items.end()) {
            continue;
        }
        MenuEntryState state{item->second->title, true, std::nullopt};
        if (m_dispatcher.validate) {
            state = m_dispatcher.validate(*item->second, state);
        }
        action->setText(state.title);
        action->setEnabled(state.enabled);
        action->setToolTip(state.enabled ? QString() : state.disabledReason);
        action->setCheckable(state.checked.has_value());
        if (state.checked) {
            action->setChecked(*state.checked);
        }
    }
}

// Returns false for an action outside the model or one that validation disables. True means the
// item was allowed and passed on, not that its command succeeded.
bool MainMenuBar::trigger(QAction* action) {
    const auto found = m_items.find(action);
    if (found == m_items.end()) {
        return false;
    }
    const MainMenuItem& item = *found->second;
    MenuEntryState state{item.title, true, std::nullopt};
    if (m_dispatcher.validate) {
        state = m_dispatcher.validate(item, state);
    }
    if (!state.enabled) {
        return false;
    }
    if (item.target == MainMenuItem::Target::Window || item.target == MainMenuItem::Target::Application) {
        performBuiltIn(item);
    } else if (m_dispatcher.perform) {
        m_dispatcher.perform(item);
    }
    return true;
}

void MainMenuBar::performBuiltIn(const MainMenuItem& item) {
    QWidget* own = window();
    if (item.action == QLatin1String("performMiniaturize")) {
        own->showMinimized();
    } else if (item.action == QLatin1String("performZoom")) {
        own->isMaximized() ? own->showNormal() : own->showMaximized();
    } else if (item.action == QLatin1String("arrangeInFront")) {
        // Raises ordinary windows only, as dialogs and tool windows have another window type. This
        // bar's own window is raised last so that it ends on top.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->windowType() == Qt::Window) {
                widget->raise();
            }
        }
        own->raise();
        own->activateWindow();
    }
}

void MainMenuBar::fillWindowList(QMenu* menu) {
    // Removing an action from a menu does not delete it, so last time's entries are also scheduled
    // for deletion before the list is rebuilt.
    for (QAction* action : m_windowListActions) {
        menu->removeAction(action);
        action->deleteLater();
    }
    m_windowListActions.clear();
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() == Qt::Window && !widget->windowTitle().isEmpty()) {
            windows.append(widget);
        }
    }
    if (windows.isEmpty()) {
        return;
    }
    m_windowListActions.push_back(menu->addSeparator());
    for (QWidget* widget : windows) {
        QString title = widget->windowTitle();
        title.remove(QStringLiteral("[*]")); // the edited-mark placeholder
        QAction* entry = menu->addAction(title);
        entry->setCheckable(true);
        entry->setChecked(widget == QApplication::activeWindow());
        // The entry can outlive its window, since the list is rebuilt only on validation; the
        // guarded pointer then turns null and the click does nothing.
        QPointer<QWidget> target = widget;
        connect(entry, &QAction::triggered, this, [target] {
            if (target) {
                target->showNormal();
                target->raise();
                target->activateWindow();
            }
        });
        m_windowListActions.push_back(entry);
    }
}
