/*
 * Puts templates into the library directory, runs saving, reading, export and migration on them,
 * and checks the files and windows that result. Tests use saveToLibrary when the manager should
 * pick the file name, and writeFile when they need certain bytes under a certain name. The fixture
 * clears the library and its defaults but not the parent folder, so tests that put files beside
 * the library remove them at their end. The first and last tests need no fixture, as they work on
 * names and on a manager held in memory.
 */
#include "TemplateLibraryFixture.h"

#include "Shared/ZentuCrypto.h"
#include "TagWindows/TagWindowPresets.h"

#include <QDateTime>
#include <QFile>

using namespace TemplateLibraryTest;

namespace {

// Hidden files are listed too, so a stray one with this ending would show up in the comparisons.
// Sorting by name makes the order predictable.
QStringList templateFiles() {
    return QDir(CustomTagManager::libraryDirectory())
        .entryList({QStringLiteral("*.zentu-tags")}, QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(TemplateLibraryNaming, FileNameReplacesSeparatorsAndStaysOneSafeComponent) {
    // Separators and control characters each become an underscore. A leading dot is replaced as
    // well, while an empty name or ".." leaves nothing usable and falls back to "Untitled".
    const struct {
        QString name;
        QString fileName;
    } cases[] = {
        {QStringLiteral("Drills/Set:Pieces"), QStringLiteral("Drills_Set_Pieces.zentu-tags")},
        {QStringLiteral("a\\b"), QStringLiteral("a_b.zentu-tags")},
        {QStringLiteral(".."), QStringLiteral("Untitled.zentu-tags")},
        {QStringLiteral(".hidden"), QStringLiteral("_hidden.zentu-tags")},
        {QString(), QStringLiteral("Untitled.zentu-tags")},
        {QStringLiteral("Tab\tName"), QStringLiteral("Tab_Name.zentu-tags")},
    };
    for (const auto& c : cases) {
        const QString fileName = CustomTagManager::libraryFileName(c.name);
        EXPECT_EQ(fileName, c.fileName) << c.name.toStdString();
        EXPECT_FALSE(fileName.startsWith(u'.'));
    }
    // The limit counts UTF-8 bytes with the ending included, since common file systems allow 255
    // bytes for one path component. A thousand letters must therefore be cut before the ending is
    // added.
    const QString longName(1000, u'x');
    EXPECT_LE(CustomTagManager::libraryFileName(longName).toUtf8().size(), 255);
}

TEST_F(LibraryFixture, SavedWindowIsSealedAndReadsBack) {
    const CustomTagWindow window = windowNamed(QStringLiteral("Drills/Set:Pieces"), 3);
    CustomTagManager::saveToLibrary(window);

    // Only the file name is altered. The window keeps its slash and colon, as the name comparison
    // after loading shows.
    ASSERT_EQ(templateFiles(), QStringList{QStringLiteral("Drills_Set_Pieces.zentu-tags")});
    QFile file(libraryPath(QStringLiteral("Drills_Set_Pieces.zentu-tags")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The magic prefix tells a sealed file from plain JSON.
    EXPECT_TRUE(file.readAll().startsWith(ZentuCrypto::magic()));

    const std::vector<CustomTagWindow> loaded = CustomTagManager::loadLibraryTemplates();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].id, window.id);
    EXPECT_EQ(loaded[0].name, window.name);
    EXPECT_EQ(loaded[0].allButtons().size(), 3u);
    EXPECT_FALSE(loaded[0].isFactory);
}

// A save never replaces another window's file: the second window of a name gets " 2", and saving either
// again writes its own file.
TEST_F(LibraryFixture, SecondWindowOfTheSameNameGetsItsOwnFile) {
    CustomTagWindow first = windowNamed(QStringLiteral("Match"));
    CustomTagWindow second = windowNamed(QStringLiteral("Match"), 2);
    CustomTagManager::saveToLibrary(first);
    CustomTagManager::saveToLibrary(second);
    // The first window is edited and saved when both files exist. Its file is found by the
    // window's id, not by the name the two share, so the edit lands in "Match" and "Match 2" stays
    // with the second window.
    first.description = QStringLiteral("edited");
    CustomTagManager::saveToLibrary(first);
    CustomTagManager::saveToLibrary(second);

    // "Match 2" comes first because a space sorts before the dot of the ending.
    EXPECT_EQ(templateFiles(),
              (QStringList{QStringLiteral("Match 2.zentu-tags"), QStringLiteral("Match.zentu-tags")}));
    EXPECT_EQ(TemplateFile::idOfWindowAt(libraryPath(QStringLiteral("Match.zentu-tags"))), first.id);
    EXPECT_EQ(TemplateFile::idOfWindowAt(libraryPath(QStringLiteral("Match 2.zentu-tags"))), second.id);
    EXPECT_EQ(TemplateFile::read(libraryPath(QStringLiteral("Match.zentu-tags")), TemplateFile::Links::refuse)
                  .description,
              QStringLiteral("edited"));
    EXPECT_EQ(CustomTagManager::existingLibraryFile(second),
              libraryPath(QStringLiteral("Match 2.zentu-tags")));
}

// Reading keeps one window per name (the newest), skips damaged, oversized, linked, upper-case and nested
// files, and reads plain JSON as well as sealed files.
TEST_F(LibraryFixture, ReadingSkipsWhatIsNotAReadableTemplate) {
    // The three dates lie a day apart and decide two things: which window called "Same" survives,
    // and the order of the result. The list comes newest first, so it must be plain, then newer.
    CustomTagWindow older = windowNamed(QStringLiteral("Same"));
    older.modifiedAt = QDateTime::currentDateTimeUtc().addDays(-2);
    CustomTagWindow newer = windowNamed(QStringLiteral("Same"));
    newer.modifiedAt = QDateTime::currentDateTimeUtc().addDays(-1);
    CustomTagWindow plain = windowNamed(QStringLiteral("Plain"));
    plain.modifiedAt = QDateTime::currentDateTimeUtc();
    writeFile(libraryPath(QStringLiteral("a.zentu-tags")), TemplateFile::seal(older));
    writeFile(libraryPath(QStringLiteral("b.zentu-tags")), TemplateFile::seal(newer));
    writeFile(libraryPath(QStringLiteral("plain.zentu-tags")), TemplateFile::encode(plain));
    // The prefix is right, so the file is taken for a sealed one, but the 40 bytes after it are no
    // valid content. Reading has to pass over it without giving up on the files that follow.
    writeFile(libraryPath(QStringLiteral("damaged.zentu-tags")), ZentuCrypto::magic() + QByteArray(40, 'x'));
    writeFile(libraryPath(QStringLiteral("upper.ZENTU-TAGS")),
              TemplateFile::seal(windowNamed(QStringLiteral("Upper"))));
    writeFile(libraryPath(QStringLiteral("nested/n.zentu-tags")),
              TemplateFile::seal(windowNamed(QStringLiteral("Nested"))));
    // This path lies in the library's parent folder, so the fixture does not clear it and the test
    // removes it at the end. The linked file holds a valid template, which means it is left out
    // for being a link and not for its content.
    const QString outside =
        QDir(CustomTagManager::libraryDirectory()).filePath(QStringLiteral("../outside.json"));
    writeFile(outside, TemplateFile::seal(windowNamed(QStringLiteral("Linked"))));
    ASSERT_TRUE(QFile::link(outside, libraryPath(QStringLiteral("link.zentu-tags"))));
    {
        // One byte above the limit is the smallest size that must be refused. The scope closes the
        // file before the library is read.
        QFile big(libraryPath(QStringLiteral("big.zentu-tags")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(TemplateFile::maxFileBytes() + 1)); // sparse
    }

    const std::vector<CustomTagWindow> loaded = CustomTagManager::loadLibraryTemplates();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].id, plain.id);
    EXPECT_EQ(loaded[1].id, newer.id);
    // A file that can't be read is skipped but stays on disk.
    EXPECT_TRUE(QFile::exists(libraryPath(QStringLiteral("damaged.zentu-tags"))));
    QFile::remove(outside);
}

TEST_F(LibraryFixture, SaveNeverWritesThroughALinkInTheLibrary) {
    const QString outside =
        QDir(CustomTagManager::libraryDirectory()).filePath(QStringLiteral("../victim.txt"));
    writeFile(outside, "keep me");
    // The link sits on exactly the name that a window called "Linked" would get, so the save has
    // to treat that name as taken and move on to "Linked 2". Writing through the link would
    // replace the text outside the library.
    ASSERT_TRUE(QFile::link(outside, libraryPath(QStringLiteral("Linked.zentu-tags"))));

    const CustomTagWindow window = windowNamed(QStringLiteral("Linked"));
    CustomTagManager::saveToLibrary(window);

    QFile victim(outside);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("keep me"));
    EXPECT_EQ(TemplateFile::idOfWindowAt(libraryPath(QStringLiteral("Linked 2.zentu-tags"))), window.id);
    QFile::remove(outside);
}

TEST_F(LibraryFixture, ExportWritesExactlyThePathAndReportsFailure) {
    const CustomTagWindow window = windowNamed(QStringLiteral("Export"));
    // The target leads out of the library through "..". Export takes the path as given and applies
    // none of the library's naming or numbering.
    const QString target = libraryPath(QStringLiteral("../export-here.zentu-tags"));
    CustomTagManager::exportTagWindow(window, target);
    EXPECT_EQ(TemplateFile::idOfWindowAt(target), window.id);
    // The folder does not exist, so the file can't be created, and the caller learns of it through
    // an exception.
    EXPECT_THROW(
        CustomTagManager::exportTagWindow(window, QStringLiteral("/nonexistent-folder/x.zentu-tags")),
        ZentuError);
    QFile::remove(target);
}

TEST_F(LibraryFixture, FactoryNameCollisionsAreRenamedOnce) {
    // Calling front on an empty list is undefined, so the test stops here if there are no presets.
    ASSERT_FALSE(TagWindowPresets::all().empty());
    const QString reserved = TagWindowPresets::all().front().name;
    // Library dates are whole seconds: the others are older, so the renamed window reads first.
    const QDateTime older = QDateTime::currentDateTimeUtc().addSecs(-3600);
    CustomTagWindow mine = windowNamed(reserved);
    mine.modifiedAt = older;
    const QString oldPath = libraryPath(CustomTagManager::libraryFileName(reserved));
    // Written directly, so the file sits under the plain file name of the reserved name, where the
    // migration should find it.
    writeFile(oldPath, TemplateFile::seal(mine));
    // The first replacement name is occupied, which forces the migration on to the next one: with
    // a preset called X, "X" can't become "X (mine)" and ends as "X (mine) 2".
    CustomTagWindow taken = windowNamed(reserved + QStringLiteral(" (mine)"));
    taken.modifiedAt = older;
    writeFile(libraryPath(CustomTagManager::libraryFileName(taken.name)), TemplateFile::seal(taken));
    // Names that differ in case or blanks are not reserved.
    CustomTagWindow lower = windowNamed(reserved.toLower());
    lower.modifiedAt = older;
    CustomTagManager::saveToLibrary(lower);

    CustomTagManager::migrateFactoryNameCollisions();

    // The rename moves the file as well as changing the name inside it, while the window keeps its
    // id.
    EXPECT_FALSE(QFile::exists(oldPath));
    const QString renamed =
        libraryPath(CustomTagManager::libraryFileName(reserved + QStringLiteral(" (mine) 2")));
    const CustomTagWindow moved = TemplateFile::read(renamed, TemplateFile::Links::refuse);
    EXPECT_EQ(moved.id, mine.id);
    EXPECT_EQ(moved.name, reserved + QStringLiteral(" (mine) 2"));
    EXPECT_EQ(CustomTagManager::loadLibraryTemplates().front().id, mine.id); // newest after renaming
    EXPECT_EQ(CustomTagManager::existingLibraryFile(lower).has_value(), true);

    // A second launch does nothing.
    writeFile(oldPath, TemplateFile::seal(windowNamed(reserved)));
    // The file put back collides just as the first did. It survives because the first run recorded
    // itself as done in the defaults, where the fixture had cleared that key.
    CustomTagManager::migrateFactoryNameCollisions();
    EXPECT_TRUE(QFile::exists(oldPath));
}

TEST(CustomTagManagerWindows, OperationsKeepActiveWindowAndReportChanges) {
    const CustomTagWindow a = windowNamed(QStringLiteral("A"));
    const CustomTagWindow b = windowNamed(QStringLiteral("B"));
    // The first window of the list becomes the active one without being chosen.
    CustomTagManager manager({a, b});
    int changes = 0;
    manager.onDataChanged = [&] { ++changes; };
    ASSERT_EQ(manager.activeWindow()->id, a.id);

    // An update is matched by id. A window the manager does not hold is neither added nor
    // reported.
    manager.updateTagWindow(windowNamed(QStringLiteral("unknown")));
    EXPECT_EQ(changes, 0);

    CustomTagWindow renamed = a;
    renamed.name = QStringLiteral("A2");
    // The active window is read back with its new name, so it must follow the updated entry and
    // not keep the old copy.
    manager.updateTagWindow(renamed);
    EXPECT_EQ(manager.activeWindow()->name, QStringLiteral("A2"));
    EXPECT_EQ(changes, 1);

    // Deleting the active window hands its role to one that remains, here b.
    manager.deleteTagWindow(a.id);
    EXPECT_EQ(manager.activeWindow()->id, b.id);
    manager.deleteTagWindow(QUuid::createUuid());
    // The count rises from 1 to 3 over the two deletes, the second of which names an id that no
    // window has.
    EXPECT_EQ(changes, 3);

    const CustomTagWindow created = manager.createEmptyTemplate();
    EXPECT_EQ(created.name, QStringLiteral("New Template"));
    // The new template goes to the end of the list and becomes active, although b was active until
    // then.
    EXPECT_EQ(manager.tagWindows().back().id, created.id);
    EXPECT_EQ(manager.activeWindow()->id, created.id);

    manager.deleteTagWindow(b.id);
    // With b already gone this removes the last window, and the active window becomes empty
    // instead of pointing at a deleted one.
    manager.deleteTagWindow(created.id);
    EXPECT_FALSE(manager.activeWindow().has_value());
}
