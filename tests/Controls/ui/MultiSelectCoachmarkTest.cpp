/*
 * Checks a hint sheet that keeps coming back until its button is pressed, a choice stored in the
 * user defaults. The stored key outlives a single test, so the fixture clears it both before and
 * after each one. Tests ask for the sheet with a row widget, reach it through the static live
 * controller, which is null when none is open, and close it in different ways. They then look at
 * the stored flag and ask again to see whether the sheet returns.
 */
#include "Controls/ui/MultiSelectCoachmark.h"
#include "Platform/UserDefaults.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct CoachmarkFixture : ::testing::Test {
    CoachmarkFixture() {
        Platform::UserDefaults::standard().remove(MultiSelectCoachmark::kDismissedKey);
        window.resize(800, 500);
        row = new QWidget(&window);
        row->setGeometry(0, 200, 800, 40);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~CoachmarkFixture() override {
        // A sheet that a test left open is closed here while its parent window still exists, since
        // members are destroyed only after this body has run.
        if (QDialog* sheet = MultiSelectCoachmark::liveController()) {
            sheet->reject();
        }
        // No event loop runs between tests, so deletions put off with deleteLater() are carried
        // out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Cleared last, so that a value written while the sheet was closing goes too.
        Platform::UserDefaults::standard().remove(MultiSelectCoachmark::kDismissedKey);
    }
    // A missing key reads as false, so this can't tell "never written" from a stored false.
    static bool dismissed() {
        return Platform::UserDefaults::standard()
            .boolean(MultiSelectCoachmark::kDismissedKey)
            .value_or(false);
    }
    static QPushButton* gotIt(QDialog* sheet) {
        for (auto* button : sheet->findChildren<QPushButton*>()) {
            if (button->text() == "Got it") {
                return button;
            }
        }
        return nullptr;
    }

    QWidget window;
    QWidget* row = nullptr;
};

} // namespace

TEST_F(CoachmarkFixture, ShowsOnceAsASheetOnTheRowsWindow) {
    MultiSelectCoachmark::showIfNeeded(row);
    QDialog* sheet = MultiSelectCoachmark::liveController();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->size(), QSize(460, 170));
    // All label texts are gathered first, so the checks don't depend on how the labels are nested
    // or ordered.
    QStringList texts;
    for (auto* label : sheet->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("How to select multiple clips"));
    EXPECT_TRUE(texts.contains("Zentu"));
    EXPECT_TRUE(texts.contains("Hold Ctrl to add or remove a clip.\nHold Shift to select a range."));

    MultiSelectCoachmark::showIfNeeded(row); // further selections open no second one
    EXPECT_EQ(MultiSelectCoachmark::liveController(), sheet);
    EXPECT_EQ(window.findChildren<QDialog*>().size(), 1);
}

TEST_F(CoachmarkFixture, GotItDismissesForGood) {
    MultiSelectCoachmark::showIfNeeded(row);
    // A QPointer becomes null when the sheet is deleted, which may happen while the waits below
    // process events.
    QPointer<QDialog> sheet = MultiSelectCoachmark::liveController();
    ASSERT_TRUE(sheet);
    gotIt(sheet)->click();
    EXPECT_TRUE(dismissed()); // recorded before anything else
    // Closing need not be finished when click() returns, so both conditions are polled for up to
    // five seconds and the test goes on as soon as they hold.
    EXPECT_TRUE(QTest::qWaitFor([] { return MultiSelectCoachmark::liveController() == nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&sheet] { return sheet.isNull() || !sheet->isVisible(); }, 5000));
    MultiSelectCoachmark::showIfNeeded(row);
    EXPECT_EQ(MultiSelectCoachmark::liveController(), nullptr);
}

TEST_F(CoachmarkFixture, ClosingAnyOtherWayBringsItBackNextTime) {
    MultiSelectCoachmark::showIfNeeded(row);
    QDialog* sheet = MultiSelectCoachmark::liveController();
    ASSERT_NE(sheet, nullptr);
    // QDialog turns Escape into reject(), which closes the sheet without going through its button.
    // The live controller is expected to be null at once, with no waiting.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(MultiSelectCoachmark::liveController(), nullptr);
    EXPECT_FALSE(dismissed());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<QDialog*>().isEmpty()); // closed sheets do not pile up
    MultiSelectCoachmark::showIfNeeded(row);
    EXPECT_NE(MultiSelectCoachmark::liveController(), nullptr);
}

TEST_F(CoachmarkFixture, ReturnPressesGotIt) {
    MultiSelectCoachmark::showIfNeeded(row);
    QDialog* sheet = MultiSelectCoachmark::liveController();
    ASSERT_NE(sheet, nullptr);
    // QDialog clicks its default button on Return, so "Got it" has to be that button.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(dismissed());
}

TEST_F(CoachmarkFixture, ARowOutsideAnyWindowShowsNothingAndChangesNothing) {
    QWidget detached;
    MultiSelectCoachmark::showIfNeeded(&detached);
    EXPECT_EQ(MultiSelectCoachmark::liveController(), nullptr);
    // Asks whether the key exists rather than for its value, because writing false would also be a
    // change.
    EXPECT_FALSE(Platform::UserDefaults::standard().contains(MultiSelectCoachmark::kDismissedKey));
}

TEST_F(CoachmarkFixture, AlreadyDismissedShowsNothing) {
    // The flag is set directly, as if it came from an earlier session, so no sheet has been open
    // in this test.
    Platform::UserDefaults::standard().set(MultiSelectCoachmark::kDismissedKey, true);
    MultiSelectCoachmark::showIfNeeded(row);
    EXPECT_EQ(MultiSelectCoachmark::liveController(), nullptr);
}
