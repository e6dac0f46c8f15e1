/*
 * Shows a floating panel that lists the keyboard shortcuts. sections() supplies the table as plain
 * data, with keys read from the menu model or written out by hand, and buildContent() turns it
 * into labels inside a scroll area. That happens once, in the constructor. present() is the way
 * in: it fetches the shared panel, has it placed the first time and brings it to the front.
 * Closing merely hides the panel, so the same widgets come back at the next call.
 */
#include "App/ShortcutsWindowController.h"

#include "App/MainMenuModel.h"
#include "Controls/ui/PlainTextLabel.h"
#include "Utilities/SystemColors.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>

namespace {

// A row whose key the menu holds: the menu's key, whatever an older table said.
ShortcutsWindowController::Row menuRow(const char* action, const QString& menuAction, int tag = -1) {
    // The tag tells apart menu items that share one action: the "Arrow" row asks for
    // "menuSelectTool" with tag 2. Rows without a tag pass -1.
    return {QString::fromUtf8(action), MainMenuModel::keyText(menuAction, tag)};
}

// For keys and mouse gestures that are not looked up in the menu model. The text is tied to
// nothing, so a change to the handling of such a key has to be repeated in its row.
ShortcutsWindowController::Row fixedRow(const char* action, const char* key) {
    return {QString::fromUtf8(action), QString::fromUtf8(key)};
}

// One size for titles, actions and keys. It is in pixels, so it does not follow the font's point
// size.
constexpr int kSmallFontPixels = 11;

} // namespace

std::vector<ShortcutsWindowController::Section> ShortcutsWindowController::sections() {
    // The order here is the order on screen. One menu action may stand in several sections under
    // different names: "deleteTagSelection" appears as deleting a tag, clips and an annotation,
    // and shows the same key each time because the key comes from the action.
    return {
        {QStringLiteral("General"),
         {menuRow("New Project", QStringLiteral("newProjectFromVideos")),
          menuRow("Open Project", QStringLiteral("openProject")),
          menuRow("Open Video", QStringLiteral("openVideoFromMenu")),
          menuRow("Save", QStringLiteral("routeSave")),
          // The panel names what Ctrl+W does when nothing under the pointer has its own thing to close;
          // the File menu keeps its one item name, "Close".
          menuRow("Close Window", QStringLiteral("routeClose")),
          menuRow("Undo", QStringLiteral("globalUndo")),
          menuRow("Redo", QStringLiteral("globalRedo")),
          {QStringLiteral("Full Screen"),
           MainMenuModel::keyText(QStringLiteral("toggleFullScreen")) + QStringLiteral(" or F11")}}},
        {QStringLiteral("Video"),
         {menuRow("Play / Pause", QStringLiteral("menuPlayPause")),
          menuRow("Next frame", QStringLiteral("menuNextFrame")),
          menuRow("Previous frame", QStringLiteral("menuPreviousFrame")),
          menuRow("Jump forward 0.5s", QStringLiteral("menuSeekForwardHalf")),
          menuRow("Jump back 0.5s", QStringLiteral("menuSeekBackwardHalf")),
          menuRow("Jump forward 1.5s", QStringLiteral("menuSeekForward1_5")),
          menuRow("Jump back 1.5s", QStringLiteral("menuSeekBackward1_5")),
          menuRow("Mute / Unmute", QStringLiteral("menuToggleMute"))}},
        {QStringLiteral("Track"),
         {menuRow("Set tag start", QStringLiteral("setTagStartTimeToPlayhead")),
          menuRow("Set tag end", QStringLiteral("setTagEndTimeToPlayhead")),
          menuRow("Extend start 2.5s", QStringLiteral("extendStartTimeSmall")),
          menuRow("Extend end 2.5s", QStringLiteral("extendEndTimeSmall")),
          menuRow("Extend start 5s", QStringLiteral("extendTagStartTime")),
          menuRow("Extend end 5s", QStringLiteral("extendTagEndTime")),
          menuRow("Next tag start", QStringLiteral("navigateToNextTag")),
          menuRow("Previous tag start", QStringLiteral("navigateToPreviousTag")),
          fixedRow("Next tag start/end", "Alt+Tab"), fixedRow("Previous tag start/end", "Shift+Alt+Tab"),
          fixedRow("Duplicate tag", "Ctrl+D"), fixedRow("Deselect tag", "Esc"),
          // With a tag selected; plain Left and Right still step the playhead by a frame.
          fixedRow("Move selected tag by a frame", "Alt+Left / Alt+Right"),
          fixedRow("Move tag start by a frame", "Shift+Left / Shift+Right"),
          fixedRow("Move tag end by a frame", "Up / Down"),
          menuRow("Delete tag", QStringLiteral("deleteTagSelection"))}},
        // What a drag on the timeline does with the keys held; the pointer's shape says the same.
        {QStringLiteral("Timeline Mouse"),
         {fixedRow("Trim a tag", "Drag its end, or Shift+drag"),
          fixedRow("Send a tag to the stack", "Drag it, or Ctrl+drag"),
          fixedRow("Copy a tag to another row", "Ctrl+Alt+drag"),
          fixedRow("Move a tag in time", "Ctrl+Alt+Shift+drag"),
          fixedRow("Select tags in a rectangle", "Shift+drag"), fixedRow("Add or remove a tag", "Ctrl+click"),
          fixedRow("Select a range of tags", "Shift+click")}},
        {QStringLiteral("Stack"),
         {menuRow("Add tag to Stack", QStringLiteral("menuAddToStack")),
          menuRow("Add new row", QStringLiteral("menuAddNewRow")),
          menuRow("Insert stop frame", QStringLiteral("menuInsertStopFrame")),
          menuRow("Insert title card", QStringLiteral("addTitleCardAtPlayhead")),
          menuRow("Split clip", QStringLiteral("splitClipAtPlayhead")),
          menuRow("Toggle play / edit", QStringLiteral("menuToggleStackMode")),
          menuRow("Export Stack", QStringLiteral("menuExportStack")),
          menuRow("Copy clips", QStringLiteral("copyTagSelection")),
          menuRow("Paste clips", QStringLiteral("pasteTagSelection")),
          menuRow("Delete clips", QStringLiteral("deleteTagSelection")),
          menuRow("Start / stop presentation", QStringLiteral("menuTogglePresentation")),
          fixedRow("Next clip while presenting", "Down or Page Down"),
          fixedRow("Previous clip while presenting", "Up or Page Up")}},
        {QStringLiteral("Annotations"),
         {menuRow("Freehand", QStringLiteral("menuSelectTool"), 0),
          menuRow("Line", QStringLiteral("menuSelectTool"), 1),
          menuRow("Arrow", QStringLiteral("menuSelectTool"), 2),
          menuRow("Circle", QStringLiteral("menuSelectTool"), 3),
          menuRow("Highlight", QStringLiteral("menuSelectTool"), 4),
          menuRow("Text", QStringLiteral("menuSelectTool"), 5),
          menuRow("Copy annotation", QStringLiteral("copyTagSelection")),
          menuRow("Paste annotation", QStringLiteral("pasteTagSelection")),
          menuRow("Delete annotation", QStringLiteral("deleteTagSelection"))}},
        {QStringLiteral("Tag Window"),
         {menuRow("Build mode", QStringLiteral("switchToBuildMode")),
          menuRow("Tag mode", QStringLiteral("switchToTagMode")),
          menuRow("New template", QStringLiteral("newTemplate")),
          menuRow("Save template", QStringLiteral("saveTemplate"))}},
    };
}

ShortcutsWindowController& ShortcutsWindowController::shared() {
    // Built at the first call, so QApplication must exist by then. Holding a plain pointer means
    // no static destructor runs on a widget after the application object is gone.
    static ShortcutsWindowController* const panel = new ShortcutsWindowController;
    return *panel;
}

void ShortcutsWindowController::present(const std::function<void(QWidget*)>& placeFirstTime) {
    ShortcutsWindowController& panel = shared();
    // Placing happens before show(), so the panel does not appear in one spot and then jump. Later
    // calls skip it and leave the panel where the user moved it. The flag is set even when no
    // placing function was given, so a function passed to a later call is not used.
    if (!panel.hasBeenShown) {
        if (placeFirstTime)
            placeFirstTime(&panel);
        panel.hasBeenShown = true;
    }
    // show() changes nothing on a panel that is already visible, so raise() is what brings it
    // forward on a repeated call.
    panel.show();
    panel.raise();
    // Active, so that Escape reaches it at once.
    panel.activateWindow();
}

// Handles Escape when it arrives as an ordinary key event; the constructor also binds it as a
// shortcut. With a modifier held, as in Shift+Escape, the event goes to the base class.
void ShortcutsWindowController::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Without a parent the panel belongs to no project window, so it stays when one of them closes.
ShortcutsWindowController::ShortcutsWindowController()
    : QWidget(nullptr,
              Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    setMinimumSize(320, 400);
    resize(380, 520);
    // Closed like any panel: Escape, or the window-close key.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close),
                                    QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // The shortcuts are children of the panel and keep Qt's default window context, so they
        // leave the same keys in the project windows alone.
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
    }
    auto* layout = new QVBoxLayout(this);
    // No margins here, so the scroll area and its bar reach the panel's edges; the inner content
    // brings its own padding.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildContent());
}

QWidget* ShortcutsWindowController::buildContent() {
    auto* scroll = new QScrollArea(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width. Without it the rows would keep their own
    // preferred width, and the keys would not line up at the panel's right edge.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);

    // Created without a parent, because setWidget() at the end hands it to the scroll area.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 16, 20, 16);
    stack->setSpacing(4);
    // Puts the extra gap between sections but not above the first: seven sections get six gaps.
    bool first = true;
    // sections() returns a new vector; the loop keeps that temporary alive until it ends, so the
    // references into it stay valid.
    for (const Section& section : sections()) {
        if (!first) {
            stack->addSpacing(8);
        }
        first = false;
        auto* sectionStack = new QVBoxLayout;
        sectionStack->setSpacing(2);
        sectionStack->addWidget(
            makePlainTextLabel(section.title, kSmallFontPixels, QFont::Bold, SystemColors::label(), content));
        for (const Row& row : section.rows) {
            sectionStack->addWidget(makeRow(row.action, row.key));
        }
        // The rows have no parent until this call. Since `stack` is the layout of `content`,
        // adding the section's layout to it makes `content` their parent.
        stack->addLayout(sectionStack);
    }
    // Takes up the spare height, so a panel taller than the list keeps its rows together at the
    // top.
    stack->addStretch();
    // Comes after the layout is set and filled, as QScrollArea needs the widget's layout in place
    // before it takes the widget.
    scroll->setWidget(content);
    return scroll;
}

// Returns a widget without a parent; the caller has to put it in a layout that gives it one.
QWidget* ShortcutsWindowController::makeRow(const QString& action, const QString& key) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel* actionLabel =
        makePlainTextLabel(action, kSmallFontPixels, QFont::Normal, SystemColors::label(), row);
    // The action takes the spare width and the key, Fixed below, keeps to its own text. Together
    // they push the keys to the right edge whatever their length.
    actionLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QLabel* keyLabel =
        makePlainTextLabel(key, kSmallFontPixels, QFont::Normal, SystemColors::secondaryLabel(), row);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed-width font comes with its own size, so the size is set again to match the
    // action beside it.
    mono.setPixelSize(kSmallFontPixels);
    keyLabel->setFont(mono);
    keyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    keyLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(actionLabel);
    layout->addWidget(keyLabel);
    return row;
}
