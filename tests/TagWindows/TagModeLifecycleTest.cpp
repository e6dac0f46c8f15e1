// How Tag mode's running state follows template changes, playback changes and the player's ticks.
#include "TagModeFixture.h"

using namespace TagModeTest;

// The helpers are public because the case lambdas further down call them through a
// TagModeLifecycleTest reference. Test bodies live in classes derived from it, and C++ does not
// allow protected members to be reached through a reference to the base.
class TagModeLifecycleTest : public TagModeFixture {
public:
    // The selected template with one button changed, as an edit in Build mode would leave it.
    std::optional<TagWindowTemplate> edited(const CustomTagButton& button,
                                            const std::function<void(CustomTagButton&)>& change) const {
        // Works on a copy, so neither the state nor the engine notices anything until the result
        // goes through changeTemplate.
        std::optional<TagWindowTemplate> copy = state->selectedTemplate();
        copy->tagWindow.mutateButton(button.id, change);
        return copy;
    }
    std::optional<TagWindowTemplate> withoutButton(const CustomTagButton& button) const {
        std::optional<TagWindowTemplate> copy = state->selectedTemplate();
        for (CustomTagRow& row : copy->tagWindow.rows) {
            // Goes through every row, as the button's row is not known. A row that becomes empty
            // stays in the template.
            std::erase(row.buttons, button);
        }
        return copy;
    }
    // Both steps are needed. The state holds the template that buttons are looked up in, and
    // updateTemplate makes the engine settle its open recordings and rebuild the buttons. The
    // state goes first, so it already holds the new template when the engine reacts.
    void changeTemplate(const std::optional<TagWindowTemplate>& tagTemplate) {
        state->setSelectedTemplate(tagTemplate);
        engine->updateTemplate(tagTemplate);
    }
};

TEST_F(TagModeLifecycleTest, ARecordingWhoseButtonStaysAToggleGoesOnWithItsLabels) {
    const CustomTagButton toggle = add({"Toggle", 1, 0, TagBehavior::toggle});
    const CustomTagButton good = add({"Good", 0, 0, TagBehavior::singlePress, CustomTagButtonKind::label});
    const CustomTagButton shot = add({"Shot", 0, 5});
    press(toggle, 10);
    press(good, 11);
    press(shot, 12);
    feedback.calls.clear();
    changeTemplate(edited(toggle, [](CustomTagButton& b) { b.label = "Renamed"; }));
    // The old visual states are reset and the old buttons removed before the new layout is made.
    EXPECT_EQ(feedback.calls, (QStringList{"resetAll", "clear", "layout"}));
    EXPECT_EQ(state->activeButtons(), QSet<QUuid>{toggle.id});
    // Shot's 5 s window had not run out, as the clock never moved; the template change itself ends
    // it and also forgets the latest finalized tag.
    EXPECT_TRUE(engine->activeLagTags().empty());
    EXPECT_FALSE(engine->latestFinalizedTagId());
    press(toggle, 20);
    const VideoTag tag = tagsOf(toggle).at(0);
    // The recording kept its original start: 10 less the lead of 1 gives 9. It ends at 20 with no
    // lag, hence a duration of 11.
    EXPECT_NEAR(tag.timestamp, 9, 1e-9);
    EXPECT_NEAR(*tag.duration, 11, 1e-9);
    EXPECT_EQ(labelsOf(tag), QStringList{"Good"});
}

// A recording the new template cannot continue is finished as a tag, with its labels, rather than lost.
TEST_F(TagModeLifecycleTest, RecordingsTheNewTemplateCannotContinueAreFinishedAsTags) {
    struct Case {
        const char* name;
        std::function<std::optional<TagWindowTemplate>(TagModeLifecycleTest&, const CustomTagButton&)> change;
        // Closing the template finishes the recording as well, but without the diagnostic line.
        bool lineExpected;
    };
    const Case cases[] = {
        {"made a single press",
         [](TagModeLifecycleTest& test, const CustomTagButton& b) {
             return test.edited(b,
                                [](CustomTagButton& each) { each.tagBehavior = TagBehavior::singlePress; });
         },
         true},
        {"deleted",
         [](TagModeLifecycleTest& test, const CustomTagButton& b) { return test.withoutButton(b); }, true},
        {"template closed", [](TagModeLifecycleTest&, const CustomTagButton&) { return std::nullopt; },
         false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case needs a fresh template, since the one before left it edited or closed. The
        // store is not emptied between cases; tagsOf filters by the new button's id, so earlier
        // tags do not count.
        state->setSelectedTemplate(TagWindowTemplate::make("Match", "", CustomTagWindow::make("Match", "")));
        const CustomTagButton toggle = add({"Toggle", 0, 2, TagBehavior::toggle});
        const CustomTagButton good =
            add({"Good", 0, 0, TagBehavior::singlePress, CustomTagButtonKind::label});
        QStringList stopped;
        engine->onPreviewTagStopped = [&](const CustomTagButton& button) { stopped << button.label; };
        int updates = 0;
        engine->onPreviewTagUpdated = [&](const CustomTagButton&, MediaTime) { ++updates; };
        press(toggle, 10);
        press(good, 11);
        lines.clear();
        // Moves the player without a press, so the end of the tag can come only from the template
        // change.
        player->time = at(15);
        changeTemplate(each.change(*this, toggle));
        const std::vector<VideoTag> tags = tagsOf(toggle);
        ASSERT_EQ(tags.size(), 1u);
        EXPECT_NEAR(tags[0].timestamp, 10, 1e-9);
        // Ends at 15 plus the lag of 2, which is 17; less the start at 10 that leaves 7.
        EXPECT_NEAR(*tags[0].duration, 7, 1e-9) << "ends at the press clock plus the lag";
        EXPECT_EQ(labelsOf(tags[0]), QStringList{"Good"});
        EXPECT_EQ(stopped, QStringList{"Toggle"});
        EXPECT_TRUE(engine->pendingRecordings().empty());
        EXPECT_TRUE(state->activeButtons().isEmpty());
        const QString line = "[Zentu.Tag] open toggle " + JsonCoding::uuidString(toggle.id) +
                             " finished on template change (button gone or no longer a toggle)\n";
        EXPECT_EQ(lines.contains(line), each.lineExpected);
        // A tick after the recording is finished must not bring its preview back.
        engine->updatePreviewTags(at(16));
        EXPECT_EQ(updates, 0);
    }
}

TEST_F(TagModeLifecycleTest, ClosingTheTemplateRemovesEveryView) {
    const CustomTagButton a = add({"A", 0, 0, TagBehavior::toggle});
    const CustomTagButton b = add({"B", 0, 0, TagBehavior::toggle});
    press(a, 1);
    press(b, 2);
    feedback.calls.clear();
    changeTemplate(std::nullopt);
    // Both open recordings became tags; closing the template throws neither away.
    EXPECT_EQ(store.tags().size(), 2u);
    // With no template there is nothing to lay out, so the old buttons are cleared and the
    // sequence stops there.
    EXPECT_EQ(feedback.calls.filter("layout").size(), 0);
    EXPECT_EQ(feedback.calls.last(), "clear");
}

TEST_F(TagModeLifecycleTest, ALatestFinalizedLabelFindsNothingAfterATemplateChange) {
    const CustomTagButton shot = add({"Shot", 0, 0.5});
    const CustomTagButton good = add({"Good", 0, 0, TagBehavior::singlePress, CustomTagButtonKind::label,
                                      LabelAssignmentMode::latestFinalized});
    press(shot, 10);
    advance(1);
    // The same template handed over again is enough to drop the latest tag. Shot was pressed only
    // 1 s ago, well inside the 15 s limit, so age is not why the label press is rejected.
    changeTemplate(state->selectedTemplate());
    press(good, 11);
    EXPECT_TRUE(labelsOf(tagsOf(shot)[0]).isEmpty());
    EXPECT_EQ(feedback.calls.last(), "rejected:Good");
}

TEST_F(TagModeLifecycleTest, PausingUnmarksButtonsWithOnlyLagWindows) {
    const CustomTagButton toggle = add({"A", 0, 0, TagBehavior::toggle});
    const CustomTagButton single = add({"B", 0, 5});
    const CustomTagButton good = add({"Good", 0, 0, TagBehavior::singlePress, CustomTagButtonKind::label});
    press(toggle, 10);
    press(single, 11);
    feedback.calls.clear();
    // A video is present but not playing. The buttons keep full opacity and all pulsing stops.
    engine->updateVideoPlayerState(true, false);
    EXPECT_EQ(feedback.calls, (QStringList{"opacity:1", "stopAllPulses"}));
    EXPECT_TRUE(isMarked(toggle));
    // The mark goes but the lag window stays open, which is why the label press below still
    // reaches this tag along with the open recording.
    EXPECT_FALSE(isMarked(single));
    EXPECT_FALSE(state->isLiveTagging());
    press(good, 12);
    EXPECT_EQ(engine->pendingRecordings()[0].labels.size(), 1u);
    EXPECT_EQ(labelsOf(tagsOf(single)[0]), QStringList{"Good"});

    engine->updateVideoPlayerState(true, true);
    EXPECT_TRUE(state->isLiveTagging());
    EXPECT_FALSE(isMarked(single)) << "resuming restores no mark";
}

TEST_F(TagModeLifecycleTest, WithoutAVideoButtonsDimAndLiveTaggingIsOff) {
    const CustomTagButton single = add({"B", 0, 5});
    press(single, 11);
    feedback.calls.clear();
    // The player counts as playing but has no video, and live tagging needs both. Unlike a pause,
    // this dims the buttons and leaves pulses and marks alone.
    engine->updateVideoPlayerState(false, true);
    EXPECT_EQ(feedback.calls, QStringList{"opacity:0.8"});
    EXPECT_FALSE(state->isLiveTagging());
    EXPECT_TRUE(isMarked(single));
}

TEST_F(TagModeLifecycleTest, EveryTickExtendsEachOpenRecordingsPreview) {
    QStringList calls;
    engine->onPreviewTagUpdated = [&](const CustomTagButton& button, MediaTime time) {
        calls << QStringLiteral("%1@%2").arg(button.label).arg(time.seconds());
    };
    // With no recording open, a tick reports nothing.
    engine->updatePreviewTags(at(1));
    EXPECT_TRUE(calls.isEmpty());
    const CustomTagButton a = add({"A", 0, 0, TagBehavior::toggle});
    const CustomTagButton b = add({"B", 0, 0, TagBehavior::toggle});
    press(a, 1);
    press(b, 2);
    // Changes the state without calling updateTemplate, so the recording was opened with the label
    // "A". The tick has to look the button up by id to report "A2".
    state->modifySelectedTemplate([&](std::optional<TagWindowTemplate>& t) {
        t->tagWindow.mutateButton(a.id, [](CustomTagButton& each) { each.label = "A2"; });
    });
    engine->updatePreviewTags(at(3));
    EXPECT_EQ(calls, (QStringList{"A2@3", "B@3"})) << "the button as the template now holds it";
    calls.clear();
    // Again only the state changes. The buttons can no longer be looked up, so the tick skips the
    // recordings.
    state->setSelectedTemplate(std::nullopt);
    engine->updatePreviewTags(at(4));
    EXPECT_TRUE(calls.isEmpty());
}
