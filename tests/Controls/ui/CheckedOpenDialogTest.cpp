// An open panel that never hands over fewer files than were typed: a typed name that names nothing
// is said, and the panel stays open.
#include "Controls/ui/CheckedOpenDialog.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// Each case types into the panel and accepts it. Either filesSelected fires once and the panel
// closes, or showMissing is called and the panel stays open with nothing handed over. An empty
// handedOver list marks the second kind and selects the checks at the end of the loop.
TEST(CheckedOpenDialog, ATypedNameThatNamesNoFileIsSaidAndNothingIsHandedOver) {
    TestSupport::TempDir dir;
    TestSupport::TempDir elsewhere;
    // Opening for writing creates the files; they stay empty because only their names matter here.
    for (const char* name : {"first.mp4", "second.mp4"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* what;
        QString typed;
        QStringList handedOver; // file names, when the panel closes
        QString message;        // when it stays open
        QString detailNames;    // the paths the detail gives
    };
    // Lies in a second folder, so the path is missing without being under the panel's directory.
    // The message then repeats the full path, where a plain name is reported as typed.
    const QString missingElsewhere = elsewhere.filePath("third.mp4");
    const Case cases[] = {
        {"two that exist", R"("first.mp4" "second.mp4")", {"first.mp4", "second.mp4"}, {}, {}},
        {"one name that exists", "second.mp4", {"second.mp4"}, {}, {}},
        {"one of two missing",
         R"("first.mp4" "missing.mp4")",
         {},
         "“missing.mp4” was not found",
         "“" + dir.filePath("missing.mp4") + "”"},
        {"both missing",
         R"("gone.mp4" "lost.mp4")",
         {},
         "2 of the names typed were not found",
         "“" + dir.filePath("gone.mp4") + "” and “" + dir.filePath("lost.mp4") + "”"},
        {"a full path to another folder",
         "\"first.mp4\" \"" + missingElsewhere + "\"",
         {},
         "“" + missingElsewhere + "” was not found",
         "“" + missingElsewhere + "”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckedOpenDialog dialog(nullptr, QStringLiteral("New Project"));
        // The name field is looked up as a child widget below, and a native dialog would not have
        // it.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Lets the field take several names, each in quotes.
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setDirectory(dir.path());
        QStringList said;
        // Stands in for the real message, so nothing waits for a click. Each call adds two
        // entries, message and detail.
        dialog.showMissing = [&](QWidget* panel, const QString& message, const QString& detail) {
            EXPECT_EQ(panel, &dialog);
            said << message << detail;
        };
        // Has to listen before accept(), which emits the signal while it runs.
        QSignalSpy selected(&dialog, &QFileDialog::filesSelected);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        field->setText(c.typed); // the panel selects the typed names it finds, as while typing
        dialog.accept();         // Open, or Return in the field
        if (!c.handedOver.isEmpty()) {
            EXPECT_TRUE(said.isEmpty());
            ASSERT_EQ(selected.count(), 1);
            QStringList names;
            // The first at(0) is the first emission, the second its only argument, the list of
            // full paths.
            for (const QString& path : selected.at(0).at(0).toStringList()) {
                names << QFileInfo(path).fileName();
            }
            EXPECT_EQ(names, c.handedOver);
            EXPECT_FALSE(dialog.isVisible());
            continue;
        }
        // One missing name holds back the whole list: with first.mp4 present and missing.mp4
        // absent, first.mp4 is not handed over either.
        EXPECT_EQ(selected.count(), 0) << "a list that lost a name is handed over";
        EXPECT_TRUE(dialog.isVisible());
        // Two entries mean exactly one report, even when two names are missing.
        ASSERT_EQ(said.size(), 2);
        EXPECT_EQ(said[0], c.message);
        // Only the start of the detail is fixed, so text may follow it. Two missing paths are
        // joined by "and" in the order typed.
        EXPECT_TRUE(said[1].startsWith("Nothing is at " + c.detailNames +
                                       ", so nothing was opened and no file "
                                       "was moved."))
            << said[1].toStdString();
        EXPECT_EQ(field->text(), c.typed) << "the typing stays for the user to mend";
        dialog.close();
    }
}
