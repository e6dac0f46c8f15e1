#pragma once

#include "Export/StackExportItem.h"
#include "Platform/Media/AssetReader.h"
#include "Platform/Media/Composition.h"
#include "Stack/ClipNote.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

// Lays the items of one stack movie end to end in one composition: clips as stretches of their
// source files (cut where a clip of a multi-video project runs over the end of its file), stop
// frames as short movies of their stills, and each item's note as a span over its stretches.
namespace StackExportComposition {

// A stretch of one file, in seconds on that file.
struct ClipSegment {
    QUrl url;
    double start = 0;
    double end = 0;
    friend bool operator==(const ClipSegment&, const ClipSegment&) = default;
};

// A clip note burnt in over a stretch of the composition's timeline.
struct NoteSpan {
    Platform::MediaTimeRange range;
    ClipNote note;
};

struct Built {
    Platform::Media::Composition composition; // with its even render size
    Platform::Media::AssetReader::AssetTable assets;
    std::vector<NoteSpan> noteSpans;
};

// The stretches of `url` from `start` to `end` over the project's sources: a clip running over the
// end of its file continues in the next one, a negative start reaches back into the one before,
// and stretches of 0.01 s or less are dropped. With fewer than two sources, or a file that is not
// one of them, the single stretch (url, max(start, 0), end). Never empty.
std::vector<ClipSegment> clipSegments(const std::vector<StackExportSource>& sources, const QUrl& url,
                                      double start, double end);

// The file names (each once, sorted) of the clips' sources that cannot be used: missing, not a
// regular local file, or without a decodable picture. Loads each source once into `assets`.
QStringList unusableSources(const std::vector<StackExportItem>& items,
                            const std::vector<StackExportSource>& sources,
                            Platform::Media::AssetReader::AssetTable& assets);

// Builds the composition. Blocking (sources are probed, stop-frame movies written into
// `stillFolder`); never on the main thread. Throws StackExportError: sourceUnavailable before
// anything is written, stopFrameGenerationFailed, compositionFailed when nothing has a picture,
// exportCancelled.
Built build(const std::vector<StackExportItem>& items, const std::vector<StackExportSource>& sources,
            bool showsClipNotes, const QString& stillFolder, const std::atomic<bool>* cancelled);

} // namespace StackExportComposition
