/*
 * Turns a stack into a project package in stages: the clips are laid end to end in one
 * composition, that is rendered to a movie, and the stack, tags and rows are rewritten against
 * where each clip landed. The main thread checks the destination and fills a Job; one queued task
 * does the rest and posts its reports back through a guarded helper. The placements tie the stages
 * together, one entry per clip in clip order, even for a clip that adds nothing to the movie.
 * Errors thrown while the task works end in one handler, which removes the staging folder and
 * reports.
 */
#include "Export/RenderedStackBundleExporter.h"

#include "Export/BundleExportError.h"
#include "Export/MovieTranscoder.h"
#include "Export/SourceMediaCapability.h"
#include "Export/StackBundleRemap.h"
#include "Platform/DocumentError.h"
#include "Platform/FileOperations.h"
#include "Platform/Media/FFmpegSupport.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/SafePath.h"
#include "Platform/SerialQueue.h"
#include "Player/ContinuousVideoComposition.h"
#include "Shared/ExportDestination.h"
#include "Shared/JsonCoding.h"
#include "Shared/ProjectPackageSupport.h"
#include "Shared/ZentuCrypto.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackManager.h"
#include "Tagging/TagExportData.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

using Platform::MediaTime;
using Platform::MediaTimeRange;
using Platform::Media::AssetReader;
using Platform::Media::CompositionSegment;
using Platform::Media::MediaAsset;
using Platform::Media::MediaLocation;
namespace FileOperations = Platform::FileOperations;

namespace {

// Bits per second, used in place of the request's default of 6,000,000.
constexpr int kBundleVideoBitRate = 5'000'000;
// A clip whose usable stretch is this long or shorter adds no segment to the movie.
constexpr double kShortestBundleStretchSeconds = 0.01;
const QString kBundlePackageExtension = QStringLiteral("zentu");

// The name shown to the user for a source: the last part of its path, or the whole URL when the
// path has no file name, as when it ends in a slash.
QString bundleSourceName(const QUrl& url) {
    const QString name = QFileInfo(url.path()).fileName();
    return name.isEmpty() ? url.toString() : name;
}

// The movie's name inside "media": the package's name without its extension, else "video".
QString bundleMovieFileName(const QString& packagePath) {
    // completeBaseName() drops only the last extension, so "Match 1.2.zentu" has the stem "Match
    // 1.2". The 4 passed below is the length of ".mp4", just as the stack file's name passes the
    // size of its own extension.
    const QString stem = QFileInfo(packagePath).completeBaseName();
    return Platform::SafePath::fileNameComponent(stem, QStringLiteral("video"), 4) + QStringLiteral(".mp4");
}

// The composition of the clips, end to end, and where each landed.
struct BundleMovieComposition {
    Platform::Media::Composition composition;
    AssetReader::AssetTable assets;
    // Parallel to the clips passed in: entry i tells where clip i starts in the movie and how long
    // it lasts there, both in seconds.
    std::vector<StackBundleRemap::Placement> placements;
};

// Works in two passes: the first loads and checks the sources, the second lays out the segments.
// The second dereferences assets and video tracks without checking them, relying on the first
// having thrown if any clip lacked a decodable video track.
BundleMovieComposition buildBundleComposition(const std::vector<StackBundleRemap::ClipDescriptor>& clips) {
    BundleMovieComposition built;
    QStringList unusable;
    for (const auto& clip : clips) {
        // Indexing adds an entry even for a source that fails to load, and a loaded source shared
        // by several clips is loaded once. The reference writes straight into the table, which
        // later goes to the transcoder so that it need not load these sources again.
        auto& asset = built.assets[clip.videoURL];
        if (!asset && clip.videoURL.isLocalFile() &&
            FileOperations::isRegularFile(clip.videoURL.toLocalFile())) {
            asset = MediaAsset::loadSync(MediaLocation::localFile(clip.videoURL));
            if (asset && asset->status() != MediaAsset::Status::Loaded)
                asset.reset();
        }
        const auto video = asset ? asset->firstVideoTrack() : std::nullopt;
        // An unusable source is listed once however many clips use it, and the loop carries on so
        // that the error can name all of them.
        if ((!video || !video->isDecodable) && !unusable.contains(bundleSourceName(clip.videoURL)))
            unusable << bundleSourceName(clip.videoURL);
    }
    // Every source is checked before anything is rendered: a missing video is never exported as black.
    if (!unusable.isEmpty()) {
        // Sorted so that the message does not depend on the order of the clips.
        std::sort(unusable.begin(), unusable.end());
        throw BundleExportError::exportFailed(
            unusable.size() == 1
                ? QStringLiteral("the video \"%1\" could not be found or read.").arg(unusable.front())
                : QStringLiteral("%1 videos could not be found or read: %2.")
                      .arg(unusable.size())
                      .arg(unusable.join(QStringLiteral(", "))));
    }
    // The movie time at which the next segment starts; it moves on only when a segment is added,
    // so the movie has no gaps.
    MediaTime cursor = MediaTime::zero();
    std::optional<QSize> firstSize;
    for (const auto& clip : clips) {
        const std::shared_ptr<MediaAsset>& asset = built.assets.at(clip.videoURL);
        const auto video = asset->firstVideoTrack();
        // The trim is clamped to what the video track really holds. A clip trimmed from 5 to 12 s
        // in a track that spans 0 to 10 s gives a segment of 5 s, and the next clip starts 5 s
        // after this one.
        const MediaTime start =
            Platform::Media::maxTime(MediaTime::fromSeconds(clip.trimStart), video->timeRange.start);
        const MediaTime end =
            Platform::Media::minTime(MediaTime::fromSeconds(clip.trimEnd), video->timeRange.end());
        // Starts with length 0, which stays if the clip is skipped below. The entry is still
        // pushed, because leaving it out would shift the placements of all later clips.
        StackBundleRemap::Placement placement{cursor.seconds(), 0};
        if (start.isNumeric() && end.isNumeric() && start < end &&
            Platform::Media::subtractTimes(end, start).seconds() > kShortestBundleStretchSeconds) {
            CompositionSegment segment;
            segment.sourceUrl = clip.videoURL;
            segment.sourceRange = MediaTimeRange{start, Platform::Media::subtractTimes(end, start)};
            segment.destinationStart = cursor;
            segment.videoTrackId = video->trackId;
            // A source without a usable sound track still gives its picture; its segment just
            // names no audio track.
            const auto audio = exportableAudioTrack(*asset);
            segment.audioTrackId = audio ? audio->trackId : CompositionSegment::kNoTrack;
            built.composition.addSegment(segment);
            if (!firstSize) {
                const QSize natural = video->uprightSize();
                // Rounds each side down to an even number, as the transcoder needs an even render
                // size: 1921 x 1081 becomes 1920 x 1080. A side of 1 becomes 0 and is refused
                // after the loop.
                firstSize =
                    QSize(natural.width() - natural.width() % 2, natural.height() - natural.height() % 2);
            }
            // Taken from the segment and not from the trim, so tags and stops are placed against
            // the length really rendered.
            placement.duration = segment.sourceRange.duration.seconds();
            cursor = Platform::Media::addTimes(cursor, segment.sourceRange.duration);
        }
        built.placements.push_back(placement);
    }
    // Reached with an empty composition when each clip's usable stretch was too short, or when no
    // clips were given.
    if (built.composition.isEmpty() || !firstSize || firstSize->width() < 1 || firstSize->height() < 1)
        throw BundleExportError::compositionFailed();
    AssetReader::AssetTable& assets = built.assets;
    // Finds the video track behind a segment. It holds the table by reference, so it is valid only
    // while `built` stays in place, which covers the call below.
    const auto lookup =
        [&assets](const CompositionSegment& segment) -> std::optional<Platform::Media::MediaTrack> {
        const auto found = assets.find(segment.sourceUrl);
        return found != assets.end() && found->second ? found->second->firstVideoTrack() : std::nullopt;
    };
    if (auto canvas = ContinuousVideoComposition::make(built.composition, lookup))
        built.composition = std::move(*canvas);
    else
        built.composition.setRenderSize(*firstSize);
    return built;
}

// The package's data members go through here; the stills are written as plain bytes and the movie
// comes from the transcoder.
void writeSealedMember(const QString& path, const QByteArray& bytes) {
    FileOperations::writeNewFile(path, ZentuCrypto::seal(bytes), FileOperations::Flush::later);
}

// Writes the package's members into `staging` and returns the stills copied into its "frames".
std::vector<QString> writeBundleContents(const Stack& stack, const QString& stackName,
                                         const std::vector<TagCategory>& storeCategories,
                                         const QString& staging, const QUrl& movieURL,
                                         const std::vector<StackBundleRemap::ClipDescriptor>& clips,
                                         const std::vector<StackBundleRemap::Placement>& placements,
                                         double renderedSeconds) {
    using namespace ProjectPackageSupport;
    const QDir package(staging);
    FileOperations::makeDirectory(package.filePath(kFramesFolder));
    std::vector<QString> copied;
    for (const StackManager::FrameFile& frame : StackManager::referencedFrameFiles(stack)) {
        // Only acceptable names, read from inside the frame store without following links.
        if (!isAcceptableFrameName(frame.filename) ||
            std::find(copied.begin(), copied.end(), frame.filename) != copied.end())
            continue;
        const std::optional<QByteArray> bytes =
            FrameCaptureUtility::readFrameFile(frame.videoURL, frame.filename);
        // A still that cannot be read or accepted is left out without failing the export. `copied`
        // names only the stills written, so the caller can rely on each being in the package.
        if (!bytes || !isAcceptableFrameImage(*bytes))
            continue;
        FileOperations::writeNewFile(package.filePath(kFramesFolder + u'/' + frame.filename), *bytes,
                                     FileOperations::Flush::later);
        copied.push_back(frame.filename);
    }
    // The length of the movie as rendered (clips cut short by their sources count as they are).
    if (renderedSeconds > 0)
        writeSealedMember(package.filePath(kVideoDurationMember), durationText(renderedSeconds).toUtf8());

    // The next steps depend on each other: the tags need the category ids made here, and the
    // rebuilt stack needs the tag ids made with the tags.
    const StackBundleRemap::Categories categories =
        StackBundleRemap::buildCategoriesAndMapping(clips, storeCategories);
    const StackBundleRemap::Tags tags =
        StackBundleRemap::buildTrackTags(clips, placements, categories.categoryIdByRowId, movieURL);
    const TagExportData data{categories.categories, tags.tags, std::nullopt};
    writeSealedMember(package.filePath(kTrackMember),
                      data.encode(JsonDateForm::iso8601, JsonLayout::compact));

    FileOperations::makeDirectory(package.filePath(kStacksFolder));
    // Named as the project writer names stacks: as given, or a safe form of a name unfit for a file.
    QString stackFile = stackName + kStackExtension;
    if (!Platform::SafePath::isSingleComponent(stackFile))
        stackFile = Platform::SafePath::fileNameComponent(stackName, QStringLiteral("Default"),
                                                          int(kStackExtension.size())) +
                    kStackExtension;
    const Stack remapped =
        StackBundleRemap::remapStack(stack, clips, placements, movieURL, tags.tagIdByItemId);
    writeSealedMember(package.filePath(kStacksFolder + u'/' + stackFile), remapped.encode());

    const TrackRowsFile rows{
        StackBundleRemap::buildTrackRows(stack, categories, QDateTime::currentDateTimeUtc())};
    writeSealedMember(package.filePath(kTrackRowsMember),
                      JsonCoding::serialize(rows.toJson(JsonDateForm::iso8601), JsonLayout::compact));
    // The members were written with their flush put off, so this one pass must come before the
    // caller moves the folder into place; otherwise a crash could leave a package there whose
    // contents never reached the disk.
    FileOperations::flushTree(staging);
    return copied;
}

} // namespace

StackBundleExporter::Factory& StackBundleExporter::factory() {
    // Built on the first call and returned by reference, so an assignment to the result changes
    // the exporter for all later callers.
    static Factory installed = [](const Stack& stack, TagManager* tagManager, const QString& stackName) {
        return std::unique_ptr<StackBundleExporter>(
            std::make_unique<RenderedStackBundleExporter>(stack, tagManager, stackName));
    };
    return installed;
}

// What the exporter's queue works from: copies taken on the main thread at the start.
struct RenderedStackBundleExporter::Job {
    // The queue reads these copies and never the exporter's own members, which may be gone by
    // then. Only `cancelled` is written after the task has started, hence the atomic.
    Stack stack;
    QString stackName;
    QString packagePath;
    std::vector<TagCategory> categories;
    std::atomic<bool> cancelled{false};
};

RenderedStackBundleExporter::RenderedStackBundleExporter(Stack stack, TagManager* tagManager,
                                                         QString stackName)
    : StackBundleExporter(std::move(stack), tagManager, std::move(stackName)) {}

RenderedStackBundleExporter::~RenderedStackBundleExporter() {
    // The flag must be set before the queue is dropped, or the wait would last until the whole
    // movie had been rendered.
    if (m_job)
        m_job->cancelled.store(true);
    m_queue.reset(); // waits for the movie to notice; the staging folder is removed there
}

std::optional<QString> RenderedStackBundleExporter::refusal(const QString& packagePath) const {
    const QFileInfo target(packagePath);
    if (auto why = ExportDestination::refusal(packagePath, {}, protectedFolders))
        return why;
    if (!FileOperations::exists(packagePath))
        return std::nullopt;
    const QString resolved = ExportDestination::resolved(packagePath);
    // A symbolic link is refused even when it leads to a package. The suffix is compared without
    // regard to case, so "Game.ZENTU" counts as a package.
    const bool isPackage = !target.isSymLink() && FileOperations::isDirectory(packagePath) &&
                           target.suffix().compare(kBundlePackageExtension, Qt::CaseInsensitive) == 0;
    if (!isPackage)
        return QStringLiteral("Something other than a Zentu project is in its place.");
    for (const QString& open : openPackagePaths) {
        // Both sides are resolved first, so that an open package reached by another spelling of
        // its path is still recognised.
        if (ExportDestination::resolved(open) == resolved)
            return QStringLiteral("The project in its place is open. Close it, then export again.");
    }
    return std::nullopt;
}

void RenderedStackBundleExporter::reportError(const std::exception_ptr& error) {
    if (onError)
        onError(error);
}

void RenderedStackBundleExporter::exportTo(const QString& packagePath) {
    // Both checks come before any Job exists, so a refused export leaves the exporter's state
    // unchanged.
    const std::vector<StackBundleRemap::ClipDescriptor> clips = StackBundleRemap::collectClips(stack);
    if (clips.empty()) {
        reportError(std::make_exception_ptr(BundleExportError::noClipsToExport()));
        return;
    }
    if (auto why = refusal(packagePath)) {
        reportError(std::make_exception_ptr(BundleExportError::bundleWriteFailed(*why)));
        return;
    }
    auto job = std::make_shared<Job>();
    job->stack = stack;
    job->stackName = stackName;
    // Made absolute here, so the queue's work does not depend on the working directory later on.
    job->packagePath = QFileInfo(packagePath).absoluteFilePath();
    // The categories as they stand now, read on the main thread.
    if (tagManager)
        job->categories = tagManager->categories();
    m_job = job;
    if (!m_queue)
        m_queue = std::make_unique<Platform::SerialQueue>(QStringLiteral("com.zentu.bundleexport"));

    // Expires together with the exporter, which holds the only strong reference.
    std::weak_ptr<int> alive = m_lifetime;
    const auto onMain = [this, alive, job](std::function<void(RenderedStackBundleExporter&)> report) {
        Platform::runOnMain([this, alive, job, report = std::move(report)] {
            // Checked on the main thread at the moment of the report, since the exporter may have
            // gone after the report was posted. `this` may be used only once lock() has succeeded.
            if (alive.lock() && !job->cancelled.load())
                report(*this);
        });
    };
    m_queue->async([job, clips, onMain] {
        const QFileInfo target(job->packagePath);
        const QString parent = target.absolutePath();
        // In the destination's own folder, so that the finished package can be put in place by a
        // rename. "Game.zentu" gives a name like ".Game.zentu.export-1a2b3c4d": the dot hides it,
        // the cut at 64 characters bounds its length and the random part keeps attempts apart.
        const QString staging = QDir(parent).filePath(
            QStringLiteral(".%1.export-%2")
                .arg(target.fileName().left(64), QUuid::createUuid().toString(QUuid::WithoutBraces).left(8)));
        const QString movieName = bundleMovieFileName(job->packagePath);
        // The movie's address after the move, not in staging: tags and stack must refer to the
        // place where the movie will be found.
        const QUrl movieURL =
            QUrl::fromLocalFile(QDir(job->packagePath).filePath(QStringLiteral("media/") + movieName));
        try {
            // File errors are rethrown as bundle errors here and below, so that the user is told
            // the package could not be written.
            try {
                FileOperations::createDirectories(parent);
                FileOperations::makeDirectory(staging);
            } catch (const Platform::DocumentError& error) {
                throw BundleExportError::bundleWriteFailed(error.description());
            }
            BundleMovieComposition built = buildBundleComposition(clips);
            try {
                FileOperations::makeDirectory(QDir(staging).filePath(ProjectPackageSupport::kMediaFolder));
            } catch (const Platform::DocumentError& error) {
                throw BundleExportError::bundleWriteFailed(error.description());
            }
            // Must be read before the composition is moved into the request. The placements stay
            // in `built` and are used after the render.
            const double renderedSeconds = built.composition.duration().seconds();
            MovieTranscodeRequest request;
            request.composition = std::move(built.composition);
            request.assets = std::move(built.assets);
            request.outputPath =
                QDir(staging).filePath(ProjectPackageSupport::kMediaFolder + u'/' + movieName);
            request.videoBitRate = kBundleVideoBitRate;
            const auto progress = [onMain](double fraction) {
                onMain([fraction](RenderedStackBundleExporter& self) {
                    if (self.onProgress)
                        self.onProgress(fraction);
                });
            };
            if (auto failure = MovieTranscoder::run(request, progress, &job->cancelled)) {
                // A cancelled export ends without a report; only its staging folder has to go.
                if (job->cancelled.load()) {
                    FileOperations::removeTree(staging);
                    return;
                }
                throw BundleExportError::exportFailed(failure->description);
            }
            std::vector<QString> frameNames;
            try {
                frameNames = writeBundleContents(job->stack, job->stackName, job->categories, staging,
                                                 movieURL, clips, built.placements, renderedSeconds);
                // After an exchange the staging path holds the older package, and the removal
                // below deletes it. After a plain rename nothing is left at that path.
                if (FileOperations::exists(job->packagePath))
                    FileOperations::exchange(staging, job->packagePath, staging + QStringLiteral(".old"));
                else
                    FileOperations::renameNoReplace(staging, job->packagePath);
                FileOperations::removeTree(staging); // the package replaced, if there was one
                FileOperations::syncDirectory(parent);
            } catch (const ZentuError& error) {
                throw BundleExportError::bundleWriteFailed(error.text());
            } catch (const Platform::DocumentError& error) {
                throw BundleExportError::bundleWriteFailed(error.description());
            }
            // The stills also go to the movie's frame store, as the opened project looks there first.
            for (const QString& name : frameNames) {
                const QString packaged =
                    QDir(job->packagePath).filePath(ProjectPackageSupport::kFramesFolder + u'/' + name);
                // Read back from the package in its final place; a still that gives no bytes is
                // passed over.
                if (auto bytes =
                        FileOperations::readRegularFile(packaged, ProjectPackageSupport::kMaxFrameBytes))
                    FrameCaptureUtility::writeFrameFileIfMissing(movieURL, name, *bytes);
            }
            const QString written = job->packagePath;
            onMain([written](RenderedStackBundleExporter& self) {
                // Cleared before the callback, so that the finished job is no longer held while
                // the caller reacts; the exporter is not touched after the callback.
                self.m_job.reset();
                if (self.onCompleted)
                    self.onCompleted(written);
            });
        } catch (...) {
            FileOperations::removeTree(staging);
            // Keeps the exception alive beyond this handler, since the report runs later on the
            // main thread.
            const std::exception_ptr error = std::current_exception();
            onMain([error](RenderedStackBundleExporter& self) {
                self.m_job.reset();
                self.reportError(error);
            });
        }
    });
}
