// Toggle recordings, closing every open recording, and the cut-all operation.
#include "TagModeFixture.h"

using namespace TagModeTest;

class TagModeToggleTest : public TagModeFixture {
protected:
    // start and end are seconds within the tag's own source. The duration is asserted first
    // because the last line dereferences it.
    void expectSpan(const VideoTag& tag, double start, double end) {
        EXPECT_NEAR(tag.timestamp, start, 1e-9);
        ASSERT_TRUE(tag.duration);
        EXPECT_NEAR(tag.timestamp + *tag.duration, end, 1e-9);
    }
};

TEST_F(TagModeToggleTest, TwoPressesMakeOneTagFromTheEarlierToTheLaterTimePlusLag) {
    // Lead comes off the opening press and lag goes onto the closing one: 10 - 2 = 8 and 20 + 3 =
    // 23. Closing at 29 after opening at 29.5 swaps the two, so the lag is added to 29.5 and gives
    // 32.5.
    struct Case {
        double lead, lag, open, close;
        double start, end;
    };
    const Case cases[] = {
        {2, 3, 10, 20, 8, 23},
        {0, 3, 29.5, 29, 29, 32.5}, // closed a moment back: still from the earlier to the later time
        {0, 3, 30, 20, 30, 33},     // closed well before its start: it ends where it began, plus lag
        {0, 0, 5, 5.5, 5, 5.5},
    };
    for (const Case& each : cases) {
        const CustomTagButton toggle = add({"Toggle", each.lead, each.lag, TagBehavior::toggle});
        press(toggle, each.open);
        EXPECT_TRUE(isMarked(toggle));
        EXPECT_TRUE(tagsOf(toggle).empty());
        press(toggle, each.close);
        ASSERT_EQ(tagsOf(toggle).size(), 1u);
        expectSpan(tagsOf(toggle)[0], each.start, each.end);
        EXPECT_FALSE(isMarked(toggle));
        EXPECT_EQ(engine->latestFinalizedTagId(), tagsOf(toggle)[0].id);
    }
    EXPECT_TRUE(engine->pendingRecordings().empty());
}

// A recording left open while the playhead jumps back before its start ends at the furthest point the
// playhead reached, as if its button had been pressed there: never a tag that reaches back to the
// jump's target.
TEST_F(TagModeToggleTest, ABackwardSeekEndsTheRecordingWhereThePlayheadLeftIt) {
    const CustomTagButton toggle = add({"Toggle", 0, 1, TagBehavior::toggle});
    QStringList events;
    engine->onPreviewTagStopped = [&](const CustomTagButton&) { events << "stopped"; };
    press(toggle, 50);
    // The furthest point is kept while the ticks go on: 49.5 is behind 52 but only half a second
    // before the start at 50, so the recording survives and 52 stays its furthest. The tick at 2
    // then closes it there, 52 + 1 = 53.
    for (const double tick : {50.0, 51.0, 52.0, 49.5}) {
        engine->updatePreviewTags(MediaTime::fromSeconds(tick));
    }
    EXPECT_EQ(engine->pendingRecordings().size(), 1u) << "half a second back is a frame step: it runs on";
    engine->updatePreviewTags(MediaTime::fromSeconds(2)); // the seek back
    ASSERT_EQ(tagsOf(toggle).size(), 1u);
    expectSpan(tagsOf(toggle)[0], 50, 53); // from its start to the furthest the playhead reached, plus lag
    EXPECT_TRUE(engine->pendingRecordings().empty());
    EXPECT_FALSE(isMarked(toggle));
    EXPECT_EQ(events, QStringList{"stopped"});
    EXPECT_TRUE(
        lines.contains("[Zentu.Tag] open toggle 'Toggle' ended at 52.00: the playhead went back to 2.00\n"));

    // The next press opens a new recording from where the playhead is now.
    press(toggle, 10);
    EXPECT_TRUE(isMarked(toggle));
    press(toggle, 14);
    ASSERT_EQ(tagsOf(toggle).size(), 2u);
    expectSpan(tagsOf(toggle)[1], 10, 15);
    for (const VideoTag& tag : tagsOf(toggle)) {
        EXPECT_GE(*tag.duration, 0);
    }
}

// The reported start already has the lead taken off, 10 - 2 = 8, and the end has the lag added, 20
// + 3 = 23. The notes carry that start, whereas those of a single press carry the time of the
// press itself.
TEST_F(TagModeToggleTest, ClosingLogsTheSpanAndStampsTheNotesWithTheStart) {
    const CustomTagButton toggle = add({"Toggle", 2, 3, TagBehavior::toggle});
    QStringList events;
    engine->onPreviewTagStarted = [&](const CustomTagButton&, MediaTime start) {
        events << QStringLiteral("started:%1").arg(start.seconds());
    };
    engine->onPreviewTagStopped = [&](const CustomTagButton&) { events << "stopped"; };
    press(toggle, 10);
    press(toggle, 20);
    EXPECT_EQ(events, (QStringList{"started:8", "stopped"}));
    EXPECT_TRUE(lines.contains("[Zentu.Tag] finalizeToggle 'Toggle' start=8.00 end=23.00 created=true\n"));
    EXPECT_TRUE(lines.contains("[Zentu.Tag] createNonLagTimeTag 'Toggle' global=8.00 → local=8.00 dur=15.00 "
                               "clamp=3600.00 url=match.mp4\n"));
    EXPECT_TRUE(tagsOf(toggle)[0].notes.endsWith("Timestamp: 8.00s"));
    EXPECT_TRUE(feedback.calls.contains("reset:Toggle"));
}

TEST_F(TagModeToggleTest, ARecordingAcrossTwoSourcesStaysOnTheSourceItStartedIn) {
    player->useTwoSources();
    const CustomTagButton toggle = add({"Toggle", 0, 0, TagBehavior::toggle});
    // The first source ends at 90 on the joint timeline, so the recording opens in one source and
    // closes in the other. The tag is neither split nor cut at 90 but keeps its 20 seconds.
    press(toggle, 80);
    press(toggle, 100);
    const VideoTag tag = tagsOf(toggle).at(0);
    EXPECT_EQ(tag.videoURL, FakePlayer::sourceA());
    expectSpan(tag, 80, 100);
}

TEST_F(TagModeToggleTest, LabelsGatheredWhileOpenTravelIntoTheTagInOrder) {
    const CustomTagButton toggle = add({"Toggle", 0, 0, TagBehavior::toggle});
    const CustomTagButton good = add({"Good", 0, 0, TagBehavior::singlePress, CustomTagButtonKind::label});
    const CustomTagButton left = add({"Left", 0, 0, TagBehavior::singlePress, CustomTagButtonKind::label});
    // Both label presses fall between opening and closing, when the toggle has no tag yet, so the
    // engine has to hold them with the recording until the closing press stores the tag.
    press(toggle, 10);
    press(good, 11);
    press(left, 12);
    press(toggle, 15);
    EXPECT_EQ(labelsOf(tagsOf(toggle)[0]), (QStringList{"Good", "Left"}));
}

TEST_F(TagModeToggleTest, FinalizingOpenTogglesAppliesEachButtonsOwnLag) {
    const CustomTagButton a = add({"A", 0, 1, TagBehavior::toggle});
    const CustomTagButton b = add({"B", 0, 4, TagBehavior::toggle});
    QStringList stopped;
    engine->onPreviewTagStopped = [&](const CustomTagButton& button) { stopped << button.label; };
    press(a, 10);
    press(b, 12);
    // The time given stands in for each button's closing press, so the lag is added per button: 30
    // + 1 = 31 and 30 + 4 = 34. The recordings close in the order they were opened.
    engine->finalizeOpenToggles(at(30));
    expectSpan(tagsOf(a).at(0), 10, 31);
    expectSpan(tagsOf(b).at(0), 12, 34);
    EXPECT_EQ(stopped, (QStringList{"A", "B"}));
    EXPECT_TRUE(state->activeButtons().isEmpty());
}

// A press and a finalize treat the lost URL differently: the press leaves the recording open,
// while finalizing removes it, clears the mark and reports one stop even though no tag is made.
TEST_F(TagModeToggleTest, FinalizingWithoutAVideoClosesTheRecordingWithoutATag) {
    const CustomTagButton toggle = add({"Toggle", 0, 1, TagBehavior::toggle});
    int stops = 0;
    engine->onPreviewTagStopped = [&](const CustomTagButton&) { ++stops; };
    press(toggle, 10);
    player->url.reset();
    press(toggle, 12); // swallowed: the recording stays open
    EXPECT_EQ(engine->pendingRecordings().size(), 1u);
    engine->finalizeOpenToggles(at(30));
    EXPECT_TRUE(store.tags().empty());
    EXPECT_TRUE(lines.contains("[Zentu.Tag] createNonLagTimeTag REFUSED: currentVideoURL nil\n"));
    EXPECT_TRUE(lines.last().endsWith(" created=false\n"));
    EXPECT_TRUE(engine->pendingRecordings().empty());
    EXPECT_FALSE(isMarked(toggle));
    EXPECT_EQ(stops, 1);
}

// Leaving Tag mode and tearing live playback down close recordings where a press would be stamped:
// for a pinned live player the live edge minus the preview delay, not the raw edge.
TEST_F(TagModeToggleTest, FinalizingAtThePressClockUsesTheLiveTagTime) {
    const CustomTagButton toggle = add({"Toggle", 0, 0, TagBehavior::toggle});
    player->edge = 40;
    player->pinned = true;
    player->previewDelay = 3;
    press(toggle, 0); // opens at 37
    player->edge = 60;
    // Closing on the raw edge would end the tag at 60 instead of 60 - 3 = 57.
    engine->finalizeOpenTogglesAtPressTime();
    expectSpan(tagsOf(toggle).at(0), 37, 57);
}

TEST_F(TagModeToggleTest, CutAllEndsRecordingsWithoutLagAndShortensLagTags) {
    const CustomTagButton toggle = add({"Toggle", 2, 3, TagBehavior::toggle});
    const CustomTagButton single = add({"Single", 5, 10});
    press(toggle, 10);
    press(single, 50); // 45 to 60
    EXPECT_TRUE(isMarked(single));
    // The toggle keeps its lead but gets no lag: 10 - 2 = 8 to 52, not 55. The single tag is
    // already stored as 45 to 60, so the cut shortens the stored tag and also has to cancel its
    // expiry and stop the pulse.
    engine->cutAllActiveTags(at(52));
    expectSpan(tagsOf(toggle).at(0), 8, 52);
    expectSpan(tagsOf(single).at(0), 45, 52);
    EXPECT_TRUE(engine->activeLagTags().empty());
    EXPECT_FALSE(isMarked(single));
    EXPECT_TRUE(feedback.calls.contains("stopPulse:Single"));
    const QUuid latest = *engine->latestFinalizedTagId();
    // Twenty seconds go well past the ten second lag, so a surviving expiry would have run by
    // then.
    advance(20); // the cancelled expiry action never runs
    EXPECT_EQ(engine->latestFinalizedTagId(), latest);
}

TEST_F(TagModeToggleTest, ACutNeverLengthensALagTagAndLeavesAtLeastATenthOfASecond) {
    struct Case {
        const char* name;
        double cut;
        double start, end;
    };
    // The new end is the cut held between start + 0.1 and the old end: 70 falls back to 51, 40
    // rises to 45.1, and 48 is used as it is.
    const Case cases[] = {
        {"after the tag's end (the player moved on)", 70, 45, 51},
        {"before the tag's start", 40, 45, 45.1},
        {"inside the tag", 48, 45, 48},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const CustomTagButton single = add({"Single", 5, 1});
        press(single, 50); // 45 to 51
        engine->cutAllActiveTags(at(each.cut));
        expectSpan(tagsOf(single).at(0), each.start, each.end);
        advance(5);
    }
}

TEST_F(TagModeToggleTest, ACutAllLabelPressCutsAtThePressClockAndStillRunsItsLinks) {
    const CustomTagButton toggle = add({"Toggle", 0, 2, TagBehavior::toggle});
    const CustomTagButton other = add({"Other", 0, 1});
    const CustomTagButton cut = add(
        {"Cut", 0, 0, TagBehavior::singlePress, CustomTagButtonKind::label, LabelAssignmentMode::cutAllNow});
    link(cut, other, LinkType::activate);
    player->edge = 40;
    player->pinned = true;
    player->previewDelay = 3;
    press(toggle, 0); // opens at 37
    player->edge = 45;
    // The cut falls at 45 - 3 = 42, without the toggle's 2 seconds of lag. The press also writes
    // no label line to the log.
    press(cut, 0);
    expectSpan(tagsOf(toggle).at(0), 37, 42);
    EXPECT_EQ(tagsOf(other).size(), 1u);
    EXPECT_TRUE(feedback.calls.contains("flash:Cut"));
    EXPECT_TRUE(lines.filter("[Zentu.Label]").isEmpty());

    player->time.reset(); // no underlying player: no cut, the links still run
    // The engine is called directly here, without the time that press takes. The toggle opens a
    // recording and the cut label leaves it open, while its link still gives the other button a
    // second tag.
    engine->handleButtonPress(current(toggle));
    engine->handleButtonPress(current(cut));
    EXPECT_EQ(engine->pendingRecordings().size(), 1u);
    EXPECT_EQ(tagsOf(other).size(), 2u);
}
