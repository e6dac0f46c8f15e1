#pragma once

#include <QObject>
#include <QString>

#include <functional>

struct CustomTagWindow;
struct ShellWindowHooks;
struct ShellPrompts;
class ProjectWindows;
class QMenu;
class QWidget;

// The menus that list things to open: File › Open Recent (projects), Tag Window › Open Recent
// (templates, with the questions for one whose file has gone) and Tag Window › New From Factory.
// Templates open in the tag window of the active project window of `windows`.
class RecentItemsMenus : public QObject {
public:
    RecentItemsMenus(ProjectWindows& windows, const ShellWindowHooks& hooks, const ShellPrompts& prompts);

    // Opens a recent project package.
    std::function<void(const QString& path)> onOpenProject;
    // Whether the active project window shows a tag window now.
    std::function<bool()> hasTagWindowProvider;

    // Fills `menu` when `content` names one of these lists ("recentProjects", "recentTemplates",
    // "factoryPresets"); false for any other content.
    bool fill(const QString& content, QMenu* menu);
    // Opens the template at `path` in the active tag window, or asks what to do when the file has
    // gone.
    void openRecentTemplate(const QString& path);
    void openPresetTemplate(const CustomTagWindow& preset);

private:
    void fillRecentProjects(QMenu* menu);
    void openRecentProject(const QString& path);
    void fillRecentTemplates(QMenu* menu);
    void fillFactoryPresets(QMenu* menu);
    // The active project window when it has a tag window; else the "No Tag Window" alert and null.
    QWidget* tagWindowHostOrAlert();
    void showMissingTemplateAlert(const QString& path, QWidget* window);
    // A name from a file shown as a menu item: "&" is a literal ampersand, not a mnemonic.
    static QString menuText(const QString& name);

    ProjectWindows& m_windows;
    const ShellWindowHooks& m_hooks;
    const ShellPrompts& m_prompts;
};
