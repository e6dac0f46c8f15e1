#include "App/FileOpenRouting.h"
#include "App/PlaylistWindowController.h"
#include "App/PrivacySettingsWindowController.h"
#include "App/ProductLinks.h"
#include "Controls/ui/DynamicSlider.h"
#include "Controls/ui/LinkButton.h"
#include "Controls/ui/ToggleSwitch.h"
#include "Platform/CrashReporter.h"
#include "Platform/CrashSignalHandler.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/UserDefaults.h"
#include "support/MediaFixtures.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using Platform::CrashReporter;
using Platform::MediaTime;

TEST(PrivacySettingsWindow, TheSwitchActsAtOnceAndOneWindowIsShown) {
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    defaults.remove(CrashReporter::kDisabledKey);
    std::vector<QUrl> opened;
    ProductLinks::opener() = [&](const QUrl& url) { opened.push_back(url); };

    PrivacySettingsWindowController* window = PrivacySettingsWindowController::present();
    EXPECT_EQ(PrivacySettingsWindowController::present(), window); // the same window, to the front
    EXPECT_EQ(window->windowTitle(), "Privacy Settings");
    EXPECT_TRUE(window->crashSwitch()->isChecked()); // reporting runs on a fresh installation

    window->crashSwitch()->click(); // off
    EXPECT_EQ(defaults.boolean(CrashReporter::kDisabledKey), true);
    EXPECT_FALSE(CrashReporter::shared().isStarted());
    CrashReporter::note("[Save] after opting out");
    EXPECT_TRUE(CrashReporter::shared().capturedEvents().empty());

    window->crashSwitch()->click(); // on again, without a restart
    EXPECT_EQ(defaults.boolean(CrashReporter::kDisabledKey), false);
    EXPECT_TRUE(CrashReporter::shared().isStarted());
    EXPECT_TRUE(Platform::CrashSignalHandler::isInstalled());

    window->privacyLink()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), "https");

    QPointer<PrivacySettingsWindowController> closing(window);
    window->doneButton()->click();
    EXPECT_EQ(PrivacySettingsWindowController::live(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 1000));
    CrashReporter::close();
    ProductLinks::opener() = nullptr;
}

TEST(ProductLinks, TheReleasesPageComesFromTheSettingsAndMustBeHttps) {
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    defaults.set(ProductLinks::kReleasesPageKey, "https://example.org/zentu/releases");
    EXPECT_EQ(ProductLinks::releasesPage().toString(), "https://example.org/zentu/releases");
    for (const char* refused : {"http://example.org/releases", "file:///tmp/x", "javascript:alert(1)", ""}) {
        defaults.set(ProductLinks::kReleasesPageKey, QString(refused));
        EXPECT_EQ(ProductLinks::releasesPage().toString(), ProductLinks::kDefaultReleasesPage) << refused;
    }
    defaults.remove(ProductLinks::kReleasesPageKey);
}

TEST(FileOpenRouting, RoutesByExtensionTheProgramsOwnKindsExactly) {
    using Route = FileOpenRouting::Route;
    const struct {
        const char* path;
        Route route;
    } cases[] = {
        {"/a/Game.zentu", Route::Project},
        {"/a/Game.zentu/", Route::Project},
        {"/a/t.zentu-tags", Route::TagTemplate},
        {"/a/t.zentu-track", Route::TrackFile},
        {"/a/t.zentu-stack", Route::StackFile},
        {"/a/T.ZENTU-TRACK", Route::Skip},
        {"/a/Game.ZENTU", Route::Skip},
        {"/a/list.XML", Route::TagData},
        {"/a/list.csv", Route::TagData},
        {"/a/list.Duvovuve", Route::TagData},
        {"/a/game.mp4", Route::Skip},
        {"/a/noextension", Route::Skip},
        {"/a/report.zentu-report", Route::Skip},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileOpenRouting::route(c.path), c.route) << c.path;
    }
}

TEST(PlaylistWindow, ListsClipsAndPlaysTheSelectedOneWithinItsBounds) {
    EXPECT_EQ(PlaylistWindowController::secondsText(12.0), "12.0");
    EXPECT_EQ(PlaylistWindowController::secondsText(15.5), "15.5");
    EXPECT_EQ(PlaylistWindowController::secondsText(1.0 / 3.0), "0.3333333333333333");
    Clip sample{MediaTime::fromSeconds(12), MediaTime::fromSeconds(15.5), {}, {}};
    EXPECT_EQ(sample.description(), "12.0s - 15.5s");

    const QString movie = TestSupport::MediaFixtures::movie();
    PlaylistWindowController window;
    EXPECT_EQ(window.windowTitle(), "Clip Playlist");
    EXPECT_FALSE(window.playPauseButton()->isEnabled());
    window.addClip(
        {MediaTime::fromSeconds(0.5), MediaTime::fromSeconds(1.5), QUrl::fromLocalFile(movie), {}});
    window.addClip({MediaTime(200, 600), MediaTime::fromSeconds(1), QUrl::fromLocalFile(movie), {}});
    ASSERT_EQ(window.tableView()->count(), 2);
    EXPECT_EQ(window.tableView()->item(0)->text(), "Clip 1: 0.5s - 1.5s");
    EXPECT_EQ(window.tableView()->item(1)->text(), "Clip 2: 0.3333333333333333s - 1.0s");

    window.tableView()->setCurrentRow(0);
    Platform::Media::Player* first = window.previewPlayer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->currentItem()->forwardPlaybackEndTime(), MediaTime::fromSeconds(1.5));
    EXPECT_EQ(first->currentItem()->reversePlaybackEndTime(), MediaTime::fromSeconds(0.5));
    EXPECT_TRUE(window.playPauseButton()->isEnabled());
    EXPECT_DOUBLE_EQ(window.positionSlider()->minValue(), 0.5);
    EXPECT_DOUBLE_EQ(window.positionSlider()->maxValue(), 1.5);
    window.playPauseButton()->click();
    EXPECT_EQ(window.previewPlayer()->rate(), 0.0f);

    window.tableView()->clearSelection(); // the preview stays
    EXPECT_EQ(window.previewPlayer(), first);
    window.tableView()->setCurrentRow(1);
    EXPECT_NE(window.previewPlayer(), nullptr);
    EXPECT_EQ(window.previewPlayer()->currentItem()->forwardPlaybackEndTime(), MediaTime::fromSeconds(1));
}
