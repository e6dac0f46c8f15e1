#include "App/MainWindow.h"

#include "App/MainWindowController.h"
#include "Core/ProjectDocument.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/ZentuFileKind.h"
#include "Tagging/TagManager.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_document(std::make_unique<ProjectDocument>())
    , m_controller(std::make_unique<MainWindowController>()) {
    setWindowTitle("Untitled");
    setMinimumSize(800, 600);
    QSize size(1280, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    resize(size.expandedTo(minimumSize()));

    // The document gives the window its models before the view is built.
    m_controller->tagManager =
        std::make_shared<TagManager>(m_document->tagsData.tags, m_document->tagsData.categories);
    m_controller->trackRowStore = &m_document->trackRowStore;
    m_controller->loadView();
    setCentralWidget(m_controller->view());

    m_controller->onOpenVideoRequested = [this] { openVideo(); };
    // Until the import paths exist, the first video of a drop plays here; other files are left alone.
    m_controller->handleDroppedFiles = [this](const QList<QUrl>& urls) {
        for (const QUrl& url : urls) {
            if (ZentuFileKind::kind(url) == ZentuFileKind::Kind::video) {
                m_controller->loadVideoFile(url, true);
                return;
            }
        }
    };
    VideoPlayerView* player = playerView();
    player->onVideoLoaded = [this, player](bool loaded) {
        const auto& url = player->currentVideoURL();
        setWindowTitle(loaded && url ? QFileInfo(url->toLocalFile()).fileName() : QStringLiteral("Untitled"));
    };
}

MainWindow::~MainWindow() {
    // The view belongs to this window; the controller goes first so none of its callbacks outlive it.
    m_controller.reset();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A closed window keeps no application filters, even while the object lives on.
    m_controller->viewWillClose();
    QMainWindow::closeEvent(event);
}

VideoPlayerView* MainWindow::playerView() const {
    return m_controller->videoPlayerView();
}

CombinedControlBar* MainWindow::controlBar() const {
    return m_controller->controlPanel();
}

void MainWindow::openVideo(const QString& path) {
    m_controller->loadVideoFile(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), true);
}

void MainWindow::openVideo() {
    QStringList patterns;
    for (const QString& extension : ZentuFileKind::openPanelVideoTypes()) {
        patterns << QStringLiteral("*.") + extension;
    }
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open Video"), QString(),
                                     QStringLiteral("Videos (") + patterns.join(' ') + QStringLiteral(")"));
    if (!path.isEmpty()) {
        openVideo(path);
    }
}
