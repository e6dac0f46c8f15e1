#include "App/MainWindow.h"

#include "Platform/Media/Player.h"
#include "Platform/ui/PlayerView.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle("Untitled");
    setMinimumSize(800, 600);
    QSize size(1280, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    resize(size.expandedTo(minimumSize()));

    auto* placeholder = new QLabel("Open a video to begin", this);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setTextFormat(Qt::PlainText);
    setCentralWidget(placeholder);
}

MainWindow::~MainWindow() = default;

void MainWindow::openVideo(const QString& path) {
    using namespace Platform::Media;
    if (!m_player)
        m_player = new Player(this);
    auto* view = new PlayerView(this);
    view->setPlayer(m_player);
    setCentralWidget(view);
    setWindowTitle(QFileInfo(path).fileName());

    auto item = PlayerItem::create(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    connect(item.get(), &PlayerItem::statusChanged, this,
            [this, item = item.get()](PlayerItem::Status status) {
                if (status == PlayerItem::Status::ReadyToPlay)
                    m_player->play();
                else if (status == PlayerItem::Status::Failed && item->error())
                    statusBar()->showMessage(item->error()->description);
            });
    m_player->replaceCurrentItem(std::move(item));
}
