#include "App/Stacks/StackPlayback.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A stack of one row: clip, stop frame, clip. The stand-in pane walks `order` for neighbours.
struct StackWindow : WiredWindow {
    StackWindow() {
        Stack content = Stack::make();
        StackRow row = StackRow::make("Attack");
        StackClip first;
        // The trim bounds differ from a default clip's, so a backward entry that seeks to 4.5 can
        // be traced to this clip.
        first.trimStart = 1;
        first.trimEnd = 4.5;
        row.items.push_back(StackItem::make(StackItemContent::clip(first)));
        row.items.push_back(StackItem::make(StackItemContent::stopFrame(StackStopFrame{})));
        row.items.push_back(StackItem::make(StackItemContent::clip(StackClip{})));
        rowId = row.id;
        for (const StackItem& item : row.items)
            stack->order << item.id;
        content.rows.push_back(row);
        window.stackManager = std::make_shared<StackManager>(content);
    }
    void cross(bool forward) { window.controlPanel()->onBoundaryCrossed(forward); }
    QUuid item(int index) const { return stack->order[index]; }
    QUuid rowId;
};

TEST(MainWindowBoundary, ForwardWithinTheSelectedRowKeepsTheRow) {
    StackWindow w;
    // A selected row confines the search to that row: the playing item is the starting point, and
    // the item reached becomes both selected and playing.
    w.stack->rowIds = {w.rowId};
    w.stack->nowPlaying = w.item(0);
    w.cross(true);
    EXPECT_EQ(w.stack->selected, QSet<QUuid>{w.item(1)});
    EXPECT_EQ(w.stack->askedWithinRow, w.rowId);
    EXPECT_EQ(w.stack->rowIds, QSet<QUuid>{w.rowId});
    EXPECT_EQ(w.stack->nowPlaying, w.item(1));
    EXPECT_FALSE(w.stack->selectedWithSeek);
}

TEST(MainWindowBoundary, BackwardEntersAClipAtItsTrimEndAndAStopFrameAtItsEnd) {
    StackWindow w;
    w.stack->selected = {w.item(1)};
    w.cross(false);
    EXPECT_EQ(w.stack->selected, QSet<QUuid>{w.item(0)});
    EXPECT_EQ(w.stack->selectedWithSeek, 4.5);
    EXPECT_FALSE(w.stack->askedWithinRow);
    EXPECT_FALSE(w.window.stackPlayback().stopFrameSeekToEnd());

    // A stop frame has no trim end to seek to, so the pane gets no seek time; the request to start
    // at its end is kept as a flag in the stack playback.
    w.stack->selected = {w.item(2)};
    w.cross(false);
    EXPECT_EQ(w.stack->selected, QSet<QUuid>{w.item(1)});
    EXPECT_FALSE(w.stack->selectedWithSeek);
    EXPECT_TRUE(w.window.stackPlayback().stopFrameSeekToEnd());
}

TEST(MainWindowBoundary, NothingMovesWithoutAPlaceToGo) {
    struct Case {
        const char* name;
        std::function<void(StackWindow&)> arrange;
        bool forward;
    };
    const Case cases[] = {
        {"trim handle dragged",
         [](StackWindow& w) {
             w.stack->selected = {w.item(0)};
             w.stack->trimDragging = true;
         },
         true},
        {"nothing selected", [](StackWindow&) {}, true},
        {"row selected, nothing playing", [](StackWindow& w) { w.stack->rowIds = {w.rowId}; }, true},
        {"last clip forward", [](StackWindow& w) { w.stack->selected = {w.item(2)}; }, true},
        {"first clip backward", [](StackWindow& w) { w.stack->selected = {w.item(0)}; }, false},
    };
    for (const Case& c : cases) {
        // A fresh window per case keeps a setting such as trimDragging from deciding the cases
        // after it.
        StackWindow w;
        c.arrange(w);
        const QSet<QUuid> before = w.stack->selected;
        w.cross(c.forward);
        EXPECT_EQ(w.stack->selected, before) << c.name;
        EXPECT_FALSE(w.stack->selectedWithSeek) << c.name;
    }
}

} // namespace
