// Loading a video into the window: the player (one file, or the project's sources as one
// composition), the overlays, the timeline, the tag window and the stack follow it; once the video's
// duration is known the timeline, the time display and the project's stored duration are finished.
#include "App/Footage/VideoLoading.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "Platform/FileBookmark.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/SerialQueue.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/ProjectPackageSupport.h"
#include "Stack/StackManager.h"
#include "Tagging/TagManager.h"
#include "Tagging/ui/TagOverlayView.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <map>

using Platform::MediaTime;
using Platform::Media::Composition;
using Platform::Media::MediaAsset;
using Platform::Media::MediaLocation;
using ProjectPackageSupport::keyOf;

VideoLoading::VideoLoading(MainWindowContext& context)
    : m_context(context) {}

QUrl VideoLoading::normalizedURL(const QUrl& url) {
    if (!url.isLocalFile())
        return url;
    return QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absoluteFilePath());
}

double VideoLoading::sourceTotal(const SourceGroup& group) {
    double total = 0;
    for (const SourceGroup::Entry& entry : group.entries)
        total += entry.duration;
    return total;
}

std::optional<MediaTime> VideoLoading::positiveTime(double seconds) {
    const MediaTime time = MediaTime::fromSeconds(seconds);
    if (time.isNumeric() && time > MediaTime::zero())
        return time;
    return std::nullopt;
}

double VideoLoading::nonNegative(double seconds) {
    return std::isnan(seconds) || seconds < 0 ? 0 : seconds;
}

bool VideoLoading::samePath(const QUrl& a, const QUrl& b) {
    return a.path() == b.path();
}

void VideoLoading::seekPlayer(MediaTime time) {
    if (onSeekPlayer)
        onSeekPlayer(time);
}

void VideoLoading::loadVideoFile(const QUrl& requestedURL, bool isNewProject) {
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (!playerView)
        return;
    const QUrl url = normalizedURL(requestedURL);
    m_currentVideoURL = url;
    ProjectDocument* doc = m_context.currentDocument();

    m_tentativeVideoLoad.reset();
    if (isNewProject && doc && !doc->videoURL) {
        m_tentativeVideoLoad = TentativeVideoLoad{url, doc->isDocumentEdited()};
        doc->videoURL = url;
        if (doc->videoBookmarks.count(keyOf(url)) == 0) {
            if (const auto bookmark = Platform::FileBookmark::create(ProjectPackageSupport::pathOf(url)))
                doc->videoBookmarks[keyOf(url)] = *bookmark;
        }
        doc->notifyDataChanged();
    }
    if (onVideoLoadStarting)
        onVideoLoadStarting(url, isNewProject);
    if (CombinedControlBar* controls = m_context.controlPanel())
        controls->autoAdvanceOnBoundary = !(stackEditModeProvider && stackEditModeProvider());
    m_context.setVideoInputContext(VideoInputContext::track);

    // One composition of all sources when the project has several with a known length.
    std::optional<Composition> composition;
    if (doc && doc->sourceGroup.entries.size() >= 2 && sourceTotal(doc->sourceGroup) > 0)
        composition = buildContinuousComposition(*doc);
    const bool continuous = composition.has_value();
    loadPlayer(url, std::move(composition), false, std::nullopt);

    showVideoInOverlays(url);
    const std::optional<MediaTime> storedDuration =
        doc && doc->videoDurationSeconds ? positiveTime(*doc->videoDurationSeconds) : std::nullopt;
    TimelinePane* timeline = m_context.timelinePane();
    if (timeline) {
        timeline->setSourceGroup(doc ? doc->sourceGroup : SourceGroup{});
        timeline->setSourceURLResolver(sourceResolver());
        timeline->setPlayerReportsGlobalTime(continuous);
    }
    QPointer<VideoLoading> weakSelf(this);
    playerView->sourceGroupProvider = [weakSelf]() -> std::optional<SourceGroup> {
        ProjectDocument* document = weakSelf ? weakSelf->m_context.currentDocument() : nullptr;
        return document ? std::optional<SourceGroup>(document->sourceGroup) : std::nullopt;
    };
    playerView->sourceURLResolver = sourceResolver();
    applyTimelineContext(url, doc);
    playerView->onEndOfFile = [weakSelf] {
        if (weakSelf)
            weakSelf->advanceToNextSourceIfNeeded();
    };
    playerView->onPlaybackFailed = [weakSelf](const QString&) {
        if (weakSelf)
            weakSelf->abandonFailedVideoLoad();
    };
    seedContinuousTimerIfNeeded();
    if (timeline)
        timeline->loadVideo(url, storedDuration.value_or(MediaTime::zero()));
    if (storedDuration) {
        CombinedControlBar* controls = m_context.controlPanel();
        if (!seedContinuousTimerIfNeeded() && controls)
            controls->updateTimeDisplay(MediaTime::zero(), *storedDuration);
        const std::optional<MediaTime> total =
            continuous ? positiveTime(sourceTotal(doc->sourceGroup)) : storedDuration;
        if (total)
            playerView->playerState.duration = *total;
        if (applyPrepopulateIfEnabled)
            applyPrepopulateIfEnabled();
    }

    // The duration is read off the main thread; the answer comes back on it.
    const quint64 measurement = ++m_measurements;
    m_latestMeasurement[keyOf(url)] = measurement;
    auto answer = [weakSelf, url, continuous, measurement](const std::shared_ptr<MediaAsset>& asset) {
        if (weakSelf && asset)
            weakSelf->videoDurationLoaded(url, asset, continuous, measurement);
    };
    if (durationReader)
        durationReader(url, std::move(answer));
    else
        MediaAsset::load(MediaLocation::localFile(url), std::move(answer));

    if (TagWindowPane* tagWindow = m_context.tagWindowPane())
        tagWindow->videoDidLoad(url);
    Platform::runOnMain([weakSelf] {
        if (weakSelf && weakSelf->onPromptMissingSources)
            weakSelf->onPromptMissingSources();
    });
    if (doc && doc->sourceGroup.entries.size() > 1 &&
        std::any_of(doc->sourceGroup.entries.begin(), doc->sourceGroup.entries.end(),
                    [](const SourceGroup::Entry& entry) { return !(entry.duration > 0); })) {
        QPointer<ProjectDocument> weakDoc(doc);
        Platform::runOnMain([weakSelf, weakDoc] {
            if (weakSelf && weakDoc && weakSelf->onHealZeroDurationSources)
                weakSelf->onHealZeroDurationSources(*weakDoc);
        });
    }
}

void VideoLoading::videoDurationLoaded(const QUrl& loadedURL, const std::shared_ptr<MediaAsset>& asset,
                                       bool compositionLoaded, quint64 measurement) {
    // The video was loaded again since (a finished recording, measured while it grew): that load's
    // measurement holds, whichever comes back first. On a busy machine the first can come last, and
    // would cut the recording's tags back to where it stood when it was first shown.
    if (const auto latest = m_latestMeasurement.find(keyOf(loadedURL));
        latest != m_latestMeasurement.end() && latest->second != measurement)
        return;
    const double measured =
        asset->status() == MediaAsset::Status::Loaded ? asset->effectiveVideoDurationSeconds() : 0;
    const MediaTime duration = MediaTime::fromSeconds(measured);
    ProjectDocument* doc = m_context.currentDocument();
    TimelinePane* timeline = m_context.timelinePane();
    if (duration.isNumeric() && duration > MediaTime::zero()) {
        const double seconds = duration.seconds();
        // The measurement belongs to the video it was made for, whatever the window shows by now; a
        // window that moved on to another video takes nothing else from it.
        const bool stillShown = m_currentVideoURL && keyOf(*m_currentVideoURL) == keyOf(loadedURL);
        if (m_tentativeVideoLoad && keyOf(m_tentativeVideoLoad->url) == keyOf(loadedURL))
            m_tentativeVideoLoad.reset(); // a readable video: the project keeps it
        if (doc) {
            if (const auto index = doc->sourceGroup.index(keyOf(loadedURL))) {
                doc->sourceGroup.entries[*index].duration = seconds;
                // The timeline's length is the group's total, a single entry's too: it follows the
                // measurement (a recording cut off while it grew was stored shorter than it is).
                if (timeline)
                    timeline->setSourceGroup(doc->sourceGroup);
                if (doc->sourceGroup.entries.size() > 1 && m_currentVideoURL)
                    applyTimelineContext(*m_currentVideoURL, doc);
            }
        }
        if (stillShown) {
            // The player's length first: the timeline takes the whole timeline's length from the
            // player, which until now may hold a stored length that no longer holds (a recording
            // measured while it was still growing).
            std::optional<MediaTime> playerDuration = duration;
            if (compositionLoaded && doc && !doc->sourceGroup.isEmpty())
                playerDuration = positiveTime(sourceTotal(doc->sourceGroup));
            if (VideoPlayerView* playerView = m_context.videoPlayerView(); playerView && playerDuration)
                playerView->playerState.duration = *playerDuration;
            if (timeline)
                timeline->loadVideo(loadedURL, duration);
            if (applyPrepopulateIfEnabled)
                applyPrepopulateIfEnabled();
            CombinedControlBar* controls = m_context.controlPanel();
            if (!seedContinuousTimerIfNeeded() && controls)
                controls->updateTimeDisplay(MediaTime::zero(), duration);
        }
        // The stored duration is the project's own video's, never another file's.
        const bool isPrimary = doc && doc->videoURL && keyOf(*doc->videoURL) == keyOf(loadedURL);
        if (isPrimary && doc->videoDurationSeconds != seconds) {
            doc->videoDurationSeconds = seconds;
            doc->notifyDataChanged();
        }
        if (stillShown && onShownVideoDurationKnown)
            onShownVideoDurationKnown();
    }
    if (asset->status() == MediaAsset::Status::Loaded && onVideoRead)
        onVideoRead(loadedURL, *asset);
}

void VideoLoading::applyTimelineContext(const QUrl& url, ProjectDocument* doc) {
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (!playerView)
        return;
    if (doc && doc->sourceGroup.entries.size() > 1 && sourceTotal(doc->sourceGroup) > 0) {
        playerView->cumulativeTimeOffset =
            playerView->isCompositionLoaded() ? 0 : doc->sourceGroup.cumulativeOffset(keyOf(url)).value_or(0);
        playerView->timelineTotalSeconds = sourceTotal(doc->sourceGroup);
    } else {
        playerView->cumulativeTimeOffset = 0;
        playerView->timelineTotalSeconds = 0;
    }
}

void VideoLoading::showVideoInOverlays(const QUrl& url) {
    if (VideoPlayerView* playerView = m_context.videoPlayerView())
        playerView->annotationOverlay()->currentVideoURL = url;
    if (TagOverlayView* tags = m_context.tagOverlay())
        tags->updateVideoURL(url);
}

std::function<std::optional<QUrl>(const QString&)> VideoLoading::sourceResolver() {
    QPointer<VideoLoading> weakSelf(this);
    return [weakSelf](const QString& key) -> std::optional<QUrl> {
        ProjectDocument* doc = weakSelf ? weakSelf->m_context.currentDocument() : nullptr;
        return doc ? doc->resolvedURL(key) : std::nullopt;
    };
}

void VideoLoading::loadPlayer(const QUrl& url, std::optional<Composition> composition, bool resume,
                              std::optional<MediaTime> seekTo) {
    ++m_playerLoadGeneration;
    m_compositionCanvasPending = false;
    const std::optional<Composition> planned = composition;
    m_context.videoPlayerView()->loadVideo(url, std::move(composition), resume, seekTo);
    if (planned)
        refineCompositionCanvas(*planned);
}

// The sources' picture sizes are read off the main thread; when they differ, the composition is
// loaded again with one canvas that fits them all (at the time and play state of that moment).
void VideoLoading::refineCompositionCanvas(const Composition& composition) {
    struct Lookup {
        std::map<QUrl, std::shared_ptr<MediaAsset>> assets;
        int remaining = 0;
    };
    auto lookup = std::make_shared<Lookup>();
    for (const auto& segment : composition.segments())
        lookup->assets.emplace(segment.sourceUrl, nullptr);
    lookup->remaining = static_cast<int>(lookup->assets.size());
    m_compositionCanvasPending = true;
    const quint64 generation = m_playerLoadGeneration;
    QPointer<VideoLoading> weakSelf(this);
    for (auto& [sourceURL, slot] : lookup->assets) {
        const QUrl source = sourceURL;
        MediaAsset::load(
            MediaLocation::localFile(source),
            [weakSelf, lookup, source, composition, generation](const std::shared_ptr<MediaAsset>& asset) {
                lookup->assets[source] = asset;
                if (--lookup->remaining > 0 || !weakSelf)
                    return;
                weakSelf->applyRefinedCanvas(composition, generation, [lookup](const auto& segment) {
                    const auto found = lookup->assets.find(segment.sourceUrl);
                    if (found == lookup->assets.end() || !found->second ||
                        found->second->status() != MediaAsset::Status::Loaded)
                        return std::optional<Platform::Media::MediaTrack>();
                    return found->second->firstVideoTrack();
                });
            });
    }
}

void VideoLoading::applyRefinedCanvas(const Composition& composition, quint64 generation,
                                      const ContinuousVideoComposition::TrackLookup& lookup) {
    if (generation != m_playerLoadGeneration)
        return; // the player has been loaded again since
    m_compositionCanvasPending = false;
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (!playerView || !playerView->isCompositionLoaded() || !playerView->currentVideoURL())
        return;
    std::optional<Composition> fitted = ContinuousVideoComposition::make(composition, lookup);
    if (!fitted)
        return; // every source has the same size and orientation
    const bool wasPlaying = playerView->playerState.isPlaying;
    const MediaTime time = playerView->player() ? playerView->player()->currentTime() : MediaTime::zero();
    const MediaTime duration = playerView->playerState.duration;
    const std::optional<MediaTime> pendingSeek = playerView->pendingReadySeek;
    playerView->loadVideo(*playerView->currentVideoURL(), std::move(fitted), wasPlaying,
                          pendingSeek ? pendingSeek : std::optional<MediaTime>(time));
    if (duration.isNumeric() && duration > MediaTime::zero())
        playerView->playerState.duration = duration;
}

void VideoLoading::abandonFailedVideoLoad() {
    if (!m_tentativeVideoLoad || !m_currentVideoURL ||
        keyOf(*m_currentVideoURL) != keyOf(m_tentativeVideoLoad->url))
        return;
    const TentativeVideoLoad load = *std::exchange(m_tentativeVideoLoad, std::nullopt);
    m_currentVideoURL.reset();
    ProjectDocument* doc = m_context.currentDocument();
    if (!doc || !doc->videoURL || keyOf(*doc->videoURL) != keyOf(load.url))
        return;
    doc->videoURL.reset();
    doc->videoBookmarks.erase(keyOf(load.url));
    if (load.documentWasEdited)
        doc->notifyDataChanged();
    else
        doc->updateChangeCount(Platform::Document::ChangeKind::cleared);
}

// --- videos that changed place while the project is open (moved or copied into the package by a
// save, or located again): models, overlays and player re-point to the new files without reloading
// what plays.

void VideoLoading::repointShownVideo(const QUrl& url) {
    m_currentVideoURL = url;
    if (VideoPlayerView* playerView = m_context.videoPlayerView()) {
        playerView->annotationOverlay()->currentVideoURL = url;
        playerView->setCurrentVideoURL(url);
    }
    if (TagOverlayView* tags = m_context.tagOverlay())
        tags->updateVideoURL(url);
}

void VideoLoading::updateEmbeddedVideoURL(const QUrl& url) {
    if (!m_currentVideoURL || samePath(*m_currentVideoURL, url))
        return;
    const QUrl old = *m_currentVideoURL;
    repointShownVideo(url);
    if (TagManager* tags = m_context.tagStore())
        tags->remapVideoURL(old, url);
    if (const std::shared_ptr<StackManager>& stack = m_context.currentStackManager())
        stack->remapVideoURL(old, url);
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->setCurrentVideoURL(url);
}

void VideoLoading::applyEmbeddedSourceRemapsLive(const std::vector<ProjectDocument::SourceRemap>& remaps,
                                                 const SourceGroup& sourceGroup) {
    for (const ProjectDocument::SourceRemap& remap : remaps) {
        if (TagManager* tags = m_context.tagStore())
            tags->remapVideoURL(remap.old, remap.replacement);
        if (const std::shared_ptr<StackManager>& stack = m_context.currentStackManager())
            stack->remapVideoURL(remap.old, remap.replacement);
        if (m_currentVideoURL && samePath(*m_currentVideoURL, remap.old))
            repointShownVideo(remap.replacement);
    }
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->setSourceGroup(sourceGroup);
}
