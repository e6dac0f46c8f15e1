/*
 * Checks how a path or URL gets its kind from its extension, which video extensions are offered
 * for opening and in what order, and which dragged URLs are taken. The offered set depends on what
 * the media engine reports, so most checks pass in a list of their own and one asks the real
 * engine.
 */
#include "Shared/ZentuFileKind.h"

#include <QMimeData>
#include <gtest/gtest.h>

using Kind = ZentuFileKind::Kind;

// Only an extension of the last path component counts: "/d.mp4/file" has none, and neither has the
// hidden name ".mp4". A trailing slash, as on a project folder, is ignored.
TEST(ZentuFileKind, KindsByExtensionWithoutRegardToCase) {
    struct Case {
        const char* path;
        std::optional<Kind> kind;
    };
    for (const Case& c : {Case{"/m/Game.MOV", Kind::video}, Case{"/m/game.mov", Kind::video},
                          Case{"/m/game.Mov", Kind::video}, Case{"/p/project.ZENTU", Kind::project},
                          Case{"/p/Match.zentu/", Kind::project}, Case{"/t/a.zentu-track", Kind::track},
                          Case{"/s/a.zentu-stack", Kind::stack}, Case{"/w/a.zentu-tags", Kind::tagTemplate},
                          Case{"/x/list.XML", Kind::tagData}, Case{"/x/list.duvovuve", Kind::tagData},
                          Case{"/m/match.rmvb", Kind::video}, Case{"/m/noextension", std::nullopt},
                          Case{"/r/report.zentu-report", std::nullopt}, Case{"/n/notes.txt", std::nullopt},
                          Case{"/h/.mp4", std::nullopt}, Case{"/d.mp4/file", std::nullopt}}) {
        EXPECT_EQ(ZentuFileKind::kind(QString::fromLatin1(c.path)), c.kind) << c.path;
    }
    EXPECT_EQ(ZentuFileKind::kind(QUrl::fromLocalFile("/m/My Game.mp4")), Kind::video);
    // Adding or removing a video extension changes this count and the one for the open panel
    // below.
    EXPECT_EQ(ZentuFileKind::videoExtensions().size(), 22);
}

TEST(ZentuFileKind, OpenableExtensionsNeedFiveMatches) {
    // Only mp4, MOV and m4v match, fewer than five, so the list is not relied on and the full set
    // is returned. The six below all match and are used as they are.
    const QSet<QString> few = ZentuFileKind::openableVideoExtensions({"mp4", "MOV", "m4v", "mp3"});
    EXPECT_EQ(few, ZentuFileKind::videoExtensions());
    const QStringList panel = ZentuFileKind::openPanelVideoTypes(few);
    ASSERT_EQ(panel.size(), 22);
    // These four lead in this fixed order and the rest follow sorted. A missing one leaves no gap:
    // without avi, 3g2 comes right after m4v.
    EXPECT_EQ(panel.mid(0, 4), QStringList({"mp4", "mov", "m4v", "avi"}));
    QStringList tail = panel.mid(4);
    QStringList sorted = tail;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(tail, sorted);

    const QSet<QString> six =
        ZentuFileKind::openableVideoExtensions({"mov", "mp4", "m4v", "3gp", "3g2", "ts"});
    EXPECT_EQ(ZentuFileKind::openPanelVideoTypes(six),
              QStringList({"mp4", "mov", "m4v", "3g2", "3gp", "ts"}));
}

TEST(ZentuFileKind, TheMediaEngineOpensTheCommonContainers) {
    const QSet<QString>& openable = ZentuFileKind::openableVideoExtensions();
    for (const char* extension : {"mp4", "mov", "mkv", "avi"}) {
        EXPECT_TRUE(openable.contains(QString::fromLatin1(extension))) << extension;
    }
    // Given a set, contains() tests for a subset, so the engine can narrow the known extensions
    // but never add to them.
    EXPECT_TRUE(ZentuFileKind::videoExtensions().contains(openable));
}

// The text file has no kind, and the web address is dropped although it ends in .mp4, since only
// local files are taken. The order of the drag is kept; a drag without URLs or a null pointer
// gives an empty list.
TEST(ZentuFileKind, AcceptsDraggedFilesThatHaveAKind) {
    QMimeData drag;
    drag.setUrls({QUrl::fromLocalFile("/m/a.mp4"), QUrl::fromLocalFile("/n/notes.txt"),
                  QUrl("https://example.com/c.mp4"), QUrl::fromLocalFile("/t/b.zentu-track")});
    EXPECT_EQ(ZentuFileKind::acceptableURLs(&drag),
              QList<QUrl>({QUrl::fromLocalFile("/m/a.mp4"), QUrl::fromLocalFile("/t/b.zentu-track")}));
    QMimeData text;
    text.setText("a.mp4");
    EXPECT_TRUE(ZentuFileKind::acceptableURLs(&text).isEmpty());
    EXPECT_TRUE(ZentuFileKind::acceptableURLs(nullptr).isEmpty());
}
