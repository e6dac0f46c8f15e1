/*
 * Exports selected tags as movies, either merged into one, grouped by title, or one per tag. Each
 * route ends in a list of outputs, each with a path and the source stretches to play, which one
 * start function checks and hands to a few worker queues. The workers share a job object, take
 * outputs from it in order, compose and transcode them, and post their reports to the main thread.
 * The job also carries the cancel flag, and its identity decides whether a late report still
 * counts.
 */
#include "Export/TagExportManager.h"

#include "Export/ExportDialogs.h"
#include "Export/ExportFileNames.h"
#include "Export/MovieTranscoder.h"
#include "Export/SourceMediaCapability.h"
#include "Platform/FileOperations.h"
#include "Platform/Media/FFmpegSupport.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/SafePath.h"
#include "Platform/SerialQueue.h"
#include "Player/ContinuousVideoComposition.h"
#include "Shared/ExportDestination.h"
#include "Utilities/DefaultFileName.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <mutex>

using Platform::MediaTime;
using Platform::MediaTimeRange;
using Platform::Media::CompositionSegment;
using Platform::Media::MediaAsset;
using Platform::Media::MediaLocation;

namespace {

const QString kTagMovieExtension = QStringLiteral(".mp4");
// A stretch must be longer than this to be placed; one of exactly this length is dropped.
constexpr double kShortestTagStretchSeconds = 0.01;

// Gives null unless the URL is a local regular file whose asset reached the Loaded state, so
// callers need only one check. The load is synchronous and holds up the calling thread.
std::shared_ptr<MediaAsset> loadTagSource(const QUrl& url) {
    if (!url.isLocalFile() || !Platform::FileOperations::isRegularFile(url.toLocalFile()))
        return nullptr;
    auto asset = MediaAsset::loadSync(MediaLocation::localFile(url));
    return asset && asset->status() == MediaAsset::Status::Loaded ? asset : nullptr;
}

// A negative duration counts as zero, so it cannot lower the weight of its movie.
double tagSegmentSeconds(const std::vector<TrackExportPlan::Segment>& segments) {
    double total = 0;
    for (const auto& segment : segments)
        total += std::max(0.0, segment.range.duration.seconds());
    return total;
}

} // namespace

// One request's movies, shared by the worker queues. Outputs are taken in order by whichever worker
// is free; the fractions are combined into one progress weighted by the movies' lengths.
struct TagExportManager::Job {
    // Filled in before the workers start and only read by them, which is why they use it without
    // the mutex.
    std::vector<Output> outputs;
    QStringList sources;
    // Index of the next output to claim. It runs past the end of outputs, because each worker
    // finds out that nothing is left by claiming an index that is too high.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    // One entry per output, 0 to begin with; the workers read and write it under mutex.
    std::vector<double> fractions;
    std::size_t finished = 0; // under mutex

    // The caller holds mutex.
    double progress() const {
        // Movies of 10 s and 30 s at fractions 1 and 0.5 give (10 + 15) / 40 = 0.625, where a
        // plain average would give 0.75.
        double done = 0;
        double total = 0;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            done += fractions[i] * outputs[i].weight;
            total += outputs[i].weight;
        }
        return total > 0 ? std::min(done / total, 1.0) : 0;
    }
};

TagExportManager::TagExportManager(std::shared_ptr<ExportDialogs> dialogs)
    : m_dialogs(std::move(dialogs)) {}

TagExportManager::~TagExportManager() {
    // The flag must be set before the queues are cleared, or the wait below would last until the
    // queued movies were finished. The workers hold the job themselves, so it stays valid for them
    // during that wait.
    if (m_job)
        m_job->cancelled.store(true);
    m_workers.clear(); // waits for the movies being written to notice the cancel
}

// Trimming only decides whether anything is left; the stem returned keeps its outer spaces.
QString TagExportManager::fileStem(const QString& title, const QString& fallback) {
    const QString kept = ExportFileNames::keepAllowed(title);
    return kept.trimmed().isEmpty() ? fallback : kept;
}

// Tries the resolver first, then the tag's own URL if that file exists. Only a project with a
// single source may fall back to the manager's videoURL.
std::optional<QUrl> TagExportManager::resolvedSourceURL(const VideoTag& tag) const {
    if (sourceURLResolver) {
        if (auto resolved = sourceURLResolver(tag.videoURL.toString(QUrl::FullyEncoded)))
            return resolved;
    }
    if (tag.videoURL.isLocalFile() && Platform::FileOperations::exists(tag.videoURL.toLocalFile()))
        return tag.videoURL;
    // With several sources, videoURL need not be the video this tag was set in, and using it could
    // export the wrong footage. No result is returned instead.
    if (isMultiSourceTimeline)
        return std::nullopt;
    return videoURL;
}

// The export paths and the missing-source check both resolve through here, so they agree on which
// file a tag belongs to.
TrackExportPlan::Plan TagExportManager::plan(const std::vector<VideoTag>& tags) const {
    return TrackExportPlan::make(tags, [this](const VideoTag& tag) { return resolvedSourceURL(tag); });
}

std::vector<TrackExportPlan::Segment> TagExportManager::segmentsFor(const std::vector<VideoTag>& tags) const {
    return plan(tags).segments;
}

// An ExportFailure is looked for first because it carries a reason besides its description; any
// other exception gives only its what() text.
void TagExportManager::reportError(const std::exception& error) {
    if (!onExportError)
        return;
    if (const auto* failure = dynamic_cast<const ExportFailure*>(&error))
        onExportError(exportFailureMessage(failure->description(), failure->failureReason()));
    else
        onExportError(QString::fromUtf8(error.what()));
}

void TagExportManager::exportSelectedTags(const std::vector<VideoTag>& tags) {
    if (isExporting()) {
        reportError(ExportError(ExportError::Case::exportInProgress));
        return;
    }
    if (tags.empty()) {
        reportError(ExportError(ExportError::Case::noTagsSelected));
        return;
    }
    // The whole selection is planned before the user is asked anything, so one missing source
    // stops the request before a dialog opens, whichever mode would have been chosen.
    const TrackExportPlan::Plan whole = plan(tags);
    if (!whole.missingNames.isEmpty()) {
        reportError(ExportError::sourceUnavailable(whole.missingNames, whole.missingTagCount));
        return;
    }
    if (whole.segments.empty()) {
        reportError(ExportError(ExportError::Case::noTagsSelected));
        return;
    }
    const int count = static_cast<int>(tags.size());
    // The answer is the index of the button, so the order of the labels and the comparisons below
    // must change together. Cancel (3) and the -1 used without dialogs match no branch and end the
    // request.
    const int choice = m_dialogs
                           ? m_dialogs->ask(QStringLiteral("Export Track"),
                                            QStringLiteral("%1 tag%2 \u2014 choose export mode:")
                                                .arg(count)
                                                .arg(count == 1 ? QString() : QStringLiteral("s")),
                                            {QStringLiteral("Merge All"), QStringLiteral("Row by Row"),
                                             QStringLiteral("Individual Tags"), QStringLiteral("Cancel")})
                           : -1;
    if (choice == 0) {
        // The completion holds the manager weakly and the tags by value: an open panel does not
        // keep the manager alive, and a path chosen after it is gone does nothing.
        std::weak_ptr<TagExportManager> weakSelf = weak_from_this();
        showSaveDialog(tags, [weakSelf, tags](const QString& path) {
            if (auto self = weakSelf.lock())
                self->performExport(tags, path);
        });
    } else if (choice == 1) {
        exportRowByRow(tags);
    } else if (choice == 2) {
        exportIndividualTags(tags);
    }
}

void TagExportManager::showSaveDialog(const std::vector<VideoTag>& tags,
                                      std::function<void(const QString& path)> completion) {
    if (!m_dialogs)
        return;
    QStringList sources;
    for (const TrackExportPlan::Segment& segment : segmentsFor(tags))
        sources << segment.sourceURL.toLocalFile();
    ExportDialogs::SavePanel panel;
    panel.title = QStringLiteral("Export Selected Tags");
    panel.message =
        QStringLiteral("Choose location to save the exported video containing selected tag segments");
    panel.proposedName = DefaultFileName::make(QStringLiteral("tags-export"), QDateTime::currentDateTime()) +
                         kTagMovieExtension;
    panel.fileType = QStringLiteral("mp4");
    // The check the export makes again before it writes, asked while the panel is open.
    panel.refusal = [sources, folders = protectedFolders](const QString& path) {
        return ExportDestination::refusal(path, sources, folders);
    };
    m_dialogs->chooseSaveLocation(panel, std::move(completion));
}

void TagExportManager::performExport(const std::vector<VideoTag>& tags, const QString& outputPath) {
    // Checked again because another export may have started while the save panel was open.
    if (isExporting()) {
        reportError(ExportError(ExportError::Case::exportInProgress));
        return;
    }
    std::vector<TrackExportPlan::Segment> segments = segmentsFor(tags);
    completionNote = mergeNote(int(tags.size()), int(segments.size()));
    // The weight of 1 is a placeholder; start() replaces it with the length of the segments.
    start({Output{outputPath, tags, std::move(segments), 1}});
}

// Five tags that merge into three stretches give a note; five tags in five stretches, or no
// stretch at all, give an empty string.
QString TagExportManager::mergeNote(int tagCount, int stretchCount) {
    if (stretchCount <= 0 || stretchCount >= tagCount)
        return {};
    return QStringLiteral("The %1 tags were joined where they overlap: the movie plays %2.")
        .arg(tagCount)
        .arg(stretchCount == 1 ? QStringLiteral("one stretch of video")
                               : QStringLiteral("%1 stretches of video").arg(stretchCount));
}

void TagExportManager::exportRowByRow(const std::vector<VideoTag>& tags) {
    completionNote.clear();
    const std::optional<QString> folder =
        m_dialogs ? m_dialogs->chooseFolder(QStringLiteral("Choose Export Directory"), {}) : std::nullopt;
    if (!folder)
        return;
    // Tags are grouped by their exact title, and titles lists each title once. Within a group the
    // tags keep the order of the selection.
    std::map<QString, std::vector<VideoTag>> byTitle;
    QStringList titles;
    for (const VideoTag& tag : tags) {
        if (byTitle.find(tag.title) == byTitle.end())
            titles << tag.title;
        byTitle[tag.title].push_back(tag);
    }
    TrackExportPlan::sortByScalars(titles);
    QStringList stems;
    for (const QString& title : titles)
        stems << fileStem(title, QStringLiteral("Row"));
    // Different titles can end in the same stem, for instance when two of them both fall back to
    // "Row", and would then write to one path. The result is paired with titles by index below, so
    // the titles must not be reordered after this.
    stems = ExportFileNames::uniqueStems(stems, QStringLiteral("Row"), int(kTagMovieExtension.size()));
    std::vector<Output> outputs;
    QStringList paths;
    for (int i = 0; i < titles.size(); ++i) {
        const QString path = QDir(*folder).filePath(stems[i] + kTagMovieExtension);
        paths << path;
        outputs.push_back(Output{path, byTitle[titles[i]], {}, 1});
    }
    // Asked once for all paths, before anything is written; declining ends the whole request.
    if (!checkOverwrite(paths))
        return;
    for (Output& output : outputs)
        output.segments = segmentsFor(output.tags);
    start(std::move(outputs));
}

void TagExportManager::exportIndividualTags(const std::vector<VideoTag>& tags) {
    completionNote.clear();
    const std::optional<QString> folder =
        m_dialogs ? m_dialogs->chooseFolder(QStringLiteral("Choose Export Directory"), {}) : std::nullopt;
    if (!folder)
        return;
    std::vector<VideoTag> sorted = tags;
    // The stable sort keeps tags with equal timestamps in the order of the selection, so their
    // numbers do not depend on the sort.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const VideoTag& a, const VideoTag& b) { return a.timestamp < b.timestamp; });
    QStringList stems;
    for (const VideoTag& tag : sorted) {
        // The number is the position of the first tag with this id, so a repeated tag repeats its
        // number: sorted ids A, B, A give 1, 2, 1. uniqueStems() then has to tell the repeated
        // names apart.
        const auto first = std::find_if(sorted.begin(), sorted.end(),
                                        [&](const VideoTag& other) { return other.id == tag.id; });
        const auto number = std::distance(sorted.begin(), first) + 1;
        // The number is added after the title has been made a file name component, so that step
        // cannot alter it.
        stems << Platform::SafePath::fileNameComponent(fileStem(tag.title, QStringLiteral("Tag")),
                                                       QStringLiteral("Tag"), 24) +
                     QStringLiteral("_%1").arg(number);
    }
    stems = ExportFileNames::uniqueStems(stems, QStringLiteral("Tag"), int(kTagMovieExtension.size()));
    std::vector<Output> outputs;
    QStringList paths;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const QString path = QDir(*folder).filePath(stems[int(i)] + kTagMovieExtension);
        paths << path;
        outputs.push_back(Output{path, {sorted[i]}, {}, 1});
    }
    if (!checkOverwrite(paths))
        return;
    for (Output& output : outputs)
        output.segments = segmentsFor(output.tags);
    start(std::move(outputs));
}

// True means the export may go on: no path exists yet, or the user chose Replace for all that do.
// Without dialogs nobody can agree, so an existing file gives false.
bool TagExportManager::checkOverwrite(const QStringList& paths) {
    QStringList existing;
    for (const QString& path : paths) {
        if (Platform::FileOperations::exists(path))
            existing << path;
    }
    if (existing.isEmpty())
        return true;
    if (!m_dialogs)
        return false;
    const bool one = existing.size() == 1;
    const QString message =
        one ? QStringLiteral("Replace Existing File?") : QStringLiteral("Replace Existing Files?");
    const QString text =
        one ? QStringLiteral(
                  "A file with the name \"%1\" already exists in the destination folder. Replacing it "
                  "will overwrite its current contents.")
                  .arg(QFileInfo(existing.front()).fileName())
            : QStringLiteral(
                  "%1 files already exist in the destination folder. Replacing them will overwrite "
                  "their current contents.")
                  .arg(existing.size());
    return m_dialogs->ask(message, text, {QStringLiteral("Replace"), QStringLiteral("Cancel")}) == 0;
}

// Lays the segments end to end on a new timeline. A segment whose source cannot be loaded or
// decoded, or that is too short, is left out and the rest close up; nullopt results when none can
// be placed or the first one's size is empty.
std::optional<Platform::Media::Composition>
TagExportManager::createComposition(const std::vector<TrackExportPlan::Segment>& segments) {
    Platform::Media::Composition composition;
    std::map<QString, std::shared_ptr<MediaAsset>> assets;
    MediaTime cursor = MediaTime::zero();
    std::optional<QSize> firstSize;
    for (const TrackExportPlan::Segment& segment : segments) {
        // A reference into the map, so the asset loaded here is shared by later segments of the
        // same path and by the lookup below.
        auto& asset = assets[segment.sourceURL.path()];
        if (!asset)
            asset = loadTagSource(segment.sourceURL);
        const auto video = asset ? asset->firstVideoTrack() : std::nullopt;
        if (!video || !video->isDecodable)
            continue;
        // The stretch is cut to what the video track covers: 8 s to 12 s on a track that ends at
        // 10 s becomes 8 s to 10 s. A stretch wholly outside the track fails the start < end test.
        const MediaTime start = Platform::Media::maxTime(segment.range.start, video->timeRange.start);
        const MediaTime end = Platform::Media::minTime(segment.range.end(), video->timeRange.end());
        if (!(start < end) ||
            Platform::Media::subtractTimes(end, start).seconds() <= kShortestTagStretchSeconds)
            continue;
        CompositionSegment placed;
        placed.sourceUrl = segment.sourceURL;
        placed.sourceRange = MediaTimeRange{start, Platform::Media::subtractTimes(end, start)};
        placed.destinationStart = cursor;
        placed.videoTrackId = video->trackId;
        // A source without an exportable audio track still gets its picture placed, with kNoTrack
        // for the sound.
        const auto audio = exportableAudioTrack(*asset);
        placed.audioTrackId = audio ? audio->trackId : CompositionSegment::kNoTrack;
        composition.addSegment(placed);
        if (!firstSize) {
            const QSize upright = video->uprightSize();
            // Only the first placed segment sets this size, with odd dimensions lowered by one:
            // 1081 becomes 1080.
            firstSize = QSize(upright.width() - upright.width() % 2, upright.height() - upright.height() % 2);
        }
        // Moves on by the length after cutting, not the planned one, so no gap opens: stretches of
        // 2 s and 3 s start at 0 and 2.
        cursor = Platform::Media::addTimes(cursor, placed.sourceRange.duration);
    }
    if (composition.isEmpty() || !firstSize || firstSize->isEmpty())
        return std::nullopt;
    const auto lookup =
        [&assets](const CompositionSegment& segment) -> std::optional<Platform::Media::MediaTrack> {
        const auto found = assets.find(segment.sourceUrl.path());
        return found != assets.end() && found->second ? found->second->firstVideoTrack() : std::nullopt;
    };
    // The first segment's size is used only when make() gives no composition of its own.
    if (auto canvas = ContinuousVideoComposition::make(composition, lookup))
        return canvas;
    composition.setRenderSize(*firstSize);
    return composition;
}

// Expects the segments of each output to be filled in already. All destinations are checked before
// any work is queued, so one refused path means that no movie of the request is written.
void TagExportManager::start(std::vector<Output> outputs) {
    if (outputs.empty())
        return;
    // The sources of all outputs are pooled, so a movie is also checked against files that only
    // another movie of the request reads.
    QStringList sources;
    for (const Output& output : outputs) {
        for (const auto& segment : output.segments)
            sources << segment.sourceURL.toLocalFile();
    }
    for (const Output& output : outputs) {
        if (auto why = ExportDestination::refusal(output.path, sources, protectedFolders)) {
            reportError(ExportError::destinationRefused(*why));
            return;
        }
    }
    auto job = std::make_shared<Job>();
    job->outputs = std::move(outputs);
    job->fractions.assign(job->outputs.size(), 0);
    // The minimum keeps the total weight above zero, even when no output has a segment.
    for (Output& output : job->outputs)
        output.weight = std::max(tagSegmentSeconds(output.segments), 0.001);
    // Stored before the workers start, because reports are dropped unless their job is the
    // manager's current one.
    m_job = job;
    const int workers = std::min<int>(kConcurrentMovies, static_cast<int>(job->outputs.size()));
    // Queues are added only up to the number needed and stay for later exports; a smaller request
    // leaves the extra ones idle.
    while (static_cast<int>(m_workers.size()) < workers)
        m_workers.push_back(std::make_unique<Platform::SerialQueue>(QStringLiteral("com.zentu.tag.export")));

    std::weak_ptr<TagExportManager> weakSelf = weak_from_this();
    // The conditions are tested on the main thread at delivery, not when the report is posted. A
    // report still waiting when the manager goes away or the job is cancelled is therefore
    // dropped.
    const auto onMain = [weakSelf, job](std::function<void(TagExportManager&)> report) {
        Platform::runOnMain([weakSelf, job, report = std::move(report)] {
            auto self = weakSelf.lock();
            if (self && !job->cancelled.load() && self->m_job == job)
                report(*self);
        });
    };
    for (int w = 0; w < workers; ++w) {
        // The task holds the job but not the manager, so a running export does not keep the
        // manager alive and its destructor can cancel the work.
        m_workers[static_cast<std::size_t>(w)]->async([job, onMain] {
            // The atomic increment gives each output to exactly one worker. With two workers and
            // three outputs, they take 0 and 1, and whichever finishes first takes 2. Cancelling
            // stops further outputs from being started.
            for (std::size_t i = job->next++; i < job->outputs.size() && !job->cancelled.load();
                 i = job->next++) {
                const Output& output = job->outputs[i];
                std::optional<ExportError> failure;
                std::optional<Platform::Media::MediaError> mediaFailure;
                std::optional<Platform::Media::Composition> composition;
                if (!output.segments.empty())
                    composition = createComposition(output.segments);
                // Covers both an output without segments and one whose segments could not be
                // placed. It fails only this movie; the loop goes on with the next.
                if (!composition) {
                    failure = ExportError(ExportError::Case::compositionFailed);
                } else {
                    MovieTranscodeRequest request;
                    request.composition = std::move(*composition);
                    request.outputPath = output.path;
                    mediaFailure = MovieTranscoder::run(
                        request,
                        [job, i, onMain](double fraction) {
                            // Worked out and posted under the lock: the movies' workers report in
                            // the order of the values, so the overall progress never goes back.
                            std::lock_guard lock(job->mutex);
                            // Taking the larger value keeps a movie's share from shrinking if the
                            // transcoder reports a lower fraction than before.
                            job->fractions[i] = std::max(job->fractions[i], fraction);
                            const double overall = job->progress();
                            onMain([overall](TagExportManager& self) {
                                if (self.onExportProgress)
                                    self.onExportProgress(overall);
                            });
                        },
                        &job->cancelled);
                }
                const QString path = output.path;
                // Posted under the lock, so the report of the last movie is the last one to arrive.
                std::lock_guard lock(job->mutex);
                // A failed movie counts as done as well; otherwise the overall progress could not
                // reach 1 and the last report would never be recognised.
                job->fractions[i] = 1;
                // Counted under the mutex, so exactly one worker sees the full count, even when
                // two movies end together.
                const bool last = ++job->finished == job->outputs.size();
                onMain([failure, mediaFailure, path, last, job](TagExportManager& self) {
                    // Released before the callbacks below run, so a handler for the last movie can
                    // itself start another export.
                    if (last)
                        self.m_job.reset(); // the next request may start
                    // Each movie gets its own report, either an error or its finished file, so one
                    // request can lead to several calls of both kinds.
                    if (failure) {
                        self.reportError(*failure);
                    } else if (mediaFailure) {
                        // Keeps the domain and code of the media error, and puts in a general text
                        // only when it has no description.
                        self.reportError(
                            ExportFailure(mediaFailure->domain, mediaFailure->code,
                                          mediaFailure->description.isEmpty()
                                              ? TagExportError(ExportError::Case::exportSessionFailed).text()
                                              : mediaFailure->description));
                    } else if (self.onExportCompleted) {
                        self.onExportCompleted(QUrl::fromLocalFile(path));
                    }
                });
            }
        });
    }
}
