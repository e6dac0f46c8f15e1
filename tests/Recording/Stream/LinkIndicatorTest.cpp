#include "Recording/Stream/LinkIndicator.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using ChangeKind = LinkIndicator::Change::Kind;

namespace {

// One tick and what it must give: the change and then the status at the same moment.
struct Step {
    double now;
    double failed;
    double lost;
    bool forced;
    ChangeKind change;
    LinkStatus status;
    int missed = -1;         // checked when >= 0
    double serverFailed = 0; // of `failed`, the server's
    double unreached = 0;    // of `failed`, for want of a connection to the server
};

void play(LinkIndicator& indicator, const std::vector<Step>& steps, const char* story) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const auto change = indicator.tick({s.failed, s.lost, s.forced, s.serverFailed, s.unreached}, s.now);
        EXPECT_EQ(change.kind, s.change) << story << " step " << i;
        if (s.missed >= 0) {
            EXPECT_EQ(change.missed, s.missed) << story << " step " << i;
        }
        EXPECT_EQ(indicator.status(s.now), s.status)
            << story << " step " << i << ": " << indicator.status(s.now).warningNote().detail.toStdString()
            << indicator.status(s.now).text().toStdString();
    }
}

const LinkStatus kQuiet = LinkStatus::quiet();
LinkStatus slow(const char* detail, const char* subject = "SLOW LINK") {
    return LinkStatus::warning({subject, detail});
}

} // namespace

TEST(LinkIndicator, WarnsCountsAndStandsDown) {
    LinkIndicator indicator;
    play(
        indicator,
        {
            {0, 0, 0, false, ChangeKind::unchanged, kQuiet},
            {5, 3.4, 0, false, ChangeKind::warningUp, slow("3s MISSED"), 3},
            {10, 3.4, 6.0, false, ChangeKind::unchanged, slow("6s MISSED")}, // lost raises the count while up
            {29, 3.4, 6.0, false, ChangeKind::unchanged, slow("6s MISSED")},
            {30, 3.4, 6.0, false, ChangeKind::stoodDown, LinkStatus::restored("LINK RESTORED")},
            {32, 9.0, 6.0, false, ChangeKind::unchanged,
             LinkStatus::restored("LINK RESTORED")}, // ignored while shown
            {34.6, 9.0, 6.0, false, ChangeKind::unchanged, kQuiet},
            // Noticed after the notice, counted from the stand-down: 9 - 3.4.
            {35, 9.0, 6.0, false, ChangeKind::warningUp, slow("6s MISSED"), 6},
        },
        "plain");
    EXPECT_EQ(indicator.tick({9.0, 6.0, false}, 36).text, QString()) << "unchanged carries nothing";

    LinkIndicator small;
    play(small,
         {
             {0, 0, 5, false, ChangeKind::unchanged, kQuiet}, // lost alone raises nothing from idle
             {1, 0.3, 5, false, ChangeKind::warningUp, slow("5s MISSED"), 5},
         },
         "lost counts once up");
    LinkIndicator tiny;
    play(tiny, {{1, 0.3, 0, false, ChangeKind::warningUp, kQuiet, 0}}, "under a second shows nothing");
}

// Footage the stream's server failed to send (it answered with errors, or sent segments with nothing
// in them) is named as the server's on the badge, whichever side of the link was found slow; footage
// the link could not bring is the link's. Mostly the server's, it is the server's.
TEST(LinkIndicator, TheServersFailuresNameTheServer) {
    LinkIndicator indicator;
    indicator.side = LinkSide::coachsConnection;
    play(indicator,
         {
             {0, 4, 0, false, ChangeKind::warningUp, slow("4s MISSED", "STREAM SERVER FAILING"), 4, 4},
             {5, 6, 0, false, ChangeKind::unchanged, slow("6s MISSED", "STREAM SERVER FAILING"), -1, 5},
             {31, 6, 0, false, ChangeKind::stoodDown, LinkStatus::restored("STREAM SERVER RESTORED"), -1, 5},
             {36, 6, 0, false, ChangeKind::unchanged, kQuiet, -1, 5},
             // Counted from the stand-down: now the link's.
             {40, 9, 0, false, ChangeKind::warningUp, slow("3s MISSED"), 3, 5},
         },
         "server, then link");
}

// Footage no connection to the stream's server could be made for (the link was gone, or the server's
// host) names the server as unreachable on the badge, whichever side of the link was found slow, and
// its return as the server reached again; what fails after that is counted afresh, mostly the
// server's failures then.
TEST(LinkIndicator, FootageNoConnectionCouldBeMadeForNamesTheServerUnreachable) {
    LinkIndicator indicator;
    indicator.side = LinkSide::coachsConnection;
    play(
        indicator,
        {
            {0, 7, 0, false, ChangeKind::warningUp, slow("7s MISSED", "STREAM SERVER UNREACHABLE"), 7, 0, 7},
            {5, 9, 0, false, ChangeKind::unchanged, slow("9s MISSED", "STREAM SERVER UNREACHABLE"), -1, 0, 8},
            {31, 9, 0, false, ChangeKind::stoodDown, LinkStatus::restored("STREAM SERVER REACHED AGAIN"), -1,
             0, 8},
            {36, 9, 0, false, ChangeKind::unchanged, kQuiet, -1, 0, 8},
            {40, 13, 0, false, ChangeKind::warningUp, slow("4s MISSED", "STREAM SERVER FAILING"), 4, 3, 9},
        },
        "unreached, then the server's");
}

TEST(LinkIndicator, RungNotesSidesAndReturningTrouble) {
    LinkIndicator indicator;
    indicator.side = LinkSide::streamsLink;
    play(indicator, {{0, 2, 0, true, ChangeKind::warningUp, slow("2s MISSED", "STREAM LINK IS SLOW")}},
         "side");
    indicator.rungNote = QStringLiteral("RECORDING 720p");
    play(indicator,
         {
             {25, 2, 0, true, ChangeKind::droppedToNote, LinkStatus::note("RECORDING 720p")},
             {40, 2, 0, true, ChangeKind::unchanged, LinkStatus::note("RECORDING 720p")},
             // New trouble brings the warning back with the failure text, not the note.
             {41, 4, 0, true, ChangeKind::warningUp, slow("4s MISSED", "STREAM LINK IS SLOW"), 4},
             {66, 4, 0, true, ChangeKind::droppedToNote, LinkStatus::note("RECORDING 720p")},
             {91, 4, 0, false, ChangeKind::stoodDown, LinkStatus::restored("STREAM LINK RESTORED")},
         },
         "settled");
    EXPECT_FALSE(indicator.rungNote);
    EXPECT_EQ(indicator.side, LinkSide::undecided);

    // A rung note marked as trouble raises the warning by itself and shows the note.
    LinkIndicator trouble;
    trouble.side = LinkSide::coachsConnection;
    trouble.rungNote = QStringLiteral("RECORDING 480p");
    trouble.rungNoteIsTrouble = true;
    const auto up = trouble.tick({0, 0, false}, 100);
    EXPECT_EQ(up, (LinkIndicator::Change{ChangeKind::warningUp, 0, "RECORDING 480p"}));
    EXPECT_EQ(trouble.status(100), LinkStatus::warning({"YOUR CONNECTION IS SLOW", "RECORDING 480p"}));
    // Held below the ceiling without a note: stands down instead of settling.
    trouble.rungNote.reset();
    EXPECT_EQ(trouble.tick({0, 0, true}, 125).kind, ChangeKind::stoodDown);
    EXPECT_EQ(trouble.status(125), LinkStatus::restored("CONNECTION RESTORED"));
    // Readings that are not numbers stop nothing.
    EXPECT_EQ(trouble.tick({std::nan(""), INFINITY, false}, 200).kind, ChangeKind::unchanged);
}

// A list that names a segment with an absurd duration is told as a bad stream for 20 s after it last
// did, unless a warning says footage is missed; a warning that hid it gives it the 20 s again once it
// went. Each story: ticks of failed seconds, and the badge at that moment for the faulty list read last.
TEST(LinkIndicator, TellsAFaultyListForAsLongAsItMatters) {
    struct Step {
        double now;
        double failed;
        std::optional<double> faultyListAt;
        LinkStatus status;
    };
    struct Story {
        const char* name;
        std::vector<Step> steps;
    };
    const LinkStatus bad = slow("FAULTY PLAYLIST", "BAD STREAM");
    const LinkStatus restored = LinkStatus::restored("LINK RESTORED");
    const std::vector<Story> stories = {
        {"alone: while the list names it, and 20 s after",
         {{10, 0, 10, bad}, {16, 0, 16, bad}, {35.5, 0, 16, bad}, {36.5, 0, 16, kQuiet}}},
        {"hidden by a warning: told for 20 s once the warning went",
         {{5, 3, {}, slow("3s MISSED")},
          {10, 3, 10, slow("3s MISSED")},
          {16, 3, 16, slow("3s MISSED")},
          {30, 3, 16, bad}, // the warning stood down at 30: the fault, not the restored notice
          {49.5, 3, 16, bad},
          {50.5, 3, 16, kQuiet}}},
        {"a warning after the fault's time brings it not back",
         {{16, 0, 16, bad}, {40, 2, 16, slow("2s MISSED")}, {65, 2, 16, restored}, {70, 2, 16, kQuiet}}},
        {"a fault listed again is told again", {{16, 0, 16, bad}, {40, 0, 16, kQuiet}, {41, 0, 41, bad}}},
    };
    for (const Story& story : stories) {
        SCOPED_TRACE(story.name);
        LinkIndicator indicator;
        for (const Step& step : story.steps) {
            indicator.tick({step.failed, 0, false}, step.now);
            const LinkStatus shown = indicator.status(step.now, step.faultyListAt);
            EXPECT_EQ(shown, step.status)
                << "at " << step.now << ": " << shown.warningNote().subject.toStdString() << " "
                << shown.text().toStdString();
        }
    }
}

// Footage a restart of the stream cost is the stream's doing: told as such for a minute after it was
// last lost, where the badge would be quiet; a slow link's warning (footage missed on the link) and a
// faulty list come first, and the note is back once they went, within its minute.
TEST(LinkIndicator, TellsWhatARestartOfTheStreamCost) {
    using RestartLoss = LinkIndicator::RestartLoss;
    struct Step {
        double now;
        double failed;
        std::optional<RestartLoss> restartLoss;
        LinkStatus status;
        std::optional<double> faultyListAt = std::nullopt;
    };
    struct Story {
        const char* name;
        std::vector<Step> steps;
    };
    const LinkStatus restarted = LinkStatus::note("STREAM RESTARTED • 2s NOT RECORDED");
    const std::vector<Story> stories = {
        {"alone: for a minute after it was lost",
         {{10, 0, RestartLoss{10, 2.0}, restarted},
          {69.5, 0, RestartLoss{10, 2.0}, restarted},
          {70.5, 0, RestartLoss{10, 2.0}, kQuiet}}},
        {"a restart that lost nothing, or less than a second, tells nothing or a second",
         {{10, 0, RestartLoss{10, 0.0}, kQuiet},
          {11, 0, RestartLoss{11, 0.4}, LinkStatus::note("STREAM RESTARTED • 1s NOT RECORDED")}}},
        {"a slow link's warning and a faulty list come first",
         {{5, 3, RestartLoss{5, 2.0}, slow("3s MISSED")},
          {10, 3, RestartLoss{5, 2.0}, slow("3s MISSED")},
          {30, 3, RestartLoss{5, 2.0}, LinkStatus::restored("LINK RESTORED")},
          {36, 3, RestartLoss{5, 2.0}, slow("FAULTY PLAYLIST", "BAD STREAM"), 36},
          {57, 3, RestartLoss{5, 2.0}, restarted, 36},
          {65.5, 3, RestartLoss{5, 2.0}, kQuiet, 36}}},
    };
    for (const Story& story : stories) {
        SCOPED_TRACE(story.name);
        LinkIndicator indicator;
        for (const Step& step : story.steps) {
            indicator.tick({step.failed, 0, false}, step.now);
            const LinkStatus shown = indicator.status(step.now, step.faultyListAt, step.restartLoss);
            EXPECT_EQ(shown, step.status)
                << "at " << step.now << ": " << shown.warningNote().subject.toStdString() << " "
                << shown.text().toStdString();
        }
    }
}
