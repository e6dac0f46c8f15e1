#pragma once

#include "Tagging/CodableColor.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

// A timeline row, identified by its label: the row shows the tags whose `title` is that label.
struct TrackRow {
    QUuid id;
    QString label;
    CodableColor color;
    CodableColor textColor;
    // Position among the rows (ascending); 1 for rows with no tag-window button to take it from.
    int order = 1;
    QDateTime createdAt;
    QDateTime modifiedAt;

    QJsonObject toJson(JsonDateForm form) const;
    // Every key is required except "order", which reads as 1 when absent or null.
    static TrackRow fromJson(const QJsonValue& value, JsonDateForm form, const QString& path = {});

    friend bool operator==(const TrackRow&, const TrackRow&) = default;
};

size_t qHash(const TrackRow& row, size_t seed = 0) noexcept;
