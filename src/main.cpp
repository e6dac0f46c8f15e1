#include "App/ApplicationTheme.h"
#include "App/MainWindow.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Zentu");
    QApplication::setApplicationName("Zentu");
    QApplication::setApplicationVersion(QStringLiteral(ZENTU_VERSION));
    QApplication::setWindowIcon(QIcon(":/icons/zentu.svg"));
    ApplicationTheme::applyDark(application);

    MainWindow window;
    window.show();
    return QApplication::exec();
}
