// The project window's live capture with the stand-in camera, for the tests of the window's capture:
// a window with a new project whose alerts are collected, and a capture started into a saved project.
#pragma once

#include "App/AppDelegate.h"
#include "App/LiveCapture/WindowLiveCapture.h"
#include "App/MainMenuBar.h"
#include "App/MainWindow.h"
#include "App/MainWindowController.h"
#include "App/MultiRowTrackControllerPane.h"
#include "Document/ProjectDocument.h"
#include "Platform/Media/CaptureDeviceInput.h"
#include "Recording/LiveCapture.h"
#include "Track/ui/MultiRowTrackController.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/TagWindowTrackRow.h"

#include "support/TempDir.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// The length the window's timeline lays its tags out on.
inline double timelineSeconds(MainWindowController& controller) {
    auto* pane = dynamic_cast<MultiRowTrackControllerPane*>(controller.timelinePane());
    return pane ? pane->controller().trackView()->timelineDuration().seconds() : 0.0;
}

class WindowLiveCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::Media::SimulatedCaptureDevices::add({Platform::Media::CaptureDevice::Kind::camera,
                                                       QStringLiteral("stand-in:window-test"),
                                                       QStringLiteral("Window Test Camera")},
                                                      QStringLiteral("testsrc2=size=320x240:rate=30"));
        delegate = std::make_unique<AppDelegate>();
        MainWindow::installWindowHooks(delegate->windowHooks);
        delegate->terminate = [] {};
        openProject();
    }
    // A window with a new, untitled project; its alerts are told into `alerts`.
    void openProject() {
        document = delegate->newEmptyProject();
        ASSERT_NE(document, nullptr);
        window = qobject_cast<MainWindow*>(delegate->window(document));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        bar = qobject_cast<MainMenuBar*>(window->menuBar());
        menu = bar->menu(QStringLiteral("Recording"));
        live().showAlert = [this](const QString& title, const QString& text) {
            alerts << title + ": " + text;
        };
        live().ask = [](const QString&, const QString&, const QStringList&) { return 0; };
    }
    void TearDown() override {
        delegate.reset();
        Platform::Media::SimulatedCaptureDevices::removeAll(); // other tests count the cameras
    }

    WindowLiveCapture& live() { return window->controller().liveCapture(); }
    MultiRowTrackController& timeline() {
        return dynamic_cast<MultiRowTrackControllerPane*>(window->controller().timelinePane())->controller();
    }
    QStringList timelineRows() {
        QStringList labels;
        for (TagWindowTrackRow* row : timeline().trackView()->rows())
            labels << row->button().label;
        return labels;
    }
    // Starts the stand-in camera into a saved project (in `directory`, else the test folder) and waits
    // for the live session.
    void startCapture(const QString& name, const QString& directory = {}) {
        const QString package =
            QDir(directory.isEmpty() ? folder.path() : directory).filePath(name + QStringLiteral(".zentu"));
        ASSERT_TRUE(QDir().mkpath(package));
        document->setFileURL(package);
        LiveSourceChoice choice;
        choice.videoID = QStringLiteral("stand-in:window-test");
        live().startWithChoice(choice);
        ASSERT_TRUE(QTest::qWaitFor([&] { return live().isLiveSessionWired(); }, 40000))
            << alerts.join(QStringLiteral(" | ")).toStdString();
    }
    QAction* item(const char* action) {
        bar->validateMenu(menu);
        return bar->action(QString::fromLatin1(action));
    }

    std::unique_ptr<AppDelegate> delegate;
    ProjectDocument* document = nullptr;
    MainWindow* window = nullptr;
    MainMenuBar* bar = nullptr;
    QMenu* menu = nullptr;
    QStringList alerts;
    TestSupport::TempDir folder;
};
