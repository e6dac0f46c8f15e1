#pragma once

#include "Tagging/TrackRow.h"

#include <vector>

// The file form of a project's rows: {"rows": [...]} ("rows" is required on reading).
struct TrackRowsFile {
    std::vector<TrackRow> rows;

    QJsonObject toJson(JsonDateForm form) const;
    static TrackRowsFile fromJson(const QJsonValue& value, JsonDateForm form, const QString& path = {});

    friend bool operator==(const TrackRowsFile&, const TrackRowsFile&) = default;
};
