#pragma once

#include "Input/InputContext.h"

#include <QUrl>

#include <memory>
#include <optional>

class CombinedControlBar;
class FootageDialogs;
class MainWindowCommandTable;
class ProjectDocument;
class QWidget;
class QuadrantLayoutController;
class StackManager;
class StackPane;
class TagManager;
class TagOverlayView;
class TagWindowPane;
class TimelinePane;
class TrackRowStore;
class TransportCommands;
class VideoPlayerView;

namespace Platform {
class UndoManager;
}

// What the features of one project window share: its models, its panes, its player and its command
// table. The window controller implements it and hands it by reference to each feature it makes; a
// feature keeps the reference for its whole life and asks again on every use, since the stack
// manager, the panes and the document change over the window's life. Every value may be null (a
// window before loadView(), a test that leaves a pane out). Main thread only.
//
// A feature reaches other features only through the callbacks the window installs on it, never
// through this context.
class MainWindowContext {
public:
    virtual ~MainWindowContext() = default;

    // --- models ----------------------------------------------------------------------------------------
    // The window's project document; none outside a project.
    virtual ProjectDocument* currentDocument() const = 0;
    virtual TagManager* tagStore() const = 0;
    virtual TrackRowStore* rowStore() const = 0;
    // The manager of the stack shown now; replaced when another stack is shown.
    virtual const std::shared_ptr<StackManager>& currentStackManager() const = 0;
    // Makes `manager` the stack shown from now on (null: none is shown).
    virtual void setCurrentStackManager(std::shared_ptr<StackManager> manager) = 0;
    // The window's one undo manager.
    virtual const std::shared_ptr<Platform::UndoManager>& globalUndoManager() const = 0;
    // The video the window shows as its own (not a clip's file a stack item loaded).
    virtual std::optional<QUrl> shownVideoURL() const = 0;
    // The panels, sheets and alerts of the window's commands (tests answer them); may be null.
    virtual const std::shared_ptr<FootageDialogs>& footageDialogs() const = 0;

    // --- views -----------------------------------------------------------------------------------------
    // The window content (the top-level window is view()->window()).
    virtual QWidget* view() const = 0;
    virtual QuadrantLayoutController* quadrantLayoutController() const = 0;
    virtual VideoPlayerView* videoPlayerView() const = 0;
    virtual TagOverlayView* tagOverlay() const = 0;
    virtual CombinedControlBar* controlPanel() const = 0;
    virtual TimelinePane* timelinePane() const = 0;
    virtual StackPane* stackPane() const = 0;
    virtual TagWindowPane* tagWindowPane() const = 0;

    // --- input ------------------------------------------------------------------------------------------
    // The bottom pane that video keys and menu commands act on.
    virtual VideoInputContext videoInputContext() const = 0;
    virtual void setVideoInputContext(VideoInputContext context) = 0;
};
