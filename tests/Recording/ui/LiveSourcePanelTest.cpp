// The live-source panel and the feed editor: the camera face's choice and what it remembers, a
// saved feed started with its password from the secret store, a login typed into an address, and a
// password the secret store refuses.

#include "Recording/ui/LiveSourcePanel.h"
#include "Platform/UserDefaults.h"
#include "Recording/CredentialStore.h"
#include "Recording/SavedStreamFeed.h"
#include "Recording/ui/StreamFeedEditor.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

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

class LiveSourcePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* key : {"ZentuSavedStreamFeeds", "zentu.live.videoDeviceID", "zentu.live.audioUID",
                                "zentu.live.quality", "ZentuLiveSourceMode", "ZentuLastStreamURL"})
            Platform::UserDefaults::standard().remove(QString::fromLatin1(key));
        CredentialStore::setShared(store);
    }
    void TearDown() override { CredentialStore::setShared(nullptr); }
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
}

TEST_F(LiveSourcePanelTest, ASavedFeedStartsWithItsPasswordFromTheSecretStore) {
    SavedStreamFeed feed{QUuid::createUuid(), "Gate", "rtsp://gate.local/live", "coach", std::nullopt};
    ASSERT_TRUE(SavedStreamFeedStore::save(feed, QStringLiteral("s3cret")));
    LiveSourcePanel panel(cameras, microphones);
    panel.showStreamFace(true);
    ASSERT_EQ(panel.feedList()->count(), 1);
    panel.feedList()->setCurrentRow(0);
    EXPECT_EQ(panel.addressField()->text(), QStringLiteral("rtsp://gate.local/live"));
    EXPECT_TRUE(panel.passwordField()->text().isEmpty()); // never shown
    std::optional<LiveSourceChoice> started;
    QTimer::singleShot(0, &panel, [&] { panel.startButton()->click(); });
    started = panel.runModal();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->kind, LiveSourceChoice::Kind::stream);
    EXPECT_EQ(started->feedID, feed.id);
    EXPECT_EQ(started->credentials, (RTSPCredentials{"coach", "s3cret"}));
    EXPECT_TRUE(SavedStreamFeedStore::all().at(0).lastUsedAt.has_value());
    EXPECT_EQ(Platform::UserDefaults::standard().string(QStringLiteral("ZentuLastStreamURL")),
              QStringLiteral("rtsp://gate.local/live"));
}

TEST_F(LiveSourcePanelTest, ALoginTypedIntoTheAddressNeverReachesTheSettings) {
    LiveSourcePanel panel(cameras, microphones);
    panel.showStreamFace(true);
    panel.addressField()->setText(QStringLiteral("rtsp://coach:s3cret@gate.local/live"));
    QTimer::singleShot(0, &panel, [&] { panel.startButton()->click(); });
    const std::optional<LiveSourceChoice> started = panel.runModal();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->url.toString(), QStringLiteral("rtsp://gate.local/live"));
    EXPECT_EQ(started->credentials, (RTSPCredentials{"coach", "s3cret"}));
    EXPECT_EQ(panel.userField()->text(), QStringLiteral("coach"));
    EXPECT_FALSE(Platform::UserDefaults::standard()
                     .string(QStringLiteral("ZentuLastStreamURL"))
                     .value_or(QString())
                     .contains(QStringLiteral("s3cret")));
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
