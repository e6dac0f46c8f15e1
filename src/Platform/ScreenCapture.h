#pragma once

#include "Platform/Media/SampleBuffer.h"

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Platform {

// Records the content rectangle of one of the program's windows on X11, drawing only the program's
// own windows: while it runs, each of them is redirected (Composite, automatic: the screen still
// shows it) and a capture thread with its own X connection reads their pixmaps through MIT-SHM,
// stacks them in the root window's order, clips them to the rectangle, adds the pointer (XFixes) and
// scales to logical pixels, at most 30 frames a second. Windows of other programs never appear,
// whatever covers the window; nor do the program's own windows that are not in the list (menus, the
// countdown, the status window).
//
// The output size is fixed at start: even, one pixel per logical pixel. When the rectangle later
// changes size, the picture is fitted into it with black borders.
//
// Threads: start(), updateWindows() and stop() on one thread (the main thread); onSample and onError
// run on the capture thread ("zentu.recording.screen").
class ScreenCapture {
public:
    static constexpr int kFramesPerSecond = 30;

    // What to record: the window that holds the content, the content rectangle in the window's
    // logical pixels, the window's device pixel ratio, and every window of the program to draw
    // (the target included), as X window ids.
    struct Layout {
        std::uint32_t window = 0;
        QRect contentRect;
        double devicePixelRatio = 1.0;
        std::vector<std::uint32_t> windows;
    };

    ScreenCapture();
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // Each picture, BGRA, stamped with the host clock. Capture thread.
    std::function<void(const Media::SampleBuffer& sample)> onSample;
    // The capture ended by itself (the window or the display went away). Capture thread.
    std::function<void(const QString& error)> onError;

    // Connects to `display` (empty: $DISPLAY), checks the extensions and starts the capture thread.
    // The output size, or none with `error` naming the cause.
    std::optional<QSize> start(const Layout& layout, const QByteArray& display, QString* error);
    // The windows and the rectangle as they are now (the owner calls it twice a second).
    void updateWindows(const Layout& layout);
    // Stops the thread and ends the redirection; safe without a start.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }
    QSize outputSize() const { return m_outputSize; }
    // Pictures handed to onSample so far.
    std::int64_t sampleCount() const { return m_sampleCount.load(); }

    // The output size for a content rectangle: its logical size, made even (1281 x 721 -> 1280 x 720).
    static QSize outputSizeFor(const QRect& contentRect);
    // Where a picture of `source` size goes inside `output`: scaled to fit, centred.
    static QRect fittedRect(QSize source, QSize output);

private:
    class Connection;
    void run();

    std::unique_ptr<Connection> m_connection;
    std::mutex m_layoutMutex;
    Layout m_layout;
    bool m_layoutChanged = true;
    QSize m_outputSize;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<std::int64_t> m_sampleCount{0};
    std::thread m_thread;
};

} // namespace Platform
