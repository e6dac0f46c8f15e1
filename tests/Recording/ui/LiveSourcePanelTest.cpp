// The live-source panel's stream check: a typed address checked beside the panel and handed over
// only once it passed, a saved feed checked with its password from the secret store, the waiting for
// a stream that is not up yet and its end, failures that waiting cannot cure, a check answering after
// the panel closed, Go Live held back until an address to be saved has a name, and a Basic login over
// plain rtsp:// sent only where the user allowed it.

#include "Recording/ui/LiveSourcePanel.h"
#include "Controls/ui/PrimaryButton.h"
#include "Recording/ui/LiveSourcePanelTestSupport.h"
#include "Recording/ui/ProbeStatusView.h"
#include "Recording/ui/SavedFeedsFace.h"
#include "Recording/ui/StreamFeedEditor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

namespace LiveSourcePanelTest {

namespace {
class LiveSourcePanelCheckTest : public Fixture {};
} // namespace

TEST_F(LiveSourcePanelCheckTest, AStreamIsCheckedBesideThePanelAndGoesLiveOnlyOnceItPassed) {
    using State = LiveSourcePanel::ProbeState;
    const std::unique_ptr<LiveSourcePanel> owned = streamPanel();
    LiveSourcePanel& panel = *owned;
    QPushButton* start = panel.startButton();
    ProbeStatusView* status = panel.probeStatus();
    panel.addressField()->setText(QStringLiteral("  rtsp://coach:s3cret@gate.local/live \n"));
    EXPECT_EQ(start->text(), QStringLiteral("Check Feed"));
    ASSERT_TRUE(start->isEnabled());
    EXPECT_TRUE(status->isHidden());

    // The click returns while the camera has not answered: the check runs on a thread of its own.
    start->click();
    ASSERT_TRUE(waitFor([&] { return camera->started() == 1; }));
    EXPECT_EQ(panel.probeState(), State::checking);
    EXPECT_FALSE(status->isHidden());
    EXPECT_EQ(status->shown(), ProbeStatusView::Shown::checking);
    EXPECT_EQ(status->text(), QStringLiteral("Checking feed…"));
    EXPECT_TRUE(status->isSpinning());
    EXPECT_FALSE(start->isEnabled());
    // The login left the address for its own fields, and the check was given it.
    EXPECT_EQ(panel.addressField()->text(), QStringLiteral("rtsp://gate.local/live"));
    EXPECT_EQ(panel.userField()->text(), QStringLiteral("coach"));
    EXPECT_EQ(camera->lastLogin(), (RTSPCredentials{"coach", "s3cret"}));

    camera->answer(kPicture);
    ASSERT_TRUE(waitFor([&] { return panel.probeState() == State::verified; }));
    EXPECT_EQ(status->mark(), QStringLiteral("✓"));
    EXPECT_FALSE(status->isSpinning());
    EXPECT_EQ(status->text(), QStringLiteral("H.264 · 1280 × 720 · with audio"));
    EXPECT_EQ(start->text(), QStringLiteral("Go Live"));
    EXPECT_TRUE(start->isEnabled());
    // The frame rate measured after the answer joins the summary.
    camera->measureFrameRate(25);
    EXPECT_TRUE(waitFor(
        [&] { return status->text() == QStringLiteral("H.264 · 1280 × 720 · 25 fps · with audio"); }));

    // One character more loses the check; a rate measured for the old address is not shown.
    panel.addressField()->setText(QStringLiteral("rtsp://gate.local/live2"));
    EXPECT_EQ(panel.probeState(), State::idle);
    EXPECT_TRUE(status->isHidden());
    EXPECT_EQ(start->text(), QStringLiteral("Check Feed"));
    camera->measureFrameRate(30);
    QTest::qWait(100);
    EXPECT_TRUE(status->isHidden());

    // A check abandoned by an edit: its late answer changes nothing.
    camera->ignoreCancelling();
    start->click();
    ASSERT_TRUE(waitFor([&] { return camera->started() == 2; }));
    panel.addressField()->setText(QStringLiteral("rtsp://gate.local/live"));
    camera->answer(kPicture);
    ASSERT_TRUE(waitFor([&] { return camera->answered() == 2; }));
    QTest::qWait(100);
    EXPECT_EQ(panel.probeState(), State::idle);
    EXPECT_TRUE(status->isHidden());

    // Go Live hands over the checked address with its login. Not a saved feed: it is not remembered.
    Platform::UserDefaults::standard().set(QStringLiteral("ZentuLastStreamURL"),
                                           QStringLiteral("rtsp://old"));
    start->click();
    ASSERT_TRUE(waitFor([&] { return camera->started() == 3; }));
    camera->answer(kPicture);
    ASSERT_TRUE(waitFor([&] { return panel.probeState() == State::verified; }));
    QTimer::singleShot(0, &panel, [start] { start->click(); });
    const std::optional<LiveSourceChoice> started = panel.runModal();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->kind, LiveSourceChoice::Kind::stream);
    EXPECT_EQ(started->url.toString(), QStringLiteral("rtsp://gate.local/live"));
    EXPECT_EQ(started->credentials, (RTSPCredentials{"coach", "s3cret"}));
    EXPECT_TRUE(started->verified);
    EXPECT_FALSE(started->feedID);
    EXPECT_FALSE(Platform::UserDefaults::standard().string(QStringLiteral("ZentuLastStreamURL")));
}

TEST_F(LiveSourcePanelCheckTest, ASavedFeedIsCheckedAndStartedWithItsPasswordFromTheSecretStore) {
    SavedStreamFeed feed{QUuid::createUuid(), "Gate", "rtsp://gate.local/live", "coach", std::nullopt};
    ASSERT_TRUE(SavedStreamFeedStore::save(feed, QStringLiteral("s3cret")));
    const std::unique_ptr<LiveSourcePanel> panel = panelOn(LiveSourcePanel::Mode::feeds);
    ASSERT_EQ(panel->feedList()->count(), 1);
    EXPECT_EQ(panel->feedList()->currentRow(), 0);
    EXPECT_EQ(panel->startButton()->text(), QStringLiteral("Check Feed"));
    panel->startButton()->click();
    ASSERT_TRUE(waitFor([&] { return camera->started() == 1; }));
    EXPECT_EQ(camera->lastLogin(), (RTSPCredentials{"coach", "s3cret"}));
    EXPECT_EQ(panel->probeStatus(), panel->feedStatus());
    EXPECT_EQ(panel->feedStatus()->text(), QStringLiteral("Checking feed…"));
    EXPECT_TRUE(panel->linkStatus()->isHidden());
    camera->answer(kPicture);
    ASSERT_TRUE(waitFor([&] { return panel->startButton()->text() == QStringLiteral("Go Live"); }));
    QTimer::singleShot(0, panel.get(), [&] { panel->startButton()->click(); });
    const std::optional<LiveSourceChoice> started = panel->runModal();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->feedID, feed.id);
    EXPECT_EQ(started->credentials, (RTSPCredentials{"coach", "s3cret"}));
    EXPECT_TRUE(SavedStreamFeedStore::all().at(0).lastUsedAt.has_value());
    EXPECT_EQ(Platform::UserDefaults::standard().string(QStringLiteral("ZentuLastStreamURL")),
              QStringLiteral("rtsp://gate.local/live"));
}

TEST_F(LiveSourcePanelCheckTest, AStreamNotUpYetIsWaitedForAndStopWaitingLeavesThePanelUsable) {
    using State = LiveSourcePanel::ProbeState;
    const std::unique_ptr<LiveSourcePanel> owned = streamPanel();
    LiveSourcePanel& panel = *owned;
    QPushButton* start = panel.startButton();
    ProbeStatusView* status = panel.probeStatus();
    const QUrl url(QStringLiteral("rtsp://gate.local/live"));
    panel.addressField()->setText(url.toString());
    start->click();
    ASSERT_TRUE(waitFor([&] { return camera->started() == 1; }));
    const StreamError unreachable =
        StreamError::fromRtsp(RTSPFailure::of(RTSPFailure::Kind::Unreachable, QStringLiteral("No route")));
    camera->answer(unreachable);
    ASSERT_TRUE(waitFor([&] { return panel.isWaitingForStream(); }));
    EXPECT_EQ(status->shown(), ProbeStatusView::Shown::waiting);
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Waiting for the stream to come up…\n") +
                                          StreamFailureCopy::headline(unreachable, url) + u'\n'))
        << status->text().toStdString();
    EXPECT_TRUE(status->text().contains(QStringLiteral("checked once · last at ")));
    EXPECT_EQ(start->text(), QStringLiteral("Stop waiting"));
    EXPECT_TRUE(start->isEnabled());

    // Each retry keeps the waiting text up and counts, and tells what the last check found.
    ASSERT_TRUE(waitFor([&] { return camera->started() == 2; }));
    EXPECT_EQ(status->shown(), ProbeStatusView::Shown::waiting);
    const QString cutOff = QStringLiteral("A part of the stream was still arriving when the time ran out.");
    const StreamError serverError = StreamError::hlsNotPlayable(cutOff);
    camera->answer(serverError);
    ASSERT_TRUE(
        waitFor([&] { return status->text().contains(QStringLiteral("checked 2 times · last at ")); }));
    EXPECT_TRUE(
        status->text().startsWith(QStringLiteral("Waiting for the stream to come up…\n") + cutOff + u'\n'))
        << status->text().toStdString();

    // Stop waiting while a retry is under way: the retry is abandoned, the last failure shows, and
    // the address can be checked again at once.
    ASSERT_TRUE(waitFor([&] { return camera->started() == 3; }));
    ASSERT_EQ(panel.probeState(), State::checking);
    start->click();
    EXPECT_FALSE(panel.isWaitingForStream());
    EXPECT_EQ(status->shown(), ProbeStatusView::Shown::failure);
    EXPECT_EQ(status->mark(), QStringLiteral("!"));
    EXPECT_EQ(status->text(), StreamFailureCopy::message(serverError, url));
    EXPECT_EQ(start->text(), QStringLiteral("Check Feed"));
    EXPECT_TRUE(start->isEnabled());
    ASSERT_TRUE(waitFor([&] { return camera->abandoned() == 1; }));
    QTest::qWait(150);
    EXPECT_EQ(camera->started(), 3) << "no retry after the waiting stopped";

    start->click();
    ASSERT_TRUE(waitFor([&] { return camera->started() == 4; }));
    camera->answer(kPicture);
    ASSERT_TRUE(waitFor([&] { return panel.probeState() == State::verified; }));
    EXPECT_EQ(start->text(), QStringLiteral("Go Live"));
}

// A failure that waiting cannot cure (a refused login, a part of the stream larger than we read)
// ends the check at once, with what it found; a stream still down 20 minutes after the waiting began
// ends it with that said.
TEST_F(LiveSourcePanelCheckTest, FailuresThatWillNotClearEndTheCheckAndWaitingGivesUpAfterTwentyMinutes) {
    const QUrl url(QStringLiteral("rtsp://gate.local/live"));
    const StreamError lasting[] = {
        StreamError::fromRtsp(RTSPFailure::of(RTSPFailure::Kind::Unauthorized)),
        StreamError::hlsNotPlayable(
            QStringLiteral("A part of the stream is larger than Zentu reads (64 MB)."), true),
    };
    for (const StreamError& failure : lasting) {
        SCOPED_TRACE(StreamFailureCopy::diagnosis(failure).toStdString());
        camera = std::make_shared<FakeNetworkCamera>();
        const std::unique_ptr<LiveSourcePanel> panel = streamPanel();
        panel->addressField()->setText(url.toString());
        panel->startButton()->click();
        ASSERT_TRUE(waitFor([&] { return camera->started() == 1; }));
        camera->answer(failure);
        ASSERT_TRUE(waitFor([&] { return panel->probeState() == LiveSourcePanel::ProbeState::failed; }));
        EXPECT_FALSE(panel->isWaitingForStream());
        EXPECT_EQ(panel->probeStatus()->shown(), ProbeStatusView::Shown::failure);
        EXPECT_EQ(panel->probeStatus()->text(), StreamFailureCopy::message(failure, url));
        EXPECT_EQ(panel->startButton()->text(), QStringLiteral("Check Feed"));
        QTest::qWait(150);
        EXPECT_EQ(camera->started(), 1) << "never retried";
    }

    QDateTime now = QDateTime::currentDateTime();
    camera = std::make_shared<FakeNetworkCamera>();
    const std::unique_ptr<LiveSourcePanel> panel = streamPanel();
    panel->clock = [&now] { return now; };
    panel->addressField()->setText(url.toString());
    panel->startButton()->click();
    const StreamError down = StreamError::fromRtsp(RTSPFailure::of(RTSPFailure::Kind::TimedOut));
    // The waiting begins at the first failure; 1199 s later it goes on, at 1200 s it ends.
    const int secondsBeforeAnswer[] = {0, 1199, 1};
    for (int check = 1; check <= 3; ++check) {
        ASSERT_TRUE(waitFor([&] { return camera->started() == check; })) << check;
        now = now.addSecs(secondsBeforeAnswer[check - 1]);
        camera->answer(down);
    }
    ASSERT_TRUE(waitFor([&] { return !panel->isWaitingForStream(); }));
    EXPECT_FALSE(panel->isWaitingForStream());
    EXPECT_EQ(panel->probeStatus()->shown(), ProbeStatusView::Shown::failure);
    EXPECT_EQ(panel->probeStatus()->text(), QStringLiteral("Stopped waiting after 20 minutes.\n\n") +
                                                StreamFailureCopy::message(down, url));
    QTest::qWait(150);
    EXPECT_EQ(camera->started(), 3);
}

TEST_F(LiveSourcePanelCheckTest, ACheckAnsweringAfterThePanelClosedChangesNothing) {
    camera->ignoreCancelling();
    {
        const std::unique_ptr<LiveSourcePanel> panel = streamPanel();
        panel->addressField()->setText(QStringLiteral("rtsp://gate.local/live"));
        panel->startButton()->click();
        ASSERT_TRUE(waitFor([&] { return camera->started() == 1; }));
        QTimer::singleShot(0, panel.get(), [&] { panel->reject(); });
        EXPECT_FALSE(panel->runModal());
    }
    // The answer reaches the main thread after the panel is gone (a sanitizer build catches any use
    // of it).
    camera->answer(kPicture);
    ASSERT_TRUE(waitFor([&] { return camera->answered() == 1; }));
    QTest::qWait(200);
    EXPECT_FALSE(Platform::UserDefaults::standard().string(QStringLiteral("ZentuLastStreamURL")));
}

// "Save this feed for next time" with no usable name holds Go Live back, and only once the address
// passed its check; a feed started from the saved feeds is one already and needs no name.
TEST_F(LiveSourcePanelCheckTest, AnAddressToBeSavedGoesLiveOnlyOnceItHasAName) {
    struct Case {
        const char* what;
        const char* address;
        bool pickSavedFeed;
        bool check;
        bool saveBox;
        const char* name;
        const char* title;
        bool enabled;
    };
    const Case cases[] = {
        {"not checked yet, no name", "rtsp://gate.local/live", false, false, true, "", "Check Feed", true},
        {"checked, no name", "rtsp://gate.local/live", false, true, true, "", "Go Live", false},
        {"checked, a name of spaces", "rtsp://gate.local/live", false, true, true, " \t ", "Go Live", false},
        {"checked, named", "rtsp://gate.local/live", false, true, true, "Centre camera", "Go Live", true},
        {"checked, box off", "rtsp://gate.local/live", false, true, false, "", "Go Live", true},
        {"not a stream", "ftp://files.local/x", false, false, true, "Centre camera", "Check Feed", false},
        {"a saved feed, no name", nullptr, true, true, true, "", "Go Live", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Platform::UserDefaults::standard().remove(QStringLiteral("ZentuSavedStreamFeeds"));
        if (c.pickSavedFeed) {
            ASSERT_TRUE(SavedStreamFeedStore::save(
                {QUuid::createUuid(), "Gate", "rtsp://gate.local/live", QString(), std::nullopt},
                std::nullopt));
        }
        camera = std::make_shared<FakeNetworkCamera>();
        const std::unique_ptr<LiveSourcePanel> panel =
            panelOn(c.pickSavedFeed ? LiveSourcePanel::Mode::feeds : LiveSourcePanel::Mode::link);
        if (!c.pickSavedFeed)
            panel->addressField()->setText(QString::fromUtf8(c.address));
        if (c.check) {
            ASSERT_TRUE(verify(*panel));
        }
        panel->saveFeedCheckbox()->setChecked(c.saveBox);
        panel->saveNameField()->setText(QString::fromUtf8(c.name));
        EXPECT_EQ(panel->startButton()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(panel->startButton()->isEnabled(), c.enabled);
        // Typing the name never loses the check.
        EXPECT_EQ(panel->probeState() == LiveSourcePanel::ProbeState::verified, c.check);
    }
}

TEST_F(LiveSourcePanelCheckTest, ABasicLoginOverPlainRtspIsSentOnlyWhereTheUserAllowedIt) {
    const StreamError basicInClear =
        StreamError::fromRtsp(RTSPFailure::of(RTSPFailure::Kind::BasicLoginInClear));
    struct Asked {
        QString host;
        std::optional<QString> feedName;
    };
    std::vector<Asked> asked;
    bool answer = false;
    auto panelAsking = [&](LiveSourcePanel::Mode mode = LiveSourcePanel::Mode::link) {
        auto panel = panelOn(mode);
        panel->confirmBasicLoginInClear = [&](const QString& host, const std::optional<QString>& feedName) {
            asked.push_back({host, feedName});
            return answer;
        };
        return panel;
    };

    // A typed address: refused, the failure is told in plain words and nothing is sent again.
    {
        auto panel = panelAsking();
        panel->addressField()->setText(QStringLiteral("rtsp://coach:s3cret@gate.local/live"));
        panel->startButton()->click();
        ASSERT_TRUE(waitFor([&] { return camera->started() == 1; }));
        EXPECT_FALSE(camera->lastLogin()->allowsBasicOverPlainRTSP);
        camera->answer(basicInClear);
        ASSERT_TRUE(waitFor([&] { return panel->probeState() == LiveSourcePanel::ProbeState::failed; }));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].host, QStringLiteral("gate.local"));
        EXPECT_FALSE(asked[0].feedName);
        EXPECT_TRUE(panel->probeStatus()->text().contains(QStringLiteral("anyone on the network")))
            << panel->probeStatus()->text().toStdString();
        QTest::qWait(100);
        EXPECT_EQ(camera->started(), 1);
    }
    // Allowed: checked again with the allowance, and Go Live hands it over with the login.
    answer = true;
    {
        auto panel = panelAsking();
        panel->addressField()->setText(QStringLiteral("rtsp://coach:s3cret@gate.local/live"));
        panel->startButton()->click();
        ASSERT_TRUE(waitFor([&] { return camera->started() == 2; }));
        camera->answer(basicInClear);
        ASSERT_TRUE(waitFor([&] { return camera->started() == 3; }));
        EXPECT_EQ(asked.size(), 2u);
        EXPECT_EQ(camera->lastLogin(), (RTSPCredentials{"coach", "s3cret", true}));
        camera->answer(kPicture);
        ASSERT_TRUE(waitFor([&] { return panel->probeState() == LiveSourcePanel::ProbeState::verified; }));
        QTimer::singleShot(0, panel.get(), [&] { panel->startButton()->click(); });
        const std::optional<LiveSourceChoice> started = panel->runModal();
        ASSERT_TRUE(started);
        EXPECT_EQ(started->credentials, (RTSPCredentials{"coach", "s3cret", true}));
    }
    // The same typed address in a new panel is asked about again.
    {
        auto panel = panelAsking();
        panel->addressField()->setText(QStringLiteral("rtsp://coach:s3cret@gate.local/live"));
        panel->startButton()->click();
        ASSERT_TRUE(waitFor([&] { return camera->started() == 4; }));
        EXPECT_FALSE(camera->lastLogin()->allowsBasicOverPlainRTSP);
        camera->answer(basicInClear);
        ASSERT_TRUE(waitFor([&] { return asked.size() == 3u; }));
        ASSERT_TRUE(waitFor([&] { return camera->started() == 5; }));
        camera->answer(kPicture);
        ASSERT_TRUE(waitFor([&] { return panel->probeState() == LiveSourcePanel::ProbeState::verified; }));
    }
    // A saved feed keeps the answer: asked once, then never again.
    SavedStreamFeed feed{QUuid::createUuid(), "Gate", "rtsp://gate.local/live", "coach", std::nullopt};
    ASSERT_TRUE(SavedStreamFeedStore::save(feed, QStringLiteral("s3cret")));
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first use of the feed" : "next use of the feed");
        auto panel = panelAsking(LiveSourcePanel::Mode::feeds);
        EXPECT_EQ(panel->feedList()->currentRow(), 0);
        const int before = camera->started();
        panel->startButton()->click();
        ASSERT_TRUE(waitFor([&] { return camera->started() == before + 1; }));
        EXPECT_EQ(camera->lastLogin()->allowsBasicOverPlainRTSP, !first);
        if (first) {
            camera->answer(basicInClear);
            ASSERT_TRUE(waitFor([&] { return camera->started() == before + 2; }));
            EXPECT_EQ(asked.back().feedName, QStringLiteral("Gate"));
            EXPECT_TRUE(SavedStreamFeedStore::all().at(0).allowsBasicOverPlainRTSP);
        }
        camera->answer(kPicture);
        ASSERT_TRUE(waitFor([&] { return panel->probeState() == LiveSourcePanel::ProbeState::verified; }));
    }
    EXPECT_EQ(asked.size(), 4u);

    // The feed editor shows the allowance and takes it back.
    auto panel = panelOn(LiveSourcePanel::Mode::feeds);
    panel->editSelectedFeed();
    EXPECT_TRUE(panel->feedEditor()->basicLoginBox()->isChecked());
    panel->feedEditor()->basicLoginBox()->setChecked(false);
    panel->startButton()->click(); // Save Feed
    EXPECT_FALSE(panel->isEditingFeed());
    EXPECT_FALSE(SavedStreamFeedStore::all().at(0).allowsBasicOverPlainRTSP);
}

} // namespace LiveSourcePanelTest
