// A save panel that may not close on a file it must not write: it says why over itself and keeps
// the typing, so a name typed next goes into the panel and never to the window behind it.
#include "Controls/ui/CheckedSaveDialog.h"
#include "Controls/ui/InterchangeDialogPresenter.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QLineEdit* nameField(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Types a name into the panel's field as a user would and presses Return.
void typeName(QFileDialog& dialog, const QString& name) {
    QLineEdit* field = nameField(dialog);
    ASSERT_TRUE(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, name);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

TEST(CheckedSaveDialog, StaysOpenOnARefusedFileAndKeepsTheTyping) {
    TestSupport::TempDir dir;
    const QString taken = dir.filePath("Taken.mp4");
    struct Case {
        const char* what;
        QString typed;
        bool forcesExtension;
        QString asked; // the path the refusal is asked about
        bool closes;   // an allowed file: the panel hands it over and closes
    };
    const Case cases[] = {
        {"a refused name", "Taken", true, taken, false},
        {"a refused name with its extension", "Taken.mp4", true, taken, false},
        {"another extension gets the panel's", "Taken.mov", true, dir.filePath("Taken.mov.mp4"), true},
        {"an allowed name", "Shot", true, dir.filePath("Shot.mp4"), true},
        {"the name as typed when the extension is not forced", "Shot.v2", false, dir.filePath("Shot.v2"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList asked;
        QStringList refusals;
        CheckedSaveDialog dialog(
            nullptr, QStringLiteral("Export"), QStringLiteral("mp4"),
            [&](const QString& path) -> std::optional<QString> {
                asked << path;
                return path == taken
                           ? std::optional<QString>(QStringLiteral("“Taken.mp4” is a link to another "
                                                                   "file. Choose another name."))
                           : std::nullopt;
            },
            c.forcesExtension);
        dialog.showRefusal = [&](QWidget* panel, const QString& message, const QString& why) {
            EXPECT_EQ(panel, &dialog);
            refusals << message + u'|' + why;
        };
        dialog.setDirectory(dir.path());
        QSignalSpy selected(&dialog, &QFileDialog::fileSelected);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        typeName(dialog, c.typed);
        EXPECT_EQ(asked, QStringList{c.asked});
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        EXPECT_EQ(selected.count(), c.closes ? 1 : 0);
        if (c.closes) {
            EXPECT_TRUE(refusals.isEmpty());
            EXPECT_EQ(dialog.withExtension(selected.at(0).at(0).toString()), c.asked);
            continue;
        }
        EXPECT_EQ(refusals,
                  QStringList{QString::fromUtf8("“Taken.mp4” cannot be written there|“Taken.mp4” is a "
                                                "link to another file. Choose another name.")});
        // The keys typed next go into the panel's name field, replacing the refused name.
        EXPECT_EQ(QApplication::focusWidget(), nameField(dialog));
        typeName(dialog, QStringLiteral("Shot"));
        EXPECT_FALSE(dialog.isVisible());
        ASSERT_EQ(selected.count(), 1);
        EXPECT_EQ(dialog.withExtension(selected.at(0).at(0).toString()), dir.filePath("Shot.mp4"));
    }
}

// The tag-list, track and stack-file panels ask their refusal too.
TEST(CheckedSaveDialog, TheInterchangePanelAsksItsRefusal) {
    TestSupport::TempDir dir;
    QWidget window;
    window.show();
    InterchangeDialogPresenter presenter(&window);
    std::optional<std::optional<QString>> answer;
    int asked = 0;
    InterchangeDialogs::SavePanel panel{QStringLiteral("tags.csv"), QStringLiteral("csv")};
    panel.refusal = [&](const QString&) -> std::optional<QString> {
        return ++asked == 1
                   ? std::optional<QString>(QStringLiteral("Choose a place outside the open projects."))
                   : std::nullopt;
    };
    presenter.chooseSaveLocation(panel, [&](std::optional<QString> path) { answer = path; });
    auto* dialog = window.findChild<CheckedSaveDialog*>();
    ASSERT_TRUE(dialog);
    dialog->showRefusal = [](QWidget*, const QString&, const QString&) {};
    dialog->setDirectory(dir.path());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    typeName(*dialog, QStringLiteral("Inside"));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(answer) << "the panel closed on a refused place";
    typeName(*dialog, QStringLiteral("Outside"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
    EXPECT_EQ(**answer, dir.filePath("Outside.csv"));
}
