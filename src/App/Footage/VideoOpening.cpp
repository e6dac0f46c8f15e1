// Opening videos (see the header). Main thread only.
#include "App/Footage/VideoOpening.h"

#include "App/FootageDialogs.h"
#include "App/MainWindowContext.h"
#include "App/VideoReorderViewController.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/SerialQueue.h"
#include "Shared/ZentuFileKind.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

VideoOpening::VideoOpening(MainWindowContext& context)
    : m_context(context) {}

// Returns while the panel is still open. The paths arrive later through the completion, so whether
// this window shows a video is asked in handleOpenedVideoURLs, once the choice is made, and not
// here.
void VideoOpening::openVideo() {
    FootageDialogs::OpenPanel panel;
    panel.title = QStringLiteral("Open Video for Analysis");
    panel.message =
        QStringLiteral("Select one or more videos. Multiple videos play as one continuous timeline.");
    panel.fileTypes = ZentuFileKind::openPanelVideoTypes();
    panel.allowsMultipleSelection = true;
    QPointer<VideoOpening> weakSelf(this);
    const std::shared_ptr<FootageDialogs>& dialogs = m_context.footageDialogs();
    if (!dialogs)
        return;
    dialogs->chooseFiles(m_context.view(), panel, [weakSelf](const QStringList& paths) {
        if (!weakSelf || paths.isEmpty())
            return;
        QList<QUrl> urls;
        // Made absolute first: fromLocalFile would turn a bare relative path into a relative file
        // URL.
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        weakSelf->handleOpenedVideoURLs(urls);
    });
}

void VideoOpening::handleOpenedVideoURLs(const QList<QUrl>& urls) {
    if (urls.isEmpty())
        return;
    if (m_context.shownVideoURL()) {
        openReadableVideosInNewWindow(urls); // this window keeps its video
        return;
    }
    // This window shows no video here. One URL goes to onLoadVideo, two or more to
    // onOpenVideosAsTimeline; where the matching callback is unset, nothing opens.
    if (urls.size() == 1) {
        if (onLoadVideo)
            onLoadVideo(urls.front(), true);
    } else if (onOpenVideosAsTimeline) {
        onOpenVideosAsTimeline(urls);
    }
}

// Loads every URL as an asset to learn whether it can be read, and asks for a window only when the
// last answer is in, so a list with no readable video makes no empty window.
void VideoOpening::openReadableVideosInNewWindow(const QList<QUrl>& urls) {
    // Every asset answers on the main thread (after its time-out at the latest); the last answer
    // decides, so the shared state needs no lock.
    struct Probe {
        QList<QUrl> urls;
        // Same index as urls, so the readable videos keep the order chosen, whichever order the
        // answers come in. An empty entry means readable.
        std::vector<std::optional<QString>> failures; // per url: why it cannot be read
        qsizetype remaining = 0;
    };
    auto probe = std::make_shared<Probe>();
    probe->urls = urls;
    probe->failures.resize(static_cast<size_t>(urls.size()));
    // The full count stands before the first load starts; counted up inside the loop, an early
    // answer could bring it to zero while other files were still to be asked.
    probe->remaining = urls.size();
    QPointer<VideoOpening> weakSelf(this);
    for (qsizetype i = 0; i < urls.size(); ++i) {
        Platform::Media::MediaAsset::load(
            Platform::Media::MediaLocation::localFile(urls[i]),
            [weakSelf, probe, i](const std::shared_ptr<Platform::Media::MediaAsset>& asset) {
                if (!asset || asset->status() != Platform::Media::MediaAsset::Status::Loaded) {
                    const auto error = asset ? asset->error() : std::nullopt;
                    probe->failures[static_cast<size_t>(i)] =
                        error ? error->description : QStringLiteral("The file could not be read.");
                }
                // With three URLs the first two answers leave 2 and 1 and stop here; the third
                // leaves 0 and goes on. The decrement stands first so that every answer is
                // counted.
                if (--probe->remaining > 0 || !weakSelf)
                    return;
                QList<QUrl> readable;
                QStringList reasons;
                for (qsizetype j = 0; j < probe->urls.size(); ++j) {
                    if (const auto& failure = probe->failures[static_cast<size_t>(j)])
                        reasons << QStringLiteral("“%1”: %2").arg(probe->urls[j].fileName(), *failure);
                    else
                        readable << probe->urls[j];
                }
                const std::shared_ptr<FootageDialogs>& dialogs = weakSelf->m_context.footageDialogs();
                QWidget* view = weakSelf->m_context.view();
                // The alert returns at once, so the readable videos open without waiting for its
                // OK. For a, b and c with b unreadable, it names b, and a and c go on to the new
                // window in that order.
                if (!reasons.isEmpty() && dialogs && view)
                    dialogs->showSheetAlert(view->window(),
                                            reasons.size() == 1
                                                ? QStringLiteral("The video could not be opened.")
                                                : QStringLiteral("Some videos could not be opened."),
                                            reasons.join(u'\n'));
                if (!readable.isEmpty())
                    weakSelf->openVideosInNewWindow(readable, std::nullopt);
            });
    }
}

void VideoOpening::openVideosInNewWindow(const QList<QUrl>& urls,
                                         std::optional<PendingImports> pendingImports) {
    VideoOpening* target = newProjectWindowProvider ? newProjectWindowProvider() : nullptr;
    if (!target)
        return;
    // Once the new window has been built and shown.
    QPointer<VideoOpening> weakTarget(target);
    Platform::runOnMain([weakTarget, urls, imports = pendingImports.value_or(PendingImports{})] {
        if (!weakTarget)
            return;
        // Set before the load starts, because the target's shownVideoDurationKnown takes the
        // imports from here.
        weakTarget->m_pendingDropImports = imports;
        if (urls.size() == 1) {
            if (weakTarget->onLoadVideo)
                weakTarget->onLoadVideo(urls.front(), true);
        } else if (urls.size() > 1) {
            weakTarget->handleOpenedVideoURLs(urls);
        }
    });
}

void VideoOpening::presentReorderSheet(const QList<QUrl>& urls,
                                       std::function<void(const QList<QUrl>&)> completion) {
    const std::shared_ptr<FootageDialogs>& dialogs = m_context.footageDialogs();
    if (!dialogs)
        return;
    QPointer<VideoOpening> weakSelf(this);
    // completion is handed on as it is, with no check that this object still exists, so a caller
    // has to guard what it captures.
    dialogs->presentReorderSheet(m_context.view(), urls, std::move(completion), [weakSelf] {
        if (weakSelf)
            weakSelf->m_pendingDropImports.reset(); // files dropped with the videos are not imported
    });
}

VideoReorderViewController* VideoOpening::reorderSheet() const {
    // The newest sheet on the window (a cancelled one may linger until its deferred deletion).
    QWidget* view = m_context.view();
    if (!view)
        return nullptr;
    const QList<VideoReorderViewController*> sheets =
        view->window()->findChildren<VideoReorderViewController*>(QString(), Qt::FindDirectChildrenOnly);
    // Children are listed in the order they were added to the window, so the last is the one made
    // last.
    return sheets.isEmpty() ? nullptr : sheets.last();
}

void VideoOpening::shownVideoDurationKnown() {
    if (m_pendingDropImports) {
        // Emptied before the callback runs, so the files are imported once even when the duration
        // is reported again, and imports set during the callback are kept.
        const PendingImports imports = *std::exchange(m_pendingDropImports, std::nullopt);
        if (processDropImports && !imports.isEmpty())
            processDropImports(imports);
    } else if (offerSiblingTagListIfPresent) {
        offerSiblingTagListIfPresent();
    }
}
