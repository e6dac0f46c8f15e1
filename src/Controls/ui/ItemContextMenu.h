#pragma once

#include "Controls/MenuCommandRouter.h"

#include <QMenu>

#include <functional>
#include <memory>

// The right-click menus of a tag instance on the timeline and of a clip in the stack editor, built
// in one place so both keep the same shape and wording. Command entries carry their command name
// (QAction::data) and go through `router`; callback entries are ClosureMenuItems, always enabled.
namespace ItemContextMenu {

// `labelsHandler` opens the label popover (given only when the tag window has label buttons);
// `sendToStackMenu` lists the stacks the item can be sent to (the menu takes it over);
// `deleteHandler` deletes the item.
std::unique_ptr<QMenu> forTrackTag(std::function<void()> labelsHandler,
                                   std::unique_ptr<QMenu> sendToStackMenu,
                                   std::function<void()> deleteHandler, const MenuCommandRouter& router = {});

std::unique_ptr<QMenu> forStackClip(std::function<void()> labelsHandler,
                                    std::unique_ptr<QMenu> sendToStackMenu,
                                    std::function<void()> deleteHandler,
                                    const MenuCommandRouter& router = {});

// The tooltip of a grey "Send to Stack" entry: why it cannot run now.
QString sendToStackUnavailableText();

// The command name an entry carries, empty for other entries.
QString commandOf(const QAction* action);

} // namespace ItemContextMenu
