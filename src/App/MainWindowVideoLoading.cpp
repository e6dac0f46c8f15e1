// Loading a video into the window: the player (one file, or the project's sources as one
// composition), the overlays, the timeline, the tag window and the stack follow it; once the video's
// duration is known the timeline, the time display and the project's stored duration are finished.
#include "App/MainWindowController.h"
#include "App/StackClips/StopFrameEditing.h"
#include "App/Stacks/StackLifecycle.h"
#include "App/Stacks/StackPlayback.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "Core/ProjectPackageSupport.h"
#include "Platform/FileBookmark.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/SerialQueue.h"
#include "Player/ContinuousVideoComposition.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/StackManager.h"
#include "Tagging/ui/TagOverlayView.h"

#include <QFileInfo>

#include <algorithm>

using Platform::MediaTime;
using Platform::Media::Composition;
using Platform::Media::MediaAsset;
using Platform::Media::MediaLocation;
using ProjectPackageSupport::keyOf;

namespace {

// A file URL is rebuilt from its absolute path (a query or fragment goes); other URLs stay.
QUrl normalizedURL(const QUrl& url) {
    // Web and other non-file URLs pass through untouched, since QFileInfo would treat their text
    // as a local path.
    if (!url.isLocalFile())
        return url;
    // A relative path is resolved against the process's current directory. Symbolic links are not
    // followed, so the result still names the path the caller chose.
    return QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absoluteFilePath());
}

// Sums the entries' durations in seconds; an empty group gives 0. An entry whose length is not
// known yet adds nothing, so durations of 12.5, 0 and 30 give 42.5: a positive total does not
// prove that every source has been measured.
double sourceTotal(const SourceGroup& group) {
    double total = 0;
    for (const SourceGroup::Entry& entry : group.entries)
        total += entry.duration;
    return total;
}

// A positive duration as a media time, none otherwise.
std::optional<MediaTime> positiveTime(double seconds) {
    // The conversion comes first so that a value with no numeric media time is turned down
    // together with zero and negatives: 4.2 gives a time, 0 and -1 give none.
    const MediaTime time = MediaTime::fromSeconds(seconds);
    if (time.isNumeric() && time > MediaTime::zero())
        return time;
    return std::nullopt;
}

} // namespace

// Points the window at a video in a fixed order: document, stack store, player, overlays,
// timeline, then the measurement that ends in videoDurationLoaded. Until that answer arrives the
// duration stored in the document stands in, if there is one. With isNewProject a document that
// has no video adopts this one on trial, and abandonFailedVideoLoad can take it back.
void MainWindowController::loadVideoFile(const QUrl& requestedURL, bool isNewProject) {
    if (!m_playerView)
        return;
    const QUrl url = normalizedURL(requestedURL);
    currentVideoURL = url;
    ProjectDocument* doc = currentDocument();

    // Whatever trial an earlier load left open ends here, so a late failure cannot make the
    // document give up a video on that load's account.
    m_tentativeVideoLoad.reset();
    if (isNewProject) {
        if (doc && !doc->videoURL) {
            // The edited flag is read before the document is changed below; abandonFailedVideoLoad
            // needs the earlier state to decide whether the document goes back to unedited.
            m_tentativeVideoLoad = TentativeVideoLoad{url, doc->isDocumentEdited()};
            doc->videoURL = url;
            // A bookmark already held for this key is kept. When none can be created the load goes
            // on without one.
            if (doc->videoBookmarks.count(keyOf(url)) == 0) {
                if (const auto bookmark = Platform::FileBookmark::create(ProjectPackageSupport::pathOf(url)))
                    doc->videoBookmarks[keyOf(url)] = *bookmark;
            }
            doc->notifyDataChanged();
        }
        if (m_stack) {
            m_stack->refreshEmptyState();
            m_stack->showEmptyState();
        }
    }

    // A window whose document gave it no stack store gets one now; a later load keeps it.
    if (!stackManager) {
        stackManager = std::make_shared<StackManager>(Stack::make(url));
        stackManager->undoManager = m_globalUndoManager;
        if (doc) {
            QPointer<MainWindowController> weakSelf(this);
            QPointer<ProjectDocument> weakDoc(doc);
            // The manager is owned by the window and its callback refers back to both window and
            // document, so both are held weakly; a strong reference to the manager here would keep
            // it alive through its own callback.
            stackManager->onDataChanged = [weakSelf, weakDoc] {
                if (!weakSelf || !weakDoc || !weakSelf->stackManager)
                    return;
                // The stack name is read when the change happens, not when the callback is set, so
                // edits made after a switch of stacks are stored under the name current at that
                // time.
                weakDoc->stacksData[weakDoc->currentStackName] = weakSelf->stackManager->stack().encode();
                weakDoc->notifyDataChanged();
            };
        }
    }
    if (m_stack) {
        // The editor is built over the stack the window keeps (made above or given by the document).
        m_stackLifecycle->setupStackController();
        m_stackLifecycle->refreshStackEmptyState();
        if (!isNewProject)
            m_stack->refreshEmptyState();
    }

    m_stopFrames->setupStopFrameImageDrop();
    AnnotationOverlayView* drawings = m_playerView->annotationOverlay();
    QPointer<MainWindowController> weakSelf(this);
    // Set only when empty, so loading further videos keeps the handler already installed. The
    // handler looks up stackManager when it runs and therefore follows a replaced manager.
    if (!drawings->onTitleTextEditedByHand) {
        drawings->onTitleTextEditedByHand = [weakSelf](const QUuid& itemId) {
            if (weakSelf && weakSelf->stackManager)
                weakSelf->stackManager->clearAutoTitle(itemId);
        };
    }
    if (m_controlPanel)
        m_controlPanel->autoAdvanceOnBoundary = !m_stackPlayback->stackEditMode();
    setVideoInputContext(VideoInputContext::track);

    // One composition of all sources when the project has several with a known length.
    std::optional<Composition> composition;
    // Two entries with durations 0 and 0 fail the total test and the single file is loaded
    // instead; 20 and 0 pass it and go on to buildContinuousComposition, which may still return
    // none.
    if (doc && doc->sourceGroup.entries.size() >= 2 && sourceTotal(doc->sourceGroup) > 0)
        composition = buildContinuousComposition(*doc);
    // Remembered for the timeline, the player's total and the duration callback, because the
    // composition itself is moved into the player on the next line.
    const bool continuous = composition.has_value();
    // Has to come before applyTimelineContext, which asks the player whether a composition is
    // loaded to choose the time offset.
    loadPlayer(url, std::move(composition), false, std::nullopt);

    showVideoInOverlays(url);
    const std::optional<MediaTime> storedDuration =
        doc && doc->videoDurationSeconds ? positiveTime(*doc->videoDurationSeconds) : std::nullopt;
    if (m_timeline) {
        m_timeline->setSourceGroup(doc ? doc->sourceGroup : SourceGroup{});
        m_timeline->setSourceURLResolver(sourceResolver());
        m_timeline->setPlayerReportsGlobalTime(continuous);
    }
    // The group is fetched from the current document on each call, so later changes to the sources
    // are seen without setting the provider again.
    m_playerView->sourceGroupProvider = [weakSelf]() -> std::optional<SourceGroup> {
        ProjectDocument* document = weakSelf ? weakSelf->currentDocument() : nullptr;
        return document ? std::optional<SourceGroup>(document->sourceGroup) : std::nullopt;
    };
    m_playerView->sourceURLResolver = sourceResolver();
    applyTimelineContext(url, doc);
    m_playerView->onEndOfFile = [weakSelf] {
        if (weakSelf)
            weakSelf->advanceToNextSourceIfNeeded();
    };
    m_playerView->onPlaybackFailed = [weakSelf](const QString&) {
        if (weakSelf)
            weakSelf->abandonFailedVideoLoad();
    };
    seedContinuousTimerIfNeeded();
    // Zero tells the timeline that no usable duration is stored; videoDurationLoaded calls
    // loadVideo again with the measured one.
    if (m_timeline)
        m_timeline->loadVideo(url, storedDuration.value_or(MediaTime::zero()));
    if (storedDuration) {
        // The single file's duration is shown only when seedContinuousTimerIfNeeded reports false,
        // otherwise it would overwrite what that call has set up.
        if (!seedContinuousTimerIfNeeded() && m_controlPanel)
            m_controlPanel->updateTimeDisplay(MediaTime::zero(), *storedDuration);
        // A composition is built only when there is a document, so doc is not null when continuous
        // is true. With sources of 20 and 40 seconds the player gets 60, not the stored length of
        // the first file.
        const std::optional<MediaTime> total =
            continuous ? positiveTime(sourceTotal(doc->sourceGroup)) : storedDuration;
        if (total)
            m_playerView->playerState.duration = *total;
        if (applyPrepopulateIfEnabled)
            applyPrepopulateIfEnabled();
    }

    // The duration is read off the main thread; the answer comes back on it.
    MediaAsset::load(
        MediaLocation::localFile(url),
        [weakSelf, url, continuous](const std::shared_ptr<MediaAsset>& asset) {
            if (weakSelf && asset)
                weakSelf->videoDurationLoaded(url, asset, continuous);
        },
        probeTimeoutMs);

    if (m_tagWindow)
        m_tagWindow->videoDidLoad(url);
    Platform::runOnMain([weakSelf] {
        if (weakSelf)
            weakSelf->promptRelocateMissingSourcesIfNeeded();
    });
    // Written as not greater than zero so that a NaN duration counts as missing as well as zero
    // and negative ones.
    if (doc && doc->sourceGroup.entries.size() > 1 &&
        std::any_of(doc->sourceGroup.entries.begin(), doc->sourceGroup.entries.end(),
                    [](const SourceGroup::Entry& entry) { return !(entry.duration > 0); })) {
        QPointer<ProjectDocument> weakDoc(doc);
        Platform::runOnMain([weakSelf, weakDoc] {
            if (weakSelf && weakDoc)
                weakSelf->healZeroDurationSources(*weakDoc, nullptr);
        });
    }
}

// Takes in the measured length of one file. The source entry and the document's stored duration
// are updated by key even if the window has moved on; the timeline, the player and the pending
// imports only while this video is still the current one. compositionLoaded is the state at the
// time of the request, not now.
void MainWindowController::videoDurationLoaded(const QUrl& loadedURL,
                                               const std::shared_ptr<MediaAsset>& asset,
                                               bool compositionLoaded) {
    // An asset that failed to load counts as 0 seconds and so skips the whole block below.
    const double measured =
        asset->status() == MediaAsset::Status::Loaded ? asset->effectiveVideoDurationSeconds() : 0;
    const MediaTime duration = MediaTime::fromSeconds(measured);
    ProjectDocument* doc = currentDocument();
    if (duration.isNumeric() && duration > MediaTime::zero()) {
        const double seconds = duration.seconds();
        // The measurement belongs to the video it was made for, whatever the window shows by now; a
        // window that moved on to another video takes nothing else from it.
        const bool stillShown = currentVideoURL && keyOf(*currentVideoURL) == keyOf(loadedURL);
        if (m_tentativeVideoLoad && keyOf(m_tentativeVideoLoad->url) == keyOf(loadedURL))
            m_tentativeVideoLoad.reset(); // a readable video: the project keeps it
        if (doc) {
            if (const auto index = doc->sourceGroup.index(keyOf(loadedURL))) {
                doc->sourceGroup.entries[*index].duration = seconds;
                // A new length changes the group's total, so with several sources the timeline and
                // the player's context are refreshed. The context is worked out for the video now
                // shown, which need not be the one just measured.
                if (doc->sourceGroup.entries.size() > 1) {
                    if (m_timeline)
                        m_timeline->setSourceGroup(doc->sourceGroup);
                    if (currentVideoURL)
                        applyTimelineContext(*currentVideoURL, doc);
                }
            }
        }
        if (stillShown) {
            if (m_timeline)
                m_timeline->loadVideo(loadedURL, duration);
            if (applyPrepopulateIfEnabled)
                applyPrepopulateIfEnabled();
            std::optional<MediaTime> playerDuration = duration;
            // A composition plays all sources, so its length is their sum, taken after the entry
            // above was updated: a file measured at 60 beside one of 40 gives 100.
            if (compositionLoaded && doc && !doc->sourceGroup.isEmpty())
                playerDuration = positiveTime(sourceTotal(doc->sourceGroup));
            if (m_playerView && playerDuration)
                m_playerView->playerState.duration = *playerDuration;
            if (!seedContinuousTimerIfNeeded() && m_controlPanel)
                m_controlPanel->updateTimeDisplay(MediaTime::zero(), duration);
        }
        // The stored duration is the project's own video's, never another file's.
        const bool isPrimary = doc && doc->videoURL && keyOf(*doc->videoURL) == keyOf(loadedURL);
        // An unset stored duration differs from any number, so the first measurement is stored.
        // Measuring the same value again leaves the document unchanged and raises no notification.
        if (isPrimary && doc->videoDurationSeconds != seconds) {
            doc->videoDurationSeconds = seconds;
            doc->notifyDataChanged();
        }
        if (stillShown) {
            // The imports are copied and the member cleared before the callback runs, so a load
            // started from inside it does not process them twice. When imports were waiting, the
            // sibling tag list is not offered.
            if (pendingDropImports) {
                const PendingImports imports = *pendingDropImports;
                pendingDropImports.reset();
                if (processDropImports && !imports.isEmpty())
                    processDropImports(imports);
            } else if (offerSiblingTagListIfPresent) {
                offerSiblingTagListIfPresent();
            }
        }
    }
    // Outside the duration check, so a file that loads but has no usable length still gets the
    // advice.
    if (asset->status() == MediaAsset::Status::Loaded)
        adviseOnMediaCapabilityIfNeeded(loadedURL, *asset);
}

// Tells the player where its own time zero lies on the project's timeline and how long that
// timeline is. A composition already runs on project time, so its offset is 0; a single file takes
// the group's offset for its key, or 0 if it is not listed.
void MainWindowController::applyTimelineContext(const QUrl& url, ProjectDocument* doc) {
    if (!m_playerView)
        return;
    if (doc && doc->sourceGroup.entries.size() > 1 && sourceTotal(doc->sourceGroup) > 0) {
        m_playerView->cumulativeTimeOffset = m_playerView->isCompositionLoaded()
                                                 ? 0
                                                 : doc->sourceGroup.cumulativeOffset(keyOf(url)).value_or(0);
        m_playerView->timelineTotalSeconds = sourceTotal(doc->sourceGroup);
    } else {
        // Both values are reset, or a project with one source would keep the offset and total of
        // the group shown before it.
        m_playerView->cumulativeTimeOffset = 0;
        m_playerView->timelineTotalSeconds = 0;
    }
}

// Expects m_playerView to exist; loadVideoFile has returned by then if it does not. The tag
// overlay is optional.
void MainWindowController::showVideoInOverlays(const QUrl& url) {
    m_playerView->annotationOverlay()->currentVideoURL = url;
    if (m_tagOverlay)
        m_tagOverlay->updateVideoURL(url);
}

// The returned function resolves a key against the document current at the time of the call, and
// gives none once the window or its document is gone.
std::function<std::optional<QUrl>(const QString&)> MainWindowController::sourceResolver() {
    QPointer<MainWindowController> weakSelf(this);
    return [weakSelf](const QString& key) -> std::optional<QUrl> {
        ProjectDocument* doc = weakSelf ? weakSelf->currentDocument() : nullptr;
        return doc ? doc->resolvedURL(key) : std::nullopt;
    };
}

void MainWindowController::loadPlayer(const QUrl& url, std::optional<Composition> composition, bool resume,
                                      std::optional<MediaTime> seekTo) {
    // The number marks this load; canvas lookups started for an earlier one compare it in
    // applyRefinedCanvas and drop their result.
    ++m_playerLoadGeneration;
    m_compositionCanvasPending = false;
    // The composition is moved into the player on the next line, so the refinement works on this
    // copy.
    const std::optional<Composition> planned = composition;
    m_playerView->loadVideo(url, std::move(composition), resume, seekTo);
    if (planned)
        refineCompositionCanvas(*planned);
}

// The sources' picture sizes are read off the main thread; when they differ, the composition is
// loaded again with one canvas that fits them all (at the time and play state of that moment).
void MainWindowController::refineCompositionCanvas(const Composition& composition) {
    // Shared by all callbacks of one refinement and kept alive by them. It holds one slot per
    // source file and the number of answers still due.
    struct Lookup {
        std::map<QUrl, std::shared_ptr<MediaAsset>> assets;
        int remaining = 0;
    };
    auto lookup = std::make_shared<Lookup>();
    // A file used by several segments is inserted once: three segments cut from two files make two
    // lookups.
    for (const auto& segment : composition.segments())
        lookup->assets.emplace(segment.sourceUrl, nullptr);
    // The full count is set before the first request starts, so an early answer cannot bring it to
    // zero while others are still to be asked for.
    lookup->remaining = static_cast<int>(lookup->assets.size());
    m_compositionCanvasPending = true;
    const quint64 generation = m_playerLoadGeneration;
    QPointer<MainWindowController> weakSelf(this);
    for (auto& [sourceURL, slot] : lookup->assets) {
        const QUrl source = sourceURL;
        MediaAsset::load(
            MediaLocation::localFile(source),
            [weakSelf, lookup, source, composition, generation](const std::shared_ptr<MediaAsset>& asset) {
                lookup->assets[source] = asset;
                // A null or failed asset counts as an answer too, so one unreadable source does
                // not hold up the rest. Only the last answer goes on to applyRefinedCanvas.
                if (--lookup->remaining > 0 || !weakSelf)
                    return;
                weakSelf->applyRefinedCanvas(composition, generation, [lookup](const auto& segment) {
                    const auto found = lookup->assets.find(segment.sourceUrl);
                    if (found == lookup->assets.end() || !found->second ||
                        found->second->status() != MediaAsset::Status::Loaded)
                        return std::optional<Platform::Media::MediaTrack>();
                    return found->second->firstVideoTrack();
                });
            },
            probeTimeoutMs);
    }
}

void MainWindowController::applyRefinedCanvas(const Composition& composition, quint64 generation,
                                              const ContinuousVideoComposition::TrackLookup& lookup) {
    // The pending flag is left alone here, because by now it belongs to the newer load.
    if (generation != m_playerLoadGeneration)
        return; // the player has been loaded again since
    m_compositionCanvasPending = false;
    if (!m_playerView || !m_playerView->isCompositionLoaded() || !m_playerView->currentVideoURL())
        return;
    std::optional<Composition> fitted = ContinuousVideoComposition::make(composition, lookup);
    if (!fitted)
        return; // every source has the same size and orientation
    // Play state, time, duration and pending seek are read before loadVideo replaces what is in
    // the player.
    const bool wasPlaying = m_playerView->playerState.isPlaying;
    const MediaTime time = m_playerView->player() ? m_playerView->player()->currentTime() : MediaTime::zero();
    const MediaTime duration = m_playerView->playerState.duration;
    const std::optional<MediaTime> pendingSeek = m_playerView->pendingReadySeek;
    // A seek still waiting for the player wins over the current time: with a seek to 90 pending
    // and the player at 0, the reload starts at 90. The call goes straight to the player view, not
    // through loadPlayer, so it does not start another refinement.
    m_playerView->loadVideo(*m_playerView->currentVideoURL(), std::move(fitted), wasPlaying,
                            pendingSeek ? pendingSeek : std::optional<MediaTime>(time));
    if (duration.isNumeric() && duration > MediaTime::zero())
        m_playerView->playerState.duration = duration;
}

// Takes back a new project's video that could not be played. It acts only while the trial is open
// and its video is the one shown, so a failure after a successful measurement, which closes the
// trial, leaves the project as it is.
void MainWindowController::abandonFailedVideoLoad() {
    if (!m_tentativeVideoLoad || !currentVideoURL ||
        keyOf(*currentVideoURL) != keyOf(m_tentativeVideoLoad->url))
        return;
    // Taken out and cleared in one step, so a second failure report finds no trial and returns
    // above.
    const TentativeVideoLoad load = *std::exchange(m_tentativeVideoLoad, std::nullopt);
    currentVideoURL.reset();
    ProjectDocument* doc = currentDocument();
    if (!doc || !doc->videoURL || keyOf(*doc->videoURL) != keyOf(load.url))
        return;
    doc->videoURL.reset();
    doc->videoBookmarks.erase(keyOf(load.url));
    // A document that had edits before the load stays edited and announces the change; one that
    // had none goes back to unedited, as adopting the video was its only change here.
    if (load.documentWasEdited)
        doc->notifyDataChanged();
    else
        doc->updateChangeCount(Platform::Document::ChangeKind::cleared);
}
