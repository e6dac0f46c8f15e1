#pragma once

#include "Platform/MediaTime.h"
#include "Tagging/TrackTimeShift.h"
#include "Tagging/VideoTag.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>

class TagManager;
class TagModePlayer;
class TrackRowStore;
class TrackSelectionManager;

namespace Platform {
class UndoManager;
}

// The timeline's keyboard editor: holds the one tag instance being edited and steps its start, end or
// position by a frame, gives it a fixed length, duplicates it and deletes it or the selection. Every
// change goes through the tag store. One per window, owned by the timeline controller; keys reach it
// through handleKeyboardShortcut. Main thread only; callbacks run inside the operation.
class TrackEditingController {
public:
    // One frame of the keyboard edits, whatever the video's own rate.
    static constexpr Platform::MediaTime kFrameDuration{1, 30};

    TrackEditingController(TagManager* tagManager, std::weak_ptr<TagModePlayer> videoPlayer,
                           TrackSelectionManager* selectionManager,
                           std::weak_ptr<Platform::UndoManager> undoManager);
    ~TrackEditingController();
    TrackEditingController(const TrackEditingController&) = delete;
    TrackEditingController& operator=(const TrackEditingController&) = delete;

    const std::optional<VideoTag>& selectedTag() const { return m_selectedTag; }
    void selectTag(const std::optional<VideoTag>& tag);

    // `key` is a key name ("left", "d", "escape", "delete" …), any case; true when the key was consumed.
    bool handleKeyboardShortcut(const QString& key, Qt::KeyboardModifiers modifiers);
    TrackTimeShift::Limits timeShiftLimits(const VideoTag& tag) const;

    // The latest time a tag may reach and the earliest start it may have, in its own video's time.
    std::function<std::optional<Platform::MediaTime>(const VideoTag&)> boundaryDurationProvider;
    std::function<std::optional<Platform::MediaTime>(const VideoTag&)> boundaryFloorProvider;
    // The playhead in the given tag's own video time; unset, the player's time is taken as it is.
    std::function<std::optional<Platform::MediaTime>(const VideoTag&)> localPlayheadProvider;
    // The document's rows: a duplicate gets a row of its own here, in the same undo step.
    TrackRowStore* trackRowStore = nullptr;

    std::function<void(const std::optional<VideoTag>&)> onTagSelectionChanged;
    std::function<void(const VideoTag&)> onTagModified;
    std::function<void()> onTrackRefreshNeeded;
    std::function<void(const QSet<QString>&)> onEmptyRowsDeleted;

    // Exposed for the window's menu command and for tests; the key table reaches the same operations.
    bool duplicateTag();
    bool deleteSelectedTag();

private:
    bool trimStartByFrame(bool backward);
    bool trimEndByFrame(bool extend);
    bool moveTagByFrame(bool backward);
    bool extendTagByFrame();
    bool setTagDuration(double seconds);
    bool cancelEditing();
    void refreshSelectedTag();
    bool deleteSelectedRows(const QSet<QString>& labels, TrackSelectionManager& selection, TagManager& store);
    void ensureRowForCopy(const VideoTag& source, const VideoTag& copy);

    Platform::MediaTime startFloor(const VideoTag& tag) const;
    std::optional<Platform::MediaTime> endBound(const VideoTag& tag) const;
    std::optional<Platform::MediaTime> playheadFor(const VideoTag& tag) const;
    void clearEditedTag();
    void registerRestore(const std::vector<VideoTag>& tags, const QString& actionName, bool clearsSelection);

    QPointer<TagManager> m_tagManager;
    std::weak_ptr<TagModePlayer> m_videoPlayer;
    TrackSelectionManager* m_selectionManager = nullptr; // lives as long as the timeline view
    std::weak_ptr<Platform::UndoManager> m_undoManager;
    std::optional<VideoTag> m_selectedTag;
};
