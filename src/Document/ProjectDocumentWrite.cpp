// The document's write step (where each source's copy lives inside the package, and placing the
// videos into "media" by hard link or copy), the frames carried in a package, and the
// self-contained copy of a project.
#include "Document/ProjectDocument.h"

#include "Platform/FileOperations.h"
#include "Platform/Log.h"
#include "Platform/SafePath.h"
#include "Shared/ProjectPackageSupport.h"
#include "Shared/StableTextHash.h"
#include "Shared/ZentuFileKind.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <limits>

using namespace ProjectPackageSupport;
using Platform::PlacementOutcome;

namespace {

bool isMediaPath(const QString& relative) {
    return relative.startsWith(kMediaFolder + u'/') && Platform::SafePath::isPlainRelativePath(relative);
}

bool isLiveRecording(const std::optional<QUrl>& live, const QUrl& url) {
    return live && pathOf(*live) == pathOf(url);
}

// Only a video is ever carried into a package: a source named by a package's tables (which anyone
// can write) must not pull some other readable file of the user's into it.
bool isCarriableVideo(const QUrl& url) {
    return ZentuFileKind::kind(pathOf(url)) == ZentuFileKind::Kind::video;
}

} // namespace

void ProjectDocument::planEmbeddedSources() {
    std::set<QString> keys;
    for (const SourceGroup::Entry& entry : sourceGroup.entries) {
        keys.insert(entry.sourceKey);
    }
    std::erase_if(embeddedSources, [&keys](const auto& entry) { return keys.count(entry.first) == 0; });
    const std::optional<QString> package = packagePath();
    for (const SourceGroup::Entry& entry : sourceGroup.entries) {
        const QString& key = entry.sourceKey;
        if (const auto recorded = embeddedSources.find(key);
            recorded != embeddedSources.end() && isMediaPath(recorded->second)) {
            continue;
        }
        const std::optional<QUrl> file = resolvedURL(key);
        if (!file) {
            continue;
        }
        const QString path = pathOf(*file);
        const QString relative =
            package && hasPathPrefix(path, *package + u'/') ? path.mid(package->size() + 1) : QString();
        // A copy already in "media" stays where it is; a source elsewhere in the package is carried
        // into "media" like an outside one (only "media" goes from one version to the next).
        embeddedSources[key] = isMediaPath(relative) ? relative
                                                     : kMediaFolder + u'/' + stableTextHashText(key) + u'/' +
                                                           lastPathComponent(*file);
    }
}

bool ProjectDocument::isNamedBySource(const QString& relative) const {
    const std::optional<QString> package = packagePath();
    if (!package) {
        return false;
    }
    const QString path = QDir::cleanPath(*package + u'/' + relative);
    const auto names = [&path](const QUrl& url) { return QDir::cleanPath(pathOf(url)) == path; };
    for (const SourceGroup::Entry& entry : sourceGroup.entries) {
        if (const std::optional<QUrl> url = urlOfKey(entry.sourceKey); url && names(*url)) {
            return true;
        }
    }
    for (const VideoTag& tag : tagsData.tags) {
        if (names(tag.videoURL)) {
            return true;
        }
    }
    for (const auto& [stackName, data] : stacksData) {
        try {
            for (const StackRow& row : Stack::decode(data).rows) {
                for (const StackItem& item : row.items) {
                    if (names(item.content.videoURL())) {
                        return true;
                    }
                }
            }
        } catch (const ZentuError&) {}
    }
    return false;
}

Platform::PackageWritePlan ProjectDocument::prepareWrite(const QString&, const QString& type,
                                                         Platform::SaveOperation,
                                                         const std::optional<QString>&) {
    m_plannedSingleVideo.reset();
    const bool severalSources = sourceGroup.entries.size() > 1;
    if (severalSources) {
        planEmbeddedSources();
    }
    Platform::PackageWritePlan plan;
    plan.members = fileWrapper(type);
    // Bytes of damaged members kept by earlier saves stay with the package. Carried from this
    // document's own package only: a Save As over another project must not take in its files.
    plan.carriedFrom = packagePath().value_or(QString());
    plan.carriedFolders.clear();
    if (const std::optional<QString> package = packagePath()) {
        // Only real folders are carried over: a link in their place was found damaged by the read
        // and is kept aside, and must not fail every later save.
        for (const QString& folder : {kMediaFolder, kDamagedFolder}) {
            const QFileInfo info(*package + u'/' + folder);
            if (!info.exists() || (info.isDir() && !info.isSymLink())) {
                plan.carriedFolders.append(folder);
            }
        }
        const QByteArray root = QFile::encodeName(*package) + '/';
        for (const auto& [keptName, relative] : m_carriedDamagedMembers) {
            plan.carriedEntries.push_back(
                {root + relative, QFile::encodeName(kDamagedFolder + u'/' + keptName)});
        }
    }

    if (severalSources) {
        for (const auto& [key, relative] : embeddedSources) {
            if (!isMediaPath(relative)) {
                // The table came from a package; a path that leaves "media" is never written to.
                Platform::Log::warning(QStringLiteral("[Zentu]"),
                                       QStringLiteral("embedded source path refused: %1").arg(relative));
                continue;
            }
            const std::optional<QUrl> source = resolvedURL(key);
            if (!source || !fileExists(*source) || isLiveRecording(liveCaptureInProgressURL, *source) ||
                !isCarriableVideo(*source)) {
                continue;
            }
            plan.placements.push_back({pathOf(*source), relative});
        }
        return plan;
    }

    if (!videoURL || isLiveRecording(liveCaptureInProgressURL, *videoURL) || !isCarriableVideo(*videoURL)) {
        return plan;
    }
    const QString name = lastPathComponent(*videoURL);
    if (!Platform::SafePath::isSingleComponent(name)) {
        return plan;
    }
    if (embeddedVideoFilename && *embeddedVideoFilename != name &&
        Platform::SafePath::isSingleComponent(*embeddedVideoFilename) &&
        !isNamedBySource(kMediaFolder + u'/' + *embeddedVideoFilename)) {
        plan.removals.push_back(kMediaFolder + u'/' + *embeddedVideoFilename);
    }
    m_plannedSingleVideo = PlannedSingleVideo{*videoURL, name, plan.placements.size()};
    plan.placements.push_back({pathOf(*videoURL), kMediaFolder + u'/' + name});
    return plan;
}

void ProjectDocument::finishWrite(const Platform::PackageWritePlan&,
                                  const Platform::PackageWriteReport& report, const QString&,
                                  Platform::SaveOperation) {
    if (!m_plannedSingleVideo || m_plannedSingleVideo->placementIndex >= report.placements.size()) {
        m_plannedSingleVideo.reset();
        return;
    }
    const PlannedSingleVideo planned = *m_plannedSingleVideo;
    m_plannedSingleVideo.reset();
    switch (report.placements[planned.placementIndex]) {
    case PlacementOutcome::placed:
        videoURLBeforeEmbed = planned.video;
        embeddedVideoFilename = planned.name;
        break;
    case PlacementOutcome::alreadyPresent:
        embeddedVideoFilename = planned.name;
        break;
    case PlacementOutcome::missingSource:
    case PlacementOutcome::refused:
    case PlacementOutcome::failed:
        break;
    }
}

void ProjectDocument::rehydrateBundledFrames() {
    const std::optional<QString> package = packagePath();
    if (!package) {
        return;
    }
    for (const FrameReference& frame : referencedFrames()) {
        if (!isAcceptableFrameName(frame.filename)) {
            continue;
        }
        // Both ends are checked: no link on the way inside the package or in the frame store.
        const std::optional<QString> target = FrameCaptureUtility::framePath(frame.videoURL, frame.filename);
        const std::optional<QString> source = Platform::SafePath::existingRegularFileInside(
            *package, kFramesFolder + u'/' + frame.filename, kMaxFrameBytes);
        if (!source || !target || Platform::FileOperations::exists(*target)) {
            continue;
        }
        if (const std::optional<QByteArray> bytes =
                Platform::FileOperations::readRegularFile(*source, kMaxFrameBytes);
            bytes && isAcceptableFrameImage(*bytes)) {
            try {
                Platform::FileOperations::writeNewFile(*target, *bytes);
            } catch (const Platform::DocumentError&) {}
        }
    }
}

namespace {

// Turns the per-file byte counts of the copy worker into one fraction of the whole copy. Lives on
// the copy worker's thread; only the fraction crosses to the main thread, at most once per
// thousandth.
class CopyProgressCounter {
public:
    CopyProgressCounter(std::vector<qint64> sizes, std::function<void(double)> onProgress)
        : m_sizes(std::move(sizes))
        , m_onProgress(std::move(onProgress)) {
        for (const qint64 size : m_sizes) {
            m_total += size;
        }
    }
    void startFile(size_t index) {
        m_finishedBytes = 0;
        for (size_t i = 0; i < index && i < m_sizes.size(); ++i) {
            m_finishedBytes += m_sizes[i];
        }
        post(m_finishedBytes);
    }
    void fileProgress(qint64 done) { post(m_finishedBytes + done); }
    void finish() { post(m_total); }

private:
    void post(qint64 bytes) {
        if (!m_onProgress) {
            return;
        }
        const double fraction = m_total > 0 ? std::clamp(double(bytes) / double(m_total), 0.0, 1.0) : 1.0;
        if (fraction < m_lastPosted + 0.001 && fraction < 1.0) {
            return;
        }
        m_lastPosted = fraction;
        Platform::runOnMain([onProgress = m_onProgress, fraction] { onProgress(fraction); });
    }

    std::vector<qint64> m_sizes;
    std::function<void(double)> m_onProgress;
    qint64 m_total = 0;
    qint64 m_finishedBytes = 0;
    double m_lastPosted = -1.0;
};

} // namespace

void ProjectDocument::writeSelfContainedCopy(const QString& destination, Completion completion,
                                             std::function<void(double fraction)> onProgress) {
    const auto fail = [&completion](const Platform::DocumentError& error) {
        Platform::runOnMain([completion, error] {
            if (completion) {
                completion(error);
            }
        });
    };
    Platform::PackageWritePlan plan;
    try {
        plan.members = fileWrapper(typeName());
    } catch (const Platform::DocumentError& error) {
        fail(error);
        return;
    }
    plan.carriedFrom.clear();
    plan.carriedFolders.clear();
    plan.placementsRequired = true;
    std::vector<qint64> sizes;
    for (const auto& [key, relative] : embeddedSources) {
        const std::optional<QUrl> file = resolvedURL(key);
        const QStringList parts = relative.split(u'/');
        if (parts.size() != 3 || parts[0] != kMediaFolder ||
            !Platform::SafePath::isSingleComponent(parts[1]) ||
            !Platform::SafePath::isSingleComponent(parts[2])) {
            Platform::Log::warning(QStringLiteral("[Zentu]"),
                                   QStringLiteral("a source's media path was refused"));
            continue;
        }
        // Only a regular video file itself is copied: a source named by a package's tables (which
        // anyone can write) must not pull another file of the user's, or a link, into the copy.
        const std::optional<qint64> size =
            file ? Platform::FileOperations::regularFileSize(pathOf(*file)) : std::nullopt;
        if (!file || !size || QFileInfo(pathOf(*file)).isSymLink() || !isCarriableVideo(*file)) {
            continue;
        }
        // Every carried video must be readable before anything is written at the destination.
        QFile probe(pathOf(*file));
        if (!probe.open(QIODevice::ReadOnly)) {
            fail(Platform::DocumentError(
                Platform::DocumentError::fileReadFailed,
                QStringLiteral("Could not read “%1”: %2").arg(pathOf(*file), probe.errorString())));
            return;
        }
        plan.placements.push_back({pathOf(*file), relative});
        sizes.push_back(*size);
    }
    auto counter = std::make_shared<CopyProgressCounter>(std::move(sizes), std::move(onProgress));
    auto cancelled = m_copiesCancelled;
    // Runs on the copy worker before each step: a cancel stops the copy between files too (a hard
    // link is never interrupted), always before the new package takes the destination's place.
    plan.onStage = [counter, cancelled](Platform::SaveStage stage, const QString& detail) {
        if (cancelled->load() && stage != Platform::SaveStage::afterSwap &&
            stage != Platform::SaveStage::finished) {
            throw Platform::DocumentError(Platform::DocumentError::userCancelled,
                                          QStringLiteral("Copying the videos was cancelled."));
        }
        if (stage == Platform::SaveStage::placingMedia) {
            counter->startFile(size_t(detail.toULongLong()));
        }
    };
    if (!m_copyQueue) {
        m_copyQueue = std::make_unique<Platform::SerialQueue>(QStringLiteral("zentu.document.copy"));
    }
    m_copyQueue->async(
        [destination, plan = std::move(plan), cancelled, counter, completion = std::move(completion)] {
            // Copy worker: videos are linked or streamed; the destination appears only when complete.
            std::optional<Platform::DocumentError> error;
            try {
                Platform::FileOperations::CopyControl control;
                control.cancelled = cancelled.get();
                control.onProgress = [counter](qint64 done, qint64) { counter->fileProgress(done); };
                Platform::writePackageSafely(destination, plan, control);
                counter->finish();
            } catch (const Platform::DocumentError& failure) {
                error = failure;
            }
            if (error && cancelled->load()) {
                error = Platform::DocumentError(Platform::DocumentError::userCancelled,
                                                QStringLiteral("Copying the videos was cancelled."));
            }
            Platform::runOnMain([completion, error] {
                if (completion) {
                    completion(error);
                }
            });
        });
}

void ProjectDocument::cancelSelfContainedCopies() {
    // The copies under way see the old flag; later copies start with a fresh one.
    m_copiesCancelled->store(true);
    m_copiesCancelled = std::make_shared<std::atomic_bool>(false);
}
