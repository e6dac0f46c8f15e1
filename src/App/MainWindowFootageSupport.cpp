// What the window's project commands share with its playback side: the window's document, the
// duration probe, the reorder sheet's hand-off, the template's row order, and the steps that bring
// the player up to date after the sources changed.

#include "App/FootageDialogs.h"
#include "App/MainWindowController.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/SerialQueue.h"
#include "Stack/StackManager.h"
#include "TagWindows/TagWindowState.h"
#include "Tagging/TagManager.h"

#include <algorithm>

using Platform::Media::MediaAsset;
using Platform::Media::MediaLocation;

ProjectDocument* MainWindowController::currentDocument() const {
    return documentProvider ? documentProvider() : nullptr;
}

void MainWindowController::probeDurations(const QList<QUrl>& urls,
                                          std::function<void(DurationResults results)> completion) {
    // Each file is probed on a worker thread with the asset's time-out (a FIFO or a dead mount gives 0
    // after the limit); the answers arrive on the main thread and the last one completes the join.
    struct Join {
        DurationResults results;
        qsizetype outstanding = 0;
        std::vector<std::shared_ptr<MediaAsset>> assets;
        std::function<void(DurationResults)> completion;
    };
    auto join = std::make_shared<Join>();
    join->completion = std::move(completion);
    join->outstanding = urls.size();
    for (const QUrl& url : urls)
        join->results.emplace_back(url, 0.0);
    if (urls.isEmpty()) {
        Platform::runOnMain([join] {
            if (join->completion)
                join->completion({});
        });
        return;
    }
    for (qsizetype i = 0; i < urls.size(); ++i) {
        join->assets.push_back(MediaAsset::load(
            MediaLocation::localFile(urls[i]), [join, i](const std::shared_ptr<MediaAsset>& asset) {
                if (asset && asset->status() == MediaAsset::Status::Loaded)
                    join->results[size_t(i)].second = asset->effectiveVideoDurationSeconds();
                if (--join->outstanding > 0)
                    return;
                join->assets.clear();
                if (join->completion)
                    join->completion(std::move(join->results));
            }));
    }
}

void MainWindowController::presentReorderSheet(const QList<QUrl>& urls,
                                               std::function<void(QList<QUrl> ordered)> completion) {
    if (!footageDialogs)
        return;
    footageDialogs->presentReorderSheet(
        m_view, urls,
        [completion = std::move(completion)](const QList<QUrl>& ordered) {
            if (completion)
                completion(ordered);
        },
        [] {});
}

void MainWindowController::rebuildContinuousComposition() {
    // The continuous player of the project's sources takes this over.
}

void MainWindowController::healZeroDurationSources(ProjectDocument& doc, std::function<void()> then) {
    QList<QUrl> urls;
    QStringList keys;
    for (const SourceGroup::Entry& entry : doc.sourceGroup.entries) {
        if (entry.duration > 0)
            continue;
        if (const std::optional<QUrl> url = doc.resolvedURL(entry.sourceKey)) {
            urls << *url;
            keys << entry.sourceKey;
        }
    }
    if (urls.isEmpty()) {
        if (then)
            then();
        return;
    }
    QPointer<MainWindowController> weakSelf(this);
    QPointer<ProjectDocument> weakDoc(&doc);
    probeDurations(urls, [weakSelf, weakDoc, keys, then = std::move(then)](DurationResults results) {
        if (!weakSelf || !weakDoc)
            return;
        // Each result goes to the source it was measured for, found again by its key.
        bool changed = false;
        for (size_t i = 0; i < results.size() && i < size_t(keys.size()); ++i) {
            const std::optional<size_t> index = weakDoc->sourceGroup.index(keys[qsizetype(i)]);
            if (index && weakDoc->sourceGroup.entries[*index].duration <= 0 && results[i].second > 0) {
                weakDoc->sourceGroup.entries[*index].duration = results[i].second;
                changed = true;
            }
        }
        if (changed) {
            weakSelf->rebuildContinuousComposition();
            weakDoc->notifyDataChanged();
        }
        if (then)
            then();
    });
}

void MainWindowController::applyEmbeddedSourceRemapsLive(
    const std::vector<ProjectDocument::SourceRemap>& remaps, const SourceGroup& sourceGroup) {
    // The models are re-pointed; the player keeps the item it plays.
    for (const ProjectDocument::SourceRemap& remap : remaps) {
        if (tagManager)
            tagManager->remapVideoURL(remap.old, remap.replacement);
        if (stackManager)
            stackManager->remapVideoURL(remap.old, remap.replacement);
        if (currentVideoURL && currentVideoURL->path() == remap.old.path())
            currentVideoURL = remap.replacement;
    }
    if (m_timeline)
        m_timeline->setSourceGroup(sourceGroup);
}

QHash<QString, int> MainWindowController::currentTemplateOrders() const {
    QHash<QString, int> orders;
    if (!m_tagWindow)
        return orders;
    const std::optional<TagWindowTemplate>& selected = m_tagWindow->windowState().selectedTemplate();
    if (!selected)
        return orders;
    for (const CustomTagButton& button : selected->tagWindow.allButtons()) {
        if (!orders.contains(button.label))
            orders.insert(button.label, int(button.order)); // the first button of a label keeps its order
    }
    return orders;
}

QStringList MainWindowController::currentTemplateRowOrder() const {
    const QHash<QString, int> orders = currentTemplateOrders();
    std::vector<std::pair<int, QString>> pairs;
    for (auto it = orders.constBegin(); it != orders.constEnd(); ++it)
        pairs.emplace_back(it.value(), it.key());
    // Equal orders fall back to the labels by character value, so the map's order does not matter.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    QStringList labels;
    for (const auto& [order, label] : pairs)
        labels << label;
    return labels;
}
