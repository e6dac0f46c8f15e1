#pragma once

#include "Shared/SourceGroup.h"
#include "Tagging/TagCategory.h"
#include "Tagging/TrackRow.h"
#include "Tagging/VideoTag.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

// Merges an incoming project's sources, timeline rows, categories, tags and named stacks into a
// base project without duplicates. Pure functions of their arguments: no state, no undo, no files.
// Names, labels, keys and paths are compared by canonical equivalence.
class ProjectMerge {
public:
    ProjectMerge() = delete;

    struct MergedTags {
        std::vector<VideoTag> tags;
        // Incoming tag id -> the fresh id it took because the base already used it for another
        // tag; hand it to mergedStacks() so incoming clips keep pointing at their tag.
        std::map<QUuid, QUuid> renewedIds;
    };

    // Base entries in order, then new sources; a known source only gains a positive duration it lacked.
    static SourceGroup mergedSourceGroup(const SourceGroup& base, const SourceGroup& incoming);
    // Base rows, then incoming rows of new labels; with template orders, rows take their order
    // numbers and sort by order, creation date and position.
    static std::vector<TrackRow> mergedTrackRows(const std::vector<TrackRow>& base,
                                                 const std::vector<TrackRow>& incoming,
                                                 const QHash<QString, int>& templateOrders);
    // Base categories, then incoming ones whose id and name the base lacks.
    static std::vector<TagCategory> mergedCategories(const std::vector<TagCategory>& base,
                                                     const std::vector<TagCategory>& incoming);
    // Base tags, then the incoming tags, moved to the base category of their category's id or name;
    // an incoming tag the base (or an earlier incoming tag) already holds, with the same video path,
    // title, category, start and duration, is left out.
    static MergedTags mergedTags(const std::vector<VideoTag>& base, const std::vector<VideoTag>& incoming,
                                 const std::vector<TagCategory>& baseCategories,
                                 const std::vector<TagCategory>& incomingCategories);
    // Stacks by name: new names are added, shared names fold the incoming rows and items into the
    // base stack; with a template order every stack's rows follow it. An incoming stack that does
    // not decode, or refers to a non-file video or an unusable still name, is not taken.
    static std::map<QString, QByteArray> mergedStacks(const std::map<QString, QByteArray>& base,
                                                      const std::map<QString, QByteArray>& incoming,
                                                      const QStringList& templateOrder,
                                                      const std::map<QUuid, QUuid>& renewedTagIds = {});

private:
    static std::optional<QByteArray> foldStack(const QByteArray& base, const QByteArray& incoming);
    static std::optional<QByteArray> ordered(const QByteArray& bytes, const QStringList& templateOrder);
};
