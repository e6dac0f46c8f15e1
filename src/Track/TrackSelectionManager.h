#pragma once

#include "Tagging/TagManager.h"
#include "Tagging/VideoTag.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

// What is selected on one window's multi-row timeline: single tags, whole rows, the pick order, the
// Shift-click anchor, the editable tag and the navigation row. Owns no tags: every answer is computed
// from the tag store when asked, restricted to the tags of the video(s) the timeline shows. Tags are
// remembered by id and rows by label, so an edited tag stays selected. Main thread only; callbacks
// run synchronously inside the operation.
class TrackSelectionManager {
public:
    enum class SelectionMethod { single, cmd, shift, drag, row };

    static constexpr size_t kHistoryLimit = 100;

    explicit TrackSelectionManager(TagManager* tagManager = nullptr);

    QPointer<TagManager> tagManager; // weak: absent once the store is gone

    std::function<QStringList()> rowOrderProvider;             // row labels, top to bottom
    std::function<double(const VideoTag&)> globalTimeProvider; // a tag's start on the common timeline
    std::function<QStringList()> timelineSourceKeysProvider;   // fewer than 2 keys: one video
    std::function<void(const std::vector<VideoTag>&)> onSelectionChanged;
    std::function<void(const std::optional<VideoTag>&)> onEditableStateChanged;
    std::function<void(const std::vector<VideoTag>&)> onExportRequested;

    // Clears the selection when the video's path changes (a missing and a present URL differ).
    void loadVideo(const std::optional<QUrl>& url);
    void updateVideoURL(const QUrl& url);
    const std::optional<QUrl>& currentVideoURL() const { return m_currentVideoURL; }

    const QSet<QUuid>& getSelectedTagIds() const { return m_selectedTagIds; }
    const QSet<QString>& getSelectedRowLabels() const { return m_selectedRowLabels; }
    const std::optional<QString>& getNavigationRow() const { return m_navigationRowLabel; }
    void setNavigationRow(const std::optional<QString>& label) { m_navigationRowLabel = label; }
    bool isRowSelected(const QString& label) const { return m_selectedRowLabels.contains(label); }
    SelectionMethod selectionMethod() const { return m_method; }
    const std::vector<VideoTag>& selectionHistory() const { return m_history; }
    const std::optional<QUuid>& shiftAnchorTagId() const { return m_shiftAnchorTagId; }
    const std::optional<QUuid>& editableTagId() const { return m_editableTagId; }

    std::vector<VideoTag> currentSelectableTagPool() const;
    static std::vector<VideoTag> tagsForRowLabel(const QString& label, const std::vector<VideoTag>& tags);
    // The selected tags of the pool, each once. Picked by Command-click: pick order first, then the
    // rest; otherwise by global time (stable, so tags at equal times keep the store's order).
    std::vector<VideoTag> getSelectedTags() const;
    bool isTagSelected(const VideoTag& tag) const;
    bool hasSelection() const { return !m_selectedTagIds.isEmpty() || !m_selectedRowLabels.isEmpty(); }

    void selectTag(const VideoTag& tag);
    void cmdClickTagSelection(const VideoTag& tag);
    void selectRow(const QString& label);
    void setSelectedRowLabels(const QSet<QString>& labels);
    void toggleRowSelection(const QString& label);
    // Adds the range from the anchor to `tag`: along one row in time, or across rows like a text
    // selection over lines. Never removes anything; the anchor stays.
    void shiftClickRangeSelection(const VideoTag& tag);
    void selectTagsByIds(const QSet<QUuid>& ids);
    void selectAll();
    void clearAllSelections();
    void clearTagSelectionsOnly();

    void setEditableTag(const std::optional<VideoTag>& tag);
    std::optional<VideoTag> getEditableTag() const;
    bool isTagEditable(const VideoTag& tag) const { return m_editableTagId && *m_editableTagId == tag.id; }
    void exportSelectedTags();

private:
    // The work below refers to the store's tags by pointer and copies only what it returns: at tens
    // of thousands of tags, copying the pool costs more than everything else. The pointers live only
    // within one call, while the store is not edited.
    template <typename Visit>
    void forEachPoolTag(Visit&& visit) const;
    std::vector<const VideoTag*> selectedPoolTags() const;
    void notify();
    void addToSelectionHistory(const VideoTag& tag);
    void removeFromSelectionHistory(const QUuid& id);
    double globalTime(const VideoTag& tag) const;
    std::vector<const VideoTag*> inTimeOrder(std::vector<const VideoTag*> tags) const;
    void selectTagsInSameRow(const VideoTag& first, const VideoTag& target, const QString& row,
                             const std::vector<const VideoTag*>& allTags);
    void selectTagsAcrossRows(const VideoTag& first, const VideoTag& target, const QString& firstRow,
                              const QString& targetRow, const std::vector<const VideoTag*>& allTags);

    QSet<QUuid> m_selectedTagIds;
    QSet<QString> m_selectedRowLabels;
    std::vector<VideoTag> m_history;
    std::optional<QUuid> m_shiftAnchorTagId;
    SelectionMethod m_method = SelectionMethod::single;
    std::optional<QUrl> m_currentVideoURL;
    std::optional<QUuid> m_editableTagId;
    std::optional<QString> m_navigationRowLabel;
};
