/*
 * Checks how an EditBarSearchField switches between an inert, read-only state and an editing
 * state, and how it gives up focus. The fixture's window holds two search fields, a plain area
 * that records presses and an ordinary line edit, so each test can click a different kind of
 * target. While a field is being edited it keeps a monitor for clicks outside it; such a click
 * ends the editing at once, but the window focus is settled one event-loop turn later. Tests
 * therefore check once right after the click and again after processEvents().
 */
#include "Controls/ui/EditBarSearchField.h"
#include "TestEvents.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using TestEvents::PressRecorder;

// A window whose content holds two search fields, a plain area and a note field.
struct SearchFixture : ::testing::Test {
    SearchFixture() {
        content = new QWidget;
        window.setCentralWidget(content);
        window.resize(600, 200);
        search = new EditBarSearchField(content);
        search->setGeometry(10, 10, EditBarSearchField::kNominalWidth, EditBarSearchField::kHeight);
        otherSearch = new EditBarSearchField(content);
        otherSearch->setGeometry(200, 10, EditBarSearchField::kNominalWidth, EditBarSearchField::kHeight);
        elsewhere = new PressRecorder(content);
        elsewhere->setGeometry(10, 100, 100, 50);
        noteField = new QLineEdit(content);
        noteField->setGeometry(200, 100, 100, 24);
        // Collects each reported text in order. A list holding one empty string means one report
        // of an empty text, while an empty list means no report.
        search->onTextChanged = [this](const QString& text) { reported << text; };
        window.show();
        window.activateWindow();
        // hasFocus() is true only in the active window, so the tests must wait for activation.
        // EXPECT is used because googletest's fatal ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Starts editing through a click beside the text, which the field itself must turn into focus
    // for its inner line edit.
    void focusSearch() {
        TestEvents::press(search, {12, 12}); // on the magnifying glass
        TestEvents::release(search, {12, 12});
    }

    QMainWindow window;
    QWidget* content = nullptr;
    EditBarSearchField* search = nullptr;
    EditBarSearchField* otherSearch = nullptr;
    PressRecorder* elsewhere = nullptr;
    QLineEdit* noteField = nullptr;
    QStringList reported;
};

} // namespace

TEST_F(SearchFixture, OnlyALeftPressMakesItEditable) {
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        TestEvents::click(search, {60, 12}, button);
        EXPECT_FALSE(search->isFocused()) << button;
        EXPECT_FALSE(search->textField()->hasFocus()) << button;
        EXPECT_TRUE(search->textField()->isReadOnly()) << button;
        // The monitor must exist only while the field is being edited, so a click that does not
        // start editing must not install it.
        EXPECT_FALSE(search->hasClickOutsideMonitor()) << button;
    }
    TestEvents::click(search, {60, 12});
    EXPECT_TRUE(search->isFocused());
    EXPECT_FALSE(search->textField()->isReadOnly());
}

TEST_F(SearchFixture, StartsInertWithItsPlaceholder) {
    EXPECT_EQ(search->placeholder(), "Labels and notes");
    EXPECT_TRUE(search->textField()->isReadOnly());
    // NoFocus keeps the Tab key from entering the inert field.
    EXPECT_EQ(search->textField()->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(search->isFocused());
    EXPECT_EQ(search->backgroundColor(), QColor::fromRgbF(1, 1, 1, 0.08f));
    EXPECT_EQ(search->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(search->hasClickOutsideMonitor());
    search->setPlaceholder("Search tags");
    EXPECT_EQ(search->placeholder(), "Search tags");
}

TEST_F(SearchFixture, ClickOnTheIconFocusesTheTextAndEditsAreReported) {
    focusSearch();
    EXPECT_TRUE(search->isFocused());
    EXPECT_TRUE(search->textField()->hasFocus());
    EXPECT_FALSE(search->textField()->isReadOnly());
    EXPECT_TRUE(search->hasClickOutsideMonitor());
    EXPECT_EQ(search->backgroundColor(), QColor::fromRgbF(1, 1, 1, 0.16f));
    EXPECT_EQ(search->cursor().shape(), Qt::IBeamCursor);
    QTest::keyClicks(search->textField(), "ab");
    // Each keystroke reports the whole text so far, not just the new character.
    EXPECT_EQ(reported, (QStringList{"a", "ab"}));
    EXPECT_EQ(search->text(), "ab");
}

TEST_F(SearchFixture, EscapeEmptiesTheFieldAndHandsFocusToTheWindowContent) {
    focusSearch();
    QTest::keyClicks(search->textField(), "x");
    // Drops the report for the typed "x", so that only what Escape causes is left.
    reported.clear();
    QTest::keyClick(search->textField(), Qt::Key_Escape);
    EXPECT_EQ(reported, QStringList{""});
    EXPECT_EQ(window.focusWidget(), content);
    EXPECT_FALSE(search->isFocused());
    EXPECT_FALSE(search->hasClickOutsideMonitor());

    // In an empty field Escape reports nothing but still moves focus.
    focusSearch();
    reported.clear();
    QTest::keyClick(search->textField(), Qt::Key_Escape);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(window.focusWidget(), content);
}

TEST_F(SearchFixture, ClearReportsOnlyWhenThereWasText) {
    // Clearing an empty field changes nothing, so no report is expected.
    search->clear();
    EXPECT_TRUE(reported.isEmpty());
    focusSearch();
    QTest::keyClicks(search->textField(), "q");
    reported.clear();
    search->clear();
    EXPECT_EQ(reported, QStringList{""});
}

TEST_F(SearchFixture, ClickElsewhereEndsFocusAndClearsTheWindowFocusOneTurnLater) {
    focusSearch();
    QTest::keyClicks(search->textField(), "keep");
    TestEvents::press(elsewhere, {5, 5});
    EXPECT_EQ(elsewhere->presses, 1); // the click still reaches its target
    EXPECT_FALSE(search->isFocused());
    EXPECT_FALSE(search->hasClickOutsideMonitor());
    EXPECT_EQ(search->text(), "keep"); // losing focus keeps the text
    // Directly after the click the window still has a focus widget; the clearing is queued and
    // takes effect in processEvents().
    EXPECT_NE(window.focusWidget(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), nullptr);
}

TEST_F(SearchFixture, ClickOnAnotherSearchFieldLetsItTakeFocus) {
    focusSearch();
    TestEvents::press(otherSearch, {60, 12});
    TestEvents::release(otherSearch, {60, 12});
    // The first field ends its editing during the press. The queued focus clearing must then leave
    // alone the focus that the second field has taken, which the checks after processEvents()
    // confirm.
    EXPECT_FALSE(search->isFocused());
    QCoreApplication::processEvents();
    EXPECT_TRUE(otherSearch->isFocused());
    EXPECT_EQ(window.focusWidget(), otherSearch->textField());
}

TEST_F(SearchFixture, ClickIntoAnotherTextFieldKeepsItsFocus) {
    focusSearch();
    // A QLineEdit takes focus on a click, so here too the later turn must not clear it; only a
    // target that takes no focus leaves the window without any.
    QTest::mouseClick(noteField, Qt::LeftButton, {}, {5, 5});
    EXPECT_FALSE(search->isFocused());
    QCoreApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), noteField);
}

TEST_F(SearchFixture, ClickInsideTheFieldKeepsItFocused) {
    focusSearch();
    // The position is in the inner line edit's coordinates. Its clicks must count as inside even
    // though it is a separate child widget.
    QTest::mouseClick(search->textField(), Qt::LeftButton, {}, {20, 5});
    QCoreApplication::processEvents();
    EXPECT_TRUE(search->isFocused());
    EXPECT_TRUE(search->hasClickOutsideMonitor());
}

TEST_F(SearchFixture, HoverLightensOnlyTheInertField) {
    TestEvents::enter(search);
    // 0.12 lies between the 0.08 of the inert field and the 0.16 of the field being edited.
    EXPECT_EQ(search->backgroundColor(), QColor::fromRgbF(1, 1, 1, 0.12f));
    EXPECT_EQ(search->iconColor(), QColor::fromRgbF(1, 1, 1, 1));
    TestEvents::leave(search);
    EXPECT_EQ(search->iconColor(), QColor::fromRgbF(1, 1, 1, 0.8f));
}

TEST_F(SearchFixture, ClicksInAnotherWindowLeaveTheEditAlone) {
    focusSearch();
    // A separate top-level window with no parent. The monitor must tell its presses from those in
    // the field's own window.
    PressRecorder other;
    other.resize(100, 100);
    other.show();
    TestEvents::press(&other, {5, 5});
    EXPECT_TRUE(search->isFocused());
    EXPECT_TRUE(search->hasClickOutsideMonitor());
}

TEST_F(SearchFixture, MonitorGoesAwayWithTheField) {
    focusSearch();
    // The field is deleted while its monitor is active. Deleting a child also removes it from its
    // parent, so the content widget will not delete it again.
    delete search;
    search = nullptr;
    TestEvents::press(elsewhere, {5, 5}); // must not reach a destroyed field
    EXPECT_EQ(elsewhere->presses, 1);
}
