/*
 * Fills the menus of recent projects, recent templates and factory presets, and carries out what
 * their items do. A content string picks the list; each listed item captures its path or preset
 * and, when triggered, goes through a guarded pointer to one of the open methods. Projects leave
 * through onOpenProject, while templates and presets first need a host window from
 * tagWindowHostOrAlert and then leave through the window hooks. The recent lists are stored
 * elsewhere, so a menu shows what was stored when it was last filled.
 */
#include "App/RecentItemsMenus.h"

#include "App/ProjectWindows.h"
#include "App/RecentProjects.h"
#include "App/ShellPrompts.h"
#include "App/ShellWindowHooks.h"
#include "TagWindows/RecentTemplatesManager.h"
#include "TagWindows/TagWindowPresets.h"

#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

// All three arguments are kept as references, so they must outlive this object.
RecentItemsMenus::RecentItemsMenus(ProjectWindows& windows, const ShellWindowHooks& hooks,
                                   const ShellPrompts& prompts)
    : m_windows(windows)
    , m_hooks(hooks)
    , m_prompts(prompts) {}

// Works on a copy because replace changes the string in place: "Home & Away" becomes "Home &&
// Away", which Qt draws with a single ampersand.
QString RecentItemsMenus::menuText(const QString& name) {
    QString text = name;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

bool RecentItemsMenus::fill(const QString& content, QMenu* menu) {
    if (content == QLatin1String("recentProjects")) {
        fillRecentProjects(menu);
    } else if (content == QLatin1String("recentTemplates")) {
        fillRecentTemplates(menu);
    } else if (content == QLatin1String("factoryPresets")) {
        fillFactoryPresets(menu);
    } else {
        // The menu has not been touched at this point, so the caller is free to fill it another
        // way.
        return false;
    }
    return true;
}

// --- projects -------------------------------------------------------------------------------------

void RecentItemsMenus::fillRecentProjects(QMenu* menu) {
    // Clearing deletes the actions the menu owns together with their connections, so a refill
    // never doubles an item.
    menu->clear();
    const QStringList paths = RecentProjects::paths();
    if (paths.isEmpty()) {
        menu->addAction(QStringLiteral("No Recent Projects"))->setEnabled(false);
        return;
    }
    QPointer<RecentItemsMenus> self(this);
    for (const QString& path : paths) {
        connect(menu->addAction(menuText(RecentProjects::title(path))), &QAction::triggered, this,
                [self, path] {
                    if (self) {
                        self->openRecentProject(path);
                    }
                });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Clear Menu")), &QAction::triggered, this,
            [] { RecentProjects::clear(); });
}

// Existence is tested when the item is picked, not when the menu is filled, so a missing project
// is still listed and gets reported here.
void RecentItemsMenus::openRecentProject(const QString& path) {
    if (!QFileInfo::exists(path)) {
        RecentProjects::note(path); // the entry stays
        m_prompts.showAlert(QStringLiteral("Project Not Found"),
                            QStringLiteral("“%1” could not be found. It may have been moved or deleted.")
                                .arg(QFileInfo(path).fileName()));
        return;
    }
    if (onOpenProject) {
        onOpenProject(path);
    }
}

// --- templates ------------------------------------------------------------------------------------

void RecentItemsMenus::fillRecentTemplates(QMenu* menu) {
    menu->clear();
    // Runs before the load so that anything it stores is already among the entries read next.
    RecentTemplatesManager::migrateFromLibraryIfNeeded();
    const std::vector<RecentTemplatesManager::Entry> entries = RecentTemplatesManager::loadEntries();
    if (entries.empty()) {
        menu->addAction(QStringLiteral("No Recent Templates"))->setEnabled(false);
        return;
    }
    QPointer<RecentItemsMenus> self(this);
    for (const RecentTemplatesManager::Entry& entry : entries) {
        const QString path = entry.path;
        connect(menu->addAction(menuText(entry.name)), &QAction::triggered, this, [self, path] {
            if (self) {
                self->openRecentTemplate(path);
            }
        });
    }
    menu->addSeparator();
    QPointer<QMenu> target(menu);
    connect(menu->addAction(QStringLiteral("Clear Menu")), &QAction::triggered, this, [self, target] {
        RecentTemplatesManager::clear();
        // Refilled on the next turn: the item that runs this belongs to the menu being cleared.
        if (self && target) {
            // The menu is the timer's context, so the refill is dropped if the menu is destroyed
            // first; this object's own lifetime still needs the test inside.
            QTimer::singleShot(0, target.data(), [self, target] {
                if (self && target) {
                    self->fillRecentTemplates(target);
                }
            });
        }
    });
}

// Any action already in the menu counts as filled, so the menu must arrive empty the first time.
void RecentItemsMenus::fillFactoryPresets(QMenu* menu) {
    if (!menu->isEmpty()) {
        return; // the presets never change while the program runs
    }
    QPointer<RecentItemsMenus> self(this);
    for (const CustomTagWindow& preset : TagWindowPresets::all()) {
        // The preset is captured as a copy, so the item does not depend on the loop's container
        // staying alive.
        connect(menu->addAction(menuText(preset.name)), &QAction::triggered, this, [self, preset] {
            if (self) {
                self->openPresetTemplate(preset);
            }
        });
    }
}

QWidget* RecentItemsMenus::tagWindowHostOrAlert() {
    QWidget* window = m_windows.activeProjectWindow();
    // A provider that was never set counts as having no tag window, and it is asked only once a
    // project window has been found.
    if (window == nullptr || !hasTagWindowProvider || !hasTagWindowProvider()) {
        m_prompts.showAlert(QStringLiteral("No Tag Window"),
                            QStringLiteral("Please open a Tag Window first."));
        return nullptr;
    }
    return window;
}

void RecentItemsMenus::openRecentTemplate(const QString& path) {
    QWidget* window = tagWindowHostOrAlert();
    if (window == nullptr) {
        return;
    }
    // A folder at this path counts as missing too, since isFile accepts only a file or a link to
    // one.
    if (QFileInfo(path).isFile()) {
        if (m_hooks.openTemplateFile) {
            m_hooks.openTemplateFile(window, path);
        }
        return;
    }
    showMissingTemplateAlert(path, window);
}

void RecentItemsMenus::openPresetTemplate(const CustomTagWindow& preset) {
    QWidget* window = tagWindowHostOrAlert();
    // On null the alert has already been shown, so there is nothing more to report.
    if (window != nullptr && m_hooks.openPresetTemplate) {
        m_hooks.openPresetTemplate(window, preset);
    }
}

// Up to two callbacks run in turn, the answer and then the located file; both carry the path by
// value because it identifies the stale entry to remove.
void RecentItemsMenus::showMissingTemplateAlert(const QString& path, QWidget* window) {
    if (!m_prompts.askAboutMissingTemplate) {
        return;
    }
    using Answer = ShellPrompts::MissingTemplateAnswer;
    // The answer arrives later: the window or the shell may have gone by then.
    QPointer<RecentItemsMenus> self(this);
    QPointer<QWidget> host(window);
    m_prompts.askAboutMissingTemplate(window, path, [self, host, path](Answer answer) {
        if (!self || !host) {
            return;
        }
        switch (answer) {
        case Answer::locate:
            if (self->m_prompts.locateTemplate) {
                self->m_prompts.locateTemplate(host,
                                               [self, host, path](const std::optional<QString>& chosen) {
                                                   if (!chosen) {
                                                       return; // cancelled: the stale entry stays
                                                   }
                                                   // The old entry goes only once a replacement is
                                                   // chosen, and ahead of the test below because
                                                   // removing it needs neither the window nor this
                                                   // object.
                                                   RecentTemplatesManager::remove(path);
                                                   // Tested again, as either may have gone while the
                                                   // file was being located.
                                                   if (self && host && self->m_hooks.openTemplateFile) {
                                                       self->m_hooks.openTemplateFile(host, *chosen);
                                                   }
                                               });
            }
            break;
        // Unlike locating, this branch leaves the missing template's entry in the list.
        case Answer::chooseAnother:
            if (self->m_hooks.chooseTemplateFile) {
                self->m_hooks.chooseTemplateFile(host);
            }
            break;
        case Answer::removeFromList:
            RecentTemplatesManager::remove(path);
            break;
        case Answer::cancel:
            break;
        }
    });
}
