/*
 * Clicks at known places in a row and checks which callback answers: a left click on a marker
 * reports the tag, one beside it seeks, and a right click asks for a new tag.
 */
#include "Track/ui/TrackRowView.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(TrackRowViewTest, ClicksReportTagsSeeksAndNewTags) {
    TagCategory category;
    category.id = QUuid::createUuid();
    category.name = "Attack";
    TrackRowView row(category, Platform::MediaTime::fromSeconds(100, 600), 1, 100);
    row.resize(1100, 40);
    row.show();
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.timestamp = 10;
    tag.duration = 2;
    row.setTags({tag});
    std::vector<QUuid> clicked;
    std::vector<double> seeks, creations;
    row.onTagClicked = [&](const VideoTag& t) { clicked.push_back(t.id); };
    row.onSeekRequested = [&](Platform::MediaTime t) { seeks.push_back(t.seconds()); };
    row.onCreateTagRequested = [&](Platform::MediaTime t) { creations.push_back(t.seconds()); };
    QWidget* container = row.tagContainerView();
    // The container shows 10 points per second, so the tag from 10 s to 12 s covers x 100 to 120.
    // A click at 110 hits it, and one at 500 falls on empty track at 50 s.
    QTest::mouseClick(container, Qt::LeftButton, {}, QPoint(110, 20));
    QTest::mouseClick(container, Qt::LeftButton, {}, QPoint(500, 20));
    QTest::mouseClick(container, Qt::RightButton, {}, QPoint(110, 20));
    EXPECT_EQ(clicked, std::vector<QUuid>{tag.id});
    EXPECT_EQ(seeks, std::vector<double>{50});
    // The right click lands on the marker, yet a new tag is asked for at the clicked time, 11 s,
    // not at the tag's start.
    EXPECT_EQ(creations, std::vector<double>{11});
    row.onTagClicked = nullptr; // a marker click never turns into a seek
    QTest::mouseClick(container, Qt::LeftButton, {}, QPoint(110, 20));
    EXPECT_EQ(seeks.size(), 1u);
}

} // namespace
