/*
 * Builds the context menus for a track tag and a stack clip. Entries come in two kinds: command
 * entries carry a command name that goes to the router when triggered, and callback entries run a
 * handler given by the caller. Only command entries are enabled and disabled by the router's
 * validation, once when the menu is built and again each time it opens. The returned menu belongs
 * to the caller, and its connections end with it.
 */
#include "Controls/ui/ItemContextMenu.h"

#include "Controls/ui/ClosureMenuItem.h"

namespace ItemContextMenu {
namespace {

// The key under which addCommand() stores an entry's command and commandOf() finds it. Entries
// without it are left alone by the validation.
const char* const kCommandProperty = "zentuMenuCommand";

void addCommand(QMenu& menu, const QString& title, const QString& command, const MenuCommandRouter& router) {
    QAction* action = menu.addAction(title);
    action->setProperty(kCommandProperty, command);
    // Copies of `perform` and the command are captured, so the router need not outlive the
    // building of the menu.
    QObject::connect(action, &QAction::triggered, &menu, [perform = router.perform, command] {
        if (perform) {
            perform(command);
        }
    });
}

void addCallback(QMenu& menu, const QString& title, std::function<void()> handler) {
    // QMenu does not take ownership of an action that is handed to it ready-made, so the item is
    // given the menu as well.
    menu.addAction(new ClosureMenuItem(title, Qt::Unchecked, std::move(handler), &menu));
}

void addSendToStack(QMenu& menu, std::unique_ptr<QMenu> submenu) {
    // A missing submenu and one without entries are treated alike: both end in the grey entry
    // below.
    if (submenu && !submenu->actions().isEmpty()) {
        submenu->setTitle(QStringLiteral("Send to Stack"));
        QMenu* owned = submenu.release();
        // addMenu() takes no ownership, so the menu is made the parent here. The flags are passed
        // along because setParent() without them clears the window flags that make the submenu a
        // popup.
        owned->setParent(&menu, owned->windowFlags());
        menu.addMenu(owned);
        return;
    }
    QAction* entry = menu.addAction(QStringLiteral("Send to Stack"));
    // This lasts across openings: the entry has no command, so validateAll() does not touch it.
    entry->setEnabled(false);
    // Grey only for want of a destination: the tooltip says what would give it one.
    entry->setToolTip(sendToStackUnavailableText());
    // A QMenu does not show its actions' tooltips unless told to.
    menu.setToolTipsVisible(true);
}

// Entries are enabled exactly when the router validates their command, checked again each time
// the menu opens.
void enableCommandsAutomatically(QMenu& menu, const MenuCommandRouter& router) {
    const auto validateAll = [&menu, validate = router.validate] {
        for (QAction* action : menu.actions()) {
            const QString command = commandOf(action);
            if (!command.isEmpty()) {
                // Without a validator, every command entry is grey.
                action->setEnabled(validate && validate(command));
            }
        }
    };
    // The first pass covers the entries added so far and makes their state right before the menu
    // has ever opened.
    validateAll();
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, validateAll);
}

void addLabelsEntry(QMenu& menu, std::function<void()>& labelsHandler) {
    if (labelsHandler) {
        // The handler is moved out of the caller's variable, which must not be used afterwards.
        // Without a handler, neither the entry nor its separator appears.
        addCallback(menu, QStringLiteral("Labels\u2026"), std::move(labelsHandler));
        menu.addSeparator();
    }
}

void addDeleteEntry(QMenu& menu, std::function<void()>& deleteHandler) {
    if (deleteHandler) {
        menu.addSeparator();
        addCallback(menu, QStringLiteral("Delete"), std::move(deleteHandler));
    }
}

} // namespace

std::unique_ptr<QMenu> forTrackTag(std::function<void()> labelsHandler,
                                   std::unique_ptr<QMenu> sendToStackMenu,
                                   std::function<void()> deleteHandler, const MenuCommandRouter& router) {
    auto menu = std::make_unique<QMenu>(QStringLiteral("Clip"));
    addLabelsEntry(*menu, labelsHandler);
    // The key in the title is only text: no shortcut is set on the action, so a change of key must
    // be made here too.
    addCommand(*menu, QStringLiteral("Note\u2026 (N)"), MenuCommands::kEditTrackTagNote, router);
    menu->addSeparator();
    addCommand(*menu, QStringLiteral("Set Start to Playhead"), MenuCommands::kSetTagStartTimeToPlayhead,
               router);
    addCommand(*menu, QStringLiteral("Set End to Playhead"), MenuCommands::kSetTagEndTimeToPlayhead, router);
    // The amount is only part of the title; the step itself is up to what the router does with the
    // command.
    addCommand(*menu, QStringLiteral("Extend Start 2.5s"), MenuCommands::kExtendStartTimeSmall, router);
    addCommand(*menu, QStringLiteral("Extend End 2.5s"), MenuCommands::kExtendEndTimeSmall, router);
    addCommand(*menu, QStringLiteral("Duplicate at Playhead (Ctrl+D)"), MenuCommands::kMenuDuplicateTag,
               router);
    menu->addSeparator();
    addCommand(*menu, QStringLiteral("Add to Stack"), MenuCommands::kMenuAddToStack, router);
    addSendToStack(*menu, std::move(sendToStackMenu));
    addCommand(*menu, QStringLiteral("Add to Clip Playlist"), MenuCommands::kAddTagToClipPlaylist, router);
    addDeleteEntry(*menu, deleteHandler);
    // Comes last, so that the first validation sees all the entries.
    enableCommandsAutomatically(*menu, router);
    return menu;
}

std::unique_ptr<QMenu> forStackClip(std::function<void()> labelsHandler,
                                    std::unique_ptr<QMenu> sendToStackMenu,
                                    std::function<void()> deleteHandler, const MenuCommandRouter& router) {
    auto menu = std::make_unique<QMenu>(QStringLiteral("Stack Clip"));
    addLabelsEntry(*menu, labelsHandler);
    addCommand(*menu, QStringLiteral("Note\u2026 (N)"), MenuCommands::kEditStackClipNote, router);
    menu->addSeparator();
    // These are the same commands as in the track tag menu, so their names alone do not tell the
    // router which kind of item is meant. The note entries do have a command of their own for each
    // menu.
    addCommand(*menu, QStringLiteral("Extend Start 2.5s"), MenuCommands::kExtendStartTimeSmall, router);
    addCommand(*menu, QStringLiteral("Extend End 2.5s"), MenuCommands::kExtendEndTimeSmall, router);
    menu->addSeparator();
    addCommand(*menu, QStringLiteral("Split Clip"), MenuCommands::kSplitClipAtPlayhead, router);
    addCommand(*menu, QStringLiteral("Insert Stop Frame"), MenuCommands::kMenuInsertStopFrame, router);
    addCommand(*menu, QStringLiteral("Insert Title Card"), MenuCommands::kAddTitleCardAtPlayhead, router);
    menu->addSeparator();
    addSendToStack(*menu, std::move(sendToStackMenu));
    addCommand(*menu, QStringLiteral("Export Stack\u2026"), MenuCommands::kMenuExportStack, router);
    addDeleteEntry(*menu, deleteHandler);
    enableCommandsAutomatically(*menu, router);
    return menu;
}

QString sendToStackUnavailableText() {
    return QStringLiteral("No other stack to send to: make another stack, or open another project "
                          "with a stack.");
}

// Empty for a null action and for entries without a command, such as separators, submenus and
// callback entries.
QString commandOf(const QAction* action) {
    return action ? action->property(kCommandProperty).toString() : QString();
}

} // namespace ItemContextMenu
