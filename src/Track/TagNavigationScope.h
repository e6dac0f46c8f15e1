#pragma once

#include "Tagging/VideoTag.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// Which tags the next/previous-tag walk visits: the selection, the tags of one row, the row of the tag
// being edited, or every tag. Pure value logic.
class TagNavigationScope {
public:
    enum class Kind { selection, navigationRow, editableRow, everything };

    static TagNavigationScope selection(QSet<QUuid> tagIds, QSet<QString> rows);
    static TagNavigationScope navigationRow(const QString& label);
    static TagNavigationScope editableRow(const QString& label);
    static TagNavigationScope everything();

    Kind kind() const { return m_kind; }
    const QSet<QUuid>& tagIds() const { return m_tagIds; }
    const QSet<QString>& rows() const { return m_rows; }
    const QString& rowLabel() const { return m_rowLabel; }

    static TagNavigationScope resolve(const QSet<QUuid>& selectedTagIds,
                                      const QSet<QString>& selectedRowLabels,
                                      const std::optional<QString>& navigationRow,
                                      const std::optional<VideoTag>& editableTag);
    // As resolve, but a walk that made the tag it landed on editable stays in the scope it started in.
    static TagNavigationScope resolveContinuing(const QSet<QUuid>& selectedTagIds,
                                                const QSet<QString>& selectedRowLabels,
                                                const std::optional<QString>& navigationRow,
                                                const std::optional<VideoTag>& editableTag,
                                                const std::optional<QUuid>& lastNavigatedTagId,
                                                const std::optional<TagNavigationScope>& lastScope);

    // Whether the scope keeps this tag; the kept tags, in input order.
    bool keeps(const VideoTag& tag) const;
    std::vector<VideoTag> filter(const std::vector<VideoTag>& tags) const;
    static std::vector<VideoTag> selectedTags(const std::vector<VideoTag>& tags, const QSet<QUuid>& tagIds,
                                              const QSet<QString>& rows);

    // A tag belongs to row `label` when its title is `label` and its notes hold "Button: <label>",
    // as a tag-window button writes them; an imported tag of the same title does not.
    static bool isButtonTagOfRow(const VideoTag& tag, const QString& label);

    friend bool operator==(const TagNavigationScope&, const TagNavigationScope&) = default;

private:
    Kind m_kind = Kind::everything;
    QSet<QUuid> m_tagIds;
    QSet<QString> m_rows;
    QString m_rowLabel;
};
