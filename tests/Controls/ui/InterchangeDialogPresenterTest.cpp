// The import and export commands' sheets on a window: alerts answer with the index of the button
// clicked, show file texts as plain text, and panels answer none when cancelled.
#include "Controls/ui/InterchangeDialogPresenter.h"

#include "Controls/ui/AlertBoxes.h"
#include "Controls/ui/ModalMessageBox.h"
#include <QFileDialog>

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(InterchangeDialogPresenter, AlertsAreSheetsThatAnswerTheButtonIndex) {
    QWidget window;
    window.show();
    InterchangeDialogPresenter presenter(&window);
    // Empty until a button is clicked: showAlert() returns at once and the answer arrives later
    // through the callback.
    std::optional<int> answer;
    presenter.showAlert(InterchangeDialogs::AlertStyle::informational, QStringLiteral("Import Stack"),
                        QStringLiteral("<b>not bold</b>\nnext"),
                        {"Merge into Current", "Import as New Stack", "Cancel"},
                        [&](int button) { answer = button; });
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // The tags in the message are escaped, so the reader sees them as typed and they do not turn
    // the text bold.
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("&lt;b&gt;")));
    EXPECT_EQ(box->text(), "Import Stack");
    const QList<QAbstractButton*> buttons = box->buttons();
    // Found by its label, so the test does not rely on the order in which buttons() lists them.
    // The answer counts in the order the labels were passed in: "Merge into Current" is 0, this
    // one 1 and "Cancel" 2.
    QAbstractButton* asNew = *std::find_if(buttons.begin(), buttons.end(), [](QAbstractButton* b) {
        return b->text() == QStringLiteral("Import as New Stack");
    });
    QTest::mouseClick(asNew, Qt::LeftButton);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, 1);
}

TEST(InterchangeDialogPresenter, ACancelledPanelAnswersNone) {
    QWidget window;
    window.show();
    InterchangeDialogPresenter presenter(&window);
    bool called = false;
    // Starts with a value, so an empty path at the end can only have come from the callback.
    std::optional<QString> path = QStringLiteral("unset");
    presenter.chooseFile({QStringLiteral("Import Tags"), {}, {"xml", "csv"}},
                         [&](std::optional<QString> chosen) {
                             called = true;
                             path = chosen;
                         });
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(dialog->nameFilters().join(' ').contains(QStringLiteral("*.csv")));
    // Cancelling runs the callback before reject() returns, and it must be called even though
    // there is no file to give.
    dialog->reject();
    EXPECT_TRUE(called);
    EXPECT_FALSE(path.has_value());
}

// A progress sheet is as wide as its title needs in the title bar, the title whole ("Reading" was
// cut to "Readi…" by a sheet as narrow as its bar); a file name too long for the widest sheet gives
// way in its middle, and the words around it stay.
TEST(InterchangeDialogPresenter, AProgressSheetShowsItsWholeTitle) {
    QWidget window;
    window.resize(1280, 720);
    window.show();
    InterchangeDialogPresenter presenter(&window);
    const QString longName = QStringLiteral("Sunday league, second half, every drill of the season") +
                             QStringLiteral(" tagged by both coaches.csv");
    const struct {
        QString title;
        bool whole;
    } cases[] = {
        {QStringLiteral("Reading “Drills.csv”…"), true},
        {QStringLiteral("Adding 1,000,000 tags…"), true},
        {QStringLiteral("Reading “") + longName + QStringLiteral("”…"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const std::shared_ptr<InterchangeDialogs::Progress> progress = presenter.showProgress(c.title, {});
        QProgressDialog* sheet = nullptr;
        // Sheets from earlier rounds may still be children of the window, so each one is marked
        // once it has been looked at. A property that was never set reads as false, which singles
        // out the new sheet.
        for (QProgressDialog* dialog : window.findChildren<QProgressDialog*>()) {
            if (!dialog->property("checked").toBool()) {
                sheet = dialog;
            }
        }
        ASSERT_TRUE(sheet);
        sheet->setProperty("checked", true);
        const QString shown = sheet->windowTitle();
        EXPECT_EQ(sheet->labelText(), shown);
        EXPECT_GE(sheet->width(), AlertBoxes::widthForTitle(shown));
        EXPECT_GE(sheet->minimumWidth(), AlertBoxes::widthForTitle(shown));
        // 640 is the widest a sheet may get, and it is the reason the third title cannot be shown
        // whole.
        EXPECT_LE(sheet->width(), 640);
        if (c.whole) {
            EXPECT_EQ(shown, c.title);
            continue;
        }
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Reading “Sunday league"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("coaches.csv”…"))) << shown.toStdString();
        // "Reading “" is 9 characters and "”…" is 2, so 11 are taken off. For "Reading
        // “Drills.csv”…", 21 long, that leaves the 10 of the name. The closing "…" is cut away
        // here, so one found below stands inside the name.
        const QString name = shown.mid(9, shown.size() - 11); // between "Reading “" and "”…"
        EXPECT_TRUE(name.contains(u'…')) << name.toStdString();
        EXPECT_LT(shown.size(), c.title.size());
    }
}

TEST(AlertBoxes, APlainChoiceAsksAndOnlyAChoiceThatThrowsSomethingAwayWarns) {
    // The icon follows from the button labels alone. "Save", "Don't Save", "Cancel" warns because
    // one of its choices loses the changes, while choosing how to split or merge an export is a
    // plain question.
    const struct {
        QStringList buttons;
        QMessageBox::Icon icon;
    } cases[] = {
        {{"Single Video", "Row-by-Row", "Individual Clips", "Cancel"}, QMessageBox::Question},
        {{"Merge All", "Separate Files", "Cancel"}, QMessageBox::Question},
        {{"Replace", "Cancel"}, QMessageBox::Warning},
        {{"Delete", "Cancel"}, QMessageBox::Warning},
        {{"Save", "Don't Save", "Cancel"}, QMessageBox::Warning},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AlertBoxes::choiceIcon(c.buttons), c.icon) << c.buttons.join(", ").toStdString();
}

// Return answers a question with its first button, except where that button deletes something: there
// Return cancels, in the window's sheets and in the application-modal questions alike.
TEST(AlertBoxes, ReturnCancelsAQuestionThatDeletes) {
    // Only the first label decides. "Save As…" keeps Return although "Discard" comes second, and
    // "Replace" keeps it although its box warns. Where Return must not delete, it goes to the
    // cancelling button, so three buttons give 2 and not the "Keep the Movie" at 1. A lone
    // "Delete" has nothing to cancel with and stays at 0.
    const struct {
        QStringList buttons;
        int onReturn;
    } cases[] = {
        {{"Delete", "Cancel"}, 1},
        {{"Discard", "Cancel"}, 1},
        {{"Delete Everything", "Keep the Movie", "Cancel"}, 2},
        {{"Stop Capture", "Keep Recording"}, 0},
        {{"Save As…", "Discard", "Cancel"}, 0},
        {{"Replace", "Cancel"}, 0},
        {{"Delete"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons.join(", ").toStdString());
        EXPECT_EQ(AlertBoxes::defaultButtonIndex(c.buttons), c.onReturn);

        QWidget window;
        window.show();
        InterchangeDialogPresenter presenter(&window);
        std::optional<int> answer;
        presenter.showAlert(InterchangeDialogs::AlertStyle::warning, QStringLiteral("Delete “Gate”?"), {},
                            c.buttons, [&](int button) { answer = button; });
        auto* sheet = window.findChild<QMessageBox*>();
        ASSERT_TRUE(sheet);
        // A real key press on the sheet, to show that the index computed above is also the button
        // Return reaches.
        QTest::keyClick(sheet, Qt::Key_Return);
        EXPECT_EQ(answer, c.onReturn);

        // ask() does not return until its box is answered, so the key press has to be queued
        // beforehand. The timer fires once the box runs its event loop, when the box is the active
        // modal widget.
        QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(ModalMessageBox::ask(&window, QStringLiteral("Delete “Gate”?"), {}, c.buttons,
                                       [](int index, int count) {
                                           // The last of several buttons gets the reject role and
                                           // the others the destructive one. With two buttons,
                                           // index 1 equals count - 1 and rejects; with a single
                                           // button index 0 also equals count - 1, and the second
                                           // condition keeps it from being a reject button.
                                           return index == count - 1 && index > 0
                                                      ? QMessageBox::RejectRole
                                                      : QMessageBox::DestructiveRole;
                                       }),
                  c.onReturn);
    }
}

// A box is as wide as its title needs in the title bar, however short its text; the title of a box
// that is already wide enough changes nothing.
TEST(AlertBoxes, EveryBoxShownIsWideEnoughForItsWholeTitle) {
    // The fitter is installed on the application and outlives this test, so the flag keeps a
    // repeated run in the same process from installing it twice.
    static bool installed = false;
    if (!installed) {
        AlertBoxes::installTitleFitter(*QApplication::instance());
        installed = true;
    }
    const struct {
        const char* title;
        const char* text;
    } cases[] = {
        {"“Taken.mp4” cannot be written there", "“Taken.mp4” cannot be written there"},
        {"The project “A rather long project name for a Sunday league.zentu” could not be opened.", "OK"},
        {"Saved", "The project was saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QMessageBox box(QMessageBox::Warning, c.title, c.text, QMessageBox::Ok);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        // The demand stops at 800, so a title that would need more does not fail the test.
        EXPECT_GE(box.width(), std::min(AlertBoxes::widthForTitle(box), 800));
        // The title grows while the box is open, and the width is measured only after it has been
        // hidden and shown again. A box used a second time must therefore fit its new title, not
        // keep the width of its first showing.
        box.setWindowTitle(box.windowTitle() + " and again, a title yet longer than before");
        box.hide();
        box.show();
        EXPECT_GE(box.width(), std::min(AlertBoxes::widthForTitle(box), 800));
    }
}
