/*
 * Joins a project document to its window. prepareModels() builds the tag, stack and tag-window
 * stores from the document and hands them to the controller with the document's own row store;
 * loadProjectVideo() picks a video through resolveVideo() and loads it, or waits while a save
 * holds the videos. Changes in the stores flow back through callbacks that update the document
 * where needed and report the change. The callbacks hold their objects weakly and do nothing once
 * one is gone.
 */
#include "App/ProjectWindowConstruction.h"

#include "Platform/SerialQueue.h"

#include "App/Footage/SourceHealth.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainWindowController.h"
#include "Document/ProjectDocument.h"
#include "Platform/FileBookmark.h"
#include "Platform/SafePath.h"
#include "Platform/SerialQueue.h"
#include "Shared/JsonCoding.h"
#include "Shared/ProjectPackageSupport.h"
#include "Stack/StackManager.h"
#include "TagWindows/CustomTagManager.h"
#include "TagWindows/TagWindowPresets.h"
#include "TagWindows/TemplateFile.h"
#include "Tagging/TagManager.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <limits>

namespace ProjectWindowConstruction {
namespace {

using ProjectPackageSupport::keyOf;

std::optional<QUrl> embeddedVideo(const ProjectDocument& document) {
    if (!document.embeddedVideoFilename || !document.fileURL()) {
        return std::nullopt;
    }
    // The name came from the package: it must stay a regular file inside its media folder.
    const std::optional<QString> path = Platform::SafePath::existingRegularFileInside(
        *document.fileURL(), ProjectPackageSupport::kMediaFolder + u'/' + *document.embeddedVideoFilename,
        std::numeric_limits<qint64>::max());
    return path ? std::optional<QUrl>(QUrl::fromLocalFile(*path)) : std::nullopt;
}

std::optional<CustomTagWindow> windowWithId(const std::vector<CustomTagWindow>& windows, const QUuid& id) {
    for (const CustomTagWindow& window : windows) {
        if (window.id == id) {
            return window;
        }
    }
    return std::nullopt;
}

// Every tag change replaces the document's whole tagsData with the manager's current categories
// and tags. Row clean-up goes by title: when the last tag titled "Goal" is deleted, "Goal" is
// missing from the set given to removeEmptyRows().
void installTagStoreCallback(ProjectDocument& document, TagManager& tags) {
    QPointer<ProjectDocument> weakDocument(&document);
    QPointer<TagManager> weakTags(&tags);
    tags.onDataChanged = [weakDocument, weakTags] {
        if (!weakDocument || !weakTags) {
            return;
        }
        weakDocument->tagsData = TagExportData{weakTags->categories(), weakTags->tags(), std::nullopt};
        QSet<QString> titles;
        for (const VideoTag& tag : weakTags->tags()) {
            titles.insert(tag.title);
        }
        weakDocument->trackRowStore.removeEmptyRows(titles);
        weakDocument->notifyDataChanged();
    };
}

// The callback is stored inside the manager it reads, so it holds a weak_ptr; a shared_ptr would
// make the manager own itself and never be freed.
void installStackCallback(ProjectDocument& document, const std::shared_ptr<StackManager>& stack) {
    QPointer<ProjectDocument> weakDocument(&document);
    std::weak_ptr<StackManager> weakStack = stack;
    stack->onDataChanged = [weakDocument, weakStack] {
        const std::shared_ptr<StackManager> manager = weakStack.lock();
        if (!weakDocument || !manager) {
            return;
        }
        try {
            // The name is read at each change, so edits go under the stack that is current then,
            // not the one current at installation. The right side is evaluated first, so if
            // encode() throws, the subscript has not yet added an empty entry for the name.
            weakDocument->stacksData[weakDocument->currentStackName] = manager->stack().encode();
        } catch (const std::exception&) {
            // An encoding failure stores nothing; the change is still reported.
        }
        weakDocument->notifyDataChanged();
    };
}

// Reports a change without copying anything: the row store already lives in the document, and the
// tag-window library's contents are not written to it here.
std::function<void()> plainChangeCallback(ProjectDocument& document) {
    QPointer<ProjectDocument> weakDocument(&document);
    return [weakDocument] {
        if (weakDocument) {
            weakDocument->notifyDataChanged();
        }
    };
}

} // namespace

void prepareModels(ProjectDocument& document, MainWindowController& controller) {
    // Embedded media first, so the stores below see the package's own copies.
    if (document.applyEmbeddedSourceRemap()) {
        document.rehydrateBundledFrames();
    }
    if (const std::optional<QUrl> embedded = embeddedVideo(document)) {
        document.normalizeEmbeddedVideoURLs(*embedded);
    }

    auto tags = std::make_shared<TagManager>(document.tagsData.tags, document.tagsData.categories);
    installTagStoreCallback(document, *tags);
    controller.tagManager = tags;

    document.trackRowStore.onChange = plainChangeCallback(document);
    // A plain pointer into the document, unlike the shared stores: the document must outlive the
    // controller's use of it.
    controller.trackRowStore = &document.trackRowStore;

    const auto stored = document.stacksData.find(document.currentStackName);
    if (stored != document.stacksData.end()) {
        try {
            auto stack = std::make_shared<StackManager>(Stack::decode(stored->second));
            // Installed only after decoding succeeded. On failure the controller's stackManager is
            // left untouched, and so are the stored bytes.
            installStackCallback(document, stack);
            controller.stackManager = stack;
        } catch (const std::exception&) {
            // Undecodable: the window makes its own stack when it loads the video.
        }
    }

    // This also changes the document: it may set templateRef and empties the legacy
    // configurations. It comes before the row migration, which needs the windows.
    const std::vector<CustomTagWindow> windows = resolveTagWindows(document);
    auto library = std::make_shared<CustomTagManager>(windows);
    library->onDataChanged = plainChangeCallback(document);
    controller.customTagManager = library;

    // Only a project with tags but no rows is migrated; a single existing row is enough to leave
    // the rows as they are.
    if (document.trackRowStore.rows().empty() && !document.tagsData.tags.empty()) {
        document.migrateTrackRowsFromTags(windows);
    }
}

void loadProjectVideo(ProjectDocument& document, MainWindowController& controller) {
    if (document.areVideosHeldForMove()) {
        // A save is taking the videos away from their place: they are opened once it has ended,
        // where it left them. A video the user opened meanwhile stays.
        QPointer<ProjectDocument> weakDocument(&document);
        QPointer<MainWindowController> weakController(&controller);
        document.onVideosReleased = [weakDocument, weakController] {
            // The call starts over from the top, so if the videos are held again by then, it
            // installs a new wait instead of opening them.
            if (weakDocument && weakController && !weakController->footage().currentVideoURL()) {
                loadProjectVideo(*weakDocument, *weakController);
            }
        };
        return;
    }
    const std::optional<QUrl> video = resolveVideo(document);
    if (!video) {
        // A project whose videos were all moved away says so and offers to locate them.
        QPointer<MainWindowController> weakController(&controller);
        Platform::runOnMain([weakController] {
            if (weakController) {
                weakController->sourceHealth().promptRelocateMissingSourcesIfNeeded();
            }
        });
        return;
    }
    // Recorded so that a later resolveVideo() returns this video at once. If no bookmark can be
    // created, one stored earlier under the same key is kept.
    document.videoURL = *video;
    if (const std::optional<QByteArray> bookmark = Platform::FileBookmark::create(video->toLocalFile())) {
        document.videoBookmarks[keyOf(*video)] = *bookmark;
    }
    document.seedSourceGroupIfNeeded(*video);
    controller.footage().loadVideoFile(*video, false);
}

// Legacy configurations take precedence; otherwise the template reference is looked up by id in
// the library, then the presets, then its source file. With three legacy configurations of which
// one is undecodable, two windows are returned. An empty result means the project has no tag
// window to show.
std::vector<CustomTagWindow> resolveTagWindows(ProjectDocument& document) {
    std::vector<CustomTagWindow> windows;
    if (!document.legacyTagWindowConfigs.empty()) {
        for (const auto& [key, data] : document.legacyTagWindowConfigs) {
            try {
                const CustomTagWindow window =
                    CustomTagWindow::fromJson(JsonCoding::parseObject(data), JsonDateForm::iso8601);
                CustomTagManager::saveToLibrary(window);
                windows.push_back(window);
            } catch (const std::exception&) {
                // An undecodable configuration is skipped.
            }
        }
        if (!windows.empty()) {
            // The reference keeps the first window only; a later call finds it by this id in the
            // library, where the loop saved it. If none could be decoded, an existing reference
            // stays.
            document.templateRef = TemplateRef{windows.front().name, windows.front().id, std::nullopt};
        }
        document.legacyTagWindowConfigs.clear();
        return windows;
    }
    if (!document.templateRef) {
        return windows;
    }
    const QUuid id = document.templateRef->id;
    if (std::optional<CustomTagWindow> found = windowWithId(CustomTagManager::loadLibraryTemplates(), id)) {
        // Reuses the variable declared in the first condition, which stays in scope through the
        // whole else chain.
        windows.push_back(*found);
    } else if ((found = windowWithId(TagWindowPresets::all(), id))) {
        windows.push_back(*found);
    } else if (const std::optional<QString> path = document.templateRef->validatedSourcePath()) {
        // The path came from the package: only a valid template file is read, never through a
        // link, and only the window the reference names is taken from it.
        try {
            const CustomTagWindow window = TemplateFile::read(*path, TemplateFile::Links::refuse);
            if (window.id == id) {
                windows.push_back(window);
            }
        } catch (const std::exception&) {
            // Unreadable or undecodable: the project opens without a tag window.
        }
    }
    return windows;
}

// Tries the document's own video, the embedded copy, the legacy bookmark, the first source entry
// and finally the stored bookmarks. Returns nothing when all fail, which makes loadProjectVideo()
// offer to locate the sources.
std::optional<QUrl> resolveVideo(ProjectDocument& document) {
    std::optional<QUrl> found = document.videoURL;
    if (!found) {
        found = embeddedVideo(document);
    }
    // Runs even when a video was already found, because it also moves the old bookmark into
    // videoBookmarks under the resolved URL's key. The legacy field is cleared whether or not it
    // resolved, so this happens once per document.
    if (document.legacyVideoBookmark) {
        if (const std::optional<QUrl> resolved =
                document.resolveSourceBookmark(*document.legacyVideoBookmark)) {
            document.videoBookmarks[keyOf(*resolved)] = *document.legacyVideoBookmark;
            if (!found) {
                found = resolved;
            }
        }
        document.legacyVideoBookmark.reset();
    }
    if (!found && !document.sourceGroup.entries.empty()) {
        found = document.resolvedURL(document.sourceGroup.entries.front().sourceKey);
    }
    if (!found) {
        for (const auto& [key, bookmark] : document.videoBookmarks) {
            // The assignment is intended: each failed attempt leaves found empty, and the first
            // bookmark that resolves ends the loop.
            if ((found = document.resolveSourceBookmark(bookmark))) {
                break;
            }
        }
    }
    return found;
}

} // namespace ProjectWindowConstruction
