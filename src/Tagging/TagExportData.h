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
    // The most tags a project keeps: that many save and open again, and an import that would take a
    // project past it is refused. No list of the record (categories, rows, a tag's labels) holds more.
    static constexpr qsizetype kMaxTags = JsonCoding::kMaxArrayCount;
    // "a project holds at most 1,000,000 tags": the words of the save and of the import that refuse.
    static QString maxTagsText();

    std::vector<TagCategory> categories;
    std::vector<VideoTag> tags;
    std::optional<std::vector<TrackRow>> trackRows;

    // A tag list's own times, one per tag in the order of `tags`, as the list gives them (its start
    // moved up to 0, and its length) before they were brought onto the 1/600 s grid of the list's
    // timeline. An import into a project of several videos places each tag from these, so that its
    // start and length land on the grid of its own video, whose start on the project's timeline
    // rarely lies on that grid. Empty for data that is not a read tag list; never written.
    struct ListedTime {
        double start = 0;
        double length = 0;
        friend bool operator==(const ListedTime&, const ListedTime&) = default;
    };
    std::vector<ListedTime> listedTimes;

    // "categories" and "tags" always; "trackRows" only when present.
    QJsonObject toJson(JsonDateForm form) const;
    // "categories" and "tags" are required; a missing or null "trackRows" means no rows.
    static TagExportData fromJson(const QJsonValue& value, JsonDateForm form, const QString& path = {});

    QByteArray encode(JsonDateForm form, JsonLayout layout) const;
    // The same bytes handed to `sink` in pieces as they are written, never held whole: the text of a
    // hundred thousand tags runs to tens of megabytes.
    void encode(JsonDateForm form, JsonLayout layout, const JsonByteWriter::Sink& sink) const;
    // Throws JsonDecodeError for bytes that are not a valid record. The same records and errors as
    // fromJson() of the parsed text, read without a JSON tree (TagExportDataReader).
    static TagExportData decode(const QByteArray& json, JsonDateForm form);

    // Why the record cannot be saved to be read again (a list longer than kMaxTags), or none.
    std::optional<QString> storageProblem() const;

    friend bool operator==(const TagExportData&, const TagExportData&) = default;
};
