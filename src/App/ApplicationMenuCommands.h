#pragma once

#include "App/MainMenuModel.h"
#include "App/MenuValidation.h"

#include <QObject>
#include <QString>

#include <functional>

struct ShellWindowHooks;
struct ShellPrompts;
class MainMenuBar;
class MenuCommandRouter;
class ProjectWindows;
class QMenu;
class QWidget;

// The one menu of every project window: its bars, the validation of each item, and what an item
// does. The shell's own items (projects, saving, closing, the edit routing, help, the tag-window
// guards) are answered here; the window's items go to the active project window's command table.
class ApplicationMenuCommands : public QObject {
public:
    ApplicationMenuCommands(ProjectWindows& windows, const ShellWindowHooks& hooks,
                            const ShellPrompts& prompts);

    // Opens a project package chosen with "Open Project…".
    std::function<void(const QString& path)> onOpenProject;
    // Fills the shell's own lists (recent projects and templates, factory presets); false when
    // `content` is not one of them, which the active window then fills.
    std::function<bool(const QString& content, QMenu* menu)> fillListMenu;

    // The menu bar for a project window (every project window gets its own).
    MainMenuBar* makeMenuBar(QWidget* window);
    // The facts validation reads now.
    MenuValidationContext validationContext() const;
    // The validation of one item: the shell's rules for its own items, the window's table for
    // the window's items (disabled when no project window answers them).
    MenuEntryState validateMenuItem(const MainMenuItem& item, MenuEntryState built) const;
    void perform(const MainMenuItem& item);

private:
    void performDelegateCommand(const MainMenuItem& item);
    // The tag window's menu commands, once the window has one (and build mode where they need it).
    void performTagWindowCommand(const QString& action);
    void routeEdit(const QString& action);
    void routeSave(bool saveAs);
    void routeClose();
    void openProjectFromPanel();
    void showKeyboardShortcuts();
    void openQuickStartGuide();
    void fillDynamicMenu(const QString& content, QMenu* menu);
    // The command table of the active project window, or null.
    MenuCommandRouter* activeRouter() const;
    void windowPerforms(const QString& command) const;
    static QString routerCommand(const MainMenuItem& item);
    static bool isTagWindowCommand(const QString& action);
    static bool isEditCommand(const QString& action);

    static constexpr QLatin1String kWatermarkKey{"zentu.watermark.enabled"};

    ProjectWindows& m_windows;
    const ShellWindowHooks& m_hooks;
    const ShellPrompts& m_prompts;
};
