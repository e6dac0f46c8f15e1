#include "Track/TrackStackTransfer.h"

#include "Platform/Pasteboard.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace TrackStackTransfer {

namespace {

// 8-4-4-4-12 hexadecimal digits, no braces.
std::optional<QUuid> canonicalUuid(const QString& text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const QChar c = text[i];
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphen ? c != u'-' : !hex) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

} // namespace

const QString& pasteboardType() {
    static const QString type = QStringLiteral("com.zentu.track-stack-transfer");
    return type;
}

ResolvedSelection resolveSelection(const std::vector<VideoTag>& selectedTags,
                                   const std::optional<VideoTag>& fallbackTag,
                                   const QStringList& trackRowOrder,
                                   const std::function<double(const VideoTag&)>& globalTime) {
    std::vector<VideoTag> candidates = selectedTags;
    if (candidates.empty() && fallbackTag) {
        candidates.push_back(*fallbackTag);
    }
    std::erase_if(candidates, [](const VideoTag& tag) { return !(tag.duration && *tag.duration > 0); });

    QHash<QString, qint64> rowIndex;
    for (qsizetype i = trackRowOrder.size() - 1; i >= 0; --i) {
        rowIndex.insert(trackRowOrder[i], i); // backwards: a repeated label keeps its first position
    }
    constexpr qint64 kUnlisted = std::numeric_limits<qint64>::max();
    struct Key {
        qint64 row;
        double time;
        size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        const VideoTag& tag = candidates[i];
        keys.push_back(
            {rowIndex.value(tag.title, kUnlisted), globalTime ? globalTime(tag) : tag.timestamp, i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.row != b.row ? a.row < b.row : a.time < b.time;
    });
    ResolvedSelection result;
    result.trackRowOrder = trackRowOrder;
    result.tags.reserve(keys.size());
    for (const Key& key : keys) {
        result.tags.push_back(candidates[key.index]);
    }
    return result;
}

DragPayload makeDragPayload(const ResolvedSelection& selection) {
    DragPayload payload;
    payload.trackRowOrder = selection.trackRowOrder;
    payload.tagIDs.reserve(selection.tags.size());
    for (const VideoTag& tag : selection.tags) {
        payload.tagIDs.push_back(tag.id);
    }
    return payload;
}

QByteArray encode(const DragPayload& payload) {
    QJsonArray ids;
    for (const QUuid& id : payload.tagIDs) {
        ids.append(id.toString(QUuid::WithoutBraces).toUpper());
    }
    QJsonObject object;
    object.insert(QStringLiteral("tagIDs"), ids);
    object.insert(QStringLiteral("trackRowOrder"), QJsonArray::fromStringList(payload.trackRowOrder));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<DragPayload> decode(const QByteArray& json) {
    if (json.size() > Platform::Pasteboard::kPrivateDataLimit) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue ids = object.value(QStringLiteral("tagIDs"));
    const QJsonValue rows = object.value(QStringLiteral("trackRowOrder"));
    if (!ids.isArray() || !rows.isArray()) {
        return std::nullopt;
    }
    DragPayload payload;
    for (const QJsonValue& id : ids.toArray()) {
        const std::optional<QUuid> uuid = id.isString() ? canonicalUuid(id.toString()) : std::nullopt;
        if (!uuid) {
            return std::nullopt;
        }
        payload.tagIDs.push_back(*uuid);
    }
    for (const QJsonValue& row : rows.toArray()) {
        if (!row.isString()) {
            return std::nullopt;
        }
        payload.trackRowOrder << row.toString();
    }
    return payload;
}

std::optional<DragPayload> decodeDragPayload(const QMimeData* mimeData) {
    const std::optional<QByteArray> bytes = Platform::Pasteboard::data(mimeData, pasteboardType());
    return bytes ? decode(*bytes) : std::nullopt;
}

std::vector<VideoTag> tagsOfPayload(const DragPayload& payload, const std::vector<VideoTag>& windowTags) {
    QHash<QUuid, size_t> byId;
    for (size_t i = 0; i < windowTags.size(); ++i) {
        if (!byId.contains(windowTags[i].id)) {
            byId.insert(windowTags[i].id, i);
        }
    }
    std::vector<VideoTag> found;
    for (const QUuid& id : payload.tagIDs) {
        if (const auto it = byId.constFind(id); it != byId.cend()) {
            found.push_back(windowTags[it.value()]);
        }
    }
    return found;
}

} // namespace TrackStackTransfer
