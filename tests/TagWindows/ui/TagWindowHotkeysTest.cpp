/*
 * Calls the pane's shortcut handler and template loader directly instead of sending key events.
 * Each test builds a pane with makePane(), acts on it, and reads the outcome from the tag store,
 * the recorded alerts or the pane itself. For shortcuts both sides are checked: the return value
 * says whether the key was taken, and the number of tags says whether a button was really pressed.
 */
#include "TagWindowPaneFixture.h"

using namespace TagWindowPaneTest;

using TagWindowHotkeys = PaneFixture;

// Keys are stored as written: the later of two buttons with one text wins, and case counts.
TEST_F(TagWindowHotkeys, HotkeysPressTheirButtonsOnlyInTagMode) {
    // Set before the pane is built, because a template opens in Tag mode only if a video is loaded
    // by then.
    player->url = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));
    const CustomTagButton first = paneButton(QStringLiteral("First"), QStringLiteral("q"));
    const CustomTagButton second = paneButton(QStringLiteral("Second"), QStringLiteral("q"));
    const CustomTagButton upper = paneButton(QStringLiteral("Upper"), QStringLiteral("W"));
    const CustomTagButton chord = paneButton(QStringLiteral("Chord"), QStringLiteral("cmd+shift+k"));
    makePane({paneWindow(QStringLiteral("Keys"),
                         {first, second, upper, chord, paneButton(QStringLiteral("None"), QString())})});
    ASSERT_EQ(mode(), TagWindowMode::tag);

    // Five buttons give three entries: the two "q" share one and the button without a key adds
    // none.
    EXPECT_EQ(pane->codingShortcuts().size(), 3u);
    EXPECT_TRUE(pane->handleCodingShortcut(QStringLiteral("q")));
    ASSERT_EQ(store.tags().size(), 1u);
    EXPECT_EQ(store.tags()[0].sourceButtonId, second.id);
    EXPECT_FALSE(pane->handleCodingShortcut(QStringLiteral("w")));
    EXPECT_TRUE(pane->handleCodingShortcut(QStringLiteral("cmd+shift+k")));
    // The text has to match exactly, so the same chord with its modifiers swapped is not found.
    EXPECT_FALSE(pane->handleCodingShortcut(QStringLiteral("shift+cmd+k")));
    EXPECT_EQ(store.tags().size(), 2u);

    pane->switchToMode(TagWindowMode::build);
    EXPECT_FALSE(pane->handleCodingShortcut(QStringLiteral("q")));
    pane->closeTemplate();
    EXPECT_FALSE(pane->handleCodingShortcut(QStringLiteral("q")));
    EXPECT_EQ(store.tags().size(), 2u);
}

TEST_F(TagWindowHotkeys, ConsistencyAlertComesAtFourIssues) {
    const auto duplicates = [](int count) {
        std::vector<CustomTagButton> buttons;
        // The loop runs to `count` inclusive: duplicates(3) makes 4 buttons with one key, which is
        // 3 issues, one short of the alert.
        for (int i = 0; i <= count; ++i) {
            buttons.push_back(paneButton(QStringLiteral("B%1").arg(i), QStringLiteral("x")));
        }
        return buttons;
    };
    makePane({paneWindow(QStringLiteral("Three"), duplicates(3))});
    EXPECT_TRUE(dialogs->alerts.isEmpty());
    pane->loadTemplateIntoView(paneWindow(QStringLiteral("Four"), duplicates(4)));
    EXPECT_TRUE(dialogs->alerts.contains(QStringLiteral(
        "Template Issues: The current template has 4 validation issues. Check the console for details.")));
}

TEST_F(TagWindowHotkeys, LabelButtonsForTheStackEditor) {
    makePane();
    EXPECT_TRUE(pane->currentLabelButtons().empty());
    CustomTagButton label = paneButton(QStringLiteral("Left"), {});
    label.kind = CustomTagButtonKind::label;
    pane->loadTemplateIntoView(
        paneWindow(QStringLiteral("Labels"), {paneButton(QStringLiteral("Tag"), {}), label}));
    ASSERT_EQ(pane->currentLabelButtons().size(), 1u);
    EXPECT_EQ(pane->currentLabelButtons()[0].id, label.id);
}
