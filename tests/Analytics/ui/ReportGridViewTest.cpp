/*
 * These tests drive a ReportGridView as a user would, with synthetic drags, clicks, key presses
 * and menus, and check what it reports back. The BuilderGrid fixture hooks each callback it sets
 * to a text log or a counter, so a test compares log lines with the expected action. The callbacks
 * change no data, so the sheet stays as last rendered until a test calls render again. Slots are
 * addressed by sheet row and column, while most logged indices count from a table's first header
 * or value. The last test needs no window: it paints a grid subclass into an image and counts the
 * cells asked for.
 */
#include "../ReportTestSupport.h"

#include "Analytics/ReportDimensionPasteboard.h"
#include "Analytics/ui/ReportGridView.h"
#include "Analytics/ui/ValueTypePopover.h"

#include "Utilities/SystemColors.h"
#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

using namespace ReportTest;

namespace {

// The words go into the log lines, so the expected strings in the tests depend on them.
QString axisText(ReportAxis axis) {
    return axis == ReportAxis::row ? QStringLiteral("row") : QStringLiteral("column");
}

// A builder grid in a window, with every callback writing one line to `log`.
class BuilderGrid : public ::testing::Test {
protected:
    // Each test starts from a shown window holding tables T and U. The callback lambdas copy the
    // local helpers name and header, which end with this method, and reach the log and the ids
    // through this.
    void SetUp() override {
        window.resize(1000, 700);
        // The window is the grid's parent and deletes it, so the fixture keeps only a plain
        // pointer.
        grid = new ReportGridView(&window);
        window.show();
        // The ids are read through this at the time of the call, so a test that renders other
        // tables can set tId afterwards and still see "T". An id that matches neither is logged as
        // "?".
        const auto name = [this](const QUuid& id) {
            return id == tId ? QStringLiteral("T") : id == uId ? "U" : "?";
        };
        grid->onCellClicked = [this](const ReportCell& cell) {
            log << QStringLiteral("clicked %1").arg(cell.value);
        };
        grid->onDimensionDropped = [=, this](const QUuid& id, const ReportDimension& d, ReportAxis a,
                                             qint64 i) {
            // The three texts are filled in one call, so a percent sign in a dimension name is not
            // taken for a placeholder. The number then takes the one still open, %4.
            log << QStringLiteral("dropped %1 %2 %3 %4").arg(name(id), d.name, axisText(a)).arg(i);
        };
        grid->onDimensionReplaced = [=, this](const QUuid& id, ReportAxis a, qint64 i,
                                              const ReportDimension& d) {
            log << QStringLiteral("replaced %1 %2 %3 %4").arg(name(id), axisText(a)).arg(i).arg(d.name);
        };
        // Writes a header's address as table, axis and index: T's second column becomes "T column
        // 1". The move, copy and extract lines share it.
        const auto header = [=](const ReportHeaderAddress& h) {
            return QStringLiteral("%1 %2 %3").arg(name(h.tableId), axisText(h.axis)).arg(h.index);
        };
        grid->onDimensionMoved = [=, this](const ReportHeaderAddress& f, const ReportHeaderAddress& t) {
            log << QStringLiteral("moved %1 to %2").arg(header(f), header(t));
        };
        grid->onDimensionCopied = [=, this](const ReportHeaderAddress& f, const ReportHeaderAddress& t) {
            log << QStringLiteral("copied %1 to %2").arg(header(f), header(t));
        };
        // Row and column here count T's values, not sheet slots: a drop on slot (1, 1) is logged
        // as "0 0", because row 0 and column 0 of the sheet hold T's headers.
        grid->onCellBindingDropped = [=, this](const QUuid& id, qint64 r, qint64 c,
                                               const ReportDimension& d) {
            log << QStringLiteral("bound %1 %2 %3 %4").arg(name(id)).arg(r).arg(c).arg(d.name);
        };
        // Only the row is passed, since the column does not exist yet. The new row callback below
        // likewise passes only the column.
        grid->onCellBindingToNewColumn = [=, this](const QUuid& id, qint64 r, const ReportDimension& d) {
            log << QStringLiteral("new column %1 %2 %3").arg(name(id)).arg(r).arg(d.name);
        };
        grid->onCellBindingToNewRow = [=, this](const QUuid& id, qint64 c, const ReportDimension& d) {
            log << QStringLiteral("new row %1 %2 %3").arg(name(id)).arg(c).arg(d.name);
        };
        // For whole tables the row and column are sheet slots, the place where the table's corner
        // goes.
        grid->onTableMoved = [=, this](const QUuid& id, qint64 r, qint64 c) {
            log << QStringLiteral("table moved %1 %2 %3").arg(name(id)).arg(r).arg(c);
        };
        grid->onTableCopied = [=, this](const QUuid& id, qint64 r, qint64 c) {
            log << QStringLiteral("table copied %1 %2 %3").arg(name(id)).arg(r).arg(c);
        };
        // The header address names the source within its table, and r and c are the sheet slot of
        // the new table. The copy flag adds a word only when set, so a plain move has no suffix.
        grid->onHeaderExtractedToNewTable = [=, this](const ReportHeaderAddress& h, qint64 r, qint64 c,
                                                      bool copy) {
            log << QStringLiteral("extracted %1 at %2 %3%4")
                       .arg(header(h))
                       .arg(r)
                       .arg(c)
                       .arg(copy ? " copy" : "");
        };
        grid->onNewTableFromPill = [this](const ReportDimension& d, qint64 r, qint64 c) {
            log << QStringLiteral("new table %1 %2 %3").arg(d.name).arg(r).arg(c);
        };
        grid->onCellDeleted = [=, this](const QUuid& id, qint64 r, qint64 c) {
            log << QStringLiteral("cell deleted %1 %2 %3").arg(name(id)).arg(r).arg(c);
        };
        grid->onDimensionRemoved = [=, this](const QUuid& id, ReportAxis a, qint64 i) {
            log << QStringLiteral("removed %1 %2 %3").arg(name(id), axisText(a)).arg(i);
        };
        // The ids are joined in the order they arrive, so a log line also shows the order the grid
        // used.
        grid->onTablesDeleted = [=, this](const std::vector<QUuid>& ids) {
            QStringList names;
            for (const QUuid& id : ids) {
                names << name(id);
            }
            log << QStringLiteral("tables deleted ") + names.join(u',');
        };
        // The quotes make an empty text visible: clearing a name logs ''.
        grid->onDimensionRenamed = [=, this](const QUuid& id, ReportAxis a, qint64 i, const QString& text) {
            log << QStringLiteral("renamed %1 %2 %3 '%4'").arg(name(id), axisText(a)).arg(i).arg(text);
        };
        // There is no index here, only the table, the axis and the typed text, unlike a rename,
        // which has to say which header it means.
        grid->onCustomDimensionCreated = [=, this](const QUuid& id, ReportAxis a, const QString& text) {
            log << QStringLiteral("custom %1 %2 '%3'").arg(name(id), axisText(a), text);
        };
        grid->onTableRenamed = [=, this](const QUuid& id, const QString& text) {
            log << QStringLiteral("table renamed %1 '%2'").arg(name(id), text);
        };
        // Counted rather than logged, so that the end of a drag does not add a line to the exact
        // log comparisons.
        grid->onDragActivityEnded = [this] { ++dragEnds; };
        render();
    }
    // A template passed in replaces the stored one, so a later call without an argument draws the
    // same tables with the same ids again. The values still come from grids, which is keyed by the
    // id T had at the start.
    void render(std::optional<ReportTemplate> with = std::nullopt) {
        if (with) {
            reportTemplate = *with;
        }
        grid->render(reportTemplate, grids, {900, 600},
                     [](const ReportDimension& d) -> std::optional<QColor> {
                         // Stands in for the tag window's buttons. Tag dimensions other than
                         // "Unknown" and the label "Home" have a red button; the rest fall back on
                         // their own colour or none. A tag or label without a colour here, such as
                         // "Unknown" or "Wing", counts as unmatched, which the tests of tooltips
                         // and menus rely on.
                         if ((d.kind == ReportDimension::Kind::tagButton && d.name != "Unknown") ||
                             (d.kind == ReportDimension::Kind::labelButton && d.name == "Home")) {
                             return QColor(Qt::red);
                         }
                         return d.color ? std::optional(d.color->toColor()) : std::nullopt;
                     });
    }
    QPoint center(qint64 row, qint64 col) const { return grid->slotRect(row, col).center().toPoint(); }
    // The left or right (upper or lower) half of a slot.
    QPoint half(qint64 row, qint64 col, bool trailing) const {
        // The point lies 5 points inside the left or right edge at mid height. Over a column
        // header that decides between inserting before and after it: the left half of slot (0, 1)
        // gives index 0, the right half of (0, 6) gives index 1 in U.
        const QRectF rect = grid->slotRect(row, col);
        return QPointF(trailing ? rect.right() - 5 : rect.left() + 5, rect.center().y()).toPoint();
    }
    // Several passes, because handling one event may post another. Callers use it before reading
    // the log, so that late callbacks are in it too.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // A whole drag over the grid ending in a drop at `point`; answers the operation shown while over it.
    Qt::DropAction drag(QMimeData* data, QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
        // Enter, move and drop are sent in the order a real drag delivers them. All three share
        // the point, the modifiers and the data, which the caller keeps ownership of.
        QDragEnterEvent enter(point, actions, data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(grid, &enter);
        QDragMoveEvent move(point, actions, data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(grid, &move);
        // An event that was not accepted still carries a drop action, so the action counts only if
        // both enter and move were accepted. Otherwise the drag is reported as ignored.
        const Qt::DropAction shown =
            enter.isAccepted() && move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
        // Has to be read before the drop is sent, because the drop clears it.
        feedback = grid->dropFeedback();
        QDropEvent drop(QPointF(point), actions, data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(grid, &drop);
        EXPECT_FALSE(grid->dropFeedback()); // a drop always clears the feedback
        settle();
        return shown;
    }

    // T at (0, 0): rows Home and Total, columns Goal and Miss. U at (0, 5): row Away, column Total.
    ReportTemplate reportTemplate =
        report({table("T", {tagButton("Home"), placedTotal()}, {tagButton("Goal"), tagButton("Miss")}),
                table("U", {tagButton("Away")}, {placedTotal()}, 0, 5)});
    // The ids are taken from the template above and used as a key in grids below, so these members
    // must stay declared in this order: C++ initialises them from top to bottom.
    QUuid tId = reportTemplate.tables[0].id();
    QUuid uId = reportTemplate.tables[1].id();
    // Only T has values; U is drawn without an entry. T's first value is 2 and lists two tag ids,
    // and its other cells list none, which is what separates a click that reports tags from one
    // that only selects.
    QHash<QUuid, ReportGrid> grids{{tId,
                                    {{{2, {QUuid::createUuid(), QUuid::createUuid()}, ReportValueType::count},
                                      {0, {}, ReportValueType::count}},
                                     {{2, {}, ReportValueType::count}, {0, {}, ReportValueType::count}}}}};
    QWidget window;
    // Set in SetUp and owned by the window.
    ReportGridView* grid = nullptr;
    QStringList log;
    int dragEnds = 0;
    std::optional<QRectF> feedback;
};

// A pill has no source axis, index or table. Those three tell a header dragged from a table from a
// new dimension, so the same dimension moves in one case and is added in the other.
std::unique_ptr<QMimeData> pill(const ReportDimension& dimension) {
    return ReportDimensionPasteboard::write(dimension, std::nullopt, std::nullopt, std::nullopt);
}

} // namespace

// Each case gives a payload, a point and modifiers, then the operation shown, the one log line and
// the highlighted area. Rectangles are row, column, rows, columns: extracting one column of T,
// which has two rows, highlights {6, 5, 3, 2}, a header plus two rows by a header plus one column.
// A plain pill beside a row highlights one slot, but a total pill highlights the whole new column,
// {0, 3, 3, 1}.
TEST_F(BuilderGrid, EachDragResolvesToOneDropWithItsFeedback) {
    const ReportDimension shot = tagButton("Shot");
    const ReportDimension miss = tagButton("Miss");
    const struct {
        const char* what;
        std::unique_ptr<QMimeData> data;
        QPoint point;
        Qt::KeyboardModifiers modifiers;
        Qt::DropAction operation;
        QString fired;
        std::optional<QRectF> feedback;
    } cases[] = {
        {"pill on the empty column slot",
         pill(shot),
         center(0, 3),
         {},
         Qt::CopyAction,
         "dropped T Shot column 2",
         grid->slotRect(0, 3)},
        {"pill on a header",
         pill(shot),
         center(0, 1),
         {},
         Qt::CopyAction,
         "replaced T column 0 Shot",
         grid->slotRect(0, 1)},
        {"pill on a value",
         pill(shot),
         center(1, 1),
         {},
         Qt::CopyAction,
         "bound T 0 0 Shot",
         grid->slotRect(1, 1)},
        {"pill on the total row",
         pill(shot),
         center(2, 2),
         {},
         Qt::CopyAction,
         "replaced T row 1 Shot",
         grid->pixelRect({2, 0, 1, 3})},
        {"pill beside a row",
         pill(shot),
         center(1, 3),
         {},
         Qt::CopyAction,
         "new column T 0 Shot",
         grid->slotRect(1, 3)},
        {"total pill beside a row",
         pill(placedTotal()),
         center(1, 3),
         {},
         Qt::CopyAction,
         "new column T 0 Total",
         grid->pixelRect({0, 3, 3, 1})},
        {"pill below a column",
         pill(shot),
         center(3, 1),
         {},
         Qt::CopyAction,
         "new row T 0 Shot",
         grid->slotRect(3, 1)},
        {"pill on free space",
         pill(shot),
         center(6, 5),
         {},
         Qt::CopyAction,
         "new table Shot 6 5",
         grid->pixelRect({6, 5, 2, 2})},
        {"pill on a corner", pill(shot), center(0, 0), {}, Qt::IgnoreAction, "", {}},
        {"header before another",
         ReportDimensionPasteboard::write(miss, ReportAxis::column, 1, tId),
         half(0, 1, false),
         {},
         Qt::MoveAction,
         "moved T column 1 to T column 0",
         QRectF(grid->slotRect(0, 1).left() - 1.5, 0, 3, grid->pixelRect({0, 0, 3, 3})->height())},
        {"header copied with Alt", ReportDimensionPasteboard::write(miss, ReportAxis::column, 1, tId),
         half(0, 6, true), Qt::AltModifier, Qt::CopyAction, "copied T column 1 to U column 1", std::nullopt},
        {"header onto free space",
         ReportDimensionPasteboard::write(miss, ReportAxis::column, 1, tId),
         center(6, 5),
         {},
         Qt::MoveAction,
         "extracted T column 1 at 6 5",
         grid->pixelRect({6, 5, 3, 2})},
        {"table copied with Shift", ReportDimensionPasteboard::writeTableMove(tId, "T"), center(6, 5),
         Qt::ShiftModifier, Qt::CopyAction, "table copied T 6 5", grid->pixelRect({6, 5, 3, 3})},
        {"table moved",
         ReportDimensionPasteboard::writeTableMove(uId, "U"),
         center(5, 0),
         {},
         Qt::MoveAction,
         "table moved U 5 0",
         grid->pixelRect({5, 0, 2, 2})},
    };
    for (const auto& c : cases) {
        // The log is emptied so that each case is compared alone.
        log.clear();
        EXPECT_EQ(drag(c.data.get(), c.point, c.modifiers), c.operation) << c.what;
        // The join makes an extra callback show up as a second part after a semicolon, and a
        // refused drop must give an empty string.
        EXPECT_EQ(log.join(u';'), c.fired) << c.what;
        // A case without a rectangle does not check the highlight. That holds for the pill on a
        // corner and the header copied with Alt.
        if (c.feedback) {
            EXPECT_EQ(feedback, c.feedback) << c.what;
        }
    }
    EXPECT_FALSE(grid->isDropTargetActive());
    // Checks only that drag ends were reported, not how many there were.
    EXPECT_GT(dragEnds, 0);
}

// The foreign data has the same type and the same bytes as a real pill but sits in a plain
// QMimeData, so the format alone must not be enough for the grid to take it.
TEST_F(BuilderGrid, DropsTakeOnlyThisProgramsDrags) {
    const std::unique_ptr<QMimeData> ours = pill(tagButton("Shot"));
    QMimeData foreign;
    foreign.setData(ReportDimensionPasteboard::type(), ours->data(ReportDimensionPasteboard::type()));
    QDragEnterEvent enter(center(6, 5), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(grid->isDropTargetActive());
    // The drop is sent even though the enter was refused, and it too must leave the log empty.
    QDropEvent drop(QPointF(center(6, 5)), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid, &drop);
    settle();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(BuilderGrid, ClicksSelectAndDeleteOrEscapeActOnTheSelection) {
    // Corners: a plain click selects the table alone or clears it; Ctrl adds and removes, in sheet order.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::ControlModifier, center(0, 5));
    // U was clicked first and T second, yet T comes first in the list below: the order is that of
    // the sheet, not of the clicks.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::ControlModifier, center(0, 0));
    EXPECT_EQ(grid->selection().tableIds(), (std::vector<QUuid>{tId, uId}));
    EXPECT_EQ(grid->selectionOutlines().size(), 2u);
    // With both tables selected, a plain click on T keeps T alone; only the next click on it, as
    // the sole selection, clears it.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, center(0, 0));
    EXPECT_EQ(grid->selection().tableIds(), std::vector<QUuid>{tId});
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, center(0, 0));
    EXPECT_TRUE(grid->selection().isEmpty());

    // A header line, outlined with its values, 2 points outside; clicked again it is deselected.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, center(1, 0));
    ASSERT_EQ(grid->selectionOutlines().size(), 1u);
    // The outline is cut to the grid's own area, since the row starts in the first column and
    // widening it may pass the edge.
    EXPECT_EQ(grid->selectionOutlines().front(),
              grid->pixelRect({1, 0, 1, 3})->adjusted(-2, -2, 2, 2).intersected(QRectF(grid->rect())));
    // The click has to give the grid the keyboard focus, or Backspace and Escape would go
    // elsewhere.
    EXPECT_EQ(window.focusWidget(), grid);
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, center(1, 0));
    EXPECT_TRUE(grid->selection().isEmpty());

    // A value cell reports its tags; one without tags is only selected.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, center(1, 1));
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, center(1, 2));
    // One line for two clicks: slot (1, 1) has tags and slot (1, 2) has none. It also shows that
    // the corner and header clicks before logged nothing.
    EXPECT_EQ(log, QStringList{"clicked 2"});
    ASSERT_TRUE(grid->selection().cell());
    // The second click replaced the first selection. Column 1 is counted within the table, for
    // sheet column 2.
    EXPECT_EQ(grid->selection().cell()->column, 1);

    // Each row selects something and presses Backspace. Slot (2, 1) is T's second row and first
    // column, hence "1 0", and slot (0, 2) is its second column header, hence "column 1". Since
    // the callbacks delete nothing, T is still there for the next row.
    const struct {
        QPoint click;
        Qt::KeyboardModifiers modifiers;
        QString fired;
    } deletions[] = {
        {center(2, 1), {}, "cell deleted T 1 0"},
        {center(0, 2), {}, "removed T column 1"},
        {center(0, 0), {}, "tables deleted T"},
        {center(6, 6), {}, ""}, // a free cell: only the outline goes
    };
    for (const auto& d : deletions) {
        log.clear();
        QTest::mouseClick(grid, Qt::LeftButton, d.modifiers, d.click);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &key);
        // The key is taken even for the free cell, where no callback fires.
        EXPECT_TRUE(key.isAccepted());
        EXPECT_EQ(log.join(u';'), d.fired);
        EXPECT_TRUE(grid->selection().isEmpty());
    }
    // Escape clears what is selected; with nothing selected it goes on, like other keys.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, center(2, 0));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(grid, &escape);
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_TRUE(grid->selection().isEmpty());
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(grid, &again);
    // Left unaccepted, the key can pass on to the parent widgets.
    EXPECT_FALSE(again.isAccepted());
    // With nothing selected it answers false.
    EXPECT_FALSE(grid->deleteSelection());
}

TEST_F(BuilderGrid, CellsShowTheirRoleAndRenameInPlace) {
    ReportDimension counted = tagButton("Goal");
    counted.valueType = ReportValueType::count;
    ReportDimension timed = labelButton("Home");
    timed.valueType = ReportValueType::duration;
    render(report({table("T", {timed, tagButton("Unknown")}, {counted, ReportDimension::custom("Notes")})}));
    // The new template's table has to be the one logged as "T"; the rename lines at the end depend
    // on it.
    tId = reportTemplate.tables[0].id();
    // A set value type adds a mark after the name: # for a count and a stopwatch for a duration.
    EXPECT_EQ(grid->cell(0, 1)->text, QStringLiteral("Goal #"));
    EXPECT_EQ(grid->cell(1, 0)->text, QStringLiteral("Home \u23F1"));
    // "Unknown" gets no colour from the fixture's lookup, so the grid treats it as having no
    // button: it explains this in the tooltip and dims the text.
    EXPECT_EQ(grid->cell(2, 0)->toolTip,
              QStringLiteral("No button with this name in the current tag window — "
                             "right-click to match it to one"));
    EXPECT_EQ(grid->cell(2, 0)->textColor, SystemColors::tertiaryLabel());
    EXPECT_EQ(grid->cell(1, 2)->text, QStringLiteral("+")); // a custom column without a binding
    // The slot after the last column invites a new one.
    EXPECT_EQ(grid->cell(0, 3)->text, QStringLiteral("+"));
    EXPECT_TRUE(grid->cell(0, 2)->removable);

    // A double click renames in place: Return commits the trimmed text, Escape discards it, and a
    // custom header takes an empty name while other headers ignore one.
    QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, center(0, 2));
    ASSERT_TRUE(grid->renameField());
    grid->renameField()->setText(QStringLiteral("  "));
    QTest::keyClick(grid->renameField(), Qt::Key_Return);
    QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, center(1, 0));
    grid->renameField()->setText(QStringLiteral("  "));
    QTest::keyClick(grid->renameField(), Qt::Key_Return);
    // The corner stands for the table, so this editor renames T and not a header.
    QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, center(0, 0));
    grid->renameField()->setText(QStringLiteral(" Shots \n"));
    QTest::keyClick(grid->renameField(), Qt::Key_Return);
    // T has two rows, so slot (3, 0) is the empty row slot. Committing there would create a custom
    // header; Escape must log nothing.
    QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, center(3, 0));
    grid->renameField()->setText(QStringLiteral("Set pieces"));
    QTest::keyClick(grid->renameField(), Qt::Key_Escape);
    EXPECT_FALSE(grid->renameField());
    QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier, center(3, 0));
    grid->renameField()->setText(QStringLiteral("Set pieces"));
    render(); // a new sheet discards an open editor
    EXPECT_FALSE(grid->renameField());
    // Gives a late commit from the discarded editor time to show itself before the log is
    // compared.
    settle();
    // Two lines for five edits: the blank custom name and the trimmed table name. The blank name
    // for "Home" is ignored, and the two "Set pieces" edits were discarded.
    EXPECT_EQ(log, (QStringList{"renamed T column 1 ''", "table renamed T 'Shots'"}));
}

TEST_F(BuilderGrid, HeaderMenusOfferWhatEachKindAllows) {
    // The flag asks for label names or tag names, so each kind of header is offered only buttons
    // of its own kind.
    grid->matchCandidatesProvider = [](bool labels) {
        return labels ? QStringList{"Home", "Corner"} : QStringList{"Goal", "Shot"};
    };
    ReportDimension colored = placedTotal();
    colored.color = CodableColor{1, 0, 0, 1};
    render(report({table("T", {labelButton("Home"), labelButton("Wing")}, {tagButton("Unknown"), colored})}));
    // The caller owns the menu, so the titles are copied out before it is destroyed on return.
    // Separators become "-" to keep the grouping in the comparison.
    const auto titles = [&](qint64 row, qint64 col) {
        QStringList shown;
        const std::unique_ptr<QMenu> menu = grid->contextMenu(row, col);
        for (const QAction* action : menu->actions()) {
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return shown;
    };
    // Collects the entries of any submenu and marks disabled ones. Here that is the list under
    // "Match to Button".
    const auto submenu = [&](qint64 row, qint64 col) {
        QStringList shown;
        const std::unique_ptr<QMenu> menu = grid->contextMenu(row, col);
        for (const QAction* action : menu->actions()) {
            if (action->menu()) {
                for (const QAction* item : action->menu()->actions()) {
                    shown << item->text() + (item->isEnabled() ? "" : " (disabled)");
                }
            }
        }
        return shown;
    };
    EXPECT_EQ(titles(0, 0),
              (QStringList{"Count", "Time", "-", "Rename Table…", "Duplicate Table", "Delete Table"}));
    // Home is matched (a label button colours it): no match item. Wing is not.
    EXPECT_EQ(titles(1, 0), (QStringList{"Count", "Time", "Use Default", "-", "-", "Rename…", "Change Color…",
                                         "-", "Remove"}));
    // The match item sits between the two separators that stand side by side in Home's menu, where
    // that group is empty.
    EXPECT_EQ(titles(2, 0), (QStringList{"Count", "Time", "Use Default", "-", "Match to Button", "-",
                                         "Rename…", "Change Color…", "-", "Remove"}));
    EXPECT_EQ(submenu(2, 0), (QStringList{"Home", "Corner"}));
    EXPECT_EQ(submenu(0, 1), (QStringList{"Goal", "Shot"}));
    // A placed total has neither a rename nor a remove item. "Remove Color" appears because this
    // one was given a colour of its own.
    EXPECT_EQ(titles(0, 2),
              (QStringList{"Count", "Time", "Use Default", "-", "Change Color…", "Remove Color"}));
    EXPECT_FALSE(grid->contextMenu(1, 1)); // an unbound value cell opens the popover instead

    // The only candidate is the name the header already has, so nothing is left to match and a
    // disabled line says so. The provider is asked again for each menu, so replacing it takes
    // effect without a new render.
    grid->matchCandidatesProvider = [](bool) { return QStringList{"Unknown"}; };
    EXPECT_EQ(submenu(0, 1), (QStringList{"No Buttons in This Tag Window (disabled)"}));
}

TEST_F(BuilderGrid, ValueCellsOpenThePopoverMarkedWithTheirOverride) {
    ReportTable crossed = table("T", {tagButton("Home")}, {tagButton("Goal")});
    // The keys are given as column, then row, and the grid must still find the override for this
    // cell.
    crossed.cellValueOverrides = {{crossed.columns[0].identityKey(), crossed.rows[0].identityKey(),
                                   ReportValueType::duration}}; // stored the other way round
    render(report({crossed}));
    QStringList chosen;
    // No type means the override is to be dropped, logged here as "default".
    grid->onCellValueTypeChanged = [&](const QUuid&, qint64, qint64, std::optional<ReportValueType> type) {
        chosen << (type ? type->storedText() : QStringLiteral("default"));
    };
    QTest::mouseClick(grid, Qt::RightButton, Qt::NoModifier, center(1, 1));
    ValueTypePopover* popover = grid->valueTypePopover();
    ASSERT_TRUE(popover);
    ASSERT_EQ(popover->options().size(), 3u);
    // Had the swapped keys not been found, the cell would have no override and this option would
    // be the current one.
    EXPECT_FALSE(popover->options()[2].isCurrent); // overridden: "Use Default" is not the current one
    // Choosing the third option must report no type and close the popover.
    popover->choose(2);
    EXPECT_EQ(chosen, QStringList{"default"});
    EXPECT_FALSE(popover->isShown());
}

namespace {

// Counts the cells the grid is asked to draw.
class CountingGrid : public ReportGridView {
public:
    using ReportGridView::ReportGridView;
    // Mutable because cellAt is const and still has to count.
    mutable qint64 cellsAsked = 0;

protected:
    // Counts the request and passes it on, so the sheet is drawn just as the base class draws it.
    std::optional<ReportCellContainer> cellAt(qint64 row, qint64 column) const override {
        ++cellsAsked;
        return ReportGridView::cellAt(row, column);
    }
};

} // namespace

TEST(BuilderGridSheet, AFarAwayTableCostsOnlyTheSlotsOnScreen) {
    // A library file may place a table at the far edge of the sheet.
    const ReportTemplate far = report({table("Far", {tagButton("A")}, {placedTotal()}, 10'000, 10'000)});
    CountingGrid grid;
    grid.render(far, {}, {800, 500}, {});
    // The table has a header line and one line of content each way, at 10'000 and 10'001, and one
    // empty slot follows for adding more: 10'000 + 2 + 1 = 10'003.
    EXPECT_EQ(grid.renderedSlotCounts(), (ReportSlotCounts{10'003, 10'003}));
    // The point is x, then y, but the slot is row, then column. With slots 81 wide and 29 high,
    // 810'005 / 81 gives column 10'000 and 290'030 / 29 gives row 10'001.
    EXPECT_EQ(grid.slotAt({810'005, 290'030}).value_or(ReportSheetView::Slot{-1, -1}),
              (ReportSheetView::Slot{10'001, 10'000}));
    QImage image(800, 500, QImage::Format_ARGB32_Premultiplied);
    // The cast is needed because the grid's own render hides QWidget's painting method of that
    // name. The region limits painting to the 800 by 500 points at the sheet's start, as a
    // viewport would.
    static_cast<QWidget&>(grid).render(&image, QPoint(), QRegion(0, 0, 800, 500));
    // That area touches about 10 columns (800 / 81) and 18 rows (500 / 29), so 220 leaves a little
    // room. Asking for the whole sheet would take about 100 million calls.
    EXPECT_LE(grid.cellsAsked, 20 * 11);
}
