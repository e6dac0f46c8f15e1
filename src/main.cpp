#include "App/AppDelegate.h"
#include "App/ApplicationMain.h"
#include "App/MainWindow.h"
#include "Platform/Crypto.h"
#include "Platform/Media/PictureMemory.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    // Before any thread starts (Qt's own, ours, the media libraries'): they may use OpenSSL.
    Platform::Crypto::initialize();
    Platform::Media::shareAllocatorArenas();
    Q_INIT_RESOURCE(resources); // the resources live in the static zentu_ui library
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Zentu");
    QApplication::setApplicationName("Zentu");
    QApplication::setApplicationVersion(QStringLiteral(ZENTU_VERSION));
    QApplication::setWindowIcon(QIcon(":/icons/zentu.svg"));
    // `zentu file.mp4` plays the file in the launch's project window.
    return runApplication(application,
                          [](AppDelegate& delegate) { MainWindow::installWindowHooks(delegate); });
}
