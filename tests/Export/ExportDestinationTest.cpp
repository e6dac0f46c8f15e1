// The one door every exported file leaves through: what it refuses, and that a link at the
// destination is replaced, never written through, by every writer of whole files.
#include "Shared/ExportDestination.h"
#include "ProjectCommands/TagExportCommands.h"
#include "Stack/StackManager.h"
#include "TagWindows/TemplateFile.h"
#include "Tagging/TagManager.h"

#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// An unreadable file gives empty bytes. The fixture's files all have content, so a deleted one
// also fails the comparison in expectUntouched.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A game video and two open projects' packages, with the provider the shell installs.
struct OpenProjectsFixture {
    // Declared first because members are initialised in order and the three below write their
    // files into this folder.
    TestSupport::TempDir dir;
    QString video = dir.write("Game.mp4", "the game");
    QString member = dir.write("Match.zentu/track.zentu-track", "member");
    QString other = dir.write("Other.zentu/track.zentu-track", "other member");

    OpenProjectsFixture() {
        // The provider is shared by the whole process and captures `this`, so the destructor takes
        // it out again before the fixture's paths are gone.
        ExportDestination::setOpenProjectsProvider([this] {
            return ExportDestination::OpenProjects{{dir.filePath("Match.zentu"), dir.filePath("Other.zentu")},
                                                   {video}};
        });
    }
    ~OpenProjectsFixture() { ExportDestination::setOpenProjectsProvider({}); }

    QString link(const QString& name, const QString& target) const {
        const QString path = dir.filePath(name);
        // Makes a symbolic link, whose target need not exist; the dangling case relies on that.
        EXPECT_TRUE(QFile::link(target, path));
        return path;
    }
    void expectUntouched() const {
        EXPECT_EQ(contentsOf(video), "the game");
        EXPECT_EQ(contentsOf(member), "member");
        EXPECT_EQ(contentsOf(other), "other member");
    }
};

} // namespace

// Tries each destination in turn on the same fixture. A link pointing into an open project is
// accepted because the link itself gets replaced, whereas a path that resolves into a package is
// refused.
TEST(ExportDestinationTest, WritesOnlyOutsideTheOpenProjectsAndReplacesALinkItself) {
    OpenProjectsFixture open;
    struct Case {
        const char* name;
        QString path;
        bool written;
    };
    const std::vector<Case> cases{
        {"a new file", open.dir.filePath("tags.csv"), true},
        {"a link to an open project's video", open.link("game-link.csv", open.video), true},
        {"a link to a member of an open package", open.link("member-link.csv", open.member), true},
        {"a dangling link", open.link("dangling.csv", open.dir.filePath("nowhere")), true},
        {"an open project's video", open.video, false},
        {"inside another open project", open.dir.filePath("Other.zentu/tags.csv"), false},
        {"an open package itself", open.dir.filePath("Match.zentu"), false},
        {"through a linked folder into a package",
         open.link("into", open.dir.filePath("Match.zentu")) + "/x.csv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ExportDestination::WriteFailure> failure =
            ExportDestination::writeFile(c.path, "tags");
        // Checked before looking at the outcome, so it covers accepted and refused writes alike.
        open.expectUntouched();
        if (c.written) {
            EXPECT_FALSE(failure) << failure->text.toStdString();
            // The new text alone would also be found if the write had followed the link; the path
            // must have become a regular file.
            EXPECT_FALSE(QFileInfo(c.path).isSymLink());
            EXPECT_EQ(contentsOf(c.path), "tags");
        } else {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->kind, ExportDestination::WriteFailure::Kind::refused);
        }
    }
    // The listing also proves that the dangling link was not followed, since no file called
    // "nowhere" has appeared.
    EXPECT_EQ(TestSupport::folderEntries(open.dir.path()),
              (QStringList{"Game.mp4", "Match.zentu", "Other.zentu", "dangling.csv", "game-link.csv", "into",
                           "member-link.csv", "tags.csv"}))
        << "no temporary file is left";
}

// Movies are written into the file in place: a link there, or another name of a source video, is
// refused before anything starts.
TEST(ExportDestinationTest, AMovieIsNeverWrittenThroughALinkOrOverASourceUnderAnotherName) {
    OpenProjectsFixture open;
    const QString hardLink = open.dir.filePath("Same game.mp4");
    ASSERT_TRUE(QFile::link(open.video, open.dir.filePath("linked.mp4")));
    // A hard link is no symbolic link and has a path of its own, so comparing paths or looking for
    // links would not show that it is the open project's video.
    ASSERT_EQ(::link(QFile::encodeName(open.video).constData(), QFile::encodeName(hardLink).constData()), 0);
    const QString own = open.dir.write("Clip source.mp4", "clip");
    EXPECT_TRUE(ExportDestination::refusal(open.dir.filePath("linked.mp4"), {}, {}));
    EXPECT_TRUE(ExportDestination::refusal(hardLink, {}, {}));
    // This file belongs to no open project and is refused only because it is passed as a source.
    // The last check passes the same source with another destination and gets no refusal.
    EXPECT_TRUE(ExportDestination::refusal(own, {own}, {}));
    EXPECT_TRUE(ExportDestination::refusal(open.dir.filePath("Other.zentu/out.mp4"), {}, {}));
    EXPECT_FALSE(ExportDestination::refusal(open.dir.filePath("out.mp4"), {own}, {}));
}

// Every writer of an exported file goes through the door: the link's target is never written.
TEST(ExportDestinationTest, EveryExportOfAFileLeavesALinksTargetAlone) {
    // Wraps writers with different signatures in one form, so that a single loop can put them all
    // through the same two attempts.
    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> writers{
        {"tag list", [](const QString& path) { TagExportCommands::writeAtomically(path, "tags"); }},
        {"track",
         [](const QString& path) { TagManager().exportTags(QUrl::fromLocalFile(path), std::nullopt); }},
        {"stack", [](const QString& path) { StackManager(Stack::make()).exportStack(path); }},
        {"template", [](const QString& path) { TemplateFile::writeAtomically(path, "template"); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        // A new fixture for each writer, because a successful write turns the link into a regular
        // file.
        OpenProjectsFixture open;
        const QString link = open.link("export", open.video);
        // Replacing the link and refusing with an exception are both accepted; in either case the
        // video behind the link must keep its contents.
        try {
            write(link);
            EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link itself was replaced";
        } catch (const std::exception&) {
            EXPECT_TRUE(QFileInfo(link).isSymLink()) << "refused, nothing written";
        }
        open.expectUntouched();
        // A path inside an open package leaves no such choice: the writer has to throw, so the
        // caller learns that nothing was exported.
        EXPECT_ANY_THROW(write(open.dir.filePath("Match.zentu/export")));
        open.expectUntouched();
    }
}
