/*
 * Covers what the timeline offers for a single tag box: dimming by label search, the context menu,
 * the label popover and the note card. Three tags in one row differ only in time and in searchable
 * text, which lets a test tell their boxes apart. Search state reaches the menu as well, since a
 * dimmed box gives none. Edits come back through callbacks, and only once the popover or card is
 * committed.
 */
#include "TimelineViewFixture.h"

#include "Controls/ui/MultiSelectLabelPopover.h"
#include "Controls/ui/TextCardPopover.h"

#include <QMenu>

namespace {

class TimelineMenuAndSearchTest : public TimelineViewFixture {
protected:
    TimelineMenuAndSearchTest() {
        AssignedTagLabel press;
        press.labelButtonId = QUuid::createUuid();
        press.labelNameSnapshot = "Pressing";
        labelled.appliedLabels = {press};
        // Appended rather than assigned, because the notes also mark a tag as made by a button;
        // replacing them would turn it into a plain tag.
        noted.notes += " | high press";
        load({labelled, noted, bare});
    }

    static QStringList titles(const QMenu& menu) {
        QStringList result;
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator()) {
                result << action->text();
            }
        }
        return result;
    }

    void search(const QString& text) {
        // The view filters by the text held in the store, so the text has to be set before the
        // filter is applied.
        store.setLabelSearchText(text);
        view.applyLabelSearchFilter();
    }

    std::vector<bool> dimmed() const {
        std::vector<bool> result;
        for (const InstanceBoxView& box : view.rows()[0]->instanceViews()) {
            result.push_back(box.isDimmedBySearch);
        }
        return result;
    }

    // These are initialised before the constructor body runs, although they are declared below it,
    // so the body can add to them and load them. The shared title puts all three in row 0.
    VideoTag labelled = buttonTag("Shot", 10);
    VideoTag noted = buttonTag("Shot", 30);
    VideoTag bare = buttonTag("Shot", 50);
};

TEST_F(TimelineMenuAndSearchTest, SearchDimsBoxesThatDoNotMatch) {
    struct Case {
        QString query;
        std::vector<bool> dimmed;
    };
    // "press" is found in the label "Pressing" and in the note "high press", whatever the case.
    // The empty query comes last, so it also shows that boxes dimmed by "zz" are restored.
    const Case cases[] = {
        {"press", {false, false, true}}, // a label contains it; notes contain it; nothing to search
        {"PRESS", {false, false, true}},
        {"zz", {true, true, true}}, // two letters: contained or nothing
        {"", {false, false, false}},
    };
    for (const Case& c : cases) {
        search(c.query);
        EXPECT_EQ(dimmed(), c.dimmed) << c.query.toStdString();
    }
}

TEST_F(TimelineMenuAndSearchTest, ContextMenuOnlyOverAnUndimmedBox) {
    std::optional<VideoTag> editing;
    view.onTagSelectedForEditing = [&](const std::optional<VideoTag>& tag) { editing = tag; };
    EXPECT_EQ(view.makeTagContextMenu(pointAt(20, 0)), nullptr);   // empty space
    EXPECT_EQ(view.makeTagContextMenu(pointAt(12.3, 0)), nullptr); // beside a box: no near zone
    // Building the menu already selects the tag and reports it for editing, before any entry is
    // chosen. No labels entry is listed here, as no provider is set yet.
    auto menu = view.makeTagContextMenu(pointAt(11, 0));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "Clip");
    EXPECT_EQ(titles(*menu),
              (QStringList{"Note… (N)", "Set Start to Playhead", "Set End to Playhead", "Extend Start 2.5s",
                           "Extend End 2.5s", "Duplicate at Playhead (Ctrl+D)", "Add to Stack",
                           "Send to Stack", "Add to Clip Playlist", "Delete"}));
    ASSERT_TRUE(editing.has_value());
    EXPECT_EQ(editing->id, labelled.id);
    EXPECT_EQ(view.selectedTag()->id, labelled.id);
    // With label buttons the labels entry comes first; a dimmed box offers no menu.
    view.labelButtonsProvider = [] {
        return std::vector<CustomTagButton>{
            CustomTagButton::make("Pressing", std::nullopt, 0, 0, Qt::blue, true, CustomTagButtonKind::label,
                                  LabelAssignmentMode::latestEngaged, TagBehavior::singlePress)};
    };
    menu = view.makeTagContextMenu(pointAt(31, 0));
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(*menu).front(), "Labels…");
    // Dims every box, so the point that has just given a menu now gives none.
    search("zz");
    EXPECT_EQ(view.makeTagContextMenu(pointAt(31, 0)), nullptr);
}

TEST_F(TimelineMenuAndSearchTest, LabelPopoverReportsChangedButtons) {
    const CustomTagButton left =
        CustomTagButton::make("Left", std::nullopt, 0, 0, Qt::blue, true, CustomTagButtonKind::label,
                              LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    EXPECT_FALSE(view.showLabelsMenu(labelled, QRectF(100, 0, 20, 20))); // no label buttons
    // Captures the button by value, so each call returns the same id, which the final check
    // compares.
    view.labelButtonsProvider = [left] { return std::vector<CustomTagButton>{left}; };
    std::vector<CustomTagButton> toggled;
    view.onTagLabelBatchToggleRequested = [&](const VideoTag& tag,
                                              const std::vector<CustomTagButton>& buttons) {
        EXPECT_EQ(tag.id, labelled.id);
        toggled = buttons;
    };
    ASSERT_TRUE(view.showLabelsMenu(labelled, QRectF(100, 0, 20, 20)));
    ASSERT_NE(view.labelPopover(), nullptr);
    ASSERT_FALSE(view.labelPopover()->rows().isEmpty());
    // The click only changes the popover's own state; the callback runs when the popover closes.
    QTest::mouseClick(view.labelPopover()->rows().front(), Qt::LeftButton);
    view.labelPopover()->popover()->close(); // a click outside commits
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_EQ(toggled[0].id, left.id);
}

TEST_F(TimelineMenuAndSearchTest, NoteCardOpensBesideTheBox) {
    // A starting value that differs from any expected text shows whether the commit callback ran
    // at all.
    QString committed = "unset";
    // This tag was never loaded, so it has no box to open a card beside and the call returns
    // false.
    EXPECT_FALSE(view.beginNoteEdit(buttonTag("Elsewhere", 1), "Note", std::nullopt, [](const QString&) {}));
    ASSERT_TRUE(
        view.beginNoteEdit(noted, "Note", QString("old"), [&](const QString& text) { committed = text; }));
    ASSERT_TRUE(TextCardPopover::shared().isOpen());
    TextCardPopover::shared().field()->setText("  new note ");
    // Commits directly, without a key press; the text arrives with its outer spaces trimmed.
    TextCardPopover::shared().fieldCommitted();
    EXPECT_EQ(committed, "new note");
}

} // namespace
