#pragma once

#include "Platform/MediaTime.h"
#include "Tagging/VideoTag.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class MainWindowContext;

// The tag boundary commands: a tag's start or end to the playhead, or moved 5 s (or 2.5 s) outward.
// The same keys edit the selected stack clip or stop frame while the video input goes to the stack.
//
// Each edit re-reads the tag by id and works from the store's times, not from the remembered copy.
// It registers its undo only when the tag really changed; the undo puts back both edges exactly as
// they were (a start of 0 stays 0, a moment stays a moment) and can be redone. Main thread only;
// undo steps hold the feature weakly.
class TagBoundaryCommands : public QObject {
    Q_OBJECT
public:
    enum class Edge { start, end };

    explicit TagBoundaryCommands(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // The tag the track edits now. Unset: none.
    std::function<std::optional<VideoTag>()> editedTagProvider;
    // An edit made a tag the one the track edits.
    std::function<void(const std::optional<VideoTag>& tag)> onEditedTagChanged;
    // The window's committed seek of its player.
    std::function<void(Platform::MediaTime time)> onSeekPlayer;
    // The video input goes to the stack: the command acts on the selected stack item instead, moving
    // `edge` to the playhead (no `extendSeconds`) or outward by `extendSeconds`.
    std::function<void(Edge edge, std::optional<double> extendSeconds)> onStackEdgeCommand;
    // A tag's times changed (an edit, its undo or redo): the tag navigation rebuilds its list.
    std::function<void()> onTagTimesChanged;
    // Where the diagnostics of the set commands go (category, message); a test seam: unset, the
    // program's log.
    std::function<void(const QString& category, const QString& message)> diagnosticSink;

    void setTagStartTimeToPlayhead();
    void setTagEndTimeToPlayhead();
    void extendTagStartTime();   // 5 s earlier
    void extendTagEndTime();     // 5 s later
    void extendStartTimeSmall(); // 2.5 s earlier
    void extendEndTimeSmall();   // 2.5 s later
    // The tag the boundary commands act on: the remembered tag, else the only selected one.
    std::optional<VideoTag> tagForBoundaryEdit() const;

private:
    struct Timing {
        double timestamp = 0;
        std::optional<double> duration;
        friend bool operator==(const Timing&, const Timing&) = default;
    };
    static Timing timingOf(const VideoTag& tag);
    static double endOf(const VideoTag& tag);

    std::optional<VideoTag> editedTag() const;
    // The highest end a tag may reach, in its own video's time.
    Platform::MediaTime tagTrimCeiling(const VideoTag& tag) const;
    void setTagEdgeToPlayhead(Edge edge);
    void extendTagEdge(Edge edge, double seconds);
    // In the stack context the command edits the selected stop frame or clip instead; true when it did.
    bool handBoundaryCommandToStack(Edge edge, std::optional<double> extendSeconds);
    void refreshAfterBoundaryEdit(const QUuid& tagId);
    void registerBoundaryUndo(const QString& actionName, const VideoTag& before, Edge edge, bool extend);
    void seekPlayer(Platform::MediaTime time);
    void tagTimesChanged();

    MainWindowContext& m_context;
};
