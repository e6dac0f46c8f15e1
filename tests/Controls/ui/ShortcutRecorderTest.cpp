/*
 * Sends key presses to a field that turns them into shortcut text, in a window with a neighbour
 * before and after it. The text is kept in two forms: the stored one names the Ctrl key "cmd" and
 * the Meta key "ctrl", while the one on display uses the keys' own names. A combination is either
 * recorded, refused as reserved, or put to the user as a conflict. The fixture logs each callback
 * and answers alerts with a preset number, so no dialog holds up the run.
 */
#include "Controls/ui/CustomStyledTextField.h"
#include "Controls/ui/FocusableButton.h"
#include "Controls/ui/KeyboardShortcutRecorderField.h"
#include "Controls/ui/StyledFieldLook.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A build-mode panel: a name field, the recorder and a colour button, in that tab order.
struct RecorderFixture : ::testing::Test {
    RecorderFixture() {
        // Qt's default tab order follows the order in which the children are created, so these
        // three have to be made in this sequence. The moves keep them from lying on top of each
        // other.
        name = new CustomStyledTextField(&window);
        recorder = new KeyboardShortcutRecorderField(&window);
        recorder->move(0, 40);
        colour = new FocusableButton(&window);
        colour->move(0, 80);
        recorder->onShortcutRecorded = [this](const QString& text) { recorded << text; };
        // The returned number picks one of the alert's buttons by its index. It is read when the
        // alert comes up, so a test can change the answer between key presses.
        recorder->alertPresenter = [this](const KeyboardShortcutRecorderField::Alert& alert) {
            alerts.push_back(alert);
            return answer;
        };
        // A window-wide Ctrl+S that counts its runs, there to show whether the recorder keeps the
        // key to itself.
        auto* windowShortcut = new QAction(&window);
        windowShortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        QObject::connect(windowShortcut, &QAction::triggered, [this] { ++saves; });
        window.addAction(windowShortcut);
        window.show();
        window.activateWindow();
        // Keyboard focus and window shortcuts need an active window, so the tests wait for it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void startRecording() {
        QTest::mouseClick(recorder, Qt::LeftButton);
        ASSERT_TRUE(recorder->isRecording());
    }
    // The key goes straight to the recorder, whichever widget has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(recorder, key, modifiers);
    }

    QWidget window;
    CustomStyledTextField* name = nullptr;
    KeyboardShortcutRecorderField* recorder = nullptr;
    FocusableButton* colour = nullptr;
    // One entry for each callback, where an empty string means that the shortcut was cleared.
    QStringList recorded;
    std::vector<KeyboardShortcutRecorderField::Alert> alerts;
    int answer = 0;
    int saves = 0;
};

} // namespace

TEST_F(RecorderFixture, RecordsModifiersInTheirFixedOrderAndShowsThemWithThisSystemsNames) {
    EXPECT_EQ(recorder->placeholderText(), "click...");
    startRecording();
    EXPECT_EQ(recorder->borderColor(), StyledFieldLook::focusedBorderColor());
    // Modifier keys alone record nothing, whatever order they come in.
    press(Qt::Key_Shift, Qt::ShiftModifier);
    press(Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(recorded.isEmpty());
    press(Qt::Key_K, Qt::ShiftModifier | Qt::ControlModifier);
    // Shift was pressed first, yet "cmd" leads: the text follows a fixed order, not the order of
    // the keys.
    EXPECT_EQ(recorded, QStringList{"cmd+shift+k"});
    EXPECT_EQ(recorder->shortcut(), "cmd+shift+k");
    EXPECT_EQ(recorder->text(), "Ctrl+Shift+K");
    EXPECT_EQ(saves, 0);
    // Still focused: the next combination replaces it. Alt is Option, Meta is Control.
    press(Qt::Key_7, Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(recorded, (QStringList{"cmd+shift+k", "alt+ctrl+7"}));
    EXPECT_EQ(recorder->text(), "Alt+Meta+7");
    EXPECT_TRUE(recorder->isRecording());
    // While recording, a window shortcut is recorded rather than run.
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(recorded.last(), "cmd+s");
    // The count stays at 0, so the window's own Ctrl+S action did not run.
    EXPECT_EQ(saves, 0);
    // Ctrl+Alt and Ctrl+Meta are two shortcuts, each shown as it was pressed.
    press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(recorded.last(), "cmd+alt+k");
    EXPECT_EQ(recorder->text(), "Ctrl+Alt+K");
    press(Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier);
    // Ctrl becomes "cmd" and Meta becomes "ctrl", so the two keys stay distinct in the stored text
    // as well.
    EXPECT_EQ(recorded.last(), "cmd+ctrl+k");
    EXPECT_EQ(recorder->text(), "Ctrl+Meta+K");
}

// Ctrl+A selects the field's text, as in every text field, also while recording: it is never taken
// for the shortcut, and what was recorded stays.
TEST_F(RecorderFixture, CtrlASelectsTheTextAndIsNotTakenAsTheShortcut) {
    startRecording();
    press(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(recorded, QStringList{"cmd+shift+k"});
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(recorded, QStringList{"cmd+shift+k"});
    EXPECT_EQ(recorder->shortcut(), "cmd+shift+k");
    // The selection holds the text on display, not the stored form.
    EXPECT_EQ(recorder->selectedText(), "Ctrl+Shift+K");
    EXPECT_TRUE(recorder->isRecording()) << "the next key is still recorded";
    press(Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(recorded.last(), "cmd+j");
    // The new combination takes the place of the selected text instead of being added to it.
    EXPECT_EQ(recorder->text(), "Ctrl+J");
}

TEST_F(RecorderFixture, ReservedShortcutsAreRefusedWithWhatTheyAreFor) {
    // A known shortcut to fall back on, so that each refusal can be seen to restore it.
    recorder->setShortcut("cmd+j");
    startRecording();
    // The description is the part of the alert's sentence that changes from one shortcut to the
    // next.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* description;
    };
    const Case cases[] = {
        {Qt::Key_5, Qt::NoModifier, "annotation tool selector"},
        {Qt::Key_BracketRight, Qt::NoModifier, "stop frame"},
        {Qt::Key_Backslash, Qt::NoModifier, "Stack mode toggle"},
        {Qt::Key_Plus, Qt::ShiftModifier, "add row"},
        {Qt::Key_I, Qt::ShiftModifier, "extend tag start"},
        // Keys the window's routing takes before any hotkey.
        {Qt::Key_Z, Qt::ControlModifier, "undo"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "redo"},
        {Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, "Tag mode"},
        {Qt::Key_O, Qt::ControlModifier, "set tag end"},
        {Qt::Key_C, Qt::ControlModifier, "copy"},
        {Qt::Key_V, Qt::ControlModifier, "paste"},
        {Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, "presentation mode"},
    };
    for (const auto& c : cases) {
        alerts.clear();
        // A refusal ends the recording, so each round has to start it again.
        startRecording();
        press(c.key, c.modifiers);
        ASSERT_EQ(alerts.size(), 1u) << c.description;
        EXPECT_EQ(alerts[0].message, "Reserved Shortcut");
        EXPECT_EQ(alerts[0].informativeText,
                  QString("This shortcut is reserved for ") + c.description + ". Please choose another.");
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(recorder->shortcut(), "cmd+j"); // what was shown before
    }
    // None of the refused combinations reached the callback.
    EXPECT_TRUE(recorded.isEmpty());
    // With a modifier the same digit is free, and so are the Ctrl+Shift forms of copy and paste,
    // which the routing leaves to the hotkeys.
    startRecording();
    press(Qt::Key_5, Qt::ControlModifier);
    startRecording();
    press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(recorded, (QStringList{"cmd+5", "cmd+shift+c"}));
}

TEST_F(RecorderFixture, ReservedKeysAreRefusedWithOrWithoutModifiers) {
    for (auto key : {Qt::Key_Space, Qt::Key_Left, Qt::Key_Up}) {
        // Three keys, each alone and with Ctrl, make six refusals. Unlike a reserved digit, these
        // keys don't become free when a modifier is added.
        for (auto modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            alerts.clear();
            startRecording();
            press(key, modifiers);
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].informativeText,
                      "This key is reserved for Zentu controls. Please choose another shortcut.");
            EXPECT_EQ(alerts[0].buttons, QStringList{"OK"});
        }
    }
    EXPECT_TRUE(recorded.isEmpty());
}

TEST_F(RecorderFixture, TabEscapeAndReturnRecordNothing) {
    startRecording();
    press(Qt::Key_Escape);
    press(Qt::Key_Return);
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_TRUE(alerts.empty());
    // Tab comes last because it moves the focus to the colour button and so ends the recording.
    press(Qt::Key_Tab);
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_EQ(window.focusWidget(), colour);
    EXPECT_FALSE(recorder->isRecording());
}

TEST_F(RecorderFixture, DeleteClearsInEitherState) {
    recorder->setShortcut("cmd+k");
    recorder->setFocus();
    press(Qt::Key_Backspace);
    // Clearing is reported as an empty string, so the receiver learns of it in the same way as of
    // a new shortcut.
    EXPECT_EQ(recorded, QStringList{""});
    EXPECT_EQ(recorder->text(), "");
    colour->setFocus(); // no longer recording
    recorder->setShortcut("cmd+k");
    // The field has lost the focus, but the key is sent to it directly and must clear it all the
    // same.
    QTest::keyClick(recorder, Qt::Key_Delete);
    EXPECT_EQ(recorded, (QStringList{"", ""}));
    EXPECT_TRUE(recorder->shortcut().isEmpty());
}

TEST_F(RecorderFixture, ConflictDialogReassignsOrRestores) {
    recorder->setShortcut("cmd+j");
    // The callback gets the stored form, "cmd+k", whereas the question put to the user shows
    // "Ctrl+K".
    recorder->onShortcutConflict = [](const QString& text) { return text == "cmd+k"; };
    startRecording();
    answer = 1; // Cancel
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Shortcut Conflict");
    EXPECT_EQ(alerts[0].informativeText,
              "The shortcut 'Ctrl+K' is already in use. Do you want to reassign it?");
    EXPECT_EQ(alerts[0].buttons, (QStringList{"Reassign Shortcut", "Cancel"}));
    // Cancel reports nothing and brings back the shortcut from before the recording.
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_EQ(recorder->shortcut(), "cmd+j");

    startRecording();
    // With the other button, the same conflict ends in the shortcut being recorded.
    answer = 0; // Reassign Shortcut
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(recorded, QStringList{"cmd+k"});
    EXPECT_EQ(recorder->shortcut(), "cmd+k");
}

TEST_F(RecorderFixture, ResetRestoresThenEmpties) {
    recorder->setShortcut("cmd+j");
    startRecording();
    recorder->resetRecorderState();
    EXPECT_FALSE(recorder->isRecording());
    // The shortcut set before the recording must not remain: the field ends up empty rather than
    // back at "cmd+j".
    EXPECT_TRUE(recorder->shortcut().isEmpty());
    EXPECT_TRUE(recorder->isReadOnly());
}

TEST_F(RecorderFixture, StyledFieldSelectsItsTextWhenFocused) {
    name->setText("Shot on goal");
    QTest::mouseClick(name, Qt::LeftButton, {}, {3, 5});
    EXPECT_EQ(name->borderColor(), StyledFieldLook::focusedBorderColor());
    // The selection may be made only after the click has been handled, so pending events are
    // processed before it is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(name->selectedText(), "Shot on goal");
    recorder->setFocus();
    EXPECT_EQ(name->borderColor(), StyledFieldLook::restBorderColor());

    // With no text there is nothing to select, even when the focus comes by Tab.
    name->clear();
    name->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(name->hasSelectedText());
}

TEST_F(RecorderFixture, FocusableButtonIsSkippedWhenDisabledOrHidden) {
    recorder->setFocus();
    colour->setEnabled(false);
    press(Qt::Key_Tab);
    // Only the skipping is checked, not which widget gets the focus instead.
    EXPECT_NE(window.focusWidget(), colour);
    colour->setEnabled(true);
    colour->hide();
    // The previous Tab moved the focus away, so each attempt starts from the recorder again.
    recorder->setFocus();
    press(Qt::Key_Tab);
    EXPECT_NE(window.focusWidget(), colour);
    colour->show();
    recorder->setFocus();
    press(Qt::Key_Tab);
    // Enabled and visible again, the button does get the focus, which shows that its state was the
    // reason for the two skips above.
    EXPECT_EQ(window.focusWidget(), colour);
}
