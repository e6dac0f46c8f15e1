// Track-file export and the import of tag data into the store.
#include "Tagging/TagManager.h"

#include "Platform/UndoManager.h"
#include "Shared/ExportDestination.h"
#include "Shared/TextEquality.h"
#include "Shared/ZentuCrypto.h"

#include <QSet>

#include <cmath>

using Platform::MediaTime;

namespace {

QString importName(size_t insertedCount) {
    return insertedCount == 1 ? QStringLiteral("Import Tag")
                              : QStringLiteral("Import %1 Tags").arg(insertedCount);
}

// The tags already in the store, for the duplicate check of an import: an imported tag is left out
// only when the store holds that very tag (video path, title, category, start and duration). Times
// are compared to within half a tick of the 1/600 s grid they were rounded to; a tag 0.1 s away is
// another tag.
class DuplicateFinder {
public:
    explicit DuplicateFinder(const std::vector<VideoTag>& tags) {
        for (const VideoTag& tag : tags) {
            add(tag);
        }
    }
    void add(const VideoTag& tag) { m_spans[key(tag)].push_back({tag.timestamp, tag.duration}); }
    bool contains(const VideoTag& tag) const {
        const auto it = m_spans.constFind(key(tag));
        if (it == m_spans.constEnd()) {
            return false;
        }
        return std::any_of(it->begin(), it->end(), [&tag](const Span& span) {
            const bool sameDuration = span.duration && tag.duration
                                          ? sameTime(*span.duration, *tag.duration)
                                          : span.duration.has_value() == tag.duration.has_value();
            return sameTime(span.start, tag.timestamp) && sameDuration;
        });
    }

private:
    struct Span {
        double start = 0;
        std::optional<double> duration;
    };
    static bool sameTime(double a, double b) { return std::fabs(a - b) < 0.5 / 600; }
    static QString key(const VideoTag& tag) {
        return tag.videoURL.path(QUrl::FullyDecoded) + QChar(0) + TextEquality::canonical(tag.title) +
               QChar(0) + tag.categoryId.toString(QUuid::WithoutBraces);
    }
    QHash<QString, std::vector<Span>> m_spans;
};

// A source whose length is not known yet (0): the global timeline cannot say where it ends.
bool hasUnknownLength(const SourceGroup& group, const QString& key) {
    const std::optional<size_t> index = group.index(key);
    return index && !(group.entries[*index].duration > 0);
}

} // namespace

void TagManager::exportTags(const QUrl& fileURL,
                            const std::optional<std::vector<TrackRow>>& trackRows) const {
    const TagExportData data{m_categories, m_tags, trackRows};
    const QByteArray sealed =
        ZentuCrypto::seal(data.encode(JsonDateForm::secondsSinceReferenceDate, JsonLayout::compact));
    if (!fileURL.isLocalFile()) {
        throw ZentuError(QStringLiteral("ZentuFileWrite"), 1,
                         QStringLiteral("Tracks can only be exported to a local file."));
    }
    // Written to a temporary file that then replaces the destination: nothing is left half written.
    if (const auto failure = ExportDestination::writeFile(fileURL.toLocalFile(), sealed)) {
        throw ZentuError(QStringLiteral("ZentuFileWrite"), 2,
                         QStringLiteral("The track could not be saved: %1").arg(failure->text));
    }
}

std::optional<QString> TagManager::matchedSourceKey(const QUrl& videoURL, const SourceGroup& group) {
    const QString text = JsonCoding::urlString(videoURL);
    for (const SourceGroup::Entry& entry : group.entries) {
        if (entry.sourceKey == text) {
            return text;
        }
    }
    const QString name = videoURL.fileName(QUrl::FullyDecoded);
    std::optional<QString> match;
    for (const QString& key : group.orderedKeys()) {
        const std::optional<QUrl> url = JsonCoding::parseUrl(key);
        if (!url || url->fileName(QUrl::FullyDecoded) != name) {
            continue;
        }
        if (match) {
            return std::nullopt; // two sources of that name: no way to tell which
        }
        match = key;
    }
    return match;
}

double TagManager::importedGlobalStart(const VideoTag& tag, const std::optional<SourceGroup>& sourceGroup) {
    if (sourceGroup && !sourceGroup->isEmpty()) {
        if (const auto key = matchedSourceKey(tag.videoURL, *sourceGroup)) {
            if (const auto global = sourceGroup->globalTime(*key, tag.timestamp)) {
                return *global;
            }
        }
    }
    return tag.timestamp;
}

int TagManager::importTagsWithRemap(const TagExportData& data, const QUrl& targetVideoURL, double offset,
                                    const std::optional<SourceGroup>& sourceGroup, int* leftOut) {
    const std::optional<SourceGroup> group =
        (sourceGroup && !sourceGroup->isEmpty()) ? sourceGroup : std::optional<SourceGroup>();

    // Categories merge by name. A new name whose id is taken gets a fresh id, so the import never
    // shadows a category it did not add, and undoing it removes only what it added.
    QHash<QUuid, QUuid> categoryMap;
    std::vector<TagCategory> addedCategories;
    for (const TagCategory& imported : data.categories) {
        const auto sameName =
            std::find_if(m_categories.begin(), m_categories.end(),
                         [&](const TagCategory& c) { return TextEquality::equal(c.name, imported.name); });
        if (sameName != m_categories.end()) {
            if (sameName->id != imported.id) {
                categoryMap.insert(imported.id, sameName->id);
            }
            continue;
        }
        TagCategory added = imported;
        if (indexOfCategory(imported.id) >= 0) {
            added.id = QUuid::createUuid();
            categoryMap.insert(imported.id, added.id);
        }
        Q_EMIT categoriesWillChange();
        m_categories.push_back(added);
        addedCategories.push_back(added);
    }

    double timelineLength = 0;
    if (group) {
        for (const SourceGroup::Entry& entry : group->entries) {
            timelineLength += entry.duration;
        }
    }

    DuplicateFinder duplicates(m_tags);
    std::vector<VideoTag> inserted;
    int adjustedCount = 0;
    int leftOutCount = 0;
    for (const VideoTag& original : data.tags) {
        VideoTag tag = original;
        tag.id = QUuid::createUuid();
        tag.timestamp = MediaTime::fromSeconds(original.timestamp).seconds();
        if (original.duration) {
            tag.duration = MediaTime::fromSeconds(*original.duration).seconds();
        }
        // A tag of a source whose length is not known keeps that source and its own time: mapped
        // through the global timeline it would land on another source, or at 0 s.
        const std::optional<QString> ownSource =
            group ? matchedSourceKey(tag.videoURL, *group) : std::optional<QString>();
        const bool onOwnSource = ownSource && hasUnknownLength(*group, *ownSource);
        double start = (onOwnSource ? tag.timestamp : importedGlobalStart(tag, group)) + offset;
        std::optional<double> length = tag.duration;
        if (!std::isfinite(start) || (length && !std::isfinite(*length))) {
            ++leftOutCount; // a time that is not a number never reaches the store
            continue;
        }
        bool adjusted = false;
        if (start < 0) {
            start = 0;
            adjusted = true;
        } else if (onOwnSource) {
            // no end to fit it to
        } else if (timelineLength > 0 && start > timelineLength) {
            adjusted = true;
            if (!length) {
                start = timelineLength;
            } else if (*length >= VideoTag::kMinimumSpanSeconds) {
                start = std::max(timelineLength - *length, 0.0);
            } else {
                start = std::max(timelineLength - VideoTag::kMinimumSpanSeconds, 0.0);
            }
        }
        if (!onOwnSource && timelineLength > 0 && length && start + *length > timelineLength) {
            length = std::max(timelineLength - start, VideoTag::kMinimumSpanSeconds);
            adjusted = true;
        }

        QUrl video = targetVideoURL;
        double localStart = start;
        if (onOwnSource) {
            if (const auto url = JsonCoding::parseUrl(*ownSource)) {
                video = *url;
            }
        } else if (group) {
            if (const auto local = group->localTime(start)) {
                if (const auto url = JsonCoding::parseUrl(local->key)) {
                    video = *url;
                    // A source of unknown length has no end to clamp to: the time inside it stays.
                    localStart = hasUnknownLength(*group, local->key)
                                     ? start - group->cumulativeOffset(local->key).value_or(0)
                                     : local->local;
                }
            }
        }
        tag.videoURL = video;
        tag.timestamp = localStart;
        tag.duration = length;
        tag.categoryId = categoryMap.value(tag.categoryId, tag.categoryId);
        if (duplicates.contains(tag)) {
            ++leftOutCount;
            continue;
        }
        tag.modifiedAt = QDateTime::currentDateTimeUtc();
        if (adjusted) {
            ++adjustedCount;
        }
        appendTag(tag);
        duplicates.add(tag);
        inserted.push_back(tag);
    }

    reportDataChanged();
    reportCategoriesChanged();
    if (!inserted.empty() || !addedCategories.empty()) {
        registerImportUndo(inserted, addedCategories);
    }
    if (leftOut) {
        *leftOut = leftOutCount;
    }
    return adjustedCount;
}

void TagManager::registerImportUndo(const std::vector<VideoTag>& inserted,
                                    const std::vector<TagCategory>& addedCategories) {
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        registerUndo(undo, importName(inserted.size()),
                     [=, this] { revertImport(inserted, addedCategories); });
    }
}

void TagManager::revertImport(const std::vector<VideoTag>& inserted,
                              const std::vector<TagCategory>& addedCategories) {
    QSet<QUuid> tagIds;
    for (const VideoTag& tag : inserted) {
        tagIds.insert(tag.id);
    }
    QSet<QUuid> categoryIds;
    for (const TagCategory& category : addedCategories) {
        categoryIds.insert(category.id);
    }
    std::vector<VideoTag> removedTags;
    for (const VideoTag& tag : m_tags) {
        if (tagIds.contains(tag.id)) {
            removedTags.push_back(tag);
        }
    }
    Q_EMIT tagsWillChange();
    std::erase_if(m_tags, [&](const VideoTag& tag) { return tagIds.contains(tag.id); });
    forgetRemovedTags(removedTags);
    const bool removesCategory =
        std::any_of(m_categories.begin(), m_categories.end(),
                    [&](const TagCategory& c) { return categoryIds.contains(c.id); });
    if (removesCategory) {
        Q_EMIT categoriesWillChange();
        std::erase_if(m_categories, [&](const TagCategory& c) { return categoryIds.contains(c.id); });
    }
    reportDataChanged();
    if (removesCategory) {
        reportCategoriesChanged();
    }
    if (!removedTags.empty() && onTagsDeleted) {
        onTagsDeleted(removedTags);
    }
    if (onDataChanged) {
        onDataChanged();
    }
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        registerUndo(undo, importName(inserted.size()),
                     [=, this] { reapplyImport(inserted, addedCategories); });
    }
}

void TagManager::reapplyImport(const std::vector<VideoTag>& inserted,
                               const std::vector<TagCategory>& addedCategories) {
    bool categoriesAppended = false;
    for (const TagCategory& category : addedCategories) {
        if (indexOfCategory(category.id) < 0) {
            Q_EMIT categoriesWillChange();
            m_categories.push_back(category);
            categoriesAppended = true;
        }
    }
    std::vector<VideoTag> returning;
    for (const VideoTag& tag : inserted) {
        if (!containsTag(tag.id)) {
            returning.push_back(tag);
        }
    }
    if (!returning.empty()) {
        appendTags(returning);
    }
    reportDataChanged();
    if (categoriesAppended) {
        reportCategoriesChanged();
    }
    if (!returning.empty() && onTagsRestored) {
        onTagsRestored(returning);
    }
    if (onDataChanged) {
        onDataChanged();
    }
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        registerUndo(undo, importName(inserted.size()),
                     [=, this] { revertImport(inserted, addedCategories); });
    }
}
