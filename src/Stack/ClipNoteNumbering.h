#pragma once

#include <QString>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

// Numbers the notes of a stack in playback order (rows in order, items in row order): 1, 2, 3 ...
// for every item whose note is not blank. Shared by the note band, the note editor and movie export.
class ClipNoteNumbering {
public:
    ClipNoteNumbering() = delete;

    struct Entry {
        QUuid id;
        std::optional<QString> note;
    };

    // Item id -> number. Blank or absent notes get none and use none up; an id listed twice keeps
    // the later number.
    static std::map<QUuid, qint64> numbers(const std::vector<Entry>& inPlaybackOrder);
};
