#pragma once

#include "Stack/StackTypes.h"
#include "Tagging/TagCategory.h"
#include "Tagging/TrackRow.h"
#include "Tagging/VideoTag.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

// A stack rebuilt against the one movie its clips were rendered into: where each clip landed, one
// tag category per stack row with clips, one tag per clip, the stack's clips and stop frames pointing
// at the movie, and the timeline rows. Pure functions of their arguments; any thread.
namespace StackBundleRemap {

// One clip item of the stack.
struct ClipDescriptor {
    int rowIndex = 0;
    int itemIndex = 0; // stop frames count in this index
    QUuid itemId;
    QUuid rowId;
    QString rowName;
    std::optional<QUuid> sourceCategoryId;
    QUuid sourceTagId;
    QUrl videoURL;
    double trimStart = 0;
    double trimEnd = 0;
    std::optional<QString> note;
    std::vector<AssignedTagLabel> appliedLabels;
};

// Where one clip landed in the movie and how long it runs there (less than its trim when its
// source's picture is shorter; 0 when it added nothing).
struct Placement {
    double start = 0;
    double duration = 0;
};

struct Categories {
    std::vector<TagCategory> categories;
    std::map<QUuid, QUuid> categoryIdByRowId;
};

struct Tags {
    std::vector<VideoTag> tags;
    std::map<QUuid, QUuid> tagIdByItemId;
};

// Rows in order, items in order: one record per clip item.
std::vector<ClipDescriptor> collectClips(const Stack& stack);

// The colour of a row's category: the store's category of the row's source category id, else the
// first of its name, else the system grey.
Categories buildCategoriesAndMapping(const std::vector<ClipDescriptor>& clips,
                                     const std::vector<TagCategory>& storeCategories);

// A tag per clip over its stretch of the movie, notes "Button: " + row name (and " | " + the clip's
// note), dated `rowIndex` seconds after 1970-01-01 UTC.
Tags buildTrackTags(const std::vector<ClipDescriptor>& clips, const std::vector<Placement>& placements,
                    const std::map<QUuid, QUuid>& categoryIdByRowId, const QUrl& newVideoURL);

// The stack's clips and stop frames on the movie; everything else of the stack, its rows and items
// kept.
Stack remapStack(const Stack& stack, const std::vector<ClipDescriptor>& clips,
                 const std::vector<Placement>& placements, const QUrl& newVideoURL,
                 const std::map<QUuid, QUuid>& tagIdByItemId);

// A stop frame's time in the movie: where the next clip of its row starts, else where the previous
// one ends, else 0.
double captureTimeForStopFrame(const Stack& stack, int itemIndex, int rowIndex,
                               const std::vector<ClipDescriptor>& clips,
                               const std::vector<Placement>& placements);

// One row per stack row with clips, ordered by the row's index among all rows.
std::vector<TrackRow> buildTrackRows(const Stack& stack, const Categories& categories, const QDateTime& now);

} // namespace StackBundleRemap
