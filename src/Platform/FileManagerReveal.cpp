#include "Platform/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>

namespace Platform {
namespace {

constexpr int kShowItemsTimeoutMs = 5000;

void showItemsOverDBus(const QStringList& uris, std::function<void(bool)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << uris << QString();
    // Asynchronous: a slow or absent file manager never blocks the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kShowItemsTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* call) {
                         const bool shown = !call->isError();
                         call->deleteLater();
                         done(shown);
                     });
}

// Opens the folder with the desktop's launcher; a desktop without one opens nothing (Qt would only
// warn that it found no launcher, and the window's note already says where the file is).
bool openFolderOnDesktop(const QUrl& folder) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    return QDesktopServices::openUrl(folder);
}

} // namespace

FileManagerReveal::FileManagerReveal()
    : showItems(showItemsOverDBus)
    , openFolder(openFolderOnDesktop) {}

void FileManagerReveal::reveal(const QUrl& file) const {
    if (!file.isLocalFile()) {
        return;
    }
    const QString path = file.toLocalFile();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    const std::function<bool(const QUrl&)> open = openFolder;
    showItems({QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)}, [open, folder](bool shown) {
        if (!shown && open) {
            open(folder);
        }
    });
}

} // namespace Platform
