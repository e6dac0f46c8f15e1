#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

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

// "Copy Tag to Row" for one copy, else "Copy <count> Tags to Row".
QString actionName(int count);

} // namespace TrackRowCopy
