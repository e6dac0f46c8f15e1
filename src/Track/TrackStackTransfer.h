#pragma once

#include "Tagging/VideoTag.h"

#include <QByteArray>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QMimeData;

// Moving timeline tags into a stack: which tags go, in which order (the clips' order), and the
// private drag payload that carries them to the stack pane. Pure functions, main thread.
namespace TrackStackTransfer {

// The private pasteboard type of the payload; used for nothing else.
const QString& pasteboardType();

struct DragPayload {
    std::vector<QUuid> tagIDs;
    QStringList trackRowOrder; // row labels, top to bottom

    friend bool operator==(const DragPayload&, const DragPayload&) = default;
};

struct ResolvedSelection {
    std::vector<VideoTag> tags;
    QStringList trackRowOrder;
};

// The selected tags (else the fallback alone) that are stretches, ordered by row position in
// `trackRowOrder` (unlisted rows last) and by global time within a row; ties keep their order.
ResolvedSelection resolveSelection(const std::vector<VideoTag>& selectedTags,
                                   const std::optional<VideoTag>& fallbackTag,
                                   const QStringList& trackRowOrder,
                                   const std::function<double(const VideoTag&)>& globalTime);

DragPayload makeDragPayload(const ResolvedSelection& selection);

// Compact JSON: {"tagIDs": [upper-case UUID texts], "trackRowOrder": [labels]}.
QByteArray encode(const DragPayload& payload);
// Nothing when the bytes exceed the pasteboard's private-data limit, are not such an object, or
// an id is not a canonical 36-character UUID text (either letter case).
std::optional<DragPayload> decode(const QByteArray& json);
// The payload under pasteboardType(), or nothing (silently).
std::optional<DragPayload> decodeDragPayload(const QMimeData* mimeData);

// The payload's tags among `windowTags` (the receiving window's own), in payload order; ids that
// match none are skipped.
std::vector<VideoTag> tagsOfPayload(const DragPayload& payload, const std::vector<VideoTag>& windowTags);

} // namespace TrackStackTransfer
