#pragma once

#include "App/MainWindowController.h"
#include "FakeWindowPanes.h"
#include "Platform/UndoManager.h"
#include "Stack/StackManager.h"
#include "Track/TrackRowStore.h"

#include <memory>

// A window controller with the three stand-in panes and its view loaded; the fakes stay reachable.
// Undo groups are explicit (userStep) so that one test can make several undoable steps in a row.
struct WiredWindow {
    using Window = MainWindowController;

    WiredWindow() {
        window.paneMakers.timeline = [this](Window& owner) {
            auto pane = std::make_unique<FakeTimelinePane>(owner.tagManager.get());
            timeline = pane.get();
            return pane;
        };
        window.paneMakers.stack = [this](Window&) {
            auto pane = std::make_unique<FakeStackPane>();
            stack = pane.get();
            return pane;
        };
        window.paneMakers.tagWindow = [this](Window&) {
            auto pane = std::make_unique<FakeTagWindowPane>();
            tagWindow = pane.get();
            return pane;
        };
        window.trackRowStore = &rows;
        window.stackManager = std::make_shared<StackManager>(Stack::make());
        window.loadView();
        window.globalUndoManager()->setGroupsByEvent(false);
    }

    template <typename Step>
    void userStep(Step step) {
        window.globalUndoManager()->beginUndoGrouping();
        step();
        window.globalUndoManager()->endUndoGrouping();
    }

    Platform::UndoManager& undo() { return *window.globalUndoManager(); }

    TrackRowStore rows;
    Window window;
    FakeTimelinePane* timeline = nullptr;
    FakeStackPane* stack = nullptr;
    FakeTagWindowPane* tagWindow = nullptr;
};
