#include "App/MainWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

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
