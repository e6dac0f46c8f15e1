/*
 * Checks the view shown in place of a picture: its texts and symbol for each purpose tried, its
 * action menu, its compact form and its error text. Setting a purpose rewrites the labels and
 * decides whether a click on the icon opens the menu, while handlers set by the owner decide which
 * entries can be used. The compact form depends on size and works after the view has been shown
 * and the event loop has run.
 */
#include "Player/ui/VideoPlayerEmptyStateView.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using Purpose = VideoPlayerEmptyStateView::Purpose;

TEST(VideoPlayerEmptyStateView, PurposesApplyTheirTextsOnce) {
    VideoPlayerEmptyStateView view;
    EXPECT_EQ(view.primaryLabel()->text(), "No Video Loaded");
    EXPECT_EQ(view.symbolName(), "play.rectangle");
    // Building the view may itself count as an application, so the test compares with this
    // starting count. Two equal calls must add 1, not 2.
    const int applied = view.purposeApplications();
    view.setPurpose(Purpose::streamStartup);
    view.setPurpose(Purpose::streamStartup);
    EXPECT_EQ(view.purposeApplications(), applied + 1);
    EXPECT_EQ(view.primaryLabel()->text(), "Connecting to Stream…");
    EXPECT_EQ(view.menuInstructionLabel()->text(), "Contacting the stream server");
    view.setPurpose(Purpose::liveStartup);
    EXPECT_EQ(view.secondaryLabel()->text(), "Your live picture will appear in a moment.");
    EXPECT_EQ(view.symbolName(), "video");
}

TEST(VideoPlayerEmptyStateView, IconOpensTheActionMenuOnlyWhileIdle) {
    VideoPlayerEmptyStateView view;
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    int opened = 0;
    view.onOpenVideo = [&] { ++opened; };

    view.setPurpose(Purpose::liveStartup);
    QTest::mouseClick(view.iconView(), Qt::LeftButton);
    EXPECT_EQ(view.actionMenu(), nullptr);

    view.setPurpose(Purpose::idle);
    QTest::mouseClick(view.iconView(), Qt::LeftButton);
    QMenu* menu = view.actionMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Open Video…");
    EXPECT_EQ(actions[1]->text(), "Start Live Capture…");
    EXPECT_TRUE(actions[0]->isEnabled());
    // An entry is enabled by its handler, and this test sets onOpenVideo alone.
    EXPECT_FALSE(actions[1]->isEnabled()) << "no one handles live capture here";
    actions[0]->trigger();
    EXPECT_EQ(opened, 1);
    menu->close();
}

TEST(VideoPlayerEmptyStateView, CompactWhenTooSmallAndBackWithRoomToSpare) {
    VideoPlayerEmptyStateView view;
    view.resize(800, 60);
    EXPECT_FALSE(view.isCompact()) << "no compact check before the first turn in a window";
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isReadyForCompactCheck(); }, 2000));
    EXPECT_TRUE(view.isCompact());
    // The full container keeps its height while the compact form is showing, so this is the space
    // the full form needs. The 30 px margin stops the view from flipping back and forth when its
    // height hovers around that value.
    const int needed = view.fullContainer()->height();
    view.resize(800, needed + 20); // fits, but without 30 px to spare
    EXPECT_TRUE(view.isCompact());
    view.resize(800, needed + 40);
    EXPECT_FALSE(view.isCompact());
}

TEST(VideoPlayerEmptyStateView, ErrorTextGivesWayToAPurpose) {
    VideoPlayerEmptyStateView view;
    view.showError("Invalid data found when processing input");
    EXPECT_EQ(view.primaryLabel()->text(), "Playback Error");
    EXPECT_TRUE(view.secondaryLabel()->text().endsWith("Invalid data found when processing input"));
    // The view began with the idle text, so showing an error must also make it forget that
    // purpose. Otherwise this call would count as a repeat and the error would stay.
    view.setPurpose(Purpose::idle);
    EXPECT_EQ(view.primaryLabel()->text(), "No Video Loaded");
}
