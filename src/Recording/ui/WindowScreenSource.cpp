#include "Recording/ui/WindowScreenSource.h"

#include "Platform/ScreenCapture.h"
#include "Recording/ui/RecordingStatusItem.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>

struct ScreenLayoutSnapshot {
    Platform::ScreenCapture::Layout layout;
};

WindowScreenSource::WindowScreenSource(QWidget* window, std::function<QWidget*()> contentProvider)
    : m_window(window)
    , m_contentProvider(std::move(contentProvider)) {}

WindowScreenSource::~WindowScreenSource() {
    stop();
}

bool WindowScreenSource::isRecordedWindow(const QWidget* widget) {
    if (!widget || !widget->isWindow() || !widget->isVisible() || widget->isMinimized())
        return false;
    if (qobject_cast<const QMenu*>(widget) || widget->windowType() == Qt::ToolTip)
        return false;
    return !widget->property(RecordingStatusItem::kCaptureExcludedProperty).toBool();
}

bool WindowScreenSource::currentLayout(ScreenLayoutSnapshot* snapshot) const {
    QWidget* window = m_window;
    if (!window || !window->isVisible())
        return false;
    QWidget* content = m_contentProvider ? m_contentProvider() : nullptr;
    if (!content || content->window() != window)
        content = window;
    Platform::ScreenCapture::Layout& layout = snapshot->layout;
    layout.window = static_cast<std::uint32_t>(window->winId());
    layout.contentRect = QRect(content->mapTo(window, QPoint(0, 0)), content->size());
    layout.devicePixelRatio = window->devicePixelRatioF();
    layout.windows.clear();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (isRecordedWindow(widget) && widget->internalWinId())
            layout.windows.push_back(static_cast<std::uint32_t>(widget->internalWinId()));
    }
    return true;
}

std::optional<QSize> WindowScreenSource::start(QString* error) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        if (error)
            *error = QStringLiteral("Screen recording needs an X11 session; this session runs on “%1”.")
                         .arg(QGuiApplication::platformName());
        return std::nullopt;
    }
    ScreenLayoutSnapshot snapshot;
    if (!currentLayout(&snapshot)) {
        if (error)
            *error = QStringLiteral("No window available for recording.");
        return std::nullopt;
    }
    m_capture = std::make_unique<Platform::ScreenCapture>();
    m_capture->onSample = [this](const Platform::Media::SampleBuffer& sample) {
        if (onSample)
            onSample(sample);
    };
    m_capture->onError = [this](const QString& text) {
        if (onError)
            onError(text);
    };
    std::optional<QSize> size = m_capture->start(snapshot.layout, QByteArray(), error);
    if (!size)
        m_capture.reset();
    return size;
}

void WindowScreenSource::sweep() {
    ScreenLayoutSnapshot snapshot;
    if (m_capture && currentLayout(&snapshot))
        m_capture->updateWindows(snapshot.layout);
}

void WindowScreenSource::stop() {
    if (m_capture)
        m_capture->stop();
    m_capture.reset();
}
