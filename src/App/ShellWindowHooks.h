#pragma once

#include "App/FileOpenRouting.h"
#include "App/MainMenuModel.h"
#include "App/MenuValidation.h"
#include "Controls/MenuCommandRouter.h"

#include <QString>

#include <functional>

struct CustomTagWindow;
class ProjectDocument;
class QMenu;
class QWidget;

// What the shell needs of a project window. Only makeWindow is required. The project window
// installs these (MainWindow::installWindowHooks); the shell's parts read them at each call.
struct ShellWindowHooks {
    // Builds the (not yet shown) window of `document`. The shell owns the document and deletes
    // the window when it closes.
    std::function<QWidget*(ProjectDocument& document)> makeWindow;
    // The window's command table: the menu items it answers, by action name ("menuPlayPause";
    // items of one action told apart by tag are "menuSelectTool:3"). Null: it answers none.
    std::function<MenuCommandRouter*(QWidget* window)> commandRouter;
    // The whole state of one of the window's items: enabled, and the title or check mark the
    // window rewrites ("Undo Edit Tag", the current drawing tool). Unset: the router's answer.
    std::function<MenuEntryState(QWidget* window, const MainMenuItem& item, MenuEntryState built)>
        validateItem;
    // Fills the window's part of the menu validation facts (panes, template, report state…).
    std::function<void(QWidget* window, MenuValidationContext& context)> validationFacts;
    // Imports a track file, stack file or other tool's tag list into the window.
    std::function<void(QWidget* window, FileOpenRouting::Route route, const QString& path)> importFile;
    // Opens a tag-window template file in the window's tag window.
    std::function<void(QWidget* window, const QString& path)> openTemplateFile;
    // Loads a factory preset into the window's tag window, tied to no file.
    std::function<void(QWidget* window, const CustomTagWindow& preset)> openPresetTemplate;
    // The tag window's own open panel ("Choose Another…").
    std::function<void(QWidget* window)> chooseTemplateFile;
    // The window's "Open Video…" and "New Project…" steps.
    std::function<void(QWidget* window)> openVideo;
    // Opens the video at `path` in the window, or in a new project window when it shows one
    // already (a video named on the command line).
    std::function<void(QWidget* window, const QString& path)> openVideoFile;
    std::function<void(QWidget* window)> newProjectFromVideos;
    // Edit commands after the text field had its try: the report screen, the build-mode
    // canvas, the timeline's select-all (in the order the window decides). True when handled.
    // Installed by the project window (MainWindow::installWindowHooks); unset, only the text field
    // takes the Edit commands.
    std::function<bool(QWidget* window, const QString& action)> performEdit;
    // Before the window closes (also at Quit): what its panes keep on their own is written now, and
    // what nothing would keep (edits of a factory tag window, an unsaved report) is asked about.
    // False when the user keeps the window. Asked once per close, before the project's own question.
    std::function<bool(QWidget* window)> prepareToClose;
    // Live capture of the window; finalizing and stopping also cover its screen recording.
    std::function<bool(QWidget* window)> isCapturing;
    std::function<bool(QWidget* window)> isFinalizing;
    std::function<void(QWidget* window)> stopCapture;
    // Fills the submenus that open with the window's own lists: "cameraDevices",
    // "microphoneDevices" (the shell fills the project and template lists itself); the window's
    // recording fills them (MainWindow::installCaptureHooks).
    std::function<void(QWidget* window, const QString& content, QMenu* menu)> fillMenu;
};
