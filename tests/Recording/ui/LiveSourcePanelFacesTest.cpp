// The live-source panel's faces: the mode it opens on and remembers at every switch, the description
// of each face, the camera face's menus and what they remember, the saved feeds (the empty list,
// Delete asked first, a double click that starts a feed, another feed chosen losing the check of the
// first) and their editor (the stored password kept, replaced or removed as its field was touched), and
// a feed that keeps its login: the user name with it, the password in the secret store, both used by
// the next check.

#include "Controls/ui/FieldShellView.h"
#include "Controls/ui/LinkButton.h"
#include "Controls/ui/PrimaryButton.h"
#include "Recording/ui/LiveSourcePanel.h"
#include "Recording/ui/LiveSourcePanelTestSupport.h"
#include "Recording/ui/ModeToggleControl.h"
#include "Recording/ui/ProbeStatusView.h"
#include "Recording/ui/SavedFeedsFace.h"
#include "Recording/ui/StreamFeedEditor.h"
#include "Recording/ui/StreamLinkFace.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>

namespace LiveSourcePanelTest {
using Mode = LiveSourcePanel::Mode;
using Platform::Media::CaptureFormat;

namespace {

class LiveSourcePanelFacesTest : public Fixture {
protected:
    SavedStreamFeed saveFeed(const QString& name, const QString& url, const QString& user = {},
                             const std::optional<QString>& password = std::nullopt) {
        const SavedStreamFeed feed{QUuid::createUuid(), name, url, user, std::nullopt};
        EXPECT_TRUE(SavedStreamFeedStore::save(feed, password));
        return feed;
    }
    void clickMode(LiveSourcePanel& panel, Mode mode) {
        ModeToggleControl* toggle = panel.modeToggle();
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(int(mode)).center().toPoint());
    }
    // Shown and active, so that its window's keys (Return, Alt+C) reach it.
    void showActive(LiveSourcePanel& panel) {
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    }
    std::optional<qint64> rememberedMode() const {
        return Platform::UserDefaults::standard().integer(QStringLiteral("ZentuLiveSourceMode"));
    }
};

QStringList items(const QComboBox* menu) {
    QStringList titles;
    for (int index = 0; index < menu->count(); ++index)
        titles << menu->itemText(index);
    return titles;
}

} // namespace

TEST_F(LiveSourcePanelFacesTest, ThePanelOpensOnTheRememberedModeAndWithoutACameraOnTheSavedFeeds) {
    struct Case {
        const char* what;
        std::optional<int> remembered;
        bool withCameras;
        bool withFeed;
        Mode opens;
    };
    const Case cases[] = {
        {"first opening", std::nullopt, true, false, Mode::camera},
        {"no camera, a saved feed", std::nullopt, false, true, Mode::feeds},
        {"no camera, no feed", std::nullopt, false, false, Mode::camera},
        {"camera remembered, none plugged in", 0, false, true, Mode::feeds},
        {"Stream Link remembered", 1, true, true, Mode::link},
        {"Saved Feeds remembered, no feed", 2, true, false, Mode::feeds},
    };
    const QString descriptions[] = {
        QStringLiteral("Pick the camera or capture box delivering the game feed."),
        QStringLiteral("Paste an RTSP or HLS address and press Return."),
        QStringLiteral("Pick a saved camera or stream to record.")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.remembered)
            Platform::UserDefaults::standard().set(QStringLiteral("ZentuLiveSourceMode"), *c.remembered);
        if (c.withFeed)
            saveFeed(QStringLiteral("Gate"), QStringLiteral("rtsp://gate.local/live"));
        LiveSourcePanel panel(c.withCameras ? cameras : LiveSourcePanel::Devices{}, microphones);
        EXPECT_EQ(panel.mode(), c.opens);
        EXPECT_EQ(panel.modeToggle()->selectedIndex(), int(c.opens));
        EXPECT_EQ(panel.description(), descriptions[int(c.opens)]);
        EXPECT_EQ(panel.descriptionLabel()->text(), descriptions[int(c.opens)]);
        QWidget* faces[] = {panel.cameraFace(), panel.linkFace(), panel.feedsFace()};
        for (int face = 0; face < 3; ++face)
            EXPECT_EQ(faces[face]->isHidden(), face != int(c.opens)) << face;
        EXPECT_TRUE(panel.feedEditor()->isHidden());
        // Opening remembers nothing.
        EXPECT_EQ(rememberedMode(), c.remembered ? std::optional<qint64>(*c.remembered) : std::nullopt);
        if (c.opens == Mode::camera && !c.withCameras) {
            EXPECT_EQ(items(panel.cameraMenu()), QStringList{"No camera detected"});
            EXPECT_FALSE(panel.cameraMenu()->isEnabled());
            EXPECT_EQ(panel.startButton()->text(), QStringLiteral("Start Capture"));
            EXPECT_FALSE(panel.startButton()->isEnabled());
        }
    }
}

TEST_F(LiveSourcePanelFacesTest, EverySwitchIsRememberedAtOnceAndTheShownFaceKeepsItsCheck) {
    {
        const std::unique_ptr<LiveSourcePanel> panel = panelOn(Mode::camera);
        showActive(*panel);
        clickMode(*panel, Mode::link);
        EXPECT_EQ(panel->mode(), Mode::link);
        EXPECT_EQ(rememberedMode(), 1);
        EXPECT_TRUE(panel->addressField()->hasFocus());
        EXPECT_EQ(panel->startButton()->text(), QStringLiteral("Check Feed"));

        // A check passed on the Stream Link face survives a click on the face already shown.
        panel->addressField()->setText(QStringLiteral("rtsp://gate.local/live"));
        ASSERT_TRUE(verify(*panel));
        clickMode(*panel, Mode::link);
        EXPECT_EQ(panel->probeState(), LiveSourcePanel::ProbeState::verified);
        EXPECT_FALSE(panel->linkStatus()->isHidden());
        EXPECT_EQ(panel->startButton()->text(), QStringLiteral("Go Live"));

        // Leaving the face ends its check.
        clickMode(*panel, Mode::feeds);
        EXPECT_EQ(rememberedMode(), 2);
        EXPECT_EQ(panel->probeState(), LiveSourcePanel::ProbeState::idle);
        EXPECT_TRUE(panel->linkStatus()->isHidden());
        EXPECT_TRUE(panel->feedList()->hasFocus());

        // Cancelled (Escape) after the switch: no choice, and the switch stays remembered.
        QTimer::singleShot(0, panel.get(), [&] { QTest::keyClick(panel.get(), Qt::Key_Escape); });
        EXPECT_FALSE(panel->runModal());
    }
    LiveSourcePanel reopened(cameras, microphones);
    EXPECT_EQ(reopened.mode(), Mode::feeds);

    // The modes from the keyboard too.
    showActive(reopened);
    QTest::keyClick(&reopened, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(reopened.mode(), Mode::camera);
    EXPECT_EQ(rememberedMode(), 0);
}

TEST_F(LiveSourcePanelFacesTest,
       TheQualityMenuListsWhatTheCameraDeliversAndChoosesTheRememberedOrTheBestBelowIt) {
    struct Case {
        const char* what;
        std::optional<QString> remembered;
        std::vector<CaptureFormat> formats;
        QStringList offered;
        QString chosen;
    };
    const QString p720f30 = QStringLiteral("720p · 30 fps  (≈1.1 GB/hour)");
    const QString p720f60 = QStringLiteral("720p · 60 fps  (≈1.6 GB/hour)");
    const QString p1080f30 = QStringLiteral("1080p · 30 fps  (≈1.8 GB/hour)");
    const QString p1080f60 = QStringLiteral("1080p · 60 fps  (≈2.7 GB/hour)");
    const std::vector<CaptureFormat> upTo1080p60 = {{"MJPG", 1920, 1080, 60}};
    const Case cases[] = {
        {"nothing remembered", std::nullopt, upTo1080p60, {p720f30, p720f60, p1080f30, p1080f60}, p1080f30},
        {"nothing remembered, a stand-in", std::nullopt, {}, {p720f30, p1080f30}, p1080f30},
        {"remembered and offered",
         QStringLiteral("720p60"),
         upTo1080p60,
         {p720f30, p720f60, p1080f30, p1080f60},
         p720f60},
        {"1080p60 on a camera without it",
         QStringLiteral("1080p60"),
         {{"YUYV", 1920, 1080, 30}, {"MJPG", 1280, 720, 60}},
         {p720f30, p720f60, p1080f30},
         p1080f30},
        {"720p60 on a camera of 30 fps",
         QStringLiteral("720p60"),
         {{"YUYV", 1920, 1080, 30}},
         {p720f30, p1080f30},
         p720f30},
        {"an unreadable remembered value",
         QStringLiteral("4K"),
         upTo1080p60,
         {p720f30, p720f60, p1080f30, p1080f60},
         p1080f30},
        {"a camera of none of the four",
         QStringLiteral("720p30"),
         {{"YUYV", 640, 480, 30}},
         {QStringLiteral("Device default")},
         QStringLiteral("Device default")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.remembered)
            Platform::UserDefaults::standard().set(QStringLiteral("zentu.live.quality"), *c.remembered);
        LiveSourcePanel panel(cameras, microphones, nullptr, [&](const QString&) { return c.formats; });
        EXPECT_EQ(items(panel.qualityMenu()), c.offered);
        EXPECT_EQ(panel.qualityMenu()->currentText(), c.chosen);
        EXPECT_EQ(panel.qualityMenu()->isEnabled(), c.chosen != QStringLiteral("Device default"));
        // What Start takes, and remembers: "Device default" captures at 1080p30.
        QTimer::singleShot(0, &panel, [&] { panel.startButton()->click(); });
        const std::optional<LiveSourceChoice> started = panel.runModal();
        ASSERT_TRUE(started);
        EXPECT_EQ(LiveCaptureQualities::menuTitle(started->quality),
                  c.chosen == QStringLiteral("Device default") ? p1080f30 : c.chosen);
        EXPECT_EQ(Platform::UserDefaults::standard().string(QStringLiteral("zentu.live.quality")),
                  LiveCaptureQualities::rawValue(started->quality));
    }
}

TEST_F(LiveSourcePanelFacesTest, TheAudioMenuRestoresNoAudioAndANewlyChosenCameraTakesItsOwnMicrophone) {
    struct Case {
        const char* what;
        std::optional<QString> rememberedAudio;
        QString opensWith;
    };
    const Case cases[] = {
        {"nothing remembered: the camera's companion", std::nullopt, QStringLiteral("Field Camera Audio")},
        {"No Audio remembered, though the camera has a companion", QString(), QStringLiteral("No Audio")},
        {"an input remembered", QStringLiteral("mic:1"), QStringLiteral("Desk Mic")},
        {"a remembered input that is gone: the companion", QStringLiteral("mic:9"),
         QStringLiteral("Field Camera Audio")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.rememberedAudio)
            Platform::UserDefaults::standard().set(QStringLiteral("zentu.live.audioUID"), *c.rememberedAudio);
        LiveSourcePanel panel(cameras, microphones);
        EXPECT_EQ(items(panel.microphoneMenu()),
                  (QStringList{"No Audio", "Desk Mic", "Field Camera Audio", "Bench Camera Audio"}));
        EXPECT_EQ(panel.microphoneMenu()->currentText(), c.opensWith);
        // The user picks the other camera: its own microphone, whatever was remembered.
        panel.cameraMenu()->setCurrentIndex(1);
        Q_EMIT panel.cameraMenu()->activated(1);
        EXPECT_EQ(panel.microphoneMenu()->currentText(), QStringLiteral("Bench Camera Audio"));
    }

    // Start remembers "No Audio" as an empty text, with the camera and the quality.
    SetUp();
    {
        LiveSourcePanel panel(cameras, microphones);
        panel.cameraMenu()->setCurrentIndex(1);
        Q_EMIT panel.cameraMenu()->activated(1);
        panel.microphoneMenu()->setCurrentIndex(0);
        QTimer::singleShot(0, &panel, [&] { panel.startButton()->click(); });
        const std::optional<LiveSourceChoice> started = panel.runModal();
        ASSERT_TRUE(started);
        EXPECT_EQ(started->kind, LiveSourceChoice::Kind::device);
        EXPECT_EQ(started->videoID, QStringLiteral("stand-in:b"));
        EXPECT_FALSE(started->audioUID);
    }
    const Platform::UserDefaults& settings = Platform::UserDefaults::standard();
    EXPECT_EQ(settings.string(QStringLiteral("zentu.live.audioUID")), QString());
    EXPECT_EQ(settings.string(QStringLiteral("zentu.live.videoDeviceID")), QStringLiteral("stand-in:b"));
    EXPECT_EQ(settings.string(QStringLiteral("zentu.live.quality")), QStringLiteral("1080p30"));
    LiveSourcePanel next(cameras, microphones);
    EXPECT_EQ(next.cameraMenu()->currentText(), QStringLiteral("Bench Camera"));
    EXPECT_EQ(next.microphoneMenu()->currentText(), QStringLiteral("No Audio"));
}

// Return in an open menu picks the item under the keyboard and nothing more: Start, which Return
// presses everywhere else in the panel, waits for a Return of its own.
TEST_F(LiveSourcePanelFacesTest, ReturnInAnOpenMenuPicksItsItemAndDoesNotStart) {
    LiveSourcePanel panel(cameras, microphones);
    showActive(panel);
    const struct {
        const char* what;
        QComboBox* menu;
        int picked;
    } cases[] = {
        {"camera", panel.cameraMenu(), 1},
        {"audio", panel.microphoneMenu(), 1},
        {"quality", panel.qualityMenu(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.menu->currentIndex(), c.picked);
        c.menu->showPopup();
        QAbstractItemView* list = c.menu->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
        list->setCurrentIndex(c.menu->model()->index(c.picked, 0));
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(c.menu->currentIndex(), c.picked);
        EXPECT_TRUE(panel.isVisible());
        EXPECT_FALSE(Platform::UserDefaults::standard().string(QStringLiteral("zentu.live.quality")));
    }
    // With every menu closed, Return starts.
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(Platform::UserDefaults::standard().string(QStringLiteral("zentu.live.videoDeviceID")),
              QStringLiteral("stand-in:b"));
    EXPECT_EQ(Platform::UserDefaults::standard().string(QStringLiteral("zentu.live.audioUID")),
              QStringLiteral("mic:1"));
}

TEST_F(LiveSourcePanelFacesTest, CamerasPluggedInAndOutWhileThePanelIsUp) {
    LiveSourcePanel panel({cameras[0]}, microphones);
    panel.microphoneMenu()->setCurrentIndex(1);
    panel.reloadCameraList({cameras[1], cameras[0]});
    EXPECT_EQ(items(panel.cameraMenu()), (QStringList{"Bench Camera", "Field Camera"}));
    EXPECT_EQ(panel.cameraMenu()->currentText(), QStringLiteral("Field Camera"));
    EXPECT_EQ(panel.microphoneMenu()->currentText(), QStringLiteral("Desk Mic")); // left as it was
    panel.reloadCameraList({cameras[1]});
    EXPECT_EQ(panel.cameraMenu()->currentText(), QStringLiteral("Bench Camera"));
    EXPECT_TRUE(panel.startButton()->isEnabled());
    panel.reloadCameraList({});
    EXPECT_EQ(items(panel.cameraMenu()), QStringList{"No camera detected"});
    EXPECT_EQ(items(panel.qualityMenu()), QStringList{"Device default"});
    EXPECT_FALSE(panel.qualityMenu()->isEnabled());
    EXPECT_FALSE(panel.startButton()->isEnabled());
}

TEST_F(LiveSourcePanelFacesTest, TheEmptyListSaysSoAndADoubleClickOnAFeedStartsIt) {
    const std::unique_ptr<LiveSourcePanel> panel = panelOn(Mode::feeds);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    SavedFeedsFace* face = panel->feedsFace();
    EXPECT_FALSE(face->emptyLabel()->isHidden());
    EXPECT_EQ(face->emptyLabel()->text(),
              QStringLiteral("No feeds saved yet.\nAdd an RTSP camera, or save a link from Stream Link."));
    EXPECT_FALSE(face->editButton()->isEnabled());
    EXPECT_FALSE(face->deleteButton()->isEnabled());
    EXPECT_FALSE(panel->startButton()->isEnabled());

    saveFeed(QStringLiteral("Gate"), QStringLiteral("rtsp://gate.local:8554/live"), QStringLiteral("coach"),
             QStringLiteral("s3cret"));
    saveFeed(QStringLiteral("Stand"), QStringLiteral("https://stand.local/live.m3u8"));
    panel->reloadFeeds();
    EXPECT_TRUE(face->emptyLabel()->isHidden());
    EXPECT_EQ(panel->feedList()->item(0)->data(Qt::UserRole + 1).toString(),
              QStringLiteral("RTSP · gate.local:8554"));
    EXPECT_TRUE(face->editButton()->isEnabled());

    // A double click on empty space starts nothing; on the second feed, its check.
    QListWidget* list = panel->feedList();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 5));
    EXPECT_EQ(panel->probeState(), LiveSourcePanel::ProbeState::idle); // a check would start at once
    const QPoint second = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(panel->probeState(), LiveSourcePanel::ProbeState::checking);
    EXPECT_EQ(panel->feedStatus()->text(), QStringLiteral("Checking feed…"));
}

TEST_F(LiveSourcePanelFacesTest, DeleteAsksFirstAndOnlyDeleteRemovesTheFeedAndItsPassword) {
    saveFeed(QStringLiteral("Gate"), QStringLiteral("rtsp://gate.local/live"), QStringLiteral("coach"),
             QStringLiteral("s3cret"));
    const SavedStreamFeed stand =
        saveFeed(QStringLiteral("Stand"), QStringLiteral("rtsp://stand.local/live"));
    const std::unique_ptr<LiveSourcePanel> panel = panelOn(Mode::feeds);
    QStringList asked;
    bool answer = false;
    panel->confirmDelete = [&](const QString& message, const QString& informative) {
        asked << message << informative;
        return answer;
    };
    panel->feedsFace()->deleteButton()->click();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Delete “Gate”?"),
                                  QStringLiteral("The address and its saved password are removed from this "
                                                 "computer.")}));
    EXPECT_EQ(SavedStreamFeedStore::all().size(), 2u);
    EXPECT_EQ(store->items.size(), 1);
    answer = true;
    panel->feedsFace()->deleteButton()->click();
    ASSERT_EQ(SavedStreamFeedStore::all().size(), 1u);
    EXPECT_EQ(SavedStreamFeedStore::all()[0].id, stand.id);
    EXPECT_TRUE(store->items.isEmpty());
    EXPECT_EQ(panel->feedList()->currentRow(), 0);
    // A feed saved with no login is asked about without a password.
    answer = false;
    asked.clear();
    panel->feedsFace()->deleteButton()->click();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Delete “Stand”?"),
                                  QStringLiteral("The address is removed from this computer.")}));

    // Without the seam the program's own alert asks, with Delete and Cancel; Cancel is its default,
    // so a stray Return keeps the feed.
    panel->confirmDelete = nullptr;
    QString shownText;
    QStringList shownButtons;
    QString defaultButton;
    QTimer::singleShot(0, panel.get(), [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, kWaitMs));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        shownText = box->text();
        for (QAbstractButton* button : box->buttons())
            shownButtons << button->text();
        if (box->defaultButton())
            defaultButton = box->defaultButton()->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    panel->deleteSelectedFeed();
    EXPECT_EQ(shownText, QStringLiteral("Delete “Stand”?"));
    shownButtons.sort();
    EXPECT_EQ(shownButtons, (QStringList{"Cancel", "Delete"}));
    EXPECT_EQ(defaultButton, QStringLiteral("Cancel"));
    EXPECT_EQ(SavedStreamFeedStore::all().size(), 1u);
}

TEST_F(LiveSourcePanelFacesTest, TheEditorTakesTheListsPlaceAndBackReturnsToIt) {
    const SavedStreamFeed gate = saveFeed(QStringLiteral("Gate"), QStringLiteral("rtsp://gate.local/live"),
                                          QStringLiteral("coach"), QStringLiteral("s3cret"));
    const std::unique_ptr<LiveSourcePanel> panel = panelOn(Mode::feeds);
    showActive(*panel);
    StreamFeedEditor* editor = panel->feedEditor();

    panel->feedsFace()->addButton()->click();
    EXPECT_TRUE(panel->isEditingFeed());
    EXPECT_FALSE(editor->isHidden());
    EXPECT_TRUE(panel->feedsFace()->isHidden());
    EXPECT_FALSE(panel->modeToggle()->isEnabled());
    EXPECT_EQ(panel->description(), QStringLiteral("Name the feed, and paste its address."));
    EXPECT_EQ(panel->startButton()->text(), QStringLiteral("Save Feed"));
    EXPECT_EQ(panel->cancelLink()->text(), QStringLiteral("Back"));
    EXPECT_TRUE(editor->nameField()->hasFocus());
    EXPECT_FALSE(panel->startButton()->isEnabled());
    editor->nameField()->setText(QStringLiteral("Stand"));
    editor->addressField()->setText(QStringLiteral("stand.local/live"));
    EXPECT_TRUE(editor->addressShell()->isError());
    EXPECT_FALSE(panel->startButton()->isEnabled());
    // Back (Escape) saves nothing and keeps the panel open, on the list.
    QTest::keyClick(editor->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isEditingFeed());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(SavedStreamFeedStore::all().size(), 1u);
    EXPECT_TRUE(panel->modeToggle()->isEnabled());
    EXPECT_EQ(panel->cancelLink()->text(), QStringLiteral("Cancel"));

    // Editing: the stored password is never shown; untouched it is kept, and so is the last use.
    SavedStreamFeedStore::markUsed(gate.id);
    panel->reloadFeeds(gate.id);
    panel->feedsFace()->editButton()->click();
    EXPECT_EQ(panel->description(), QStringLiteral("Change this feed's name, address or login."));
    EXPECT_EQ(editor->addressField()->text(), QStringLiteral("rtsp://gate.local/live"));
    EXPECT_EQ(editor->userField()->text(), QStringLiteral("coach"));
    EXPECT_TRUE(editor->passwordField()->text().isEmpty());
    EXPECT_EQ(editor->passwordField()->placeholderText(), QStringLiteral("Unchanged"));
    EXPECT_TRUE(editor->addressField()->hasFocus());
    EXPECT_EQ(editor->addressField()->selectedText(), editor->addressField()->text());
    editor->nameField()->setText(QStringLiteral("Main gate"));
    QTest::keyClick(editor->nameField(), Qt::Key_Return);
    EXPECT_FALSE(panel->isEditingFeed());
    const std::vector<SavedStreamFeed> feeds = SavedStreamFeedStore::all();
    ASSERT_EQ(feeds.size(), 1u);
    EXPECT_EQ(feeds[0].name, QStringLiteral("Main gate"));
    EXPECT_TRUE(feeds[0].lastUsedAt.has_value());
    EXPECT_EQ(store->items.value(gate.idText()), QStringLiteral("s3cret"));
    EXPECT_EQ(panel->feedList()->currentRow(), 0);
}

TEST_F(LiveSourcePanelFacesTest, TheEditorKeepsReplacesOrRemovesTheStoredPasswordAsItsFieldWasTouched) {
    struct Case {
        const char* what;
        std::optional<QString> typed; // what the password field holds after typing; none: untouched
        std::optional<QString> stored;
    };
    const Case cases[] = {
        {"untouched: kept", std::nullopt, QStringLiteral("s3cret")},
        {"typed: replaced exactly as typed", QStringLiteral(" new pass "), QStringLiteral(" new pass ")},
        {"typed, then erased: removed", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        store->items.clear();
        const SavedStreamFeed gate =
            saveFeed(QStringLiteral("Gate"), QStringLiteral("rtsp://gate.local/live"),
                     QStringLiteral("coach"), QStringLiteral("s3cret"));
        const std::unique_ptr<LiveSourcePanel> panel = panelOn(Mode::feeds);
        StreamFeedEditor* editor = panel->feedEditor();
        panel->editSelectedFeed();
        if (c.typed) {
            QTest::keyClicks(editor->passwordField(), QStringLiteral("x"));
            editor->passwordField()->setText(*c.typed);
        }
        editor->userField()->setText(QStringLiteral(" \tcoach "));
        panel->startButton()->click(); // Save Feed
        ASSERT_FALSE(panel->isEditingFeed());
        EXPECT_EQ(SavedStreamFeedStore::all().at(0).username, QStringLiteral("coach"));
        EXPECT_EQ(SavedStreamFeedStore::password(gate.id), c.stored);
        // Opened again, the field offers to keep only a password that is stored.
        panel->editSelectedFeed();
        EXPECT_TRUE(editor->passwordField()->text().isEmpty());
        EXPECT_EQ(editor->passwordField()->placeholderText(),
                  c.stored ? QStringLiteral("Unchanged") : QStringLiteral("Optional"));
    }
}

TEST_F(LiveSourcePanelFacesTest, ChoosingAnotherFeedLosesTheCheckOfTheFirst) {
    const SavedStreamFeed gate = saveFeed(QStringLiteral("Gate"), QStringLiteral("rtsp://gate.local/live"));
    saveFeed(QStringLiteral("Stand"), QStringLiteral("rtsp://stand.local/live"));
    const std::unique_ptr<LiveSourcePanel> panel = panelOn(Mode::feeds);
    ASSERT_TRUE(verify(*panel));
    // The list read again with the checked feed chosen keeps its check.
    panel->reloadFeeds(gate.id);
    EXPECT_EQ(panel->probeState(), LiveSourcePanel::ProbeState::verified);
    EXPECT_EQ(panel->startButton()->text(), QStringLiteral("Go Live"));

    // Go Live never hands over a feed that was not checked.
    panel->feedList()->setCurrentRow(1);
    EXPECT_EQ(panel->probeState(), LiveSourcePanel::ProbeState::idle);
    EXPECT_TRUE(panel->feedStatus()->isHidden());
    EXPECT_EQ(panel->startButton()->text(), QStringLiteral("Check Feed"));
    EXPECT_TRUE(panel->startButton()->isEnabled());
    panel->feedList()->setCurrentRow(0);
    EXPECT_EQ(panel->startButton()->text(), QStringLiteral("Check Feed"));
}

// However the feed was saved with its login, the user name stays with it, the password only in the
// secret store, and the next panel's check uses both.
TEST_F(LiveSourcePanelFacesTest, ASavedFeedKeepsItsLoginForTheNextCheck) {
    enum class Way { linkFields, loginInTheAddress, editor };
    const std::pair<const char*, Way> ways[] = {{"the link's login fields", Way::linkFields},
                                                {"a login written into the address", Way::loginInTheAddress},
                                                {"the feed editor", Way::editor}};
    for (const auto& [what, way] : ways) {
        SCOPED_TRACE(what);
        SetUp();
        store->items.clear();
        camera = std::make_shared<FakeNetworkCamera>();
        if (way == Way::editor) {
            const std::unique_ptr<LiveSourcePanel> panel = panelOn(Mode::feeds);
            panel->addFeed();
            panel->feedEditor()->nameField()->setText(QStringLiteral("Centre camera"));
            panel->feedEditor()->addressField()->setText(QStringLiteral("rtsp://gate.local/live"));
            panel->feedEditor()->userField()->setText(QStringLiteral("coach"));
            panel->feedEditor()->passwordField()->setText(QStringLiteral("s3cret"));
            panel->startButton()->click(); // Save Feed
            ASSERT_FALSE(panel->isEditingFeed());
        } else {
            const std::unique_ptr<LiveSourcePanel> panel = streamPanel();
            if (way == Way::linkFields) {
                panel->addressField()->setText(QStringLiteral("rtsp://gate.local/live"));
                panel->userField()->setText(QStringLiteral("coach"));
                panel->passwordField()->setText(QStringLiteral("s3cret"));
            } else {
                panel->addressField()->setText(QStringLiteral("rtsp://coach:s3cret@gate.local/live"));
            }
            ASSERT_TRUE(verify(*panel));
            EXPECT_EQ(camera->lastLogin(), (RTSPCredentials{"coach", "s3cret"}));
            EXPECT_EQ(panel->addressField()->text(), QStringLiteral("rtsp://gate.local/live"));
            panel->saveFeedCheckbox()->setChecked(true);
            panel->saveNameField()->setText(QStringLiteral("  Centre camera "));
            QTimer::singleShot(0, panel.get(), [&] { panel->startButton()->click(); });
            const std::optional<LiveSourceChoice> started = panel->runModal();
            ASSERT_TRUE(started);
            EXPECT_EQ(started->credentials, (RTSPCredentials{"coach", "s3cret"}));
            EXPECT_EQ(started->feedID, SavedStreamFeedStore::all().at(0).id);
        }
        const std::vector<SavedStreamFeed> feeds = SavedStreamFeedStore::all();
        ASSERT_EQ(feeds.size(), 1u);
        EXPECT_EQ(feeds[0].name, QStringLiteral("Centre camera"));
        EXPECT_EQ(feeds[0].urlString, QStringLiteral("rtsp://gate.local/live"));
        EXPECT_EQ(feeds[0].username, QStringLiteral("coach"));
        EXPECT_EQ(store->items.value(feeds[0].idText()), QStringLiteral("s3cret"));
        EXPECT_FALSE(storedFeedsJSON().contains("s3cret")) << storedFeedsJSON().toStdString();

        const std::unique_ptr<LiveSourcePanel> next = panelOn(Mode::feeds);
        EXPECT_EQ(next->feedList()->currentRow(), 0);
        const int before = camera->started();
        next->startButton()->click(); // Check Feed
        ASSERT_TRUE(waitFor([&] { return camera->started() == before + 1; }));
        EXPECT_EQ(camera->lastLogin(), (RTSPCredentials{"coach", "s3cret"}));
    }
}

TEST_F(LiveSourcePanelFacesTest, TheEditorTellsAPasswordTheKeyringRefusedAndStaysOpen) {
    store->refuses = true;
    const std::unique_ptr<LiveSourcePanel> panel = panelOn(Mode::feeds);
    StreamFeedEditor* editor = panel->feedEditor();
    panel->addFeed();
    editor->nameField()->setText(QStringLiteral("Gate"));
    editor->addressField()->setText(QStringLiteral("rtsp://coach:s3cret@gate.local/live"));
    panel->startButton()->click();
    EXPECT_TRUE(panel->isEditingFeed());
    EXPECT_FALSE(editor->messageLabel()->isHidden());
    EXPECT_TRUE(editor->messageLabel()->text().contains(QStringLiteral("could not be stored")));
    EXPECT_EQ(editor->addressField()->text(), QStringLiteral("rtsp://gate.local/live"));
    EXPECT_EQ(editor->userField()->text(), QStringLiteral("coach"));
    // The feed is kept, once: a second Save replaces it.
    ASSERT_EQ(SavedStreamFeedStore::all().size(), 1u);
    store->refuses = false;
    editor->passwordField()->setText(QStringLiteral("s3cret"));
    panel->startButton()->click();
    EXPECT_FALSE(panel->isEditingFeed());
    ASSERT_EQ(SavedStreamFeedStore::all().size(), 1u);
    EXPECT_EQ(store->items.value(SavedStreamFeedStore::all()[0].idText()), QStringLiteral("s3cret"));
}

} // namespace LiveSourcePanelTest
