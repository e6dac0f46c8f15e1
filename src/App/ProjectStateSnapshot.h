#pragma once

#include "Shared/SourceGroup.h"
#include "Tagging/TagCategory.h"
#include "Tagging/TrackRow.h"
#include "Tagging/VideoTag.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

// A value copy of what a whole-project edit changes: the sources, the timeline rows, the tags and
// categories, every named stack (each in its own JSON form) and the stack shown. The video, its
// bookmarks, embedded copies, reports, templates and the player's position are not part of it.
struct ProjectStateSnapshot {
    SourceGroup sourceGroup;
    std::vector<TrackRow> trackRows;
    std::vector<VideoTag> tags;
    std::vector<TagCategory> categories;
    std::map<QString, QByteArray> stacks;
    QString currentStackName;
};
