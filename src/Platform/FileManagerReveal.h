#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace Platform {

// Shows a file selected in the desktop's file manager, through the freedesktop FileManager1 D-Bus
// service ("ShowItems"); without that service, opens the file's folder. Never opens the file itself:
// what a file does when opened is the user's choice. Main thread; the D-Bus call is asynchronous.
class FileManagerReveal {
public:
    FileManagerReveal();

    // Asks the file manager to show these file URIs; reports false at once when there is no session
    // bus, else later through `done` (false when the service failed or is missing). A test seam: the
    // constructor sets the D-Bus call.
    std::function<void(const QStringList& uris, std::function<void(bool shown)> done)> showItems;
    // Opens a folder in the desktop's default way. A test seam: the constructor sets the default.
    std::function<bool(const QUrl& folder)> openFolder;

    // Only local files are revealed; anything else is ignored.
    void reveal(const QUrl& file) const;
};

} // namespace Platform
