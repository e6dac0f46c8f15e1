// Links between buttons: activate, deactivate and exclude, cycles, and what a link sees of the press
// that runs it.
#include "TagModeFixture.h"

using namespace TagModeTest;

class TagModeLinkTest : public TagModeFixture {
protected:
    // Compares ids because a recording holds its own copy of the button, which may differ from the
    // template's by now.
    bool isOpen(const CustomTagButton& button) const {
        for (const PendingRecordingContext& record : engine->pendingRecordings()) {
            if (record.button.id == button.id) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(TagModeLinkTest, ACycleOfActivateLinksPressesEachButtonOnce) {
    const CustomTagButton a = add({"A", 0, 0, TagBehavior::toggle});
    const CustomTagButton c = add({"C", 0, 0, TagBehavior::toggle});
    link(a, c, LinkType::activate);
    state->modifySelectedTemplate([&](std::optional<TagWindowTemplate>& t) {
        // Closes the circle: A activates C and C activates A.
        t->tagWindow.mutateButton(c.id, [&](CustomTagButton& b) { b.activatesButtons = {a.id}; });
    });
    press(a, 10);
    EXPECT_TRUE(isOpen(a));
    EXPECT_TRUE(isOpen(c));
    EXPECT_EQ(engine->pendingRecordings().size(), 2u);
    // A second press of A would have closed its toggle and stored a tag, so an empty store shows
    // that the walk stopped on coming back to A.
    EXPECT_TRUE(store.tags().empty());
    EXPECT_EQ(lines.filter("press '").size(), 2) << "one press each";
}

TEST_F(TagModeLinkTest, SelfLinksAndRequirementsChangeNothing) {
    const CustomTagButton a = add({"A", 0, 1});
    const CustomTagButton other = add({"Other", 0, 1});
    state->modifySelectedTemplate([&](std::optional<TagWindowTemplate>& t) {
        t->tagWindow.mutateButton(a.id, [&](CustomTagButton& b) {
            // Acting on the self link would make a second tag, and honouring the requirement would
            // block the press, as Other is not engaged. Exactly one tag shows that neither
            // happens.
            b.activatesButtons = {a.id};
            b.requiresButtons = {other.id};
        });
    });
    press(a, 10);
    EXPECT_EQ(store.tags().size(), 1u);
    EXPECT_TRUE(tagsOf(other).empty());
}

TEST_F(TagModeLinkTest, ActivatingAnOpenToggleLeavesItOpen) {
    const CustomTagButton single = add({"Single", 0, 1});
    const CustomTagButton toggle = add({"Toggle", 0, 0, TagBehavior::toggle});
    link(single, toggle, LinkType::activate);
    press(toggle, 5);
    // A direct press on an open toggle closes it. A press through an activate link means "make
    // sure it is on", so the recording runs on and no tag is stored yet.
    press(single, 10);
    EXPECT_TRUE(isOpen(toggle));
    EXPECT_TRUE(tagsOf(toggle).empty());
}

TEST_F(TagModeLinkTest, ExcludingAnOpenToggleClosesItDuringThePress) {
    const CustomTagButton toggle = add({"Toggle", 2, 3, TagBehavior::toggle});
    const CustomTagButton single = add({"Single", 0, 1});
    link(single, toggle, LinkType::exclusive);
    press(toggle, 10);
    press(single, 20);
    EXPECT_FALSE(isOpen(toggle));
    ASSERT_EQ(tagsOf(toggle).size(), 1u);
    // Opened at 10 with a lead of 2, so the tag starts at 8.
    EXPECT_NEAR(tagsOf(toggle)[0].timestamp, 8, 1e-9);
    // Closed at 20 by the other button's press, plus the toggle's own lag of 3, gives an end at
    // 23; less 8 that is 15.
    EXPECT_NEAR(*tagsOf(toggle)[0].duration, 15, 1e-9);
    EXPECT_FALSE(isMarked(toggle));
}

TEST_F(TagModeLinkTest, ExclusionIsAppliedOnlyFromThePressedButtonsOwnList) {
    const CustomTagButton toggle = add({"Toggle", 0, 0, TagBehavior::toggle});
    const CustomTagButton single = add({"Single", 0, 1});
    state->modifySelectedTemplate([&](std::optional<TagWindowTemplate>& t) {
        // Toggle names Single here, but Single's own list stays empty. The rule is read in one
        // direction, so pressing Single leaves Toggle open.
        t->tagWindow.mutateButton(toggle.id, [&](CustomTagButton& b) { b.exclusiveWith = {single.id}; });
    });
    press(toggle, 10);
    press(single, 12);
    EXPECT_TRUE(isOpen(toggle));
}

TEST_F(TagModeLinkTest, DeactivatingALagButtonDropsItsMarkButKeepsItsLabelTarget) {
    const CustomTagButton lagging = add({"Lagging", 0, 5});
    const CustomTagButton stopper = add({"Stopper", 0, 0, TagBehavior::toggle});
    const CustomTagButton label = add({"Label", 0, 0, TagBehavior::singlePress, CustomTagButtonKind::label});
    link(stopper, lagging, LinkType::deactivate);
    press(lagging, 10);
    EXPECT_TRUE(isMarked(lagging));
    press(stopper, 11);
    EXPECT_FALSE(isMarked(lagging));
    EXPECT_TRUE(feedback.calls.contains("reset:Lagging"));
    // The mark on the button and the lag window are separate: deactivating clears the first and
    // keeps the second. The clock has not moved, so the 5 s window is still open for the label
    // press.
    EXPECT_EQ(engine->activeLagTags().size(), 1u);
    press(label, 12);
    EXPECT_EQ(labelsOf(tagsOf(lagging)[0]), QStringList{"Label"});
}

TEST_F(TagModeLinkTest, WithoutATemplateOnlyThePressedButtonActs) {
    const CustomTagButton a = add({"A", 0, 1});
    const CustomTagButton b = add({"B", 0, 1});
    link(a, b, LinkType::activate);
    // Taken while the template still exists, so the copy carries the link to B. Once the template
    // is closed there is nowhere to look B up, and the link leads to nothing.
    const CustomTagButton linked = current(a);
    state->setSelectedTemplate(std::nullopt);
    engine->handleButtonPress(linked);
    EXPECT_EQ(store.tags().size(), 1u);
    EXPECT_EQ(store.tags()[0].sourceButtonId, a.id);
}

TEST_F(TagModeLinkTest, ALinkedSinglePressIsMadeFirstAndThePresserBecomesLatest) {
    const CustomTagButton a = add({"A", 0, 1});
    const CustomTagButton b = add({"B", 0, 1});
    link(a, b, LinkType::activate);
    press(a, 10);
    ASSERT_EQ(store.tags().size(), 2u);
    EXPECT_EQ(store.tags()[0].sourceButtonId, a.id) << "A's tag is stored before its links run";
    // B's tag was stored later, yet A's is the latest: the pressed button claims that place after
    // its links have run. A later label press in latestFinalized mode would therefore go to A's
    // tag.
    EXPECT_EQ(engine->latestFinalizedTagId(), tagsOf(a)[0].id);
}

// The press's lag window is open before its links run, so a label button it activates labels the new
// tag, in either label mode.
TEST_F(TagModeLinkTest, ALabelButtonActivatedByASinglePressLabelsTheNewTag) {
    for (const LabelAssignmentMode mode :
         {LabelAssignmentMode::latestEngaged, LabelAssignmentMode::latestFinalized}) {
        SCOPED_TRACE(labelAssignmentModeName(mode).toStdString());
        const CustomTagButton shot = add({"Shot", 0, 2});
        const CustomTagButton label =
            add({"Good", 0, 0, TagBehavior::singlePress, CustomTagButtonKind::label, mode});
        link(shot, label, LinkType::activate);
        press(shot, 10);
        ASSERT_EQ(tagsOf(shot).size(), 1u);
        EXPECT_EQ(labelsOf(tagsOf(shot)[0]), QStringList{"Good"});
        // Runs out the 2 s window before the next pass, which adds new buttons to the same
        // template. The old tag is then 5 s old and still inside the 15 s limit, so the second
        // mode must prefer the newer one.
        advance(5);
    }
}

TEST_F(TagModeLinkTest, AToggleActivatingALabelButtonLabelsItsOwnRecordingBeforeItsPreviewStarts) {
    const CustomTagButton toggle = add({"Toggle", 0, 0, TagBehavior::toggle});
    const CustomTagButton label = add({"Good", 0, 0, TagBehavior::singlePress, CustomTagButtonKind::label});
    link(toggle, label, LinkType::activate);
    QStringList events;
    engine->onPreviewLabelChanged = [&](const CustomTagButton&, const QStringList& names) {
        events << "labels:" + names.join(',');
    };
    engine->onPreviewTagStarted = [&](const CustomTagButton& button, MediaTime) {
        events << "started:" + button.label;
    };
    press(toggle, 10);
    // The recording exists before its links run, but its start is announced after them. A listener
    // therefore hears of the label before it hears of the recording.
    EXPECT_EQ(events, (QStringList{"labels:Good", "started:Toggle"}));
    press(toggle, 20);
    // Closing the toggle copies the recording's label to the stored tag, and it appears there
    // once.
    EXPECT_EQ(labelsOf(tagsOf(toggle)[0]), QStringList{"Good"});
}
