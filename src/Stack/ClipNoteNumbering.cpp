#include "Stack/ClipNoteNumbering.h"

std::map<QUuid, qint64> ClipNoteNumbering::numbers(const std::vector<Entry>& inPlaybackOrder) {
    std::map<QUuid, qint64> result;
    qint64 counter = 1;
    for (const Entry& entry : inPlaybackOrder) {
        if (!entry.note || entry.note->trimmed().isEmpty()) {
            continue;
        }
        result[entry.id] = counter++;
    }
    return result;
}
