#include "App/MainWindow.h"

#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerEmptyStateView.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/ZentuFileKind.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle("Untitled");
    setMinimumSize(800, 600);
    QSize size(1280, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    resize(size.expandedTo(minimumSize()));

    m_playerView = new VideoPlayerView(this);
    setCentralWidget(m_playerView);
    m_controlBar = std::make_unique<CombinedControlBar>(m_playerView,
                                                        std::make_shared<ProfessionalControlPanelFactory>());
    // The control rows sit in the player's bottom band, over everything else; clicks reach them first.
    m_controlBar->sliderStack()->setParent(m_playerView);
    m_controlBar->controlStack()->setParent(m_playerView);
    m_controlBar->sliderStack()->show();
    m_controlBar->controlStack()->show();
    m_playerView->registerPrioritizedInteractiveOverlay(m_controlBar->sliderStack());
    m_playerView->registerPrioritizedInteractiveOverlay(m_controlBar->controlStack());
    m_playerView->installEventFilter(this);
    m_playerView->emptyStateView()->onOpenVideo = [this] { openVideo(); };
    m_playerView->onVideoLoaded = [this](bool loaded) {
        const auto& url = m_playerView->currentVideoURL();
        setWindowTitle(loaded && url ? QFileInfo(url->toLocalFile()).fileName() : QStringLiteral("Untitled"));
    };
    layoutControlStacks();
}

MainWindow::~MainWindow() = default;

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_playerView && event->type() == QEvent::Resize) {
        layoutControlStacks();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::layoutControlStacks() {
    const int width = m_playerView->width();
    const int height = m_playerView->height();
    // The slider 38 px above the bottom edge and 20 high, the buttons 8 px above it and 30 high.
    m_controlBar->sliderStack()->setGeometry(8, height - 38 - 20, std::max(width - 16, 0), 20);
    m_controlBar->controlStack()->setGeometry(8, height - 8 - 30, std::max(width - 16, 0), 30);
}

void MainWindow::openVideo(const QString& path) {
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    m_playerView->loadVideo(url, std::nullopt, true);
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
