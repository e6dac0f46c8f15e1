#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

struct VideoTag;

// Copying tags onto another timeline row.
namespace TrackRowCopy {

// One planned copy of a tag onto another row; the tag store inserts it as a new tag.
struct Recipe {
    QString title; // the target row's label
    double timestamp = 0;
    std::optional<double> duration;
    QUuid categoryId; // the target row's category
    QString notes;
    QUrl videoURL;
    QUuid sourceId; // the tag being copied

    friend bool operator==(const Recipe&, const Recipe&) = default;
};

// One recipe per tag not already on `rowLabel`, in the order of `tags`. Labels, source button and
// dates of the source are not carried over.
std::vector<Recipe> plan(const std::vector<VideoTag>& tags, const QString& rowLabel, const QUuid& categoryId);

// "Button: <rowLabel>" followed by the source's own note lines. Lines are split at line feeds and
// tag mode's " | " segments; generated "Button: ", "Lead: ", "Shortcut: " and "Color: " pieces and
// blank pieces are dropped, the rest is kept unchanged ("Timestamp: " too) in its order, segments of
// one line joined again with " | ".
QString notes(const QString& rowLabel, const VideoTag& source);

// "Copy Tag to Row" for one copy, else "Copy <count> Tags to Row".
QString actionName(int count);

} // namespace TrackRowCopy
