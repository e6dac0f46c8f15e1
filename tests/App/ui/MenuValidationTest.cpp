/*
 * Pins down which menu items are enabled, what title they show and whether they carry a check mark
 * for a given window state. Each test fills in a MenuValidationContext by hand and passes it to
 * MenuValidation::validate with an action name and the item's current state, so no window or menu
 * is built. Fields set on a context stay set for the checks after them, so the order of statements
 * within a test matters.
 */
#include "App/MenuValidation.h"

#include <gtest/gtest.h>

using ValidationContext = MenuValidationContext;

namespace {

// Fields not set here keep their defaults, and tests rely on that: the mode test expects no
// current video until it sets one.
ValidationContext projectWindow() {
    ValidationContext context;
    context.hasKeyWindow = true;
    context.hasMainWindow = true;
    context.hasActiveProjectDocument = true;
    return context;
}

// The item goes in enabled, so a false result is validate's own refusal and not the input handed
// back.
bool enabled(const char* action, const ValidationContext& context) {
    return MenuValidation::validate(action, context, {QString(action), true, std::nullopt}).enabled;
}

} // namespace

TEST(MenuValidation, SaveFollowsTheProjectOrTheEditableTemplate) {
    ValidationContext context = projectWindow();
    EXPECT_TRUE(enabled("routeSave", context));
    // The title goes in with the single ellipsis character and must come out with three dots, so
    // passing it through unchanged would fail.
    EXPECT_EQ(MenuValidation::validate("routeSaveAs", context, {"Save As…", true, {}}).title, "Save As...");

    // The project document is still active, so the refusal below shows that saving does not fall
    // back to it.
    context.routesSaveToTemplate = true;
    EXPECT_FALSE(enabled("routeSave", context)); // no template selected
    context.hasSelectedTemplate = true;
    context.selectedTemplateIsFactory = true;
    EXPECT_FALSE(enabled("routeSave", context));
    EXPECT_TRUE(enabled("routeSaveAs", context)); // a factory template can be saved elsewhere
    EXPECT_FALSE(enabled("saveTemplate", context));
    EXPECT_FALSE(enabled("deleteTemplate", context));
    // Only the factory flag changes, so it alone turns Save back on.
    context.selectedTemplateIsFactory = false;
    EXPECT_TRUE(enabled("routeSave", context));

    ValidationContext none;
    EXPECT_FALSE(enabled("routeSave", none));
    EXPECT_FALSE(enabled("routeClose", none));
}

// Ctrl+W closes the pane under the pointer, else the window: the item keeps its one name, "Close",
// and is enabled when that pane has something to close.
TEST(MenuValidation, CloseFollowsThePaneUnderThePointer) {
    // In every row with a pane, the flags of the other panes are the opposite of the expected
    // result, so reading the wrong pane's flag fails the test.
    const struct {
        std::optional<ValidationContext::Pane> pane;
        bool video;
        bool stack;
        bool templ;
        bool expected;
    } cases[] = {
        {ValidationContext::Pane::video, false, true, true, false},
        {ValidationContext::Pane::video, true, false, false, true},
        {ValidationContext::Pane::track, true, false, false, true},
        {ValidationContext::Pane::stack, true, false, true, false},
        {ValidationContext::Pane::stack, false, true, false, true},
        {ValidationContext::Pane::tagWindow, true, true, false, false},
        {ValidationContext::Pane::tagWindow, false, false, true, true},
        {std::nullopt, false, false, false, true},
    };
    for (const auto& c : cases) {
        ValidationContext context = projectWindow();
        context.hoveredPane = c.pane;
        context.hasCurrentVideo = c.video;
        context.hasStackManager = c.stack;
        context.hasSelectedTemplate = c.templ;
        const MenuEntryState item =
            MenuValidation::validate("routeClose", context, {"Close Window", true, std::nullopt});
        // -1 marks "no pane" in failure messages, as an empty optional must not be dereferenced.
        const int pane = c.pane ? static_cast<int>(*c.pane) : -1;
        EXPECT_EQ(item.enabled, c.expected) << pane;
        EXPECT_EQ(item.title, "Close") << pane;
    }
}

TEST(MenuValidation, EditItemsFollowTheTextFieldTheReportAndBuildMode) {
    using S = ValidationContext::ReportSelection;
    // Paste equals canPaste in every row. Cut follows canMutate for cell, header and tables, but
    // freeCell refuses cut and copy even with canMutate true. Delete needs only a selection: the
    // header row allows it with canMutate false.
    const struct {
        std::optional<S> selection;
        bool canPaste;
        bool canMutate;
        bool cut, copy, paste, del;
    } cases[] = {
        {S::cell, false, true, true, true, false, true},
        {S::header, true, false, false, true, true, true},
        {S::tables, false, true, true, true, false, true},
        {S::freeCell, true, true, false, false, true, true},
        {std::nullopt, true, true, false, false, true, false},
    };
    for (const auto& c : cases) {
        // Built anew for each row, because hasTextResponder is set further down and would enable
        // everything for the next row.
        ValidationContext context = projectWindow();
        context.reportState = ValidationContext::ReportClipboardState{c.selection, c.canPaste, c.canMutate};
        EXPECT_EQ(enabled("cutTagSelection", context), c.cut);
        EXPECT_EQ(enabled("copyTagSelection", context), c.copy);
        EXPECT_EQ(enabled("pasteTagSelection", context), c.paste);
        EXPECT_EQ(enabled("deleteTagSelection", context), c.del);
        context.hasTextResponder = true; // a focused text field enables them all
        for (const char* action :
             {"cutTagSelection", "copyTagSelection", "pasteTagSelection", "deleteTagSelection"}) {
            EXPECT_TRUE(enabled(action, context)) << action;
        }
    }
    ValidationContext context = projectWindow();
    EXPECT_FALSE(enabled("copyTagSelection", context));
    // In build mode each item follows the canvas's answer for its own action.
    context.mode = ValidationContext::TagWindowMode::build;
    context.hasBuildModeView = true;
    for (const char* action : {"cutTagSelection", "copyTagSelection", "pasteTagSelection"}) {
        EXPECT_FALSE(enabled(action, context)) << action; // no answer yet
    }
    // Only paste is granted, so one answer shared by all the actions would fail here.
    context.buildModeAllowsEdit = [](const QString& action) { return action == "pasteTagSelection"; };
    EXPECT_FALSE(enabled("cutTagSelection", context));
    EXPECT_FALSE(enabled("copyTagSelection", context));
    EXPECT_TRUE(enabled("pasteTagSelection", context));
    EXPECT_FALSE(enabled("deleteTagSelection", context));
    // The callback is still set and would grant paste, so the refusal comes from the mode.
    context.mode = ValidationContext::TagWindowMode::tag; // the canvas is asked only in build mode
    EXPECT_FALSE(enabled("pasteTagSelection", context));
    EXPECT_TRUE(enabled("selectAllOrTagSelection", ValidationContext{}));
}

TEST(MenuValidation, ModesAndTheWatermarkCarryCheckMarks) {
    ValidationContext context = projectWindow();
    context.hasSelectedTemplate = true;
    context.mode = ValidationContext::TagWindowMode::build;
    MenuEntryState build = MenuValidation::validate("switchToBuildMode", context, {"Build Mode", true, {}});
    MenuEntryState tag = MenuValidation::validate("switchToTagMode", context, {"Tag Mode", true, {}});
    EXPECT_TRUE(build.enabled);
    EXPECT_EQ(build.checked, true);
    // checked is optional, so this needs an explicit false; an empty value would not compare
    // equal.
    EXPECT_EQ(tag.checked, false);
    EXPECT_FALSE(tag.enabled); // no video yet
    context.hasCurrentVideo = true;
    EXPECT_TRUE(enabled("switchToTagMode", context));
    EXPECT_TRUE(enabled("newLabel", context));
    // The template and the video are still there, so the mode alone disables newLabel.
    context.mode = ValidationContext::TagWindowMode::tag;
    EXPECT_FALSE(enabled("newLabel", context));
    EXPECT_FALSE(enabled("deleteSelectedButton", context));

    context.exportWatermarkEnabled = true;
    // The item goes in with a dummy title, disabled and without a check state, so all three
    // results must come from validate.
    MenuEntryState mark = MenuValidation::validate("toggleExportWatermark", context, {"x", false, {}});
    EXPECT_EQ(mark.title, "Add Zentu Mark to Exports");
    EXPECT_EQ(mark.checked, true);
    EXPECT_TRUE(mark.enabled);
    EXPECT_TRUE(enabled("showAbout", ValidationContext{}));
}
