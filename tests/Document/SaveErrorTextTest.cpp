// A failed save says what happened in the user's words, and what to do; the mechanism stays for the
// log.
#include "Document/SaveErrorText.h"
#include "Platform/FileOperations.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <gtest/gtest.h>

using Platform::DocumentError;
namespace FileOperations = Platform::FileOperations;

// Each case fixes the whole reason but only a fragment of the advice, so the advice can be
// reworded around that fragment. The opening sentence of the advice is required in every case.
TEST(SaveErrorText, NamesAFullDiskAndAFolderTheUserCannotWriteTo) {
    const QString package = "/home/coach/Documents/Game.zentu";
    struct Case {
        const char* name;
        DocumentError error;
        QString reason;
        QString adviceHas;
    };
    // This error has its own code and text and gets its errno afterwards. The expected reason
    // shows that the errno decides, not the “Could not carry” text.
    DocumentError carried(DocumentError::fileWriteFailed,
                          "Could not carry “/x/game.mp4” over into the new version.");
    carried.setSystemError(ENOSPC);
    const Case cases[] = {
        {"no space", DocumentError::fromErrno(ENOSPC, "write", package), "The disk is full.",
         "Free some space"},
        {"over quota", DocumentError::fromErrno(EDQUOT, "write", package), "The disk is full.",
         "another disk"},
        {"carrying a video over a full disk", carried, "The disk is full.", "Free some space"},
        {"a folder of another user", DocumentError::fromErrno(EACCES, "lock", package),
         "You cannot write to this folder.", "Save As"},
        {"not permitted", DocumentError::fromErrno(EPERM, "rename", package),
         "You cannot write to this folder.", "Documents"},
        {"a read-only disk", DocumentError::fromErrno(EROFS, "create", package), "This disk is read-only.",
         "Save As"},
        {"anything else keeps its own words",
         DocumentError(DocumentError::invalidFormat, "The stacks are damaged."), "The stacks are damaged.",
         "Save As"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SaveErrorText text = saveErrorText(c.error);
        EXPECT_EQ(text.reason, c.reason);
        EXPECT_TRUE(text.advice.contains(c.adviceHas)) << text.advice.toStdString();
        EXPECT_TRUE(text.advice.startsWith("Your changes are still open.")) << text.advice.toStdString();
        // The last case keeps the error's own description as its reason, so it is exempt; the
        // others must not let the technical wording through.
        if (c.reason != c.error.description()) {
            EXPECT_FALSE(text.reason.contains("Could not")) << "the mechanism stays in the log";
        }
    }
}

// Takes the error from a real carry instead of building it by hand, which checks that the errno
// survives from the failed copy up to the text shown to the user.
TEST(SaveErrorText, AVideoThatCannotBeCarriedOverAFullDiskReadsAsAFullDisk) {
    TestSupport::TempDir dir;
    const QString from = dir.filePath("old");
    const QString to = dir.filePath("new");
    QDir().mkpath(from);
    QDir().mkpath(to);
    QFile video(from + "/game.mp4");
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.write(QByteArray(4096, 'v'));
    video.close();
    // The hard link is refused across disks; the copy then runs out of room.
    FileOperations::setFaultInjector([](FileOperations::Step step, const QString& path) {
        if (!path.endsWith("/game.mp4"))
            return 0;
        // Returning 0 lets a step go ahead. EXDEV on the link forces the fall back to copying, and
        // ENOSPC then stops the copy, so the errno that must reach the caller is the second one.
        return step == FileOperations::Step::link ? EXDEV : step == FileOperations::Step::copy ? ENOSPC : 0;
    });
    try {
        FileOperations::carryOverFiles(from, to);
        // ADD_FAILURE records the failure without leaving the test, so the injector below is still
        // cleared.
        ADD_FAILURE() << "the carry succeeded";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.systemError(), ENOSPC);
        EXPECT_EQ(saveErrorText(error).reason, "The disk is full.");
    }
    // The injector outlives this test's scope; left in place it would also act on later tests in
    // the same process.
    FileOperations::setFaultInjector({});
}
