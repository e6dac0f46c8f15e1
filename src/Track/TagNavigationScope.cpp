#include "Track/TagNavigationScope.h"

#include "Tagging/VideoTag.h"

TagNavigationScope TagNavigationScope::selection(QSet<QUuid> tagIds, QSet<QString> rows) {
    TagNavigationScope scope;
    scope.m_kind = Kind::selection;
    scope.m_tagIds = std::move(tagIds);
    scope.m_rows = std::move(rows);
    return scope;
}

TagNavigationScope TagNavigationScope::navigationRow(const QString& label) {
    TagNavigationScope scope;
    scope.m_kind = Kind::navigationRow;
    scope.m_rowLabel = label;
    return scope;
}

TagNavigationScope TagNavigationScope::editableRow(const QString& label) {
    TagNavigationScope scope;
    scope.m_kind = Kind::editableRow;
    scope.m_rowLabel = label;
    return scope;
}

TagNavigationScope TagNavigationScope::everything() {
    return {};
}

TagNavigationScope TagNavigationScope::resolve(const QSet<QUuid>& selectedTagIds,
                                               const QSet<QString>& selectedRowLabels,
                                               const std::optional<QString>& navigationRow,
                                               const std::optional<VideoTag>& editableTag) {
    if (!selectedRowLabels.isEmpty() || selectedTagIds.size() >= 2) {
        return selection(selectedTagIds, selectedRowLabels);
    }
    if (navigationRow) {
        return TagNavigationScope::navigationRow(*navigationRow);
    }
    if (editableTag && editableTag->notes.contains(VideoTag::noteMetadataPrefixes().first())) {
        return editableRow(editableTag->title);
    }
    return everything();
}

TagNavigationScope TagNavigationScope::resolveContinuing(const QSet<QUuid>& selectedTagIds,
                                                         const QSet<QString>& selectedRowLabels,
                                                         const std::optional<QString>& navigationRow,
                                                         const std::optional<VideoTag>& editableTag,
                                                         const std::optional<QUuid>& lastNavigatedTagId,
                                                         const std::optional<TagNavigationScope>& lastScope) {
    TagNavigationScope scope = resolve(selectedTagIds, selectedRowLabels, navigationRow, editableTag);
    if (scope.m_kind == Kind::editableRow && editableTag && lastNavigatedTagId && lastScope &&
        editableTag->id == *lastNavigatedTagId) {
        return *lastScope;
    }
    return scope;
}

// Looks for "Button: " immediately followed by the label without building that text: the navigation
// list and the selection loop ask this of every tag of a selected row.
bool TagNavigationScope::isButtonTagOfRow(const VideoTag& tag, const QString& label) {
    if (tag.title != label) {
        return false;
    }
    static const QString prefix = VideoTag::noteMetadataPrefixes().first();
    qsizetype from = 0;
    while ((from = tag.notes.indexOf(prefix, from)) >= 0) {
        from += prefix.size();
        if (QStringView(tag.notes).mid(from).startsWith(label)) {
            return true;
        }
    }
    return false;
}

std::vector<VideoTag> TagNavigationScope::selectedTags(const std::vector<VideoTag>& tags,
                                                       const QSet<QUuid>& tagIds, const QSet<QString>& rows) {
    std::vector<VideoTag> kept;
    for (const VideoTag& tag : tags) {
        if (tagIds.contains(tag.id) || (rows.contains(tag.title) && isButtonTagOfRow(tag, tag.title))) {
            kept.push_back(tag);
        }
    }
    return kept;
}

bool TagNavigationScope::keeps(const VideoTag& tag) const {
    switch (m_kind) {
    case Kind::everything:
        return true;
    case Kind::selection:
        return m_tagIds.contains(tag.id) || (m_rows.contains(tag.title) && isButtonTagOfRow(tag, tag.title));
    case Kind::navigationRow:
    case Kind::editableRow:
        break;
    }
    return isButtonTagOfRow(tag, m_rowLabel);
}

std::vector<VideoTag> TagNavigationScope::filter(const std::vector<VideoTag>& tags) const {
    switch (m_kind) {
    case Kind::everything:
        return tags;
    case Kind::selection:
        return selectedTags(tags, m_tagIds, m_rows);
    case Kind::navigationRow:
    case Kind::editableRow:
        break;
    }
    std::vector<VideoTag> kept;
    for (const VideoTag& tag : tags) {
        if (isButtonTagOfRow(tag, m_rowLabel)) {
            kept.push_back(tag);
        }
    }
    return kept;
}
