// The window's clip playlist: what the player captures is listed there with the drawings pinned
// inside it, and a tag's menu captures the tag.
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/ClipPlaylist/WindowClipPlaylist.h"
#include "App/Commands/WindowCommands.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainWindowController.h"
#include "App/PlaylistWindowController.h"
#include "App/Selection/WindowSelection.h"
#include "Controls/ui/TransientNotice.h"
#include "FakeWindowPanes.h"
#include "Player/ui/VideoPlayerView.h"
#include "PlayerTestSupport.h"
#include "Tagging/TagManager.h"
#include "support/MediaFixtures.h"

#include <QTest>
#include <gtest/gtest.h>

using Platform::MediaTime;

namespace {

// Makes a new layer on every call, so two annotations built from it never share one and pointer
// comparisons between layers mean something.
std::shared_ptr<ShapeAnnotationLayer> pinnedStroke() {
    auto layer = std::make_shared<ShapeAnnotationLayer>();
    AnnotationPath path;
    path.moveTo({10, 10});
    path.lineTo({60, 40});
    layer->path = path;
    return layer;
}

struct PlaylistWindow {
    PlaylistWindow() {
        window.paneMakers.timeline = [this](MainWindowController& owner) {
            auto pane = std::make_unique<FakeTimelinePane>(owner.tagManager.get());
            // Only a borrowed pointer is kept here; the returned unique_ptr hands the pane over to
            // the window, so `timeline` must not be used once the window is gone.
            timeline = pane.get();
            return pane;
        };
        window.paneMakers.stack = [](MainWindowController&) { return std::make_unique<FakeStackPane>(); };
        window.paneMakers.tagWindow = [](MainWindowController&) {
            return std::make_unique<FakeTagWindowPane>();
        };
        window.loadView();
        window.windowCommands().systemBeep = [] {};
    }
    MainWindowController window;
    FakeTimelinePane* timeline = nullptr;
};

} // namespace

TEST(MainWindowClipPlaylist, ACapturedClipIsListedWithTheDrawingsInsideIt) {
    PlaylistWindow w;
    const QUrl video = QUrl::fromLocalFile("/footage/match.mov");
    AnnotationOverlayView* overlay = w.window.videoPlayerView()->annotationOverlay();
    // The capture range used below is 2 to 5 seconds, so the drawing at 3 belongs to the clip and
    // the one at 6 does not.
    overlay->restoreAnnotation({pinnedStroke(), MediaTime::fromSeconds(3), 3, std::nullopt});
    overlay->restoreAnnotation({pinnedStroke(), MediaTime::fromSeconds(6), 6, std::nullopt});

    // The same capture is tried before a video URL is set, and the playlist controller must not
    // even be created. That makes the non-null check after the second capture proof that this
    // capture created it.
    w.window.videoPlayerView()->captureClip(MediaTime::fromSeconds(2), MediaTime::fromSeconds(5));
    EXPECT_EQ(w.window.clipPlaylist().playlistWindowController(), nullptr)
        << "without a video nothing is captured";

    w.window.footage().setCurrentVideoURL(video);
    w.window.videoPlayerView()->captureClip(MediaTime::fromSeconds(2), MediaTime::fromSeconds(5));
    PlaylistWindowController* playlist = w.window.clipPlaylist().playlistWindowController();
    ASSERT_NE(playlist, nullptr);
    EXPECT_TRUE(playlist->isVisible());
    // Stops the test on a wrong count, because front() on an empty list would be undefined.
    ASSERT_EQ(playlist->clips().size(), 1u);
    const Clip& clip = playlist->clips().front();
    EXPECT_EQ(clip.sourceURL, video);
    EXPECT_EQ(playlist->rowText(0), "Clip 1: 2.0s - 5.0s");
    ASSERT_EQ(clip.annotations.size(), 1u) << "the drawing at 6 s lies outside";
    EXPECT_EQ(clip.annotations.front().time, MediaTime::fromSeconds(3));
    // Compares the layer pointers, not their contents: the clip must own another layer object, so
    // that later changes to the overlay's drawing do not reach the captured clip.
    EXPECT_NE(clip.annotations.front().layer, overlay->persistentAnnotations().front().layer) << "a copy";
    playlist->close();
}

TEST(MainWindowClipPlaylist, ATagsMenuCapturesTheTagOfTheVideoOnScreen) {
    PlaylistWindow w;
    const QUrl movie = QUrl::fromLocalFile(TestSupport::MediaFixtures::movie());
    w.window.footage().loadVideoFile(movie, false);
    // Loading finishes asynchronously, so the tag commands are tried only once the player reports
    // that it is ready.
    ASSERT_TRUE(PlayerTests::waitUntilReady(*w.window.videoPlayerView()));

    VideoTag other;
    other.id = QUuid::createUuid();
    other.title = "Shot";
    other.timestamp = 0.5;
    other.duration = 1;
    other.videoURL = QUrl::fromLocalFile("/footage/elsewhere.mov");
    // The menu command takes no argument; the edited tag of the selection is the tag it works on,
    // so it has to be set first.
    w.window.selection().setEditedTag(other);
    // The tag's video is not the loaded one, so the command answers with a notice over the player
    // and leaves the playlist uncreated.
    w.window.clipPlaylist().addTagToClipPlaylist();
    EXPECT_EQ(w.window.clipPlaylist().playlistWindowController(), nullptr);
    ASSERT_NE(TransientNotice::current(w.window.videoPlayerView()), nullptr);
    EXPECT_EQ(TransientNotice::current(w.window.videoPlayerView())->text(),
              "Only tags of the video on screen can go into the clip playlist.");

    // Only the URL differs from the refused tag, so it alone accounts for the different outcome.
    VideoTag shot = other;
    shot.videoURL = movie;
    w.window.selection().setEditedTag(shot);
    w.window.clipPlaylist().addTagToClipPlaylist();
    ASSERT_NE(w.window.clipPlaylist().playlistWindowController(), nullptr);
    // The end is start plus duration: 0.5 + 1 gives 1.5 seconds.
    EXPECT_EQ(w.window.clipPlaylist().playlistWindowController()->rowText(0), "Clip 1: 0.5s - 1.5s");
    w.window.clipPlaylist().playlistWindowController()->close();
}
