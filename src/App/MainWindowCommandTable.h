#pragma once

#include "Annotations/DrawingTool.h"
#include "Controls/MenuCommandRouter.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class MainWindowController;
class QMenu;

// One menu entry as the menu bar asks about it: the command's action name, the entry's tag (which
// tool, for the drawing-tool entries) and its represented object (a device id, for the camera and
// microphone entries).
struct MenuItemRequest {
    QString action;
    int tag = 0;
    QVariant representedObject;
};

// What validation decides for one entry. Title and check mark are given only where the command
// rewrites them; a disabled entry still shows the current wording.
struct MenuCommandState {
    bool enabled = false;
    std::optional<QString> title;
    std::optional<bool> checked;
    QString disabledReason; // why a disabled entry cannot run now, when its rule says
};

// The project window's menu commands: one table keyed by action name, each row with the rule that
// enables it (and sets its title or check mark) and the command it runs. An action the table does
// not list is enabled; a listed command whose feature is not in the program yet has no `perform`
// and is disabled until that feature installs one. Validation reads live window state and keeps nothing. Main
// thread only.
class MainWindowCommandTable {
public:
    // The drawing tools of the tool menu items, by the items' tags 0 … 5.
    static constexpr std::array<DrawingTool, 6> kMenuTools{DrawingTool::freehand,  DrawingTool::line,
                                                           DrawingTool::arrow,     DrawingTool::circle,
                                                           DrawingTool::highlight, DrawingTool::label};

    // The window state every rule reads, taken once per validation.
    struct Snapshot {
        bool hasVideo = false;
        bool hasBoundaryTag = false;
        bool hasStackSelection = false;
        bool stackInputContext = false; // false: the timeline is the input context
        bool canPresent = false;
        bool inPresentation = false;
        bool textHasFocus = false; // a text field or text view of the active window has the focus
    };

    explicit MainWindowCommandTable(MainWindowController& window);

    Snapshot snapshot() const;
    bool contains(const QString& action) const { return m_rowByAction.contains(action); }

    MenuCommandState validate(const MenuItemRequest& item) const;
    // A whole menu: the window state (and the presentation sequence with it) is read once for all
    // entries, not once per entry.
    std::vector<MenuCommandState> validateMenu(const std::vector<MenuItemRequest>& items) const;
    MenuCommandState validate(const MenuItemRequest& item, const Snapshot& state) const;
    // Whether the window has anything to present (the costly value: it builds the presentation
    // sequence), and whether a presentation runs or waits for full screen. Installed by the window's
    // presentation; unset, nothing is presented.
    std::function<bool()> canPresentProvider;
    std::function<bool()> inPresentationProvider;
    // The Recording menu's states (enabled, title, check mark) by action name, none for another
    // action. Installed by the window's recording; unset, its rows show their titles at rest.
    std::function<std::optional<MenuCommandState>(const QString& action)> recordingStateProvider;
    // The live-capture rows' states by action name, none for another action. Installed by the window's
    // live capture; unset, they show their titles at rest ("Go to Live" and "Pause" not offered).
    std::function<std::optional<MenuCommandState>(const QString& action)> liveCaptureStateProvider;

    // Runs the command when validation enables it; true when it ran.
    bool perform(const MenuItemRequest& item);
    // Installs the command of a listed action (the feature that owns it does, when it joins the
    // window); false for an action the table does not list.
    bool setPerform(const QString& action, std::function<void(const MenuItemRequest&)> perform);

    // Validates every action of `menu` that names a command in its "zentuCommand" property (its tag
    // in "zentuTag", its represented object in its data) and applies enabled state, title and check mark.
    void validateMenu(QMenu& menu) const;
    // For the context menus: entries by action name, tag 0.
    MenuCommandRouter router();

private:
    struct Row {
        // Sets title and state on `result` and answers whether the entry is enabled.
        std::function<bool(const Snapshot&, const MenuItemRequest&, MenuCommandState&)> validate;
        std::function<void(const MenuItemRequest&)> perform;
    };
    void add(std::initializer_list<const char*> actions, Row row);
    void addRows();

    MainWindowController& m_window;
    std::vector<Row> m_rows;
    QHash<QString, size_t> m_rowByAction;
};
