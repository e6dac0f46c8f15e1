#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Platform::Media {
class PreviewSurface;
}

// Paints a capture source's pushed frames (a camera, a network camera): the newest frame of its
// surface, fitted into the view with its aspect kept, repainted whenever a newer one arrives.
// Main thread only.
class PreviewSurfaceView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewSurfaceView(std::shared_ptr<Platform::Media::PreviewSurface> surface,
                                QWidget* parent = nullptr);
    ~PreviewSurfaceView() override;

    const std::shared_ptr<Platform::Media::PreviewSurface>& surface() const { return m_surface; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<Platform::Media::PreviewSurface> m_surface;
};
