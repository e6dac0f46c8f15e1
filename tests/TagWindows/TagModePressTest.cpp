// Presses into tags: the router, the span of a single press and its placement, the notes, the
// notification and the lag window.
#include "TagModeFixture.h"
#include "support/EventWait.h"

#include <QLocale>
#include <clocale>
#include <limits>

using namespace TagModeTest;

namespace {

// One press and the tag it must leave. lead, lag and press are seconds on the player's timeline,
// while expectedStart counts from the beginning of the source in expectedURL.
struct SpanCase {
    const char* name;
    double lead;
    double lag;
    double press;
    std::function<void(FakePlayer&)> setUp;
    QUrl expectedURL;
    double expectedStart;
    double expectedDuration;
};

QUrl match() {
    return QUrl::fromLocalFile("/videos/match.mp4");
}

} // namespace

class TagModePressTest : public TagModeFixture {};

// The wanted span runs from press minus lead to press plus lag and is then fitted to the video.
// Press 2 with lead 5 and lag 3 asks for -3 to 5: the start moves up to 1/600 and the full 8
// seconds are kept. Press 58 with lag 5 asks for an end at 63: the end is cut to 35999/600, one
// 600th short of the length, which leaves about 1.998 seconds.
TEST_F(TagModePressTest, SinglePressSpansAreClampedAndPlacedOnTheirSource) {
    const auto sixtySeconds = [](FakePlayer& p) { p.length = at(60); };
    // The pinned player takes its time from the edge, not from the press argument: 2.5 minus 0.5
    // stamps the press at 2, so the 99 in the live case has no effect.
    const auto live = [](FakePlayer& p) {
        p.edge = 2.5;
        p.previewDelay = 0.5;
        p.pinned = true;
    };
    // With no length the start stops at 0 instead of 1/600 and the end is not cut. A length of
    // zero must act the same way, since fitting the tag to it would leave no span.
    const auto unknownLength = [](FakePlayer& p) { p.length.reset(); };
    const auto zeroLength = [](FakePlayer& p) { p.length = at(0); }; // while its item loads
    // The second source begins at 90 on the joint timeline. Press 91 starts at 86 in the first and
    // runs to 96 without being cut or split; press 100 starts at 95, which is 5 in the second.
    const auto twoSources = [](FakePlayer& p) { p.useTwoSources(); };
    const SpanCase cases[] = {
        {"lead before the video's start", 5, 3, 2, sixtySeconds, match(), 1.0 / 600, 8},
        {"lag past the video's end", 0, 5, 58, sixtySeconds, match(), 58, 35999.0 / 600 - 58},
        {"inside the video", 1, 2, 30, sixtySeconds, match(), 29, 3},
        // A live capture gives the store no length; a lead reaching back before the recording
        // began starts the tag where it would on a recorded video, with the same length.
        {"live lead before the recording's start", 5, 3, 99, live, match(), 1.0 / 600, 8},
        {"no known length", 5, 3, 2, unknownLength, match(), 0, 8},
        {"a length read as zero", 10, 5, 0, zeroLength, match(), 0, 15},
        {"runs on past its source", 5, 5, 91, twoSources, FakePlayer::sourceA(), 86, 10},
        {"starts in the second source", 5, 5, 100, twoSources, FakePlayer::sourceB(), 5, 10},
    };
    for (const SpanCase& each : cases) {
        SCOPED_TRACE(each.name);
        *player = FakePlayer();
        // The reset assigns to the existing player object, so nothing of the previous case's setup
        // carries over. The store is not emptied; a new button per case keeps tagsOf down to one
        // tag.
        each.setUp(*player);
        const CustomTagButton button = add({QString::fromLatin1(each.name), each.lead, each.lag});
        press(button, each.press);
        const std::vector<VideoTag> tags = tagsOf(button);
        ASSERT_EQ(tags.size(), 1u);
        EXPECT_EQ(tags[0].videoURL, each.expectedURL);
        EXPECT_NEAR(tags[0].timestamp, each.expectedStart, 1e-9);
        ASSERT_TRUE(tags[0].duration);
        EXPECT_NEAR(*tags[0].duration, each.expectedDuration, 1e-9);
        EXPECT_EQ(tags[0].title, QString::fromLatin1(each.name));
    }
}

// A decimal comma could come from Qt's default locale or from the C library, so both are switched
// to German while the notes are written: 42.3 must still read 42.30.
TEST_F(TagModePressTest, NotesAreLocaleFreeAndListOnlyWhatTheButtonHas) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // takes effect where the locale is installed

    CustomTagButton shot = add({"Shot", 5, 3});
    state->modifySelectedTemplate([&](std::optional<TagWindowTemplate>& t) {
        t->tagWindow.mutateButton(shot.id, [](CustomTagButton& b) { b.keyboardShortcut = "s"; });
    });
    CustomTagButton quick = add({"Quick", 0, 0});
    state->modifySelectedTemplate([&](std::optional<TagWindowTemplate>& t) {
        t->tagWindow.mutateButton(quick.id, [](CustomTagButton& b) {
            b.keyboardShortcut = "cmd+k";
            b.color = {1, 0.5, 0.25, 0.125};
        });
    });
    CustomTagButton fine = add({"Fine", 0.25, 0});
    press(shot, 42.3);
    press(quick, 7);
    press(fine, 1.5);

    // Both settings are process-wide and would leak into later tests, so they go back as soon as
    // the presses have written their notes.
    QLocale::setDefault(previous);
    std::setlocale(LC_NUMERIC, "C");
    // The timestamp is the moment of the press, 42.3, not the tag's start at 37.3. Lead and lag
    // appear together when either is non-zero, as for Fine, and drop out when both are zero, as
    // for Quick.
    EXPECT_EQ(tagsOf(shot)[0].notes,
              "Button: Shot | Lead: 5.0s, Lag: 3.0s | Shortcut: S | Color: 0.200,0.400,0.800,1.000 | "
              "Timestamp: 42.30s");
    EXPECT_EQ(tagsOf(quick)[0].notes, "Button: Quick | Shortcut: CMD+K | Color: 1.000,0.500,0.250,0.125 | "
                                      "Timestamp: 7.00s");
    EXPECT_EQ(tagsOf(fine)[0].notes,
              "Button: Fine | Lead: 0.25s, Lag: 0.0s | Color: 0.200,0.400,0.800,1.000 | Timestamp: 1.50s");
}

// Press 2 with lead 5 makes the store move the start, so the comparison below would fail if the
// notification carried the requested tag and not the stored one.
TEST_F(TagModePressTest, EachTagPostsTagCreatedWithTheStoredTagAndItsButton) {
    player->length = at(60);
    const CustomTagButton button = add({"Shot", 5, 3});
    press(button, 2);
    ASSERT_EQ(createdNotes.size(), 1u);
    EXPECT_EQ(createdNotes[0].object, &store);
    const VideoTag posted = createdNotes[0].userInfo.value("tag").value<VideoTag>();
    EXPECT_EQ(posted, store.tags().front()) << "the clamped tag as stored";
    EXPECT_EQ(createdNotes[0].userInfo.value("sourceButton").value<CustomTagButton>().id, button.id);
    EXPECT_EQ(store.categories().size(), 1u);
    EXPECT_EQ(store.categories()[0].name, "Shot");

    press(button, 20);
    EXPECT_EQ(createdNotes.size(), 2u);
    EXPECT_EQ(store.categories().size(), 1u) << "the category is found again by name";
    const CustomTagButton lower = add({"shot", 0, 1});
    press(lower, 30);
    EXPECT_EQ(store.categories().size(), 2u) << "names differing in case are different categories";
}

// As the window's undo manager groups them, a press that makes its button's category and then the
// tag is one step: Undo takes both away and Redo brings both back, each time named "Add Tag".
TEST_F(TagModePressTest, APressThatMakesItsCategoryIsOneStepUnderOneName) {
    undo->setGroupsByEvent(true);
    player->length = at(60);
    press(add({"Shot", 0, 2}), 10);
    QCoreApplication::processEvents(); // the event pass ends: the step is closed
    // The second round starts from what redo brought back, so it fails if redo restores only one
    // of the two or loses the action name.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(store.tags().size(), 1u);
        ASSERT_EQ(store.categories().size(), 1u);
        EXPECT_EQ(undo->undoMenuItemTitle(), "Undo Add Tag");
        undo->undo();
        EXPECT_TRUE(store.tags().empty());
        EXPECT_TRUE(store.categories().empty());
        EXPECT_EQ(undo->redoMenuItemTitle(), "Redo Add Tag");
        undo->redo();
    }
}

// The interaction callback and the press line still happen for a disabled button; routing,
// feedback and the store are not reached. A routing line would make lines longer than one.
TEST_F(TagModePressTest, DisabledButtonsLeaveOnlyThePressLine) {
    CustomTagButton button = add({"Off", 0, 2});
    state->modifySelectedTemplate([&](std::optional<TagWindowTemplate>& t) {
        t->tagWindow.mutateButton(button.id, [](CustomTagButton& b) { b.isEnabled = false; });
    });
    int interactions = 0;
    engine->onInteraction = [&] { ++interactions; };
    press(button, 10);
    EXPECT_EQ(interactions, 1);
    EXPECT_TRUE(store.tags().empty());
    EXPECT_TRUE(feedback.calls.isEmpty());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0],
              "[Zentu.Tag] press 'Off' behavior=singlePress enabled=false label=false url=match.mp4 "
              "open=false live=false pinned=false\n");
}

// A single press gives its usual feedback although no tag follows, while a toggle is rejected. The
// second toggle press is rejected again, since the first opened no recording.
TEST_F(TagModePressTest, PressesWithoutAVideoOnlyShowTheyWereHeard) {
    player->url.reset();
    const CustomTagButton instant = add({"Instant", 0, 0});
    const CustomTagButton lagging = add({"Lagging", 0, 2});
    const CustomTagButton toggle = add({"Toggle", 0, 0, TagBehavior::toggle});
    press(instant, 1);
    press(lagging, 1);
    press(toggle, 1);
    press(toggle, 2);
    EXPECT_EQ(feedback.calls,
              (QStringList{"flash:Instant", "pulse:Lagging", "rejected:Toggle", "rejected:Toggle"}));
    EXPECT_TRUE(store.tags().empty());
    EXPECT_TRUE(engine->pendingRecordings().empty());
    EXPECT_TRUE(engine->activeLagTags().empty());
    EXPECT_TRUE(lines.last().contains("' SWALLOWED: no video URL"));
    EXPECT_TRUE(lines.last().startsWith("[Zentu.Tag] press 'Toggle'"));
}

// The press argument 10 loses to the pinned live time, 50 - 2 = 48, and the routing line shows the
// time after that choice. The audit line gives the raw edge.
TEST_F(TagModePressTest, RoutedPressesLogTheirTimeAndTheLiveAudit) {
    player->edge = 50;
    player->pinned = true;
    player->previewDelay = 2;
    const CustomTagButton button = add({"Shot", 0, 0});
    press(button, 10);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("live=true pinned=true\n"));
    EXPECT_EQ(lines[1], "[Zentu.Tag] routing 'Shot' t=48.00\n");
    EXPECT_EQ(lines[2], "[Zentu.Tag] liveTagTime pinned edge=50.000\n");
    EXPECT_NEAR(tagsOf(button)[0].timestamp, 48, 1e-9);

    player->time.reset(); // no underlying player: presses are stamped at 0
    player->edge.reset();
    press(button, 0);
    EXPECT_EQ(lines[lines.size() - 1], "[Zentu.Tag] routing 'Shot' t=0.00\n");
    EXPECT_NEAR(tagsOf(button)[1].timestamp, 1.0 / 600, 1e-9) << "moved into the video by the store";
}

TEST_F(TagModePressTest, NoStoreMeansNoTagAndNoFeedback) {
    TagModeEngine orphan(state, nullptr, player);
    orphan.setFeedback(&feedback);
    orphan.diagnosticWriter = [](const QString&) {};
    const CustomTagButton button = add({"Shot", 0, 2});
    orphan.handleButtonPress(current(button));
    EXPECT_TRUE(feedback.calls.isEmpty());
    EXPECT_TRUE(orphan.activeLagTags().empty());
}

// On the test's clock the first window runs from 0 to 3 seconds and the second from 1 to 4. The
// mark belongs to the button, so it may go only when the last window closes at 4. The live-tagging
// flag has its own reset, half a second after a press.
TEST_F(TagModePressTest, LagWindowsMarkWhilePlayingAndEndOnTime) {
    const CustomTagButton button = add({"Run", 0, 3});
    press(button, 10);
    EXPECT_EQ(feedback.calls, QStringList{"pulse:Run"});
    EXPECT_TRUE(isMarked(button));
    EXPECT_TRUE(state->isLiveTagging());
    advance(0.5);
    EXPECT_FALSE(state->isLiveTagging());
    advance(0.5);
    press(button, 11); // a second window, one second later
    EXPECT_EQ(tagsOf(button).size(), 2u);
    advance(2.0); // the first window ends; the second keeps the mark
    EXPECT_EQ(engine->activeLagTags().size(), 1u);
    EXPECT_TRUE(isMarked(button));
    advance(1.0);
    EXPECT_TRUE(engine->activeLagTags().empty());
    EXPECT_FALSE(isMarked(button));
    EXPECT_EQ(engine->latestFinalizedTagId(), tagsOf(button)[1].id);
}

// Even a tag without lag gets an entry in activeLagTags. A deferred action removes it, not the
// press itself, so advance(0) is needed before it is gone.
TEST_F(TagModePressTest, PausedOrLaglessPressesFlashWithoutAMark) {
    const CustomTagButton lagless = add({"Lagless", 0, 0});
    press(lagless, 5);
    EXPECT_EQ(feedback.calls, QStringList{"flash:Lagless"});
    EXPECT_FALSE(isMarked(lagless));
    EXPECT_EQ(engine->activeLagTags().size(), 1u);
    advance(0);
    EXPECT_TRUE(engine->activeLagTags().empty()) << "ends at the next turn";

    player->playing = false;
    const CustomTagButton paused = add({"Paused", 0, 2});
    press(paused, 5);
    EXPECT_EQ(feedback.calls.last(), "flash:Paused");
    EXPECT_FALSE(isMarked(paused));
    ASSERT_EQ(engine->activeLagTags().size(), 1u);
    advance(2);
    EXPECT_TRUE(engine->activeLagTags().empty());
}

// 1e12 seconds are 1e15 milliseconds, while a 32-bit int ends at 2147483647, about 24.8 days. The
// wait must be capped, as an overflow could turn it negative and end the window at once; the 20
// day check keeps the cap from being short.
TEST_F(TagModePressTest, AHugeLagTimeNeverOverflowsItsTimer) {
    const CustomTagButton button = add({"Forever", 0, 1e12});
    press(button, 5);
    ASSERT_EQ(engine->activeLagTags().size(), 1u);
    qint64 longest = 0;
    for (const Deferred& each : deferred) {
        longest = std::max(longest, each.dueMs - elapsedMs);
    }
    EXPECT_GT(longest, 0);
    EXPECT_LE(longest, qint64(std::numeric_limits<int>::max()));
    EXPECT_GT(engine->activeLagTags()[0].expiresAt, wallClock().addDays(20));
}

// The real scheduler: deferred actions run on the event loop, and not at all once the engine is gone.
TEST_F(TagModePressTest, DeferredActionsRunOnTheEventLoopAndNeverAfterTheEngine) {
    using TestSupport::waitUntil;
    TagModeEngine live(state, &store, player);
    live.diagnosticWriter = [](const QString&) {};
    const CustomTagButton button = add({"Quick", 0, 0.02});
    live.handleButtonPress(current(button));
    EXPECT_TRUE(state->isButtonActive(button.id));
    EXPECT_TRUE(waitUntil([&] { return live.activeLagTags().empty() && !state->isButtonActive(button.id); }));
    // This reset must be over before the second half, or it could clear the flag that the test
    // sets there.
    EXPECT_TRUE(waitUntil([&] { return !state->isLiveTagging(); }));

    auto doomed = std::make_unique<TagModeEngine>(state, &store, player);
    doomed->diagnosticWriter = [](const QString&) {};
    doomed->handleButtonPress(current(button));
    // The engine goes while its actions are still waiting. The flag is set by hand afterwards, on
    // the state that outlives it, so only a leftover action could clear it.
    doomed.reset();
    state->setLiveTagging(true);
    TestSupport::spin(700); // past the 0.5 s reset the gone engine had scheduled
    EXPECT_TRUE(state->isLiveTagging());
}
