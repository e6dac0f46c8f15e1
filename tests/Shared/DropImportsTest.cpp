// Dropped files: which group each file joins, what a drop does to a window with or without a
// video, and the chain that imports them one after another.
#include "Shared/DropImports.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The tests never create these files: sorting and routing are expected to work from the names
// alone.
QUrl file(const QString& name) {
    return QUrl::fromLocalFile(QStringLiteral("/drop/") + name);
}

QList<QUrl> files(const QStringList& names) {
    QList<QUrl> urls;
    for (const QString& name : names) {
        urls << file(name);
    }
    return urls;
}

// Keeps the order and drops the folder, so the expectations can be written as plain file names.
QStringList names(const QList<QUrl>& urls) {
    QStringList list;
    for (const QUrl& url : urls) {
        list << url.fileName();
    }
    return list;
}

// A window's steps, each logged as it is taken.
struct RecordedWindow {
    QStringList log;
    DropRouting routing;

    // Each callback captures this, so a RecordedWindow must not be copied or moved once it is
    // made.
    RecordedWindow() {
        routing.openProject = [this](const QUrl& url) { log << "project " + url.fileName(); };
        routing.openTemplate = [this](const QUrl& url) { log << "template " + url.fileName(); };
        routing.showOpenVideoFirst = [this] { log << "open a video first"; };
        routing.importNow = [this](const DropImports& i) { log << "import " + describe(i); };
        routing.openVideosInNewWindow = [this](const QList<QUrl>& v, const DropImports& i) {
            log << "new window " + names(v).join(',') + " " + describe(i);
        };
        routing.loadVideosThenImport = [this](const QList<QUrl>& v, const DropImports& i) {
            log << "load " + names(v).join(',') + " then " + describe(i);
        };
    }

    // Joins the groups in a fixed order, whatever the order of the drop: tracks, tag data, stacks,
    // templates. Without imports the text is empty, which is why a video alone is logged as "load
    // game.mp4 then " with a trailing space.
    static QString describe(const DropImports& i) {
        return names(i.tracks + i.tagData + i.stacks + i.templates).join(',');
    }
};

} // namespace

TEST(DroppedFiles, SortsByLowerCaseExtension) {
    // Covers upper-case extensions as well as two names, notes.txt and noextension, that must end
    // up in no group.
    const DroppedFiles sorted =
        DroppedFiles::sort(files({"Game.MP4", "a.zentu", "t.zentu-track", "s.zentu-stack", "w.zentu-tags",
                                  "l.CSV", "x.xml", "e.duvovuve", "notes.txt", "noextension"}));
    EXPECT_EQ(names(sorted.videos), QStringList({"Game.MP4"}));
    EXPECT_EQ(names(sorted.projects), QStringList({"a.zentu"}));
    EXPECT_EQ(names(sorted.imports.tracks), QStringList({"t.zentu-track"}));
    EXPECT_EQ(names(sorted.imports.stacks), QStringList({"s.zentu-stack"}));
    // A .zentu-tags file counts as a template, not as tag data, although its extension suggests
    // otherwise.
    EXPECT_EQ(names(sorted.imports.templates), QStringList({"w.zentu-tags"}));
    EXPECT_EQ(names(sorted.imports.tagData), QStringList({"l.CSV", "x.xml", "e.duvovuve"}));
}

TEST(DropRouting, RoutesByWhatTheWindowShows) {
    // The steps are listed in the order they must happen. Projects and templates are opened
    // without waiting for a video; tracks need one, so without a video the user is asked to open
    // one first. A video dropped on a window that already shows one takes the other files along to
    // a new window.
    const struct {
        const char* name;
        QStringList dropped;
        bool showsVideo;
        QStringList steps;
    } cases[] = {
        {"video and track on an empty window",
         {"t.zentu-track", "game.mp4"},
         false,
         {"load game.mp4 then t.zentu-track"}},
        {"imports on a window with a video",
         {"s.zentu-stack", "t.zentu-track"},
         true,
         {"import t.zentu-track,s.zentu-stack"}},
        {"a template alone without a video", {"w.zentu-tags"}, false, {"template w.zentu-tags"}},
        {"a template and a track without a video",
         {"t.zentu-track", "w.zentu-tags"},
         false,
         {"template w.zentu-tags", "open a video first"}},
        {"a video on a window with a video", {"m.csv", "second.mov"}, true, {"new window second.mov m.csv"}},
        {"a package and a track",
         {"p.zentu", "t.zentu-track"},
         true,
         {"project p.zentu", "import t.zentu-track"}},
        {"a text file", {"notes.txt"}, true, {}},
        {"a video alone on an empty window", {"game.mp4"}, false, {"load game.mp4 then "}},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so that no case sees the steps of the one before.
        RecordedWindow window;
        window.routing.route(files(c.dropped), c.showsVideo);
        EXPECT_EQ(window.log, c.steps) << c.name;
    }
    EXPECT_EQ(DropRouting::needsFootageText(),
              QStringLiteral("Tags need footage to attach to. Open a video, then drop the file again."));
}

// Stands in for import dialogs that stay open: each import is logged and its completion kept in
// waiting, so a test decides when the dialog closes and can look at the queue in between.
class DropImportQueueTest : public ::testing::Test {
protected:
    DropImportQueueTest() {
        // Makes one handler per kind of import. The kind is kept as a bare pointer, which is fine
        // for the string literals passed here but not for temporary text.
        const auto recorder = [this](const char* kind) {
            return [this, kind](const QString& path, std::function<void()> completion) {
                log << QString::fromLatin1(kind) + " " + QFileInfo(path).fileName();
                waiting.push_back(std::move(completion));
            };
        };
        queue.importTrack = recorder("track");
        queue.importTagData = recorder("tags");
        queue.importStack = recorder("stack");
        // Takes no completion, so opening a template never holds up the imports behind it.
        queue.openTemplate = [this](const QString& path) { log << "template " + QFileInfo(path).fileName(); };
    }

    // Answers the dialog of the import in flight and lets the next one start.
    void finishCurrent() {
        // Needs an import in flight, as front() on an empty deque is undefined. The completion is
        // taken out before it is called, so that waiting holds only unanswered imports when the
        // next one adds its own.
        std::function<void()> completion = std::move(waiting.front());
        waiting.pop_front();
        completion();
        // The next import is started by the event loop, not by the completion, so without this
        // line the log would not grow.
        QCoreApplication::processEvents();
    }

    DropImportQueue queue;
    QStringList log;
    std::deque<std::function<void()>> waiting;
};

TEST_F(DropImportQueueTest, ImportsOneAtATimeTracksThenListsThenStacks) {
    // The groups are filled in another order than they are imported, so the order in the log can
    // only come from the queue.
    DropImports dropped;
    dropped.stacks = files({"s.zentu-stack"});
    dropped.tracks = files({"t1.zentu-track", "t2.zentu-track"});
    dropped.tagData = files({"l.csv"});
    dropped.templates = files({"w.zentu-tags"});
    queue.enqueue(dropped);
    // The template and the first track start inside enqueue, before any event is processed.
    EXPECT_EQ(log, QStringList({"template w.zentu-tags", "track t1.zentu-track"}));
    finishCurrent();
    finishCurrent();
    finishCurrent();
    // Skips the two entries checked above. Three answers, for t1, t2 and l.csv, have started the
    // three imports listed here.
    EXPECT_EQ(log.mid(2), QStringList({"track t2.zentu-track", "tags l.csv", "stack s.zentu-stack"}));
    // The fourth answer ends the stack import, the last one, and leaves the queue idle.
    finishCurrent();
    EXPECT_FALSE(queue.isRunning());
}

TEST_F(DropImportQueueTest, ASecondDropWaitsBehindTheFirst) {
    DropImports first;
    first.tracks = files({"a.zentu-track"});
    DropImports second;
    second.tagData = files({"b.xml"});
    second.templates = files({"w.zentu-tags"});
    queue.enqueue(first);
    queue.enqueue(second); // while a's dialog is still open
    // The second drop's template opens at once, though its tag list has to wait for a's dialog.
    EXPECT_EQ(log, QStringList({"track a.zentu-track", "template w.zentu-tags"}));
    // Counts only b.xml: the import in flight is no longer waiting.
    EXPECT_EQ(queue.waiting(), 1u);
    // Called in place, without finishCurrent, so that the same completion can run twice. The next
    // import starts on a later turn, so front() is still a's completion for the second call.
    waiting.front()(); // a completion called twice moves the chain on only once
    waiting.front()();
    waiting.pop_front();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.last(), QStringLiteral("tags b.xml"));
    // The track, the template and one start of b.xml; a second start would make it four.
    EXPECT_EQ(log.size(), 3);
    finishCurrent();
    EXPECT_FALSE(queue.isRunning());
}

TEST_F(DropImportQueueTest, TheNextFileStartsOnALaterTurnOfTheEventLoop) {
    DropImports dropped;
    dropped.tracks = files({"a.zentu-track", "b.zentu-track"});
    queue.enqueue(dropped);
    // Done by hand because finishCurrent would process events right after the completion and hide
    // the moment checked next.
    std::function<void()> completion = std::move(waiting.front());
    waiting.pop_front();
    completion();
    EXPECT_EQ(log.size(), 1); // not inside the completion: the first dialog is still closing
    QCoreApplication::processEvents();
    EXPECT_EQ(log.size(), 2);
}
