#include "Stack/StackClipNumbering.h"

#include <optional>

std::map<QUuid, qint64> StackClipNumbering::numbers(const std::vector<StackItem>& itemsInRowOrder) {
    std::map<QUuid, qint64> result;
    qint64 counter = 0;
    std::optional<QUuid> lastSourceTagId;
    for (const StackItem& item : itemsInRowOrder) {
        const StackClip* clip = item.content.asClip();
        if (!clip) {
            continue;
        }
        if (lastSourceTagId != clip->sourceTagId) {
            ++counter;
        }
        result[item.id] = counter;
        lastSourceTagId = clip->sourceTagId;
    }
    return result;
}
