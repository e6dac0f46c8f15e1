/*
 * Works out what copying tags onto another row would create, without touching the tag store. The
 * plan turns each tag into a recipe carrying the new label, the old times and video, and notes
 * rewritten for the new row. TagManager::insertCopies later gives such recipes fresh ids and
 * stores them.
 */
#include "Tagging/TrackRowCopy.h"

#include "Tagging/VideoTag.h"

#include <QStringList>

namespace TrackRowCopy {

namespace {

// Spaces and tabs only: a line break is not part of the set.
QStringView trimmedOfBlanks(QStringView text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && (text[first] == u' ' || text[first] == u'\t')) {
        ++first;
    }
    while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t')) {
        --last;
    }
    return text.mid(first, last - first);
}

// Blank pieces count as dropped too. The prefixes are matched with case, after leading blanks are
// removed.
bool isDropped(QStringView piece) {
    static const QStringList prefixes{QStringLiteral("Button: "), QStringLiteral("Lead: "),
                                      QStringLiteral("Shortcut: "), QStringLiteral("Color: ")};
    const QStringView trimmed = trimmedOfBlanks(piece);
    if (trimmed.isEmpty()) {
        return true;
    }
    for (const QString& prefix : prefixes) {
        if (trimmed.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Recipes keep the order of the tags, and the result is empty when every tag is already on the
// row.
std::vector<Recipe> plan(const std::vector<VideoTag>& tags, const QString& rowLabel,
                         const QUuid& categoryId) {
    std::vector<Recipe> recipes;
    for (const VideoTag& tag : tags) {
        if (tag.title == rowLabel) {
            continue; // already on that row
        }
        recipes.push_back(Recipe{rowLabel, tag.timestamp, tag.duration, categoryId, notes(rowLabel, tag),
                                 tag.videoURL, tag.id});
    }
    return recipes;
}

// Starts with a new button line and filters the old notes behind it. For row B, a line made of
// "Button: A", the separator and "good run" becomes "Button: B" followed by a line "good run".
QString notes(const QString& rowLabel, const VideoTag& source) {
    QStringList lines{QStringLiteral("Button: ") + rowLabel};
    const QString& separator = VideoTag::noteSeparator();
    for (const QString& line : source.notes.split(u'\n')) {
        const QStringList segments = line.split(separator);
        // A line without a separator is kept whole, with its own spacing.
        if (segments.size() == 1) {
            if (!isDropped(line)) {
                lines << line;
            }
            continue;
        }
        QStringList kept;
        for (const QString& segment : segments) {
            if (!isDropped(segment)) {
                kept << segment;
            }
        }
        // A line that lost all its segments disappears instead of leaving an empty one.
        if (!kept.isEmpty()) {
            lines << kept.join(separator);
        }
    }
    return lines.join(u'\n');
}

QString actionName(int count) {
    if (count == 1) {
        return QStringLiteral("Copy Tag to Row");
    }
    return QStringLiteral("Copy %1 Tags to Row").arg(count);
}

} // namespace TrackRowCopy
