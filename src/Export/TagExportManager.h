#pragma once

#include "Export/TagExportError.h"
#include "Export/TrackExportPlan.h"
#include "Platform/Media/Composition.h"
#include "Track/TrackSelectionExporter.h"

#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class ExportDialogs;

namespace Platform {
class SerialQueue;
}

// Exports the tags selected on the timeline as movies: all in one movie (Merge All), one movie per
// timeline row (tags of one title), or one per tag, chosen in the "Export Track" alert. Each movie is
// cut from the tags' merged stretches of their source files, with no mark or band. The folder modes
// write at most kConcurrentMovies movies at a time and report one progress, weighted by the movies'
// lengths. One request at a time: a second one while movies are written is refused.
//
// Main thread: everything here, and every report (each movie reports its own completion or error).
// Dropping the manager cancels the movies still being written, without reports.
class TagExportManager : public TrackSelectionExporter,
                         public std::enable_shared_from_this<TagExportManager> {
public:
    using ExportError = TagExportError;
    static constexpr int kConcurrentMovies = 2;

    explicit TagExportManager(std::shared_ptr<ExportDialogs> dialogs);
    ~TagExportManager() override;

    // Folders no movie may be written into: the open project's package. Set by the owner.
    QStringList protectedFolders;

    void setVideoURL(const std::optional<QUrl>& url) { videoURL = url; }
    void exportSelectedTags(const std::vector<VideoTag>& tags) override;

    // The readable file of a tag: the owner's resolver's answer; else the tag's own file when it
    // exists; else, in a single-video project, the current video.
    std::optional<QUrl> resolvedSourceURL(const VideoTag& tag) const;
    TrackExportPlan::Plan plan(const std::vector<VideoTag>& tags) const;

    // The movie's save panel; it stays open on a place the movie of `tags` may not be written.
    void showSaveDialog(const std::vector<VideoTag>& tags,
                        std::function<void(const QString& path)> completion);
    void exportRowByRow(const std::vector<VideoTag>& tags);
    void exportIndividualTags(const std::vector<VideoTag>& tags);
    // The Merge All movie.
    void performExport(const std::vector<VideoTag>& tags, const QString& outputPath);
    // True when none of `paths` exists, or the user chose "Replace".
    bool checkOverwrite(const QStringList& paths);

    bool isExporting() const { return m_job != nullptr; }

    // The tag movie's file-name stem for a title: what keepAllowed leaves, or `fallback` when only
    // blanks are left.
    static QString fileStem(const QString& title, const QString& fallback);

    // The plan's segments laid end to end (pictures and decodable sound of each source); none when
    // nothing could be placed. Blocking: sources are probed.
    static std::optional<Platform::Media::Composition>
    createComposition(const std::vector<TrackExportPlan::Segment>& segments);

private:
    struct Output {
        QString path;
        std::vector<VideoTag> tags;
        std::vector<TrackExportPlan::Segment> segments;
        double weight = 1;
    };
    struct Job;

    void reportError(const std::exception& error);
    void start(std::vector<Output> outputs);
    std::vector<TrackExportPlan::Segment> segmentsFor(const std::vector<VideoTag>& tags) const;

    std::shared_ptr<ExportDialogs> m_dialogs;
    std::shared_ptr<Job> m_job;
    std::vector<std::unique_ptr<Platform::SerialQueue>> m_workers;
};
