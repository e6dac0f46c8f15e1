/*
 * Picks singular or plural wording by count; 0 reads "Copy 0 Tags to Row".
 */
#include "Track/TrackRowCopy.h"

namespace TrackRowCopy {

QString actionName(int count) {
    if (count == 1) {
        return QStringLiteral("Copy Tag to Row");
    }
    return QStringLiteral("Copy %1 Tags to Row").arg(count);
}

} // namespace TrackRowCopy
