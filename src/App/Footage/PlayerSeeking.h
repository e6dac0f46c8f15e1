#pragma once

#include "Platform/MediaTime.h"

#include <QObject>

#include <functional>
#include <optional>

class MainWindowContext;

// Every committed seek of the window's player: held to the live edge of a recording first, then an
// exact seek; the control bar and the ruler show the target at once and the timeline resynchronises
// when the seek has finished. Keeps no state of its own. Main thread only; the seek's completion holds
// the feature weakly.
class PlayerSeeking : public QObject {
    Q_OBJECT
public:
    explicit PlayerSeeking(MainWindowContext& context);

    // The live edge of the window's recording in seconds while a live capture records; installed by
    // the window's wiring, none while nothing records.
    std::function<std::optional<double>()> recordingLiveEdgeProvider;

    void seekVideoPlayer(Platform::MediaTime time);
    // The control bar and the timeline show `time` as where the player goes.
    void showSeekTarget(Platform::MediaTime time);

private:
    Platform::MediaTime limitedToLiveEdge(Platform::MediaTime time) const;
    // showSeekTarget for a seek in live mode, the ruler's time included.
    void showLiveSeekTarget(Platform::MediaTime time);

    MainWindowContext& m_context;
};
