#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The one door for every file an export writes (tag lists, tracks, stacks, templates, reports,
// movies): never over one of the videos of an open project or of the export itself, never inside
// an open project's package, never through a link at the destination. Paths are compared after
// resolving the links of their folders. Main thread.
namespace ExportDestination {

// The projects open now: their packages (saved ones) and the local files of their videos.
struct OpenProjects {
    QStringList packages;
    QStringList sourceVideos;
};

// Installed once by the application shell; every check below also keeps out of what it returns.
// Unset: only what each export names itself is protected.
void setOpenProjectsProvider(std::function<OpenProjects()> provider);

// What to do with a link that stands at the destination: writers of whole files replace the link
// itself; writers that stream into the file in place (movies) refuse it.
enum class LinkAtDestination { refuse, replace };

// The path with its folder's links resolved (the path itself when the folder does not exist).
QString resolved(const QString& path);

// Why the export may not write `outputPath`, for the user, or none when it may. `sources` are the
// local paths the export reads; `protectedFolders` those it must stay out of; both in addition to
// the open projects.
std::optional<QString> refusal(const QString& outputPath, const QStringList& sources,
                               const QStringList& protectedFolders,
                               LinkAtDestination links = LinkAtDestination::refuse);

// What writeFile() refuses of `path` before it writes (a link there is replaced, not refused), for a
// save panel to ask before it closes.
std::optional<QString> wholeFileRefusal(const QString& path);

// Checks `path` as refusal() does and writes `bytes` there whole or not at all: a new file beside
// it is renamed into its place, so a link at `path` is replaced, never written through. Why not,
// for the user, or none when the file was written.
struct WriteFailure {
    enum class Kind { refused, failed };
    Kind kind;
    QString text;
};
std::optional<WriteFailure> writeFile(const QString& path, const QByteArray& bytes);

} // namespace ExportDestination
