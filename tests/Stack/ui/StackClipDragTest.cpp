#include "StackControllerFixture.h"

#include <QTest>

#include <string>
#include <vector>

namespace {

// Clip drags made with the mouse on the laid-out editor: the press on a clip box, moves in window
// coordinates, the release; the editor's move and copy reports are recorded (the window commits
// them).
class StackClipDragTest : public StackControllerFixture {
protected:
    void SetUp() override {
        // Row 1: three 10 s clips; row 2: two.
        load(fixtureStack({{10, 10, 10}, {10, 10}}), 1200);
        controller->onClipMoved = [this](const QUuid& id, const QUuid& row, qint64 index) {
            reports.push_back("move " + name(id) + " to " + rowName(row) + "@" + std::to_string(index));
        };
        controller->onClipsMoved = [this](const std::vector<QUuid>& ids, const QUuid& row, qint64 index) {
            reports.push_back("block " + names(ids) + " to " + rowName(row) + "@" + std::to_string(index));
        };
        controller->onClipsCopied = [this](const std::vector<QUuid>& ids, const QUuid& row, qint64 index) {
            reports.push_back("copy " + names(ids) + " to " + rowName(row) + "@" + std::to_string(index));
        };
    }

    // "r.i": the clip's row and place, both from 1, in the stack as loaded.
    std::string name(const QUuid& id) const {
        for (size_t r = 0; r < loaded.rows.size(); ++r) {
            for (size_t i = 0; i < loaded.rows[r].items.size(); ++i) {
                if (loaded.rows[r].items[i].id == id)
                    return std::to_string(r + 1) + "." + std::to_string(i + 1);
            }
        }
        return "?";
    }
    std::string names(const std::vector<QUuid>& ids) const {
        std::string text;
        for (const QUuid& id : ids)
            text += (text.empty() ? "" : "+") + name(id);
        return text;
    }
    std::string rowName(const QUuid& rowId) const {
        for (size_t r = 0; r < loaded.rows.size(); ++r) {
            if (loaded.rows[r].id == rowId)
                return "row " + std::to_string(r + 1);
        }
        return "?";
    }

    // A window point: the middle of a clip box, or just right of a row's last box.
    QPoint middleOf(size_t row, size_t index) const {
        const StackClipView* box = view(row, index);
        return box->mapTo(box->window(), box->rect().center());
    }
    QPoint afterLast(size_t row) const {
        const StackClipView* box = view(row, stack().rows[row].items.size() - 1);
        return box->mapTo(box->window(), QPoint(box->width() + 12, box->height() / 2));
    }

    // Presses on a box, moves past the drag threshold and on to `to`, and releases there. Shift is
    // held (as the keyboard reports it) from the press until after the release when asked.
    void dragClip(size_t row, size_t index, QPoint to, bool holdShift = false) {
        StackClipView* box = view(row, index);
        const Qt::KeyboardModifiers modifiers = holdShift ? Qt::ShiftModifier : Qt::NoModifier;
        const QPoint from = box->rect().center();
        QTest::mousePress(box, Qt::LeftButton, modifiers, from);
        for (const QPoint& step : {from + QPoint(8, 0), box->mapFrom(box->window(), to)}) {
            QMouseEvent move(QEvent::MouseMove, step, box->mapToGlobal(step), Qt::NoButton, Qt::LeftButton,
                             modifiers);
            QApplication::sendEvent(box, &move);
        }
        ghostDuringDrag = controller->dragGhostView != nullptr;
        sourceAlphaDuringDrag = box->alphaValue();
        QTest::mouseRelease(box, Qt::LeftButton, modifiers, box->mapFrom(box->window(), to));
        if (holdShift)
            QTest::keyRelease(container.get(), Qt::Key_Shift); // the keyboard lets go of Shift
    }

    void expectDragOverlayRemoved() const {
        EXPECT_FALSE(controller->dragGhostView);
        EXPECT_FALSE(controller->insertionIndicator);
        EXPECT_FALSE(controller->dragItemId);
        for (const auto& row : stack().rows) {
            for (const StackItem& item : row.items) {
                if (const StackClipView* box = controller->clipView(item.id)) {
                    EXPECT_DOUBLE_EQ(box->alphaValue(), 1.0);
                }
            }
        }
    }

    void load(const Stack& made, int width) {
        StackControllerFixture::load(made, width);
        loaded = made;
    }

    Stack loaded;
    std::vector<std::string> reports;
    bool ghostDuringDrag = false;
    double sourceAlphaDuringDrag = 1;
};

} // namespace

TEST_F(StackClipDragTest, AClipDraggedToAnotherRowIsReportedAsOneMove) {
    struct Case {
        const char* name;
        size_t row, index;
        std::function<QPoint()> to;
        std::string expected;
    } cases[] = {
        {"to the end of another row", 0, 0, [this] { return afterLast(1); }, "move 1.1 to row 2@2"},
        {"onto the first half of a box", 1, 1,
         [this] { return middleOf(0, 0) - QPoint(view(0, 0)->width() / 4, 0); }, "move 2.2 to row 1@0"},
        {"within its row, counted without itself", 0, 0, [this] { return afterLast(0); },
         "move 1.1 to row 1@2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        controller->clearSelection();
        dragClip(c.row, c.index, c.to());
        EXPECT_EQ(reports, std::vector<std::string>{c.expected});
        EXPECT_TRUE(ghostDuringDrag);
        EXPECT_DOUBLE_EQ(sourceAlphaDuringDrag, 0.3) << "a moved clip fades while it travels";
        expectDragOverlayRemoved();
        EXPECT_EQ(stack(), loaded) << "the editor leaves the edit to the window";
    }
}

TEST_F(StackClipDragTest, ShiftHeldWhenTheDragBeginsCopies) {
    dragClip(0, 1, afterLast(1), true);
    EXPECT_EQ(reports, std::vector<std::string>{"copy 1.2 to row 2@2"});
    EXPECT_DOUBLE_EQ(sourceAlphaDuringDrag, 1.0) << "the original stays where it is";
    expectDragOverlayRemoved();
}

TEST_F(StackClipDragTest, SelectedClipsTravelAsOneBlock) {
    controller->selectClips({item(0, 0).id, item(0, 2).id});
    dragClip(0, 0, middleOf(1, 1) - QPoint(view(1, 1)->width() / 4, 0));
    // The slot before 2.2 in row 2, which holds none of the dragged clips.
    EXPECT_EQ(reports, std::vector<std::string>{"block 1.1+1.3 to row 2@1"});
    expectDragOverlayRemoved();

    reports.clear();
    controller->selectClips({item(0, 0).id, item(0, 1).id});
    dragClip(0, 1, afterLast(0));
    // After 1.3 in row 1: the slot counted without both dragged clips.
    EXPECT_EQ(reports, std::vector<std::string>{"block 1.1+1.2 to row 1@1"});
}

TEST_F(StackClipDragTest, ADropOutsideTheStackAbandonsTheDrag) {
    const QPoint outside = container->scrollView()->mapTo(container.get(), QPoint(20, -30));
    dragClip(0, 0, outside);
    EXPECT_TRUE(reports.empty());
    expectDragOverlayRemoved();
    EXPECT_EQ(stack(), loaded);
    EXPECT_TRUE(view(0, 0)) << "the boxes are laid out again";
}
