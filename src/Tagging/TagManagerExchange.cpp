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

} // namespace

// Encoding and sealing finish in memory before the destination is looked at, so neither refusal
// leaves a file changed by this method. Both failures throw ZentuError under the same domain: code
// 1 for a URL that is not a local file, code 2 when the write itself fails.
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
    if (name.isEmpty()) {
        return std::nullopt; // names no file: a tag of a foreign list, on the project's timeline
    }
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

// Builds the function that places an imported tag on the global timeline. Without a group, without
// a matching key, or when the group has no global time for the tag, the tag's own timestamp is the
// answer.
std::function<double(const VideoTag&)>
TagManager::importedGlobalStartRule(std::optional<SourceGroup> sourceGroup) {
    if (!sourceGroup || sourceGroup->isEmpty()) {
        return [](const VideoTag& tag) { return tag.timestamp; };
    }
    struct Matched {
        QUrl video;
        std::optional<QString> key;
    };
    // Remembers the key found for the last video, failed lookups included, so a run of tags from
    // one video is matched once. It sits behind a pointer because the lambda's call operator is
    // const. Copies of the returned function share this slot, so they must not run on several
    // threads at once.
    auto last = std::make_shared<std::optional<Matched>>();
    // The group is moved into the closure, so the function does not depend on the lifetime of the
    // caller's argument.
    return [group = std::move(*sourceGroup), last](const VideoTag& tag) {
        if (!*last || (*last)->video != tag.videoURL) {
            *last = Matched{tag.videoURL, matchedSourceKey(tag.videoURL, group)};
        }
        if (const std::optional<QString>& key = (*last)->key) {
            if (const std::optional<double> global = group.globalTime(*key, tag.timestamp)) {
                return *global;
            }
        }
        return tag.timestamp;
    };
}

int TagManager::importTagsWithRemap(const TagExportData& data, const QUrl& targetVideoURL, double offset,
                                    const std::optional<SourceGroup>& sourceGroup, int* leftOut) {
    TagImportPlan plan =
        TagImportPlan::make(data, targetVideoURL, offset, sourceGroup, m_categories, m_tags, nullptr);
    if (leftOut) {
        *leftOut = plan.leftOut();
    }
    // Read here because the plan is moved away on the next line.
    const int adjusted = plan.adjusted;
    commitImport(std::move(plan));
    return adjusted;
}

void TagManager::commitImport(TagImportPlan plan) {
    // The undo step keeps the ids only: undoing moves the tags out of the list, and its redo moves
    // those back. A million tags are never held twice.
    auto ids = std::make_shared<std::vector<QUuid>>();
    // The ids have to be collected before appendTags takes plan.inserted; from then on the count
    // and the undo step rely on this list.
    ids->reserve(plan.inserted.size());
    for (const VideoTag& tag : plan.inserted) {
        ids->push_back(tag.id);
    }
    if (!plan.addedCategories.empty()) {
        Q_EMIT categoriesWillChange();
        m_categories.insert(m_categories.end(), plan.addedCategories.begin(), plan.addedCategories.end());
    }
    if (!plan.inserted.empty()) {
        appendTags(std::move(plan.inserted));
    }
    // Both reports go out even for a plan that adds nothing; the undo step below is registered
    // when at least one tag or category came in.
    reportDataChanged();
    reportCategoriesChanged();
    if (!ids->empty() || !plan.addedCategories.empty()) {
        registerImportUndo(ids, plan.addedCategories);
    }
}

// The step captures the id list by shared pointer and the categories by value, so it outlives the
// plan it was made from.
void TagManager::registerImportUndo(const ImportedIds& inserted,
                                    const std::vector<TagCategory>& addedCategories) {
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        registerUndo(undo, importName(inserted->size()),
                     [=, this] { revertImport(inserted, addedCategories); });
    }
}

// Takes an import back out. The ids go into sets so that one pass over the store is enough however
// many were imported, and ids whose tags have been deleted since simply match nothing.
void TagManager::revertImport(const ImportedIds& inserted, const std::vector<TagCategory>& addedCategories) {
    QSet<QUuid> tagIds;
    tagIds.reserve(qsizetype(inserted->size()));
    for (const QUuid& id : *inserted) {
        tagIds.insert(id);
    }
    QSet<QUuid> categoryIds;
    for (const TagCategory& category : addedCategories) {
        categoryIds.insert(category.id);
    }
    // Moved out, not copied; the list is compacted in place and keeps its order.
    auto removed = std::make_shared<std::vector<VideoTag>>();
    std::vector<VideoTag>& removedTags = *removed;
    // Must come before the loop, which already moves tags out of the list.
    Q_EMIT tagsWillChange();
    size_t kept = 0;
    for (size_t i = 0; i < m_tags.size(); ++i) {
        if (tagIds.contains(m_tags[i].id)) {
            removedTags.push_back(std::move(m_tags[i]));
        } else {
            // Skips moving a tag onto itself, which could empty its strings. For tags A, B, C, D
            // with B imported, A stays, B moves out, C goes to slot 1 and D to slot 2; kept ends
            // at 3 and the erase drops the leftover slot.
            if (kept != i) {
                m_tags[kept] = std::move(m_tags[i]);
            }
            ++kept;
        }
    }
    m_tags.erase(m_tags.begin() + std::ptrdiff_t(kept), m_tags.end());
    forgetRemovedTags(removedTags);
    // Tested ahead of the erase so that the category signals are sent just when a category of this
    // import is still there to remove.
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
    // The redo step holds the tags as they were when removed, so edits made between the import and
    // its undo come back too. revertImport and reapplyImport each register the other, which lets
    // undo and redo alternate.
    if (Platform::UndoManager* undo = attachedUndoManager().get()) {
        registerUndo(undo, importName(inserted->size()),
                     [=, this] { reapplyImport(inserted, removed, addedCategories); });
    }
}

// Puts back what revertImport took out, skipping categories and tags whose ids the store already
// holds. The tags are copied from the shared list, which stays unchanged.
void TagManager::reapplyImport(const ImportedIds& inserted,
                               const std::shared_ptr<const std::vector<VideoTag>>& tags,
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
    for (const VideoTag& tag : *tags) {
        if (!containsTag(tag.id)) {
            returning.push_back(tag);
        }
    }
    if (!returning.empty()) {
        // Passed without std::move because onTagsRestored still needs the list below.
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
        registerUndo(undo, importName(inserted->size()),
                     [=, this] { revertImport(inserted, addedCategories); });
    }
}
