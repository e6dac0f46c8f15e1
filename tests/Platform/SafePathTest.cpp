/*
 * Checks the rules for names and relative paths that have to stay inside a folder. The first tests
 * work on strings alone: what is a single path component, how a display name becomes one, and
 * which relative paths are plain. Names made from display names are passed back through the
 * component check, so both functions are held to the same rule. The last test builds real folders
 * and symbolic links, because where a link leads cannot be seen from the path text.
 */
#include "Platform/SafePath.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Platform;

// The length limit lies between 255 and 256 characters for plain ASCII. Control characters and NUL
// are refused, while "..." is an ordinary name, as only "." and ".." have a special meaning.
TEST(SafePathTest, SingleComponentRules) {
    struct Case {
        QString name;
        bool single;
    };
    const Case cases[] = {
        {"Game.zentu-stack", true},
        {"Spiel über", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {QString("a") + QChar(0), false},
        {QString("tab\there"), false},
        {QString(256, u'x'), false},
        {QString(255, u'x'), true},
        {"...", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafePath::isSingleComponent(c.name), c.single) << c.name.toStdString();
    }
}

// Slashes and leading dots each become an underscore, so "../../etc/passwd" starts with three of
// them, two for the dots and one for the slash. The later ".." stays, being harmless inside a
// name. Names with nothing usable left become "Untitled".
TEST(SafePathTest, FileNameComponentFromDisplayNames) {
    struct Case {
        QString display;
        QString expected;
    };
    const Case cases[] = {
        {"Game 1", "Game 1"},
        {"  First half\n", "First half"},
        {"../../etc/passwd", "___.._etc_passwd"},
        {"a/b", "a_b"},
        {".hidden", "_hidden"},
        {"..", "Untitled"},
        {"   ", "Untitled"},
        {QString("Cafe") + QChar(0x0301), QString("Caf") + QChar(0x00E9)}, // NFC
    };
    for (const Case& c : cases) {
        const QString result = SafePath::fileNameComponent(c.display);
        EXPECT_EQ(result, c.expected) << c.display.toStdString();
        EXPECT_TRUE(SafePath::isSingleComponent(result));
    }
}

TEST(SafePathTest, FileNameComponentKeepsRoomForAnExtension) {
    const QString longName(300, QChar(0x00E9)); // two UTF-8 bytes each
    const QString result = SafePath::fileNameComponent(longName, "x", 12);
    // The limit counts bytes, not characters: the 300 letters take 600 bytes. The 12 bytes held
    // back are exactly the length of ".zentu-stack", which is appended below.
    EXPECT_LE(result.toUtf8().size(), SafePath::kMaxComponentBytes - 12);
    EXPECT_TRUE(SafePath::isSingleComponent(result + ".zentu-stack"));
}

TEST(SafePathTest, PlainRelativePaths) {
    EXPECT_TRUE(SafePath::isPlainRelativePath("media/123/game.mov"));
    // In turn: absolute, climbing up, an empty component, a dot component, a trailing slash and an
    // empty path.
    for (const QString& bad : {QString("/etc/passwd"), QString("media/../x"), QString("media//x"),
                               QString("./x"), QString("media/"), QString("")}) {
        EXPECT_FALSE(SafePath::isPlainRelativePath(bad)) << bad.toStdString();
    }
}

TEST(SafePathTest, ResolveInsideRefusesLinksThatLeaveTheFolder) {
    TestSupport::TempDir dir;
    const QString base = dir.filePath("package");
    QDir().mkpath(base + "/media");
    dir.write("outside/secret.mov", "secret");
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), base + "/media/escape"));
    ASSERT_TRUE(QFile::link(dir.filePath("outside/secret.mov"), base + "/media/linked.mov"));

    // Neither the folder "new" nor the file exists yet, so a path can be resolved before anything
    // is written to it.
    EXPECT_EQ(SafePath::resolveInside(base, "media/new/game.mov"), base + "/media/new/game.mov");
    // Here the link is a folder in the middle of the path; in the next line it is the file itself.
    EXPECT_FALSE(SafePath::resolveInside(base, "media/escape/secret.mov"));
    EXPECT_FALSE(SafePath::resolveInside(base, "media/linked.mov"));
    EXPECT_FALSE(SafePath::resolveInside(base, "../outside/secret.mov"));

    dir.write("package/media/real.mov", "12345");
    // The size cap is inclusive: five bytes pass a cap of 5 and fail a cap of 4.
    EXPECT_TRUE(SafePath::existingRegularFileInside(base, "media/real.mov", 5));
    EXPECT_FALSE(SafePath::existingRegularFileInside(base, "media/real.mov", 4)); // size cap
    EXPECT_FALSE(SafePath::existingRegularFileInside(base, "media", 100));        // a folder
    EXPECT_FALSE(SafePath::existingRegularFileInside(base, "media/missing.mov", 100));
}
