/*
 * Drives the form's buttons, links and text fields with made-up pointer and key events and
 * compares the colours, insets and texts that result. Tests of focus or keys first make their
 * window active, because Qt gives keyboard focus only inside an active window. The paste tests
 * share a fixture in which a window action competes for Ctrl+V, so a key taken by the wrong
 * receiver shows up in a counter or a text.
 */
#include "Controls/ui/FieldShellView.h"
#include "Controls/ui/LinkButton.h"
#include "Controls/ui/PastableTextField.h"
#include "Controls/ui/PrimaryButton.h"
#include "TestEvents.h"
#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"
#include "Utilities/ui/ZentuBrand.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QColor accentAt(double alpha) {
    QColor color = ZentuBrand::accent();
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// An ASSERT in a helper leaves only the helper. If the window never becomes active the failure is
// recorded, but the calling test goes on.
void activate(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

} // namespace

// One button is taken through its states in sequence, and each step relies on the one before.
// Disabled (0.4) beats hover (1.0), hover beats rest (0.9), and a press under the pointer gives
// the darker shade. Hover survives being disabled: enabling again returns to 1.0 with no new enter
// event.
TEST(PrimaryButton, FillFollowsHoverEnabledAndPress) {
    QWidget window;
    auto* button = new PrimaryButton("Continue", &window);
    button->setGeometry(10, 10, 120, 36);
    window.show();
    EXPECT_EQ(button->backgroundColor(), accentAt(0.9));
    TestEvents::enter(button);
    EXPECT_EQ(button->backgroundColor(), accentAt(1.0));
    button->setEnabled(false); // under the pointer, disabled still wins
    EXPECT_EQ(button->backgroundColor(), accentAt(0.4));
    button->setEnabled(true);
    EXPECT_EQ(button->backgroundColor(), accentAt(1.0));
    TestEvents::press(button, {5, 5});
    EXPECT_EQ(button->backgroundColor(), ColorShades::darkerShade(ZentuBrand::accent()));
    // Made between press and release, since the click is counted on release.
    QSignalSpy clicked(button, &QPushButton::clicked);
    TestEvents::release(button, {5, 5});
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(button->backgroundColor(), accentAt(1.0));
    TestEvents::leave(button);
    EXPECT_EQ(button->backgroundColor(), accentAt(0.9));
    EXPECT_EQ(button->font().pixelSize(), 14);
}

TEST(PrimaryButton, ReturnInItsWindowPressesIt) {
    // A plain QWidget, not a QDialog, so the dialog's own handling of default buttons plays no
    // part. The focus stays in the field throughout, and a disabled button must leave the count at
    // 1.
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* button = new PrimaryButton("Accept", &window);
    button->move(0, 40);
    activate(window);
    field->setFocus();
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    button->setEnabled(false);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(LinkButton, RestingAndHoverTints) {
    QWidget window;
    auto* link = new LinkButton("Privacy Policy", &window);
    window.show();
    EXPECT_EQ(link->contentTintColor(), SystemColors::color(SystemColors::Name::link));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

    link->setContentTintColor(QColor(Qt::red));
    EXPECT_EQ(link->restingTint(), QColor(Qt::red));
    TestEvents::enter(link);
    // With no hover tint set, the hover colour is the resting one moved 45% towards white: red's
    // green and blue go from 0 to 0.45.
    EXPECT_EQ(link->contentTintColor(), QColor::fromRgbF(1, 0.45f, 0.45f));
    EXPECT_EQ(link->restingTint(), QColor(Qt::red)); // hover never changes the resting tint
    TestEvents::leave(link);
    EXPECT_EQ(link->contentTintColor(), QColor(Qt::red));

    link->hoverTint = QColor(Qt::green);
    TestEvents::enter(link);
    EXPECT_EQ(link->contentTintColor(), QColor(Qt::green));
    TestEvents::leave(link);

    // The green hover tint from above is still set, so this also shows that a missing resting tint
    // wins over an explicit hover tint.
    link->setContentTintColor(std::nullopt); // no resting tint: hover changes nothing
    TestEvents::enter(link);
    EXPECT_EQ(link->contentTintColor(), std::nullopt);

    link->setShowsLinkCursor(false);
    EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor);
}

TEST(FieldShellView, BorderRuleErrorThenFocus) {
    FieldShellView shell(new QLineEdit);
    struct Case {
        bool error, focused;
        QColor colour;
        double width;
    };
    // Both flags are set again in each round, so the rows do not depend on their order. An error
    // gives red with or without focus, and only a shell with neither flag has the thin border.
    const Case cases[] = {
        {true, true, SystemColors::red(), 1.5},
        {false, true, accentAt(0.85), 1.5},
        {false, false, QColor::fromRgbF(1, 1, 1, 0.1f), 1.0},
        {true, false, SystemColors::red(), 1.5},
    };
    for (const auto& c : cases) {
        shell.setError(c.error);
        shell.setFocused(c.focused);
        EXPECT_EQ(shell.borderColor(), c.colour) << c.error << c.focused;
        EXPECT_DOUBLE_EQ(shell.borderWidth(), c.width) << c.error << c.focused;
    }
}

// A shell that follows its field's focus shows it, and is deleted cleanly while its field has the
// focus (the field's focus-out comes as the shell's children go).
TEST(FieldShellView, FollowsTheFieldsFocusAndGoesWhileTheFieldHasIt) {
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* field = new QLineEdit;
    auto* shell = new FieldShellView(field, nullptr, &window);
    shell->followContentFocus();
    shell->setGeometry(0, 40, 300, 40);
    activate(window);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    EXPECT_TRUE(shell->isFocused());
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
    EXPECT_FALSE(shell->isFocused());
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->isFocused(); }));
    delete shell;
    // The shell had become the field's parent, so deleting it took the field along. Of the two
    // line edits only the other one is left.
    EXPECT_EQ(window.findChildren<QLineEdit*>().size(), 1);
}

TEST(FieldShellView, ContentAndAccessoryInsets) {
    FieldShellView plain(new QLineEdit);
    plain.resize(300, 40);
    plain.show();
    EXPECT_EQ(plain.content()->x(), 14);
    // QRect::right() is the last pixel inside, hence the + 1 to get the edge: 286 in a shell 300
    // wide.
    EXPECT_EQ(plain.content()->geometry().right() + 1, 300 - 14);

    auto* accessory = new QWidget;
    accessory->setFixedSize(20, 20);
    FieldShellView withAccessory(new QLineEdit, accessory);
    withAccessory.resize(300, 40);
    withAccessory.show();
    // The accessory ends 12 short of the right edge, so it starts at 268, and it is centred in
    // height: (40 - 20) / 2 = 10. The content then ends 12 before it, at 256.
    EXPECT_EQ(accessory->geometry(), QRect(300 - 12 - 20, 10, 20, 20));
    EXPECT_EQ(withAccessory.content()->geometry().right() + 1, accessory->x() - 12);
    EXPECT_EQ(withAccessory.content()->x(), 14);
}

namespace {

// A window with a pastable field, an ordinary field and a window action that also uses Ctrl+V.
struct PasteFixture : ::testing::Test {
    PasteFixture() {
        field = new PastableTextField(&window);
        other = new QLineEdit(&window);
        other->move(0, 40);
        // The rival for Ctrl+V: if the window's shortcut takes the key before the field does, the
        // counter goes up.
        auto* menuPaste = new QAction(&window);
        menuPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
        QObject::connect(menuPaste, &QAction::triggered, [this] { ++menuPastes; });
        window.addAction(menuPaste);
        // Set for each test, because the clipboard is shared by the whole process and the cut in
        // the first test replaces its text.
        QGuiApplication::clipboard()->setText("pasted");
        activate(window);
    }
    QWidget window;
    PastableTextField* field = nullptr;
    QLineEdit* other = nullptr;
    int menuPastes = 0;
};

} // namespace

TEST_F(PasteFixture, FocusedFieldTakesTheFourKeysBeforeAnyMenuShortcut) {
    field->setFocus();
    field->setText("abc");
    // The order matters: the cut needs the selection made here, and the paste then brings back
    // "abc" from the cut, not the fixture's "pasted".
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), "abc");
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "abc");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "abc");
    EXPECT_EQ(menuPastes, 0);
}

TEST_F(PasteFixture, AnUnfocusedFieldLeavesEveryKeyToTheFocusedControl) {
    other->setFocus();
    // Paste comes first and select-all last. With nothing selected, copy and cut change nothing;
    // after a select-all the cut would empty the field.
    for (auto key : {Qt::Key_V, Qt::Key_C, Qt::Key_X, Qt::Key_A}) {
        QTest::keyClick(other, key, Qt::ControlModifier);
    }
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(other->text(), "pasted");
    EXPECT_EQ(window.focusWidget(), other);
}

TEST_F(PasteFixture, OtherModifiersAndUnusableFieldsAreNotHandled) {
    field->setFocus();
    // Calls the handler directly, so its return value shows whether the key was taken. Only Ctrl
    // by itself counts: an extra Shift or Keypad modifier makes it refuse.
    const auto handled = [this](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return field->handleCommandKey(&event, field, false);
    };
    EXPECT_TRUE(handled(Qt::Key_V, Qt::ControlModifier));
    EXPECT_FALSE(handled(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(handled(Qt::Key_V, Qt::ControlModifier | Qt::KeypadModifier));
    EXPECT_FALSE(handled(Qt::Key_V, Qt::NoModifier));
    EXPECT_FALSE(handled(Qt::Key_B, Qt::ControlModifier));

    // Each entry makes the field unusable with true and usable again with false, which is why the
    // second one negates its argument.
    const std::function<void(PastableTextField&, bool)> states[] = {
        [](PastableTextField& f, bool on) { f.setReadOnly(on); },
        [](PastableTextField& f, bool on) { f.setEnabled(!on); },
    };
    for (const auto& state : states) {
        state(*field, true);
        EXPECT_FALSE(handled(Qt::Key_V, Qt::ControlModifier));
        state(*field, false);
        // Disabling a widget takes its focus away, so it is given back before the next state is
        // tried.
        field->setFocus();
    }
}

TEST_F(PasteFixture, MonitorLivesOnlyWhileTheFieldIsInAWindow) {
    EXPECT_TRUE(field->hasKeyMonitor());
    field->setParent(nullptr);
    EXPECT_FALSE(field->hasKeyMonitor());
    QKeyEvent event(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(field->handleCommandKey(&event, field, false));
    // Back under the window, the field gets its monitor again and is once more deleted with the
    // window.
    field->setParent(&window);
    EXPECT_TRUE(field->hasKeyMonitor());
}
