// Opening videos: the open panel, the routing of the chosen files (into this window while it shows
// no video, otherwise into a new project window), and the reorder sheet for several videos.
#include "App/MainWindowController.h"

#include "App/VideoReorderViewController.h"
#include "Platform/SerialQueue.h"
#include "Shared/ZentuFileKind.h"

#include <QFileInfo>

void MainWindowController::openVideo() {
    MainWindowDialogs::OpenPanel panel;
    panel.title = QStringLiteral("Open Video for Analysis");
    panel.message =
        QStringLiteral("Select one or more videos. Multiple videos play as one continuous timeline.");
    panel.fileExtensions = ZentuFileKind::openPanelVideoTypes();
    panel.allowsMultipleSelection = true;
    QPointer<MainWindowController> weakSelf(this);
    dialogs->chooseFiles(panel, [weakSelf](const QStringList& paths) {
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
        openVideosInNewWindow(urls, std::nullopt); // this window keeps its video
        return;
    }
    if (urls.size() == 1) {
        loadVideoFile(urls.front(), true);
    } else if (openVideosAsTimelineHandler) {
        openVideosAsTimelineHandler(urls);
    } else {
        loadVideoFile(urls.front(), true);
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
    if (m_reorderSheet)
        m_reorderSheet->cancel(); // one sheet at a time
    auto* sheet = new VideoReorderViewController(urls, m_view ? m_view->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->onComplete = std::move(completion);
    QPointer<MainWindowController> weakSelf(this);
    sheet->onCancel = [weakSelf] {
        if (weakSelf)
            weakSelf->pendingDropImports.reset(); // files dropped with the videos are not imported
    };
    m_reorderSheet = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

VideoReorderViewController* MainWindowController::reorderSheet() const {
    return m_reorderSheet;
}
