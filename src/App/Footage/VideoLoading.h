#pragma once

#include "Document/ProjectDocument.h"
#include "Platform/Media/Composition.h"
#include "Platform/MediaTime.h"
#include "Player/ContinuousVideoComposition.h"
#include "Shared/SourceGroup.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class MainWindowContext;

namespace Platform::Media {
class MediaAsset;
}

// The video the window shows and how its player holds it: one file, or the project's sources laid
// end to end as one composition (VideoLoadingContinuous.cpp). Loading a video brings the overlays,
// the timeline, the tag window and the control bar along; once its duration is read the timeline,
// the time display and the project's stored duration are finished. The window follows videos that
// changed place while the project is open. Owns the shown video, the player's load generation, the
// latest measurement of each video's length, the canvas refinement in flight and the video a new
// project took tentatively. Main thread only; every deferred answer holds the feature weakly.
class VideoLoading : public QObject {
    Q_OBJECT
public:
    explicit VideoLoading(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // The stack side and the stop frames get ready for `url` before the player loads it (a new
    // project shows the stack's empty state; a window without a stack store gets one).
    std::function<void(const QUrl& url, bool isNewProject)> onVideoLoadStarting;
    // The window's committed seek of its player.
    std::function<void(Platform::MediaTime time)> onSeekPlayer;
    // On a later turn after every load: at most once per window, the offer to locate missing videos.
    std::function<void()> onPromptMissingSources;
    // Measures the document's sources whose stored length is not positive and stores what it measured.
    std::function<void(ProjectDocument& doc)> onHealZeroDurationSources;
    // A loaded video was read: the window says once why it will not play or has no sound.
    std::function<void(const QUrl& url, const Platform::Media::MediaAsset& asset)> onVideoRead;
    // The shown video's duration is known: the files that came with it are imported now.
    std::function<void()> onShownVideoDurationKnown;
    // Fills the timeline's rows from the tag window when the setting asks for it. Unset: nothing.
    std::function<void()> applyPrepopulateIfEnabled;
    // Reads a video's length off the main thread and answers on it. Unset (the program): MediaAsset's
    // load; tests set it to answer in an order of their own.
    std::function<void(const QUrl& url,
                       std::function<void(const std::shared_ptr<Platform::Media::MediaAsset>&)> answer)>
        durationReader;

    // --- the shown video ---------------------------------------------------------------------------------
    // The video the window shows as its own (not a clip's file a stack item loaded); none before the
    // first load and after Close Video.
    const std::optional<QUrl>& currentVideoURL() const { return m_currentVideoURL; }
    void setCurrentVideoURL(const std::optional<QUrl>& url) { m_currentVideoURL = url; }
    // Whether the stack editor is in edit mode (outside it the control bar moves on to the next
    // source at a boundary); unset, it is not.
    std::function<bool()> stackEditModeProvider;

    // The one way footage enters the window. `isNewProject`: the footage was just chosen or captured
    // for this window (the document takes it as its video when it has none).
    void loadVideoFile(const QUrl& url, bool isNewProject);
    // Loads the player; a composition is loaded again on one canvas once its sources' sizes are read.
    void loadPlayer(const QUrl& url, std::optional<Platform::Media::Composition> composition, bool resume,
                    std::optional<Platform::MediaTime> seekTo);
    // Where the video at `url` lies on the project's continuous timeline (the player's offset and
    // total).
    void applyTimelineContext(const QUrl& url, ProjectDocument* doc);
    // The drawings and the tag overlay follow `url`.
    void showVideoInOverlays(const QUrl& url);

    // --- the sources as one timeline (VideoLoadingContinuous.cpp) ------------------------------------------
    // The sources laid end to end at their stored places, each cut to its stored length; none with
    // fewer than two sources placed. Opens no file (the player item loads them).
    std::optional<Platform::Media::Composition> buildContinuousComposition(ProjectDocument& doc);
    // Reloads the player from the current source group, keeping play state and position (converted
    // between the file's and the whole timeline's time when the mode changes).
    void rebuildContinuousComposition();
    // The multi-source timeline's global seek; false when the project plays one file (the plain
    // player seek applies then).
    bool seekToGlobalContinuous(double globalSeconds);
    // A quick preview while the control bar's slider is dragged.
    void previewGlobalScrub(double globalSeconds);
    // Shows the loaded source's place on the whole timeline; true when there is a timeline total.
    bool seedContinuousTimerIfNeeded();
    // True from a composition's load until the sizes of its sources have been read and, when they
    // differ, the composition has been loaded again on one canvas that fits them all.
    bool isCompositionCanvasPending() const { return m_compositionCanvasPending; }

    // --- videos that moved (into the package, or located again) ---------------------------------------
    void updateEmbeddedVideoURL(const QUrl& url);
    void applyEmbeddedSourceRemapsLive(const std::vector<ProjectDocument::SourceRemap>& remaps,
                                       const SourceGroup& sourceGroup);

private:
    // The video a new project took on its opening, until its length is read (then it stays).
    struct TentativeVideoLoad {
        QUrl url;
        bool documentWasEdited = false;
    };

    // A file URL rebuilt from its absolute path (a query or fragment goes); other URLs stay.
    static QUrl normalizedURL(const QUrl& url);
    static double sourceTotal(const SourceGroup& group);
    // A positive duration as a media time, none otherwise.
    static std::optional<Platform::MediaTime> positiveTime(double seconds);
    // Negative and not-a-number times count as 0.
    static double nonNegative(double seconds);
    static bool samePath(const QUrl& a, const QUrl& b);

    // `measurement`: the load's number among this window's measurements (m_latestMeasurement).
    void videoDurationLoaded(const QUrl& loadedURL, const std::shared_ptr<Platform::Media::MediaAsset>& asset,
                             bool compositionLoaded, quint64 measurement);
    // The player failed for good on the video this window's document had just taken as its own:
    // the document and the window give it back, so a failed open leaves them as they were.
    void abandonFailedVideoLoad();
    void refineCompositionCanvas(const Platform::Media::Composition& composition);
    void applyRefinedCanvas(const Platform::Media::Composition& composition, quint64 generation,
                            const ContinuousVideoComposition::TrackLookup& lookup);
    void advanceToNextSourceIfNeeded();
    void switchToSource(const QUrl& url, std::optional<Platform::MediaTime> seekTo,
                        Platform::MediaTime tolerance, bool resume);
    void seekPlayer(Platform::MediaTime time);
    // The overlays follow a video that changed place without a reload.
    void repointShownVideo(const QUrl& url);
    std::function<std::optional<QUrl>(const QString&)> sourceResolver();

    MainWindowContext& m_context;
    std::optional<QUrl> m_currentVideoURL;
    quint64 m_playerLoadGeneration = 0; // one more for every load of the player by the window
    // The number of the latest measurement of each video's length, by its key: an answer to an earlier
    // one is of the file as it was then (a recording that still grew) and is not taken.
    std::map<QString, quint64> m_latestMeasurement;
    quint64 m_measurements = 0;
    bool m_compositionCanvasPending = false;
    std::optional<TentativeVideoLoad> m_tentativeVideoLoad;
};
