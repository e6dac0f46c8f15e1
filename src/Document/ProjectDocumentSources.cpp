// The project's video sources: their bookmarks, how each is found again, which are missing, how a
// missing one is pointed at a new file, the packaged copies in "media", and the one rule that
// moves every model reference from an old video URL to a new one.
#include "Document/ProjectDocument.h"

#include "Platform/FileBookmark.h"
#include "Platform/FileOperations.h"
#include "Platform/SafePath.h"
#include "Shared/ProjectPackageSupport.h"
#include "Shared/StableTextHash.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackTypes.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <utility>

using namespace ProjectPackageSupport;

namespace {

// Passed as the size limit when packaged media is looked up, so a large video is not turned down
// for its length.
constexpr qint64 kAnySize = std::numeric_limits<qint64>::max();
// Matched as plain text anywhere in a path. The slash means a folder with that ending must have
// something below it, and the match is case-sensitive.
const QString kInsideSomePackage = QStringLiteral(".zentu/");

// Decoding fully lets two spellings of one path compare equal: "a%20b.mp4" and "a b.mp4" both
// become "a b.mp4".
QString urlPath(const QUrl& url) {
    return url.path(QUrl::FullyDecoded);
}

} // namespace

// The same text hash names a source's own folder under media in embeddedMediaURL, so changing it
// would orphan both the bookmark files and those folders.
QString ProjectDocument::bookmarkFilename(const QString& key) {
    return stableTextHashText(key) + QStringLiteral(".bookmark");
}

// An empty result means no bookmark could be made. Callers must handle it, and the ones below then
// simply store nothing new.
std::optional<QByteArray> ProjectDocument::makeSourceBookmark(const QUrl& url) const {
    // There is no security scope on this platform: the one plain attempt stands for both.
    return Platform::FileBookmark::create(pathOf(url));
}

// Gives a URL only while a regular file stands at the resolved path. A stale bookmark therefore
// yields nothing, and resolvedURL can go on to its next way of finding the video.
std::optional<QUrl> ProjectDocument::resolveSourceBookmark(const QByteArray& bookmark) const {
    const std::optional<Platform::FileBookmark::Resolution> resolution =
        Platform::FileBookmark::resolve(bookmark);
    if (!resolution) {
        return std::nullopt;
    }
    const QString& path = resolution->path;
    const bool exists = Platform::FileOperations::isRegularFile(path);
    if (path.contains(kInsideSomePackage)) {
        // A bookmark that followed its file into another project's package is refused.
        const std::optional<QString> package = packagePath();
        if (package && hasPathPrefix(path, *package) && exists) {
            return QUrl::fromLocalFile(path);
        }
        return std::nullopt;
    }
    return exists ? std::optional<QUrl>(QUrl::fromLocalFile(path)) : std::nullopt;
}

// A bookmark already held under a key wins over the imported one, because try_emplace leaves
// existing entries alone.
void ProjectDocument::importSourceBookmarks(const std::map<QString, QByteArray>& bookmarks) {
    for (const auto& [key, bookmark] : bookmarks) {
        videoBookmarks.try_emplace(key, bookmark);
    }
}

// Tries three places in order: the bookmark, the path named by the key, then the packaged copy.
// The bookmark comes first because it can follow a file that was moved: for a video taken from
// /a/x.mp4 to /b/x.mp4 it may still lead to /b/x.mp4. The key of the returned URL can thus differ
// from sourceKey.
std::optional<QUrl> ProjectDocument::resolvedURL(const QString& sourceKey) const {
    if (const auto bookmark = videoBookmarks.find(sourceKey); bookmark != videoBookmarks.end()) {
        if (std::optional<QUrl> resolved = resolveSourceBookmark(bookmark->second)) {
            return resolved;
        }
    }
    if (const std::optional<QUrl> url = urlOfKey(sourceKey); url && fileExists(*url)) {
        return url;
    }
    return embeddedMediaURL(sourceKey);
}

std::optional<QUrl> ProjectDocument::resolvedSourceFile(const QString& key) const {
    std::optional<QUrl> url = resolvedURL(key);
    if (url && !fileExists(*url)) {
        return std::nullopt;
    }
    return url;
}

// Collects candidate keys from the source group, the single video and the stacks, then keeps those
// that resolvedURL cannot find. The set drops duplicates while the vector keeps first-seen order,
// so a source used in several places is reported once.
std::vector<QString> ProjectDocument::missingSourceKeys() const {
    std::vector<QString> candidates;
    std::set<QString> seen;
    const auto consider = [&](const QString& key) {
        if (seen.insert(key).second) {
            candidates.push_back(key);
        }
    };
    for (const SourceGroup::Entry& entry : sourceGroup.entries) {
        consider(entry.sourceKey);
    }
    if (sourceGroup.entries.empty()) {
        // A project of one video keeps no source group. Its one video goes by several names (the
        // file its tags were made on, the project's copy of it, its bookmark); it is missing only
        // when none of them resolves, and then it is asked for once, by the name its tags use.
        std::vector<QString> names;
        // The order of gathering matters: names.front() is what gets reported, so tag videos must
        // come before videoURL and the bookmark keys.
        for (const VideoTag& tag : tagsData.tags) {
            if (tag.videoURL.isLocalFile()) {
                names.push_back(keyOf(tag.videoURL));
            }
        }
        if (videoURL) {
            names.push_back(keyOf(*videoURL));
        }
        for (const auto& [key, bookmark] : videoBookmarks) {
            names.push_back(key);
        }
        const bool found = std::any_of(names.begin(), names.end(),
                                       [this](const QString& key) { return resolvedURL(key).has_value(); });
        // A project with no names at all has nothing to ask for. If tags point at /a/x.mp4 and
        // videoURL at a packaged copy, and neither resolves, only /a/x.mp4 is added here.
        if (!names.empty() && !found) {
            consider(names.front());
        }
    }
    // Stack videos are checked in projects of one video too, so they can add further keys. A stack
    // that does not decode contributes none.
    for (const auto& [name, data] : stacksData) {
        const std::optional<Stack> stack = Stack::decodeOrNone(data);
        if (!stack) {
            continue;
        }
        for (const StackRow& row : stack->rows) {
            for (const StackItem& item : row.items) {
                consider(keyOf(item.content.videoURL()));
            }
        }
    }
    std::vector<QString> missing;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(missing),
                 [this](const QString& key) { return !resolvedURL(key); });
    return missing;
}

// Points the models, the frame cache and the bookmarks at newURL, then returns the old and new
// pair. A key that gives no URL returns nothing and leaves the document untouched.
std::optional<ProjectDocument::SourceRemap> ProjectDocument::relocateSource(const QString& key,
                                                                            const QUrl& newURL) {
    const std::optional<QUrl> old = urlOfKey(key);
    if (!old) {
        return std::nullopt;
    }
    remapSourceURLInModels(*old, newURL);
    migrateFrameCache(*old, newURL);
    const QString newKey = keyOf(newURL);
    if (const std::optional<QByteArray> bookmark = makeSourceBookmark(newURL)) {
        videoBookmarks[newKey] = *bookmark;
    }
    // When the new file has the same key, erasing would throw away the bookmark stored just above.
    // Otherwise the old entry goes even if no new bookmark could be made, and lookups then start
    // from the path.
    if (newKey != key) {
        videoBookmarks.erase(key);
    }
    notifyDataChanged();
    return SourceRemap{*old, newURL};
}

void ProjectDocument::registerVideoSource(const QUrl& url, bool moveOnEmbed) {
    const QString key = keyOf(url);
    // Recorded before the early return below, so registering a known source again can still grant
    // the move. Passing false does not withdraw a grant given earlier.
    if (moveOnEmbed) {
        moveEligibleSourceKeys.insert(key);
    }
    // A known source keeps its bookmark and raises no change notice. If making the bookmark failed
    // last time, the key is still absent and this call tries again.
    if (videoBookmarks.count(key) > 0) {
        return;
    }
    if (const std::optional<QByteArray> bookmark = makeSourceBookmark(url)) {
        videoBookmarks[key] = *bookmark;
    }
    notifyDataChanged();
}

void ProjectDocument::releaseVideosHeldForMove() {
    if (!m_videosHeldForMove) {
        return;
    }
    m_videosHeldForMove = false;
    // The flag is cleared and the callback taken out of its member before it runs, so it fires
    // once per hold. A callback that calls back in here returns at once, and one that sets a new
    // callback does not have it overwritten.
    if (const std::function<void()> told = std::exchange(onVideosReleased, nullptr)) {
        told();
    }
}

// Leaves a group that has entries alone. An unknown duration is stored as 0. A group of one still
// goes through adoptSingleSourceMedia after a save.
void ProjectDocument::seedSourceGroupIfNeeded(const QUrl& activeURL) {
    if (sourceGroup.entries.empty()) {
        sourceGroup.append(keyOf(activeURL), videoDurationSeconds.value_or(0));
    }
}

std::optional<QUrl> ProjectDocument::embeddedMediaURL(const QString& sourceKey) const {
    const std::optional<QString> package = packagePath();
    if (!package) {
        return std::nullopt;
    }
    const std::optional<QUrl> url = urlOfKey(sourceKey);
    if (!url) {
        return std::nullopt;
    }
    const QString name = lastPathComponent(*url);
    if (name.isEmpty()) {
        return std::nullopt;
    }
    std::vector<QString> candidates;
    if (const auto recorded = embeddedSources.find(sourceKey); recorded != embeddedSources.end()) {
        candidates.push_back(recorded->second);
    }
    // Sources /a/clip.mp4 and /b/clip.mp4 share a name but not a key, so the folder named by the
    // key's hash tells them apart. The bare name in media could belong to either, so it is tried
    // last.
    candidates.push_back(kMediaFolder + u'/' + stableTextHashText(sourceKey) + u'/' + name);
    candidates.push_back(kMediaFolder + u'/' + name);
    for (const QString& relative : candidates) {
        // Stored paths come from the package: they must stay inside it, through no link.
        if (const auto path = Platform::SafePath::existingRegularFileInside(*package, relative, kAnySize)) {
            return QUrl::fromLocalFile(*path);
        }
    }
    return std::nullopt;
}

// Moves model references from the recorded sources to their packaged copies and rekeys
// embeddedSources to match. Returns the first copy found in path order, or nothing when none was
// found.
std::optional<QUrl> ProjectDocument::applyEmbeddedSourceRemap() {
    const std::optional<QString> package = packagePath();
    if (embeddedSources.empty() || !package) {
        return std::nullopt;
    }
    std::vector<std::pair<QString, QString>> entries(embeddedSources.begin(), embeddedSources.end());
    // Sorting by the bytes of the relative path fixes which copy is returned, whatever the keys
    // are: "media/B.mp4" comes before "media/a.mp4".
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.toUtf8() < b.second.toUtf8(); });
    std::map<QString, QString> table;
    std::optional<QUrl> result;
    for (const auto& [key, relative] : entries) {
        const std::optional<QString> media =
            Platform::SafePath::existingRegularFileInside(*package, relative, kAnySize);
        const std::optional<QUrl> old = urlOfKey(key);
        if (!media || !old) {
            // An entry whose copy or URL cannot be found keeps its old key, so the record survives
            // and embeddedMediaURL can still try it.
            table[key] = relative;
            continue;
        }
        const QUrl mediaURL = QUrl::fromLocalFile(*media);
        remapSourceURLInModels(*old, mediaURL);
        if (const std::optional<QByteArray> bookmark = makeSourceBookmark(mediaURL)) {
            videoBookmarks[keyOf(mediaURL)] = *bookmark;
        }
        table[keyOf(mediaURL)] = relative;
        if (!result) {
            result = mediaURL;
        }
    }
    embeddedSources = std::move(table);
    return result;
}

// Changes tags, videoURL, stored stacks and the source group together. It does not erase the old
// key's bookmark; relocateSource does that itself.
void ProjectDocument::remapSourceURLInModels(const QUrl& old, const QUrl& replacement) {
    const QString oldPath = urlPath(old);
    const QString newPath = urlPath(replacement);
    const QString oldName = lastPathComponent(old);
    // With old /a/x.mp4 and new /b/x.mp4, a reference to /c/x.mp4 follows only if no file exists
    // there; if one does, it counts as a different video and stays. The answer can therefore
    // depend on the disk at the time of the call.
    const auto shouldRemap = [&](const QUrl& url) {
        const QString path = urlPath(url);
        if (path == oldPath) {
            return true;
        }
        if (path == newPath) {
            return false;
        }
        // A reference to a missing file of the same name is taken to mean the same video.
        return lastPathComponent(url) == oldName && !fileExists(url);
    };

    for (VideoTag& tag : tagsData.tags) {
        if (shouldRemap(tag.videoURL)) {
            tag.videoURL = replacement;
        }
    }
    // Dropped even when no tag matched, so code running after a remap must cope with trackRows
    // being empty.
    tagsData.trackRows.reset();

    if (videoURL && shouldRemap(*videoURL)) {
        videoURL = replacement;
        if (const std::optional<QByteArray> bookmark = makeSourceBookmark(replacement)) {
            videoBookmarks[keyOf(replacement)] = *bookmark;
        }
    }

    remapStoredStackVideos(shouldRemap, replacement);

    // The group entry is found by its exact key alone; the same-name rule above does not apply to
    // it.
    if (const std::optional<size_t> index = sourceGroup.index(keyOf(old))) {
        sourceGroup.entries[*index].sourceKey = keyOf(replacement);
    }
}

// Stacks are held encoded, so each is decoded, edited and written back. One that does not decode
// keeps its bytes as they are.
void ProjectDocument::remapStoredStackVideos(const std::function<bool(const QUrl&)>& shouldRemap,
                                             const QUrl& replacement) {
    for (auto& [name, data] : stacksData) {
        std::optional<Stack> stack = Stack::decodeOrNone(data);
        if (!stack) {
            continue;
        }
        bool changed = false;
        for (StackRow& row : stack->rows) {
            for (StackItem& item : row.items) {
                if (shouldRemap(item.content.videoURL())) {
                    item.content.setVideoURL(replacement);
                    changed = true;
                }
            }
        }
        // Encoding only changed stacks leaves the stored bytes of the others alone. If encode
        // throws, the assignment never happens and the previous data, with its old video, remains.
        if (changed) {
            try {
                data = stack->encode();
            } catch (const ZentuError&) {}
        }
    }
}

// Copies captured frames to the folder belonging to the new URL and leaves the old folder in
// place.
void ProjectDocument::migrateFrameCache(const QUrl& from, const QUrl& to) {
    const QString oldFolder = FrameCaptureUtility::framesDirectory(from);
    const QString newFolder = FrameCaptureUtility::framesDirectory(to);
    if (QDir::cleanPath(oldFolder) == QDir::cleanPath(newFolder)) {
        return;
    }
    const QDir folder(oldFolder);
    if (!folder.exists()) {
        return;
    }
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        const QString target = newFolder + u'/' + entry.fileName();
        // A frame already present under the new video is kept rather than replaced by the old one.
        if (Platform::FileOperations::exists(target)) {
            continue;
        }
        // A frame that fails to copy is skipped and the loop goes on, so one bad file does not
        // stop the relocation.
        try {
            Platform::FileOperations::streamCopy(entry.absoluteFilePath(), target);
        } catch (const Platform::DocumentError&) {}
    }
}
