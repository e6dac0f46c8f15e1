// Writes docs/screenshots/multi-source-project.png when ZENTU_SCREENSHOT_DIR names a folder (run
// under Xvfb with the xcb platform): a project of three videos of different sizes in its window,
// playing as one timeline; skipped otherwise.
#include "App/AppDelegate.h"
#include "App/ApplicationTheme.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainWindow.h"
#include "App/MainWindowController.h"
#include "Document/ProjectDocument.h"
#include "Platform/Media/Player.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/ProjectPackageSupport.h"
#include "support/MediaFixtures.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

TEST(MultiSourceScreenshot, ThreeVideosPlayAsOneTimeline) {
    if (qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
        GTEST_SKIP() << "set ZENTU_SCREENSHOT_DIR to write the picture";
    }
    ApplicationTheme::applyDark(*qApp);
    AppDelegate delegate;
    MainWindow::installWindowHooks(delegate);
    ProjectDocument* document = delegate.newEmptyProject();
    ASSERT_NE(document, nullptr);
    auto* window = qobject_cast<MainWindow*>(delegate.window(document));
    ASSERT_NE(window, nullptr);
    window->resize(1280, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // A wide clip, a 4:3 one and a portrait one, each with its own test pattern.
    QList<QUrl> urls;
    const QStringList sources{"testsrc2=size=1280x720:rate=30", "smptebars=size=640x480:rate=30",
                              "testsrc=size=480x640:rate=30"};
    for (int i = 0; i < sources.size(); ++i) {
        const QString name = QStringLiteral("screenshot-source-%1.mp4").arg(i);
        urls << QUrl::fromLocalFile(TestSupport::MediaFixtures::cachedFfmpegOutput(
            name,
            {"-y", "-f", "lavfi", "-i", sources[i], "-t", "4", "-pix_fmt", "yuv420p", "-c:v", "libx264"}));
    }
    // The project of the three videos, as the window loads a saved one: its first video, and the
    // group with the stored durations.
    for (const QUrl& url : urls)
        document->sourceGroup.append(ProjectPackageSupport::keyOf(url), 4.0);
    document->videoURL = urls.front();
    document->videoDurationSeconds = 4.0;
    MainWindowController& controller = window->controller();
    controller.footage().loadVideoFile(urls.front(), false);

    VideoPlayerView* player = window->playerView();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return player->isCompositionLoaded() && !controller.footage().isCompositionCanvasPending() &&
                   player->player() && player->player()->currentFrame();
        },
        20000));
    EXPECT_NEAR(player->timelineTotalSeconds, 12.0, 0.1);
    controller.footage().seekToGlobalContinuous(3.0);
    player->setPlaying(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->playerState.currentTime.seconds() > 4.5; }, 10000))
        << "playing runs from the first video into the second";
    player->setPlaying(false);
    QTest::qWait(300);
    EXPECT_TRUE(
        window->grab().save(qEnvironmentVariable("ZENTU_SCREENSHOT_DIR") + "/multi-source-project.png"));
    window->close();
}
