#pragma once

#include "Shared/SourceGroup.h"
#include "Tagging/TagCategory.h"
#include "Tagging/TagExportData.h"
#include "Tagging/TagListReadControl.h"
#include "Tagging/VideoTag.h"

#include <QHash>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

// What an import of tag data adds to a tag store, worked out against what the store holds, before
// the store changes: the categories it adds, the tags it adds (fresh ids, times rounded to 1/600 s,
// moved by the offset on the global timeline, fitted into it and placed on their source), and how
// many were fitted or left out. TagManager::commitImport() then adds them in one step.
//
// Working it out is the long part of a large import (a million tags take seconds): make() touches
// nothing but its arguments, so it runs on a worker thread against a copy of the store's lists.
struct TagImportPlan {
    std::vector<TagCategory> addedCategories;
    std::vector<VideoTag> inserted;
    // Tags moved or shortened to fit the timeline.
    int adjusted = 0;
    // Tags not added, by reason: the store already held them; an earlier tag of the same import is
    // that very tag, as the file gives it (a list that repeats a tag) or once fitted to the timeline
    // (two tags past the end both moved to it); their times are not numbers.
    int alreadyHeld = 0;
    int repeated = 0;
    int fittedOntoAnother = 0;
    int notANumber = 0;

    int leftOut() const { return alreadyHeld + repeated + fittedOntoAnother + notANumber; }

    // `heldCategories` and `heldTags` are the store's lists (or a copy of them).
    // Categories merge by name; a new name whose id is taken gets a fresh id. An imported tag is left
    // out when the store, or the import before it, holds that very tag: same video path, title,
    // category and start and duration to within half a tick of 1/600 s. A tag of a source whose
    // length is not known keeps that source and its own time (plus `offset`). `control` (may be
    // null) gets progress and may cancel (TagListReadControl::cancelledError()).
    static TagImportPlan make(const TagExportData& data, const QUrl& targetVideoURL, double offset,
                              const std::optional<SourceGroup>& sourceGroup,
                              const std::vector<TagCategory>& heldCategories,
                              const std::vector<VideoTag>& heldTags, TagListReadControl* control = nullptr);
};
