// The player: readiness, exact seeks and steps checked against ffmpeg's frames, seek cancellation,
// playback timing, end of item, rates and the periodic observer.
#include "MediaTestSupport.h"

#include "Platform/Media/Composition.h"
#include "Platform/Media/Player.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

#include <atomic>

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Media;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

namespace {

QString numberedMovie() {
    MovieRecipe recipe;
    recipe.keyFrameInterval = 10;
    recipe.drawFrameNumbers = true;
    return MediaFixtures::movie(recipe);
}

// A player with `path` loaded and its first frame on screen.
std::unique_ptr<Player> readyPlayer(const QString& path) {
    auto player = std::make_unique<Player>();
    player->replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(path)));
    EXPECT_TRUE(MediaTest::waitUntil([&] { return player->currentFrame() != nullptr; }))
        << "no first frame for " << path.toStdString();
    return player;
}

bool seekAndWait(Player& player, MediaTime target, MediaTime before = MediaTime::zero(),
                 MediaTime after = MediaTime::zero()) {
    std::optional<bool> finished;
    player.seek(target, before, after, [&](bool done) { finished = done; });
    return MediaTest::waitUntil([&] { return finished.has_value(); }) && *finished;
}

} // namespace

TEST(Player, BecomesReadyAndShowsTheFirstFrameUpright) {
    const QString path = numberedMovie();
    Player player;
    auto item = PlayerItem::create(QUrl::fromLocalFile(path));
    int statusChanges = 0;
    QObject::connect(item.get(), &PlayerItem::statusChanged, [&] { ++statusChanges; });
    player.replaceCurrentItem(item);
    ASSERT_TRUE(MediaTest::waitUntil([&] { return player.currentFrame() != nullptr; }));
    EXPECT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
    EXPECT_EQ(statusChanges, 1);
    EXPECT_EQ(item->presentationSize(), QSize(320, 240));
    EXPECT_NEAR(item->duration().seconds(), 2.0, 0.05);
    EXPECT_FLOAT_EQ(item->nominalFrameRate(), 30.0f);
    EXPECT_EQ(player.currentFrame()->image.size(), QSize(320, 240));
    EXPECT_EQ(player.currentTime(), MediaTime::zero());
    EXPECT_EQ(MediaTest::shownMd5(player), MediaTest::framemd5(path).front().md5);
}

// Queued frames are decoded pictures; the one shown is converted at the size it is drawn, and the
// paused picture again when that size changes.
TEST(Player, ConvertsThePausedPictureAgainAtANewOutputSize) {
    auto player = readyPlayer(numberedMovie());
    const QString shown = MediaTest::shownMd5(*player);
    player->setVideoOutputHint(QSize(160, 160));
    ASSERT_TRUE(player->currentFrame());
    EXPECT_EQ(player->currentFrame()->image.size(), QSize(160, 120));
    EXPECT_EQ(MediaTest::shownMd5(*player), shown);
    ASSERT_TRUE(seekAndWait(*player, MediaTime(1, 2)));
    EXPECT_EQ(player->currentFrame()->image.size(), QSize(160, 120));
}

TEST(Player, ExactSeeksAndFrameStepsShowFfmpegsFrames) {
    const QString path = numberedMovie();
    const auto reference = MediaTest::framemd5(path);
    auto player = readyPlayer(path);
    ASSERT_TRUE(player);

    // Frame 29 is the worst case: the key frame is at 20 and the next at 30.
    const MediaTime target = MediaTime::fromSeconds(29.0 / 30.0, 600);
    ASSERT_TRUE(seekAndWait(*player, target));
    EXPECT_EQ(player->currentTime(), target) << "an exact seek reports the target itself";
    EXPECT_EQ(MediaTest::shownMd5(*player), reference[29].md5);

    struct Step {
        int count;
        int expectedFrame;
    };
    const Step steps[] = {{1, 30}, {1, 31}, {3, 34}, {-1, 33}, {-2, 31}, {-1, 30}, {-1, 29}, {1, 30}};
    for (const Step& step : steps) {
        player->currentItem()->stepByCount(step.count);
        ASSERT_TRUE(MediaTest::waitUntil(
            [&] { return MediaTest::shownMd5(*player) == reference[step.expectedFrame].md5; }, 5000))
            << "step " << step.count << " should show frame " << step.expectedFrame;
        EXPECT_NEAR(player->currentTime().seconds(), step.expectedFrame / 30.0, 0.0005);
        EXPECT_EQ(player->rate(), 0.0f);
    }
}

// A player on another timeline reports and takes its item's times plus the shift: a seek to a time
// of its timeline shows the item's frame that far earlier, and its observers and steps say times of
// its timeline.
TEST(Player, ATimeShiftPlaysTheItemOnAnotherTimeline) {
    const QString path = numberedMovie();
    const auto reference = MediaTest::framemd5(path);
    auto player = readyPlayer(path);
    ASSERT_TRUE(player);
    player->setTimeShift(MediaTime::fromSeconds(1.0, 600));

    const MediaTime target = MediaTime::fromSeconds(1.0 + 29.0 / 30.0, 600);
    ASSERT_TRUE(seekAndWait(*player, target));
    EXPECT_EQ(MediaTest::shownMd5(*player), reference[29].md5) << "the item's frame 1 s earlier";
    EXPECT_EQ(player->currentTime(), target);
    EXPECT_NEAR(player->itemTime().seconds(), 29.0 / 30.0, 0.0005);
    std::optional<MediaTime> observed;
    const int token =
        player->addPeriodicTimeObserver(MediaTime(1, 30), [&](MediaTime time) { observed = time; });
    ASSERT_TRUE(MediaTest::waitUntil([&] { return observed.has_value(); }));
    EXPECT_EQ(*observed, target);
    player->removeTimeObserver(token);
    player->currentItem()->stepByCount(1);
    ASSERT_TRUE(
        MediaTest::waitUntil([&] { return MediaTest::shownMd5(*player) == reference[30].md5; }, 5000));
    EXPECT_NEAR(player->currentTime().seconds(), 1.0 + 30.0 / 30.0, 0.0005);
}

TEST(Player, ANewerSeekCancelsTheOlderOne) {
    MovieRecipe recipe;
    recipe.keyFrameInterval = 60;
    const QString path = MediaFixtures::movie(recipe);
    const auto reference = MediaTest::framemd5(path);
    auto player = readyPlayer(path);
    ASSERT_TRUE(player);

    std::vector<std::pair<int, bool>> completions;
    player->seek(MediaTime::fromSeconds(1.5), MediaTime::zero(), MediaTime::zero(),
                 [&](bool finished) { completions.emplace_back(1, finished); });
    player->seek(MediaTime::fromSeconds(1.8), MediaTime::zero(), MediaTime::zero(),
                 [&](bool finished) { completions.emplace_back(2, finished); });
    // Cancellation is reported later, never from inside the seek call that cancels.
    EXPECT_TRUE(completions.empty());
    ASSERT_TRUE(MediaTest::waitUntil([&] { return completions.size() == 2; }));
    EXPECT_EQ(completions[0], std::make_pair(1, false));
    EXPECT_EQ(completions[1], std::make_pair(2, true));
    EXPECT_EQ(MediaTest::shownMd5(*player), reference[54].md5);
    EXPECT_EQ(player->statistics().seeksCancelled, 1);

    // A new item cancels a seek in flight too.
    std::optional<bool> finished;
    player->seek(MediaTime::fromSeconds(1.0), MediaTime::zero(), MediaTime::zero(),
                 [&](bool f) { finished = f; });
    player->replaceCurrentItem(nullptr);
    ASSERT_TRUE(MediaTest::waitUntil([&] { return finished.has_value(); }));
    EXPECT_FALSE(*finished);
    EXPECT_EQ(player->currentFrame(), nullptr);
}

TEST(Player, PlaysToTheEndOfTheItemAndPauses) {
    const QString path = numberedMovie();
    auto player = readyPlayer(path);
    ASSERT_TRUE(player);
    auto item = player->currentItem();
    int ended = 0;
    QObject::connect(item.get(), &PlayerItem::didPlayToEndTime, [&] { ++ended; });
    ASSERT_TRUE(seekAndWait(*player, MediaTime::fromSeconds(1.7)));
    player->play();
    EXPECT_EQ(player->rate(), 1.0f);
    ASSERT_TRUE(MediaTest::waitUntil([&] { return ended == 1; }, 5000));
    EXPECT_EQ(player->rate(), 0.0f);
    EXPECT_EQ(player->currentTime(), item->duration());
    EXPECT_EQ(MediaTest::shownMd5(*player), MediaTest::framemd5(path).back().md5)
        << "the last frame stays on screen";
    EXPECT_FALSE(item->canStepForward());
}

// Playing into the end of the pictures: a whole file ends at its end; a file cut short stops on its
// last picture and says where (the clock ran on over a frozen picture before); a sound track that
// runs longer than the picture is no cut.
TEST(Player, AFileCutShortStopsOnItsLastPictureAndSaysSo) {
    MovieRecipe longSound;
    longSound.durationSeconds = 1;
    longSound.audioDurationSeconds = 3;
    longSound.keyFrameInterval = 10;
    struct Case {
        const char* name;
        QString path;
        double from;
        bool cutShort;
    };
    const Case cases[] = {
        {"whole", numberedMovie(), 1.2, false},
        {"cut short", MediaFixtures::cutShortMovie(), 0.5, true},
        {"sound longer than the picture", MediaFixtures::movie(longSound), 0.2, false},
    };
    for (const Case& c : cases) {
        auto player = readyPlayer(c.path);
        ASSERT_TRUE(player) << c.name;
        auto item = player->currentItem();
        int ended = 0;
        std::optional<std::pair<MediaTime, MediaTime>> cut;
        QObject::connect(item.get(), &PlayerItem::didPlayToEndTime, [&] { ++ended; });
        QObject::connect(item.get(), &PlayerItem::pictureDataEnded, [&](MediaTime at, MediaTime expected) {
            cut = std::pair{at, expected};
        });
        ASSERT_TRUE(seekAndWait(*player, MediaTime::fromSeconds(c.from))) << c.name;
        player->setRate(2);
        ASSERT_TRUE(MediaTest::waitUntil([&] { return ended > 0 || cut.has_value(); }, 15000)) << c.name;
        EXPECT_EQ(player->rate(), 0.0f) << c.name;
        EXPECT_EQ(cut.has_value(), c.cutShort) << c.name;
        EXPECT_EQ(ended, c.cutShort ? 0 : 1) << c.name;
        if (!cut) {
            continue;
        }
        const auto [at, expected] = *cut;
        EXPECT_NEAR(expected.seconds(), 6.0, 0.05);
        EXPECT_LT(at.seconds(), 4.0) << "a third of the bytes holds about two seconds";
        EXPECT_GT(at.seconds(), 1.0);
        ASSERT_TRUE(player->currentFrame());
        EXPECT_EQ(player->currentTime(), player->currentFrame()->time)
            << "the time stays on the last picture";
        MediaTest::spin(300);
        EXPECT_EQ(player->currentTime(), at) << "the clock does not run on";
        // Playing again from a later point that has no pictures stops at once, back on the last one.
        ASSERT_TRUE(seekAndWait(*player, MediaTime::fromSeconds(5)));
        cut.reset();
        player->play();
        ASSERT_TRUE(MediaTest::waitUntil([&] { return cut.has_value(); }, 5000));
        EXPECT_EQ(player->rate(), 0.0f);
        EXPECT_LT(player->currentTime().seconds(), 4.0);
    }
}

TEST(Player, StopsAtTheForwardPlaybackEndTime) {
    auto player = readyPlayer(numberedMovie());
    ASSERT_TRUE(player);
    auto item = player->currentItem();
    item->setForwardPlaybackEndTime(MediaTime::fromSeconds(0.6));
    int ended = 0;
    QObject::connect(item.get(), &PlayerItem::didPlayToEndTime, [&] { ++ended; });
    ASSERT_TRUE(seekAndWait(*player, MediaTime::fromSeconds(0.4)));
    player->play();
    ASSERT_TRUE(MediaTest::waitUntil([&] { return ended == 1; }, 5000));
    EXPECT_EQ(player->currentTime(), MediaTime::fromSeconds(0.6));
}

TEST(Player, TimeAdvancesWithTheRateAndTheObserverTicksAtItsInterval) {
    MovieRecipe recipe;
    recipe.durationSeconds = 6;
    auto player = readyPlayer(MediaFixtures::movie(recipe));
    ASSERT_TRUE(player);
    std::vector<MediaTime> ticks;
    const int token =
        player->addPeriodicTimeObserver(MediaTime(1, 30), [&](MediaTime time) { ticks.push_back(time); });

    QElapsedTimer wall;
    player->play();
    // Preroll holds the clock until the first pictures are decoded, which a busy machine can take a
    // while over: measure from the moment it runs.
    ASSERT_TRUE(MediaTest::waitUntil([&] { return player->currentTime() > MediaTime::zero(); }, 10000));
    const double started = player->currentTime().seconds();
    ticks.clear();
    wall.start();
    MediaTest::spin(1000);
    const double seconds = wall.elapsed() / 1000.0;
    const double played = player->currentTime().seconds() - started;
    // The clock is the wall clock (no audio device here).
    EXPECT_NEAR(played, seconds, 0.3);
    EXPECT_GE(ticks.size(), static_cast<std::size_t>(seconds * 30 * 0.75));
    EXPECT_LE(ticks.size(), static_cast<std::size_t>(seconds * 30 * 1.1 + 2));
    EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end()));

    player->setRate(2.0f);
    const double before = player->currentTime().seconds();
    wall.restart();
    MediaTest::spin(600);
    const double advanced = player->currentTime().seconds() - before;
    EXPECT_NEAR(advanced, 2.0 * wall.elapsed() / 1000.0, 0.35);

    player->removeTimeObserver(token);
    const std::size_t count = ticks.size();
    MediaTest::spin(200);
    EXPECT_EQ(ticks.size(), count);
    player->pause();
    EXPECT_EQ(player->rate(), 0.0f);
    const MediaTime paused = player->currentTime();
    MediaTest::spin(100);
    EXPECT_EQ(player->currentTime(), paused);
}

TEST(Player, RatesAreHeldToTheSupportedRange) {
    Player player;
    struct Case {
        float asked;
        float kept;
    };
    for (const Case& c : {Case{0.5f, 0.5f}, Case{4.0f, 4.0f}, Case{8.0f, 4.0f}, Case{0.1f, 0.5f},
                          Case{-1.0f, 0.0f}, Case{std::nanf(""), 0.0f}}) {
        player.setRate(c.asked);
        EXPECT_EQ(player.rate(), c.kept) << "asked " << c.asked;
    }
}

// A player of a movie `seconds` long whose clock moves only by hand: `nanoseconds` since it began.
struct HandClockedPlayer {
    explicit HandClockedPlayer(double seconds)
        : clock(std::make_shared<PlaybackClock>(
              [this] { return base + std::chrono::nanoseconds(nanoseconds.load()); }))
        , player(clock) {
        MovieRecipe recipe;
        recipe.durationSeconds = seconds;
        player.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(MediaFixtures::movie(recipe))));
    }
    std::atomic<std::int64_t> nanoseconds{0};
    const PlaybackClock::Clock::time_point base = PlaybackClock::Clock::now();
    std::shared_ptr<PlaybackClock> clock;
    Player player;
};

// The clock moves by hand, a frame at a time, and only once the frame before is on screen: decoding
// always keeps up, so every frame is shown in turn and none is counted as dropped.
TEST(Player, ShowsEveryFrameWhenDecodingKeepsUp) {
    HandClockedPlayer hand(3);
    Player& player = hand.player;
    const std::shared_ptr<PlaybackClock>& clock = hand.clock;
    std::atomic<std::int64_t>& nanoseconds = hand.nanoseconds;
    ASSERT_TRUE(MediaTest::waitUntil([&] { return player.currentFrame() != nullptr; }));
    int ended = 0;
    QObject::connect(player.currentItem().get(), &PlayerItem::didPlayToEndTime, [&] { ++ended; });
    player.play();
    ASSERT_TRUE(MediaTest::waitUntil([&] { return clock->isRunning(); }));
    std::vector<MediaTime> shown;
    for (int frame = 1; frame <= 100 && ended == 0; ++frame) {
        nanoseconds.store((frame * 1'000'000'000LL + 29) / 30); // rounded up: the frame is due
        const MediaTime due = MediaTime(frame, 30);
        ASSERT_TRUE(MediaTest::waitUntil([&] {
            return ended > 0 || (player.currentFrame() && player.currentFrame()->time == due);
        })) << "frame "
            << frame;
        if (ended == 0)
            shown.push_back(player.currentFrame()->time);
    }
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(shown.size(), 89u); // after the first, shown before the clock started
    const auto stats = player.statistics();
    EXPECT_EQ(stats.framesDropped, 0);
    EXPECT_EQ(stats.framesPresented, 90);
}

// A clock that jumps several pictures at once (a main thread held up): the pictures due before the
// last are too late to be shown and are passed over, each said with how late it is, so that one who
// records what the player plays still gets every picture, once and in order.
TEST(Player, PicturesTooLateToShowArePassedOverAndHandedOn) {
    HandClockedPlayer hand(2);
    Player& player = hand.player;
    const std::shared_ptr<PlaybackClock>& clock = hand.clock;
    std::atomic<std::int64_t>& nanoseconds = hand.nanoseconds;
    ASSERT_TRUE(MediaTest::waitUntil([&] { return player.currentFrame() != nullptr; }));
    std::vector<MediaTime> handed; // shown or passed over, in the order the player let them go
    std::vector<std::pair<MediaTime, MediaTime>> passed; // a passed-over picture's time and lateness
    QObject::connect(&player, &Player::frameChanged, [&] {
        if (player.currentFrame() && (handed.empty() || player.currentFrame()->time != handed.back()))
            handed.push_back(player.currentFrame()->time);
    });
    QObject::connect(&player, &Player::framePassedOver, [&](const VideoFramePtr& frame, MediaTime late) {
        ASSERT_TRUE(frame && frame->decoded);
        handed.push_back(frame->time);
        passed.emplace_back(frame->time, late);
    });
    handed.push_back(player.currentFrame()->time);
    player.play();
    ASSERT_TRUE(MediaTest::waitUntil([&] { return clock->isRunning(); }));
    constexpr int kJump = 4; // pictures due at once, fewer than the pipeline holds decoded ahead
    for (int frame = kJump; frame < 60; frame += kJump) {
        MediaTest::spin(100); // the pipeline decodes ahead while the clock stands
        nanoseconds.store((frame * 1'000'000'000LL + 29) / 30);
        ASSERT_TRUE(MediaTest::waitUntil([&] {
            return player.currentFrame() && player.currentFrame()->time == MediaTime(frame, 30);
        })) << "frame "
            << frame;
    }
    ASSERT_EQ(handed.size(), 57u);
    for (std::size_t i = 0; i < handed.size(); ++i)
        EXPECT_EQ(handed[i], MediaTime(int(i), 30)) << "picture " << i;
    EXPECT_FALSE(passed.empty()) << "the jumps left pictures too late to show";
    EXPECT_EQ(std::int64_t(passed.size()), player.statistics().framesDropped);
    for (const auto& [time, late] : passed) {
        const int frame = int(std::lround(time.seconds() * 30));
        const int shownAt = (frame / kJump + 1) * kJump;
        EXPECT_NEAR(late.seconds(), (shownAt - frame) / 30.0, 1e-3) << "picture " << frame;
    }
}

// Whoever a player calls back may delete it or give it another item (a stack loading its next clip
// from a seek's completion): the player must not touch itself, or the session it served, after that.
// A fault here is a use after free, which the address sanitizer reports.
TEST(Player, ACallbackMayEndThePlayerOrItsItem) {
    enum class Ending { Delete, ReplaceItem };
    // Two seconds of a movie, then one of a copy that is gone by the time the player gets there: a
    // seek into the copy finds no picture after the first one was shown.
    TestSupport::TempDir folder;
    const QString vanishing = folder.filePath("vanishing.mp4");
    const auto twoSourcesOneGone = [&] {
        QFile::remove(vanishing);
        QFile::copy(numberedMovie(), vanishing);
        Composition composition;
        composition.appendSegment(QUrl::fromLocalFile(numberedMovie()),
                                  {MediaTime::zero(), MediaTime::fromSeconds(2)});
        composition.appendSegment(QUrl::fromLocalFile(vanishing),
                                  {MediaTime::zero(), MediaTime::fromSeconds(1)});
        return PlayerItem::create(composition);
    };
    const auto plain = [] { return PlayerItem::create(QUrl::fromLocalFile(numberedMovie())); };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<PlayerItem>()> item;
        // Installs `end` as a callback of `player` (which shows its first picture) and starts what
        // calls it.
        std::function<void(Player& player, std::function<void()> end)> install;
    };
    const Case cases[] = {
        {"a seek's completion", plain,
         [](Player& player, std::function<void()> end) {
             player.seek(MediaTime::fromSeconds(1.0), MediaTime::zero(), MediaTime::zero(),
                         [end](bool) { end(); });
         }},
        {"the completion of a seek that found no picture", twoSourcesOneGone,
         [&](Player& player, std::function<void()> end) {
             QFile::remove(vanishing);
             player.seek(MediaTime::fromSeconds(2.5), MediaTime::zero(), MediaTime::zero(),
                         [end](bool) { end(); });
         }},
        {"a shown frame", plain,
         [](Player& player, std::function<void()> end) {
             QObject::connect(&player, &Player::frameChanged, end);
             player.seek(MediaTime::fromSeconds(0.5));
         }},
        {"a periodic time observer", plain,
         [](Player& player, std::function<void()> end) {
             player.addPeriodicTimeObserver(MediaTime(1, 30), [end](MediaTime) { end(); });
         }},
        {"the pause at the end of the item", plain,
         [](Player& player, std::function<void()> end) {
             player.seek(MediaTime::fromSeconds(1.8), MediaTime::zero(), MediaTime::zero(),
                         [&player, end](bool) {
                             QObject::connect(&player, &Player::rateChanged, [end](float rate) {
                                 if (rate == 0)
                                     end();
                             });
                             player.play();
                         });
         }},
    };
    for (const Case& c : cases) {
        for (const Ending ending : {Ending::Delete, Ending::ReplaceItem}) {
            const std::string name =
                std::string(c.name) + (ending == Ending::Delete ? ", deleting" : ", replacing the item");
            auto* player = new Player;
            QPointer<Player> watched = player;
            player->replaceCurrentItem(c.item());
            ASSERT_TRUE(MediaTest::waitUntil([&] { return player->currentFrame() != nullptr; })) << name;
            const auto nextItem = plain();
            int ends = 0;
            c.install(*player, [&] {
                if (ends++ > 0 || !watched)
                    return;
                if (ending == Ending::Delete)
                    delete player;
                else
                    player->replaceCurrentItem(nextItem);
            });
            ASSERT_TRUE(MediaTest::waitUntil([&] { return ends > 0; })) << name;
            MediaTest::spin(200); // whatever the player had posted runs
            if (ending == Ending::Delete) {
                EXPECT_TRUE(watched.isNull()) << name;
                continue;
            }
            ASSERT_FALSE(watched.isNull()) << name;
            EXPECT_EQ(player->currentItem(), nextItem) << name;
            EXPECT_TRUE(MediaTest::waitUntil([&] { return player->currentFrame() != nullptr; }))
                << name << ": the player goes on with the new item";
            delete player;
        }
    }
}
