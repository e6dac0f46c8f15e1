#include "Stack/ui/StackContainerView.h"

#include "Controls/ui/ColumnDividerView.h"
#include "Stack/ui/FlippedFrozenColumn.h"
#include "Stack/ui/StackBackdropClipView.h"
#include "Stack/ui/StackEmptyStateView.h"
#include "Stack/ui/StackRowLabelField.h"
#include "Stack/ui/StackRowView.h"
#include "Track/TrackStackTransfer.h"
#include "Track/ui/TimelineRulerView.h"
#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Stack containerStack(std::initializer_list<const char*> names) {
    Stack stack = Stack::make();
    for (const char* name : names) {
        stack.rows.push_back(StackRow::make(QString::fromUtf8(name)));
    }
    return stack;
}

struct ContainerFixture : ::testing::Test {
    ContainerFixture() {
        container.resize(600, 400);
        container.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&container));
    }

    void load(const Stack& loaded, bool colored = false) {
        stack = loaded;
        if (colored) {
            container.reloadRows(stack, [](const StackRow&) { return QColor(40, 120, 220); });
        } else {
            container.reloadRows(stack);
        }
    }
    // A point of a label-column (sheet) position in the column widget.
    QPoint columnPoint(QPointF sheetPoint) const {
        return (sheetPoint - QPointF(0, container.frozenLabelColumn()->boundsOriginY())).toPoint();
    }
    QUuid rowId(size_t i) const { return stack.rows[i].id; }

    StackContainerView container;
    Stack stack;
};

TEST_F(ContainerFixture, ThreeRowsAreStackedInRowsAndLabels) {
    load(containerStack({"Attack", "Defence", "Set Pieces"}));
    ASSERT_EQ(container.orderedRowViews().size(), 3u);
    std::vector<int> separatorYs;
    for (QObject* child : container.frozenLabelColumn()->sheet()->children()) {
        auto* view = qobject_cast<QWidget*>(child);
        if (view && !dynamic_cast<StackRowLabelField*>(view)) {
            separatorYs.push_back(view->y());
            EXPECT_EQ(view->height(), 1);
        }
    }
    std::sort(separatorYs.begin(), separatorYs.end());
    EXPECT_EQ(separatorYs, (std::vector<int>{23, 47, 71}));
    for (size_t i = 0; i < 3; ++i) {
        StackRowView* row = container.rowView(rowId(i));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->y(), int(i) * 24);
        EXPECT_EQ(row->isAlternate, i == 1);
        EXPECT_EQ(container.labelView(rowId(i))->geometry(), QRect(0, int(i) * 24, 120, 24));
        EXPECT_EQ(container.labelView(rowId(i))->text(), stack.rows[i].name);
    }
    EXPECT_EQ(container.frozenColumnSeparatorOverlayBottomConstant(), 72);
    EXPECT_FALSE(container.emptyState()->isVisible());
    EXPECT_TRUE(container.scrollView()->isVisible());
    EXPECT_TRUE(container.frozenLabelColumn()->isVisible());
}

TEST_F(ContainerFixture, AStackWithoutRowsShowsTheEmptyStateOnEveryReload) {
    int shown = 0;
    container.onEmptyStateShown = [&] { ++shown; };
    load(containerStack({"Attack"}));
    EXPECT_EQ(shown, 0);
    for (int reload = 1; reload <= 2; ++reload) {
        load(containerStack({}));
        EXPECT_EQ(shown, reload);
    }
    EXPECT_TRUE(container.rowViews().empty());
    EXPECT_TRUE(container.labelViews().empty());
    EXPECT_EQ(container.frozenColumnSeparatorOverlayBottomConstant(), 0);
    EXPECT_TRUE(container.emptyState()->isVisible());
    EXPECT_FALSE(container.scrollView()->isVisible());
    EXPECT_FALSE(container.frozenLabelColumn()->isVisible());
    EXPECT_FALSE(container.frozenColumnSeparator()->isVisible());
}

TEST_F(ContainerFixture, LabelClicksDoubleClicksAndRightClicksNameTheirRow) {
    load(containerStack({"Attack", "Defence"}));
    std::vector<std::string> log;
    container.onFrozenLabelClicked = [&](const QUuid& id, Qt::KeyboardModifiers m) {
        log.push_back(std::string("click ") + (id == rowId(1) ? "1" : "0") +
                      (m & Qt::ShiftModifier ? " shift" : ""));
    };
    container.onFrozenLabelDoubleClicked = [&](const QUuid& id, StackRowLabelField* label) {
        EXPECT_EQ(label, container.labelView(id));
        log.push_back(std::string("double ") + (id == rowId(1) ? "1" : "0"));
    };
    container.onFrozenLabelRightClicked = [&](const QUuid& id) {
        log.push_back(std::string("right ") + (id == rowId(1) ? "1" : "0"));
    };
    container.onEmptySpaceClicked = [&] { log.push_back("empty"); };
    FlippedFrozenColumn* column = container.frozenLabelColumn();
    QTest::mouseClick(column, Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 30));
    QTest::mouseDClick(column, Qt::LeftButton, {}, QPoint(30, 5));
    QTest::mouseClick(column, Qt::RightButton, {}, QPoint(30, 30));
    // Below the last label: a click is empty space; a double or right click reports nothing.
    QTest::mouseClick(column, Qt::LeftButton, {}, QPoint(30, 100));
    QTest::mouseDClick(column, Qt::LeftButton, {}, QPoint(30, 100));
    QTest::mouseClick(column, Qt::RightButton, {}, QPoint(30, 100));
    // A double click's first release is a click of its own.
    EXPECT_EQ(
        log, (std::vector<std::string>{"click 1 shift", "click 0", "double 0", "right 1", "empty", "empty"}));
}

TEST_F(ContainerFixture, LabelDragsReportTheRowThenEveryPoint) {
    load(containerStack({"Attack", "Defence", "Set Pieces"}));
    std::vector<std::string> log;
    container.onRowDragStarted = [&](const QUuid& id, QPointF p) {
        log.push_back(QStringLiteral("start %1 %2").arg(id == rowId(2) ? 2 : -1).arg(p.y()).toStdString());
    };
    container.onRowDragMoved = [&](QPointF p) {
        log.push_back(QStringLiteral("move %1").arg(p.y()).toStdString());
    };
    container.onRowDragEnded = [&](QPointF p) {
        log.push_back(QStringLiteral("end %1").arg(p.y()).toStdString());
    };
    FlippedFrozenColumn* column = container.frozenLabelColumn();
    QTest::mousePress(column, Qt::LeftButton, {}, QPoint(30, 60));
    QTest::mouseMove(column, QPoint(30, 20));
    QTest::mouseRelease(column, Qt::LeftButton, {}, QPoint(30, 5));
    EXPECT_EQ(log, (std::vector<std::string>{"start 2 60", "move 20", "end 5"}));

    // Started below the last label: no start, but the moves and the release still go out.
    log.clear();
    QTest::mousePress(column, Qt::LeftButton, {}, QPoint(30, 150));
    QTest::mouseMove(column, QPoint(30, 100));
    QTest::mouseRelease(column, Qt::LeftButton, {}, QPoint(30, 90));
    EXPECT_EQ(log, (std::vector<std::string>{"move 100", "end 90"}));
}

TEST_F(ContainerFixture, ACancelledLabelDragRemovesTheFeedbackAndSaysSo) {
    load(containerStack({"Attack", "Defence"}));
    int cancelled = 0;
    container.onRowDragCancelled = [&] { ++cancelled; };
    container.onRowDragStarted = [&](const QUuid&, QPointF p) {
        container.showRowDragGhost(QStringLiteral("Attack"), std::nullopt,
                                   container.containerPointFromLabelColumn(p));
    };
    container.onRowDragMoved = [&](QPointF) { container.showRowInsertionLine(24); };
    FlippedFrozenColumn* column = container.frozenLabelColumn();
    QTest::mousePress(column, Qt::LeftButton, {}, QPoint(30, 10));
    QTest::mouseMove(column, QPoint(30, 30));
    ASSERT_TRUE(container.rowDragGhost());
    ASSERT_TRUE(container.rowInsertionLine());
    column->cancelDrag();
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(container.rowDragGhost());
    EXPECT_FALSE(container.rowInsertionLine());
}

TEST_F(ContainerFixture, TheDividerKeepsTheColumnBetween60And200) {
    load(containerStack({"Attack", "Defence"}));
    std::vector<double> reported;
    container.onColumnWidthChanged = [&](double w) { reported.push_back(w); };
    ColumnDividerView* divider = container.columnDivider();
    struct Case {
        int dragBy;
        double expected;
    };
    const Case cases[] = {{30, 150}, {400, 200}, {-400, 60}, {60, 120}};
    for (const Case& c : cases) {
        const QPoint grip(divider->width() / 2, 200);
        QTest::mousePress(divider, Qt::LeftButton, {}, grip);
        QTest::mouseMove(divider, grip + QPoint(c.dragBy, 0));
        QTest::mouseRelease(divider, Qt::LeftButton, {}, grip + QPoint(c.dragBy, 0));
        ASSERT_FALSE(reported.empty());
        EXPECT_DOUBLE_EQ(reported.back(), c.expected) << c.dragBy;
        const int w = int(c.expected);
        EXPECT_EQ(container.frozenLabelColumn()->width(), w);
        EXPECT_EQ(container.labelView(rowId(1))->width(), w);
        EXPECT_DOUBLE_EQ(container.timelineRuler()->leftColumnWidth, c.expected);
        EXPECT_EQ(container.scrollView()->x(), w);
        EXPECT_EQ(container.frozenColumnSeparator()->x(), w);
        for (QObject* child : container.frozenLabelColumn()->sheet()->children()) {
            EXPECT_EQ(qobject_cast<QWidget*>(child)->width(), w);
        }
    }
}

TEST_F(ContainerFixture, PressesGoToTheContainerByTheirTargetAndModifiers) {
    load(containerStack({"Attack", "Defence"}));
    auto* clip = new QWidget(container.rowView(rowId(0))->clipContainer());
    clip->setGeometry(10, 2, 60, 20);
    clip->show();
    StackRowView* row = container.rowView(rowId(1));
    struct Case {
        QWidget* target;
        Qt::KeyboardModifiers modifiers;
        bool toContainer;
        const char* what;
    };
    const Case cases[] = {
        {row, Qt::ShiftModifier, true, "shift on a row"},
        {row, Qt::ShiftModifier | Qt::ControlModifier, false, "shift+ctrl on a row"},
        {row, Qt::NoModifier, false, "plain click on a row"},
        {clip, Qt::ShiftModifier, false, "shift on a clip"},
        {container.labelView(rowId(0)), Qt::ShiftModifier, false, "shift on a label"},
        {container.columnDivider(), Qt::ShiftModifier, false, "shift on the divider"},
        {container.timelineRuler(), Qt::NoModifier, true, "plain click on the ruler"},
        {container.scrollView()->verticalScrollBar(), Qt::NoModifier, false, "a scroller"},
        {container.scrollView()->verticalScrollBar(), Qt::ShiftModifier, true, "shift on a scroller"},
        {container.emptyState(), Qt::ShiftModifier, true, "the hidden empty state"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(container.routesPressToContainer(c.target, c.modifiers), c.toContainer) << c.what;
    }
}

TEST_F(ContainerFixture, AShiftPressOverARowSelectsByRectangleInWindowPoints) {
    load(containerStack({"Attack", "Defence"}));
    std::vector<std::string> log;
    container.onContainerRectSelectionStarted = [&](QPointF p) {
        log.push_back(QStringLiteral("start %1,%2").arg(p.x()).arg(p.y()).toStdString());
    };
    container.onContainerRectSelectionDragged = [&](QPointF p) {
        log.push_back(QStringLiteral("drag %1,%2").arg(p.x()).arg(p.y()).toStdString());
    };
    container.onContainerRectSelectionEnded = [&](QPointF p) {
        log.push_back(QStringLiteral("end %1,%2").arg(p.x()).arg(p.y()).toStdString());
    };
    container.onEmptySpaceClicked = [&] { log.push_back("empty"); };
    int rowClicks = 0;
    StackRowView* row = container.rowView(rowId(0));
    row->onEmptySpaceClicked = [&] { ++rowClicks; };
    row->onRectSelectionStarted = [&](QPointF) { log.push_back("row rect"); };

    const QPoint inRow(100, 10);
    const QPoint origin = row->mapTo(&container, QPoint(0, 0));
    QTest::mousePress(row, Qt::LeftButton, Qt::ShiftModifier, inRow);
    QTest::mouseMove(row, inRow + QPoint(20, 30));
    QTest::mouseRelease(row, Qt::LeftButton, Qt::ShiftModifier, inRow + QPoint(20, 30));
    const auto at = [&](QPoint p) {
        return QStringLiteral("%1,%2").arg(origin.x() + p.x()).arg(origin.y() + p.y());
    };
    EXPECT_EQ(log, (std::vector<std::string>{QString("start " + at(inRow)).toStdString(),
                                             QString("drag " + at(inRow + QPoint(20, 30))).toStdString(),
                                             QString("end " + at(inRow + QPoint(20, 30))).toStdString()}));
    EXPECT_FALSE(container.containerRectSelecting());

    // Shift with Control goes to the row itself; a plain click is the row's own empty-space click.
    log.clear();
    QTest::mouseClick(row, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, inRow);
    QTest::mouseClick(row, Qt::LeftButton, {}, inRow);
    EXPECT_EQ(log, (std::vector<std::string>{"row rect"}));
    EXPECT_EQ(rowClicks, 1);

    // A plain click on the ruler is empty space.
    container.timelineRuler()->show();
    log.clear();
    QTest::mouseClick(container.timelineRuler(), Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(log, (std::vector<std::string>{"empty"}));
}

TEST_F(ContainerFixture, LabelsHighlightInTheRowColourOrTheAccent) {
    struct Case {
        bool colored;
        bool drawsBackground;
        QColor text;
        QColor highlight;
    };
    const QColor rowColor(40, 120, 220);
    const Case cases[] = {
        {false, false, SystemColors::secondaryLabel(), SystemColors::withAlpha(SystemColors::accent(), 0.3)},
        {true, true, SystemColors::label(), ColorShades::lighterShade(rowColor)},
    };
    for (const Case& c : cases) {
        load(containerStack({"Attack", "Defence"}), c.colored);
        StackRowLabelField* label = container.labelView(rowId(0));
        EXPECT_EQ(label->drawsBackground(), c.drawsBackground);
        EXPECT_EQ(label->textColor(), c.text);
        const QColor normal = label->backgroundColor();
        container.setFrozenLabelHighlighted(rowId(0), true);
        EXPECT_TRUE(label->drawsBackground());
        EXPECT_EQ(label->backgroundColor(), c.highlight);
        container.clearFrozenLabelHighlights();
        EXPECT_TRUE(container.highlightedLabelIds().isEmpty());
        EXPECT_EQ(label->drawsBackground(), c.drawsBackground);
        EXPECT_EQ(label->backgroundColor(), normal);
    }
}

TEST_F(ContainerFixture, TheLabelsFollowTheRowsVerticalScroll) {
    Stack many = Stack::make();
    for (int i = 0; i < 40; ++i) {
        many.rows.push_back(StackRow::make(QStringLiteral("Row %1").arg(i)));
    }
    load(many);
    QScrollBar* bar = container.scrollView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(100);
    EXPECT_EQ(container.frozenLabelColumn()->boundsOriginY(), 100);
    // A click at the column's top now lands on the row scrolled under it: 100 / 24 → row 4.
    std::optional<QUuid> clicked;
    container.onFrozenLabelClicked = [&](const QUuid& id, Qt::KeyboardModifiers) { clicked = id; };
    QTest::mouseClick(container.frozenLabelColumn(), Qt::LeftButton, {}, QPoint(20, 2));
    EXPECT_EQ(clicked, many.rows[4].id);
}

TEST_F(ContainerFixture, LayoutChangesAreReportedBeyondOnePoint) {
    int changes = 0;
    container.onLayoutChanged = [&] { ++changes; };
    container.resize(601, 400);
    EXPECT_EQ(changes, 0);
    container.resize(603, 400);
    EXPECT_EQ(changes, 1);
}

TEST_F(ContainerFixture, TrackDragsNeedTheTransferTypeAndTheWindowsAnswers) {
    QMimeData transfer;
    transfer.setData(TrackStackTransfer::pasteboardType(), QByteArray("{}"));
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    const QPoint at(300, 150);
    const auto enter = [&](QMimeData* data) {
        QDragEnterEvent event(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&container, &event);
        return event.isAccepted();
    };
    const auto drop = [&](QMimeData* data) {
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&container, &event);
        return event.isAccepted();
    };
    // Without the window's callbacks nothing is taken.
    EXPECT_FALSE(enter(&transfer));
    EXPECT_FALSE(drop(&transfer));

    std::vector<QPointF> entered;
    container.onTrackDragEntered = [&](const StackContainerView::TrackDragInfo& info) {
        entered.push_back(info.locationInWindow);
        EXPECT_EQ(info.mimeData, &transfer);
        return Qt::CopyAction;
    };
    container.onTrackDragDropped = [&](const StackContainerView::TrackDragInfo&) { return true; };
    EXPECT_FALSE(enter(&text)); // another type never reaches the window
    EXPECT_TRUE(entered.empty());
    EXPECT_TRUE(enter(&transfer));
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0], QPointF(at));
    EXPECT_TRUE(drop(&transfer));
}

TEST_F(ContainerFixture, APinchAnywhereOverThePaneIsReported) {
    load(containerStack({"Attack"}));
    std::vector<Qt::NativeGestureType> gestures;
    container.onMagnificationGesture = [&](const QNativeGestureEvent& e) {
        gestures.push_back(e.gestureType());
    };
    StackRowView* row = container.rowView(rowId(0));
    for (const Qt::NativeGestureType type :
         {Qt::BeginNativeGesture, Qt::ZoomNativeGesture, Qt::EndNativeGesture}) {
        const QPointF p(50, 10);
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, p,
                                  row->mapTo(row->window(), p), row->mapToGlobal(p), 0.1, {}, 0);
        QApplication::sendEvent(row, &event);
    }
    EXPECT_EQ(gestures, (std::vector<Qt::NativeGestureType>{Qt::BeginNativeGesture, Qt::ZoomNativeGesture,
                                                            Qt::EndNativeGesture}));
}

TEST_F(ContainerFixture, TheRowGhostSnapsToDevicePixelsAndReplacesTheLine) {
    EXPECT_EQ(StackContainerView::ghostOrigin({100.3, 50.2}, {40, 20}, 2), QPointF(80.5, 40));
    EXPECT_EQ(StackContainerView::ghostOrigin({-10.25, 0}, {0, 0}, 2),
              QPointF(-10.5, 0)); // halves away from 0
    load(containerStack({"Attack", "Defence"}));
    container.showRowInsertionLine(24);
    ASSERT_TRUE(container.rowInsertionLine());
    EXPECT_EQ(container.rowInsertionLine()->geometry(), QRect(0, 23, 120, 2));
    container.showRowDragGhost(QStringLiteral("  Attack \n"), std::nullopt, {200, 100});
    EXPECT_FALSE(container.rowInsertionLine());
    ASSERT_TRUE(container.rowDragGhost());
    EXPECT_EQ(container.rowDragGhost()->parentWidget(), &container);
    const QRect ghost = container.rowDragGhost()->geometry();
    EXPECT_LE(std::abs(ghost.x() + ghost.width() / 2.0 - 200), 1.0);
    EXPECT_LE(std::abs(ghost.y() + ghost.height() / 2.0 - 100), 1.0);
    container.reloadRows(stack);
    EXPECT_FALSE(container.rowDragGhost());
}

} // namespace
