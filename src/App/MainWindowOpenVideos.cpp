// Opening videos: the open panel, the routing of the chosen files (into this window while it shows
// no video, otherwise into a new project window), and the reorder sheet for several videos.
#include "App/MainWindowController.h"

#include "App/FootageDialogs.h"
#include "App/VideoReorderViewController.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/SerialQueue.h"
#include "Shared/ZentuFileKind.h"

#include <QFileInfo>

void MainWindowController::openVideo() {
    FootageDialogs::OpenPanel panel;
    panel.title = QStringLiteral("Open Video for Analysis");
    panel.message =
        QStringLiteral("Select one or more videos. Multiple videos play as one continuous timeline.");
    panel.fileTypes = ZentuFileKind::openPanelVideoTypes();
    panel.allowsMultipleSelection = true;
    QPointer<MainWindowController> weakSelf(this);
    if (!footageDialogs)
        return;
    footageDialogs->chooseFiles(m_view, panel, [weakSelf](const QStringList& paths) {
        if (!weakSelf || paths.isEmpty())
            return;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        weakSelf->handleOpenedVideoURLs(urls);
    });
}

void MainWindowController::handleOpenedVideoURLs(const QList<QUrl>& urls) {
    if (urls.isEmpty())
        return;
    if (currentVideoURL) {
        openReadableVideosInNewWindow(urls); // this window keeps its video
        return;
    }
    if (urls.size() == 1) {
        loadVideoFile(urls.front(), true);
    } else {
        openVideosAsTimeline(urls);
    }
}

void MainWindowController::openReadableVideosInNewWindow(const QList<QUrl>& urls) {
    // Every asset answers on the main thread (after its time-out at the latest); the last answer
    // decides, so the shared state needs no lock.
    struct Probe {
        QList<QUrl> urls;
        std::vector<std::optional<QString>> failures; // per url: why it cannot be read
        qsizetype remaining = 0;
    };
    auto probe = std::make_shared<Probe>();
    probe->urls = urls;
    probe->failures.resize(static_cast<size_t>(urls.size()));
    probe->remaining = urls.size();
    QPointer<MainWindowController> weakSelf(this);
    for (qsizetype i = 0; i < urls.size(); ++i) {
        Platform::Media::MediaAsset::load(
            Platform::Media::MediaLocation::localFile(urls[i]),
            [weakSelf, probe, i](const std::shared_ptr<Platform::Media::MediaAsset>& asset) {
                if (!asset || asset->status() != Platform::Media::MediaAsset::Status::Loaded) {
                    const auto error = asset ? asset->error() : std::nullopt;
                    probe->failures[static_cast<size_t>(i)] =
                        error ? error->description : QStringLiteral("The file could not be read.");
                }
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
                if (!reasons.isEmpty() && weakSelf->footageDialogs && weakSelf->m_view)
                    weakSelf->footageDialogs->showSheetAlert(
                        weakSelf->m_view->window(),
                        reasons.size() == 1 ? QStringLiteral("The video could not be opened.")
                                            : QStringLiteral("Some videos could not be opened."),
                        reasons.join(u'\n'));
                if (!readable.isEmpty())
                    weakSelf->openVideosInNewWindow(readable, std::nullopt);
            },
            probeTimeoutMs);
    }
}

void MainWindowController::openVideosInNewWindow(const QList<QUrl>& urls,
                                                 std::optional<PendingImports> pendingImports) {
    MainWindowController* target = newProjectWindowProvider ? newProjectWindowProvider() : nullptr;
    if (!target)
        return;
    // Once the new window has been built and shown.
    QPointer<MainWindowController> weakTarget(target);
    Platform::runOnMain([weakTarget, urls, imports = pendingImports.value_or(PendingImports{})] {
        if (!weakTarget)
            return;
        weakTarget->pendingDropImports = imports;
        if (urls.size() == 1)
            weakTarget->loadVideoFile(urls.front(), true);
        else if (urls.size() > 1)
            weakTarget->handleOpenedVideoURLs(urls);
    });
}

void MainWindowController::presentReorderSheet(const QList<QUrl>& urls,
                                               std::function<void(const QList<QUrl>&)> completion) {
    if (!footageDialogs)
        return;
    QPointer<MainWindowController> weakSelf(this);
    footageDialogs->presentReorderSheet(m_view, urls, std::move(completion), [weakSelf] {
        if (weakSelf)
            weakSelf->pendingDropImports.reset(); // files dropped with the videos are not imported
    });
}

VideoReorderViewController* MainWindowController::reorderSheet() const {
    // The newest sheet on the window (a cancelled one may linger until its deferred deletion).
    if (!m_view)
        return nullptr;
    const QList<VideoReorderViewController*> sheets =
        m_view->window()->findChildren<VideoReorderViewController*>(QString(), Qt::FindDirectChildrenOnly);
    return sheets.isEmpty() ? nullptr : sheets.last();
}
