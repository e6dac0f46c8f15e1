// The stale-link repair before a stack export: which link counts as stale, that the user is asked
// first, and that the relink is one undoable step.
#include "StackManagerFixture.h"

#include "Stack/StackStaleLinkRepair.h"
#include "support/FakeInterchangeDialogs.h"

using TestSupport::FakeInterchangeDialogs;

namespace {

QUrl at(const QString& path) {
    return QUrl::fromLocalFile(path);
}

Stack stackOf(const std::vector<QUrl>& videos) {
    Stack stack = Stack::make();
    StackRow row = StackRow::make("R");
    for (const QUrl& video : videos) {
        row.items.push_back(
            StackItem::make(StackItemContent::clip({QUuid::createUuid(), video, 0, 1, 0, 1})));
    }
    stack.rows.push_back(row);
    return stack;
}

} // namespace

TEST(StackStaleLinkRepair, FindsTheFirstMovedCopyOfTheCurrentVideo) {
    const QUrl current = at("/now/game.mov");
    const auto existsOnly = [](const QString& path) { return path == QStringLiteral("/here/game.mov"); };
    const struct {
        const char* name;
        std::vector<QUrl> videos;
        std::optional<QUrl> stale;
    } cases[] = {
        {"the current video itself", {current}, std::nullopt},
        {"another file name", {at("/old/other.mov")}, std::nullopt},
        {"the same name where a file still is", {at("/here/game.mov")}, std::nullopt},
        {"the same name, gone",
         {at("/here/game.mov"), at("/old/game.mov"), at("/older/game.mov")},
         at("/old/game.mov")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StackStaleLinkRepair::findStaleURL(stackOf(c.videos), current, existsOnly), c.stale)
            << c.name;
    }
}

TEST_F(StackManagerTest, StaleLinkRepairAsksFirstAndCanBeUndone) {
    const QUrl current = at("/nonexistent-now/game.mov");
    const Stack before = stackOf({at("/nonexistent-old/game.mov"), at("/nonexistent-old/other.mov")});
    auto shared = std::make_shared<StackManager>(before);
    wire(*shared);
    FakeInterchangeDialogs dialogs;
    dialogs.modalAnswer = 1;
    EXPECT_FALSE(StackStaleLinkRepair::repairAskingFirst(shared, current, dialogs, undo));
    EXPECT_EQ(shared->stack(), before);
    ASSERT_EQ(dialogs.modalAlerts.size(), 1u);
    EXPECT_EQ(dialogs.modalAlerts[0].buttons, QStringList({"Relink", "Don’t Relink"}));

    dialogs.modalAnswer = 0;
    step([&] { EXPECT_TRUE(StackStaleLinkRepair::repairAskingFirst(shared, current, dialogs, undo)); });
    EXPECT_EQ(shared->stack().rows[0].items[0].content.videoURL(), current);
    const Stack after = shared->stack();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Relink Clips"));
    undo->undo();
    EXPECT_EQ(shared->stack(), before);
    undo->redo();
    EXPECT_EQ(shared->stack(), after);
}
