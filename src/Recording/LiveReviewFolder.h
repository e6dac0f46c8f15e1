#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// The folder of one live-review session: named by a UUID in the review root, mode 0700, held with
// flock while its capture runs (so that another instance's sweep leaves it), and written only whole:
// each file goes into a hidden file beside it first, then is renamed over it. Also the root's place
// and the sweep that removes the folders earlier runs left behind.
//
// Its files are written on the encoder's thread while the writer's other threads read its path,
// which never changes.
class LiveReviewFolder {
public:
    // movies()/Zentu/.live-review; empty when there is no Movies folder.
    static QString rootDirectory();
    // Removes the session folders earlier runs left in `root` (default: rootDirectory()): only
    // folders named by a UUID, never one whose capture still runs in another instance (its lock file
    // is held), never through a symbolic link. Writes one summary line when it removed anything.
    static void sweepOrphans(const QString& root = {});

    // A new session folder in `root`, which is made first (a real folder: never a link), locked;
    // null when either cannot be made or the lock cannot be taken (the folder is then removed).
    static std::unique_ptr<LiveReviewFolder> create(const QString& root);
    ~LiveReviewFolder(); // lets go of the lock
    LiveReviewFolder(const LiveReviewFolder&) = delete;
    LiveReviewFolder& operator=(const LiveReviewFolder&) = delete;

    const QString& path() const { return m_path; }
    // Writes `bytes` to the file `name` whole: a reader sees the old file or the new one, never half
    // of one.
    bool writeFileAtomically(const QString& name, const QByteArray& bytes) const;
    // Removes the folder with everything in it.
    void remove() const;

    // What the folder holds, for the failure dump: how many entries, and the first `count` of them
    // by name as "name:size".
    struct Listing {
        qsizetype entries = 0;
        QStringList first;
    };
    Listing listing(qsizetype count) const;

private:
    LiveReviewFolder(QString path, int lockFile);

    QString m_path;
    int m_lockFile = -1;
};
