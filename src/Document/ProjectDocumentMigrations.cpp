// Repairs of projects written by earlier versions, run while a project is opened: timeline rows
// rebuilt from tags, and references to a single embedded video pointed at its copy in "media".
#include "Document/ProjectDocument.h"

#include "Shared/ProjectPackageSupport.h"
#include "Stack/StackTypes.h"
#include "Utilities/SystemColors.h"

#include <algorithm>
#include <map>

using namespace ProjectPackageSupport;

// Both methods rewrite the document's fields in place and return nothing. The first reads the tags
// and hands a complete new set of rows to trackRowStore. The second goes by file names and
// folders, not file contents, and updates tags, then the encoded stacks, then the source group.
// Its name-clash check comes before the first write, so giving up leaves the document unchanged.
// readForeignBundleInto calls it once the package is read and the file URL is set.
void ProjectDocument::migrateTrackRowsFromTags(const std::vector<CustomTagWindow>& initialWindows) {
    std::map<QString, CustomTagButton> buttonsByLabel;
    for (const CustomTagWindow& window : initialWindows) {
        for (const CustomTagRow& row : window.rows) {
            for (const CustomTagButton& button : row.buttons) {
                // The first button met with a label wins; a later one with the same label is
                // ignored.
                buttonsByLabel.try_emplace(button.label, button);
            }
        }
    }

    std::vector<const VideoTag*> ordered;
    ordered.reserve(tagsData.tags.size());
    for (const VideoTag& tag : tagsData.tags) {
        ordered.push_back(&tag);
    }
    // Stable, so tags created at the same moment keep their order in tagsData; sorting pointers
    // leaves the tag list itself unmoved.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const VideoTag* a, const VideoTag* b) { return a->createdAt < b->createdAt; });

    // Titles in order of first use: Pass, Shot, Pass by creation time gives Pass, Shot, hence two
    // rows.
    QStringList labels;
    for (const VideoTag* tag : ordered) {
        // Only tags made by a tag-window button carry this mark in their notes.
        if (!tag->notes.contains(QStringLiteral("Button: ")) || tag->title.isEmpty() ||
            labels.contains(tag->title)) {
            continue;
        }
        labels << tag->title;
    }

    std::vector<TrackRow> rows;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& label : labels) {
        TrackRow row;
        row.id = QUuid::createUuid();
        row.label = label;
        if (const auto button = buttonsByLabel.find(label); button != buttonsByLabel.end()) {
            row.color = button->second.color;
            row.textColor = button->second.buttonStyle.textColor;
            row.order = int(button->second.order);
        } else {
            // A title that matches no button still gets its row; all such rows share order 1.
            row.color = CodableColor::fromColor(SystemColors::gray());
            row.textColor = CodableColor{1, 1, 1, 1};
            row.order = 1;
        }
        row.createdAt = now;
        row.modifiedAt = now;
        rows.push_back(row);
    }
    // The store reports the replacement through its change callback.
    trackRowStore.replaceAll(rows);
}

void ProjectDocument::normalizeEmbeddedVideoURLs(const QUrl& target) {
    const QString name = lastPathComponent(target);
    const std::optional<QString> package = packagePath();
    // The closing slash keeps a sibling such as "media-old" from counting as inside. Without a
    // package path there is no prefix, and every URL counts as outside.
    const std::optional<QString> mediaPrefix =
        package ? std::optional<QString>(*package + u'/' + kMediaFolder + u'/') : std::nullopt;
    const auto outsideMedia = [&](const QUrl& url) {
        return !mediaPrefix || !url.path(QUrl::FullyDecoded).startsWith(*mediaPrefix);
    };
    const auto isStale = [&](const QUrl& url) {
        return url != target && lastPathComponent(url) == name && outsideMedia(url);
    };

    // A set, so entries repeating one key count once, while /a/clip.mp4 and /b/clip.mp4 count as
    // two.
    std::set<QString> sameNamedKeys;
    for (const SourceGroup::Entry& entry : sourceGroup.entries) {
        const std::optional<QUrl> url = urlOfKey(entry.sourceKey);
        if (url && lastPathComponent(*url) == name && outsideMedia(*url)) {
            sameNamedKeys.insert(entry.sourceKey);
        }
    }
    if (sameNamedKeys.size() >= 2) {
        // Two different outside files share the name: which one was embedded cannot be told.
        return;
    }

    for (VideoTag& tag : tagsData.tags) {
        if (isStale(tag.videoURL)) {
            tag.videoURL = target;
        }
    }
    tagsData.trackRows.reset();

    for (auto& [stackName, data] : stacksData) {
        std::optional<Stack> stack;
        try {
            stack = Stack::decode(data);
        } catch (const ZentuError&) {
            // A stack that does not decode keeps its bytes, and the others are still processed.
            continue;
        }
        bool changed = false;
        for (StackRow& row : stack->rows) {
            for (StackItem& item : row.items) {
                if (isStale(item.content.videoURL())) {
                    item.content.setVideoURL(target);
                    changed = true;
                }
            }
        }
        // Stacks without a stale item are not encoded again, so their stored bytes stay identical.
        if (changed) {
            try {
                data = stack->encode();
            } catch (const ZentuError&) {}
        }
    }

    const QString targetKey = keyOf(target);
    for (SourceGroup::Entry& entry : sourceGroup.entries) {
        const std::optional<QUrl> url = urlOfKey(entry.sourceKey);
        if (entry.sourceKey != targetKey && url && lastPathComponent(*url) == name && outsideMedia(*url)) {
            // The group already holds the new key when registerVideoSource runs.
            entry.sourceKey = targetKey;
            registerVideoSource(target, false);
            break;
        }
    }
}
