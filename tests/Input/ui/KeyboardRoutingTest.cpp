/*
 * Checks which consumer gets a key in each state of a project window, using real Qt key events. A
 * press goes to a focusable widget in the window; KeyboardInputHandler may take it first and call
 * the fake window, which logs the calls. A test then reads two results: the log, and whether the
 * key still reached the widget. The large table covers the routing rules, and the later tests
 * cover text fields, menu actions, several windows, a router without key targets and the lifetime
 * of the event filter.
 */
#include "FakeInputWindow.h"
#include "Input/ui/KeyboardInputHandler.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The focus widget of a test window: it records the key presses that reach it.
class KeySink : public QWidget {
public:
    explicit KeySink(QWidget* parent)
        : QWidget(parent) {
        // Without a focus policy the widget would refuse the focus that activate gives it.
        setFocusPolicy(Qt::StrongFocus);
        resize(100, 100);
    }
    QList<int> received;

protected:
    // Reached only by keys that nothing before the widget has taken. Accepting the event ends it
    // here, so it doesn't travel on to the parent window.
    void keyPressEvent(QKeyEvent* event) override {
        received << event->key();
        event->accept();
    }
};

// One project window: a focusable widget, the fake controller and its key handler.
struct RoutingWindow {
    // The window owns the sink as its child. The handler gets plain pointers to the fake and the
    // window, and filters nothing until setupKeyEventMonitoring is called.
    RoutingWindow() {
        window.resize(320, 240);
        sink = new KeySink(&window);
        handler = std::make_unique<KeyboardInputHandler>(&fake, &window);
        handler->setupKeyEventMonitoring();
    }
    // Kept apart from the constructor so that a test can first add fields or actions, or build a
    // second window and switch between the two. The wait is needed because a window becomes active
    // only once the platform reports it.
    void activate() {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        sink->setFocus();
    }
    // True when the routing took the key (it never reached the focus widget; the modifier keys
    // pressed with it do).
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Removes earlier presses, which would otherwise make a taken key look untaken.
        sink->received.clear();
        QTest::keyClick(sink, key, modifiers);
        // Looks for the key itself instead of an empty list, because Ctrl or Shift may have been
        // recorded. A key that a menu shortcut swallows also gives true, although the routing let
        // it pass.
        return !sink->received.contains(key);
    }

    // First of the members and so destroyed last: the handler goes before the fake and the window
    // it points to.
    QWidget window;
    KeySink* sink = nullptr;
    FakeInputWindow fake;
    std::unique_ptr<KeyboardInputHandler> handler;
};

using State = FakeInputWindow::State;

// One row of the table: the state to set, the key to press, the exact log expected, and whether
// the key is kept from the focus widget. Log and `taken` are independent, since a key may be
// offered to several consumers and still pass on.
struct KeyCase {
    const char* name;
    State state;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // The complete log in order, not a selection: an extra offer or a different order fails the
    // row.
    QStringList log;
    bool taken;
};

// Short names keep the rows readable. Ctrl appears as "cmd+" in the hotkey strings, so kCtrl with
// F is expected as "hotkey cmd+f".
const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

} // namespace

// Runs each row through one window, in table order. What a row may depend on is therefore reset
// before each press, and the row's name is printed on failure because the loop has only one place
// to fail.
TEST(KeyboardRouting, OffersEachKeyToTheRightConsumerForTheWindowsState) {
    // Rows come in groups by consumer, and neighbouring rows often differ in one field to show
    // what decides. Ctrl+] splits a clip in the stack context, but in track it is only offered as
    // "hotkey cmd+]" and passes. An accepted hotkey is logged once. An unclaimed plain key is
    // expected twice, so K gives "hotkey k" two times; for N the note action follows those two
    // offers when a tag or clip is there to edit. A consumer's yes ends the chain: copying clips
    // logs both copy attempts and is taken, while two refusals log the same entries and let the
    // key pass.
    const KeyCase cases[] = {
        // Playback keys need an active player; without one they pass untouched.
        {"space without player", {.hasPlayer = false}, Qt::Key_Space, kNone, {}, false},
        {"equal without player", {.hasPlayer = false}, Qt::Key_Equal, kNone, {}, false},
        {"space", {}, Qt::Key_Space, kNone, {"player.togglePlayPause"}, true},
        {"left", {}, Qt::Key_Left, kNone, {"player.previousFrame"}, true},
        {"right", {}, Qt::Key_Right, kNone, {"player.nextFrame"}, true},
        {"up passes", {}, Qt::Key_Up, kNone, {}, false},
        {"ctrl right", {}, Qt::Key_Right, kCtrl, {"player.seek forward 0.5"}, true},
        {"ctrl shift left", {}, Qt::Key_Left, kCtrlShift, {"player.seek backward 1.5"}, true},

        // Recording countdown and presentation come before everything else.
        {"escape cancels countdown",
         {.countingDown = true},
         Qt::Key_Escape,
         kNone,
         {"cancelPendingRecordingStart"},
         true},
        {"escape cancels countdown and presentation",
         {.presentation = true, .countingDown = true},
         Qt::Key_Escape,
         kNone,
         {"cancelPendingRecordingStart", "menuTogglePresentation"},
         true},
        {"ctrl shift f without player",
         {.hasPlayer = false},
         Qt::Key_F,
         kCtrlShift,
         {"menuTogglePresentation"},
         true},
        {"ctrl f is a hotkey candidate", {}, Qt::Key_F, kCtrl, {"hotkey cmd+f"}, false},
        {"presentation space", {.presentation = true}, Qt::Key_Space, kNone, {"menuPlayPause"}, true},
        {"presentation escape",
         {.presentation = true},
         Qt::Key_Escape,
         kNone,
         {"stopRecordingIfActive", "menuTogglePresentation"},
         true},
        {"presentation left", {.presentation = true}, Qt::Key_Left, kNone, {"menuPreviousFrame"}, true},
        {"presentation ctrl right",
         {.presentation = true},
         Qt::Key_Right,
         kCtrl,
         {"menuSeekForwardHalf"},
         true},
        {"presentation ctrl shift left",
         {.presentation = true},
         Qt::Key_Left,
         kCtrlShift,
         {"menuSeekBackward1_5"},
         true},
        // A presentation clicker's keys and the arrows up and down step from item to item.
        {"presentation down",
         {.presentation = true},
         Qt::Key_Down,
         kNone,
         {"menuNextPresentationItem"},
         true},
        {"presentation page down",
         {.presentation = true},
         Qt::Key_PageDown,
         kNone,
         {"menuNextPresentationItem"},
         true},
        {"presentation up",
         {.presentation = true},
         Qt::Key_Up,
         kNone,
         {"menuPreviousPresentationItem"},
         true},
        {"presentation page up",
         {.presentation = true},
         Qt::Key_PageUp,
         kNone,
         {"menuPreviousPresentationItem"},
         true},
        {"down outside a presentation passes", {}, Qt::Key_Down, kNone, {}, false},
        {"presentation shift left goes on to the timeline",
         {.presentation = true},
         Qt::Key_Left,
         kShift,
         {"handleTrackEditingShortcut left"},
         false},

        // Stack clip keys only in the stack context.
        {"ctrl ] splits in stack",
         {.stackContext = true},
         Qt::Key_BracketRight,
         kCtrl,
         {"splitClipAtPlayhead"},
         true},
        {"ctrl shift ] title card in stack",
         {.stackContext = true},
         Qt::Key_BraceRight,
         kCtrlShift,
         {"addTitleCardAtPlayhead"},
         true},
        {"ctrl ] in track is a hotkey candidate", {}, Qt::Key_BracketRight, kCtrl, {"hotkey cmd+]"}, false},
        {"backslash in stack", {.stackContext = true}, Qt::Key_Backslash, kNone, {"toggleStackMode"}, true},
        {"backslash in track passes", {}, Qt::Key_Backslash, kNone, {}, false},

        // Tag navigation, also Ctrl+Tab for the variants that stop at tag ends.
        {"tab", {}, Qt::Key_Tab, kNone, {"nextTag"}, true},
        {"shift tab", {}, Qt::Key_Backtab, kShift, {"previousTag"}, true},
        {"alt tab", {}, Qt::Key_Tab, Qt::AltModifier, {"nextTagWithEnds"}, true},
        {"ctrl tab", {}, Qt::Key_Tab, kCtrl, {"nextTagWithEnds"}, true},
        {"ctrl shift tab", {}, Qt::Key_Backtab, kCtrlShift, {"previousTagWithEnds"}, true},

        // Timeline, stack and tag keys.
        {"equal", {}, Qt::Key_Equal, kNone, {"addSelectedTagToStack"}, true},
        {"shift equal types plus", {}, Qt::Key_Plus, kShift, {"addNewRowByHover"}, true},
        {"bracket", {}, Qt::Key_BracketRight, kNone, {"addStopFrameAtPlayhead"}, true},
        {"shift o", {}, Qt::Key_O, kShift, {"extendEndTimeSmall"}, true},
        {"shift i", {}, Qt::Key_I, kShift, {"extendStartTimeSmall"}, true},
        {"ctrl o", {}, Qt::Key_O, kCtrl, {"setTagEndTimeToPlayhead"}, true},
        {"ctrl i", {}, Qt::Key_I, kCtrl, {"setTagStartTimeToPlayhead"}, true},
        {"ctrl shift o", {}, Qt::Key_O, kCtrlShift, {"extendTagEndTime"}, true},
        {"ctrl shift i", {}, Qt::Key_I, kCtrlShift, {"extendTagStartTime"}, true},
        {"ctrl z", {}, Qt::Key_Z, kCtrl, {"globalUndo"}, true},
        {"ctrl shift z", {}, Qt::Key_Z, kCtrlShift, {"globalRedo"}, true},
        {"ctrl b", {}, Qt::Key_B, kCtrl, {"switchToBuildMode"}, true},
        {"ctrl shift b", {}, Qt::Key_B, kCtrlShift, {"switchToTagMode"}, true},
        {"ctrl c with nothing to copy",
         {},
         Qt::Key_C,
         kCtrl,
         {"copySelectedAnnotation", "copySelectedStackClips"},
         false},
        {"ctrl c copies clips",
         {.answers = {"copySelectedStackClips"}},
         Qt::Key_C,
         kCtrl,
         {"copySelectedAnnotation", "copySelectedStackClips"},
         true},
        {"ctrl v pastes an image",
         {.answers = {"pasteImageInStopFrame"}},
         Qt::Key_V,
         kCtrl,
         {"pasteAnnotation", "pasteImageInStopFrame"},
         true},

        // Escape: label search of the hovered pane, the timeline editor, then the selection.
        {"escape clears the label search",
         {.answers = {"clearLabelSearchByHover"}},
         Qt::Key_Escape,
         kNone,
         {"clearLabelSearchByHover"},
         true},
        {"escape goes to the timeline editor",
         {.timelineSelection = true, .answers = {"handleTrackEditingShortcut escape"}},
         Qt::Key_Escape,
         kNone,
         {"clearLabelSearchByHover", "handleTrackEditingShortcut escape"},
         true},
        {"escape with nothing to clear",
         {},
         Qt::Key_Escape,
         kNone,
         {"clearLabelSearchByHover", "clearTrackSelectionByEscape"},
         false},
        {"arrow goes to the timeline editor first",
         {.timelineSelection = true, .answers = {"handleTrackEditingShortcut right"}},
         Qt::Key_Right,
         kNone,
         {"handleTrackEditingShortcut right"},
         true},

        // The Delete chain, in order, without drawings on the player.
        {"delete with nothing selected",
         {.timelineSelection = true, .buildModeSelection = true},
         Qt::Key_Backspace,
         kNone,
         {"deleteSelectedAnnotation", "deleteSelectedStopFrame", "deleteSelectedStackClips",
          "deleteSelectedReportCell", "handleTrackEditingShortcut delete", "handleBuildModeDeleteKey"},
         false},
        {"delete takes the stop frame before the clips",
         {.answers = {"deleteSelectedStopFrame", "deleteSelectedStackClips"}},
         Qt::Key_Backspace,
         kNone,
         {"deleteSelectedAnnotation", "deleteSelectedStopFrame"},
         true},
        {"forward delete is backspace to the timeline",
         {.timelineSelection = true, .answers = {"handleTrackEditingShortcut backspace"}},
         Qt::Key_Delete,
         kNone,
         {"deleteSelectedAnnotation", "deleteSelectedStopFrame", "deleteSelectedStackClips",
          "deleteSelectedReportCell", "handleTrackEditingShortcut backspace"},
         true},
        {"build mode delete without a selection is not asked",
         {.answers = {"handleBuildModeDeleteKey"}},
         Qt::Key_Backspace,
         kNone,
         {"deleteSelectedAnnotation", "deleteSelectedStopFrame", "deleteSelectedStackClips",
          "deleteSelectedReportCell"},
         false},

        // Hotkeys and the note key.
        {"hotkey", {.answers = {"hotkey q"}}, Qt::Key_Q, kNone, {"hotkey q"}, true},
        {"hotkey with shift",
         {.answers = {"hotkey shift+!"}},
         Qt::Key_Exclam,
         kShift,
         {"hotkey shift+!"},
         true},
        {"unknown key", {}, Qt::Key_K, kNone, {"hotkey k", "hotkey k"}, false},
        // A digit is a tag button's hotkey, except while the user draws: then it chooses the tool the
        // Annotations menu gives it, and no tag button is pressed.
        {"digit presses its tag button", {.answers = {"hotkey 1"}}, Qt::Key_1, kNone, {"hotkey 1"}, true},
        {"digit chooses a tool while drawing",
         {.drawing = true, .answers = {"hotkey 1"}},
         Qt::Key_1,
         kNone,
         {"selectDrawingTool 0"},
         true},
        {"six is the text tool", {.drawing = true}, Qt::Key_6, kNone, {"selectDrawingTool 5"}, true},
        {"seven stays a hotkey while drawing",
         {.drawing = true, .answers = {"hotkey 7"}},
         Qt::Key_7,
         kNone,
         {"hotkey 7"},
         true},
        // Ctrl+D copies the tag being edited; without one it may be a button's hotkey.
        {"ctrl d duplicates", {.tagForBoundaryEdit = true}, Qt::Key_D, kCtrl, {"duplicateTag"}, true},
        {"ctrl d without a tag", {}, Qt::Key_D, kCtrl, {"hotkey cmd+d"}, false},
        {"note in track",
         {.tagForBoundaryEdit = true},
         Qt::Key_N,
         kNone,
         {"hotkey n", "hotkey n", "editTrackTagNote"},
         true},
        {"note in stack without a clip",
         {.stackContext = true, .tagForBoundaryEdit = true},
         Qt::Key_N,
         kNone,
         {"hotkey n", "hotkey n"},
         false},
        {"note in stack",
         {.stackContext = true, .selectedStackClip = true},
         Qt::Key_N,
         kNone,
         {"hotkey n", "hotkey n", "editStackClipNote"},
         true},
    };

    RoutingWindow routing;
    routing.activate();
    for (const KeyCase& c : cases) {
        // Replaces the whole state, so flags and answers from the row before don't leak into this
        // one.
        routing.fake.state = c.state;
        routing.fake.log.clear();
        // The press fills the log, so it has to come before the comparison of the log.
        EXPECT_EQ(routing.press(c.key, c.modifiers), c.taken) << c.name;
        EXPECT_EQ(routing.fake.log, c.log) << c.name;
    }
}

// Typing must win over shortcuts. The keys used here are ones the routing would act on elsewhere,
// and an empty log shows that no consumer was even asked.
TEST(KeyboardRouting, TextFieldsAndTheDrawingEditorKeepTheirKeys) {
    RoutingWindow routing;
    // Both fields are children of the window, so they get their keys under the same handler as the
    // sink.
    auto* field = new QLineEdit(&routing.window);
    auto* notes = new QTextEdit(&routing.window);
    routing.activate();
    // Makes the timeline a candidate for Backspace and Escape, so these would leave an entry if
    // the field didn't come first.
    routing.fake.state.timelineSelection = true;

    field->setFocus();
    // In the table "=" adds a tag to the stack, space toggles playback and "]" adds a stop frame;
    // here they are just text.
    QTest::keyClicks(field, "a= ]");
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Escape);
    // Four characters were typed and Backspace took the "]", which leaves "a= " with its trailing
    // space. Checked before Ctrl+Z, because the field's own undo may change the text.
    EXPECT_EQ(field->text(), "a= ");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    notes->setFocus();
    QTest::keyClick(notes, Qt::Key_Space);
    QTest::keyClick(notes, Qt::Key_Tab);
    // A QTextEdit inserts a tab by default instead of moving the focus, so both keys must arrive
    // as characters.
    EXPECT_EQ(notes->toPlainText(), " \t");
    EXPECT_TRUE(routing.fake.log.isEmpty()) << routing.fake.log.join(", ").toStdString();

    // Now the drawing editor claims the keys through keepKeyForDrawingTextEditor, without a Qt
    // text field being involved.
    routing.fake.state.drawingTextEditorOpen = true;
    // False means that the key got through to the sink, so the routing stepped aside for space and
    // Escape alike.
    EXPECT_FALSE(routing.press(Qt::Key_Space));
    EXPECT_FALSE(routing.press(Qt::Key_Escape));
    EXPECT_TRUE(routing.fake.log.isEmpty());
}

// The handler and the menu shortcuts compete for the same keys. The window's actions stand in for
// the Edit menu and count how often they are triggered.
TEST(KeyboardRouting, TakenKeysNeverReachTheMenusButUntakenOnesDo) {
    RoutingWindow routing;
    int undoActions = 0;
    int copyActions = 0;
    auto* undo = new QAction(&routing.window);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QObject::connect(undo, &QAction::triggered, [&] { ++undoActions; });
    auto* copy = new QAction(&routing.window);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QObject::connect(copy, &QAction::triggered, [&] { ++copyActions; });
    // An action's shortcut works only once the action belongs to a widget, hence the call besides
    // making the window its parent.
    routing.window.addAction(undo);
    routing.window.addAction(copy);
    routing.activate();

    EXPECT_TRUE(routing.press(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(routing.fake.log, QStringList{"globalUndo"}) << "routed once, not again for the key press";
    // The press alone wouldn't prove this, since it also gives true when the menu swallows the
    // key.
    EXPECT_EQ(undoActions, 0);

    // Nothing to copy: the Edit menu's Copy gets the key.
    routing.fake.log.clear();
    // The result is left unused: the action consumes the key before the sink can see it, so press
    // would give true without the routing having taken it.
    routing.press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(routing.fake.log, (QStringList{"copySelectedAnnotation", "copySelectedStackClips"}));
    EXPECT_EQ(copyActions, 1);
}

// Both handlers stay installed for the whole test. Each window has a fake of its own, so the two
// logs tell which handler acted on a key.
TEST(KeyboardRouting, ActsOnlyInTheActiveWindow) {
    RoutingWindow first;
    RoutingWindow second;
    first.activate();
    second.activate();
    // The second window was activated last, so it alone may react, though the first is still open.
    EXPECT_TRUE(second.press(Qt::Key_Space));
    EXPECT_TRUE(first.fake.log.isEmpty());
    EXPECT_EQ(second.fake.log, QStringList{"player.togglePlayPause"});

    // Switching back shows that the choice follows the active window at the time of the press, not
    // the order in which the handlers were set up.
    first.activate();
    EXPECT_TRUE(first.press(Qt::Key_Right));
    EXPECT_EQ(first.fake.log, QStringList{"player.nextFrame"});
    // Still the single entry from before: the second window didn't react to the Right key.
    EXPECT_EQ(second.fake.log, QStringList{"player.togglePlayPause"});
}

// An active player isn't enough for routing. This router offers one, yet even the playback keys
// must pass while it supplies no key targets.
TEST(KeyboardRouting, ARouterWithoutKeyTargetsLetsEveryKeyPass) {
    // Overrides only the player and keeps the base class's answer for the key targets. The log is
    // declared before the player that refers to it.
    struct CompareRouter : InputRouter {
        QStringList log;
        LoggingPlayer player{log};
        VideoControlActions* activePlayerForInput() override { return &player; }
    } compare;
    QWidget window;
    auto* sink = new KeySink(&window);
    KeyboardInputHandler handler(&compare, &window);
    handler.setupKeyEventMonitoring();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    sink->setFocus();
    // Two playback keys, then Delete and Escape, whose chains have several consumers in a project
    // window.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Left, Qt::Key_Backspace, Qt::Key_Escape}) {
        QTest::keyClick(sink, key);
    }
    EXPECT_TRUE(compare.log.isEmpty());
    // The complete list in order: each key arrived, and arrived just once.
    EXPECT_EQ(sink->received, (QList<int>{Qt::Key_Space, Qt::Key_Left, Qt::Key_Backspace, Qt::Key_Escape}));
}

// Covers both ways a handler can go: along with its window, as the window's child, and before a
// window that stays open. The count has to return to its starting value in both.
TEST(KeyboardRouting, EachWindowInstallsOneFilterAndRemovesItWhenItCloses) {
    // The checks are relative to this value, so filters that other objects may have installed
    // don't matter.
    const int before = KeyboardInputHandler::installedFilterCount();
    for (int i = 0; i < 5; ++i) {
        auto* window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Lives until the end of the pass, after the wait for the window's deletion, so the
        // handler doesn't lose its router first.
        FakeInputWindow fake;
        // The third argument makes the window the handler's parent, so deleting the window deletes
        // the handler too; nothing here deletes it by hand.
        auto* handler = new KeyboardInputHandler(&fake, window, window);
        handler->setupKeyEventMonitoring();
        // The repeated call is deliberate: the count must rise by one, not two.
        handler->setupKeyEventMonitoring();
        EXPECT_EQ(KeyboardInputHandler::installedFilterCount(), before + 1);
        window->show();
        // Turns null by itself when the window is deleted, which lets the test see the deletion
        // without touching a dangling pointer.
        QPointer<QWidget> guard(window);
        window->close();
        // With WA_DeleteOnClose the deletion is left to the event loop, so the test has to run it,
        // for two seconds at most, before it counts again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 2000));
        EXPECT_EQ(KeyboardInputHandler::installedFilterCount(), before);
    }

    // A handler whose window outlives it removes its filter when it goes.
    QWidget window;
    FakeInputWindow fake;
    {
        // A local object without a parent; the end of the block destroys it while the window still
        // exists.
        KeyboardInputHandler handler(&fake, &window);
        handler.setupKeyEventMonitoring();
        EXPECT_EQ(KeyboardInputHandler::installedFilterCount(), before + 1);
    }
    EXPECT_EQ(KeyboardInputHandler::installedFilterCount(), before);
}
