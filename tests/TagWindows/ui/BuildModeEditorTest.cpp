// The floating tag editor, driven by keys and clicks: where it goes, what a commit stores as one
// "Edit Tag" step, refused values, a shortcut taken over inside the commit, Escape and Command-Z,
// the timing rule, colours and the link menus.
#include "BuildModeFixture.h"

#include "Controls/ui/CustomStyledTextField.h"
#include "Controls/ui/KeyboardShortcutRecorderField.h"
#include "Controls/ui/NativeColorPicker.h"
#include "TagWindows/ui/SegmentedControl.h"
#include "support/EventWait.h"

#include <QColorDialog>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QVariantAnimation>

using namespace BuildModeTest;
using TestSupport::waitUntil;

namespace {

// Each test starts with two buttons loaded and the editor open on "Attack". A fatal failure in
// SetUp keeps the test body from running, so no test types into a hidden panel.
class BuildModeEditor : public BuildCanvas {
protected:
    void SetUp() override {
        BuildCanvas::SetUp();
        load({{"Attack", {100, 250}, {80, 32}, QStringLiteral("a")},
              {"Defence", {300, 250}, {80, 32}, QStringLiteral("d")}});
        click(centre("Attack"));
        ASSERT_FALSE(panel().isHidden());
    }
    EditingPanelView& panel() const { return *view->editingPanel(); }
    // Replaces a field's text as typing does.
    static void type(QLineEdit* field, const QString& text) {
        // With the whole text selected, the first key replaces it. Sending an empty string would
        // press no key, so clearing a field takes a Backspace on the selection.
        field->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(field, text);
        }
    }
    // Hands the event straight to the widget, so its handler runs even when the widget already has
    // the focus. The real focus does not move.
    void focusIn(QWidget* widget) const {
        QFocusEvent event(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(widget, &event);
    }
};

} // namespace

TEST_F(BuildModeEditor, ItOpensBesideTheButtonWithTheButtonsValues) {
    // "Attack" spans x 100 to 180, so the panel starts 12 points to its right. The middles line up
    // at 250 + 32 / 2 = 266; the tolerance absorbs rounding to whole pixels.
    EXPECT_EQ(panel().x(), 192);
    EXPECT_NEAR(panel().geometry().center().y(), 266, 1);
    EXPECT_EQ(panel().width(), EditingPanelView::kWidth);
    EXPECT_EQ(panel().labelTextField()->text(), QStringLiteral("Attack"));
    EXPECT_EQ(panel().shortcutRecorderField()->shortcut(), QStringLiteral("a"));
    EXPECT_EQ(panel().leadTimeTextField()->text(), QStringLiteral("2"));
    EXPECT_EQ(panel().editorTabChain().size(), 11u) << "a tag button: behaviour and timing, no label mode";

    // Noted before the kind changes, because the panel then takes another height: it must resize
    // from this edge and not centre itself on the button again.
    const int top = panel().y();
    SegmentedControl* kind = panel().kindSegment();
    QTest::mouseClick(kind, Qt::LeftButton, {}, kind->segmentRect(1).center());
    EXPECT_EQ(stored("Attack").kind, CustomTagButtonKind::label);
    EXPECT_EQ(panel().y(), top) << "the panel keeps its top edge";
    EXPECT_EQ(panel().height(), panel().fittingHeight());
    EXPECT_EQ(panel().editorTabChain().size(), 9u);
    EXPECT_TRUE(panel().leadTimeTextField()->isHidden());
    EXPECT_FALSE(panel().labelAssignmentModePopup()->isHidden());

    // Tab from the last control wraps to the first.
    panel().influencedByPopup()->setFocus();
    QTest::keyClick(panel().influencedByPopup(), Qt::Key_Tab);
    EXPECT_EQ(host->focusWidget(), panel().kindSegment());
    // Qt reports Shift with Tab as Key_Backtab, so going backwards needs that key.
    QTest::keyClick(panel().kindSegment(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(host->focusWidget(), panel().influencedByPopup());
}

TEST_F(BuildModeEditor, TypingCommitsAfterAPauseAsOneUndoableStep) {
    QLineEdit* name = panel().labelTextField();
    type(name, QStringLiteral("Sh"));
    QTest::keyClick(name, Qt::Key_O);
    EXPECT_EQ(stored("Attack").label, QStringLiteral("Attack")) << "nothing before the pause";
    // Runs the event loop until the delayed commit arrives. The three letters land in one commit:
    // the undo below goes from "Sho" straight to "Attack", with no stop at "Sh".
    ASSERT_TRUE(waitUntil([&] { return stored("Attack").label == QStringLiteral("Sho"); }));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Edit Tag"));
    settle();
    undo->undo();
    EXPECT_EQ(stored("Attack").label, QStringLiteral("Attack"));
    EXPECT_EQ(name->text(), QStringLiteral("Attack"));
    undo->redo();
    EXPECT_EQ(stored("Attack").label, QStringLiteral("Sho"));
}

TEST_F(BuildModeEditor, AnEmptyNameIsRefusedAloneWithVisibleFeedback) {
    type(panel().labelTextField(), QString());
    type(panel().lagTimeTextField(), QStringLiteral("7"));
    // Commits what is typed without waiting for the pause. Fields are judged one by one, so the
    // empty name drops out while the lag time goes through.
    view->performAutoSave();
    EXPECT_EQ(stored("Attack").label, QStringLiteral("Attack"));
    EXPECT_EQ(stored("Attack").lagTime, 7) << "the other edit is stored";
    EXPECT_EQ(panel().labelTextField()->alertLook(), StyledFieldLook::Alert::border);

    // Leaving the field shows the stored name again; the red border goes after 1.5 s.
    panel().labelTextField()->setFocus();
    panel().lagTimeTextField()->setFocus();
    EXPECT_EQ(panel().labelTextField()->text(), QStringLiteral("Attack"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return panel().labelTextField()->alertLook() == StyledFieldLook::Alert::none; }, 3000));
}

TEST_F(BuildModeEditor, NumbersAreReadInTheUsersLocaleAndUnreadableOnesAreFlagged) {
    // A default-constructed QLocale copies the process-wide default. It is put back before the
    // checks, so German number reading cannot leak into later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // German uses a comma as the decimal point, so "4,4" reads as 4.4 and is stored as the whole
    // number 4.
    type(panel().leadTimeTextField(), QStringLiteral("4,4"));
    type(panel().orderTextField(), QStringLiteral("zwei"));
    view->performAutoSave();
    QLocale::setDefault(previous);
    EXPECT_EQ(stored("Attack").leadTime, 4);
    EXPECT_EQ(stored("Attack").order, 1) << "the stored order stays";
    EXPECT_EQ(panel().orderTextField()->alertLook(), StyledFieldLook::Alert::border);
    EXPECT_EQ(stored("Attack").lagTime, 3) << "an untouched field keeps its value";
}

TEST_F(BuildModeEditor, TakingAShortcutFromAnotherButtonIsPartOfTheCommitsUndoStep) {
    KeyboardShortcutRecorderField* recorder = panel().shortcutRecorderField();
    QStringList alerts;
    // Answers the alert in code, so the test needs no user, and keeps the messages for the checks.
    recorder->alertPresenter = [&](const KeyboardShortcutRecorderField::Alert& alert) {
        alerts << alert.message;
        return 0; // "Reassign Shortcut" / "OK"
    };
    focusIn(recorder);
    QTest::keyClick(recorder, Qt::Key_Space);
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Reserved Shortcut")});
    EXPECT_EQ(stored("Attack").keyboardShortcut, QStringLiteral("a"));

    focusIn(recorder);
    // "D" belongs to "Defence". The takeover must show in four places: the new owner, the old
    // owner, the window's shortcut table and the button that the old owner's view holds.
    QTest::keyClick(recorder, Qt::Key_D);
    EXPECT_EQ(alerts.last(), QStringLiteral("Shortcut Conflict"));
    EXPECT_EQ(stored("Attack").keyboardShortcut, QStringLiteral("d"));
    EXPECT_FALSE(stored("Defence").keyboardShortcut);
    EXPECT_EQ(window().globalKeyboardShortcuts.at(QStringLiteral("d")), id("Attack"));
    EXPECT_FALSE(buttonView("Defence")->button().keyboardShortcut);

    settle();
    // Both buttons changed in the same commit, so this single undo must restore the two of them
    // and the table together.
    undo->undo();
    EXPECT_EQ(stored("Attack").keyboardShortcut, QStringLiteral("a"));
    EXPECT_EQ(stored("Defence").keyboardShortcut, QStringLiteral("d")) << "the other button gets it back";
    EXPECT_EQ(window().globalKeyboardShortcuts.at(QStringLiteral("d")), id("Defence"));
    undo->redo();
    EXPECT_FALSE(stored("Defence").keyboardShortcut);
}

TEST_F(BuildModeEditor, EscapePutsBackTheButtonAsItWasBeforeTheFirstKeystroke) {
    type(panel().labelTextField(), QStringLiteral("X"));
    ASSERT_TRUE(waitUntil([&] { return stored("Attack").label == QStringLiteral("X"); }));
    type(panel().orderTextField(), QStringLiteral("9"));
    // Waiting for each commit gives Escape two stored changes in two fields to take back. It must
    // return past both, not just to the last commit.
    ASSERT_TRUE(waitUntil([&] { return stored("Attack").order == 9; }));
    QTest::keyClick(panel().orderTextField(), Qt::Key_Escape);
    EXPECT_EQ(stored("Attack").label, QStringLiteral("Attack"));
    EXPECT_EQ(stored("Attack").order, 1);
    EXPECT_EQ(panel().labelTextField()->text(), QStringLiteral("Attack"));
    settle();
    undo->undo();
    EXPECT_EQ(stored("Attack").label, QStringLiteral("X")) << "Escape is itself a step";
}

TEST_F(BuildModeEditor, CommandZCommitsWhatIsTypedAndTakesItBack) {
    type(panel().labelTextField(), QStringLiteral("Zed"));
    // Nothing waits after the typing, so "Zed" is not stored yet when the key arrives. It has to
    // be committed before it is undone: canRedo() below shows that it became a step and was not
    // merely dropped from the field.
    QTest::keyClick(panel().labelTextField(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stored("Attack").label, QStringLiteral("Attack"));
    EXPECT_EQ(panel().labelTextField()->text(), QStringLiteral("Attack"));
    ASSERT_TRUE(undo->canRedo());
    EXPECT_EQ(undo->redoActionName(), QStringLiteral("Edit Tag"));
    QTest::keyClick(panel().labelTextField(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stored("Attack").label, QStringLiteral("Zed"));
}

TEST_F(BuildModeEditor, InvalidTimingKeepsTheEditorOpenUntilItIsMended) {
    // Unlike an empty name, which is refused alone, bad timing on a single-press button blocks
    // leaving the editor. Both ways out are tried below: another button, then empty canvas.
    type(panel().leadTimeTextField(), QStringLiteral("0"));
    type(panel().lagTimeTextField(), QString());
    view->performAutoSave();
    EXPECT_TRUE(view->isTimingInvalidLookOn());
    EXPECT_EQ(panel().leadTimeTextField()->alertLook(), StyledFieldLook::Alert::borderAndText);

    click(centre("Defence"));
    EXPECT_EQ(view->selectedButtonView.get(), buttonView("Attack")) << "the click is refused";
    EXPECT_NE(
        panel().leadTimeTextField()->findChild<QVariantAnimation*>(QStringLiteral("timingInvalidShake")),
        nullptr);
    click({600, 500});
    EXPECT_EQ(view->selectedButtonView.get(), buttonView("Attack"));

    SegmentedControl* behavior = panel().behaviorSegment();
    // The numbers stay as they are. A toggle button is free of the timing rule, so changing the
    // behaviour is enough to end the alert and let the next click through.
    QTest::mouseClick(behavior, Qt::LeftButton, {}, behavior->segmentRect(1).center());
    EXPECT_EQ(stored("Attack").tagBehavior, TagBehavior::toggle);
    EXPECT_FALSE(view->isTimingInvalidLookOn());
    click(centre("Defence"));
    EXPECT_EQ(view->selectedButtonView.get(), buttonView("Defence"));
}

TEST_F(BuildModeEditor, APickedFillIsStoredSoTheButtonShowsIt) {
    QTest::mouseClick(panel().colorButton(), Qt::LeftButton);
    ASSERT_TRUE(view->nativeColorPicker()->isShowing());
    NativeColorPicker::sharedColorPanel()->setCurrentColor(QColor::fromRgbF(0.5, 0.5, 0.5));
    // Taken as a copy, because stored() returns a reference into the model, and comparing that
    // with itself later would prove nothing.
    const CodableColor fill = stored("Attack").color;
    // The button shows a stored channel v as v * 0.8 + 0.08, so a pick is stored through the
    // inverse: (0.5 - 0.08) / 0.8 = 0.525, which shows as 0.5 again.
    EXPECT_NEAR(fill.red, (0.5 - 0.08) / 0.8, 0.01);
    EXPECT_NEAR(panel().colorButton()->swatchColor().redF(), 0.5, 0.01)
        << "the swatch shows the picked colour";

    // Another button in the editor: the open panel shows its colour and writes nothing back.
    const CodableColor defence = stored("Defence").color;
    click(centre("Defence"));
    EXPECT_EQ(stored("Defence").color, defence);
    EXPECT_EQ(stored("Attack").color, fill);
    EXPECT_NEAR(NativeColorPicker::sharedColorPanel()->currentColor().redF(),
                std::min(1.0, defence.red * 0.8 + 0.08), 0.01);
    view->selectedButtonView = nullptr;
    EXPECT_FALSE(view->nativeColorPicker()->isShowing());
}

TEST_F(BuildModeEditor, TheLinkMenusAddAndRemoveLinksWithoutRebuildingTheCanvas) {
    QMenu* influences = panel().influencesPopup()->menu();
    ASSERT_NE(influences, nullptr);
    EXPECT_EQ(panel().influencesPopup()->text(), QStringLiteral("none"));
    QAction* addActivate = nullptr;
    for (QAction* action : influences->actions()) {
        if (action->menu() && action->text() == QString::fromUtf8("Add Activate\u2026")) {
            // value(0) gives null for an empty submenu, which the ASSERT below then catches.
            addActivate = action->menu()->actions().value(0);
        }
    }
    ASSERT_NE(addActivate, nullptr);
    EXPECT_EQ(addActivate->text(), QStringLiteral("Defence"));
    // Kept to compare addresses after settle(), which deletes replaced views: the same pointer
    // means the view was updated in place.
    TagButtonView* before = buttonView("Defence");
    addActivate->trigger();
    settle();
    EXPECT_EQ(stored("Attack").activatesButtons, std::vector<QUuid>{id("Defence")});
    EXPECT_EQ(panel().influencesPopup()->text(), QString::fromUtf8("\u25B6 Defence"));
    EXPECT_EQ(buttonView("Defence"), before);
    EXPECT_FALSE(undo->canUndo());

    QAction* remove = nullptr;
    // The menu is fetched again because its entries follow the links, and the removal entry
    // belongs to the link just made.
    for (QAction* action : panel().influencesPopup()->menu()->actions()) {
        if (action->text().contains(QStringLiteral("Remove:"))) {
            remove = action;
        }
    }
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    EXPECT_TRUE(stored("Attack").activatesButtons.empty());
}

namespace {

// Each link on the face shows whole in the narrow column ("⇄ Transition", not "⇄ Transitio"), one
// a line; the panel grows to hold the lines.
TEST_F(BuildCanvas, EveryLinkOnAPopUpFaceShowsWhole) {
    load({{"Attack", {100, 250}, {80, 32}, QStringLiteral("a")},
          {"Defence", {300, 250}, {80, 32}, QStringLiteral("d")},
          {"Transition", {500, 250}, {80, 32}, QStringLiteral("t")}});
    click(centre("Attack"));
    EditingPanelView& panel = *view->editingPanel();
    ASSERT_FALSE(panel.isHidden());
    for (const QString& target : {QStringLiteral("Defence"), QStringLiteral("Transition")}) {
        QAction* add = nullptr;
        // The menu is read afresh for each target, after settle() has delivered the link before
        // it. If no item matches, "add" stays null and the ASSERT names the target.
        for (QAction* action : panel.influencesPopup()->menu()->actions()) {
            if (action->menu() && action->text() == QString::fromUtf8("Add Exclusive\u2026")) {
                for (QAction* item : action->menu()->actions()) {
                    add = item->text() == target ? item : add;
                }
            }
        }
        ASSERT_NE(add, nullptr) << target.toStdString();
        add->trigger();
        settle();
    }
    QPushButton* face = panel.influencesPopup();
    EXPECT_EQ(face->text().split(QLatin1Char('\n')),
              (QStringList{QString::fromUtf8("\u21C4 Defence"), QString::fromUtf8("\u21C4 Transition")}));
    // A size hint no larger than the widget means the text has room in full; the height check
    // covers the second line.
    EXPECT_LE(face->sizeHint().width(), face->width()) << "the face is wider than its pop-up";
    EXPECT_LE(face->sizeHint().height(), face->height());
    EXPECT_TRUE(panel.rect().contains(panel.influencedByPopup()->geometry())) << "the panel grew to hold it";

    // A name too long even alone ends in an ellipsis, and the tooltip names it whole.
    panel.setLinkFace(face, {QString::fromUtf8("\u21C4 Counter-attack from a defensive set piece")});
    // The long name was set directly on the face, so no such button has to be loaded.
    EXPECT_LE(face->sizeHint().width(), face->width());
    EXPECT_TRUE(face->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(face->toolTip().contains(QStringLiteral("defensive set piece")));
}

} // namespace
