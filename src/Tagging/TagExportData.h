#pragma once

#include "Shared/JsonByteWriter.h"
#include "Tagging/TagCategory.h"
#include "Tagging/TrackRow.h"
#include "Tagging/VideoTag.h"

#include <optional>
#include <vector>

// A whole set of tags: the project package's tag member, an exported track file, and the common
// form of every tag import. Track files use compact JSON with dates as seconds since 2001; the
// package uses its own (indented, ISO-8601) settings. Each file is read with the form it was written in.
struct TagExportData {
    std::vector<TagCategory> categories;
    std::vector<VideoTag> tags;
    std::optional<std::vector<TrackRow>> trackRows;

    // "categories" and "tags" always; "trackRows" only when present.
    QJsonObject toJson(JsonDateForm form) const;
    // "categories" and "tags" are required; a missing or null "trackRows" means no rows.
    static TagExportData fromJson(const QJsonValue& value, JsonDateForm form, const QString& path = {});

    QByteArray encode(JsonDateForm form, JsonLayout layout) const;
    // The same bytes handed to `sink` in pieces as they are written, never held whole: the text of a
    // hundred thousand tags runs to tens of megabytes.
    void encode(JsonDateForm form, JsonLayout layout, const JsonByteWriter::Sink& sink) const;
    // Throws JsonDecodeError for bytes that are not a valid record.
    static TagExportData decode(const QByteArray& json, JsonDateForm form);

    friend bool operator==(const TagExportData&, const TagExportData&) = default;
};
