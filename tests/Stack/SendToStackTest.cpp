/*
 * Follows a selection from one project into a stack of another: it is turned into a new stack,
 * exported as a package to a staging folder, read back and handed to the receiving document. The
 * first tests cover building the stack from stack items or from tags, the next ones naming and
 * clearing staged packages. The coordinator tests then run the whole path with an exporter that
 * writes a real package or fails on demand. Completion may be reported inside send() or later
 * through the event loop, and the tests check which of the two applies.
 */
#include "../Document/ProjectTestSupport.h"

#include "Export/StackBundleExporter.h"
#include "Platform/SafePath.h"
#include "Platform/StandardPaths.h"
#include "ProjectCommands/SendToStack.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

using ProjectTests::saveAndWait;
using ProjectTests::waitUntil;

namespace {

// Two videos are needed to tell a clip's own video from the one given to its stack.
const QUrl kSendGame = QUrl::fromLocalFile("/videos/game.mp4");
const QUrl kSendSecondHalf = QUrl::fromLocalFile("/videos/second.mp4");

// The trimmed range equals the full range. The note is left unset when empty, because an absent
// note and an empty one are different values.
StackItem sendClip(double start, double end, const QString& note = {}) {
    StackItem item =
        StackItem::make(StackItemContent::clip({QUuid::createUuid(), kSendGame, start, end, start, end}));
    if (!note.isEmpty())
        item.note = note;
    return item;
}

// A stop frame cannot be sent alone, so tests use it to build selections that have nothing to send
// and to check that it is left out of clip counts.
StackItem sendStopFrame() {
    return StackItem::make(StackItemContent::stopFrame({kSendGame, 3, 4, "frame.png"}));
}

// Without a duration the tag is a single moment, which is a different case from a duration of
// zero; neither can become a clip.
VideoTag sendTag(const QString& title, double start, std::optional<double> duration,
                 const QUrl& video = kSendGame) {
    VideoTag tag =
        VideoTag::make(Platform::MediaTime::fromSeconds(start), QUuid::createUuid(), title, {}, video,
                       duration ? std::optional(Platform::MediaTime::fromSeconds(*duration)) : std::nullopt,
                       std::nullopt, {}, QDateTime::currentDateTimeUtc());
    return tag;
}

// Returns void because the ASSERT macros of GoogleTest need that. utime() follows symbolic links,
// so a link's own date has to be set another way.
void setModified(const QString& path, const QDateTime& when) {
    struct utimbuf times {};
    times.actime = times.modtime = time_t(when.toSecsSinceEpoch());
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
}

} // namespace

TEST(SendToStackSelectionTest, StackItemsAreCopiedWithTheirRows) {
    Stack source = Stack::make(kSendGame);
    source.showsClipNotes = true;
    StackRow row = StackRow::make("Attack", QUuid::createUuid());
    row.items = {sendClip(1, 2, "first"), sendStopFrame(), sendClip(5, 6), sendClip(8, 9)};
    // Gives the stop frame something to lose, so that the annotation comparison below is not
    // merely between two empty lists.
    row.items[1].annotations.push_back(SerializableAnnotation{});
    StackRow other = StackRow::make("Defence");
    other.items = {sendClip(10, 11)};
    source.rows = {row, other};

    // Leaves out the fourth clip and all of Defence, to check filtering within a row as well as of
    // whole rows.
    const QSet<QUuid> chosen{row.items[0].id, row.items[1].id, row.items[2].id};
    const auto sent = SendToStackSelection::stack("Target", source, chosen);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->rows.size(), 1u) << "rows without a selected item are left out";
    EXPECT_EQ(sent->rows[0].name, "Attack");
    EXPECT_EQ(sent->rows[0].sourceCategoryId, row.sourceCategoryId);
    EXPECT_NE(sent->rows[0].id, row.id);
    ASSERT_EQ(sent->rows[0].items.size(), 3u);
    // Copies get new ids, so they cannot clash with the originals, while content, note and
    // annotations are carried over. The items are compared by index, which also checks that their
    // order is kept.
    for (int i = 0; i < 3; ++i) {
        const StackItem& copy = sent->rows[0].items[size_t(i)];
        EXPECT_NE(copy.id, row.items[size_t(i)].id);
        EXPECT_EQ(copy.content, row.items[size_t(i)].content);
        EXPECT_EQ(copy.note, row.items[size_t(i)].note);
        EXPECT_EQ(copy.annotations, row.items[size_t(i)].annotations);
    }
    EXPECT_TRUE(sent->showsClipNotes);
    // Three items were sent, but the stop frame between the two clips does not count.
    EXPECT_EQ(SendToStackCoordinator::clipCount(*sent), 2);

    // At least one clip must be selected; otherwise no stack is returned, even though an item was
    // chosen.
    EXPECT_FALSE(SendToStackSelection::stack("Target", source, {row.items[1].id})) << "a stop frame alone";
    EXPECT_FALSE(SendToStackSelection::stack("Target", source, {})) << "nothing selected";
}

TEST(SendToStackSelectionTest, TagsBecomeClipsInRowsOfTheTimelinesOrder) {
    VideoTag lateA = sendTag("A", 30, 4);
    // Notes can hold a button label before the bar. The text after it, "watch the winger", is what
    // should arrive as the clip's note.
    lateA.notes = "Button: A | watch the winger";
    // Listed out of time order and across two videos. The last two, with a duration of 0 and with
    // none, must be dropped.
    const std::vector<VideoTag> tags{lateA, sendTag("B", 20, 2, kSendSecondHalf), sendTag("A", 10, 3),
                                     sendTag("B", 5, 0), sendTag("A", 1, std::nullopt)};
    // The row order B, A comes from the third argument, not from the tags, where A is first. The
    // video passed in differs from the first tag's, to show that the tag's own video is preferred.
    const auto sent = SendToStackSelection::stack("Target", tags, {"B", "A"}, kSendSecondHalf, {});
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->videoURL, kSendGame) << "the first kept tag's video, in the order given";
    ASSERT_EQ(sent->rows.size(), 2u);
    EXPECT_EQ(sent->rows[0].name, "B");
    EXPECT_EQ(sent->rows[1].name, "A");
    ASSERT_EQ(sent->rows[0].items.size(), 1u) << "a zero duration is not sent";
    ASSERT_EQ(sent->rows[1].items.size(), 2u) << "nor a moment";
    // Within a row, clips are sorted by start: the tag at 10 comes before the one at 30, although
    // it was listed later. The trim end is start plus duration, 10 + 3 = 13.
    const StackClip* first = sent->rows[1].items[0].content.asClip();
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->trimStart, 10);
    EXPECT_DOUBLE_EQ(first->trimEnd, 13);
    EXPECT_EQ(sent->rows[1].items[1].note, QString("watch the winger"));
    EXPECT_FALSE(sent->rows[1].items[0].note) << "empty user notes give no note";
    EXPECT_TRUE(sent->rows[1].items[0].labelsDetached);
    EXPECT_EQ(sent->rows[0].items[0].content.videoURL(), kSendSecondHalf) << "each tag keeps its own video";

    // Both tags lack a usable duration, so no rows are left and no stack is returned.
    EXPECT_FALSE(SendToStackSelection::stack("T", {sendTag("A", 1, 0), sendTag("B", 2, std::nullopt)}, {},
                                             kSendGame, {}));
}

TEST(SendToStackStagingTest, BundleNamesAreSafeFileNames) {
    // The time is in UTC, shown by the Z in the name, and its colons become hyphens: 14:05:30
    // turns into 14-05-30.
    const QDateTime when(QDate(2025, 3, 9), QTime(14, 5, 30), Qt::UTC);
    struct Case {
        QString stackName;
        QString expected;
    } cases[] = {
        {"Drills", "Drills 2025-03-09T14-05-30Z.zentu"},
        {"U17/U18", "U17-U18 2025-03-09T14-05-30Z.zentu"},
        {"..", "_. 2025-03-09T14-05-30Z.zentu"},
        {"", "Stack 2025-03-09T14-05-30Z.zentu"},
    };
    // A name must stay one path component and must not begin with a dot. The sweep skips dot
    // names, so a bundle named that way would stay in the staging folder for good.
    for (const Case& c : cases) {
        const QString name = SendToStackStaging::bundleFileName(c.stackName, when);
        EXPECT_TRUE(Platform::SafePath::isSingleComponent(name)) << name.toStdString();
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
        // For ".." the exact spelling is left open; the two rules above are what matter.
        if (c.stackName != "..") {
            EXPECT_EQ(name, c.expected);
        }
    }
    const QString path = SendToStackStaging::newBundlePath("U17/U18", when);
    // Creating the folder makes the name taken. Asking again with the same name and time must then
    // give a path ending in " 2" rather than the existing bundle.
    QDir().mkpath(path);
    EXPECT_EQ(QFileInfo(SendToStackStaging::newBundlePath("U17/U18", when)).fileName(),
              "U17-U18 2025-03-09T14-05-30Z 2.zentu")
        << "a name taken in the same second gets a number";
    EXPECT_EQ(QFileInfo(path).dir().absolutePath(), QDir(SendToStackStaging::directory()).absolutePath());
    EXPECT_TRUE(QDir(SendToStackStaging::directory()).exists());
    // The staging failure test relies on this location: it blocks the support folder to make
    // staging impossible.
    EXPECT_TRUE(SendToStackStaging::directory().startsWith(Platform::StandardPaths::applicationSupport()));
}

TEST(SendToStackStagingTest, SweepRemovesOnlyStaleUnusedBundles) {
    TestSupport::TempDir dir;
    TestSupport::TempDir outside;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Eight days is past the age limit, while Recent.zentu, written just now, is within it.
    const QDateTime old = now.addDays(-8);
    const QString staging = dir.filePath("Sent Clips");
    dir.write("Sent Clips/Old.zentu/media/game.mp4", "v");
    dir.write("Sent Clips/InUse.zentu/media/game.mp4", "v");
    dir.write("Sent Clips/Recent.zentu/media/game.mp4", "v");
    dir.write("Sent Clips/notes.txt", "keep");
    dir.write("Sent Clips/.Hidden.zentu/x", "keep");
    dir.write("Sent Clips/Flat.zentu", "a stale file bundle");
    outside.write("Elsewhere/keep.txt", "keep");
    // A link that looks like a stale bundle but leads outside the staging folder. Following it
    // during removal would delete keep.txt.
    ASSERT_EQ(symlink(QFile::encodeName(outside.filePath("Elsewhere")).constData(),
                      QFile::encodeName(staging + "/Link.zentu").constData()),
              0);
    // The dates are set after the contents are written, because adding an entry to a folder
    // updates that folder's modification time.
    for (const char* name : {"Old.zentu", "InUse.zentu", "notes.txt", ".Hidden.zentu", "Flat.zentu"})
        setModified(staging + "/" + QString::fromUtf8(name), old);
    // AT_SYMLINK_NOFOLLOW ages the link itself. Without it the date would go to the folder it
    // points to, and the link would still look recent.
    struct timespec times[2] = {{old.toSecsSinceEpoch(), 0}, {old.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(staging + "/Link.zentu").constData(), times,
                        AT_SYMLINK_NOFOLLOW),
              0);

    // The key names a file inside the bundle, as an open project would refer to it, so the sweep
    // has to recognise that the enclosing bundle is in use.
    const QString inUseKey =
        ProjectPackageSupport::keyOf(QUrl::fromLocalFile(staging + "/InUse.zentu/media/game.mp4"));
    SendToStackStaging::sweep(staging, {inUseKey}, now);

    // Old, Flat and Link are gone, so folders, plain files and links are all handled. The hidden
    // entry and notes.txt are just as old but stay, since a dot name or another extension puts
    // them out of reach.
    EXPECT_EQ(TestSupport::folderEntries(staging),
              (QStringList{".Hidden.zentu", "InUse.zentu", "Recent.zentu", "notes.txt"}));
    EXPECT_TRUE(QFile::exists(outside.filePath("Elsewhere/keep.txt"))) << "links are removed, never followed";

    // InUse.zentu is still eight days old; the key was all that protected it.
    SendToStackStaging::sweep(staging, {}, now);
    EXPECT_FALSE(QFile::exists(staging + "/InUse.zentu")) << "gone once no open project uses it";
    SendToStackStaging::sweep(dir.filePath("Missing"), {}, now); // an absent folder is no error
}

namespace {

// Writes a real package of the sent stack, or fails as told; reports from another thread.
class PackageWritingExporter : public StackBundleExporter {
public:
    // reportMissingPackage claims success without writing anything, so the failure must come from
    // reading the package afterwards. With fail, the exporter itself reports the error.
    enum class Outcome { writePackage, reportMissingPackage, fail };
    PackageWritingExporter(const Stack& stack, const QString& name, Outcome outcome)
        : StackBundleExporter(stack, nullptr, name)
        , outcome(outcome) {}

    // The package is complete on disk before onCompleted runs, because the receiver may read it
    // straight away. The path is stored even for the failing outcomes.
    void exportTo(const QString& packagePath) override {
        writtenPath = packagePath;
        if (outcome == Outcome::writePackage) {
            ProjectDocument package;
            package.stacksData[stackName] = stack.encode();
            package.currentStackName = stackName;
            // saveAndWait() gives a value that tests true when saving failed, hence the throw
            // inside the if.
            if (saveAndWait(package, packagePath))
                throw std::runtime_error("the test package could not be written");
        }
        // The callbacks run on a worker thread, so the coordinator cannot assume it is called on
        // the main one. join() holds exportTo() until they have finished, which keeps the captured
        // this valid.
        std::thread([this, packagePath] {
            onProgress(0.5);
            if (outcome == Outcome::fail)
                onError(std::make_exception_ptr(ZentuError("Export", 7, "The disk is full.")));
            else
                onCompleted(packagePath);
        }).join();
    }

    Outcome outcome;
    QString writtenPath;
};

// Collects what the callbacks saw. Completions are counted rather than flagged, so a second report
// would be noticed.
struct SendToStackRun {
    std::optional<SendToStackCoordinator::Result> result;
    int completions = 0;
    std::vector<double> progress;
    QStringList mergedStacks;
    QString actionName;
    QString activated;
};

} // namespace

TEST(SendToStackCoordinatorTest, SendsBetweenTwoDocumentsOrFailsAsATable) {
    using Outcome = PackageWritingExporter::Outcome;
    // reportedBeforeReturn separates an early refusal, which arrives inside send(), from results
    // that come later. A null errorText means that any non-empty message will do.
    struct Case {
        const char* name;
        bool withClip;
        Outcome outcome;
        bool expectSuccess;
        bool reportedBeforeReturn;
        const char* errorText;
    } cases[] = {
        {"success", true, Outcome::writePackage, true, false, ""},
        {"nothing to send", false, Outcome::writePackage, false, true,
         "Nothing in the selection can be sent — a stop frame or title card needs a clip beside it."},
        {"export fails", true, Outcome::fail, false, false, "The disk is full."},
        {"package unreadable", true, Outcome::reportMissingPackage, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stack selection = Stack::make(kSendGame);
        StackRow row = StackRow::make("Attack");
        // The stop frame is present in each case. Without the clip the selection is not empty, yet
        // has nothing that can be sent.
        row.items = {sendStopFrame()};
        if (c.withClip)
            row.items.push_back(sendClip(1, 3));
        selection.rows = {row};

        ProjectDocument receiver;
        QObject receivingWindow;
        SendToStackRun run;
        SendToStackTarget target;
        target.document = &receiver;
        target.controller = &receivingWindow;
        target.stackName = "Drills";
        // Stands in for the real merge and just records its arguments. The addresses are compared
        // because the merge must receive the target document itself, not a copy.
        target.appendForeignProject = [&](const ProjectDocument& foreign, ProjectDocument& into,
                                          const QString& action, const QString& activate) {
            EXPECT_EQ(&into, &receiver);
            for (const auto& [name, bytes] : foreign.stacksData)
                run.mergedStacks << name;
            run.actionName = action;
            run.activated = activate;
        };

        auto coordinator = std::make_shared<SendToStackCoordinator>(selection, nullptr);
        PackageWritingExporter* exporter = nullptr;
        // The coordinator takes ownership of the exporter; the raw pointer is for looking at it
        // later and stays null if no exporter is made.
        coordinator->exporterFactory = [&](const Stack& stack, TagManager*, const QString& name) {
            auto made = std::make_unique<PackageWritingExporter>(stack, name, c.outcome);
            exporter = made.get();
            return made;
        };
        coordinator->onProgress = [&](double fraction) { run.progress.push_back(fraction); };
        coordinator->send(target, [&](const SendToStackCoordinator::Result& result) {
            run.result = result;
            ++run.completions;
        });
        // The exporter has joined its thread by the time exportTo() returns, so a count of 0 here
        // shows that the coordinator defers the result to the event loop instead of reporting it
        // from the worker's callback.
        EXPECT_EQ(run.completions, c.reportedBeforeReturn ? 1 : 0);
        ASSERT_TRUE(waitUntil([&] { return run.completions > 0; }));
        // One more round of events gives a wrongly queued second completion the chance to arrive
        // before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(run.completions, 1);

        if (c.expectSuccess) {
            ASSERT_TRUE(std::holds_alternative<int>(*run.result));
            EXPECT_EQ(std::get<int>(*run.result), 1) << "stop frames are not counted";
            EXPECT_EQ(run.mergedStacks, QStringList{"Drills"});
            EXPECT_EQ(run.actionName, "Send to Stack");
            EXPECT_EQ(run.activated, "Drills");
            EXPECT_EQ(run.progress, std::vector<double>{0.5});
            ASSERT_TRUE(exporter);
            // Success does not delete the package; old ones are left to the sweep.
            EXPECT_TRUE(QFileInfo(exporter->writtenPath).isDir()) << "the package stays staged";
        } else {
            ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(*run.result));
            if (c.errorText)
                EXPECT_EQ(sendToStackErrorText(std::get<std::exception_ptr>(*run.result)),
                          QString(c.errorText));
            else
                EXPECT_FALSE(sendToStackErrorText(std::get<std::exception_ptr>(*run.result)).isEmpty());
            EXPECT_TRUE(run.mergedStacks.isEmpty()) << "the target is unchanged";
        }
    }
}

TEST(SendToStackCoordinatorTest, StagingFailureIsReportedAtOnce) {
    // The staging folder's parent is a file, so the folder cannot be made.
    const QString support = Platform::StandardPaths::applicationSupport();
    // The support folder is replaced by an empty file of the same name. Its parent is created
    // again if needed, since opening the file for writing does not create folders.
    QDir(support).removeRecursively();
    QDir().mkpath(QFileInfo(support).absolutePath());
    QFile blocker(support);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Stack selection = Stack::make(kSendGame);
    StackRow row = StackRow::make("Attack");
    row.items = {sendClip(1, 3)};
    selection.rows = {row};
    auto coordinator = std::make_shared<SendToStackCoordinator>(selection, nullptr);
    bool madeExporter = false;
    // The factory must not be reached: staging has to fail before an exporter is made.
    coordinator->exporterFactory = [&](const Stack&, TagManager*, const QString&) {
        madeExporter = true;
        return std::unique_ptr<StackBundleExporter>();
    };
    std::optional<SendToStackCoordinator::Result> result;
    // An empty target is enough, because the failure comes before there is anything to merge.
    coordinator->send(SendToStackTarget{}, [&](const SendToStackCoordinator::Result& r) { result = r; });
    // The blocking file is removed before the assertions, since a failed ASSERT leaves the test at
    // once and later tests would find the support folder blocked.
    QFile::remove(support);

    // No events were processed after send(), so a result here means the failure was reported
    // directly.
    ASSERT_TRUE(result);
    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(*result));
    try {
        // An exception_ptr does not reveal its type, so it is thrown again to check that it is a
        // Failure and to read its kind.
        std::rethrow_exception(std::get<std::exception_ptr>(*result));
    } catch (const SendToStackCoordinator::Failure& failure) {
        EXPECT_EQ(failure.kind, SendToStackCoordinator::Failure::Kind::stagingFailed);
    } catch (...) {
        ADD_FAILURE() << "not a send failure";
    }
    EXPECT_FALSE(madeExporter);
}
