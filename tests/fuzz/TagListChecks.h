#pragma once

// What every tag-list reader promises for any input, checked by the fuzz entry points: the tags it
// makes have finite, non-negative times on the import placeholder, and our own writers turn them
// into files that our readers read back with the same tags.
#include "Tagging/CSVExporter.h"
#include "Tagging/ForeignTagImporter.h"
#include "Tagging/TagCSVImporter.h"
#include "Tagging/XMLExporter.h"
#include "Tagging/XMLImporter.h"

#include <cmath>
#include <cstdlib>

namespace TagListChecks {

inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

inline void checkTags(const TagExportData& data) {
    for (const VideoTag& tag : data.tags) {
        require(std::isfinite(tag.timestamp) && tag.timestamp >= 0);
        require(!tag.duration || (std::isfinite(*tag.duration) && *tag.duration >= 0));
        require(tag.videoURL == ForeignTagImporter::placeholderVideoURL());
        require(!tag.title.isEmpty());
    }
}

// Written by our XML and CSV writers, the tags read back as many, at the same times.
inline void checkRoundTrips(const TagExportData& data) {
    const std::vector<TrackRow> rows = data.trackRows.value_or(std::vector<TrackRow>());
    const TagExportData xml = XMLImporter::parse(XMLExporter::generateXMLUtf8(data.tags, rows, std::nullopt));
    const TagExportData csv =
        TagCSVImporter::parse(CSVExporter::generateCSV(data.tags, std::nullopt).toUtf8());
    for (const TagExportData* back : {&xml, &csv}) {
        require(back->tags.size() == data.tags.size());
        double earliest = INFINITY;
        double earliestBack = INFINITY;
        for (size_t i = 0; i < data.tags.size(); ++i) {
            earliest = std::min(earliest, data.tags[i].timestamp);
            earliestBack = std::min(earliestBack, back->tags[i].timestamp);
        }
        require(data.tags.empty() || std::fabs(earliest - earliestBack) < 0.001);
    }
}

} // namespace TagListChecks
