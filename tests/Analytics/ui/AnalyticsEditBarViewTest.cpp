/*
 * Checks the edit bar of the report screen from the outside: what its report menu lists for a
 * given state, which callbacks its controls raise, and when the total pill gives way to lack of
 * room. State goes in through refresh() and comes out as button text and menu entries, while user
 * actions come back through the callback members.
 */
#include "Analytics/ui/AnalyticsEditBarView.h"
#include "Analytics/ui/DimensionChipView.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/EditBarSearchField.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Writes each entry as one string, with a tick in front if checked and "(off)" behind if disabled,
// so that a single list comparison covers order, text and state.
QStringList items(const AnalyticsEditBarView& bar) {
    QStringList shown;
    for (const QAction* action : bar.reportMenu()->actions()) {
        if (action->isSeparator()) {
            shown << QStringLiteral("-");
            continue;
        }
        shown << (action->isChecked() ? QStringLiteral("✓") : QString()) + action->text() +
                     (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
    }
    return shown;
}

} // namespace

TEST(AnalyticsEditBar, TheMenuShowsTheReportsStateAndRaisesItsCommands) {
    AnalyticsEditBarView bar;
    EXPECT_EQ(bar.reportMenuButton()->text(), QStringLiteral("New Report"));
    EXPECT_EQ(items(bar), (QStringList{"New Report…", "-", "Save", "Save As…", "Duplicate (off)",
                                       "Rename New Report… (off)", "Delete New Report (off)", "-",
                                       "Export as PDF…", "Export as PNG…"}));

    // Two reports with Shots as the active one and all three flags set. The button text gains a
    // bullet and the entries that were off become available.
    bar.refresh({{"Shots", "Passes & Runs"}, "Shots", true, true, true});
    EXPECT_EQ(bar.reportMenuButton()->text(), QStringLiteral("• Shots"));
    EXPECT_TRUE(bar.gridToggleButton()->isSelected());
    // Qt takes a single ampersand in a menu text as the mark of a shortcut letter, so it is
    // doubled to be shown as one.
    EXPECT_EQ(items(bar), (QStringList{"✓Shots", "Passes && Runs", "-", "New Report…", "-", "Save",
                                       "Save As…", "Duplicate", "Rename Shots…", "Delete Shots", "-",
                                       "Export as PDF…", "Export as PNG…"}));

    QStringList raised;
    bar.onSelectReport = [&](const QString& name) { raised << "select " + name; };
    bar.onDeleteReport = [&] { raised << "delete"; };
    bar.onGridModeToggled = [&](bool on) { raised << QStringLiteral("grid %1").arg(on); };
    bar.onSearchChanged = [&](const QString& text) { raised << "search " + text; };
    // Positions follow the list checked above, separators included: 1 is the second report. The
    // callback gets the plain name with one ampersand, not the menu text.
    bar.reportMenu()->actions()[1]->trigger();
    bar.reportMenu()->actions()[9]->trigger();
    bar.reportMenu()->actions()[4]->trigger(); // "Save" with no callback connected: nothing
    // The toggle was selected by the refresh, so a tap asks for off, which is recorded as "grid
    // 0".
    bar.gridToggleButton()->onTapped();
    // The search text is passed on untrimmed, hence the two spaces in "search  Go".
    bar.searchField()->onTextChanged(QStringLiteral(" Go"));
    EXPECT_EQ(raised, (QStringList{"select Passes & Runs", "delete", "grid 0", "search  Go"}));
}

TEST(AnalyticsEditBar, TheTotalPillGoesWhenTheBarIsTooNarrow) {
    QWidget window;
    auto* bar = new AnalyticsEditBarView(&window);
    // Shown first, because a bar that is not visible does not update its pill.
    window.show();
    EXPECT_EQ(bar->totalPill()->dimension().kind, ReportDimension::Kind::total);
    bar->resize(700, EditBarView::kBarHeight);
    QCoreApplication::processEvents();
    // isHidden() looks at the widget's own flag and not at its parents, so it tells whether the
    // bar itself hid the pill.
    EXPECT_FALSE(bar->totalPill()->isHidden());
    bar->resize(150, EditBarView::kBarHeight);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->totalPill()->isHidden());
    EXPECT_TRUE(bar->totalPillSeparator()->isHidden());
    // Widening again must bring the pill back, so hiding it is not final.
    bar->resize(700, EditBarView::kBarHeight);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->totalPill()->isHidden());

    // A hidden bar leaves the pill as it is.
    bar->hide();
    bar->resize(150, EditBarView::kBarHeight);
    // The same width hid the pill above, but a hidden bar does not act on it. The pill's own flag
    // stays clear although it cannot be seen inside a hidden parent.
    EXPECT_FALSE(bar->totalPill()->isHidden());
}
