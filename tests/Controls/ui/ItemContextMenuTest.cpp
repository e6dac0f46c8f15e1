/*
 * Builds context menus and flattens each into a list of strings, so that titles, order, separators
 * and enabled state are compared in one go. A router made of two lambdas stands in for the
 * window's commands: one says whether a command is allowed, the other takes the command that was
 * performed. Single entries are found by title and triggered to see which callback or command
 * runs. The check mark is tested by rendering a menu to an image and looking for pixels that
 * differ from the row's background.
 */
#include "Controls/ui/ItemContextMenu.h"
#include "Controls/ui/ButtonClosureHandler.h"
#include "Controls/ui/ClosureMenuItem.h"

#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The menu as a list of titles, separators as "-", a disabled entry suffixed with " [off]" and an
// entry with a submenu with " >".
QStringList shape(const QMenu& menu) {
    QStringList result;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            result << QStringLiteral("-");
            continue;
        }
        QString entry = action->text();
        // The submenu mark goes on before the disabled mark, so an entry with both would read
        // "Title > [off]".
        if (action->menu()) {
            entry += QStringLiteral(" >");
        }
        if (!action->isEnabled()) {
            entry += QStringLiteral(" [off]");
        }
        result << entry;
    }
    return result;
}

// Matches the whole text, including a key hint as in "Note… (N)", and gives null when no entry has
// that title. Callers that use the result without a check rely on the title being in the menu.
QAction* entry(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

// One entry is enough to make the list count as filled. Ownership moves to the caller, which hands
// it on to the menu being built.
std::unique_ptr<QMenu> stackList() {
    auto submenu = std::make_unique<QMenu>();
    submenu->addAction(QStringLiteral("Highlights"));
    return submenu;
}

// The braces fill the router in order: validation first, then the action. The list pointer is
// captured by value, so the list has to outlive the router; with the default null, performed
// commands are dropped.
MenuCommandRouter allowAll(QStringList* performed = nullptr) {
    return {[](const QString&) { return true; },
            [performed](const QString& c) {
                if (performed) {
                    performed->append(c);
                }
            }};
}

} // namespace

TEST(ItemContextMenu, TrackTagMenuWithEveryPart) {
    auto menu = ItemContextMenu::forTrackTag([] {}, stackList(), [] {}, allowAll());
    EXPECT_EQ(menu->title(), "Clip");
    const QStringList expected{QString::fromUtf8("Labels…"),
                               "-",
                               QString::fromUtf8("Note… (N)"),
                               "-",
                               "Set Start to Playhead",
                               "Set End to Playhead",
                               "Extend Start 2.5s",
                               "Extend End 2.5s",
                               "Duplicate at Playhead (Ctrl+D)",
                               "-",
                               "Add to Stack",
                               "Send to Stack >",
                               "Add to Clip Playlist",
                               "-",
                               "Delete"};
    EXPECT_EQ(shape(*menu), expected);
}

TEST(ItemContextMenu, StackClipMenuWithoutOptionalParts) {
    // No labels handler, no delete handler, no stacks to send to, and no window command available.
    auto menu = ItemContextMenu::forStackClip(nullptr, nullptr, nullptr);
    EXPECT_EQ(menu->title(), "Stack Clip");
    // A null handler leaves its entry out altogether, so neither "Labels…" nor "Delete" appears,
    // while commands that can't run keep their place and are greyed. The list must neither begin
    // nor end with a separator once those entries are gone.
    const QStringList expected{QString::fromUtf8("Note… (N) [off]"),
                               "-",
                               "Extend Start 2.5s [off]",
                               "Extend End 2.5s [off]",
                               "-",
                               "Split Clip [off]",
                               "Insert Stop Frame [off]",
                               "Insert Title Card [off]",
                               "-",
                               "Send to Stack [off]",
                               QString::fromUtf8("Export Stack… [off]")};
    EXPECT_EQ(shape(*menu), expected);
}

TEST(ItemContextMenu, EmptySendToStackListGivesADisabledEntry) {
    // The submenu exists here but has no entries. It is expected to give a plain grey entry, with
    // no arrow that opens onto nothing.
    auto menu = ItemContextMenu::forTrackTag(
        nullptr, std::make_unique<QMenu>(), [] {}, allowAll());
    QAction* send = entry(*menu, "Send to Stack");
    // An ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(send, nullptr);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(send->menu(), nullptr);
    EXPECT_EQ(shape(*menu).last(), "Delete");
    // The grey entry says why, and the menu shows it.
    EXPECT_EQ(send->toolTip(), ItemContextMenu::sendToStackUnavailableText());
    EXPECT_TRUE(menu->toolTipsVisible());
}

TEST(ItemContextMenu, CommandEntriesFollowTheRouter) {
    QStringList performed;
    QStringList allowed{MenuCommands::kExtendEndTimeSmall};
    // The list is captured by reference, so a command added to it after the menu was built is seen
    // at the next validation.
    MenuCommandRouter router{[&allowed](const QString& c) { return allowed.contains(c); },
                             [&performed](const QString& c) { performed << c; }};
    auto menu = ItemContextMenu::forTrackTag(
        nullptr, nullptr, [] {}, router);
    EXPECT_TRUE(entry(*menu, "Extend End 2.5s")->isEnabled());
    EXPECT_FALSE(entry(*menu, "Add to Stack")->isEnabled());
    // The command can be read from an entry even while that entry is disabled.
    EXPECT_EQ(ItemContextMenu::commandOf(entry(*menu, "Add to Stack")), MenuCommands::kMenuAddToStack);

    // Validation is asked again when the menu opens.
    allowed << MenuCommands::kMenuAddToStack;
    // Emitting the signal by hand stands for opening the menu, without putting a popup on the
    // screen.
    Q_EMIT menu->aboutToShow();
    EXPECT_TRUE(entry(*menu, "Add to Stack")->isEnabled());

    // QAction::trigger() does nothing on a disabled action, so this works only because the router
    // allows the command.
    entry(*menu, "Extend End 2.5s")->trigger();
    EXPECT_EQ(performed, QStringList{MenuCommands::kExtendEndTimeSmall});
}

TEST(ItemContextMenu, CallbackEntriesFireOnce) {
    int labels = 0;
    int deletes = 0;
    auto menu = ItemContextMenu::forStackClip([&] { ++labels; }, nullptr, [&] { ++deletes; });
    // No router is passed, yet both entries run: entries with their own callback don't depend on
    // command validation.
    entry(*menu, QString::fromUtf8("Labels…"))->trigger();
    entry(*menu, "Delete")->trigger();
    EXPECT_EQ(labels, 1);
    EXPECT_EQ(deletes, 1);
    EXPECT_TRUE(entry(*menu, "Delete")->isEnabled());
}

TEST(ClosureMenuItem, StateTicksWithoutTogglingAndFireCallsTheHandler) {
    int calls = 0;
    ClosureMenuItem ticked("By Player", Qt::Checked, [&] { ++calls; });
    ClosureMenuItem plain("By Category", Qt::Unchecked, [&] { ++calls; });
    EXPECT_TRUE(ticked.isChecked());
    EXPECT_FALSE(plain.isCheckable());
    // A checkable QAction normally flips its mark when triggered, so the item has to keep its tick
    // against that default. Both items share one counter, which therefore ends at 2.
    ticked.trigger();
    EXPECT_TRUE(ticked.isChecked());
    plain.trigger();
    EXPECT_EQ(calls, 2);
}

namespace {

// The bounds of what is drawn in the check column of an entry (left of its title), against the
// colour of the entry's far right; empty when the column is blank.
QRect checkColumnInk(QMenu& menu, QAction* action) {
    const QImage image = menu.grab().toImage();
    const QRect row = menu.actionGeometry(action);
    // Sampled close to the right edge at mid height, which relies on titles short enough not to
    // reach that far.
    const QColor background = image.pixelColor(row.right() - 2, row.center().y());
    const int columnRight = row.left() + 22;
    QRect ink;
    // QRect::bottom() is the last line inside the rectangle, so a row starting at 0 with height 20
    // is scanned from 1 to 18. Leaving out the border lines keeps a frame from counting as a mark.
    for (int y = row.top() + 1; y < row.bottom(); ++y) {
        for (int x = row.left() + 1; x < columnRight; ++x) {
            const QColor c = image.pixelColor(x, y);
            const int difference = std::abs(c.red() - background.red()) +
                                   std::abs(c.green() - background.green()) +
                                   std::abs(c.blue() - background.blue());
            // The three channel differences are added up, from 0 to 765. A grey that is 30 off in
            // each channel gives 90 and is ignored, one that is 40 off gives 120 and counts, so
            // faint shading doesn't widen the bounds.
            if (difference > 90) {
                // Uniting with an empty rectangle gives the other one, so the first hit sets the
                // bounds and later ones extend them.
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

} // namespace

TEST(ClosureMenuItem, AMixedStateShowsADash) {
    QMenu menu;
    auto* off = new ClosureMenuItem("Off", Qt::Unchecked, nullptr, &menu);
    auto* mixed = new ClosureMenuItem("Mixed", Qt::PartiallyChecked, nullptr, &menu);
    auto* on = new ClosureMenuItem("On", Qt::Checked, nullptr, &menu);
    menu.addActions({off, mixed, on});
    // The menu is never shown, so its style and size have to be settled here before the entries'
    // geometry is read and the image is taken.
    menu.ensurePolished();
    menu.adjustSize();
    EXPECT_TRUE(checkColumnInk(menu, off).isEmpty());
    EXPECT_FALSE(checkColumnInk(menu, on).isEmpty());
    const QRect dash = checkColumnInk(menu, mixed);
    ASSERT_FALSE(dash.isEmpty());
    // A mark 9 wide and 3 high passes, as 9 is at least 9; one 9 wide and 7 high would need a
    // width of 21.
    EXPECT_GE(dash.width(), 3 * dash.height()); // a flat bar, not a tick
    mixed->trigger();
    EXPECT_FALSE(mixed->isChecked()); // a click does not turn the mark into a tick
    EXPECT_EQ(mixed->state(), Qt::PartiallyChecked);
}

TEST(ButtonClosureHandler, ServesAsAControlsTarget) {
    QPushButton button;
    int calls = 0;
    // The button is the handler's parent and deletes it at the end of the test.
    auto* handler = new ButtonClosureHandler([&] { ++calls; }, &button);
    QObject::connect(&button, &QPushButton::clicked, handler, &ButtonClosureHandler::invoke);
    button.click();
    EXPECT_EQ(calls, 1);
}
