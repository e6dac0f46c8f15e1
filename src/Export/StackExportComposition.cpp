/*
 * Lays out a movie by moving a time cursor: each placed stretch starts at the cursor and pushes it
 * on by its own length, so stretches follow each other without gaps. The build first checks the
 * source of every clip, then places items in order, then settles the render size. The check and
 * the placing both divide clips with the same function and share one asset table, so placing finds
 * each file already loaded. That table leaves with the result, ready for whoever reads the
 * composition.
 */
#include "Export/StackExportComposition.h"

#include "Export/SourceMediaCapability.h"
#include "Export/StackExportError.h"
#include "Export/StopFrameVideo.h"
#include "Platform/FileOperations.h"
#include "Platform/Media/FFmpegSupport.h"
#include "Platform/Media/MediaAsset.h"
#include "Player/ContinuousVideoComposition.h"
#include "Stack/ClipNoteNumbering.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <map>

using Platform::MediaTime;
using Platform::MediaTimeRange;
using Platform::Media::AssetReader;
using Platform::Media::Composition;
using Platform::Media::CompositionSegment;
using Platform::Media::MediaAsset;
using Platform::Media::MediaLocation;

namespace StackExportComposition {
namespace {

// In seconds. Applied twice: when a clip is divided over files, and again after a piece is cut to
// the time range of its file's picture.
constexpr double kShortestClipStretchSeconds = 0.01;

QString clipFileName(const QUrl& url) {
    const QString name = QFileInfo(url.path()).fileName();
    return name.isEmpty() ? url.toString() : name;
}

// A source usable for reading: a local regular file that loads.
std::shared_ptr<MediaAsset> loadClipSource(const QUrl& url, AssetReader::AssetTable& assets) {
    // A null entry is a remembered failure, so a missing file used by ten clips is probed once.
    auto found = assets.find(url);
    if (found != assets.end())
        return found->second;
    std::shared_ptr<MediaAsset> asset;
    if (url.isLocalFile() && Platform::FileOperations::isRegularFile(url.toLocalFile())) {
        asset = MediaAsset::loadSync(MediaLocation::localFile(url));
        // Anything short of fully loaded is stored as null, which lets callers test the pointer
        // alone.
        if (asset && asset->status() != MediaAsset::Status::Loaded)
            asset.reset();
    }
    assets[url] = asset;
    return asset;
}

bool hasDecodableClipPicture(const MediaAsset& asset) {
    const auto video = asset.firstVideoTrack();
    return video && video->isDecodable;
}

// Ranges that only touch or do not meet give a zero length, never a negative one. Requesting 8 to
// 12 of a picture lasting from 0 to 10 gives start 8, length 2.
MediaTimeRange rangeIntersection(MediaTimeRange a, MediaTimeRange b) {
    const MediaTime start = Platform::Media::maxTime(a.start, b.start);
    const MediaTime end = Platform::Media::minTime(a.end(), b.end());
    if (!(start < end))
        return MediaTimeRange{start, MediaTime::zero()};
    return MediaTimeRange{start, Platform::Media::subtractTimes(end, start)};
}

bool longerThanShortestStretch(MediaTime duration) {
    return duration.isNumeric() && duration.seconds() > kShortestClipStretchSeconds;
}

// A null flag means the work cannot be cancelled.
void throwIfExportCancelled(const std::atomic<bool>* cancelled) {
    if (cancelled && cancelled->load())
        throw StackExportError(StackExportError::Case::exportCancelled);
}

QSize evenUprightPictureSize(const MediaAsset& asset) {
    const auto video = asset.firstVideoTrack();
    if (!video)
        return {};
    const QSize upright = video->uprightSize();
    // Rounded down to even numbers, as video with halved chroma needs: 1921 x 1081 becomes 1920 x
    // 1080. A side of one pixel becomes 0, which build() rejects as an empty size.
    return QSize(upright.width() - upright.width() % 2, upright.height() - upright.height() % 2);
}

// The running state of one build() call. It keeps a reference to the caller's items, so it must
// not outlive that call.
struct Builder {
    const std::vector<StackExportItem>& items;
    bool showsClipNotes;
    std::map<QUuid, qint64> numbers;
    Built built;
    MediaTime cursor = MediaTime::zero();
    // Set by the first stretch placed and left alone afterwards; it is the render size when no
    // shared canvas is made.
    std::optional<QSize> firstPictureSize;

    // Called once per stretch, with start on the movie's timeline. A clip divided over two files
    // therefore yields two adjoining spans with the same text and number.
    void recordNote(const StackExportItem& item, MediaTime start, MediaTime duration) {
        if (!showsClipNotes || !item.stackItem.note || !(duration > MediaTime::zero()))
            return;
        const QString text = item.stackItem.note->trimmed();
        if (text.isEmpty())
            return;
        ClipNote note;
        if (auto found = numbers.find(item.stackItem.id); found != numbers.end())
            note.number = found->second;
        note.rowName = item.rowName;
        note.text = text;
        built.noteSpans.push_back(NoteSpan{MediaTimeRange{start, duration}, note});
    }

    // The asset must have a video track, because it is dereferenced here unchecked; both callers
    // make sure of that beforehand.
    void place(const QUrl& url, const MediaAsset& asset, MediaTimeRange range, int audioTrackId,
               const StackExportItem& item) {
        CompositionSegment segment;
        segment.sourceUrl = url;
        segment.sourceRange = range;
        segment.destinationStart = cursor;
        segment.videoTrackId = asset.firstVideoTrack()->trackId;
        segment.audioTrackId = audioTrackId;
        built.composition.addSegment(segment);
        if (!firstPictureSize)
            firstPictureSize = evenUprightPictureSize(asset);
        // Must come before the cursor moves: with the cursor at 4 s and a stretch of 3 s, the note
        // covers 4 to 7 and the next stretch starts at 7.
        recordNote(item, cursor, range.duration);
        cursor = Platform::Media::addTimes(cursor, range.duration);
    }

    void placeClip(const StackExportItem& item, const StackClip& clip,
                   const std::vector<StackExportSource>& sources) {
        for (const ClipSegment& piece : clipSegments(sources, clip.videoURL, clip.trimStart, clip.trimEnd)) {
            // at() finds an entry for each piece because unusableSources loaded the same pieces,
            // and build() stopped if one was unusable.
            const std::shared_ptr<MediaAsset> asset = built.assets.at(piece.url);
            const auto video = asset->firstVideoTrack();
            // Both ends are converted before subtracting, so the range ends on the tick of
            // piece.end and not on a separately rounded length.
            const MediaTimeRange requested{
                MediaTime::fromSeconds(piece.start),
                Platform::Media::subtractTimes(MediaTime::fromSeconds(piece.end),
                                               MediaTime::fromSeconds(piece.start))};
            // A trim running past the picture is shortened here, so a clip can take less time in
            // the movie than its trim says.
            const MediaTimeRange stretch = rangeIntersection(requested, video->timeRange);
            if (!longerThanShortestStretch(stretch.duration))
                continue;
            const auto audio = exportableAudioTrack(*asset);
            place(piece.url, *asset, stretch, audio ? audio->trackId : CompositionSegment::kNoTrack, item);
        }
    }

    void placeStopFrame(const StackExportItem& item, const StackStopFrame& stopFrame,
                        const QString& stillFolder, const std::atomic<bool>* cancelled) {
        const MediaTime duration = MediaTime::fromSeconds(stopFrame.displayDuration);
        // A stop frame without a picture, or shown for no time, adds nothing.
        if (!item.compositedImage || !duration.isNumeric() || !(duration > MediaTime::zero()))
            return;
        // A fresh name per still keeps several stop frames apart in one folder, and also in the
        // asset table, which is keyed by URL.
        const QString path =
            QDir(stillFolder)
                .filePath(QStringLiteral("stopframe_") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                          QStringLiteral(".mp4"));
        StopFrameVideo::generate(*item.compositedImage, stopFrame.displayDuration, path, cancelled);
        const QUrl url = QUrl::fromLocalFile(path);
        // The written movie joins the same table as the clips' sources, so its file has to stay in
        // place until the composition has been read.
        const std::shared_ptr<MediaAsset> asset = loadClipSource(url, built.assets);
        if (!asset || !hasDecodableClipPicture(*asset))
            throw StackExportError(StackExportError::Case::stopFrameGenerationFailed);
        place(url, *asset, MediaTimeRange{MediaTime::zero(), duration}, CompositionSegment::kNoTrack, item);
    }
};

} // namespace

std::vector<ClipSegment> clipSegments(const std::vector<StackExportSource>& sources, const QUrl& url,
                                      double start, double end) {
    const std::vector<ClipSegment> fallback{ClipSegment{url, std::max(start, 0.0), end}};
    if (sources.size() < 2)
        return fallback;
    // Sources are matched by path alone, and the first match wins if a file is listed twice.
    const QString path = url.path();
    std::size_t found = sources.size();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].url.path() == path) {
            found = i;
            break;
        }
    }
    if (found == sources.size())
        return fallback;
    // Puts the files on one shared timeline. With durations 10 and 20 the offsets are 0 and 10, so
    // a clip from 8 to 13 of the first file becomes 8 to 10 of the first and 0 to 3 of the second.
    std::vector<double> offsets;
    double total = 0;
    for (const StackExportSource& source : sources) {
        offsets.push_back(total);
        total += source.duration;
    }
    const double globalStart = offsets[found] + start;
    const double globalEnd = offsets[found] + end;
    std::vector<ClipSegment> result;
    for (std::size_t j = 0; j < sources.size(); ++j) {
        const double s = std::max(offsets[j], globalStart);
        const double e = std::min(offsets[j] + sources[j].duration, globalEnd);
        // Files the clip does not reach give a negative difference and are dropped by the same
        // test.
        if (e - s > kShortestClipStretchSeconds)
            result.push_back(ClipSegment{sources[j].url, s - offsets[j], e - offsets[j]});
    }
    // A clip that is too short, or lies outside all files, still yields its single stretch, so
    // callers have something to check and to cut.
    return result.empty() ? fallback : result;
}

QStringList unusableSources(const std::vector<StackExportItem>& items,
                            const std::vector<StackExportSource>& sources, AssetReader::AssetTable& assets) {
    QStringList names;
    for (const StackExportItem& item : items) {
        const StackClip* clip = item.stackItem.content.asClip();
        if (!clip)
            continue;
        for (const ClipSegment& piece :
             clipSegments(sources, clip->videoURL, clip->trimStart, clip->trimEnd)) {
            const std::shared_ptr<MediaAsset> asset = loadClipSource(piece.url, assets);
            if (!asset || !hasDecodableClipPicture(*asset)) {
                const QString name = clipFileName(piece.url);
                if (!names.contains(name))
                    names << name;
            }
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

Built build(const std::vector<StackExportItem>& items, const std::vector<StackExportSource>& sources,
            bool showsClipNotes, const QString& stillFolder, const std::atomic<bool>* cancelled) {
    // The initialisers follow the order of Builder's members; reordering the members means
    // reordering them here.
    Builder builder{items, showsClipNotes, {}, {}, MediaTime::zero(), std::nullopt};
    std::vector<ClipNoteNumbering::Entry> entries;
    for (const StackExportItem& item : items)
        entries.push_back(ClipNoteNumbering::Entry{item.stackItem.id, item.stackItem.note});
    // Numbers are settled over the whole list before placing, so a clip that is later dropped does
    // not shift the others.
    builder.numbers = ClipNoteNumbering::numbers(entries);

    // Every source is checked before anything is written: a missing video is never exported as black.
    const QStringList unusable = unusableSources(items, sources, builder.built.assets);
    if (!unusable.isEmpty())
        throw StackExportError::sourceUnavailable(unusable);

    for (const StackExportItem& item : items) {
        throwIfExportCancelled(cancelled);
        if (const StackClip* clip = item.stackItem.content.asClip())
            builder.placeClip(item, *clip, sources);
        else if (const StackStopFrame* stopFrame = item.stackItem.content.asStopFrame())
            builder.placeStopFrame(item, *stopFrame, stillFolder, cancelled);
    }
    Built& built = builder.built;
    // Reached when each item was skipped, for example stop frames without a picture or clips cut
    // to nothing.
    if (built.composition.isEmpty() || !builder.firstPictureSize || builder.firstPictureSize->isEmpty())
        throw StackExportError(StackExportError::Case::compositionFailed);

    // Sources of several geometries share one canvas; otherwise the first picture's size, made even.
    AssetReader::AssetTable& assets = built.assets;
    // Refers to the table inside built, so it may be used only before built is moved out.
    const auto lookup =
        [&assets](const CompositionSegment& segment) -> std::optional<Platform::Media::MediaTrack> {
        const auto found = assets.find(segment.sourceUrl);
        if (found == assets.end() || !found->second)
            return std::nullopt;
        return found->second->firstVideoTrack();
    };
    if (auto canvas = ContinuousVideoComposition::make(built.composition, lookup))
        built.composition = std::move(*canvas);
    else
        built.composition.setRenderSize(*builder.firstPictureSize);
    // built is a reference into the builder, so without the move the whole result would be copied.
    return std::move(built);
}

} // namespace StackExportComposition
