// The program's file panels: where they open, and room for the name field, the type box and the
// list's columns.
#include "Controls/ui/FilePanels.h"
#include "Platform/StandardPaths.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// A panel's folder as a clean absolute path.
QString folderOf(const QFileDialog& dialog) {
    // Panels and folders are compared as strings, so both sides are cleaned first: "/tmp/a/" and
    // "/tmp/a/./" both become "/tmp/a". Symbolic links are not resolved.
    return QDir::cleanPath(dialog.directory().absolutePath());
}

} // namespace

TEST(FilePanels, OpenInTheNamedFolderElseDocumentsElseHome) {
    // The folder last accepted outlives the panel that set it, so one left by another test would
    // be used here in place of the standard folders.
    FilePanels::forgetLastDirectory();
    const QString home = QDir::cleanPath(Platform::StandardPaths::home());
    const QString documents = QDir::cleanPath(Platform::StandardPaths::documents());
    QDir(documents).removeRecursively();
    TestSupport::TempDir named;
    struct Case {
        const char* name;
        bool documentsExist;
        QString asked;
        QString expected;
    };
    // Each row sets up the disk and names the folder that must win. In the last row "gone" is
    // never created inside the temporary folder, so the panel falls back as if nothing was asked
    // for: to Documents, which exists in that row, and not to home.
    const Case cases[] = {
        {"no folder, no Documents", false, {}, home},
        {"no folder", true, {}, documents},
        {"a named folder", true, named.path(), QDir::cleanPath(named.path())},
        {"a named folder that is gone", true, named.filePath("gone"), documents},
    };
    for (const Case& c : cases) {
        if (c.documentsExist) {
            QDir().mkpath(documents);
        } else {
            QDir(documents).removeRecursively();
        }
        // A new panel each round, prepared after the folders on disk are as the row wants them.
        // None of them is accepted, and the last row shows that preparing alone leaves no memory:
        // it expects Documents although the row before opened in the named folder.
        QFileDialog dialog;
        FilePanels::prepare(dialog, c.asked);
        EXPECT_EQ(folderOf(dialog), c.expected) << c.name;
    }
    // Never the working folder the program was started in.
    const QString working = QDir::currentPath();
    // Documents still exists from the last row, so it must win although the working folder is now
    // a different, existing one.
    QDir::setCurrent(named.path());
    QFileDialog dialog;
    FilePanels::prepare(dialog);
    EXPECT_EQ(folderOf(dialog), documents);
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(working);
}

TEST(FilePanels, ALaterPanelOpensWhereTheLastWasAccepted) {
    TestSupport::TempDir folder;
    {
        // The inner block destroys the first panel before the second is made, so the folder has to
        // be remembered outside the panel itself.
        QFileDialog first;
        FilePanels::prepare(first, folder.path());
        // Emitting the signal by hand stands in for the user's Open. It runs only what is
        // connected to the signal, so this passes only if prepare() connected something that
        // records the folder.
        Q_EMIT first.accepted();
    }
    QFileDialog second;
    FilePanels::prepare(second);
    EXPECT_EQ(folderOf(second), QDir::cleanPath(folder.path()));
    QDir(folder.path()).removeRecursively(); // gone: back to the standard folders
    QFileDialog third;
    FilePanels::prepare(third);
    // Only the vanished folder is ruled out. Which standard folder comes instead depends on
    // whether Documents exists at this point, and this test does not set that.
    EXPECT_NE(folderOf(third), QDir::cleanPath(folder.path()));
}

TEST(FilePanels, ExportPanelsOpenInTheLastExportFolderElseMoviesOrDocumentsAndNameTheirType) {
    FilePanels::forgetLastDirectory();
    const QString movies = QDir::cleanPath(Platform::StandardPaths::movies());
    const QString documents = QDir::cleanPath(Platform::StandardPaths::documents());
    // Both folders must exist, or a row below could end in a fallback and say nothing about the
    // type's own folder.
    QDir().mkpath(movies);
    QDir().mkpath(documents);
    TestSupport::TempDir videos;
    TestSupport::TempDir exports;
    {
        // Videos opened from their own folder: an export never starts there.
        QFileDialog open;
        FilePanels::prepare(open, videos.path());
        Q_EMIT open.accepted();
    }
    struct Case {
        const char* extension;
        QString folder;
        QString typeText;
    };
    // No export has been accepted yet, so the extension alone picks the folder: mp4 goes to
    // Movies, the other three to Documents. An extension with no name of its own is put in
    // capitals before "File", as mkv2 gives "MKV2 File".
    const Case firstExports[] = {
        {"mp4", movies, "MPEG-4 Movie"},
        {"csv", documents, "CSV Spreadsheet"},
        {"zentu-stack", documents, "Zentu Stack"},
        {"mkv2", documents, "MKV2 File"},
    };
    for (const Case& c : firstExports) {
        SCOPED_TRACE(c.extension);
        QFileDialog dialog;
        // The type box can be found as a child widget only in Qt's own dialog; a native panel has
        // no such widgets.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        FilePanels::prepareExport(dialog, c.extension);
        EXPECT_EQ(folderOf(dialog), c.folder);
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(types->currentText(), c.typeText) << "the type box names the type";
    }
    {
        QFileDialog accepted;
        FilePanels::prepareExport(accepted, "mp4");
        // The folder changes after prepareExport(), as when the user browses elsewhere, so what is
        // remembered must be read on acceptance. The next panel asks for xml, not mp4: the last
        // export folder is shared between types.
        accepted.setDirectory(exports.path());
        Q_EMIT accepted.accepted();
    }
    QFileDialog next;
    FilePanels::prepareExport(next, "xml");
    EXPECT_EQ(folderOf(next), QDir::cleanPath(exports.path())) << "the last export's folder";
    FilePanels::forgetLastDirectory();
}

// A name typed with a folder of its own ("/home/me/Desktop/game.mp4") is saved or opened there, and
// the next panel opens in that folder, not in the one the panel showed while the name was typed.
TEST(FilePanels, TheNextPanelOpensInTheFolderOfTheNameTyped) {
    TestSupport::TempDir shown;
    TestSupport::TempDir typed;
    // An open panel in ExistingFile mode accepts only a file that is there, so game.mp4 is
    // created. clip.mp4 is not, as a save may name a new file.
    QFile existing(typed.filePath("game.mp4"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    struct Case {
        const char* name;
        bool isExport;
        QFileDialog::AcceptMode mode;
        QString typedName;
    };
    const Case cases[] = {
        {"an export typed into another folder", true, QFileDialog::AcceptSave, typed.filePath("clip.mp4")},
        {"a video opened by its full path", false, QFileDialog::AcceptOpen, typed.filePath("game.mp4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilePanels::forgetLastDirectory();
        {
            QFileDialog panel;
            panel.setOption(QFileDialog::DontUseNativeDialog);
            panel.setAcceptMode(c.mode);
            if (c.mode == QFileDialog::AcceptOpen) {
                panel.setFileMode(QFileDialog::ExistingFile);
            }
            if (c.isExport) {
                FilePanels::prepareExport(panel, "mp4");
            } else {
                FilePanels::prepare(panel);
            }
            // Set after preparing, so that the folder on show and the folder of the typed name
            // differ; otherwise the check could not tell which was remembered.
            panel.setDirectory(shown.path());
            auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(c.typedName);
            bool accepted = false;
            QObject::connect(&panel, &QDialog::accepted, [&accepted] { accepted = true; });
            // QFileDialog declares accept() protected, so it is called by name as a slot. The call
            // is direct, and the flag can be read on the next line.
            QMetaObject::invokeMethod(&panel, "accept"); // Open or Save, or Return in the field
            ASSERT_TRUE(accepted);
        }
        QFileDialog next;
        if (c.isExport) {
            FilePanels::prepareExport(next, "mp4");
        } else {
            FilePanels::prepare(next);
        }
        EXPECT_EQ(folderOf(next), QDir::cleanPath(typed.path()));
    }
    FilePanels::forgetLastDirectory();
}

// The squeezed panel of before: a name field a few characters wide, the type box cut to "Open Video
// for Ar" and the sizes cut to "45….MiB".
TEST(FilePanels, TheNameFieldTypeBoxAndColumnsHaveRoom) {
    TestSupport::TempDir folder;
    QFile big(folder.filePath("second-half-of-the-final-against-the-league-leaders.mp4"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 45.3 MiB comes to 47,500,492 bytes, which gives the size column a text of several characters
    // to fit.
    ASSERT_TRUE(big.resize(qint64(45.3 * 1024 * 1024))); // sparse: nothing is written
    big.close();

    QFileDialog dialog(nullptr, "Open Video for Analysis");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    QStringList patterns;
    for (const char* type : {"mp4", "mov", "m4v", "mkv", "avi", "mts", "m2ts", "ts", "mpg", "mpeg", "webm"})
        patterns << QStringLiteral("*.") + type;
    dialog.setNameFilter("Videos (" + patterns.join(' ') + ")");
    dialog.setViewMode(QFileDialog::Detail);
    // The file mode, the filter and the view mode are already set when the panel is prepared. The
    // box must then read just "Videos", without the eleven patterns.
    FilePanels::prepare(dialog, folder.path());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QTreeView*>("treeView");
    ASSERT_TRUE(list);
    // The dialog's file model reads the folder in the background, so the columns have nothing to
    // measure until the single row arrives.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return list->model() && list->model()->rowCount(list->rootIndex()) == 1; }));
    QApplication::processEvents();

    const QSize screen = dialog.screen()->availableGeometry().size();
    // On a small screen nine tenths of its width is enough, less one pixel for rounding: 800
    // pixels give a bound of 719 unless the preferred width is smaller.
    EXPECT_GE(dialog.width(), std::min(FilePanels::kPreferredWidth, screen.width() * 9 / 10 - 1));
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    ASSERT_TRUE(name && types);
    EXPECT_GE(name->width(), 300);
    EXPECT_EQ(types->currentText(), "Videos");
    EXPECT_GE(types->width(), types->fontMetrics().horizontalAdvance("Videos"));
    const QHeaderView* header = list->header();
    // Column 0 holds the file name, which may be shortened, so it only has to be wider than column
    // 1 below. The others must fit their content. The cast is needed because QTreeView makes
    // sizeHintForColumn() protected while its base class keeps it public.
    for (int column = 1; column < header->count(); ++column) {
        EXPECT_GE(header->sectionSize(column),
                  static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(column))
            << "column " << column;
    }
    EXPECT_GT(header->sectionSize(0), header->sectionSize(1));
    dialog.close();
}
