// The live-source panel and the feed editor: the camera face's choice and what it remembers; the
// stream check that runs beside the panel (a typed address with its login, a saved feed with its
// password from the secret store), the waiting for a stream that is not up yet and its end, a check
// answering after the panel closed; a typed address kept as a saved feed when it goes live; and a
// password the secret store refuses.

#include "Recording/ui/LiveSourcePanel.h"
#include "Platform/UserDefaults.h"
#include "Recording/CredentialStore.h"
#include "Recording/SavedStreamFeed.h"
#include "Recording/ui/ProbeStatusView.h"
#include "Recording/ui/StreamFeedEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

using Platform::Media::CaptureDevice;

namespace {

class FakeCredentialStore : public CredentialStore {
public:
    bool refuses = false;
    QMap<QString, QString> items;
    std::optional<QString> password(const QString& account) override {
        return items.contains(account) ? std::optional<QString>(items.value(account)) : std::nullopt;
    }
    bool writePassword(const QString& account, const QString& password, QString* error) override {
        if (refuses) {
            *error = QStringLiteral("no secret service");
            return false;
        }
        items.insert(account, password);
        return true;
    }
    void deletePassword(const QString& account) override { items.remove(account); }
};

// The network camera's side of a stream check, answered by the test: each check waits until the test
// hands it an answer, or until it is abandoned. Shared with the checks' threads, which may outlive
// the panel.
class FakeNetworkCamera {
public:
    using Answer = std::variant<StreamProbe::RtspStart, StreamError>;

    static StreamProbe::RtspCheck seam(const std::shared_ptr<FakeNetworkCamera>& camera) {
        return [camera](const QUrl&, const std::optional<RTSPCredentials>& login, double,
                        const std::function<bool()>& cancelled,
                        const std::function<void(double)>& onFrameRate) -> Answer {
            std::unique_lock lock(camera->m_lock);
            ++camera->m_started;
            camera->m_lastLogin = login;
            camera->m_onFrameRate = onFrameRate;
            while (camera->m_answers.empty()) {
                if (!camera->m_ignoresCancel && cancelled()) {
                    ++camera->m_abandoned;
                    return StreamError::cancelled();
                }
                camera->m_changed.wait_for(lock, std::chrono::milliseconds(10));
            }
            Answer answer = camera->m_answers.front();
            camera->m_answers.pop_front();
            ++camera->m_answered;
            return answer;
        };
    }
    // A camera that answers even a check the panel abandoned (its answer arrives late).
    void ignoreCancelling() {
        std::lock_guard lock(m_lock);
        m_ignoresCancel = true;
    }
    void answer(Answer next) {
        std::lock_guard lock(m_lock);
        m_answers.push_back(std::move(next));
        m_changed.notify_all();
    }
    int started() const {
        std::lock_guard lock(m_lock);
        return m_started;
    }
    int answered() const {
        std::lock_guard lock(m_lock);
        return m_answered;
    }
    int abandoned() const {
        std::lock_guard lock(m_lock);
        return m_abandoned;
    }
    std::optional<RTSPCredentials> lastLogin() const {
        std::lock_guard lock(m_lock);
        return m_lastLogin;
    }
    // What the check measures after it answered; delivered on the main thread.
    void measureFrameRate(double rate) {
        std::function<void(double)> deliver;
        {
            std::lock_guard lock(m_lock);
            deliver = m_onFrameRate;
        }
        deliver(rate);
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Answer> m_answers;
    int m_started = 0;
    int m_answered = 0;
    int m_abandoned = 0;
    std::optional<RTSPCredentials> m_lastLogin;
    std::function<void(double)> m_onFrameRate;
    bool m_ignoresCancel = false;
};

const StreamProbe::RtspStart kPicture{1280, 720, true};
// Generous: the checks run on threads of their own, on a loaded machine.
constexpr int kWaitMs = 10000;

class LiveSourcePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* key : {"ZentuSavedStreamFeeds", "zentu.live.videoDeviceID", "zentu.live.audioUID",
                                "zentu.live.quality", "ZentuLiveSourceMode", "ZentuLastStreamURL"})
            Platform::UserDefaults::standard().remove(QString::fromLatin1(key));
        CredentialStore::setShared(store);
    }
    void TearDown() override { CredentialStore::setShared(nullptr); }
    // A panel on its stream face whose network-camera checks the test answers.
    std::unique_ptr<LiveSourcePanel> streamPanel() {
        auto panel = std::make_unique<LiveSourcePanel>(cameras, microphones);
        panel->rtspCheck = FakeNetworkCamera::seam(camera);
        panel->retryIntervalMs = 20;
        panel->showStreamFace(true);
        return panel;
    }
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitMs); }
    // Checks the address typed into the panel and lets the camera answer with a picture.
    bool verify(LiveSourcePanel& panel) {
        const int before = camera->started();
        panel.startButton()->click();
        if (!waitFor([&] { return camera->started() == before + 1; }))
            return false;
        camera->answer(kPicture);
        return waitFor([&] { return panel.probeState() == LiveSourcePanel::ProbeState::verified; });
    }

    std::shared_ptr<FakeNetworkCamera> camera = std::make_shared<FakeNetworkCamera>();
    std::shared_ptr<FakeCredentialStore> store = std::make_shared<FakeCredentialStore>();
    LiveSourcePanel::Devices cameras = {{CaptureDevice::Kind::camera, "stand-in:a", "Field Camera"},
                                        {CaptureDevice::Kind::camera, "stand-in:b", "Bench Camera"}};
    LiveSourcePanel::Devices microphones = {{CaptureDevice::Kind::microphone, "mic:1", "Desk Mic"},
                                            {CaptureDevice::Kind::microphone, "mic:2", "Field Camera Audio"}};
};

} // namespace

TEST_F(LiveSourcePanelTest, TheCameraFaceOffersTheCompanionMicrophoneAndRemembersTheChoice) {
    {
        LiveSourcePanel panel(cameras, microphones);
        panel.cameraListProvider = [this] { return cameras; };
        EXPECT_FALSE(panel.isStreamFaceShown());
        EXPECT_EQ(panel.microphoneMenu()->currentData().toString(), QStringLiteral("mic:2"));
        panel.cameraMenu()->setCurrentIndex(1);
        panel.microphoneMenu()->setCurrentIndex(0); // No Audio
        const std::optional<LiveSourceChoice> choice = panel.currentChoice();
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->videoID, QStringLiteral("stand-in:b"));
        EXPECT_FALSE(choice->audioUID);
        EXPECT_EQ(choice->quality, LiveCaptureQuality::p720f30);
        panel.startButton()->click();
        EXPECT_EQ(panel.result(), QDialog::Accepted);
    }
    LiveSourcePanel again(cameras, microphones);
    EXPECT_EQ(again.cameraMenu()->currentData().toString(), QStringLiteral("stand-in:b"));
    EXPECT_EQ(again.microphoneMenu()->currentIndex(), 0);

    // A camera unplugged while the panel is up leaves the list; none at all disables Start.
    again.refreshCameras({});
    EXPECT_EQ(again.cameraMenu()->count(), 0);
    EXPECT_FALSE(again.startButton()->isEnabled());

    // Alt+S and Alt+C switch the faces from the keyboard.
    again.show();
    again.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
    QTest::keyClick(&again, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(again.isStreamFaceShown());
    EXPECT_EQ(again.startButton()->text(), QStringLiteral("Check Feed"));
    QTest::keyClick(&again, Qt::Key_C, Qt::AltModifier);
    EXPECT_FALSE(again.isStreamFaceShown());
}

TEST_F(LiveSourcePanelTest, AStreamIsCheckedBesideThePanelAndGoesLiveOnlyOnceItPassed) {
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

TEST_F(LiveSourcePanelTest, ASavedFeedIsCheckedAndStartedWithItsPasswordFromTheSecretStore) {
    SavedStreamFeed feed{QUuid::createUuid(), "Gate", "rtsp://gate.local/live", "coach", std::nullopt};
    ASSERT_TRUE(SavedStreamFeedStore::save(feed, QStringLiteral("s3cret")));
    const std::unique_ptr<LiveSourcePanel> panel = streamPanel();
    ASSERT_EQ(panel->feedList()->count(), 1);
    panel->feedList()->setCurrentRow(0);
    EXPECT_EQ(panel->addressField()->text(), QStringLiteral("rtsp://gate.local/live"));
    EXPECT_TRUE(panel->passwordField()->text().isEmpty()); // never shown
    panel->startButton()->click();
    ASSERT_TRUE(waitFor([&] { return camera->started() == 1; }));
    EXPECT_EQ(camera->lastLogin(), (RTSPCredentials{"coach", "s3cret"}));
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

TEST_F(LiveSourcePanelTest, AStreamNotUpYetIsWaitedForAndStopWaitingLeavesThePanelUsable) {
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

    // Each retry keeps the waiting text up and counts.
    ASSERT_TRUE(waitFor([&] { return camera->started() == 2; }));
    EXPECT_EQ(status->shown(), ProbeStatusView::Shown::waiting);
    const StreamError serverError = StreamError::fromRtsp({RTSPFailure::Kind::Status, "Unavailable", 503});
    camera->answer(serverError);
    ASSERT_TRUE(
        waitFor([&] { return status->text().contains(QStringLiteral("checked 2 times · last at ")); }));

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

// A failure that waiting cannot cure ends the check at once; a stream still down 20 minutes after
// the waiting began ends it with that said.
TEST_F(LiveSourcePanelTest, FailuresThatWillNotClearEndTheCheckAndWaitingGivesUpAfterTwentyMinutes) {
    const QUrl url(QStringLiteral("rtsp://gate.local/live"));
    {
        const std::unique_ptr<LiveSourcePanel> panel = streamPanel();
        panel->addressField()->setText(url.toString());
        panel->startButton()->click();
        ASSERT_TRUE(waitFor([&] { return camera->started() == 1; }));
        const StreamError rejected = StreamError::fromRtsp(RTSPFailure::of(RTSPFailure::Kind::Unauthorized));
        camera->answer(rejected);
        ASSERT_TRUE(waitFor([&] { return panel->probeState() == LiveSourcePanel::ProbeState::failed; }));
        EXPECT_FALSE(panel->isWaitingForStream());
        EXPECT_EQ(panel->probeStatus()->text(), StreamFailureCopy::message(rejected, url));
        EXPECT_EQ(panel->startButton()->text(), QStringLiteral("Check Feed"));
        QTest::qWait(150);
        EXPECT_EQ(camera->started(), 1) << "a refused login is never retried";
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

TEST_F(LiveSourcePanelTest, ACheckAnsweringAfterThePanelClosedChangesNothing) {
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
// passed its check; an address picked from the saved feeds is one already and needs no name.
TEST_F(LiveSourcePanelTest, AnAddressToBeSavedGoesLiveOnlyOnceItHasAName) {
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
        const std::unique_ptr<LiveSourcePanel> panel = streamPanel();
        if (c.pickSavedFeed)
            panel->feedList()->setCurrentRow(0);
        else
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

TEST_F(LiveSourcePanelTest, ACheckedAddressWithTheSaveBoxOnGoesLiveAsANewSavedFeedWithoutItsLogin) {
    const std::unique_ptr<LiveSourcePanel> owned = streamPanel();
    LiveSourcePanel& panel = *owned;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.addressField()->setText(QStringLiteral("rtsp://coach:s3cret@gate.local/live"));
    ASSERT_TRUE(verify(panel));

    // The label flips the box like the box itself; the name row follows it.
    QCheckBox* box = panel.saveFeedCheckbox();
    EXPECT_EQ(panel.saveFeedLabel()->text(), QStringLiteral("Save this feed for next time"));
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_TRUE(panel.saveNameRow()->isHidden());
    QTest::mouseClick(panel.saveFeedLabel(), Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(panel.saveNameRow()->isHidden());
    EXPECT_TRUE(panel.saveNameField()->hasFocus());
    QTest::mouseClick(panel.saveFeedLabel(), Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(panel.saveNameRow()->isHidden());
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(box->isChecked());
    EXPECT_FALSE(panel.saveNameRow()->isHidden());

    panel.saveNameField()->setText(QStringLiteral("  Centre camera "));
    QTimer::singleShot(0, &panel, [&] { panel.startButton()->click(); });
    const std::optional<LiveSourceChoice> started = panel.runModal();
    ASSERT_TRUE(started);
    const std::vector<SavedStreamFeed> feeds = SavedStreamFeedStore::all();
    ASSERT_EQ(feeds.size(), 1u);
    EXPECT_EQ(started->feedID, feeds[0].id);
    EXPECT_EQ(feeds[0].name, QStringLiteral("Centre camera"));
    EXPECT_EQ(feeds[0].urlString, QStringLiteral("rtsp://gate.local/live"));
    EXPECT_TRUE(feeds[0].username.isEmpty());
    EXPECT_TRUE(feeds[0].lastUsedAt.has_value());
    // The login goes live with the stream but is kept nowhere.
    EXPECT_EQ(started->credentials, (RTSPCredentials{"coach", "s3cret"}));
    EXPECT_TRUE(store->items.isEmpty());
    const QByteArray stored = Platform::UserDefaults::standard()
                                  .data(QStringLiteral("ZentuSavedStreamFeeds"))
                                  .value_or(QByteArray());
    EXPECT_FALSE(stored.contains("s3cret")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("coach")) << stored.toStdString();
    EXPECT_EQ(Platform::UserDefaults::standard().string(QStringLiteral("ZentuLastStreamURL")),
              QStringLiteral("rtsp://gate.local/live"));

    // Next time it is in the saved feeds, picked as the last used. With the box on and no name,
    // nothing more is saved.
    const std::unique_ptr<LiveSourcePanel> next = streamPanel();
    ASSERT_EQ(next->feedList()->count(), 1);
    EXPECT_EQ(next->feedList()->currentRow(), 0);
    next->saveFeedCheckbox()->setChecked(true);
    EXPECT_FALSE(next->saveLinkAsFeedIfAsked(QUrl(QStringLiteral("rtsp://gate.local/other"))));
    EXPECT_EQ(SavedStreamFeedStore::all().size(), 1u);
}

TEST_F(LiveSourcePanelTest, TheFeedEditorTellsAPasswordTheKeyringRefusedAndStaysOpen) {
    store->refuses = true;
    StreamFeedEditor editor(std::nullopt);
    editor.nameField()->setText(QStringLiteral("Gate"));
    editor.addressField()->setText(QStringLiteral("rtsp://coach:s3cret@gate.local/live"));
    editor.commit();
    EXPECT_NE(editor.result(), QDialog::Accepted);
    EXPECT_TRUE(editor.messageLabel()->text().contains(QStringLiteral("could not be stored")));
    ASSERT_TRUE(editor.savedFeed());
    EXPECT_EQ(editor.savedFeed()->urlString, QStringLiteral("rtsp://gate.local/live"));
    EXPECT_EQ(editor.savedFeed()->username, QStringLiteral("coach"));
    EXPECT_EQ(editor.addressField()->text(), QStringLiteral("rtsp://gate.local/live"));

    // An address that is no stream cannot be saved.
    StreamFeedEditor invalid(std::nullopt);
    invalid.nameField()->setText(QStringLiteral("Files"));
    invalid.addressField()->setText(QStringLiteral("ftp://files.local/x"));
    EXPECT_FALSE(invalid.saveButton()->isEnabled());
}

TEST_F(LiveSourcePanelTest, ABasicLoginOverPlainRtspIsSentOnlyWhereTheUserAllowedIt) {
    const StreamError basicInClear =
        StreamError::fromRtsp(RTSPFailure::of(RTSPFailure::Kind::BasicLoginInClear));
    struct Asked {
        QString host;
        std::optional<QString> feedName;
    };
    std::vector<Asked> asked;
    bool answer = false;
    auto panelAsking = [&] {
        auto panel = streamPanel();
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
        auto panel = panelAsking();
        panel->feedList()->setCurrentRow(0);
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
    StreamFeedEditor editor(SavedStreamFeedStore::all().at(0));
    EXPECT_TRUE(editor.basicLoginBox()->isChecked());
    editor.basicLoginBox()->setChecked(false);
    editor.commit();
    EXPECT_FALSE(SavedStreamFeedStore::all().at(0).allowsBasicOverPlainRTSP);
}
