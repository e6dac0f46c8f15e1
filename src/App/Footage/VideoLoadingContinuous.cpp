// A project of several videos as one timeline: one composition of all sources, or (when fewer than
// two sources can be placed) one file at a time with the window mapping global times to a source.
#include "App/Footage/VideoLoading.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "Platform/Log.h"
#include "Platform/Media/Player.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/ProjectPackageSupport.h"

#include <algorithm>

using Platform::MediaTime;
using Platform::MediaTimeRange;
using Platform::Media::Composition;
using Platform::Media::CompositionSegment;
using ProjectPackageSupport::keyOf;

// Fails with none both for a group of fewer than two entries and when fewer than two of them end
// up with a segment; callers then play one file at a time. With stored lengths 10, 5 and 8 s and
// no file for the second source, the segments start at 0 and 15 s, and 10 to 15 s stays empty.
std::optional<Composition> VideoLoading::buildContinuousComposition(ProjectDocument& doc) {
    const QString logPrefix = QStringLiteral("[MultiSource]");
    const std::vector<SourceGroup::Entry>& entries = doc.sourceGroup.entries;
    if (entries.size() < 2)
        return std::nullopt;
    // Each source sits at the sum of the stored durations before it and is cut to its own stored
    // length, so one that is missing leaves an empty stretch and the later ones keep their places.
    Composition composition;
    MediaTime cursor = MediaTime::zero();
    int inserted = 0;
    for (const SourceGroup::Entry& entry : entries) {
        const MediaTime start = cursor;
        const MediaTime length = MediaTime::fromSeconds(std::max(entry.duration, 0.0));
        // The cursor moves before the file is looked up, which is what keeps the gap of a missing
        // source. A length that is not numeric is left out of the sum, since each later start is
        // derived from it.
        if (length.isNumeric())
            cursor = cursor + length;
        const std::optional<QUrl> file = doc.resolvedURL(entry.sourceKey);
        if (!file) {
            Platform::Log::info(
                logPrefix,
                QStringLiteral("composition: unresolved source %1").arg(entry.sourceKey.right(24)));
            continue;
        }
        if (!length.isNumeric() || !(length > MediaTime::zero()))
            continue; // no place on the timeline until its length is measured
        CompositionSegment segment;
        segment.sourceUrl = *file;
        segment.sourceRange = MediaTimeRange{MediaTime::zero(), length};
        segment.destinationStart = start;
        composition.addSegment(std::move(segment));
        ++inserted;
    }
    // Sources skipped for want of a measured length count here too, not just the unresolved ones.
    if (inserted < static_cast<int>(entries.size())) {
        Platform::Log::info(
            logPrefix, QStringLiteral("composition INCOMPLETE: %1 of %2 sources inserted \u2014 playback "
                                      "will not span the whole timeline (timer still shows total %3s). "
                                      "Check unresolved sources above.")
                           .arg(inserted)
                           .arg(entries.size())
                           .arg(sourceTotal(doc.sourceGroup), 0, 'f', 2));
    }
    if (inserted < 2)
        return std::nullopt;
    return composition;
}

// The player's state and position are read first, because the load further down replaces what they
// describe. Nothing changes when the group's first source has no file: that file is both the one a
// composition is loaded under and the fallback when the position maps to no source.
void VideoLoading::rebuildContinuousComposition() {
    ProjectDocument* doc = m_context.currentDocument();
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (!doc || doc->sourceGroup.isEmpty() || !playerView)
        return;
    const SourceGroup& group = doc->sourceGroup;
    const std::optional<QUrl> first = doc->resolvedURL(group.entries.front().sourceKey);
    if (!first)
        return;
    const bool wasPlaying = playerView->playerState.isPlaying;
    const MediaTime playerTime =
        playerView->player() ? playerView->player()->currentTime() : MediaTime::zero();
    const double local = playerTime.isNumeric() ? playerTime.seconds() : 0.0;

    // Where the player stands on the whole timeline: a composition reports it, a single source adds
    // its place in the group.
    double global = local;
    // With sources of 10, 5 and 8 s, a player 2 s into the third file stands at 15 + 2 = 17 s; a
    // composition at the same place already reports 17. A shown file that is not in the group
    // falls back on the offset the player view holds.
    if (!playerView->isCompositionLoaded()) {
        const std::optional<QUrl>& shown = playerView->currentVideoURL();
        const std::optional<double> offset = shown ? group.cumulativeOffset(keyOf(*shown)) : std::nullopt;
        global = offset ? *offset + local : playerView->cumulativeTimeOffset + local;
    }
    global = nonNegative(global);

    std::optional<Composition> composition;
    if (group.entries.size() >= 2 && sourceTotal(group) > 0)
        composition = buildContinuousComposition(*doc);

    // One file at a time: the file under that time, at its own time.
    QUrl file = *first;
    // A composition is sought in whole-timeline time, so the global value stays as it is. Without
    // one, 17 s in the example becomes the third file at 2 s, and a time that maps to no source,
    // or to one without a file, becomes the first file at 0.
    double seekSeconds = global;
    if (!composition) {
        seekSeconds = 0;
        if (const auto mapped = group.localTime(global)) {
            if (const auto resolved = doc->resolvedURL(mapped->key)) {
                file = *resolved;
                seekSeconds = mapped->local;
            }
        }
    }
    const bool continuous = composition.has_value();
    if (TimelinePane* timeline = m_context.timelinePane()) {
        timeline->setSourceGroup(group);
        // Tells the timeline which clock the player runs on: the whole timeline's for a
        // composition, the single file's otherwise. It has to change together with the mode of the
        // load below.
        timeline->setPlayerReportsGlobalTime(continuous);
        timeline->setCurrentVideoURL(file);
    }
    m_currentVideoURL = file;
    showVideoInOverlays(file);
    loadPlayer(file, std::move(composition), wasPlaying, MediaTime::fromSeconds(seekSeconds));
    // Sets the player view's offset and total, so it must run before the timer is seeded at the
    // end, which reads both.
    applyTimelineContext(file, doc);
    if (const MediaTime total = MediaTime::fromSeconds(sourceTotal(group));
        total.isNumeric() && total > MediaTime::zero()) {
        // The duration shown is that of the whole group, even when the player holds just one of
        // its files.
        playerView->playerState.duration = total;
        // A timeline that still waits for its length waited on the player just replaced (a first save
        // moved the videos into the package before that player knew its length): it takes it now.
        TimelinePane* timeline = m_context.timelinePane();
        if (timeline && !(timeline->timelineSources().duration > 0))
            timeline->loadVideo(file, total);
    }
    seedContinuousTimerIfNeeded();
}

// Replaces the player's file in one-file mode; `seekTo` is in the new file's own time, and none
// asks for no particular position. The callers have checked that there is a player view.
void VideoLoading::switchToSource(const QUrl& url, std::optional<MediaTime> seekTo, MediaTime tolerance,
                                  bool resume) {
    VideoPlayerView* playerView = m_context.videoPlayerView();
    m_currentVideoURL = url;
    playerView->cancelGatedBackwardSeek();
    applyTimelineContext(url, m_context.currentDocument());
    showVideoInOverlays(url);
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->setCurrentVideoURL(url);
    // This swap bypasses loadPlayer, so it is counted as a load here, and a single file has no
    // canvas to wait for.
    ++m_playerLoadGeneration;
    m_compositionCanvasPending = false;
    playerView->swapSource(url, seekTo, tolerance, resume);
}

bool VideoLoading::seekToGlobalContinuous(double globalSeconds) {
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (!playerView)
        return false;
    if (playerView->isCompositionLoaded()) {
        seekPlayer(MediaTime::fromSeconds(nonNegative(globalSeconds)));
        return true;
    }
    ProjectDocument* doc = m_context.currentDocument();
    // Written as a negated comparison so that a total that is not a number is turned down as well
    // as zero.
    if (!(playerView->timelineTotalSeconds > 0) || !doc || doc->sourceGroup.entries.size() < 2)
        return false;
    const SourceGroup& group = doc->sourceGroup;
    const std::optional<SourceGroup::LocalTime> mapped = group.localTime(nonNegative(globalSeconds));
    if (!mapped)
        return false;
    const MediaTime local = MediaTime::fromSeconds(mapped->local);
    // Compared by key, so a seek within the loaded source moves the player without loading the
    // file again.
    if (m_currentVideoURL && keyOf(*m_currentVideoURL) == mapped->key) {
        seekPlayer(local);
    } else if (const std::optional<QUrl> file = doc->resolvedURL(mapped->key)) {
        switchToSource(*file, local, MediaTime::zero(), playerView->playerState.isPlaying);
    } else {
        seekPlayer(local); // within whatever source is loaded
    }
    // The player was given a file-local time, so the ruler is set to the global one here, capped
    // at the end: 30 s on a 23 s timeline shows 23.
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->updateRulerTime(MediaTime::fromSeconds(std::min(globalSeconds, sourceTotal(group))));
    return true;
}

// Unlike the committed seek, this accepts a position near the target in exchange for a quicker
// answer while the slider moves.
void VideoLoading::previewGlobalScrub(double globalSeconds) {
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (!playerView)
        return;
    TimelinePane* timeline = m_context.timelinePane();
    if (playerView->isCompositionLoaded()) {
        double target = nonNegative(globalSeconds);
        // The target is capped only once the player knows a positive duration; until then it is
        // passed on as it is.
        if (const auto duration = playerView->duration();
            duration && duration->isNumeric() && duration->seconds() > 0)
            target = std::min(target, duration->seconds());
        const MediaTime time = MediaTime::fromSeconds(target);
        playerView->scrubSeek(time, MediaTime::fromSeconds(0.08));
        if (timeline)
            timeline->updateRulerTime(time);
        return;
    }
    ProjectDocument* doc = m_context.currentDocument();
    if (!(playerView->timelineTotalSeconds > 0) || !doc || doc->sourceGroup.entries.size() < 2)
        return;
    const std::optional<SourceGroup::LocalTime> mapped = doc->sourceGroup.localTime(globalSeconds);
    if (!mapped)
        return;
    if (timeline)
        timeline->updateRulerTime(MediaTime::fromSeconds(globalSeconds));
    const MediaTime local = MediaTime::fromSeconds(mapped->local);
    if (m_currentVideoURL && keyOf(*m_currentVideoURL) == mapped->key) {
        if (Platform::Media::Player* player = playerView->player()) {
            // Lets the player settle within 0.15 s on either side, so a target of 2 s may land
            // anywhere from 1.85 to 2.15.
            const MediaTime tolerance = MediaTime::fromSeconds(0.15);
            player->seek(local, tolerance, tolerance);
        }
        return;
    }
    // Dragging across a boundary loads the other file without resuming playback. If that source
    // has no file, the ruler has moved but the player keeps what it had.
    if (const std::optional<QUrl> file = doc->resolvedURL(mapped->key))
        switchToSource(*file, local, MediaTime::fromSeconds(0.5), false);
}

void VideoLoading::advanceToNextSourceIfNeeded() {
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (!playerView || playerView->isCompositionLoaded())
        return; // a composition plays through its seams by itself
    ProjectDocument* doc = m_context.currentDocument();
    const std::optional<QUrl>& shown = playerView->currentVideoURL();
    if (!doc || doc->sourceGroup.entries.size() < 2 || !shown)
        return;
    const SourceGroup& group = doc->sourceGroup;
    // A shown video that is not in the group leads on to the first source.
    size_t next = 0;
    if (const std::optional<size_t> index = group.index(keyOf(*shown))) {
        if (*index + 1 >= group.entries.size())
            return; // the last source ends the timeline
        next = *index + 1;
    }
    // When the next source has no file nothing is switched; the sources after it are not tried.
    if (const std::optional<QUrl> file = doc->resolvedURL(group.entries[next].sourceKey))
        switchToSource(*file, std::nullopt, MediaTime::zero(), true);
}

// Shows where the loaded source begins, not the position inside it: for the third of 10, 5 and 8 s
// that is 15 of 23. The result tells whether there is a total, and is true even without a control
// bar to show it.
bool VideoLoading::seedContinuousTimerIfNeeded() {
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (!playerView || !(playerView->timelineTotalSeconds > 0))
        return false;
    if (CombinedControlBar* controls = m_context.controlPanel())
        controls->updateTimeDisplay(MediaTime::fromSeconds(playerView->cumulativeTimeOffset),
                                    MediaTime::fromSeconds(playerView->timelineTotalSeconds));
    return true;
}
