/*
 * Checks the report library against real files in a temporary folder: how names turn into file
 * names, and how loading, saving, duplicating, renaming and deleting treat what lies there. The
 * fixture points the manager's static folder override at its own path, so the manager under test
 * and the raw file helpers see the same folder. Tests plant good or bad files directly or through
 * the manager, call one operation, then compare file lists and bytes. The override and the fault
 * injector are global state, which is why they are cleared after each fixture test.
 */
#include "ReportTestSupport.h"

#include "Analytics/ReportLimits.h"
#include "Analytics/ReportTemplateManager.h"
#include "Platform/FileOperations.h"
#include "Platform/StandardPaths.h"
#include "Shared/ZentuCrypto.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ReportTest;
namespace FileOperations = Platform::FileOperations;

namespace {

// A file that cannot be opened gives an empty array, just like an empty file, so a comparison of
// two results proves something only when one side is known to hold bytes.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A template of one table named like it, stamped at a given second.
ReportTemplate stored(const QString& name, qint64 secondsSinceEpoch = 1'700'000'000) {
    // Whole seconds in UTC, so that a template read back from its file can compare equal to the
    // one that was saved.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC);
    // Each call draws a new id, so two templates of the same name still count as different
    // reports. Created and modified dates start out equal, which lets the rename test see that
    // only the modified date moved on.
    ReportTemplate made(QUuid::createUuid(), name, {table(name, {tagButton(QStringLiteral("Shot"))}, {})},
                        ReportValueType::count, date, date);
    return made;
}

// Keeps the order of the input, so a comparison with a fixed list checks the sorting as well as
// the content.
QStringList names(const std::vector<ReportTemplate>& templates) {
    QStringList result;
    for (const ReportTemplate& each : templates) {
        result.append(each.name);
    }
    return result;
}

// A private library folder (not created yet) for each test; no fault injector left behind.
class ReportLibrary : public ::testing::Test {
protected:
    // Sets the path only; a test that needs the folder before its first save or write has to
    // create it.
    void SetUp() override { ReportTemplateManager::libraryDirectoryOverride = folder(); }
    // Runs even when an ASSERT ended the test early. Without it the next test would inherit a
    // failing file step, or a library path inside a temporary folder that is already deleted.
    void TearDown() override {
        FileOperations::setFaultInjector({});
        ReportTemplateManager::libraryDirectoryOverride.reset();
    }
    QString folder() const { return m_home.filePath(QStringLiteral("Library/Reports")); }
    QString path(const QString& fileName) const { return folder() + u'/' + fileName; }
    // Goes around the manager, so a test can plant damaged, foreign or oddly named files that a
    // save would not produce. Missing parent folders are created on the way, including one named
    // inside fileName.
    void write(const QString& fileName, const QByteArray& bytes) const {
        m_home.write(QStringLiteral("Library/Reports/") + fileName, bytes);
    }
    // Hidden and system entries are listed as well, so a leftover partial file with a leading dot
    // would show up. Sorting by name allows comparison with a fixed list.
    QStringList files() const {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private:
    TestSupport::TempDir m_home;
};

} // namespace

// A plain test without the fixture, because the default folder is visible only while no override
// is set.
TEST(ReportLibraryFolder, DefaultsToTheReportsFolderOfApplicationSupport) {
    EXPECT_EQ(ReportTemplateManager::libraryDirectory(),
              Platform::StandardPaths::applicationSupport() + QStringLiteral("/Reports"));
    // The colon and the slash each become an underscore while the space stays, so "Goals: 1/2"
    // gives "Goals_ 1_2". A leading dot is replaced so that the file is not hidden, and ".." falls
    // back to Untitled.
    const struct {
        QString name;
        QString fileName;
    } cases[] = {
        {QStringLiteral("Goals: 1/2"), QStringLiteral("Goals_ 1_2.zentu-report")},
        {QStringLiteral("a\\b"), QStringLiteral("a_b.zentu-report")},
        {QStringLiteral(".."), QStringLiteral("Untitled.zentu-report")},
        {QStringLiteral(".hidden"), QStringLiteral("_hidden.zentu-report")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QFileInfo(ReportTemplateManager::fileURL(c.name)).fileName(), c.fileName);
    }
    // 255 is the common limit for one file name. It is measured in UTF-8 bytes and includes the
    // extension, whose 13 bytes leave at most 242 for the name itself.
    EXPECT_LE(QFileInfo(ReportTemplateManager::fileURL(QString(1000, u'x'))).fileName().toUtf8().size(), 255);
}

TEST_F(ReportLibrary, SavesSealedFilesAndLoadsThemNewestFirst) {
    // Loading from a folder that does not exist is no error: it gives an empty list and creates
    // the folder, as the next check shows.
    EXPECT_TRUE(ReportTemplateManager::loadLibrary().empty());
    EXPECT_TRUE(QFileInfo(folder()).isDir());

    // Stamped 100 seconds before the Plain report written below, so Plain has to come first in the
    // loaded list.
    const ReportTemplate week = stored(QStringLiteral("Week 1/2"), 1'700'000'100);
    ReportTemplateManager::saveToLibrary(week);
    EXPECT_EQ(files(), QStringList{QStringLiteral("Week 1_2.zentu-report")});
    EXPECT_TRUE(fileBytes(path(QStringLiteral("Week 1_2.zentu-report"))).startsWith(ZentuCrypto::magic()));
    // Plain JSON is read too; other extensions, other letter case and damaged files are not.
    write(QStringLiteral("plain.zentu-report"), stored(QStringLiteral("Plain"), 1'700'000'200).encode());
    // Holds a valid report, so nothing but its extension can keep it out; the same goes for the
    // upper-case one.
    write(QStringLiteral("other.json"), stored(QStringLiteral("Json")).encode());
    write(QStringLiteral("upper.ZENTU-REPORT"), stored(QStringLiteral("Upper")).encode());
    // The magic bytes send this file down the sealed path, where the 40 filler bytes cannot be
    // opened as a report.
    write(QStringLiteral("damaged.zentu-report"), ZentuCrypto::magic() + QByteArray(40, 'x'));
    // Well-formed JSON that lacks what a report needs, so parsing alone must not be enough to get
    // listed.
    write(QStringLiteral("notes.zentu-report"), "{\"name\": \"not a report\"}");

    const std::vector<ReportTemplate> loaded = ReportTemplateManager::loadLibrary();
    // The three unreadable or foreign kinds are passed over without an exception, so one bad file
    // does not cost the user the rest of the library.
    EXPECT_EQ(names(loaded), (QStringList{QStringLiteral("Plain"), QStringLiteral("Week 1/2")}));
    // The whole template survives sealing and loading. Its name is still "Week 1/2", so it comes
    // from the content and not from the file name, where the slash was replaced.
    EXPECT_EQ(loaded[1], week);
}

TEST_F(ReportLibrary, OneTemplatePerNameTheNewestOrTheFirstFile) {
    // Two files claim Same with stamps 100 and 200, so b wins. Two claim Tie with stamp 300 each,
    // so the first by file name, c, wins. The survivors sort as Tie (300) before Same (200).
    write(QStringLiteral("a.zentu-report"), stored(QStringLiteral("Same"), 100).encode());
    write(QStringLiteral("b.zentu-report"), stored(QStringLiteral("Same"), 200).encode());
    write(QStringLiteral("c.zentu-report"), stored(QStringLiteral("Tie"), 300).encode());
    write(QStringLiteral("d.zentu-report"), stored(QStringLiteral("Tie"), 300).encode());
    const std::vector<ReportTemplate> loaded = ReportTemplateManager::loadLibrary();
    ASSERT_EQ(names(loaded), (QStringList{QStringLiteral("Tie"), QStringLiteral("Same")}));
    EXPECT_EQ(loaded[1].modifiedAt().toSecsSinceEpoch(), 200);
    // Both Tie templates agree in name and dates, so only the id can tell which file was kept.
    const ReportTemplate firstTie = ReportTemplate::decode(fileBytes(path(QStringLiteral("c.zentu-report"))),
                                                           ReportLimits::kMaxLibraryFileBytes);
    EXPECT_EQ(loaded[0].id(), firstTie.id());
}

// Files are read size-capped and never through a link, nor from a pipe put in a file's place.
TEST_F(ReportLibrary, LinksPipesAndOversizedFilesAreSkipped) {
    TestSupport::TempDir elsewhere;
    const QString outside =
        elsewhere.write(QStringLiteral("outside.zentu-report"), stored(QStringLiteral("Outside")).encode());
    // The link and the pipe are made with system calls that do not create parent folders, so the
    // folder has to exist first.
    ReportTemplateManager::ensureLibraryDirectory();
    ASSERT_TRUE(QFile::link(outside, path(QStringLiteral("link.zentu-report"))));
    // An ordinary blocking open of a pipe with no writer waits forever, so a load that opened it
    // that way would hang here instead of failing a check.
    ASSERT_EQ(::mkfifo(path(QStringLiteral("pipe.zentu-report")).toUtf8().constData(), 0644), 0);
    QByteArray huge = stored(QStringLiteral("Huge")).encode();
    // Trailing spaces are legal in JSON, so the content would still parse. The file is over the
    // cap by the length of the encoded report, and its size alone keeps it out.
    huge.append(QByteArray(ReportLimits::kMaxLibraryFileBytes, ' '));
    write(QStringLiteral("huge.zentu-report"), huge);
    EXPECT_TRUE(ReportTemplateManager::loadLibrary().empty());

    // Nor is a save written through a link.
    ReportTemplate named = stored(QStringLiteral("link"));
    try {
        // The name "link" maps to link.zentu-report, which is the link planted above, so the save
        // meets it at its own target path.
        ReportTemplateManager::saveToLibrary(named);
        ADD_FAILURE() << "saved through a link";
    } catch (const ReportTemplateManager::Error& error) {
        EXPECT_EQ(error.code(), ReportTemplateManager::Error::unwritable);
    }
    // The linked file must keep its content: had the save followed the link, this would decode
    // with the name "link".
    EXPECT_EQ(ReportTemplate::decode(fileBytes(outside), ReportLimits::kMaxLibraryFileBytes).name,
              QStringLiteral("Outside"));
}

TEST_F(ReportLibrary, SavesRefuseNamesThatWouldReplaceAnotherReport) {
    // The slash is replaced in the file name, so this report occupies A_B.zentu-report.
    const ReportTemplate slash = stored(QStringLiteral("A/B"));
    ReportTemplateManager::saveToLibrary(slash);
    const QByteArray before = fileBytes(path(QStringLiteral("A_B.zentu-report")));
    // All three end up at A_B.zentu-report: the colon is replaced like the slash, the second
    // matches as it stands, and the outer spaces of the third are dropped.
    for (const QString& name : {QStringLiteral("A:B"), QStringLiteral("A_B"), QStringLiteral(" A_B ")}) {
        try {
            ReportTemplateManager::saveToLibrary(stored(name));
            ADD_FAILURE() << name.toStdString() << " replaced A/B";
        } catch (const ReportTemplateManager::Error& error) {
            EXPECT_EQ(error.code(), ReportTemplateManager::Error::nameTaken);
            // The message names the report that is in the way by its real name, since the file
            // name A_B would not tell the user which one it is.
            EXPECT_TRUE(error.text().contains(QStringLiteral("A/B")));
        }
    }
    EXPECT_EQ(fileBytes(path(QStringLiteral("A_B.zentu-report"))), before);

    // The same report saved again replaces its own file; a damaged file gives way.
    ReportTemplate renamedTable = slash;
    // A copy of the saved template with the same id and name; only its content differs, so the
    // save counts as an update and not as a clash.
    renamedTable.tables[0].name = QStringLiteral("Changed");
    ReportTemplateManager::saveToLibrary(renamedTable);
    // Nothing can be read from this file, so there is no other report to protect and the save may
    // replace it.
    write(QStringLiteral("Broken.zentu-report"), "garbage");
    ReportTemplateManager::saveToLibrary(stored(QStringLiteral("Broken")));
    // A/B and Broken: the second save of A/B added no entry.
    EXPECT_EQ(names(ReportTemplateManager::loadLibrary()).size(), 2);
    EXPECT_EQ(files(),
              (QStringList{QStringLiteral("A_B.zentu-report"), QStringLiteral("Broken.zentu-report")}));

    const struct {
        ReportTemplate reportTemplate;
        ReportTemplateManager::Error::Code code;
    } refused[] = {
        {stored(QString()), ReportTemplateManager::Error::emptyName},
        {[] {
             // Starts with the one table from stored(), and the loop adds kMaxTables more, so the
             // total is one over the limit.
             ReportTemplate many = stored(QStringLiteral("Many"));
             for (qsizetype i = 0; i < ReportLimits::kMaxTables; ++i) {
                 // Name and origin are asked for anew in each pass because both depend on the
                 // tables added so far. This leaves the count as the reason for the refusal.
                 many.tables.push_back(
                     ReportTable::make(many.uniqueTableName(), many.nextTableOrigin().row, 0));
             }
             return many;
         }(),
         ReportTemplateManager::Error::tooLarge},
    };
    for (const auto& c : refused) {
        try {
            ReportTemplateManager::saveToLibrary(c.reportTemplate);
            ADD_FAILURE() << "saved " << c.reportTemplate.name.toStdString();
        } catch (const ReportTemplateManager::Error& error) {
            EXPECT_EQ(error.code(), c.code);
        }
    }
}

TEST_F(ReportLibrary, DuplicatesTakeTheFirstFreeCopyName) {
    const ReportTemplate shots = stored(QStringLiteral("Shots"));
    ReportTemplateManager::saveToLibrary(shots);
    // "Shots copy" is taken by the damaged file below and "Shots copy 2" by this report, so the
    // first free name is "Shots copy 3".
    ReportTemplateManager::saveToLibrary(stored(QStringLiteral("Shots copy 2")));
    write(QStringLiteral("Shots copy.zentu-report"), "damaged"); // occupies its name all the same
    const QByteArray source = fileBytes(path(QStringLiteral("Shots.zentu-report")));

    const ReportTemplate copy = ReportTemplateManager::duplicateToLibrary(shots);
    EXPECT_EQ(copy.name, QStringLiteral("Shots copy 3"));
    EXPECT_NE(copy.id(), shots.id());
    // The only table carried the report's name, so it follows the copy's new name.
    EXPECT_EQ(copy.tables[0].name, QStringLiteral("Shots copy 3"));
    // Only the report gets a new id; its tables keep theirs, so a table id alone does not tell the
    // copy from its source.
    EXPECT_EQ(copy.tables[0].id(), shots.tables[0].id());
    EXPECT_EQ(fileBytes(path(QStringLiteral("Shots.zentu-report"))), source);
    EXPECT_TRUE(names(ReportTemplateManager::loadLibrary()).contains(QStringLiteral("Shots copy 3")));
    // The suffix is added to the full name, so a copy of "Shots copy 3" does not count on to
    // "Shots copy 4".
    EXPECT_EQ(ReportTemplateManager::duplicateToLibrary(copy).name, QStringLiteral("Shots copy 3 copy"));
}

TEST_F(ReportLibrary, RenamesWriteTheNewFileBeforeRemovingTheOld) {
    ReportTemplateManager::saveToLibrary(stored(QStringLiteral("A/B")));
    ReportTemplateManager::saveToLibrary(stored(QStringLiteral("Taken")));
    // Old and new name share the file A_B.zentu-report. The usual removal of the old file must be
    // left out here, or it would delete the report just written.
    EXPECT_TRUE(ReportTemplateManager::renameInLibrary(QStringLiteral("A/B"), QStringLiteral("A:B")));
    EXPECT_EQ(files(),
              (QStringList{QStringLiteral("A_B.zentu-report"), QStringLiteral("Taken.zentu-report")}));

    const QByteArray taken = fileBytes(path(QStringLiteral("Taken.zentu-report")));
    const QByteArray before = fileBytes(path(QStringLiteral("A_B.zentu-report")));
    // A name in use and a missing source both return false and touch no file, whereas the empty
    // name further down throws.
    EXPECT_FALSE(ReportTemplateManager::renameInLibrary(QStringLiteral("A:B"), QStringLiteral("Taken")));
    EXPECT_FALSE(ReportTemplateManager::renameInLibrary(QStringLiteral("Missing"), QStringLiteral("New")));
    EXPECT_EQ(fileBytes(path(QStringLiteral("Taken.zentu-report"))), taken);
    EXPECT_EQ(fileBytes(path(QStringLiteral("A_B.zentu-report"))), before);
    EXPECT_THROW(ReportTemplateManager::renameInLibrary(QStringLiteral("A:B"), QString()),
                 ReportTemplateManager::Error);

    EXPECT_TRUE(ReportTemplateManager::renameInLibrary(QStringLiteral("A:B"), QStringLiteral("Final")));
    EXPECT_EQ(files(),
              (QStringList{QStringLiteral("Final.zentu-report"), QStringLiteral("Taken.zentu-report")}));
    const std::vector<ReportTemplate> loaded = ReportTemplateManager::loadLibrary();
    // Looked up by name, because the rename moves the modified date and with it the place in the
    // newest-first list.
    const auto final = std::find_if(loaded.begin(), loaded.end(), [](const ReportTemplate& t) {
        return t.name == QStringLiteral("Final");
    });
    ASSERT_NE(final, loaded.end());
    EXPECT_EQ(final->tables[0].name, QStringLiteral("Final")); // its one table was named like it
    // stored() gave both dates the same second in the past, so a later modified date can only come
    // from the rename.
    EXPECT_GT(final->modifiedAt(), final->createdAt());
}

// A rename whose new file cannot be written or moved into place removes nothing; a failed duplicate
// leaves nothing behind.
TEST_F(ReportLibrary, FailedWritesKeepTheLibraryAsItWas) {
    ReportTemplateManager::saveToLibrary(stored(QStringLiteral("Old")));
    const QByteArray before = fileBytes(path(QStringLiteral("Old.zentu-report")));
    // The two points where a save can break: while the new content is written, and while the
    // finished file is moved to its final name.
    for (const FileOperations::Step failing : {FileOperations::Step::write, FileOperations::Step::rename}) {
        // The injector is asked before a file step and returns an errno value; 0 lets the step go
        // ahead. Only the chosen step fails, so the steps before it really run.
        FileOperations::setFaultInjector(
            [failing](FileOperations::Step step, const QString&) { return step == failing ? ENOSPC : 0; });
        try {
            ReportTemplateManager::renameInLibrary(QStringLiteral("Old"), QStringLiteral("New"));
            ADD_FAILURE() << "the rename reported success";
        } catch (const ReportTemplateManager::Error& error) {
            EXPECT_EQ(error.code(), ReportTemplateManager::Error::unwritable);
        }
        // Taken out before the checks and before the next round installs its own.
        FileOperations::setFaultInjector({});
        EXPECT_EQ(files(), QStringList{QStringLiteral("Old.zentu-report")}); // no partial file either
        EXPECT_EQ(fileBytes(path(QStringLiteral("Old.zentu-report"))), before);
    }
    // A duplicate that cannot be written is reported, not handed back as if it were stored.
    FileOperations::setFaultInjector([](FileOperations::Step step, const QString&) {
        return step == FileOperations::Step::write ? EIO : 0;
    });
    EXPECT_THROW(ReportTemplateManager::duplicateToLibrary(stored(QStringLiteral("Old"))),
                 ReportTemplateManager::Error);
    FileOperations::setFaultInjector({});
    EXPECT_EQ(files(), QStringList{QStringLiteral("Old.zentu-report")});
}

// Delete removes only a file it read the report from: never the file a name would map to when no
// report of that name is there (it may hold another report, or be a folder).
TEST_F(ReportLibrary, DeletesOnlyTheFileOfThatReport) {
    ReportTemplateManager::saveToLibrary(stored(QStringLiteral("A/B")));
    // A folder whose name looks like a report file. Its content shows later that a delete neither
    // removes nor empties it.
    write(QStringLiteral("Folder.zentu-report/inside.txt"), "kept");
    const struct {
        const char* name;
        QStringList left;
    } cases[] = {
        {"A:B", {"A_B.zentu-report", "Folder.zentu-report"}}, // shares A/B's file, but is not A/B
        {"Folder", {"A_B.zentu-report", "Folder.zentu-report"}},
        {"Missing", {"A_B.zentu-report", "Folder.zentu-report"}},
        {"A/B", {"Folder.zentu-report"}},
    };
    // The cases run in turn on one library, so the single case that deletes something stands last;
    // the earlier ones rely on A_B still being there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleting a name that no report bears is not an error.
        EXPECT_NO_THROW(ReportTemplateManager::deleteFromLibrary(QString::fromUtf8(c.name)));
        // Lists folders too, which files() leaves out, because Folder.zentu-report must be seen to
        // survive.
        EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), c.left);
    }
    EXPECT_EQ(fileBytes(path(QStringLiteral("Folder.zentu-report/inside.txt"))), QByteArray("kept"));
}

TEST_F(ReportLibrary, DeletingAReportRemovesTheFileItWasReadFrom) {
    // A report named Shots kept under another file name (renamed by hand, or from an older version).
    ReportTemplateManager::saveToLibrary(stored(QStringLiteral("Shots")));
    ASSERT_TRUE(
        QFile::rename(path(QStringLiteral("Shots.zentu-report")), path(QStringLiteral("Old.zentu-report"))));
    // The report is still listed as Shots although its file is now called Old, because the name is
    // read from the content.
    ASSERT_EQ(names(ReportTemplateManager::loadLibrary()), QStringList{QStringLiteral("Shots")});

    // The name maps to Shots.zentu-report, which no longer exists, so the delete has to find the
    // file by the report it holds.
    ReportTemplateManager::deleteFromLibrary(QStringLiteral("Shots"));
    EXPECT_TRUE(ReportTemplateManager::loadLibrary().empty());
    EXPECT_TRUE(files().isEmpty());
}
