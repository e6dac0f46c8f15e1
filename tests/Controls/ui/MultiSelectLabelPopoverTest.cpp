/*
 * Opens a popover with a list of labels, clicks its rows and checks what the commit callback
 * receives on closing: the ids whose tick differs from the initial set, not the final selection. A
 * click outside commits the changes and Escape commits an empty list, while destroying the popover
 * or its view commits nothing. Other tests pin the sizes of rows and popover. The last one
 * destroys the popover or its view from inside the callback, while the close is still running.
 */
#include "Controls/ui/MultiSelectLabelPopover.h"
#include "TestEvents.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Label = MultiSelectLabelPopover::Label;

// Each label gets a new id, so labels are told apart by id even if their names are equal.
Label makeLabel(const QString& name) {
    return {QUuid::createUuid(), name, CodableColor{0.2, 0.6, 0.9, 1}};
}

struct PopoverFixture : ::testing::Test {
    PopoverFixture() {
        window.resize(600, 500);
        window.show();
        labels = {makeLabel("Attack"), makeLabel("Defence"), makeLabel("Set piece with a long name")};
    }
    // Returns void because ASSERT_TRUE needs it. A failed assertion leaves this helper only, not
    // the test that called it.
    void open(QSet<QUuid> initial) {
        popover = std::make_unique<MultiSelectLabelPopover>(labels, std::move(initial),
                                                            [this](const std::vector<QUuid>& ids) {
                                                                ++commits;
                                                                committed = ids;
                                                            });
        popover->show(QRect(300, 400, 40, 20), &window);
        ASSERT_TRUE(popover->isShown());
    }
    void clickRow(int index) { TestEvents::click(popover->rows().at(index), {5, 5}); }
    // A set, because the order in which changed ids are reported isn't part of what is checked.
    QSet<QUuid> committedSet() const { return {committed.begin(), committed.end()}; }

    // Members are destroyed in reverse order, so the popover goes before the window it is shown
    // on.
    QWidget window;
    std::vector<Label> labels;
    std::unique_ptr<MultiSelectLabelPopover> popover;
    int commits = 0;
    std::vector<QUuid> committed;
};

} // namespace

TEST_F(PopoverFixture, ClosingCommitsTheLabelsWhoseStateChanged) {
    open({labels[1].id});
    EXPECT_FALSE(popover->isRowSelected(0));
    EXPECT_TRUE(popover->isRowSelected(1));
    clickRow(0); // tick
    clickRow(1); // untick
    clickRow(2);
    clickRow(2);                     // ticked twice: back where it was
    EXPECT_TRUE(popover->isShown()); // rows toggle without closing
    popover->popover()->close();     // a click outside
    EXPECT_EQ(commits, 1);
    // Label 0 went from off to on and label 1 from on to off, so both are reported, though only
    // label 0 is still ticked. The two clicks on label 2 cancel out.
    EXPECT_EQ(committedSet(), (QSet<QUuid>{labels[0].id, labels[1].id}));
}

TEST_F(PopoverFixture, NothingChangedCommitsAnEmptyListOnce) {
    open({labels[0].id});
    popover->popover()->close();
    // The callback runs on closing even when there is nothing to report, so a receiver has to cope
    // with an empty list.
    EXPECT_EQ(commits, 1);
    EXPECT_TRUE(committed.empty());
}

TEST_F(PopoverFixture, EscapeDiscardsTheChanges) {
    open({});
    clickRow(0);
    QTest::keyClick(popover->popover(), Qt::Key_Escape);
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(commits, 1);
    // Label 0 was ticked before Escape, so the empty list shows that the change was dropped,
    // though the callback still ran.
    EXPECT_TRUE(committed.empty());
}

TEST_F(PopoverFixture, ReleaseOutsideTheRowDoesNotToggle) {
    open({});
    QWidget* row = popover->rows().at(0);
    TestEvents::press(row, {5, 5});
    // The press lands inside the row and the release 10 pixels below it, so pressing alone must
    // not toggle.
    TestEvents::release(row, {5.0, row->height() + 10.0});
    EXPECT_FALSE(popover->isRowSelected(0));
}

TEST_F(PopoverFixture, LabelsOfOtherWindowsAreNeverReportedAsChanged) {
    // The tag also carries a label that this tag window has no button for.
    const QUuid elsewhere = QUuid::createUuid();
    open({elsewhere, labels[2].id});
    clickRow(0);
    popover->popover()->close();
    // The foreign id has no row and can't be clicked. Comparing the ticked rows with the whole
    // initial set would wrongly list it as removed.
    EXPECT_EQ(committed, std::vector<QUuid>{labels[0].id});
}

TEST_F(PopoverFixture, NameColumnIsAsWideAsTheWidestName) {
    open({});
    const auto rows = popover->rows();
    ASSERT_EQ(rows.size(), 3);
    // The expected width has to be measured with the same font size as the rows use. It is rounded
    // up: a name 150.2 wide counts as 151, which makes the row 189 and the popover 201.
    QFont font;
    font.setPixelSize(12);
    const int widest = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(labels[2].label)));
    for (QWidget* row : rows) {
        EXPECT_EQ(row->size(), QSize(38 + widest, 22));
        EXPECT_EQ(row->x(), 6);
    }
    // Rows are 22 high, so a distance of 24 leaves a gap of 2 between them.
    EXPECT_EQ(rows[1]->y() - rows[0]->y(), 24);
    EXPECT_EQ(popover->popover()->width(), 38 + widest + 12);
}

TEST(MultiSelectLabelPopover, FortyLabelsMakeA970PixelPopover) {
    QWidget window;
    window.resize(300, 300);
    window.show();
    std::vector<Label> labels;
    for (int i = 0; i < 40; ++i) {
        labels.push_back(makeLabel(QString("Label %1").arg(i)));
    }
    // A null callback is accepted.
    MultiSelectLabelPopover popover(labels, {}, nullptr);
    popover.show(QRect(10, 10, 10, 10), &window);
    // 40 rows of 22 and 39 gaps of 2 make 958, and 12 more give 970. The window is only 300 high,
    // so the popover isn't cut to fit it.
    EXPECT_EQ(popover.popover()->height(), 970);
    EXPECT_EQ(popover.rows().size(), 40);
}

TEST(MultiSelectLabelPopover, GoesAwayWithItsOwnerWithoutCommitting) {
    QWidget window;
    window.show();
    int commits = 0;
    auto popover = std::make_unique<MultiSelectLabelPopover>(
        std::vector<Label>{makeLabel("A")}, QSet<QUuid>{}, [&](const std::vector<QUuid>&) { ++commits; });
    popover->show(QRect(0, 0, 10, 10), &window);
    QPointer<QWidget> shown = popover->popover();
    popover.reset();
    // The widget is gone as soon as its owner is, with no pending events to process first.
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(commits, 0);
}

TEST(MultiSelectLabelPopover, GoesAwayWithItsViewWithoutCommitting) {
    QWidget window;
    auto* view = new QWidget(&window);
    window.show();
    int commits = 0;
    MultiSelectLabelPopover popover({makeLabel("A")}, {}, [&](const std::vector<QUuid>&) { ++commits; });
    popover.show(QRect(0, 0, 10, 10), view);
    QPointer<QWidget> shown = popover.popover();
    delete view;
    // The popover object outlives the view and must report at once that it is closed; the widget
    // itself may go later, with the deferred deletions.
    EXPECT_FALSE(popover.isShown());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(commits, 0);
}

TEST(MultiSelectLabelPopover, TheCommitMayReleaseThePopoverOrDeleteItsView) {
    for (const bool deleteView : {false, true}) {
        QWidget window;
        window.resize(300, 300);
        QPointer<QWidget> view = new QWidget(&window);
        view->setGeometry(0, 0, 200, 200);
        window.show();
        int commits = 0;
        // Declared before it is filled, so that the callback can capture the variable by reference
        // and reset it.
        std::unique_ptr<MultiSelectLabelPopover> popover;
        popover = std::make_unique<MultiSelectLabelPopover>(std::vector<Label>{makeLabel("A")}, QSet<QUuid>{},
                                                            [&](const std::vector<QUuid>& changed) {
                                                                ++commits;
                                                                EXPECT_EQ(changed.size(), 1u);
                                                                if (deleteView) {
                                                                    // Either branch destroys an object that takes part
                                                                    // in the close still on the stack, so the popover
                                                                    // can't rely on itself or its view once the callback
                                                                    // returns.
                                                                    delete view.data();
                                                                } else {
                                                                    popover.reset();
                                                                }
                                                            });
        popover->show(QRect(10, 150, 10, 10), view);
        // Fetched before closing, since the popover may be null afterwards.
        QPointer<QWidget> shown = popover->popover();
        TestEvents::click(popover->rows().at(0), {5, 5});
        shown->close(); // a click outside
        // Exactly one: being destroyed during the commit must not commit again.
        EXPECT_EQ(commits, 1) << deleteView;
        EXPECT_EQ(view.isNull(), deleteView);
        // Deleting the view leaves the popover object alive; only the other branch releases it.
        EXPECT_EQ(popover == nullptr, !deleteView);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull()) << deleteView;
    }
}
