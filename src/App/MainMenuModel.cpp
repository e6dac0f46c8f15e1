/*
 * Describes the whole main menu as plain data: one function per top-level menu builds a tree of
 * commands, separators and submenus, with titles, action names, targets and keys. `menus` joins
 * these trees once, on first use, and hands out the same tree from then on. The lookups flatten it
 * into a list of commands and search that by action name and tag, so the key text shown elsewhere
 * comes from the same entry that the menu bar installs. The action name is the link to the code
 * that runs a command, so renaming one here means renaming it where it is answered and looked up.
 */
#include "App/MainMenuModel.h"

#include "Onboarding/ui/WelcomeModal.h"
#include "Platform/KeyCodes.h"

#include <functional>

namespace {

// The welcome panel names the key of "Open Video…"; it sits below the menu, so the menu tells it.
[[maybe_unused]] const bool welcomeKeyInstalled = [] {
    // Runs during static initialisation but only stores the function. The menu tree is not built
    // until someone asks for the text, so this does not depend on the order in which other statics
    // are set up.
    WelcomeModal::openVideoKeyProvider() = [] {
        return MainMenuModel::keyText(QStringLiteral("openVideoFromMenu"));
    };
    // The value itself is not used; the constant exists so that its initialiser runs.
    return true;
}();

using Kind = MainMenuItem::Kind;
using Target = MainMenuItem::Target;

// The stored modifiers of the menu's key equivalents.
enum Modifier : unsigned { kNone = 0, kCommand = 1, kShift = 2, kOption = 4, kControl = 8 };

// A key as the menu stores it: `key` a Qt key; `modifiers` the stored set. A letter stored in
// upper case needs Shift as well, which the callers below spell out.
QKeySequence keyOf(int key, unsigned modifiers) {
    // Each bit becomes one flag, and qtModifiers decides which Qt modifier stands for it. For
    // example kOption | kCommand is 4 | 1 = 5: the tests with 1 and 4 succeed, those with 2 and 8
    // give 0, so only option and command are set. Before adding a key, check it against all the
    // menus: Qt treats two enabled actions with the same shortcut in one window as ambiguous and
    // triggers neither.
    Platform::KeyCodes::MacModifiers mac;
    mac.command = (modifiers & kCommand) != 0;
    mac.shift = (modifiers & kShift) != 0;
    mac.option = (modifiers & kOption) != 0;
    mac.control = (modifiers & kControl) != 0;
    return QKeySequence(QKeyCombination(Platform::KeyCodes::qtModifiers(mac), Qt::Key(key)));
}

// The base of the two helpers below. It leaves `kind`, `tag` and `alternateKey` at their defaults,
// so a caller that needs a tag or a second key sets it on the returned item. Without a key the
// item can be run from the menu only.
MainMenuItem command(const QString& title, const QString& action, Target target, QKeySequence key = {}) {
    MainMenuItem item;
    item.title = title;
    item.action = action;
    item.target = target;
    item.key = std::move(key);
    return item;
}

// Uses Target::MainWindow, which the menu bar passes on to its dispatcher. It is not
// Target::Window, whose commands the menu bar carries out itself.
MainMenuItem window(const QString& title, const QString& action, QKeySequence key = {}) {
    return command(title, action, Target::MainWindow, std::move(key));
}

// Also goes to the dispatcher; the target is the only difference from `window`, and it stays on
// the item for the dispatcher to read.
MainMenuItem delegate(const QString& title, const QString& action, QKeySequence key = {}) {
    return command(title, action, Target::Delegate, std::move(key));
}

// Has no action name or key, and `collect` passes over it, so lookups do not return it.
MainMenuItem separator() {
    MainMenuItem item;
    item.kind = Kind::Separator;
    return item;
}

// `dynamicContent` names what must be filled in when the menu opens. A submenu with such a name
// and no items is empty until then; one with both keeps its fixed items as well.
MainMenuItem submenu(const QString& title, std::vector<MainMenuItem> items,
                     const QString& dynamicContent = {}) {
    MainMenuItem item;
    item.kind = Kind::Submenu;
    item.title = title;
    item.items = std::move(items);
    item.dynamicContent = dynamicContent;
    return item;
}

// Comes first in the bar on every platform, since the bar is drawn inside the window and no system
// menu takes these items over.
MainMenuItem appMenu() {
    return submenu(
        QStringLiteral("Zentu"),
        {delegate(QStringLiteral("About Zentu"), QStringLiteral("showAbout")),
         delegate(QStringLiteral("Check for Updates…"), QStringLiteral("checkForUpdates")), separator(),
         delegate(QStringLiteral("Privacy Settings…"), QStringLiteral("openPrivacySettings")), separator(),
         delegate(QStringLiteral("Quit Zentu"), QStringLiteral("quitFromMenu"), keyOf(Qt::Key_Q, kCommand))});
}

// The L key serves two commands here: Command opens a video, Shift with Command opens a project.
// The recent projects are not part of this tree; their submenu holds only the name recentProjects,
// which the menu bar passes to the dispatcher each time the submenu opens.
MainMenuItem fileMenu() {
    MainMenuItem newProject = window(QStringLiteral("New Project…"), QStringLiteral("newProjectFromVideos"),
                                     keyOf(Qt::Key_N, kCommand));
    newProject.target = Target::MainWindow; // the delegate answers when no project window does
    return submenu(
        QStringLiteral("File"),
        {newProject,
         delegate(QStringLiteral("New Empty Project"), QStringLiteral("newEmptyProject"),
                  keyOf(Qt::Key_N, kOption | kCommand)),
         delegate(QStringLiteral("Open Project…"), QStringLiteral("openProject"),
                  keyOf(Qt::Key_L, kShift | kCommand)),
         submenu(QStringLiteral("Open Recent"), {}, QStringLiteral("recentProjects")), separator(),
         delegate(QStringLiteral("Open Video…"), QStringLiteral("openVideoFromMenu"),
                  keyOf(Qt::Key_L, kCommand)),
         separator(), window(QStringLiteral("Append Video(s)…"), QStringLiteral("appendVideosToProject")),
         window(QStringLiteral("Append Project…"), QStringLiteral("appendProjectToCurrentProject")),
         window(QStringLiteral("Combine into New Project…"), QStringLiteral("combineIntoNewProject")),
         separator(),
         delegate(QStringLiteral("Close"), QStringLiteral("routeClose"), keyOf(Qt::Key_W, kCommand)),
         delegate(QStringLiteral("Save"), QStringLiteral("routeSave"), keyOf(Qt::Key_S, kCommand)),
         delegate(QStringLiteral("Save As…"), QStringLiteral("routeSaveAs"),
                  keyOf(Qt::Key_S, kShift | kCommand)),
         separator(),
         submenu(QStringLiteral("Export"),
                 {window(QStringLiteral("Track (.zentu-track)…"), QStringLiteral("exportTrack")),
                  window(QStringLiteral("Stack (.zentu-stack)…"), QStringLiteral("exportStack")),
                  window(QStringLiteral("Tag Templates (.zentu-tags)…"), QStringLiteral("exportTemplates")),
                  window(QStringLiteral("Tags as XML (.xml)…"), QStringLiteral("exportToXML")),
                  window(QStringLiteral("Tags as CSV (.csv)…"), QStringLiteral("exportToCSV"))}),
         submenu(QStringLiteral("Import"),
                 {window(QStringLiteral("Track (.zentu-track)…"), QStringLiteral("importTrack")),
                  window(QStringLiteral("Stack (.zentu-stack)…"), QStringLiteral("importStack")),
                  window(QStringLiteral("Tag Templates (.zentu-tags)…"), QStringLiteral("importTemplates")),
                  window(QStringLiteral("Tags from File…"), QStringLiteral("importFromXML"))})});
}

// Delete has a key without modifiers, so `hasBareKey` is true for it and the same press can also
// be meant for a text field. Split Clip shares the right bracket with two Stack commands and
// differs from them only in its modifiers.
MainMenuItem editMenu() {
    return submenu(
        QStringLiteral("Edit"),
        {window(QStringLiteral("Undo"), QStringLiteral("globalUndo"), keyOf(Qt::Key_Z, kCommand)),
         window(QStringLiteral("Redo"), QStringLiteral("globalRedo"), keyOf(Qt::Key_Z, kShift | kCommand)),
         separator(),
         delegate(QStringLiteral("Cut"), QStringLiteral("cutTagSelection"), keyOf(Qt::Key_X, kCommand)),
         delegate(QStringLiteral("Copy"), QStringLiteral("copyTagSelection"), keyOf(Qt::Key_C, kCommand)),
         delegate(QStringLiteral("Paste"), QStringLiteral("pasteTagSelection"), keyOf(Qt::Key_V, kCommand)),
         // The key left of Return, without Command.
         delegate(QStringLiteral("Delete"), QStringLiteral("deleteTagSelection"),
                  keyOf(Qt::Key_Backspace, kNone)),
         delegate(QStringLiteral("Select All"), QStringLiteral("selectAllOrTagSelection"),
                  keyOf(Qt::Key_A, kCommand)),
         separator(),
         window(QStringLiteral("Split Clip"), QStringLiteral("splitClipAtPlayhead"),
                keyOf(Qt::Key_BracketRight, kCommand))});
}

// The arrow keys step further as modifiers are added: alone they move one frame, with Command half
// a second, with Shift and Command one and a half seconds. Forward and back must keep the same
// modifiers for this to stay regular.
MainMenuItem videoMenu() {
    return submenu(
        QStringLiteral("Video"),
        {window(QStringLiteral("Play / Pause"), QStringLiteral("menuPlayPause"), keyOf(Qt::Key_Space, kNone)),
         separator(),
         window(QStringLiteral("Next Frame"), QStringLiteral("menuNextFrame"), keyOf(Qt::Key_Right, kNone)),
         window(QStringLiteral("Previous Frame"), QStringLiteral("menuPreviousFrame"),
                keyOf(Qt::Key_Left, kNone)),
         separator(),
         window(QStringLiteral("Jump Forward 0.5s"), QStringLiteral("menuSeekForwardHalf"),
                keyOf(Qt::Key_Right, kCommand)),
         window(QStringLiteral("Jump Back 0.5s"), QStringLiteral("menuSeekBackwardHalf"),
                keyOf(Qt::Key_Left, kCommand)),
         window(QStringLiteral("Jump Forward 1.5s"), QStringLiteral("menuSeekForward1_5"),
                keyOf(Qt::Key_Right, kShift | kCommand)),
         window(QStringLiteral("Jump Back 1.5s"), QStringLiteral("menuSeekBackward1_5"),
                keyOf(Qt::Key_Left, kShift | kCommand)),
         separator(),
         window(QStringLiteral("Mute / Unmute"), QStringLiteral("menuToggleMute"),
                keyOf(Qt::Key_M, kShift | kCommand))});
}

MainMenuItem trackMenu() {
    return submenu(
        QStringLiteral("Track"),
        {window(QStringLiteral("Set Start to Playhead"), QStringLiteral("setTagStartTimeToPlayhead"),
                keyOf(Qt::Key_I, kCommand)),
         window(QStringLiteral("Set End to Playhead"), QStringLiteral("setTagEndTimeToPlayhead"),
                keyOf(Qt::Key_O, kCommand)),
         separator(),
         window(QStringLiteral("Extend Start 2.5s"), QStringLiteral("extendStartTimeSmall"),
                keyOf(Qt::Key_I, kShift)),
         window(QStringLiteral("Extend End 2.5s"), QStringLiteral("extendEndTimeSmall"),
                keyOf(Qt::Key_O, kShift)),
         window(QStringLiteral("Extend Start 5s"), QStringLiteral("extendTagStartTime"),
                keyOf(Qt::Key_I, kShift | kCommand)),
         window(QStringLiteral("Extend End 5s"), QStringLiteral("extendTagEndTime"),
                keyOf(Qt::Key_O, kShift | kCommand)),
         separator(),
         window(QStringLiteral("Next Tag"), QStringLiteral("navigateToNextTag"), keyOf(Qt::Key_Tab, kNone)),
         window(QStringLiteral("Previous Tag"), QStringLiteral("navigateToPreviousTag"),
                keyOf(Qt::Key_Tab, kShift)),
         separator(), window(QStringLiteral("Close Track"), QStringLiteral("menuCloseTrack"))});
}

MainMenuItem stackMenu() {
    // Built ahead of the list because the helpers take just one key. The list copies the item, so
    // the second key has to be set before that.
    MainMenuItem addNewRow =
        window(QStringLiteral("Add New Row"), QStringLiteral("menuAddNewRow"), keyOf(Qt::Key_Equal, kShift));
    // A US layout reports Shift with "=" as "+" (Qt never matches the two), so both keys reach it.
    addNewRow.alternateKey = keyOf(Qt::Key_Plus, kShift);
    // The right bracket alone inserts a stop frame and with Shift and Command a title card. The
    // four export commands with a key all use E with Command, told apart by no further modifier,
    // Shift, Control or Option.
    return submenu(
        QStringLiteral("Stack"),
        {window(QStringLiteral("Add to Stack"), QStringLiteral("menuAddToStack"),
                keyOf(Qt::Key_Equal, kNone)),
         window(QStringLiteral("Insert Stop Frame"), QStringLiteral("menuInsertStopFrame"),
                keyOf(Qt::Key_BracketRight, kNone)),
         window(QStringLiteral("Insert Title Card"), QStringLiteral("addTitleCardAtPlayhead"),
                keyOf(Qt::Key_BracketRight, kShift | kCommand)),
         separator(), addNewRow, separator(),
         window(QStringLiteral("Play Mode / Edit Mode"), QStringLiteral("menuToggleStackMode"),
                keyOf(Qt::Key_Backslash, kNone)),
         separator(), window(QStringLiteral("Show Clip Notes"), QStringLiteral("menuToggleClipNotes")),
         separator(),
         window(QStringLiteral("Start Presentation"), QStringLiteral("menuTogglePresentation"),
                keyOf(Qt::Key_F, kShift | kCommand)),
         separator(),
         submenu(QStringLiteral("Export Stack"),
                 {window(QStringLiteral("Export…"), QStringLiteral("menuExportStack"),
                         keyOf(Qt::Key_E, kCommand)),
                  separator(),
                  window(QStringLiteral("Single Video…"), QStringLiteral("menuExportSingleVideo"),
                         keyOf(Qt::Key_E, kShift | kCommand)),
                  window(QStringLiteral("Row-by-Row…"), QStringLiteral("menuExportRowByRow"),
                         keyOf(Qt::Key_E, kControl | kCommand)),
                  window(QStringLiteral("Individual Clips…"), QStringLiteral("menuExportIndividualClips"),
                         keyOf(Qt::Key_E, kOption | kCommand)),
                  separator(),
                  window(QStringLiteral("As Zentu Project…"), QStringLiteral("menuExportStackAsProject")),
                  separator(),
                  delegate(QStringLiteral("Add Zentu Mark to Exports"),
                           QStringLiteral("toggleExportWatermark"))}),
         separator(), window(QStringLiteral("Close Stack"), QStringLiteral("menuCloseStack"))});
}

// Recording and live capture use the same letters, R to start and P to pause, with Shift and
// Command for the first and Option and Command for the second. The titles are those of the idle
// state; validation can replace them when the menu opens. The camera and microphone lists are
// filled at that time too.
MainMenuItem recordingMenu() {
    return submenu(
        QStringLiteral("Recording"),
        {window(QStringLiteral("Start Recording"), QStringLiteral("menuToggleRecording"),
                keyOf(Qt::Key_R, kShift | kCommand)),
         window(QStringLiteral("Pause Recording"), QStringLiteral("menuPauseRecording"),
                keyOf(Qt::Key_P, kShift | kCommand)),
         window(QStringLiteral("Discard Recording"), QStringLiteral("menuDiscardRecording"),
                keyOf(Qt::Key_Backspace, kShift | kCommand)),
         separator(),
         window(QStringLiteral("Start Live Capture…"), QStringLiteral("menuToggleLiveCapture"),
                keyOf(Qt::Key_R, kOption | kCommand)),
         window(QStringLiteral("Pause Live Capture"), QStringLiteral("menuPauseLiveCapture"),
                keyOf(Qt::Key_P, kOption | kCommand)),
         window(QStringLiteral("Go to Live"), QStringLiteral("menuGoToLive"),
                keyOf(Qt::Key_L, kOption | kCommand)),
         separator(),
         window(QStringLiteral("Open Last Recording"), QStringLiteral("menuOpenLastRecording"),
                keyOf(Qt::Key_R, kControl | kCommand)),
         window(QStringLiteral("Reveal Last Recording in File Manager"),
                QStringLiteral("menuRevealLastRecording"), keyOf(Qt::Key_L, kShift | kOption | kCommand)),
         window(QStringLiteral("Show Recordings Folder"), QStringLiteral("menuShowRecordingsFolder")),
         separator(),
         window(QStringLiteral("Include Camera"), QStringLiteral("menuToggleCamera"),
                keyOf(Qt::Key_V, kShift | kCommand)),
         submenu(QStringLiteral("Camera"), {}, QStringLiteral("cameraDevices")),
         submenu(QStringLiteral("Microphone"), {}, QStringLiteral("microphoneDevices"))});
}

// All the tools share one action name, so the tag is what tells the receiver which was chosen. It
// comes from the row's position in the table: Arrow Tool is the third row and gets tag 2, although
// its key is 3. Inserting or reordering rows changes the tags and so what each entry selects.
MainMenuItem annotationsMenu() {
    const struct {
        const char* title;
        Qt::Key key;
    } tools[] = {{"Freehand Tool", Qt::Key_1}, {"Line Tool", Qt::Key_2},      {"Arrow Tool", Qt::Key_3},
                 {"Circle Tool", Qt::Key_4},   {"Highlight Tool", Qt::Key_5}, {"Text Tool", Qt::Key_6}};
    std::vector<MainMenuItem> items;
    int index = 0;
    for (const auto& tool : tools) {
        MainMenuItem item =
            window(QString::fromLatin1(tool.title), QStringLiteral("menuSelectTool"), keyOf(tool.key, kNone));
        item.tag = index++;
        items.push_back(std::move(item));
    }
    return submenu(QStringLiteral("Annotations"), std::move(items));
}

// New, Open and Save for templates add Control to Command, which keeps them apart from the Command
// keys on the same letters in the File and Track menus. Backspace is shared as well: alone it
// deletes the tag selection, with Command the template, and with Shift and Command it discards a
// recording. The Open Recent submenu has the same title as the one under File, so only its dynamic
// name, recentTemplates, tells them apart.
MainMenuItem tagWindowMenu() {
    return submenu(
        QStringLiteral("Tag Window"),
        {window(QStringLiteral("Close Template"), QStringLiteral("menuCloseTemplate")), separator(),
         delegate(QStringLiteral("New Template"), QStringLiteral("newTemplate"),
                  keyOf(Qt::Key_N, kControl | kCommand)),
         submenu(QStringLiteral("New From Factory"), {}, QStringLiteral("factoryPresets")),
         delegate(QStringLiteral("Open Template…"), QStringLiteral("openTemplate"),
                  keyOf(Qt::Key_O, kControl | kCommand)),
         submenu(QStringLiteral("Open Recent"), {}, QStringLiteral("recentTemplates")), separator(),
         delegate(QStringLiteral("Save Template"), QStringLiteral("saveTemplate"),
                  keyOf(Qt::Key_S, kControl | kCommand)),
         delegate(QStringLiteral("Save Template As…"), QStringLiteral("saveTemplateAs"),
                  keyOf(Qt::Key_S, kShift | kControl | kCommand)),
         separator(), delegate(QStringLiteral("Export Template…"), QStringLiteral("exportTemplate")),
         delegate(QStringLiteral("Delete Template…"), QStringLiteral("deleteTemplate"),
                  keyOf(Qt::Key_Backspace, kCommand)),
         separator(),
         delegate(QStringLiteral("New Label"), QStringLiteral("newLabel"),
                  keyOf(Qt::Key_L, kControl | kCommand)),
         separator(),
         delegate(QStringLiteral("Build Mode"), QStringLiteral("switchToBuildMode"),
                  keyOf(Qt::Key_B, kCommand)),
         delegate(QStringLiteral("Tag Mode"), QStringLiteral("switchToTagMode"),
                  keyOf(Qt::Key_B, kShift | kCommand)),
         separator(), window(QStringLiteral("Reports"), QStringLiteral("menuToggleReports"))});
}

MainMenuItem windowMenu() {
    // Made separately so that its second key is in place before the list copies it. F11 has no
    // stored modifiers to translate and is given to Qt directly.
    MainMenuItem fullScreen =
        delegate(QStringLiteral("Enter Full Screen"), QStringLiteral("toggleFullScreen"),
                 keyOf(Qt::Key_F, kControl | kCommand));
    fullScreen.alternateKey = QKeySequence(Qt::Key_F11);
    // Minimize, Zoom and Bring All to Front use `command` directly, as their targets make the menu
    // bar carry them out itself. The name windowList belongs to the whole menu: the open windows
    // are added below these fixed items each time it opens.
    MainMenuItem menu =
        submenu(QStringLiteral("Window"),
                {command(QStringLiteral("Minimize"), QStringLiteral("performMiniaturize"), Target::Window,
                         keyOf(Qt::Key_M, kCommand)),
                 command(QStringLiteral("Zoom"), QStringLiteral("performZoom"), Target::Window), separator(),
                 fullScreen, separator(),
                 delegate(QStringLiteral("Compare Videos…"), QStringLiteral("openCompareView")), separator(),
                 command(QStringLiteral("Bring All to Front"), QStringLiteral("arrangeInFront"),
                         Target::Application)},
                QStringLiteral("windowList"));
    return menu;
}

MainMenuItem helpMenu() {
    return submenu(QStringLiteral("Help"),
                   {delegate(QStringLiteral("Quick Start Guide"), QStringLiteral("openQuickStartGuide")),
                    delegate(QStringLiteral("Keyboard Shortcuts"), QStringLiteral("showKeyboardShortcuts"),
                             keyOf(Qt::Key_Question, kCommand))});
}

// Walks depth first, so the commands come out in the order a reader meets them, with a submenu's
// commands at the place of the submenu. The submenu itself is not listed, and one that is filled
// on opening adds nothing. The pointers refer to the items in place, so the vectors must not
// change while they are in use.
void collect(const std::vector<MainMenuItem>& items, std::vector<const MainMenuItem*>& into) {
    for (const MainMenuItem& item : items) {
        if (item.kind == Kind::Command) {
            into.push_back(&item);
        } else if (item.kind == Kind::Submenu) {
            collect(item.items, into);
        }
    }
}

} // namespace

namespace {

bool isBare(const QKeySequence& key) {
    if (key.isEmpty()) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = key[0].keyboardModifiers();
    return !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

// Looks at the main key only; an alternate key has no say here, unlike in `takesTypedKey`.
bool MainMenuItem::hasBareKey() const {
    return isBare(key);
}

// True when the pressed key would run this item although it may be meant as typing. For Add New
// Row, Shift with "+" differs from the main key but equals the alternate one, which is bare, so
// the answer is true. F11 equals the alternate key of full screen but is a function key, so the
// answer is false.
bool MainMenuItem::takesTypedKey(const QKeySequence& pressed) const {
    if (pressed.isEmpty()) {
        return false;
    }
    if (hasBareKey() && key == pressed) {
        return true;
    }
    // A function key (F11 for full screen) types nothing, so a text field never needs it.
    const Qt::Key alternate = alternateKey.isEmpty() ? Qt::Key_unknown : alternateKey[0].key();
    // An item without an alternate key arrives here as Key_unknown, which lies outside the range
    // from F1 to F35; its empty key then fails the bare test below.
    const bool functionKey = alternate >= Qt::Key_F1 && alternate <= Qt::Key_F35;
    return isBare(alternateKey) && !functionKey && alternateKey == pressed;
}

namespace MainMenuModel {

// The order here is the order in the bar. The tree is built on the first call and kept until the
// program ends, so pointers to its items may be stored, as the menu bar does. It is shared by all
// callers, so state that changes at run time, such as enabled or checked, belongs in validation
// and not here.
const std::vector<MainMenuItem>& menus() {
    static const std::vector<MainMenuItem> all{
        appMenu(),       fileMenu(),        editMenu(),      videoMenu(),  trackMenu(), stackMenu(),
        recordingMenu(), annotationsMenu(), tagWindowMenu(), windowMenu(), helpMenu()};
    return all;
}

// Builds a new list on each call, but its pointers lead into the shared tree and stay valid after
// the list is gone.
std::vector<const MainMenuItem*> commandItems() {
    std::vector<const MainMenuItem*> items;
    collect(menus(), items);
    return items;
}

// Returns the first match in menu order, or null when there is none. A negative tag matches any:
// menuSelectTool without a tag gives the Freehand Tool, with tag 2 the Arrow Tool.
const MainMenuItem* item(const QString& action, int tag) {
    for (const MainMenuItem* candidate : commandItems()) {
        if (candidate->action == action && (tag < 0 || candidate->tag == tag)) {
            return candidate;
        }
    }
    return nullptr;
}

// The portable form is the same on each platform and is not translated, so the text can be
// compared or stored.
QString keyText(const QKeySequence& key) {
    return key.toString(QKeySequence::PortableText);
}

// Gives the main key only, so a second key such as F11 is not mentioned. An unknown action and an
// item without a key both give an empty string, and a caller cannot tell the two apart.
QString keyText(const QString& action, int tag) {
    const MainMenuItem* found = item(action, tag);
    return found != nullptr ? keyText(found->key) : QString();
}

} // namespace MainMenuModel
