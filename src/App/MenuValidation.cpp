/*
 * Works out a menu item's title, check mark and enabled state from a context of plain facts,
 * keeping no state between calls. validate compares the action name with a fixed chain of rules
 * and hands the four clipboard actions to validateEdit, which asks the focused text field, the
 * report and the build-mode canvas in that order. The item passed in is changed and returned, so
 * whatever a rule does not set keeps the caller's value. An action without a rule ends up enabled.
 */
#include "App/MenuValidation.h"

namespace MenuValidation {
namespace {

using Context = MenuValidationContext;

bool editableTemplate(const Context& context) {
    return context.hasSelectedTemplate && !context.selectedTemplateIsFactory;
}

// The first owner that applies decides and the later ones are not asked, so a focused text field
// enables the item even when a report is also present.
bool validateEdit(const QString& action, const Context& context) {
    if (context.hasTextResponder) {
        return true;
    }
    // A report, once present, answers alone. With a free cell selected and canMutate true, copy
    // and cut are off, delete is on and paste follows canPaste; with nothing selected, paste can
    // still be on.
    if (context.reportState) {
        const Context::ReportClipboardState& report = *context.reportState;
        const bool hasSelection = report.selection.has_value();
        // hasSelection is tested first because dereferencing an empty optional is undefined.
        const bool isFreeCell = hasSelection && *report.selection == Context::ReportSelection::freeCell;
        if (action == QLatin1String("pasteTagSelection")) {
            return report.canPaste;
        }
        if (action == QLatin1String("copyTagSelection")) {
            return hasSelection && !isFreeCell;
        }
        if (action == QLatin1String("cutTagSelection")) {
            return hasSelection && !isFreeCell && report.canMutate;
        }
        return hasSelection; // delete: a free cell too
    }
    if (context.mode == Context::TagWindowMode::build && context.hasBuildModeView) {
        // Calling an empty std::function throws, so it is tested first; an unset one counts as no.
        return context.buildModeAllowsEdit && context.buildModeAllowsEdit(action);
    }
    return false;
}

} // namespace

MenuEntryState validate(const QString& action, const Context& context, MenuEntryState item) {
    // An item without an action name leaves here enabled, before its title or check mark can
    // change.
    if (action.isEmpty()) {
        item.enabled = true;
        return item;
    }
    if (action == QLatin1String("toggleExportWatermark")) {
        item.title = QStringLiteral("Add Zentu Mark to Exports");
        item.checked = context.exportWatermarkEnabled;
        item.enabled = true;
    } else if (action == QLatin1String("routeSave")) {
        item.title = QStringLiteral("Save");
        // The && binds tighter than the ?:, so the template decides when both facts hold. A
        // factory template then disables Save even with a project document open, while Save As
        // below needs just a selected template.
        item.enabled = context.hasMainWindow && context.routesSaveToTemplate
                           ? editableTemplate(context)
                           : context.hasActiveProjectDocument;
    } else if (action == QLatin1String("routeSaveAs")) {
        item.title = QStringLiteral("Save As...");
        item.enabled = context.hasMainWindow && context.routesSaveToTemplate
                           ? context.hasSelectedTemplate
                           : context.hasActiveProjectDocument;
    } else if (action == QLatin1String("routeClose")) {
        // One name for the key and the item: "Close" closes the pane under the pointer, else the
        // window. Enabled when there is something there to close.
        item.title = QStringLiteral("Close");
        // The hovered pane is dereferenced in the switch, so an empty one has to be caught here.
        if (!context.hasMainWindow || !context.hoveredPane) {
            item.enabled = context.hasKeyWindow;
        } else {
            switch (*context.hoveredPane) {
            case Context::Pane::video:
            case Context::Pane::track:
                item.enabled = context.hasCurrentVideo;
                break;
            case Context::Pane::stack:
                item.enabled = context.hasStackManager;
                break;
            case Context::Pane::tagWindow:
                item.enabled = context.hasSelectedTemplate;
                break;
            }
        }
    } else if (action == QLatin1String("newTemplate") || action == QLatin1String("openTemplate")) {
        item.enabled = true;
    } else if (action == QLatin1String("saveTemplate")) {
        item.title = QStringLiteral("Save Template");
        item.enabled = editableTemplate(context);
    } else if (action == QLatin1String("saveTemplateAs") || action == QLatin1String("exportTemplate")) {
        item.enabled = context.hasSelectedTemplate;
    } else if (action == QLatin1String("deleteTemplate")) {
        item.enabled = editableTemplate(context);
    } else if (action == QLatin1String("newLabel") || action == QLatin1String("deleteSelectedButton")) {
        // mode is optional, and an empty one is unequal to both modes, so without a mode these
        // items are disabled.
        item.enabled = context.hasSelectedTemplate && context.mode == Context::TagWindowMode::build;
    } else if (action == QLatin1String("switchToBuildMode")) {
        item.checked = context.mode == Context::TagWindowMode::build;
        item.enabled = context.hasSelectedTemplate;
    } else if (action == QLatin1String("switchToTagMode")) {
        item.checked = context.mode == Context::TagWindowMode::tag;
        item.enabled = context.hasSelectedTemplate && context.hasMainWindow && context.hasCurrentVideo;
    } else if (action == QLatin1String("cutTagSelection") || action == QLatin1String("copyTagSelection") ||
               action == QLatin1String("pasteTagSelection") ||
               action == QLatin1String("deleteTagSelection")) {
        item.enabled = validateEdit(action, context);
    } else {
        item.enabled = true;
    }
    return item;
}

} // namespace MenuValidation
