// Any bytes given to the report readers (a library template, a copied slice, a drag record) either
// decode to a record that encodes and decodes again to an equal one, or fail with a decoding error.
// Whatever decodes is then aggregated and pasted, which must neither crash nor leave the sheet's
// limits.
#include "Analytics/ReportAggregationEngine.h"
#include "Analytics/ReportDimensionDragPayload.h"
#include "Analytics/ReportLimits.h"
#include "Analytics/ReportSlicePayload.h"
#include "Analytics/ReportTemplate.h"
#include "Tagging/VideoTag.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// Builds six fixed tags that differ in the fields set here, so any decoded template meets awkward
// input. "Shot" is the title of tags 0 and 3 and the label of tags 0, 2 and 4: tag 0 carries it
// both ways, tag 3 by title only, tags 2 and 4 by label only.
std::vector<VideoTag> fuzzTags() {
    std::vector<VideoTag> tags;
    const QString titles[] = {QStringLiteral("Shot"), QStringLiteral("Pass"), QString()};
    for (int i = 0; i < 6; ++i) {
        VideoTag tag;
        // By the sixth pass five tags are stored, so front() has something to return.
        tag.id = i == 5 ? tags.front().id : QUuid::createUuid(); // one repeated id
        // The start times come out as 0, 1, 2, 0, NaN, 2: ties, and one value that compares
        // unequal even to itself.
        tag.timestamp = i == 4 ? std::numeric_limits<double>::quiet_NaN() : double(i % 3);
        // Even tags last 0, 3 and 6 seconds; odd ones keep no duration, so zero and absent both
        // occur.
        if (i % 2 == 0) {
            tag.duration = 1.5 * i;
        }
        tag.title = titles[i % 3];
        AssignedTagLabel label;
        label.labelNameSnapshot = i % 2 ? QStringLiteral("Left") : QStringLiteral("Shot");
        tag.appliedLabels.push_back(label);
        tags.push_back(tag);
    }
    return tags;
}

void checkTemplate(const QByteArray& input) {
    const ReportTemplate decoded = ReportTemplate::decode(input, ReportLimits::kMaxLibraryFileBytes);
    // The limits are tested first, then the round trip; a decoding error thrown by the second
    // decode would count as an ordinary rejection in attempt().
    if (!decoded.fitsStoredLimits() ||
        ReportTemplate::decode(decoded.encode(), ReportLimits::kMaxLibraryFileBytes) != decoded) {
        std::abort();
    }
    const auto grids = ReportAggregationEngine::aggregateAll(fuzzTags(), decoded);
    for (const ReportTable& table : decoded.tables) {
        // The result is used unchecked, so aggregateAll must return a grid for every table, even
        // one without rows.
        const ReportGrid& grid = grids.find(table.id()).value();
        if (grid.size() != table.rows.size()) {
            std::abort();
        }
    }
    if (!decoded.tables.empty()) {
        const ReportTable& first = decoded.tables.front();
        if (const auto slice = decoded.slicePayload(first.id(), ReportAxis::row, 0)) {
            // Pastes at the sheet's greatest index, where a new table is likeliest to cross the
            // edge. An empty result is an accepted refusal; only a returned template has to keep
            // the gaps and limits.
            const auto pasted = decoded.pastingSliceAsNewTable(*slice, 0, ReportLimits::kMaxSheetIndex);
            if (pasted && (!pasted->gapValid() || !pasted->fitsStoredLimits())) {
                std::abort();
            }
        }
    }
}

void checkSlice(const QByteArray& input) {
    const ReportSlicePayload decoded = ReportSlicePayload::decode(input);
    if (ReportSlicePayload::decode(decoded.encode()) != decoded) {
        std::abort();
    }
    ReportTemplate target = ReportTemplate::make(QStringLiteral("Target"));
    // Dereferenced without a test: a fresh template must accept its first table.
    target = *target.addingTable();
    target.tables.front().rows = {ReportDimension{ReportDimension::Kind::tagButton, QStringLiteral("Shot")}};
    target.tables.front().columns = {ReportDimension::total()};
    const QUuid tableId = target.tables.front().id();
    // Tries the slice three ways, into the one-by-one table, as a table of its own and as a single
    // cell; each may refuse by returning nothing.
    for (const auto& pasted :
         {target.pastingSlice(decoded, tableId, 0), target.pastingSliceAsNewTable(decoded, 3, 0),
          target.pastingCell(decoded, tableId, 0, 0)}) {
        if (pasted && !pasted->fitsStoredLimits()) {
            std::abort();
        }
    }
}

void checkDrag(const QByteArray& input) {
    const ReportDimensionDragPayload decoded = ReportDimensionDragPayload::decode(input);
    if (ReportDimensionDragPayload::decode(decoded.encode()) != decoded) {
        std::abort();
    }
}

// Each check gets its own try block, so bytes that one reader rejects still reach the next. Any
// other exception type escapes and ends the run as a finding.
template <typename Check>
void attempt(Check check, const QByteArray& input) {
    try {
        check(input);
    } catch (const JsonDecodeError&) {}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    attempt(checkTemplate, input);
    attempt(checkSlice, input);
    attempt(checkDrag, input);
    return 0;
}
