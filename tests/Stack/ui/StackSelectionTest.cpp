#include "Stack/StackManager.h"
#include "Stack/ui/StackClipView.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackController.h"
#include "Stack/ui/StackRowView.h"
#include "Track/ui/TimelineRulerView.h"

#include <QLabel>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// A stack editor over a stack written as "r1: a b | r2: | r3: s1 c": items are clips of `clipSeconds`
// seconds, names starting with 's' stop frames of 2 s. Reports are logged as text by item and row
// name ("changed a", "clip a @10", "stop s1", "cleared", "row r1", "activated").
class StackSelectionFixture : public ::testing::Test {
protected:
    void build(const QString& text, double clipSeconds = 1) {
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/videos/game.mov"));
        Stack stack = Stack::make();
        for (const QString& rowText : text.split('|')) {
            const QString rowName = rowText.section(':', 0, 0).trimmed();
            StackRow row = StackRow::make(rowName);
            name(row.id, rowName);
            for (const QString& itemName : rowText.section(':', 1).split(' ', Qt::SkipEmptyParts)) {
                StackItem item =
                    itemName.startsWith('s')
                        ? StackItem::make(StackItemContent::stopFrame({url, 4, 2, itemName + ".png"}))
                        : StackItem::make(StackItemContent::clip(
                              {QUuid::createUuid(), url, 10, 10 + clipSeconds, 10, 10 + clipSeconds}));
                name(item.id, itemName);
                row.items.push_back(item);
            }
            stack.rows.push_back(row);
        }
        window.resize(900, 400);
        container = new StackContainerView(&window);
        container->setGeometry(window.rect());
        window.show();
        manager = std::make_shared<StackManager>(stack);
        controller = std::make_unique<StackController>(container, manager, nullptr);
        wireLog();
        container->reloadRows(manager->stack());
        // One box per item, routed to the controller as the layout routes its boxes.
        int x = 0;
        for (const StackRow& row : manager->stack().rows) {
            for (const StackItem& item : row.items) {
                auto* box = new StackClipView(item.id, Qt::gray, &window);
                box->setGeometry(x, 300, 60, StackClipView::clipHeight);
                box->show();
                controller->routeClipViewSelection(*box);
                m_boxes[name(item.id)] = box;
                x += 64;
            }
        }
        QCoreApplication::processEvents();
    }

    void wireLog() {
        controller->onSelectedItemChanged = [this](const std::optional<QUuid>& id) {
            log << "changed " + name(id);
        };
        controller->onClipSelected = [this](const QUuid& id, double, double, double seek) {
            log << QStringLiteral("clip %1 @%2").arg(name(id)).arg(seek);
        };
        controller->onStopFrameSelected = [this](const QUuid& id, const QString&, const QUrl&, double,
                                                 double) { log << "stop " + name(id); };
        controller->onSelectionCleared = [this] { log << "cleared"; };
        controller->onRowSelected = [this](const QUuid& id) { log << "row " + name(id); };
        controller->onStackActivated = [this] { log << "activated"; };
    }

    QUuid id(const QString& itemName) const { return m_ids.at(itemName); }
    QString name(const std::optional<QUuid>& itemId) const {
        if (!itemId) {
            return QStringLiteral("none");
        }
        const auto found = m_names.find(*itemId);
        return found == m_names.end() ? QStringLiteral("?") : found->second;
    }
    void name(const QUuid& itemId, const QString& itemName) {
        m_ids[itemName] = itemId;
        m_names[itemId] = itemName;
    }
    // Sorted names of a set of ids.
    QString names(const QSet<QUuid>& ids) const {
        QStringList list;
        for (const QUuid& each : ids) {
            list << name(each);
        }
        list.sort();
        return list.join(' ');
    }
    QString selected() const { return names(controller->selectedItemIds); }
    QString takeLog() {
        const QString text = log.join(", ");
        log.clear();
        return text;
    }
    QString timerText() const { return container->timelineRuler()->timerLabel()->text(); }

    // A click on an item's box (in its middle, else at `fraction` of its width), which first shows the
    // selection as the controller's boxes do.
    void click(const QString& itemName, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               std::optional<double> fraction = std::nullopt) {
        for (const auto& [boxName, box] : m_boxes) {
            box->setSelected(controller->selectedItemIds.contains(id(boxName)));
        }
        StackClipView* box = m_boxes.at(itemName);
        const QPoint point(int(box->width() * fraction.value_or(0.5)), box->height() / 2);
        QTest::mouseClick(box, Qt::LeftButton, modifiers, point);
    }

    QWidget window;
    StackContainerView* container = nullptr;
    std::shared_ptr<StackManager> manager;
    std::unique_ptr<StackController> controller;
    QStringList log;

private:
    std::map<QString, QUuid> m_ids;
    std::map<QUuid, QString> m_names;
    std::map<QString, StackClipView*> m_boxes;
};

const QString kSelectionStack = QStringLiteral("r1: a b c | r2: d s1 | r3: e");

} // namespace

TEST_F(StackSelectionFixture, ClipClicksByModifiers) {
    struct Case {
        const char* before; // items selected first, by plain then Command-clicks
        const char* clicked;
        Qt::KeyboardModifiers modifiers;
        const char* selection;
        const char* reports;
    };
    // Clicks land in the middle of a box: a clip is entered there, half a second in.
    const Case cases[] = {
        {"", "b", Qt::NoModifier, "b", "changed b, changed b, clip b @10.5"},
        {"b", "b", Qt::NoModifier, "b", "changed b, changed b, clip b @10.5"},
        {"a c", "c", Qt::NoModifier, "c", "changed c, changed c, clip c @10.5"},
        {"a", "c", Qt::ControlModifier, "a c", "changed none"},
        {"a c", "c", Qt::ControlModifier, "a", "clip a @10, changed a"},
        {"a", "a", Qt::ControlModifier, "", "cleared, changed none"},
        {"d", "s1", Qt::NoModifier, "s1", "changed s1, changed s1, stop s1"},
        // Shift ranges from the anchor across rows and keeps what was selected outside the range.
        {"e", "b", Qt::ShiftModifier, "b c d e s1", "changed none"},
        {"", "b", Qt::ShiftModifier, "b", "changed b, changed b, clip b @10"},
    };
    build(kSelectionStack);
    for (const Case& c : cases) {
        controller->clearSelection();
        const QStringList before = QString(c.before).split(' ', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (i == 0) {
                controller->selectClip(id(before[i]));
            } else {
                controller->toggleClipSelection(id(before[i]));
            }
        }
        takeLog();
        click(c.clicked, c.modifiers);
        const QString context =
            QStringLiteral("[%1] then %2 with %3").arg(c.before, c.clicked).arg(int(c.modifiers));
        EXPECT_EQ(selected(), c.selection) << qPrintable(context);
        EXPECT_EQ(takeLog(), c.reports) << qPrintable(context);
    }
}

// A click inside a clip enters it where it landed, in the clip already selected too, so the
// playhead ("]", Ctrl+]) can be put where the user sees it; a stop frame is only selected.
TEST_F(StackSelectionFixture, AClickInsideAClipEntersItThere) {
    build(QStringLiteral("r1: a b s1"), 4);
    const struct {
        const char* clicked;
        double fraction;
        const char* reports;
    } cases[] = {
        {"a", 0.25, "changed a, changed a, clip a @11"},
        {"a", 0.75, "changed a, changed a, clip a @13"}, // again inside the selected clip
        {"b", 0.0, "changed b, changed b, clip b @10"},
        {"b", 0.5, "changed b, changed b, clip b @12"},
        {"s1", 0.5, "changed s1, changed s1, stop s1"},
    };
    for (const auto& c : cases) {
        takeLog();
        click(c.clicked, Qt::NoModifier, c.fraction);
        EXPECT_EQ(takeLog(), c.reports) << c.clicked << " at " << c.fraction;
        EXPECT_EQ(selected(), c.clicked);
    }
}

TEST_F(StackSelectionFixture, ShiftClickRangesFromTheAnchorAcrossRowsAndKeepsOutsideItems) {
    build(QStringLiteral("r1: a b | r2: c s1 | r3: d e"));
    controller->selectClip(id("e"));
    controller->toggleClipSelection(id("b")); // the anchor moves to b
    controller->shiftClickClipSelection(id("d"));
    EXPECT_EQ(selected(), "b c d e s1");

    // An anchor that left the stack makes the Shift-click a plain one.
    controller->selectClip(id("a"));
    manager->removeItem(id("a"));
    takeLog();
    controller->shiftClickClipSelection(id("c"));
    EXPECT_EQ(selected(), "c");
    EXPECT_EQ(takeLog(), "changed c, changed c, clip c @10");
}

TEST_F(StackSelectionFixture, SelectClipSeeksAndAlwaysClearsTheNowPlayingMark) {
    build(kSelectionStack);
    controller->selectClip(id("b"), 12.5);
    EXPECT_EQ(takeLog(), "changed b, changed b, clip b @12.5");

    controller->setNowPlaying(id("c"));
    EXPECT_EQ(takeLog(), "changed c"); // the playing item wins over the selected one
    controller->toggleClipSelection(id("a"));
    EXPECT_EQ(name(controller->nowPlayingItemId), "c") << "a Command-click keeps the mark";
    EXPECT_EQ(controller->selectedItemId(), std::nullopt);
    EXPECT_EQ(name(controller->displayedItemId()), "c");

    controller->selectClip(id("a"));
    EXPECT_EQ(controller->nowPlayingItemId, std::nullopt);

    // An id the stack does not hold is selected in the model only, without a clip report.
    takeLog();
    controller->selectClip(QUuid::createUuid());
    EXPECT_EQ(takeLog(), "changed ?, changed ?");
}

TEST_F(StackSelectionFixture, RowSelectionsAndTheirReports) {
    struct Case {
        const char* operation; // select, toggle or shift
        const char* row;
        const char* rows;
        const char* items;
        const char* reports;
    };
    // One sequence: each step starts from the selection the previous one left.
    const Case steps[] = {
        {"select", "r2", "r2", "d s1", "changed none, row r2"},
        {"select", "r1", "r1", "a b c", "changed none, row r1"},
        {"toggle", "r3", "r1 r3", "a b c e", "changed none"},
        {"toggle", "r1", "r3", "e", "changed e"},
        {"toggle", "r3", "", "", "cleared, changed none"},
        {"select", "r1", "r1", "a b c", "changed none, row r1"},
        {"shift", "r3", "r1 r2 r3", "a b c d e s1", "changed none, row r3"},
        {"shift", "r2", "r1 r2", "a b c d s1", "changed none, row r2"},
    };
    build(kSelectionStack);
    for (const Case& step : steps) {
        const QString operation(step.operation);
        if (operation == "select") {
            controller->selectRow(id(step.row));
        } else if (operation == "toggle") {
            controller->toggleRowSelection(id(step.row));
        } else {
            controller->shiftClickRowSelection(id(step.row));
        }
        const QString context = operation + " " + step.row;
        EXPECT_EQ(names(controller->selectedRowIds), step.rows) << qPrintable(context);
        EXPECT_EQ(selected(), step.items) << qPrintable(context);
        EXPECT_EQ(takeLog(), step.reports) << qPrintable(context);
    }
}

TEST_F(StackSelectionFixture, RowCommandClickAlsoDropsItemsPickedOneByOne) {
    build(kSelectionStack);
    controller->selectClip(id("a"));
    controller->toggleClipSelection(id("e"));
    controller->toggleRowSelection(id("r1"));
    EXPECT_EQ(selected(), "a b c e");
    controller->toggleRowSelection(id("r1"));
    EXPECT_EQ(selected(), "e");
}

TEST_F(StackSelectionFixture, ShiftClickOnARowWithoutAnchorSelectsItAloneAndKeepsNoAnchor) {
    build(kSelectionStack);
    controller->shiftClickRowSelection(id("r2"));
    EXPECT_EQ(names(controller->selectedRowIds), "r2");
    EXPECT_EQ(controller->rowSelectionAnchorId, std::nullopt);
    controller->shiftClickRowSelection(id("r3"));
    EXPECT_EQ(names(controller->selectedRowIds), "r3") << "the range again starts at the clicked row";

    takeLog();
    controller->shiftClickRowSelection(QUuid::createUuid());
    EXPECT_EQ(takeLog(), "") << "a row the stack does not hold changes nothing";
    EXPECT_EQ(names(controller->selectedRowIds), "r3");
}

TEST_F(StackSelectionFixture, RestoredRowSelectionKeepsTheItemAndHighlightsTheRow) {
    build(kSelectionStack);
    controller->selectClip(id("e"));
    controller->restoreRowSelection(id("r2"));
    EXPECT_EQ(selected(), "d e s1");
    EXPECT_EQ(names(controller->selectedRowIds), "r2");
    EXPECT_EQ(names(container->highlightedLabelIds()), "r2");
    EXPECT_TRUE(container->rowView(id("r2"))->isRowSelected());
}

TEST_F(StackSelectionFixture, TimerShowsTheSelectionOrTheStackTotal) {
    build(QStringLiteral("r1: a b | r2: s1"), 29.95);
    controller->clearSelection();
    EXPECT_EQ(timerText(), "01:01"); // 2 × 29.95 + 2
    controller->selectClip(id("a"));
    EXPECT_EQ(timerText(), "00:29");
    controller->toggleClipSelection(id("s1"));
    EXPECT_EQ(timerText(), "00:31");
    controller->refreshTimelineMetrics();
    EXPECT_EQ(timerText(), "01:01") << "the metrics show the total whatever is selected";
}

TEST_F(StackSelectionFixture, TimerFormatsHoursAndAnEmptyStack) {
    build(QStringLiteral("r1: a"), 3600);
    controller->clearSelection();
    EXPECT_EQ(timerText(), "1:00:00");
    manager->removeItem(id("a"));
    controller->clearSelection();
    EXPECT_EQ(timerText(), "00:00");
}

TEST_F(StackSelectionFixture, SelectClipsReportsByCount) {
    build(kSelectionStack);
    controller->selectRow(id("r1"));
    takeLog();
    controller->selectClips({id("b"), id("e")});
    EXPECT_EQ(selected(), "b e");
    EXPECT_TRUE(controller->selectedRowIds.isEmpty());
    EXPECT_EQ(takeLog(), "changed none");
    controller->selectClips({id("s1")});
    EXPECT_EQ(takeLog(), "changed s1, stop s1");
    controller->selectClips({});
    EXPECT_EQ(takeLog(), "changed none, cleared");
}

TEST_F(StackSelectionFixture, RectangleStartsByClearingDrawsItsBandAndEndsOnce) {
    build(kSelectionStack);
    controller->selectClip(id("a"));
    takeLog();
    controller->handleRectSelectionStart(QPointF(10, 300));
    EXPECT_EQ(takeLog(), "changed none, changed none, cleared");
    ASSERT_NE(controller->rectSelectionView, nullptr);
    EXPECT_EQ(controller->rectSelectionView->parentWidget(), container);
    controller->handleRectSelectionDrag(QPointF(200, 340));
    EXPECT_EQ(controller->rectSelectionView->geometry(), QRect(10, 300, 190, 40));
    controller->handleRectSelectionDrag(QPointF(5, 280)); // pulled up and to the left of the start
    EXPECT_EQ(controller->rectSelectionView->geometry(), QRect(5, 280, 5, 20));
    EXPECT_EQ(takeLog(), "") << "nothing is reported while dragging";

    controller->handleRectSelectionEnd(QPointF(5, 280));
    EXPECT_EQ(controller->rectSelectionView, nullptr);
    EXPECT_EQ(selected(), "");
    EXPECT_EQ(takeLog(), "changed none, cleared");
    controller->handleRectSelectionEnd(QPointF(5, 280));
    EXPECT_EQ(takeLog(), "") << "an end without a rectangle reports nothing";
}

// --- navigation --------------------------------------------------------------------------------------

TEST_F(StackSelectionFixture, NavigationInsideASelectedRowThenAcrossTheStack) {
    build(QStringLiteral("r1: a b | r2: | r3: c d"));
    controller->selectRow(id("r3"));
    controller->setNowPlaying(id("d"));
    takeLog();
    controller->selectNextClip();
    EXPECT_EQ(selected(), "c") << "wraps inside the row";
    EXPECT_TRUE(controller->selectedRowIds.isEmpty());
    EXPECT_EQ(takeLog(), "changed c, changed c, clip c @10");
    controller->selectNextClip();
    EXPECT_EQ(selected(), "d");
    controller->selectNextClip();
    EXPECT_EQ(selected(), "a") << "the last clip of the stack leads to the first";
    controller->selectPreviousClip();
    EXPECT_EQ(selected(), "d");
}
