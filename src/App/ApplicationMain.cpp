#include "App/ApplicationMain.h"

#include "App/AppDelegate.h"
#include "App/TextResponder.h"
#include "Platform/Log.h"
#include "Platform/SingleInstanceChannel.h"

#include <QApplication>
#include <QFileInfo>

int runApplication(QApplication& application, const std::function<void(AppDelegate& delegate)>& plugIn) {
    QStringList files;
    for (const QString& argument : application.arguments().mid(1)) {
        files << QFileInfo(argument).absoluteFilePath();
    }
    // A second launch hands its files (none: "show a window") to the running program and ends.
    const QString channelName = Platform::SingleInstanceChannel::serverName();
    if (Platform::SingleInstanceChannel::sendToRunningInstance(channelName, files)) {
        return 0;
    }
    Platform::SingleInstanceChannel channel(channelName);
    if (!channel.listen()) {
        Platform::Log::warning(QStringLiteral("[Zentu]"),
                               QStringLiteral("another launch could not be reached; running on its own"));
    }

    AppDelegate delegate;
    if (plugIn) {
        plugIn(delegate);
    }
    channel.onOpenRequest = [&delegate](const QStringList& paths) {
        if (paths.isEmpty()) {
            delegate.handleReopen();
        } else {
            delegate.openFiles(paths);
        }
    };
    TextFieldKeyGuard keyGuard;
    application.installEventFilter(&keyGuard);

    delegate.applicationWillFinishLaunching(application);
    if (!files.isEmpty()) {
        delegate.openFiles(files);
    }
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
