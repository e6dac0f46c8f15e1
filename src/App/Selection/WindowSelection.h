#pragma once

#include "Platform/NotificationCenter.h"
#include "Tagging/VideoTag.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class MainWindowContext;

// One pane's selection at a time in a project window (the timeline, the stack editor, Build mode),
// the tag the timeline edits, and which bottom pane keys act on when the layout's dominance changes.
// Owns the edited tag and the guard that keeps a clear from starting another one. Main thread only;
// its dominance observer holds it weakly.
class WindowSelection : public QObject {
    Q_OBJECT
public:
    // The pane whose selection is kept when the others are cleared.
    enum class Source { track, stack, buildMode, tagMode };

    explicit WindowSelection(MainWindowContext& context);
    ~WindowSelection() override;

    // --- what the window installs ----------------------------------------------------------------------
    // Stores the drawings of the stop frame on screen and ends its edit (the stack's selection went).
    std::function<void()> onSaveStopFrameDrawings;
    // Takes a stop frame off the screen (the stack's selection went).
    std::function<void()> onLeaveStopFrameDisplay;
    // Moves the player to a tag's start, paused.
    std::function<void(const VideoTag& tag)> onJumpToTag;

    // --- the edited tag --------------------------------------------------------------------------------
    // The tag the timeline edits now (the boundary commands' and the note editor's fallback).
    const std::optional<VideoTag>& editedTag() const { return m_editedTag; }
    void setEditedTag(const std::optional<VideoTag>& tag) { m_editedTag = tag; }

    // --- selections ------------------------------------------------------------------------------------
    // True while a clear runs: the panes' reports of their own clearing start no other clear.
    bool isClearingSelections() const { return m_isClearingSelections; }
    // Clears every pane's selection but that of `except`.
    void clearOtherSelections(Source except);
    // The stack editor's selection went: its stop frame and range go, and the other panes are cleared.
    void handleStackSelectionCleared();
    // Escape on the timeline; true when it cleared something.
    bool clearTrackSelectionByEscape();
    // A report's tags become the timeline's selection and the player moves to the earliest of them.
    void selectReportTags(const std::vector<QUuid>& tagIds);

    // --- dominance ----------------------------------------------------------------------------------
    // Follows the dominance changes of this window's layout only (once the layout exists).
    void observeLayoutDominance();
    void handleDominanceChange(const Platform::Notification& notification);

    // A test seam: a clear in progress, so that a report arriving now is seen as part of it.
    void setClearingSelectionsForTesting(bool clearing) { m_isClearingSelections = clearing; }

private:
    // Sets the guard for the length of a scope, so that callbacks fired by the clearing do not clear
    // again.
    class ClearingScope {
    public:
        explicit ClearingScope(bool& flag)
            : m_flag(flag) {
            m_flag = true;
        }
        ~ClearingScope() { m_flag = false; }
        ClearingScope(const ClearingScope&) = delete;
        ClearingScope& operator=(const ClearingScope&) = delete;

    private:
        bool& m_flag;
    };

    void clearTimelineSelection();

    MainWindowContext& m_context;
    std::optional<VideoTag> m_editedTag;
    bool m_isClearingSelections = false;
    Platform::ObserverToken m_dominanceObserver;
};
