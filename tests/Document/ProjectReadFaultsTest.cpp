// Packages whose members the reader cannot use: they are reported, kept untouched and never
// replaced; reading stays within its memory bound; what the writer writes reads back.
#include "ProjectTestSupport.h"

#include "support/TempDir.h"

#include "Shared/JsonCoding.h"
#include "Stack/FrameCaptureUtility.h"

#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ProjectTests;
using Platform::SaveOperation;

namespace {

void makeSparse(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

// Saves the way the user's Save command does (which preserves damaged members) and waits.
void saveAsTheUserDoes(ProjectDocument& document) {
    document.saveDocument();
    ASSERT_TRUE(waitUntil([&] { return !document.isSaveInFlight(); }));
}

// Kinds of the entries below a folder, by their path relative to it, without following links.
std::map<QString, mode_t> kindsBelow(const QString& folder) {
    std::map<QString, mode_t> kinds;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        kinds[path.mid(folder.size() + 1)] = info.st_mode & S_IFMT;
    }
    return kinds;
}

} // namespace

TEST(ProjectReadFaultsTest, FramePicturesOfAnyNameTheProgramWritesAreKeptByTheirContent) {
    TestSupport::TempDir dir;
    const QUrl video = QUrl::fromLocalFile("/frames-kinds-test/game.mov");
    const QString store = FrameCaptureUtility::framesDirectory(video);
    QDir().mkpath(store);
    const QString dropped = QUuid::createUuid().toString(QUuid::WithoutBraces) + "_Photo from coach.jpg";
    const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0", 4) + "jpeg body";
    QFile(store + "/" + dropped).remove();
    {
        QFile file(store + "/" + dropped);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpeg);
    }
    {
        QFile file(store + "/fake.png");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    ProjectDocument document;
    document.stacksData["Game"] =
        stackWith({stopFrameItem(video, dropped), stopFrameItem(video, "fake.png")});
    ASSERT_FALSE(saveAndWait(document, dir.filePath("F.zentu")));
    EXPECT_EQ(QDir(dir.filePath("F.zentu/frames")).entryList(QDir::Files), QStringList{dropped});

    QFile::remove(store + "/" + dropped);
    openPackage(dir.filePath("F.zentu"));
    EXPECT_EQ(readFile(store + "/" + dropped), jpeg) << "restored on reopening";
}

TEST(ProjectReadFaultsTest, AnUnusableTemplateReferenceFallsBackToTheOlderFolder) {
    const std::function<void(const QString&)> unusable[] = {
        [](const QString& path) { makeSparse(path, qint64(600) << 20); },
        [](const QString& path) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(ZentuCrypto::seal("{not json"));
        },
    };
    for (const auto& make : unusable) {
        TestSupport::TempDir dir;
        dir.write("P.zentu/tag_window_configs/Old.zentu-tags", ZentuCrypto::seal("old"));
        make(dir.filePath("P.zentu/template_ref.json"));
        const auto document = openPackage(dir.filePath("P.zentu"));
        EXPECT_FALSE(document->templateRef);
        EXPECT_EQ(document->legacyTagWindowConfigs, (std::map<QString, QByteArray>{{"Old", "old"}}));
    }
}

TEST(ProjectReadFaultsTest, EveryDateAReaderAcceptsIsWrittenBackReadably) {
    using JsonCoding::ObjectReader;
    const auto roundTrip = [](const QJsonValue& stored, JsonDateForm form) {
        QDateTime first;
        try {
            first = ObjectReader(QJsonObject{{"d", stored}}, QString()).date("d", form);
        } catch (const JsonDecodeError&) {
            return; // refused with a clear error: nothing is written back
        }
        const QJsonValue written = JsonCoding::dateValue(first, form);
        QDateTime second;
        ASSERT_NO_THROW(second = ObjectReader(QJsonObject{{"d", written}}, QString()).date("d", form))
            << stored.toVariant().toString().toStdString() << " written as "
            << written.toVariant().toString().toStdString();
        const QDateTime whole = first.addMSecs(-first.time().msec());
        EXPECT_EQ(second, form == JsonDateForm::iso8601 ? whole : first)
            << stored.toVariant().toString().toStdString();
    };
    for (const char* text :
         {"9999-12-31T23:59:59-01:00", "9999-12-31T23:59:59Z", "0000-01-01T00:30:00+01:00",
          "0001-01-01T00:00:00Z", "0001-01-01T00:00:00+14:00", "2026-12-13T10:00:00.5+02:00"}) {
        roundTrip(QString::fromLatin1(text), JsonDateForm::iso8601);
    }
    for (double seconds : {1e13, -1e13, 2.5e11, -6.4e10, 0.0, 123456.789}) {
        roundTrip(seconds, JsonDateForm::secondsSinceReferenceDate);
    }
    QRandomGenerator random(22);
    for (int i = 0; i < 3000; ++i) {
        const QString text = QStringLiteral("%1-%2-%3T%4:%5:%6%7%8:%9")
                                 .arg(random.bounded(10000), 4, 10, QLatin1Char('0'))
                                 .arg(random.bounded(1, 13), 2, 10, QLatin1Char('0'))
                                 .arg(random.bounded(1, 29), 2, 10, QLatin1Char('0'))
                                 .arg(random.bounded(24), 2, 10, QLatin1Char('0'))
                                 .arg(random.bounded(60), 2, 10, QLatin1Char('0'))
                                 .arg(random.bounded(60), 2, 10, QLatin1Char('0'))
                                 .arg(random.bounded(2) ? '+' : '-')
                                 .arg(random.bounded(15), 2, 10, QLatin1Char('0'))
                                 .arg(random.bounded(60), 2, 10, QLatin1Char('0'));
        roundTrip(text, JsonDateForm::iso8601);
        roundTrip((random.generateDouble() * 2 - 1) * 1e13, JsonDateForm::secondsSinceReferenceDate);
    }
}

TEST(ProjectReadFaultsTest, ADamagedMemberWithALongNameIsKeptUnderANameThatFits) {
    TestSupport::TempDir dir;
    const QString longName = QString(240, u'b') + ".bookmark";
    const QByteArray damaged = ZentuCrypto::seal("{\"key\":\"k\"}");
    dir.write("P.zentu/bookmarks/" + longName, damaged);
    const auto document = openPackage(dir.filePath("P.zentu"));
    ASSERT_EQ(document->damagedMembers().size(), 1u);
    saveAsTheUserDoes(*document);
    const QStringList kept = QDir(dir.filePath("P.zentu/damaged")).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_LE(kept[0].toUtf8().size(), 255);
    EXPECT_EQ(readFile(dir.filePath("P.zentu/damaged/" + kept[0])), damaged);
}

TEST(ProjectReadFaultsTest, MembersTheReaderCannotUseAreReportedAndCarriedUntouched) {
    struct Case {
        const char* what;
        std::function<void(const TestSupport::TempDir&)> make;
        QString keptName;        // the kept entry's name in "damaged" starts with this
        mode_t kind;             // and it is of this kind
        QString insideKept = {}; // a path inside a kept folder
    };
    const Case cases[] = {
        {"track as a link",
         [](const TestSupport::TempDir& dir) {
             QFile::link(dir.filePath("elsewhere.txt"), dir.filePath("P.zentu/track.zentu-track"));
         },
         "track.zentu-track-", S_IFLNK},
        {"track as a FIFO",
         [](const TestSupport::TempDir& dir) {
             ::mkfifo(QFile::encodeName(dir.filePath("P.zentu/track.zentu-track")).constData(), 0644);
         },
         "track.zentu-track-", S_IFIFO},
        {"track as a folder",
         [](const TestSupport::TempDir& dir) { dir.write("P.zentu/track.zentu-track/notes.txt", "notes"); },
         "track.zentu-track-", S_IFDIR, "notes.txt"},
        {"a 2 GB track",
         [](const TestSupport::TempDir& dir) {
             makeSparse(dir.filePath("P.zentu/track.zentu-track"), qint64(2) << 30);
         },
         "track.zentu-track-", S_IFREG},
        {"a stack too large to open",
         [](const TestSupport::TempDir& dir) {
             makeSparse(dir.filePath("P.zentu/stacks/Huge.zentu-stack"), qint64(600) << 20);
         },
         "stacks_Huge.zentu-stack-", S_IFREG},
        {"a stack whose name is not UTF-8",
         [](const TestSupport::TempDir& dir) {
             QDir().mkpath(dir.filePath("P.zentu/stacks"));
             const QByteArray path =
                 QFile::encodeName(dir.filePath("P.zentu/stacks/")) + "Pl\xe4ys.zentu-stack";
             const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, "stack", 5), 5);
             ::close(fd);
         },
         "stacks_", S_IFREG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::TempDir dir;
        dir.write("elsewhere.txt", "outside");
        dir.write("P.zentu/active_report.txt", ZentuCrypto::seal("Report"));
        dir.write("P.zentu/from-a-newer-version.json", "unknown");
        c.make(dir);
        const QString package = dir.filePath("P.zentu");
        const auto document = openPackage(package);
        ASSERT_EQ(document->damagedMembers().size(), 2u); // and the entry the reader does not know

        // The autosave leaves the package alone; the user's save keeps the entry as it was.
        document->notifyDataChanged();
        EXPECT_FALSE(document->isSaveInFlight());
        saveAsTheUserDoes(*document);
        std::optional<std::pair<QString, mode_t>> kept;
        for (const auto& [path, kind] : kindsBelow(package + "/damaged")) {
            if (!path.contains('/') && path.startsWith(c.keptName)) {
                kept = {path, kind};
            }
        }
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->second, c.kind);
        if (!c.insideKept.isEmpty()) {
            EXPECT_EQ(readFile(package + "/damaged/" + kept->first + "/" + c.insideKept), "notes");
        }
        EXPECT_FALSE(QFileInfo::exists(package + "/from-a-newer-version.json"));
        EXPECT_EQ(QDir(package + "/damaged").entryList({"from-a-newer-version.json-*"}).size(), 1);
        EXPECT_EQ(readFile(dir.filePath("elsewhere.txt")), "outside");
        // Later saves carry it on.
        const auto reopened = openPackage(package);
        EXPECT_TRUE(reopened->damagedMembers().empty() || c.kind != S_IFREG);
        reopened->activeReportName = "next";
        ASSERT_FALSE(saveAndWait(*reopened, package, SaveOperation::save));
        EXPECT_TRUE(QFileInfo::exists(package + "/damaged/" + kept->first) ||
                    QFileInfo(package + "/damaged/" + kept->first).isSymLink());
    }
}

TEST(ProjectReadFaultsTest, AReadStaysWithinOneBoundForAllMembersAndNeverCrashesOnMemory) {
    TestSupport::TempDir dir;
    // Three small stacks that inflate to 200 MiB each, and a source table with too many entries.
    const QByteArray sealedStack = ZentuCrypto::seal(QByteArray(200 << 20, ' '));
    for (const char* name : {"A", "B", "C"}) {
        dir.write(QStringLiteral("P.zentu/stacks/%1.zentu-stack").arg(name), sealedStack);
    }
    QByteArray entries = "{\"entries\":[";
    for (int i = 0; i < 1'200'000; ++i) {
        entries += "0,";
    }
    entries += "0]}";
    dir.write("P.zentu/sources.json", ZentuCrypto::seal(entries));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for the bound and little more: a read that keeps every stack runs out of memory.
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        QFile status("/proc/self/statm");
        status.open(QIODevice::ReadOnly);
        const qint64 pages = status.readAll().split(' ').value(0).toLongLong();
        limit.rlim_cur = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + (qint64(1400) << 20));
        ::setrlimit(RLIMIT_AS, &limit);
        try {
            const auto document = openPackage(dir.filePath("P.zentu"));
            const bool bounded = document->stacksData.size() < 3 && document->damagedMembers().size() >= 2;
            ::_exit(bounded ? 0 : 4);
        } catch (const Platform::DocumentError&) {
            ::_exit(0); // refused with an error the window shows
        } catch (...) {
            ::_exit(5);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the reader crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A stack file that does not read as a stack (its seal or its text cut short, whatever its name),
// or that reads back as the name of a stack already read, is reported by its file name and kept in
// "damaged" byte for byte by the user's next save: never sealed again as a stack, never dropped.
TEST(ProjectReadFaultsTest, StackFilesThatCannotBeReadOrShareANameAreReportedAndKeptAsTheyAre) {
    TestSupport::TempDir dir;
    const QUrl video = QUrl::fromLocalFile(dir.filePath("game.mov"));
    const auto stackOfRow = [&](const char* row) {
        Stack stack = Stack::make(video);
        StackRow made = StackRow::make(row);
        made.items = {clipItem(video)};
        stack.rows = {made};
        return stack.encode();
    };
    const QByteArray sealed = ZentuCrypto::seal(stackOfRow("Sealed"));
    const QByteArray plain = stackOfRow("Plain");
    const QString longName = QString(243, u'L'); // with ".zentu-stack", as long as a file name can be
    const QString longOther = QString(242, u'M');
    struct File {
        QString name;
        QByteArray bytes;
    };
    const struct {
        const char* what;
        std::vector<File> files;
        QStringList setAside;                    // by file name
        std::map<QString, QString> readWithRows; // stack name, its row's name
    } cases[] = {
        {"a seal cut short", {{"Cut.zentu-stack", sealed.left(sealed.size() / 2)}}, {"Cut.zentu-stack"}, {}},
        {"text cut short", {{"Cut.zentu-stack", plain.left(plain.size() - 2)}}, {"Cut.zentu-stack"}, {}},
        {"a long name",
         {{longName + ".zentu-stack", sealed.left(sealed.size() - 1)}, {longOther + ".zentu-stack", sealed}},
         {longName + ".zentu-stack"},
         {{longOther, "Sealed"}}},
        {"two files read as one name",
         {{"Same.zentu-stack", sealed}, {"Same.zentu-stack.zentu-stack", plain}},
         {"Same.zentu-stack.zentu-stack"},
         {{"Same", "Sealed"}}},
        {"the one written under the name sorts last",
         {{"A.zentu-stackB.zentu-stack", sealed}, {"AB.zentu-stack", plain}},
         {"A.zentu-stackB.zentu-stack"},
         {{"AB", "Plain"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::TempDir packageDir;
        const QString package = packageDir.filePath("P.zentu");
        for (const File& file : c.files) {
            packageDir.write("P.zentu/stacks/" + file.name, file.bytes);
        }
        const auto document = openPackage(package);
        QStringList reported;
        for (const ProjectDocument::DamagedMember& damaged : document->damagedMembers()) {
            reported << damaged.member;
        }
        QStringList expected;
        for (const QString& name : c.setAside) {
            expected << "stacks/" + name;
        }
        EXPECT_EQ(reported, expected);
        std::map<QString, QString> read;
        for (const auto& [name, data] : document->stacksData) {
            const std::optional<Stack> stack = Stack::decodeOrNone(data);
            read[name] = stack && !stack->rows.empty() ? stack->rows.front().name : QString();
        }
        EXPECT_EQ(read, c.readWithRows);

        saveAsTheUserDoes(*document);
        // The stacks folder holds the stacks that were read, and "damaged" every file set aside.
        QStringList stackFiles;
        for (const auto& [name, row] : c.readWithRows) {
            stackFiles << name + ".zentu-stack";
        }
        EXPECT_EQ(QDir(package + "/stacks").entryList(QDir::Files, QDir::Name), stackFiles);
        std::multiset<QByteArray> kept;
        for (const QString& name : QDir(package + "/damaged").entryList(QDir::Files)) {
            kept.insert(readFile(package + "/damaged/" + name));
        }
        std::multiset<QByteArray> setAside;
        for (const File& file : c.files) {
            if (c.setAside.contains(file.name)) {
                setAside.insert(file.bytes);
            }
        }
        EXPECT_EQ(kept, setAside);
    }
}
