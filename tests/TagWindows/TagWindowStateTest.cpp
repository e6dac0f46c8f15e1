// The shared state announces each change with the new value before storing it, directly or queued.
#include "TagWindows/TagWindowState.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// The listener reads both the state and the argument. On the first set the state still holds no
// template, so seenBefore is "none" while the argument already carries "Match".
TEST(TagWindowStateTest, ChangesAreAnnouncedBeforeTheyAreStored) {
    TagWindowState state;
    std::optional<QString> seenBefore;
    std::optional<QString> announced;
    QObject::connect(&state, &TagWindowState::selectedTemplateWillChange,
                     [&](const std::optional<TagWindowTemplate>& next) {
                         seenBefore =
                             state.selectedTemplate() ? state.selectedTemplate()->name : QString("none");
                         announced = next ? next->name : QString("none");
                     });
    state.setSelectedTemplate(TagWindowTemplate::make("Match", "", CustomTagWindow::make("Match", "")));
    EXPECT_EQ(seenBefore, "none");
    EXPECT_EQ(announced, "Match");

    int announcements = 0;
    // Connected after the first set, so the count starts at zero. The edit below changes two names
    // in one call and must be announced once, with both changes already in the new value.
    QObject::connect(&state, &TagWindowState::selectedTemplateWillChange, [&] { ++announcements; });
    state.modifySelectedTemplate([](std::optional<TagWindowTemplate>& t) {
        t->name = "Cup";
        t->tagWindow.name = "Cup";
    });
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(announced, "Cup");
    EXPECT_EQ(state.selectedTemplate()->name, "Cup");
}

TEST(TagWindowStateTest, QueuedSubscribersReceiveEverySetInOrderLater) {
    TagWindowState state;
    // A queued connection copies its argument when the signal is emitted, so these sets are
    // snapshots and not the state at delivery time.
    std::vector<QSet<QUuid>> delivered;
    QObject context;
    QObject::connect(
        &state, &TagWindowState::activeButtonsWillChange, &context,
        [&](const QSet<QUuid>& buttons) { delivered.push_back(buttons); }, Qt::QueuedConnection);
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    // Announced sets in order: {a}, nothing for the repeat, {a, b}, {b}, then the empty set. The
    // second clear finds nothing to remove and stays silent, which leaves four.
    state.activateButton(a);
    state.activateButton(a); // already active: no announcement
    state.activateButton(b);
    state.deactivateButton(a);
    state.clearActiveButtons();
    state.clearActiveButtons();
    // Nothing arrives until the event loop runs, although the state has already gone through all
    // its changes.
    EXPECT_TRUE(delivered.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(delivered.size(), 4u);
    EXPECT_EQ(delivered[0], QSet<QUuid>{a});
    EXPECT_EQ(delivered[1], (QSet<QUuid>{a, b}));
    EXPECT_EQ(delivered[2], QSet<QUuid>{b});
    EXPECT_TRUE(delivered[3].isEmpty());
}
