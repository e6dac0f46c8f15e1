/*
 * Drives a VideoPlayerView through layout, loading, seeking, volume, errors, drags and the
 * replacement of its player, and checks its public state and callbacks. Readiness, seek
 * completions and time ticks arrive through the event loop, so tests that play media wait for them
 * before they act. Callback reports are collected in local lists, which lets their order and
 * number be compared too. Where only the picture's geometry matters, the natural size is set by
 * hand and no media is loaded.
 */
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Platform/Media/Composition.h"
#include "Platform/NotificationCenter.h"
#include "Player/ui/PlayerUiSupport.h"
#include "Player/ui/VideoPlayerEmptyStateView.h"
#include "support/DragDelivery.h"
#include "support/TestTime.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Platform::MediaTime;

namespace {
using TestSupport::seconds;
} // namespace

// The control band takes the lowest 48 pixels, so a height of 648 leaves 600 for the picture,
// which is centred with its aspect ratio kept. At a width of 1000, 1920 x 1080 becomes 562.5 high,
// and half of the remaining 37.5 gives the top of 18.75. A view 40 high is lower than the band, so
// the picture's height stops at 0 instead of becoming -8. Without a natural size the whole area
// counts as the picture.
TEST(VideoPlayerViewGeometry, PictureFitsAboveTheControlBand) {
    struct Case {
        QSize view;
        std::optional<QSizeF> natural;
        QTransform transform;
        QRectF picture;
    };
    // Maps (x, y) to (1080 - y, x), a quarter turn, so 1920 x 1080 becomes 1080 x 1920. Fitted to
    // a height of 600 it is 337.5 wide, and (1000 - 337.5) / 2 puts its left edge at 331.25.
    const QTransform quarter(0, 1, -1, 0, 1080, 0);
    for (const Case& c : {
             Case{{1000, 648}, QSizeF(1920, 1080), {}, {0, 18.75, 1000, 562.5}},
             Case{{1000, 648}, QSizeF(1920, 1080), quarter, {331.25, 0, 337.5, 600}},
             Case{{1000, 40}, QSizeF(1920, 1080), {}, {0, 0, 1000, 0}},
             Case{{1000, 648}, std::nullopt, {}, {0, 0, 1000, 600}},
         }) {
        VideoPlayerView view;
        view.resize(c.view);
        if (c.natural) {
            view.cachedVideoNaturalSize = c.natural;
            view.cachedVideoTransform = c.transform;
        }
        EXPECT_EQ(view.calculateScaledVideoBounds(), c.picture) << c.view.width() << "x" << c.view.height();
    }
}

// The drawing overlay and the placeholder cover the whole area above the band, including the bars
// around the picture. The overlay's video rectangle is the picture alone, and it is no longer
// provisional once the natural size is known.
TEST(VideoPlayerViewGeometry, OverlaysFollowThePicture) {
    VideoPlayerView view;
    view.resize(1000, 648);
    view.cachedVideoNaturalSize = QSizeF(1920, 1080);
    view.cachedVideoTransform = QTransform();
    view.resolveVideoGeometryIfNeeded();
    EXPECT_EQ(view.annotationOverlay()->geometry(), QRect(0, 0, 1000, 600));
    EXPECT_EQ(view.emptyStateView()->geometry(), QRect(0, 0, 1000, 600));
    EXPECT_EQ(view.annotationOverlay()->videoRect(), QRectF(0, 18.75, 1000, 562.5));
    EXPECT_FALSE(view.annotationOverlay()->isVideoRectProvisional());
}

// Registering a widget again moves it to the end of the list instead of adding a second entry, so
// second, first, second leaves first, second. The hit test prefers the last entry and passes over
// a hidden one. Both widgets cover the tested point, so only order and visibility decide.
TEST(VideoPlayerViewGeometry, LatestRegisteredOverlayIsOfferedClicksFirst) {
    VideoPlayerView view;
    view.resize(400, 300);
    auto* first = new QWidget(&view);
    auto* second = new QWidget(&view);
    first->setGeometry(0, 250, 400, 50);
    second->setGeometry(0, 250, 400, 50);
    view.registerPrioritizedInteractiveOverlay(second);
    view.registerPrioritizedInteractiveOverlay(first);
    view.registerPrioritizedInteractiveOverlay(second);
    ASSERT_EQ(view.prioritizedInteractiveOverlays().size(), 2);
    EXPECT_EQ(view.prioritizedInteractiveOverlays().last(), second);
    EXPECT_EQ(view.hitTest(QPoint(10, 260)), second);
    second->hide();
    EXPECT_EQ(view.hitTest(QPoint(10, 260)), first);
}

// A start time given to loadVideo waits until the item is ready. Observers hear zero from the load
// itself, then the target when the seek is issued, and the target once more when it finishes.
TEST(VideoPlayerView, DeferredSeekRunsOnceWhenReady) {
    VideoPlayerView view;
    view.resize(640, 480);
    std::vector<MediaTime> times;
    view.addTimeUpdateObserver([&](MediaTime t) { times.push_back(t); });
    std::vector<bool> loaded;
    view.onVideoLoaded = [&](bool l) { loaded.push_back(l); };

    view.loadVideo(PlayerTest::movie(), std::nullopt, false, seconds(1.0));
    // Reported before the item is ready, so true means that a load has begun, not that the file
    // can be played.
    EXPECT_EQ(loaded, std::vector<bool>{true});
    EXPECT_TRUE(view.emptyStateView()->isHidden());
    EXPECT_EQ(times, std::vector<MediaTime>{MediaTime::zero()});
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));
    EXPECT_FALSE(view.pendingReadySeek);
    EXPECT_EQ(view.playerState.currentTime, seconds(1.0));
    const auto seekNotices = [&] { return std::count(times.begin(), times.end(), seconds(1.0)); };
    // At least one, because the finished seek may already have reported by the time the readiness
    // wait returns.
    EXPECT_GE(seekNotices(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return seekNotices() == 2; }, 5000)) << "again when the seek finishes";

    // A second ready report does nothing more; paused ticks at the same time are filtered.
    view.applyPendingReadyActions();
    // Leaves time for a repeated seek or a stray tick to show up before the count is read again.
    QTest::qWait(100);
    EXPECT_EQ(seekNotices(), 2);
    EXPECT_FALSE(view.playerState.isPlaying);
    ASSERT_TRUE(view.cachedVideoNaturalSize);
    EXPECT_EQ(*view.cachedVideoNaturalSize, QSizeF(320, 240));
}

// The third argument asks for playback once the item is ready. Such a load carries the current
// rate over, here 2x, and the player runs at it; a load without it goes back to 1x.
TEST(VideoPlayerView, ResumingLoadStartsAtTheRateInUse) {
    VideoPlayerView view;
    int stateChanges = 0;
    auto& center = Platform::NotificationCenter::defaultCenter();
    Platform::ObserverToken token(center,
                                  center.addObserver(VideoPlayerView::kPlaybackStateChanged, &view,
                                                     [&](const Platform::Notification&) { ++stateChanges; }));
    view.playerState.playbackRate = 2.0f;
    view.loadVideo(PlayerTest::movie(), std::nullopt, true);
    EXPECT_EQ(view.playerState.playbackRate, 2.0f) << "a resuming load keeps the rate in use";
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));
    EXPECT_TRUE(view.playerState.isPlaying);
    EXPECT_FALSE(view.resumePlayingWhenReady);
    EXPECT_EQ(view.player()->rate(), 2.0f);
    EXPECT_GE(stateChanges, 1);

    view.loadVideo(PlayerTest::movie());
    EXPECT_EQ(view.playerState.playbackRate, 1.0f) << "a plain load starts at 1x";
}

TEST(VideoPlayerView, TicksWhilePlayingAndThePausedFilter) {
    VideoPlayerView view;
    view.loadVideo(PlayerTest::movie(4.0), std::nullopt, true);
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));
    std::vector<MediaTime> times;
    view.addTimeUpdateObserver([&](MediaTime t) { times.push_back(t); });
    // The periodic observer reaches the callbacks while playing, with a rising time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !times.empty() && times.back() > seconds(0.3); }, 10000));
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_TRUE(view.playerState.duration > MediaTime::zero()) << "the duration cache fills on a tick";

    view.setPlaying(false);
    ASSERT_FALSE(view.playerState.isPlaying);
    // Ticks still under way when playback stops are let through before the list is cleared and the
    // reference time is read. A late one would otherwise mix with the ticks made by hand below.
    QTest::qWait(100);
    times.clear();
    const MediaTime now = view.playerState.currentTime;
    view.handleTimeTick(now + MediaTime(1, 2000)); // within 1 ms while paused: nothing
    EXPECT_TRUE(times.empty());
    view.handleTimeTick(now + MediaTime(3, 1000));
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(view.playerState.currentTime, now + MediaTime(3, 1000));
    // The drawing overlay moves only when it is more than 10 ms away.
    view.handleTimeTick(now + MediaTime(50, 1000));
    EXPECT_EQ(view.annotationOverlay()->currentTime, now + MediaTime(50, 1000));
    // This is only 5 ms from the overlay's 50 ms, so the player's time moves on while the overlay
    // keeps its own.
    view.handleTimeTick(now + MediaTime(55, 1000));
    EXPECT_EQ(view.playerState.currentTime, now + MediaTime(55, 1000));
    EXPECT_EQ(view.annotationOverlay()->currentTime, now + MediaTime(50, 1000));
}

// The same target ends differently by readiness: 50 s is kept while the length is unknown, and
// becomes about 2 s, the movie's length, afterwards. The slider value is a fraction of the length,
// so 0.5 lands near 1 s.
TEST(VideoPlayerView, SeeksClampToTheKnownLengthOnlyOnceItIsKnown) {
    VideoPlayerView view;
    view.loadVideo(PlayerTest::movie());
    // Not ready yet: no length, so a seek is only kept from going below zero.
    view.seekToTime(seconds(50), true, std::nullopt);
    EXPECT_EQ(view.playerState.currentTime, seconds(50));
    view.seekToTime(seconds(-3), true, std::nullopt);
    EXPECT_EQ(view.playerState.currentTime, MediaTime::zero());
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));
    view.seekToTime(seconds(50), true, std::nullopt);
    EXPECT_NEAR(view.playerState.currentTime.seconds(), 2.0, 0.05);
    view.seekToSliderValue(0.5);
    EXPECT_NEAR(view.playerState.currentTime.seconds(), 1.0, 0.05);
}

// Volume 0 acts as a mute: it is reported as 0, but the stored volume stays 0.4. The next audible
// volume lifts the mute, which reports the kept 0.4 again, and then applies its own value, cut
// from 1.7 to 1. Hence four volume reports but only two mute reports.
TEST(VideoPlayerView, VolumeAndMute) {
    VideoPlayerView view;
    view.loadVideo(PlayerTest::movie());
    std::vector<float> volumes;
    std::vector<bool> mutes;
    view.onVolumeChanged = [&](float v) { volumes.push_back(v); };
    view.onMutedChanged = [&](bool m) { mutes.push_back(m); };
    view.setVolume(0.4f);
    view.setVolume(0);
    EXPECT_TRUE(view.playerState.isMuted);
    EXPECT_FLOAT_EQ(view.playerState.volume, 0.4f) << "muting by volume keeps the volume";
    view.setVolume(1.7f);
    EXPECT_FALSE(view.playerState.isMuted);
    EXPECT_FLOAT_EQ(view.playerState.volume, 1.0f);
    EXPECT_EQ(volumes, (std::vector<float>{0.4f, 0.0f, 0.4f, 1.0f}));
    EXPECT_EQ(mutes, (std::vector<bool>{true, false}));
}

// Clearing reports false even when nothing was loaded. The purpose is set to liveStartup first, to
// show that clearing puts it back to idle.
TEST(VideoPlayerView, ClearingWithoutAVideoShowsTheIdlePlaceholder) {
    VideoPlayerView view;
    std::vector<bool> loaded;
    view.onVideoLoaded = [&](bool l) { loaded.push_back(l); };
    view.emptyStateView()->setPurpose(VideoPlayerEmptyStateView::Purpose::liveStartup);
    view.clearPlayer();
    EXPECT_EQ(loaded, std::vector<bool>{false});
    EXPECT_EQ(view.emptyStateView()->purpose(), VideoPlayerEmptyStateView::Purpose::idle);
    EXPECT_FALSE(view.emptyStateView()->isHidden());
    // Transport does nothing without a player.
    view.togglePlayPause();
    view.nextFrame();
    view.scrub(Direction::backward, 3);
    EXPECT_FALSE(view.playerState.isPlaying);
}

// The load reports true at once and the failure arrives later through the event loop. The retry
// adds no second true to the list. After the final failure the view has no player, has reported
// false, and shows the error placeholder besides the alert.
TEST(VideoPlayerView, CorruptFileIsRetriedOnceThenShowsTheError) {
    QTemporaryDir folder;
    const QString path = folder.filePath("broken.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, '\x5a'));
    // Closing writes out the buffered bytes, so the player finds all 4096 of them and not an empty
    // file.
    file.close();

    VideoPlayerView view;
    std::vector<QString> alerts;
    view.alertPresenter = [&](const QString& title, const QString& text) {
        alerts.push_back(title + "|" + text);
    };
    std::vector<bool> loaded;
    view.onVideoLoaded = [&](bool l) { loaded.push_back(l); };
    view.loadVideo(QUrl::fromLocalFile(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.empty(); }, 20000));
    QTest::qWait(200);
    ASSERT_EQ(alerts.size(), 1u) << "one alert, never a stack of them";
    EXPECT_TRUE(alerts[0].startsWith("Playback Error|The video encountered an error: "));
    EXPECT_EQ(loaded, (std::vector<bool>{true, false}));
    EXPECT_FALSE(view.player());
    EXPECT_FALSE(view.emptyStateView()->isHidden());
    EXPECT_TRUE(view.emptyStateView()->isShowingError());
    EXPECT_FALSE(view.playerState.isPlaying) << "the retry kept the paused state";
}

// While a still covers the picture, playing silences the player object but leaves the user's mute
// state alone, and stopFrameAutoMuted records that the view did it. Pausing takes back only that
// silence, so a mute chosen during playback survives the pause.
TEST(VideoPlayerView, PlayingOverAStopFrameMutesOnlyThePlayer) {
    VideoPlayerView view;
    view.loadVideo(PlayerTest::movie());
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));
    QImage still(16, 16, QImage::Format_RGB32);
    still.fill(Qt::gray);
    view.stopFrameOverlay()->setImage(still);
    view.stopFrameOverlay()->show();
    view.setPlaying(true);
    EXPECT_TRUE(view.player()->isMuted());
    EXPECT_FALSE(view.playerState.isMuted);
    EXPECT_TRUE(view.stopFrameAutoMuted());
    view.setPlaying(false);
    EXPECT_FALSE(view.player()->isMuted());
    EXPECT_FALSE(view.stopFrameAutoMuted());
    // A mute the user chose is theirs: the pause that ends the still's silence keeps it.
    view.setPlaying(true);
    view.setMuted(true);
    view.setPlaying(false);
    EXPECT_TRUE(view.player()->isMuted());
}

// A text file and a folder are refused, but a mixed drop goes ahead with its videos. Without
// onFilesDropped the first video is loaded; with it the view loads nothing itself and passes the
// list on.
TEST(VideoPlayerView, DroppedFiles) {
    QTemporaryDir folder;
    const QString notes = folder.filePath("notes.txt");
    QFile(notes).open(QIODevice::WriteOnly);
    const QUrl first = PlayerTest::movie(2.0);
    const QUrl second = PlayerTest::movie(3.0);
    // Reads the highlight between enter and drop, since the drop ends it. The drop is sent even
    // after a refused enter, so the drop handler has to refuse such files too. The events keep
    // only a pointer to the mime data, which must therefore outlive both.
    const auto drop = [](VideoPlayerView& view, const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        const bool accepted = enter.isAccepted();
        const bool highlighted = view.isDropHighlighted();
        QDropEvent dropEvent(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &dropEvent);
        return std::pair{accepted, highlighted};
    };

    VideoPlayerView view;
    const auto refused = drop(view, {QUrl::fromLocalFile(notes), QUrl::fromLocalFile(folder.path())});
    EXPECT_FALSE(refused.first);
    EXPECT_FALSE(refused.second);
    EXPECT_FALSE(view.player());

    // Without an owner's callback the first video plays here.
    const auto taken = drop(view, {QUrl::fromLocalFile(notes), first, second});
    EXPECT_TRUE(taken.first);
    EXPECT_TRUE(taken.second);
    EXPECT_FALSE(view.isDropHighlighted());
    EXPECT_EQ(view.currentVideoURL(), first);

    // With one, every acceptable file goes to the owner in drag order.
    QList<QUrl> routed;
    view.onFilesDropped = [&](const QList<QUrl>& urls) { routed = urls; };
    drop(view, {second, first});
    EXPECT_EQ(routed, (QList<QUrl>{second, first}));
    EXPECT_EQ(view.currentVideoURL(), first);
}

// A drag over the picture as Qt delivers it (enter, moves, drop): the drawings lie over the video
// and the still, and hand each step to the view below them. Every move is answered as the view below
// answers it, so the drop comes for every file the player or the still takes, also when the drag
// comes in over a part that refuses it (the picture beside the still, for a dropped picture).
TEST(VideoPlayerView, DropsOverAPlayingOrPausedVideoAndAStopFrame) {
    QTemporaryDir folder;
    const QString picture = folder.filePath("photo.png");
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::red);
    ASSERT_TRUE(photo.save(picture, "PNG"));
    const QString notes = folder.filePath("notes.txt");
    QFile(notes).open(QIODevice::WriteOnly);
    const QUrl movie = PlayerTest::movie();

    VideoPlayerView view;
    // Above the band this leaves 900 x 372. The 320 x 240 movie fills that height at 496 x 372,
    // with 202 pixels free on either side for a drag to start in.
    view.resize(900, 420); // wider than the picture: room beside it, under the drawings
    view.show();
    view.loadVideo(movie);
    ASSERT_TRUE(PlayerTest::waitUntilReady(view));
    ASSERT_FALSE(view.annotationOverlay()->isHidden());
    QList<QUrl> toOwner;
    QList<QUrl> toStill;
    QString picturedAs;
    view.onFilesDropped = [&](const QList<QUrl>& urls) { toOwner = urls; };
    view.stopFrameOverlay()->onZentuFilesDropped = [&](const QList<QUrl>& urls) { toStill = urls; };
    view.stopFrameOverlay()->onImageDropped = [&](const QImage&, const QString& name) { picturedAs = name; };
    QImage still(32, 18, QImage::Format_RGB32);
    still.fill(Qt::gray);

    enum class Shows { pausedVideo, playingVideo, stopFrame };
    enum class Lands { owner, stillAsFile, stillAsPicture, nowhere };
    struct Case {
        const char* what;
        Shows shows;
        QString file;
        bool fromBeside; // the drag comes in beside the picture, else over it
        // One expected answer for each drag point in order: the start, a point near the centre,
        // the centre.
        std::vector<bool> moves;
        Lands lands;
    };
    const std::vector<bool> taken(3, true);
    const std::vector<bool> refused(3, false);
    for (const Case& c : {
             Case{"a video on a paused video", Shows::pausedVideo, movie.toLocalFile(), false, taken,
                  Lands::owner},
             Case{"a video on a playing video", Shows::playingVideo, movie.toLocalFile(), false, taken,
                  Lands::owner},
             Case{"a video from beside a playing video", Shows::playingVideo, movie.toLocalFile(), true,
                  taken, Lands::owner},
             Case{"a picture on a stop frame", Shows::stopFrame, picture, false, taken,
                  Lands::stillAsPicture},
             Case{"a picture from beside a stop frame",
                  Shows::stopFrame,
                  picture,
                  true,
                  {false, true, true},
                  Lands::stillAsPicture},
             Case{"a video on a stop frame", Shows::stopFrame, movie.toLocalFile(), false, taken,
                  Lands::stillAsFile},
             Case{"a picture on a video", Shows::pausedVideo, picture, false, refused, Lands::nowhere},
             Case{"a text file on a stop frame", Shows::stopFrame, notes, false, refused, Lands::nowhere},
         }) {
        SCOPED_TRACE(c.what);
        view.setPlaying(c.shows == Shows::playingVideo);
        if (c.shows == Shows::stopFrame) {
            view.stopFrameOverlay()->setImage(still);
            view.stopFrameOverlay()->show();
        } else {
            view.stopFrameOverlay()->hide();
            view.stopFrameOverlay()->setImage(QImage());
        }
        view.resolveVideoGeometryIfNeeded();
        // The callbacks write only when they run, so a result left from the previous case could
        // pass for one of this case.
        toOwner.clear();
        toStill.clear();
        picturedAs.clear();
        const QRectF bounds = view.calculateScaledVideoBounds();
        const QPointF centre = bounds.center();
        // Beside means halfway between the view's left edge and the picture, x = 101 here.
        // Otherwise the drag starts at (390, 166), up and left of the centre but inside the
        // picture.
        const QPointF start =
            c.fromBeside ? QPointF(bounds.left() / 2, centre.y()) : centre + QPointF(-60, -20);
        ASSERT_EQ(view.childAt(start.toPoint()), view.annotationOverlay())
            << "the drawings lie over the start";
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(c.file)});
        const TestSupport::DragAnswers answers =
            TestSupport::deliverDrag(view, data, {start, centre + QPointF(-30, -10), centre});

        const bool lands = c.lands != Lands::nowhere;
        EXPECT_EQ(answers.moves, c.moves) << "each move is answered by the view below it";
        EXPECT_EQ(answers.dropTaken, lands);
        EXPECT_EQ(toOwner, c.lands == Lands::owner ? QList<QUrl>{movie} : QList<QUrl>{});
        EXPECT_EQ(toStill, c.lands == Lands::stillAsFile ? QList<QUrl>{movie} : QList<QUrl>{});
        // The still passes on a name that ends in an underscore and the source file's name. In the
        // other cases the cleared string does not end that way, and both sides are false.
        EXPECT_EQ(picturedAs.endsWith("_photo.png"), c.lands == Lands::stillAsPicture)
            << picturedAs.toStdString();
        EXPECT_FALSE(view.isDropHighlighted());
    }
    view.setPlaying(false);
}

// A stack's clip boundary loads the next clip from inside the player's own callbacks (a seek's
// completion reaches the time observers, so does the periodic tick). The player whose callback runs
// must outlive that call and stop touching itself afterwards; it goes on a later turn.
TEST(VideoPlayerView, LoadingFromInsideThePlayersOwnCallbackKeepsThatPlayerUntilItReturns) {
    using Platform::Media::Player;
    // Two seconds of a movie, then one of a copy that is gone by the time the player gets there: a
    // seek into the copy finds no picture after the first one was shown.
    QTemporaryDir folder;
    const QString vanishing = folder.filePath("vanishing.mp4");
    // The composition runs for 3 s: 0 to 2 from the lasting movie, 2 to 3 from the copy. The copy
    // has to exist while the composition loads and shows its first picture, so it is removed only
    // just before the seek.
    const auto twoSourcesOneGone = [&](VideoPlayerView& view) {
        QFile::copy(PlayerTest::movie().toLocalFile(), vanishing);
        Platform::Media::Composition composition;
        composition.appendSegment(PlayerTest::movie(), {MediaTime::zero(), seconds(2.0)});
        composition.appendSegment(QUrl::fromLocalFile(vanishing), {MediaTime::zero(), seconds(1.0)});
        view.loadVideo(PlayerTest::movie(), composition);
    };
    const auto plain = [](VideoPlayerView& view) { view.loadVideo(PlayerTest::movie()); };
    struct Case {
        const char* name;
        std::function<void(VideoPlayerView&)> load;
        // Installs `load` as a callback of `player` (after it showed its first picture).
        std::function<void(Player& player, std::function<void()> load)> install;
    };
    const Case cases[] = {
        {"a seek's completion", plain,
         [](Player& player, std::function<void()> load) {
             player.seek(seconds(1.0), MediaTime::zero(), MediaTime::zero(), [load](bool) { load(); });
         }},
        {"the completion of a seek that found no picture", twoSourcesOneGone,
         [&](Player& player, std::function<void()> load) {
             // 2.5 s lies half a second into the copy, which is gone when the seek gets there. The
             // completion is expected to run all the same.
             QFile::remove(vanishing);
             player.seek(seconds(2.5), MediaTime::zero(), MediaTime::zero(), [load](bool) { load(); });
         }},
        {"a periodic time observer", plain,
         [](Player& player, std::function<void()> load) {
             player.addPeriodicTimeObserver(MediaTime(1, 30), [load](MediaTime) { load(); });
         }},
    };
    for (const Case& c : cases) {
        VideoPlayerView view;
        view.resize(640, 480);
        c.load(view);
        ASSERT_TRUE(PlayerTest::waitUntilReady(view)) << c.name;
        // Ready does not yet mean that a frame was shown, and the callback must be installed on a
        // player that has shown one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.player()->currentFrame() != nullptr; }, 10000))
            << c.name;
        // QPointer turns null when the player is destroyed, so its end can be observed without
        // touching a deleted object.
        QPointer<Player> first = view.player();
        int loads = 0;
        bool firstAliveAfterLoad = false;
        c.install(*first, [&] {
            // The periodic observer could fire again before the player goes. Loading only on the
            // first call keeps loads from chaining, while counting each call still exposes a late
            // callback in the last check.
            if (loads++ > 0) {
                return;
            }
            view.loadVideo(PlayerTest::movie());
            // Read while the callback is still on the stack: the view has already been told to
            // load again, but the old player must still exist.
            firstAliveAfterLoad = !first.isNull();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return loads > 0; }, 10000)) << c.name;
        EXPECT_TRUE(firstAliveAfterLoad) << c.name << ": the player was deleted inside its own callback";
        // The deletion comes on a later turn of the event loop, so it can be seen only after
        // events have run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000)) << c.name;
        ASSERT_TRUE(PlayerTest::waitUntilReady(view)) << c.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.player()->currentFrame() != nullptr; }, 10000))
            << c.name;
        EXPECT_EQ(loads, 1) << c.name << ": the first player stopped calling back";
    }
}
