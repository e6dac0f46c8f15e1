// Label presses: which recordings and tags each mode labels, feedback, undo and the log line.
#include "Platform/UndoManager.h"
#include "TagModeFixture.h"

using namespace TagModeTest;
using LabelTargetResolver::Candidate;
using LabelTargetResolver::Target;

// Checks the choice of targets on its own, without an engine: a mode, a list of dated candidates
// and a fixed now go in, and the expected targets come out in order.
TEST(LabelTargetResolverTest, TargetsByMode) {
    const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    const QUuid t1 = QUuid::createUuid(), t2 = QUuid::createUuid(), b1 = QUuid::createUuid();
    const Candidate toggle{Candidate::Kind::openToggle, b1, now.addSecs(-3)};
    const Candidate live{Candidate::Kind::liveTag, t1, now.addSecs(-1)};
    // Shares its tag id with `live`, as when one tag is both inside its lag window and the latest
    // finished one.
    const Candidate finalizedSame{Candidate::Kind::finalizedTag, t1, now.addSecs(-1)};
    const Candidate oldFinalized{Candidate::Kind::finalizedTag, t2, now.addSecs(-8)};
    struct Case {
        const char* name;
        LabelAssignmentMode mode;
        std::vector<Candidate> candidates;
        std::vector<Target> expected;
    };
    // Engaged mode takes open toggles and live tags whatever their age, in the order given, and
    // drops repeats. Finalized mode compares dates across all kinds and takes a single winner: the
    // live tag at 1 s beats the toggle at 3 s, while a toggle at 2 s beats the finished tag at 8
    // s. The age limit of 15 s is inclusive, so 15,000 ms passes and 15,100 ms does not; a future
    // date has a negative age and passes. The last two modes give no target even with candidates
    // present.
    const Case cases[] = {
        {"engaged: open and live, finalized ignored",
         LabelAssignmentMode::latestEngaged,
         {toggle, live, oldFinalized},
         {{Target::Kind::openToggle, b1}, {Target::Kind::tag, t1}}},
        {"engaged: no repeats", LabelAssignmentMode::latestEngaged, {live, live}, {{Target::Kind::tag, t1}}},
        {"engaged: a finished tag alone is no target",
         LabelAssignmentMode::latestEngaged,
         {oldFinalized},
         {}},
        {"finalized: the newest wins",
         LabelAssignmentMode::latestFinalized,
         {toggle, live},
         {{Target::Kind::tag, t1}}},
        {"finalized: the same tag twice gives it once",
         LabelAssignmentMode::latestFinalized,
         {live, finalizedSame},
         {{Target::Kind::tag, t1}}},
        {"finalized: an open toggle newer than a finished tag",
         LabelAssignmentMode::latestFinalized,
         {{Candidate::Kind::openToggle, b1, now.addSecs(-2)}, oldFinalized},
         {{Target::Kind::openToggle, b1}}},
        {"finalized: exactly 15 s",
         LabelAssignmentMode::latestFinalized,
         {{Candidate::Kind::finalizedTag, t2, now.addMSecs(-15'000)}},
         {{Target::Kind::tag, t2}}},
        {"finalized: 15.1 s is too old",
         LabelAssignmentMode::latestFinalized,
         {{Candidate::Kind::finalizedTag, t2, now.addMSecs(-15'100)}},
         {}},
        {"finalized: a future date passes",
         LabelAssignmentMode::latestFinalized,
         {{Candidate::Kind::liveTag, t2, now.addSecs(60)}},
         {{Target::Kind::tag, t2}}},
        {"finalized: nothing", LabelAssignmentMode::latestFinalized, {}, {}},
        {"action only", LabelAssignmentMode::actionOnly, {toggle, live}, {}},
        {"cut all", LabelAssignmentMode::cutAllNow, {toggle, live}, {}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(LabelTargetResolver::targets(each.mode, each.candidates, now), each.expected) << each.name;
    }
}

class TagModeLabelTest : public TagModeFixture {
protected:
    // Lead and lag are zero, since a label press makes no tag of its own.
    CustomTagButton label(const QString& name, LabelAssignmentMode mode) {
        return add({name, 0, 0, TagBehavior::singlePress, CustomTagButtonKind::label, mode});
    }
};

TEST_F(TagModeLabelTest, LatestFinalizedLabelsWithinFifteenSecondsElseFlashesRejected) {
    const CustomTagButton shot = add({"Shot", 0, 1});
    const CustomTagButton good = label("Good", LabelAssignmentMode::latestFinalized);
    press(shot, 10);
    // The age counts from the press at clock 0, not from the end of the 1 s lag. Here it is
    // exactly 15 s and still accepted. The 25 in the next press is media time and plays no part in
    // the age.
    advance(15.0);
    press(good, 25);
    EXPECT_EQ(labelsOf(tagsOf(shot)[0]), QStringList{"Good"});
    EXPECT_EQ(feedback.calls.last(), "pulse:Good");
    EXPECT_EQ(lines.last(), "[Zentu.Label] 'Good' mode=latestFinalized targets=1\n");

    const CustomTagButton late = label("Late", LabelAssignmentMode::latestFinalized);
    // Now 15.1 s since the press. Were the age counted from the end of the lag it would be 14.1 s,
    // and Late would still find the tag.
    advance(0.1);
    press(late, 25);
    EXPECT_EQ(labelsOf(tagsOf(shot)[0]), QStringList{"Good"});
    EXPECT_EQ(feedback.calls.last(), "rejected:Late");
}

TEST_F(TagModeLabelTest, LatestFinalizedPrefersTheNewestOfRecordingsAndTags) {
    const CustomTagButton toggle = add({"Toggle", 0, 0, TagBehavior::toggle});
    const CustomTagButton shot = add({"Shot", 0, 0.5});
    const CustomTagButton good = label("Good", LabelAssignmentMode::latestFinalized);
    press(toggle, 10);
    advance(2);
    press(shot, 12);
    advance(1);
    // The clock is at 3 s: the toggle was opened 3 s ago and Shot was pressed 1 s ago, so Shot
    // wins and the open recording stays without labels.
    press(good, 13);
    EXPECT_EQ(labelsOf(tagsOf(shot)[0]), QStringList{"Good"});
    EXPECT_TRUE(engine->pendingRecordings()[0].labels.empty());

    advance(8);
    const CustomTagButton second = add({"Second", 0, 0, TagBehavior::toggle});
    press(second, 21);
    advance(2);
    // The clock is at 13 s: Second was opened 2 s ago and Shot was pressed 11 s ago. Shot is still
    // inside the 15 s limit, so it loses by being older and not by having expired.
    press(good, 23);
    // Recordings are listed in the order they were opened, so index 0 is Toggle and index 1 is
    // Second.
    EXPECT_EQ(engine->pendingRecordings()[1].labels.size(), 1u) << "the newer open recording";
    EXPECT_EQ(labelsOf(tagsOf(shot)[0]), QStringList{"Good"});
}

TEST_F(TagModeLabelTest, LatestEngagedLabelsEveryOpenRecordingThenEveryLiveTag) {
    const CustomTagButton a = add({"A", 0, 0, TagBehavior::toggle});
    const CustomTagButton b = add({"B", 0, 0, TagBehavior::toggle});
    const CustomTagButton shot = add({"Shot", 0, 5});
    const CustomTagButton good = label("Good", LabelAssignmentMode::latestEngaged);
    QStringList order;
    // Reports labels on open recordings. Shot is already a stored tag, so it never shows up in
    // `order` and is checked in the store instead.
    engine->onPreviewLabelChanged = [&](const CustomTagButton& button, const QStringList&) {
        order << button.label;
    };
    press(a, 1);
    press(b, 2);
    press(shot, 3);
    press(good, 4);
    EXPECT_EQ(order, (QStringList{"A", "B"}));
    EXPECT_EQ(labelsOf(tagsOf(shot)[0]), QStringList{"Good"});
    // Two open recordings plus one tag whose 5 s window is still open, because the clock has not
    // moved.
    EXPECT_EQ(lines.last(), "[Zentu.Label] 'Good' mode=latestEngaged targets=3\n");
}

TEST_F(TagModeLabelTest, LatestEngagedFindsNothingOnceTheWindowHasPassed) {
    const CustomTagButton shot = add({"Shot", 0, 1});
    const CustomTagButton good = label("Good", LabelAssignmentMode::latestEngaged);
    press(shot, 10);
    // Lag 1 s and 1000 ms gone, so this is the exact end of the window, which already counts as
    // passed. The engine has to judge by the clock, as the deferred action has had no chance to
    // clean up.
    elapsedMs += 1000; // the window has passed, its expiry action has not run yet
    press(good, 11);
    EXPECT_TRUE(labelsOf(tagsOf(shot)[0]).isEmpty());
    EXPECT_EQ(feedback.calls.last(), "rejected:Good");
    // The label press itself took the entry out, since the expiry action is still waiting.
    EXPECT_TRUE(engine->activeLagTags().empty()) << "pruned";
}

TEST_F(TagModeLabelTest, ARecordingCarriesOneLabelPerLabelButton) {
    const CustomTagButton toggle = add({"Toggle", 0, 0, TagBehavior::toggle});
    const CustomTagButton good = label("Good", LabelAssignmentMode::latestEngaged);
    int previews = 0;
    engine->onPreviewLabelChanged = [&](const CustomTagButton&, const QStringList& names) {
        ++previews;
        EXPECT_EQ(names, QStringList{"Good"});
    };
    press(toggle, 1);
    press(good, 2);
    // The second press finds the label already on the recording: nothing is added and the preview
    // is not told again.
    press(good, 3);
    EXPECT_EQ(engine->pendingRecordings()[0].labels.size(), 1u);
    EXPECT_EQ(previews, 1);
}

TEST_F(TagModeLabelTest, LabellingSeveralTagsIsOneUndoStep) {
    const CustomTagButton a = add({"A", 0, 5});
    const CustomTagButton b = add({"B", 0, 5});
    const CustomTagButton good = label("Good", LabelAssignmentMode::latestEngaged);
    press(a, 1);
    press(b, 2);
    // Clears the undo steps of the two tag presses, so whatever can be undone from here on comes
    // from the label press.
    undo->removeAllActions();
    press(good, 3);
    EXPECT_EQ(labelsOf(tagsOf(a)[0]), QStringList{"Good"});
    EXPECT_EQ(labelsOf(tagsOf(b)[0]), QStringList{"Good"});
    EXPECT_EQ(undo->undoActionName(), "Add Label");
    undo->undo();
    EXPECT_TRUE(labelsOf(tagsOf(a)[0]).isEmpty());
    EXPECT_TRUE(labelsOf(tagsOf(b)[0]).isEmpty());
    // With one step per tag, a single undo would have left one of the tags labelled and something
    // still to undo.
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(TagModeLabelTest, FeedbackPulsesForTargetsLinksAndActionOnly) {
    const CustomTagButton other = add({"Other", 0, 0});
    const CustomTagButton linked = label("Linked", LabelAssignmentMode::latestEngaged);
    link(linked, other, LinkType::activate);
    const CustomTagButton action = label("Action", LabelAssignmentMode::actionOnly);
    press(linked, 1); // no target, but a link: it pulses
    EXPECT_TRUE(feedback.calls.contains("pulse:Linked"));
    EXPECT_FALSE(feedback.calls.contains("rejected:Linked"));
    // Finding no target does not stop the links: Other was pressed through the link and made its
    // tag.
    EXPECT_EQ(tagsOf(other).size(), 1u);
    press(action, 2); // labels nothing even with a live tag around
    EXPECT_EQ(feedback.calls.last(), "pulse:Action");
    EXPECT_EQ(lines.last(), "[Zentu.Label] 'Action' mode=actionOnly targets=0\n");
    // The tag made through the link carries neither Linked nor Action.
    EXPECT_TRUE(labelsOf(tagsOf(other)[0]).isEmpty());
}

TEST_F(TagModeLabelTest, DisabledLabelButtonsStillLabel) {
    const CustomTagButton shot = add({"Shot", 0, 3});
    CustomTagButton good = label("Good", LabelAssignmentMode::latestEngaged);
    good.isEnabled = false;
    press(shot, 1);
    // Passed straight to the engine because only this local copy is disabled; press would fetch
    // the template's copy, which is still enabled.
    engine->handleButtonPress(good);
    EXPECT_EQ(labelsOf(tagsOf(shot)[0]), QStringList{"Good"});
}
