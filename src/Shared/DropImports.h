#pragma once

#include <QList>
#include <QUrl>

#include <deque>
#include <functional>

// Files dropped on a project window (or handed over by the system), sorted by kind, and what the
// window does with them. Main thread only.

// The files of a drop that are imported into a window: track, stack, tag-window template and
// tag-list files, each list in drop order.
struct DropImports {
    QList<QUrl> tracks;
    QList<QUrl> stacks;
    QList<QUrl> templates;
    QList<QUrl> tagData;

    bool isEmpty() const {
        return tracks.isEmpty() && stacks.isEmpty() && templates.isEmpty() && tagData.isEmpty();
    }
    friend bool operator==(const DropImports&, const DropImports&) = default;
};

// A drop sorted by lower-case extension: project packages, videos and the imports. Other files are
// left out.
struct DroppedFiles {
    QList<QUrl> projects;
    QList<QUrl> videos;
    DropImports imports;

    static DroppedFiles sort(const QList<QUrl>& urls);
};

// Decides what a drop does to a window, through the window's steps below (each set by the window
// that owns the routing; a missing one is skipped):
// - project packages open in windows of their own, at once;
// - without videos: a window with a video imports the files; a window without one opens only the
//   templates and asks for a video first when other files came with them (those are not kept);
// - with videos: a window that shows a video opens them, with the imports, in a new window; one
//   without keeps the imports until its videos have loaded, then imports them.
// Each project window's interchange (App/Interchange/WindowInterchange) owns one routing and one
// queue and installs their steps.
class DropRouting {
public:
    std::function<void(const QUrl& package)> openProject;
    std::function<void(const QUrl& templateFile)> openTemplate;
    std::function<void()> showOpenVideoFirst;
    std::function<void(const DropImports& imports)> importNow;
    std::function<void(const QList<QUrl>& videos, const DropImports& imports)> openVideosInNewWindow;
    std::function<void(const QList<QUrl>& videos, const DropImports& imports)> loadVideosThenImport;

    // "Tags need footage to attach to. Open a video, then drop the file again."
    static const QString& needsFootageText();

    void route(const QList<QUrl>& urls, bool windowShowsVideo) const;
};

// The imports of one window, one at a time: templates open at once; track files, then tag lists,
// then stack files are imported in that order, each started on a later turn of the event loop once
// the previous one has called its completion (after its dialog was answered). Files that arrive
// while a chain runs join its end, so a second drop or a file handed over meanwhile waits its turn
// and is never dropped. One per window.
class DropImportQueue {
public:
    using Import = std::function<void(const QString& path, std::function<void()> completion)>;

    // The window's imports; each must call its completion exactly once (installed by the window
    // that owns the queue, with its import commands).
    Import importTrack;
    Import importTagData;
    Import importStack;
    std::function<void(const QString& path)> openTemplate;

    DropImportQueue();
    ~DropImportQueue();
    DropImportQueue(const DropImportQueue&) = delete;
    DropImportQueue& operator=(const DropImportQueue&) = delete;

    void enqueue(const DropImports& imports);
    bool isRunning() const { return m_running; }
    size_t waiting() const { return m_queue.size(); }

private:
    enum class Kind { track, foreignTags, stack };
    struct Entry {
        QString path;
        Kind kind;
    };

    void runNext();

    std::deque<Entry> m_queue;
    bool m_running = false;
    // Lets a late completion tell that the queue is gone.
    std::shared_ptr<DropImportQueue*> m_self;
};
