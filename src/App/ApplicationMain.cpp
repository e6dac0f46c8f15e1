#include "App/ApplicationMain.h"

#include "App/AppDelegate.h"
#include "App/TextResponder.h"
#include "Document/ProjectDocument.h"
#include "Platform/Log.h"
#include "Platform/Media/CaptureDeviceInput.h"
#include "Platform/SerialQueue.h"
#include "Platform/SingleInstanceChannel.h"
#include "ProjectCommands/SendToStack.h"
#include "Recording/LiveHLSWriter.h"
#include "Recording/ui/RecordingCoordinator.h"
#include "Shared/ZentuFileKind.h"
#include "TagWindows/CustomTagManager.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

// Longer than the recording writer's own finalize time-out, after which it hands its file over.
constexpr int kRecordingFinalizeWaitMs = 20000;
// A live-review stop finishes its last segment and removes its session folder within a second or two.
constexpr int kLiveReviewStopWaitMs = 10000;

// A video named on the first launch's command line plays in the first project window the launch
// makes (the untitled one).
void openVideoInFirstWindow(AppDelegate& delegate, const QString& video) {
    AppDelegate::WindowHooks& hooks = delegate.windowHooks;
    if (!hooks.makeWindow || !hooks.openVideoFile) {
        return;
    }
    auto pending = std::make_shared<QString>(video);
    hooks.makeWindow = [makeWindow = hooks.makeWindow, openVideoFile = hooks.openVideoFile,
                        pending](ProjectDocument& document) -> QWidget* {
        QWidget* window = makeWindow(document);
        if (window != nullptr && !pending->isEmpty()) {
            // Once the shell has given the window its menu bar and shown it.
            QTimer::singleShot(0, window,
                               [window = QPointer<QWidget>(window), openVideoFile, path = *pending] {
                                   if (window) {
                                       openVideoFile(window, path);
                                   }
                               });
            pending->clear();
        }
        return window;
    };
}

// The source keys of every open project: staged bundles they use are kept by the sweep.
QStringList openProjectSourceKeys(const AppDelegate& delegate) {
    QStringList keys;
    for (const ProjectDocument* document : delegate.documents()) {
        for (const SourceGroup::Entry& entry : document->sourceGroup.entries) {
            keys << entry.sourceKey;
        }
    }
    return keys;
}

} // namespace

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
    // A turned-away peer is not shown to the user (it is not their launch), only logged.
    channel.onRefused = [](const QString& reason) {
        Platform::Log::warning(QStringLiteral("[Zentu]"),
                               QStringLiteral("a launch was turned away: ") + reason);
    };

    // Machines without a camera or a microphone (CI) can record from fixed stand-ins.
    Platform::Media::SimulatedCaptureDevices::addStandInsFromEnvironment();

    AppDelegate delegate;
    // Live-review folders that earlier runs left: removed off the main thread (a long capture's
    // folder holds thousands of segments). A folder whose capture runs in another instance stays.
    delegate.launchHooks.sweepLiveReviewOrphans = [] {
        static const auto sweepQueue =
            std::make_shared<Platform::SerialQueue>(QStringLiteral("zentu.livehls.sweep"));
        sweepQueue->async([] { LiveHLSWriter::sweepOrphans(); });
    };
    delegate.launchHooks.sweepSendToStackStaging = [&delegate] {
        SendToStackStaging::sweep(openProjectSourceKeys(delegate));
    };
    delegate.launchHooks.ensureLibraryFolder = [] {
        CustomTagManager::ensureLibraryDirectory();
        CustomTagManager::migrateFactoryNameCollisions();
    };
    if (plugIn) {
        plugIn(delegate);
    }
    // Another launch's files: its videos open as if chosen with "Open Video…", the rest as files
    // handed over by the desktop.
    channel.onOpenRequest = [&delegate](const QStringList& paths) {
        if (paths.isEmpty()) {
            delegate.handleReopen();
            return;
        }
        QStringList videos;
        QStringList others;
        for (const QString& path : paths) {
            (ZentuFileKind::kind(path) == ZentuFileKind::Kind::video ? videos : others) << path;
        }
        if (!others.isEmpty()) {
            delegate.openFiles(others);
        }
        if (!videos.isEmpty()) {
            delegate.openVideos(videos);
        }
    };
    TextFieldKeyGuard keyGuard;
    application.installEventFilter(&keyGuard);

    QStringList others;
    QString video;
    for (const QString& file : files) {
        if (ZentuFileKind::kind(file) == ZentuFileKind::Kind::video) {
            if (video.isEmpty()) {
                video = file;
            }
        } else {
            others << file;
        }
    }
    if (!video.isEmpty()) {
        openVideoInFirstWindow(delegate, video);
    }

    delegate.applicationWillFinishLaunching(application);
    if (!others.isEmpty()) {
        delegate.openFiles(others);
    }
    delegate.applicationDidFinishLaunching();
    const int code = QApplication::exec();
    // A screen recording stopped by the quit (its window closed) is still being written: the
    // program ends only once its movie has its index, or after the writer's own time-out.
    if (!RecordingCoordinator::waitForFinalizingRecordings(kRecordingFinalizeWaitMs)) {
        Platform::Log::warning(QStringLiteral("[Zentu.Recording]"),
                               QStringLiteral("quitting with a recording still being finalized"));
    }
    // A live capture ended by the quit (its window closed) began its live review's stop: the program
    // ends once the review's session folder is gone, so none stays beside the movies.
    if (!LiveHLSWriter::waitForStops(kLiveReviewStopWaitMs)) {
        Platform::Log::warning(QStringLiteral("[Zentu.LiveHLS]"),
                               QStringLiteral("quitting with a live-review folder still being removed"));
    }
    return code;
}
