// The picture distortion watch on a fake clock: the checks at 3, 5 and 7 s and what each sequence of
// pictures decides, the cure ladder across watches with its one advice, and the stale checks of an
// ended or replaced watch, which do nothing.

#include "Recording/PictureDistortionWatch.h"
#include "DistortionTestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace DistortionTest;

namespace {

// Steps scheduled at a time and run, in time order, when the test moves the clock past it.
struct FakeScheduler {
    struct Step {
        double due;
        std::function<void()> run;
    };
    double now = 0;
    std::vector<Step> pending;

    void schedule(double seconds, std::function<void()> step) {
        pending.push_back({now + seconds, std::move(step)});
    }
    void advanceTo(double time) {
        for (;;) {
            auto next = std::min_element(pending.begin(), pending.end(),
                                         [](const Step& a, const Step& b) { return a.due < b.due; });
            if (next == pending.end() || next->due > time)
                break;
            Step step = std::move(*next);
            pending.erase(next);
            now = step.due;
            step.run();
        }
        now = time;
    }
};

struct WatchHarness {
    FakeScheduler clock;
    bool capturing = true;
    bool mayCure = true;
    std::vector<std::pair<bool, bool>> cures; // (usbReset, matchSerialToken)
    QStringList advice;
    QStringList diagnostics;
    PictureDistortionWatch watch{host()};

    PictureDistortionWatch::Host host() {
        PictureDistortionWatch::Host h;
        h.schedule = [this](double seconds, std::function<void()> step) {
            clock.schedule(seconds, std::move(step));
        };
        h.isCapturing = [this] { return capturing; };
        h.mayCure = [this] { return mayCure; };
        h.cureRebuild = [this](bool usbReset, bool matchSerialToken) {
            cures.emplace_back(usbReset, matchSerialToken);
        };
        h.presentAdvice = [this](const QString& message) { advice << message; };
        h.diagnostic = [this](const QString& line) { diagnostics << line; };
        return h;
    }
    int checkLines() const {
        return int(std::count_if(diagnostics.begin(), diagnostics.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("[Zentu.Live] distortion check (cure stage"));
        }));
    }
    // A watch armed now whose three checks see a striped picture (in a decoder's format).
    void confirmStripes() {
        watch.arm();
        watch.frameSlot()->offer(stripedPicture(64, 48, AV_PIX_FMT_YUV420P));
        clock.advanceTo(clock.now + 8);
    }
};

} // namespace

TEST(PictureDistortionWatch, ThreePositiveChecksConfirmAndAnythingElseEndsTheWatchWithoutACure) {
    enum class Seen { striped, clean, unjudgeable, nothing };
    struct Case {
        const char* name;
        Seen seen[3]; // the newest picture at the checks of 3, 5 and 7 s
        bool afterACure;
        int checkLines;
        bool cured;
        int cureStageAfter;
    };
    const Case cases[] = {
        {"striped three times", {Seen::striped, Seen::striped, Seen::striped}, false, 3, true, 1},
        {"striped, striped, clean", {Seen::striped, Seen::striped, Seen::clean}, true, 3, false, 0},
        {"clean at once: the later checks do nothing",
         {Seen::clean, Seen::striped, Seen::striped},
         true,
         1,
         false,
         0},
        {"striped, unjudgeable, striped: two of three",
         {Seen::striped, Seen::unjudgeable, Seen::striped},
         false,
         2,
         false,
         0},
        {"no picture ever", {Seen::nothing, Seen::nothing, Seen::nothing}, true, 0, false, 1},
    };
    for (const Case& c : cases) {
        WatchHarness h;
        if (c.afterACure) {
            h.confirmStripes();
            ASSERT_EQ(h.watch.cureStage(), 1) << c.name;
        }
        const std::size_t curesBefore = h.cures.size();
        const int linesBefore = h.checkLines();
        const double armedAt = h.clock.now;
        h.watch.arm();
        const int generation = h.watch.generation();
        const double checks[] = {3, 5, 7};
        for (int i = 0; i < 3; ++i) {
            switch (c.seen[i]) {
            case Seen::striped:
                h.watch.frameSlot()->offer(stripedPicture(64, 48, AV_PIX_FMT_YUYV422));
                break;
            case Seen::clean:
                h.watch.frameSlot()->offer(cleanPicture(64, 48, AV_PIX_FMT_YUYV422));
                break;
            case Seen::unjudgeable:
                h.watch.frameSlot()->offer(stripedPicture(11, 48, AV_PIX_FMT_YUYV422));
                break;
            case Seen::nothing:
                break;
            }
            h.clock.advanceTo(armedAt + checks[i]);
        }
        h.clock.advanceTo(armedAt + 20);
        EXPECT_EQ(h.checkLines() - linesBefore, c.checkLines) << c.name;
        EXPECT_EQ(h.cures.size() - curesBefore, c.cured ? 1u : 0u) << c.name;
        EXPECT_EQ(h.watch.cureStage(), c.cureStageAfter) << c.name;
        // Whatever the outcome, the watch has ended: no picture is kept any more.
        EXPECT_GT(h.watch.generation(), generation) << c.name;
        EXPECT_FALSE(h.watch.frameSlot()->isArmed()) << c.name;
        EXPECT_EQ(h.watch.frameSlot()->latest(), nullptr) << c.name;
    }
}

TEST(PictureDistortionWatch, TheCureClimbsFromRebuildToSerialTokenUSBResetToOneAdviceUntilWaitMode) {
    WatchHarness h;
    h.confirmStripes();
    h.confirmStripes();
    ASSERT_EQ(h.cures.size(), 2u);
    EXPECT_EQ(h.cures[0], std::make_pair(false, false));
    EXPECT_EQ(h.cures[1], std::make_pair(true, true));
    EXPECT_TRUE(h.advice.isEmpty());

    h.confirmStripes();
    h.confirmStripes(); // exhausted: no second advice, no further cure
    EXPECT_EQ(h.cures.size(), 2u);
    ASSERT_EQ(h.advice.size(), 1);
    EXPECT_EQ(h.advice[0], PictureDistortionWatch::replugAdvice());
    EXPECT_EQ(h.watch.cureStage(), 3);
    EXPECT_TRUE(h.diagnostics.contains(
        QStringLiteral("[Zentu.Live] distortion cure exhausted — advising a physical replug\n")));
    EXPECT_TRUE(h.diagnostics.contains(
        QStringLiteral("[Zentu.Live] distortion cure 2: serial-token USB reset + rebuild\n")));

    // Wait mode in the middle of a watch: the watch ends and the cure starts over, advice included.
    h.watch.arm();
    h.watch.frameSlot()->offer(stripedPicture(64, 48));
    h.clock.advanceTo(h.clock.now + 3);
    h.watch.resetCure();
    h.clock.advanceTo(h.clock.now + 10);
    EXPECT_EQ(h.watch.cureStage(), 0);
    EXPECT_FALSE(h.watch.adviceShown());
    EXPECT_EQ(h.cures.size(), 2u);
    h.confirmStripes();
    h.confirmStripes();
    h.confirmStripes();
    EXPECT_EQ(h.cures.size(), 4u);
    EXPECT_EQ(h.advice.size(), 2);
}

TEST(PictureDistortionWatch, StaleEndedOrRefusedChecksAndCuresDoNothing) {
    // A capture that stops while checks are pending.
    {
        WatchHarness h;
        h.watch.arm();
        h.watch.frameSlot()->offer(stripedPicture(64, 48));
        h.clock.advanceTo(3);
        h.watch.end();
        h.watch.frameSlot()->offer(stripedPicture(64, 48)); // a late picture is not kept
        h.clock.advanceTo(20);
        EXPECT_EQ(h.checkLines(), 1);
        EXPECT_TRUE(h.cures.empty());
        EXPECT_EQ(h.watch.frameSlot()->latest(), nullptr);
    }
    // A second rebuild re-arms before the first watch decided: only the new watch's checks count, and
    // the cure is asked for once.
    {
        WatchHarness h;
        h.watch.arm();
        h.watch.frameSlot()->offer(stripedPicture(64, 48));
        h.clock.advanceTo(4);
        h.watch.arm();
        EXPECT_EQ(h.watch.frameSlot()->latest(), nullptr); // the new watch waits for new pictures
        h.watch.frameSlot()->offer(stripedPicture(64, 48));
        h.clock.advanceTo(30);
        EXPECT_EQ(h.checkLines(), 1 + 3);
        EXPECT_EQ(h.cures.size(), 1u);
    }
    // Not capturing any more at the checks, and a cure while a recovery is under way.
    {
        WatchHarness h;
        h.watch.arm();
        h.watch.frameSlot()->offer(stripedPicture(64, 48));
        h.capturing = false;
        h.clock.advanceTo(10);
        EXPECT_EQ(h.checkLines(), 0);
        h.capturing = true;
        h.mayCure = false;
        h.confirmStripes();
        EXPECT_EQ(h.checkLines(), 3);
        EXPECT_TRUE(h.cures.empty());
        EXPECT_EQ(h.watch.cureStage(), 0);
    }
    // Pictures offered before any watch was armed are not kept.
    {
        WatchHarness h;
        h.watch.frameSlot()->offer(stripedPicture(64, 48));
        EXPECT_EQ(h.watch.frameSlot()->latest(), nullptr);
    }
}
