/*
 * Connects the menu system with one window's tag window, in two directions. Commands arrive as
 * strings, are looked up in a table and run against the window's concrete controller; an unknown
 * name or an absent controller is reported as false. For validation, the state of the pane and its
 * controller is copied into a context of plain facts, plus one closure that asks the build-mode
 * canvas later. Both directions find the controller by the same cast, so a pane of another kind
 * has no commands and supplies fewer facts.
 */
#include "App/TagWindowMenuCommands.h"

#include "App/Hover/WindowHover.h"
#include "App/MainWindowController.h"
#include "App/TagWindowViewControllerPane.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/TagWindowViewController.h"

#include <QPointer>

#include <functional>
#include <map>

namespace TagWindowMenuCommands {
namespace {

using Context = MenuValidationContext;

Context::ReportSelection reportSelection(ReportSelection::Kind kind) {
    switch (kind) {
    case ReportSelection::Kind::cell:
        return Context::ReportSelection::cell;
    case ReportSelection::Kind::header:
        return Context::ReportSelection::header;
    case ReportSelection::Kind::tables:
        return Context::ReportSelection::tables;
    case ReportSelection::Kind::freeCell:
        return Context::ReportSelection::freeCell;
    }
    // The switch has no default, so a compiler can warn about a kind it doesn't list; such a value
    // would be reported as a cell.
    return Context::ReportSelection::cell;
}

} // namespace

TagWindowViewController* controller(const MainWindowController& window) {
    // The cast gives null both for a window without a pane and for a pane of another type.
    auto* pane = dynamic_cast<TagWindowViewControllerPane*>(window.tagWindowPane());
    return pane != nullptr ? pane->controller() : nullptr;
}

bool perform(MainWindowController& window, const QString& command) {
    using Step = std::function<void(MainWindowController&, TagWindowViewController&)>;
    // Built once, on the first call, and shared by all windows. The steps capture nothing and get
    // their window and controller as arguments.
    static const std::map<QString, Step> steps{
        {QStringLiteral("newTemplate"), [](auto&, auto& tags) { tags.createNewTemplate(); }},
        {QStringLiteral("openTemplate"), [](auto&, auto& tags) { tags.openTemplateFromFile(); }},
        {QStringLiteral("saveTemplate"), [](auto&, auto& tags) { tags.saveCurrentTemplate(); }},
        {QStringLiteral("saveTemplateAs"), [](auto&, auto& tags) { tags.saveCurrentTemplateAs(); }},
        {QStringLiteral("exportTemplate"), [](auto&, auto& tags) { tags.exportTemplate(); }},
        {QStringLiteral("deleteTemplate"), [](auto&, auto& tags) { tags.deleteTemplate(); }},
        {QStringLiteral("newLabel"), [](auto&, auto& tags) { tags.createNewLabel(); }},
        {QStringLiteral("deleteSelectedButton"), [](auto&, auto& tags) { tags.deleteSelectedButton(); }},
        // Through the window, so the mode change takes the same path as its keys.
        {QStringLiteral("switchToBuildMode"),
         [](auto& owner, auto&) { owner.keyTargets().switchToBuildMode(); }},
        {QStringLiteral("switchToTagMode"), [](auto& owner, auto&) { owner.keyTargets().switchToTagMode(); }},
    };
    const auto step = steps.find(command);
    TagWindowViewController* tags = controller(window);
    // The two mode commands don't use the controller themselves, but they too are refused without
    // one.
    if (step == steps.end() || tags == nullptr) {
        return false;
    }
    step->second(window, *tags);
    return true;
}

// Writes only the facts it finds; the other fields keep the values the caller's context came with.
void fillFacts(const MainWindowController& window, MenuValidationContext& context) {
    TagWindowPane* pane = window.tagWindowPane();
    context.hasTagWindow = pane != nullptr;
    if (pane == nullptr) {
        return;
    }
    const TagWindowState& state = pane->windowState();
    if (const std::optional<TagWindowTemplate>& selected = state.selectedTemplate()) {
        context.hasSelectedTemplate = true;
        context.selectedTemplateIsFactory = selected->tagWindow.isFactory;
    }
    if (const std::optional<TagWindowMode>& mode = state.currentMode()) {
        // Any mode other than build is reported as tag; without a current mode the field is left
        // alone.
        context.mode =
            *mode == TagWindowMode::build ? Context::TagWindowMode::build : Context::TagWindowMode::tag;
    }
    context.routesSaveToTemplate = window.hover().shouldRouteSaveToTemplate();
    // Template, mode and save routing come from the pane and the window, so they are filled even
    // when this cast finds no controller.
    if (TagWindowViewController* tags = controller(window)) {
        context.hasBuildModeView = tags->buildModeView() != nullptr;
        QPointer<TagWindowViewController> canvasOwner(tags);
        // The closure may be called after this function has returned, so it holds the controller
        // weakly. A destroyed controller and an absent answer both count as not allowed.
        context.buildModeAllowsEdit = [canvasOwner](const QString& action) {
            return canvasOwner && canvasOwner->buildModeAllowsEdit(action).value_or(false);
        };
        // `reportState` stays as it was when the controller has no report clipboard state. With a
        // state but no selection, only the two flags are filled.
        if (const auto report = tags->reportClipboardState()) {
            Context::ReportClipboardState facts;
            if (report->selection) {
                facts.selection = reportSelection(report->selection->kind());
            }
            facts.canPaste = report->canPaste;
            facts.canMutate = report->canMutate;
            context.reportState = facts;
        }
    }
}

} // namespace TagWindowMenuCommands
