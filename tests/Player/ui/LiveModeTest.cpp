// Live mode of the player view, driven by fake providers: pinning and review, the magnet back to
// live, explicit scrub holds, the badge tap, the live tick and the recording time of a live tag.
#include "Platform/Media/Player.h"
#include "Platform/Media/PreviewSurface.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ui/PlayerView.h"
#include "Player/ui/LiveBadges.h"
#include "Player/ui/PlayerUiSupport.h"
#include "Player/ui/VideoPlayerView.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Platform::MediaTime;

namespace {

MediaTime at(double seconds) {
    return MediaTime::fromSeconds(seconds);
}

// A view in live mode whose edge, delay, drift and link the test sets at will.
struct LiveFixture {
    VideoPlayerView view;
    double edge = 30.0;
    double delay = 0.0;
    double drift = 0.0;
    LinkStatus link;
    int repinned = 0;
    int goLive = 0;
    std::vector<bool> pinStates;
    std::vector<MediaTime> observed;

    LiveFixture() {
        view.resize(800, 500);
        view.show();
        view.addTimeUpdateObserver([this](MediaTime time) { observed.push_back(time); });
        enter();
    }
    void enter(LivePreview preview = {}) {
        view.enterLiveMode(
            std::move(preview), [this] { return edge; }, [this] { return delay; }, [this] { return link; });
        view.pictureDriftProvider = [this] { return drift; };
        view.onRepinnedToLive = [this] { ++repinned; };
        view.onGoLiveRequested = [this] { ++goLive; };
        view.onLivePinStateChanged = [this](bool pinned) { pinStates.push_back(pinned); };
    }
    void review() {
        ASSERT_TRUE(view.unpinForDVR(std::nullopt));
        repinned = 0;
        pinStates.clear();
    }
};

} // namespace

// Seeks while reviewing return to live from 2.0 s before the edge on; a seek while pinned that lands
// further back leaves for review. Every seek entry asks the same checks.
TEST(LiveMode, TheMagnetReturnsToLiveFromTwoSecondsBeforeTheEdge) {
    struct Case {
        const char* name;
        bool startPinned;
        double target;
        bool pinnedAfter;
        int repinned;
    };
    const Case cases[] = {
        {"review, at edge - 2.0", false, 28.0, true, 1}, {"review, at edge - 2.01", false, 27.99, false, 0},
        {"review, past the edge", false, 45.0, true, 1}, {"pinned, at edge - 2.01", true, 27.99, false, 0},
        {"pinned, near the edge", true, 29.5, true, 0},
    };
    using Entry = std::function<void(VideoPlayerView&, MediaTime)>;
    const std::pair<const char*, Entry> entries[] = {
        {"seekToTime", [](VideoPlayerView& v, MediaTime t) { v.seekToTime(t, true, std::nullopt); }},
        {"scrubSeek", [](VideoPlayerView& v, MediaTime t) { v.scrubSeek(t, MediaTime::zero()); }},
        {"seekBackwardGated",
         [](VideoPlayerView& v, MediaTime t) { v.seekBackwardGated(t, MediaTime::zero()); }},
    };
    for (const auto& [entryName, entry] : entries) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(entryName) + ": " + c.name);
            LiveFixture live;
            if (!c.startPinned)
                live.review();
            entry(live.view, at(c.target));
            EXPECT_EQ(live.view.isPinnedToLiveEdge, c.pinnedAfter);
            EXPECT_EQ(live.repinned, c.repinned);
            ASSERT_TRUE(live.view.liveBadge());
            EXPECT_EQ(live.view.liveBadge()->labelText(), c.pinnedAfter ? "LIVE" : "GO LIVE");
            EXPECT_EQ(live.view.liveBadge()->isFlashing(), c.repinned > 0) << "a return to live flashes";
        }
    }
}

// The window's own seek flashes the badge and tells the owner even when the view is already live.
TEST(LiveMode, TheWindowsSeekNearTheEdgeFlashesWhilePinned) {
    LiveFixture live;
    EXPECT_TRUE(live.view.consumeLiveMagnet(at(29.0), true));
    EXPECT_TRUE(live.view.isPinnedToLiveEdge);
    EXPECT_EQ(live.repinned, 1);
    EXPECT_TRUE(live.view.liveBadge()->isFlashing());
    EXPECT_TRUE(live.pinStates.empty()) << "already pinned: no pin change";
}

// A slider drag or timeline scrub (an explicit hold): while pinned everything is swallowed; while
// reviewing a target near the edge is parked and applied when the hold ends, unless the edge moved on.
TEST(LiveMode, ExplicitHoldsParkTargetsUntilTheHoldEnds) {
    {
        SCOPED_TRACE("pinned");
        LiveFixture live;
        live.view.beginExplicitScrubHold();
        for (double target : {1.0, 29.5})
            live.view.scrubSeek(at(target), MediaTime::zero());
        EXPECT_TRUE(live.view.isPinnedToLiveEdge) << "swallowed, near the edge or far from it";
        live.view.endExplicitScrubHold();
        EXPECT_TRUE(live.view.isPinnedToLiveEdge);
        EXPECT_EQ(live.repinned, 0) << "the end of the hold changes nothing";
    }
    struct Case {
        const char* name;
        std::vector<double> targets;
        double edgeAtEnd;
        bool pinnedAfter;
    };
    for (const Case& c : {
             Case{"parked and applied", {20.0, 29.0}, 30.0, true},
             Case{"parked, then dragged back", {29.0, 20.0}, 30.0, false},
             Case{"parked, edge moved on", {28.5}, 40.0, false},
         }) {
        SCOPED_TRACE(c.name);
        LiveFixture live;
        live.review();
        live.view.beginExplicitScrubHold();
        for (double target : c.targets)
            live.view.scrubSeek(at(target), MediaTime::zero());
        EXPECT_FALSE(live.view.isPinnedToLiveEdge) << "nothing returns to live during the drag";
        EXPECT_EQ(live.view.lastHeldSeekTarget, at(c.targets.back()));
        live.edge = c.edgeAtEnd;
        live.view.endExplicitScrubHold();
        EXPECT_EQ(live.view.isPinnedToLiveEdge, c.pinnedAfter);
        EXPECT_EQ(live.repinned, c.pinnedAfter ? 1 : 0);
        EXPECT_FALSE(live.view.pendingMagnetTarget);
        EXPECT_FALSE(live.view.lastHeldSeekTarget);
        EXPECT_FALSE(live.view.explicitScrubHold);
    }
}

// A click on the LIVE badge brings a lagging picture up to the edge from 1.5 s of drift on; below
// that, or while reviewing, it returns to live.
TEST(LiveMode, BadgeTapAsksForTheEdgeOnlyFromOnePointFiveSecondsOfDrift) {
    struct Case {
        const char* name;
        bool pinned;
        double drift;
        int goLive;
        int repinned;
        bool pinnedAfter;
    };
    for (const Case& c : {
             Case{"pinned, drift 1.49", true, 1.49, 0, 1, true},
             Case{"pinned, drift 1.5", true, 1.5, 1, 0, true},
             Case{"reviewing, drift 5", false, 5.0, 0, 1, true},
         }) {
        SCOPED_TRACE(c.name);
        LiveFixture live;
        if (!c.pinned)
            live.review();
        live.drift = c.drift;
        QTest::mouseClick(live.view.liveBadge(), Qt::LeftButton);
        EXPECT_EQ(live.goLive, c.goLive);
        EXPECT_EQ(live.repinned, c.repinned);
        EXPECT_EQ(live.view.isPinnedToLiveEdge, c.pinnedAfter);
        EXPECT_TRUE(live.view.liveBadge()->isFlashing());
    }
}

// The live tick: the duration follows the edge once something is written, the pinned view's time
// follows it and reaches the time observers, and the badges show the edge, the drift and the link.
TEST(LiveMode, TheTickFollowsTheEdgeAndFeedsTheBadges) {
    LiveFixture live;
    live.edge = 0;
    live.view.liveTick();
    EXPECT_FALSE(live.view.playerState.duration.isNumeric() &&
                 live.view.playerState.duration > MediaTime::zero())
        << "nothing written yet: no duration";
    EXPECT_EQ(live.view.liveBadge()->timeText(), "0:00");

    live.edge = 75.5;
    live.drift = 3.2;
    live.link = LinkStatus::warning({"Slow link", "2 segments late"});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !live.observed.empty() && live.observed.back() == at(75.5); }, 2000))
        << "the 0.25 s timer runs the tick";
    EXPECT_EQ(live.view.playerState.duration, at(75.5));
    EXPECT_EQ(live.view.playerState.currentTime, at(75.5));
    ASSERT_TRUE(live.view.duration());
    EXPECT_DOUBLE_EQ(live.view.duration()->seconds(), 75.5);
    EXPECT_EQ(live.view.liveBadge()->timeText(), "1:15");
    EXPECT_EQ(live.view.liveBadge()->labelText(), "BEHIND 3s");
    EXPECT_EQ(live.view.slowLinkBadge()->shown(), live.link);
    EXPECT_TRUE(live.view.slowLinkBadge()->isVisible());

    live.review();
    live.observed.clear();
    live.edge = 80.0;
    live.view.liveTick();
    EXPECT_TRUE(live.observed.empty()) << "while reviewing the player's own time drives the observers";
    EXPECT_EQ(live.view.playerState.duration, at(80.0));
}

// A provider that returns a non-finite edge, delay or drift reads as 0 everywhere: no duration, the
// badge at 0:00, the magnet off, tags at 0 and no BEHIND.
TEST(LiveMode, NonFiniteReadingsCountAsZero) {
    for (double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        LiveFixture live;
        live.edge = bad;
        live.drift = bad;
        live.view.liveTick();
        EXPECT_EQ(live.view.liveBadge()->timeText(), "0:00");
        EXPECT_EQ(live.view.liveBadge()->labelText(), "LIVE");
        ASSERT_TRUE(live.view.duration());
        EXPECT_EQ(live.view.duration()->seconds(), 0.0);
        EXPECT_EQ(live.view.liveEdgeSeconds(), 0.0);
        EXPECT_EQ(live.view.liveTagTime(), MediaTime::zero());
        live.review();
        EXPECT_FALSE(live.view.consumeLiveMagnet(at(1e9))) << "the magnet is off";
        EXPECT_FALSE(live.view.isPinnedToLiveEdge);

        live.edge = 10.0;
        live.delay = bad;
        live.view.repinToLiveEdge(false);
        EXPECT_EQ(live.view.liveTagTime(), at(10.0)) << "a non-finite delay is no delay";
    }
}

// The recording time a tag gets, and the audit line the capture's log keeps for it.
TEST(LiveMode, LiveTagTimeAndItsAudit) {
    struct Case {
        const char* name;
        double edge;
        double delay;
        bool pinned;
        bool playlist;
        double tagSeconds;
        QString audit;
    };
    for (const Case& c : {
             Case{"pinned, delay below the edge", 30.0, 1.5, true, false, 28.5,
                  "pinned edge=30.000 delay=1.500 \u2192 t=28.500"},
             Case{"pinned, delay beyond the edge", 10.0, 12.0, true, false, 0.0,
                  "pinned edge=10.000 delay=12.000 \u2192 t=0.000"},
             Case{"review on snapshots", 30.0, 1.5, false, false, 0.0,
                  "review UNCORRECTED (hlsEngine=no) player=0.000 \u2192 t=0.000"},
             Case{"review on the playlist, no offset", 30.0, 1.5, false, true, 28.5,
                  "review NO OFFSET (hlsEngine=yes) player=0.000 edge=30.000 delay=1.500 \u2192 t=28.500"},
         }) {
        SCOPED_TRACE(c.name);
        LiveFixture live;
        live.edge = c.edge;
        live.delay = c.delay;
        if (!c.pinned)
            live.review();
        live.view.isLiveHLSEngineActive = c.playlist;
        EXPECT_EQ(live.view.liveTagTime(), at(c.tagSeconds));
        EXPECT_EQ(live.view.liveTagTimeAudit(), c.audit);
    }
    VideoPlayerView plain;
    EXPECT_FALSE(plain.liveTagTimeAudit()) << "no audit outside live mode";
}

// Entering twice leaves one timer and one pair of badges; leaving removes everything live mode made
// and says so, and the view no longer answers to live checks.
TEST(LiveMode, EnteringTwiceAndLeavingLeaveNothingBehind) {
    auto& center = Platform::NotificationCenter::defaultCenter();
    LiveFixture live;
    int stateChanges = 0;
    Platform::ObserverToken token(center,
                                  center.addObserver(VideoPlayerView::kPlaybackStateChanged, &live.view,
                                                     [&](const Platform::Notification&) { ++stateChanges; }));
    const auto surface = std::make_shared<Platform::Media::PreviewSurface>();
    live.enter(LivePreview{surface, nullptr});
    // The preview is a layer of the one picture view, not a widget of its own.
    Platform::Media::PlayerView* picture = live.view.playerLayer();
    ASSERT_TRUE(picture) << "made for the preview, with no video loaded";
    EXPECT_EQ(live.view.findChildren<Platform::Media::PlayerView*>().size(), 1);
    const auto previewOpacity = [&]() -> std::optional<double> {
        for (const auto& layer : picture->layers())
            if (layer.surface == surface)
                return layer.opacity;
        return std::nullopt;
    };
    EXPECT_EQ(live.view.findChildren<LiveBadgeView*>().size(), 1);
    EXPECT_EQ(live.view.findChildren<SlowLinkBadgeView*>().size(), 1);
    EXPECT_EQ(live.view.findChildren<QTimer*>(QStringLiteral("liveTick")).size(), 1);
    EXPECT_EQ(picture->geometry(), live.view.calculateScaledVideoBounds().toAlignedRect());
    EXPECT_EQ(previewOpacity(), 1.0) << "pinned: the preview covers the picture";
    live.review();
    EXPECT_EQ(previewOpacity(), 0.0) << "reviewing: the player's picture shows";

    stateChanges = 0;
    live.view.exitLiveMode();
    EXPECT_GE(stateChanges, 1);
    EXPECT_FALSE(live.view.isLiveMode());
    EXPECT_FALSE(live.view.isPinnedToLiveEdge);
    EXPECT_TRUE(live.view.findChildren<LiveBadgeView*>().isEmpty());
    EXPECT_TRUE(live.view.findChildren<SlowLinkBadgeView*>().isEmpty());
    EXPECT_TRUE(live.view.findChildren<QTimer*>(QStringLiteral("liveTick")).isEmpty());
    EXPECT_FALSE(previewOpacity()) << "the preview goes with live mode";
    EXPECT_FALSE(surface->onFrameChanged) << "and no longer asks the view to paint";
    EXPECT_FALSE(live.view.consumeLiveMagnet(at(29.5)));
    EXPECT_FALSE(live.view.unpinForDVR(at(5.0)));
    live.view.exitLiveMode(); // harmless outside live mode
}

// The source's own player belongs to the source: the view holds it weakly, so a source that goes
// with its player leaves no layer behind, whatever refreshes the picture next. The capture withdraws
// the picture of a source that stalls or is replaced: pinned, the view then shows no stale picture,
// neither the source's nor the recording's, until the next source's picture takes its place.
TEST(LiveMode, TheSourcesPictureIsHeldWeaklyWithdrawnAndReplaced) {
    LiveFixture live;
    live.view.loadVideo(PlayerTest::movie());
    ASSERT_TRUE(PlayerTest::waitUntilReady(live.view));
    auto opacityOf = [&](LiveLayer::Role role) -> std::optional<double> {
        for (const LiveLayer& layer : live.view.liveLayers())
            if (layer.role == role)
                return layer.opacity;
        return std::nullopt;
    };
    auto* stream = new Platform::Media::Player;
    live.enter(LivePreview{nullptr, stream});
    Platform::Media::PlayerView* picture = live.view.playerLayer();
    ASSERT_TRUE(picture);
    auto painted = [&](const void* player) {
        return std::any_of(picture->layers().begin(), picture->layers().end(), [&](const auto& layer) {
            return static_cast<const void*>(layer.player) == player;
        });
    };
    EXPECT_TRUE(painted(stream));

    // The source goes with its player; a review after it refreshes the layers.
    const void* gone = stream;
    delete stream;
    live.review();
    live.view.repinToLiveEdge(false);
    live.view.liveTick();
    EXPECT_FALSE(painted(gone));
    EXPECT_FALSE(opacityOf(LiveLayer::Role::Preview)) << "no picture of a source that is gone";

    // Withdrawn while pinned: black, the recording's picture hidden too; reviewing shows it.
    const auto camera = std::make_shared<Platform::Media::PreviewSurface>();
    live.view.replaceLivePreview(LivePreview{camera, nullptr});
    EXPECT_EQ(opacityOf(LiveLayer::Role::Preview), 1.0);
    EXPECT_EQ(opacityOf(LiveLayer::Role::Review), 1.0);
    live.view.replaceLivePreview({});
    EXPECT_TRUE(live.view.isLivePreviewWithdrawn());
    EXPECT_FALSE(opacityOf(LiveLayer::Role::Preview));
    EXPECT_EQ(opacityOf(LiveLayer::Role::Review), 0.0);
    EXPECT_TRUE(live.view.isPinnedToLiveEdge) << "the pin is left as it was";
    live.review();
    EXPECT_EQ(opacityOf(LiveLayer::Role::Review), 1.0);
    live.view.repinToLiveEdge(false);
    EXPECT_EQ(opacityOf(LiveLayer::Role::Review), 0.0);

    // The next source's picture covers it again; a replace outside live mode does nothing.
    const auto rebuilt = std::make_shared<Platform::Media::PreviewSurface>();
    live.view.replaceLivePreview(LivePreview{rebuilt, nullptr});
    EXPECT_FALSE(live.view.isLivePreviewWithdrawn());
    EXPECT_EQ(opacityOf(LiveLayer::Role::Preview), 1.0);
    EXPECT_EQ(opacityOf(LiveLayer::Role::Review), 1.0);
    live.view.exitLiveMode();
    live.view.replaceLivePreview(LivePreview{camera, nullptr});
    EXPECT_TRUE(live.view.livePreview().isEmpty());
}
