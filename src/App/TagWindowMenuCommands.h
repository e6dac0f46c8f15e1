#pragma once

#include "App/MenuValidation.h"

#include <QString>

class MainWindowController;
class TagWindowViewController;

// The Tag Window menu's commands as a project window answers them: each goes to the window's
// tag-window controller, and validation reads the selected template, the mode and the report
// screen from it. The shell has checked that a tag window exists and that build-mode commands
// run only in build mode. Main thread only.
namespace TagWindowMenuCommands {

// The window's tag-window controller; null when the window has none (or a stand-in pane).
TagWindowViewController* controller(const MainWindowController& window);

// Runs a Tag Window command ("newTemplate", "openTemplate", "saveTemplate", "saveTemplateAs",
// "exportTemplate", "deleteTemplate", "newLabel", "deleteSelectedButton", "switchToBuildMode",
// "switchToTagMode"); false when `command` is none of them or the window has no tag window.
bool perform(MainWindowController& window, const QString& command);

// The tag-window facts of the menu validation: template, mode, report clipboard, save routing.
void fillFacts(const MainWindowController& window, MenuValidationContext& context);

} // namespace TagWindowMenuCommands
