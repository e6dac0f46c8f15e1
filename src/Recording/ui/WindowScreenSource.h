#pragma once

#include "Platform/Media/SampleBuffer.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class ScreenCapture;
}

// Where a screen recording's pictures come from: the recorded window's content as shown. The
// program's own implementation reads the program's own windows on X11 (Platform::ScreenCapture);
// tests give their own. Main thread, except the two callbacks.
class RecordingScreenSource {
public:
    virtual ~RecordingScreenSource() = default;

    // Each picture; on the source's own thread. Set before start().
    std::function<void(const Platform::Media::SampleBuffer& sample)> onSample;
    // The source ended by itself; on the source's own thread.
    std::function<void(const QString& error)> onError;

    // Starts; the picture size, or none with `error` naming the cause.
    virtual std::optional<QSize> start(QString* error) = 0;
    // The windows to draw have changed or may have (called twice a second while recording).
    virtual void sweep() = 0;
    virtual void stop() = 0;
};

// The program's windows on X11: the recorded window's content (`content`, a widget inside `window`)
// with every visible window of the program over it (dialogs and popovers), but never menus,
// tooltips, or windows marked as left out of recordings (the countdown, the status window).
class WindowScreenSource : public RecordingScreenSource {
public:
    WindowScreenSource(QWidget* window, std::function<QWidget*()> contentProvider);
    ~WindowScreenSource() override;

    std::optional<QSize> start(QString* error) override;
    void sweep() override;
    void stop() override;

    // Whether `widget` is a window of ours that belongs in a recording.
    static bool isRecordedWindow(const QWidget* widget);

private:
    bool currentLayout(struct ScreenLayoutSnapshot* layout) const;

    QPointer<QWidget> m_window;
    std::function<QWidget*()> m_contentProvider;
    std::unique_ptr<Platform::ScreenCapture> m_capture;
};
