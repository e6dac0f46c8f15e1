#pragma once

#include <QString>

#include <functional>
#include <optional>

// What a menu item shows after validation.
struct MenuEntryState {
    QString title;
    bool enabled = true;
    std::optional<bool> checked; // set for items that carry a check mark
    // Why a disabled item cannot run now, shown as its tooltip; empty where no reason is given.
    QString disabledReason;
};

// The facts the application's menu validation reads, gathered afresh each time a menu opens or a
// key is about to fire (AppDelegate fills it from the active windows).
struct MenuValidationContext {
    enum class Pane { video, track, stack, tagWindow };
    enum class TagWindowMode { build, tag };
    enum class ReportSelection { cell, header, tables, freeCell };
    struct ReportClipboardState {
        std::optional<ReportSelection> selection;
        bool canPaste = false;
        bool canMutate = false;
    };

    bool hasKeyWindow = false;
    bool hasActiveProjectDocument = false;
    bool hasTextResponder = false; // a focused line edit, text edit or spin box
    // The active project window, when there is one.
    bool hasMainWindow = false;
    bool routesSaveToTemplate = false;
    std::optional<Pane> hoveredPane;
    bool hasCurrentVideo = false;
    bool hasStackManager = false;
    // The active tag window, its selected template and mode.
    bool hasTagWindow = false;
    bool hasSelectedTemplate = false;
    bool selectedTemplateIsFactory = false;
    std::optional<TagWindowMode> mode;
    bool hasBuildModeView = false;
    // The build-mode canvas's own answer for an edit item, by its action ("copyTagSelection", …);
    // unset: every edit item is disabled there.
    std::function<bool(const QString& action)> buildModeAllowsEdit;
    std::optional<ReportClipboardState> reportState;
    bool exportWatermarkEnabled = true;
};

// The validation of the items the application itself answers, in a fixed order of rules. Items
// it does not know are enabled.
namespace MenuValidation {
// `item` holds the built title on entry; the result may change its title and check mark.
MenuEntryState validate(const QString& action, const MenuValidationContext& context, MenuEntryState item);
} // namespace MenuValidation
