#pragma once

// What every tag-list reader promises for any input, checked by the fuzz entry points: the tags it
// makes have finite, non-negative times on the import placeholder, and our own writers turn them
// into files that our readers read back with the same tags, field by field.
#include "Tagging/CSVExporter.h"
#include "Tagging/ExportTimeline.h"
#include "Tagging/ForeignTagImporter.h"
#include "Tagging/TagCSVImporter.h"
#include "Tagging/XMLExporter.h"
#include "Tagging/XMLImporter.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace TagListChecks {

// A broken promise aborts, naming the line of the promise, so a found input says what it broke.
// (__builtin_LINE in a default argument is the caller's line with both GCC and Clang.)
inline void require(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "broken promise at TagListChecks.h:%d\n", line);
        std::abort();
    }
}

inline void checkTags(const TagExportData& data) {
    for (const VideoTag& tag : data.tags) {
        require(std::isfinite(tag.timestamp) && tag.timestamp >= 0);
        require(!tag.duration || (std::isfinite(*tag.duration) && *tag.duration >= 0));
        require(tag.videoURL == ForeignTagImporter::placeholderVideoURL()); // the import places it
        require(!tag.title.isEmpty());
    }
    require(data.listedTimes.size() == data.tags.size());
}

// What a format can carry of a text. Instance XML holds only XML characters (the writer puts U+FFFD
// in place of the others) and its reader trims every text; CSV carries any text.
enum class Carrier { xml, csv };

inline QString carried(const QString& text, Carrier carrier) {
    if (carrier == Carrier::csv) {
        return text;
    }
    return XMLExporter::escapingXMLCharacters(text)
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&apos;"), QLatin1String("'"))
        .replace(QLatin1String("&#13;"), QLatin1String("\r"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"))
        .trimmed();
}

inline QStringList carriedLabels(const VideoTag& tag, Carrier carrier) {
    QStringList labels;
    for (const AssignedTagLabel& label : tag.appliedLabels) {
        const QString text = carried(label.labelNameSnapshot, carrier);
        if (!text.isEmpty()) {
            labels << text;
        }
    }
    return labels;
}

inline bool sameSeconds(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a));
}

// One tag read back against the tag that was written: title, labels in order, the user's notes,
// start and length (a length of 0 is written as a moment, and reads back as one).
inline void requireSameTag(const VideoTag& written, double writtenStart, const VideoTag& back,
                           Carrier carrier) {
    require(back.title == carried(written.title, carrier));
    // Neither list places a tag on a video: the import does.
    require(back.videoURL == ForeignTagImporter::placeholderVideoURL());
    QStringList labelsBack;
    for (const AssignedTagLabel& label : back.appliedLabels) {
        labelsBack << label.labelNameSnapshot;
    }
    require(labelsBack == carriedLabels(written, carrier));
    require(back.userNotes() == carried(written.userNotes(), carrier).trimmed());
    require(sameSeconds(back.timestamp, writtenStart));
    require(sameSeconds(back.duration.value_or(0), written.duration.value_or(0)));
}

// Rows: XML carries every row with its colour (to 1/65535); CSV carries none, so the rows read back
// are the titles of the tags.
inline void requireSameRows(const TagExportData& written, const TagExportData& back, Carrier carrier) {
    const std::vector<TrackRow> rows = written.trackRows.value_or(std::vector<TrackRow>());
    const std::vector<TrackRow> rowsBack = back.trackRows.value_or(std::vector<TrackRow>());
    QHash<QString, CodableColor> colorsBack;
    for (const TrackRow& row : rowsBack) {
        require(!colorsBack.contains(row.label));
        colorsBack.insert(row.label, row.color);
    }
    if (carrier == Carrier::csv) {
        QSet<QString> titles;
        for (const VideoTag& tag : written.tags) {
            titles.insert(tag.title);
        }
        require(colorsBack.size() == titles.size());
        for (const QString& title : titles) {
            require(colorsBack.contains(title));
        }
        return;
    }
    // Labels that differ only in what XML cannot carry become one row.
    QHash<QString, CodableColor> expected;
    for (const TrackRow& row : rows) {
        if (!expected.contains(carried(row.label, carrier))) {
            expected.insert(carried(row.label, carrier), row.color);
        }
    }
    require(colorsBack.size() == expected.size());
    for (auto row = expected.constBegin(); row != expected.constEnd(); ++row) {
        const auto found = colorsBack.constFind(row.key());
        require(found != colorsBack.constEnd());
        for (const auto& [a, b] : {std::pair{row->red, found->red}, std::pair{row->green, found->green},
                                   std::pair{row->blue, found->blue}}) {
            require(std::fabs(a - b) <= 1.0 / 65535);
        }
    }
}

// Written by our XML and CSV writers, the tags read back one for one, every field the format
// carries the same, in the order the writers put them (by start).
inline void checkRoundTrips(const TagExportData& data) {
    const std::vector<TrackRow> rows = data.trackRows.value_or(std::vector<TrackRow>());
    const TagExportData xml = XMLImporter::parse(XMLExporter::generateXMLUtf8(data.tags, rows, std::nullopt));
    const TagExportData csv =
        TagCSVImporter::parse(CSVExporter::generateCSV(data.tags, std::nullopt).toUtf8());
    const std::vector<ExportTimeline::Placed> written =
        ExportTimeline::sortedByStart(data.tags, std::nullopt);
    for (const auto& [back, carrier] : {std::pair{&xml, Carrier::xml}, std::pair{&csv, Carrier::csv}}) {
        require(back->tags.size() == written.size());
        for (size_t i = 0; i < written.size(); ++i) {
            requireSameTag(*written[i].tag, written[i].start, back->tags[i], carrier);
        }
        requireSameRows(data, *back, carrier);
    }
}

} // namespace TagListChecks
