#pragma once

#include <QWidget>

#include <memory>

namespace Platform::Media {
class PreviewSurface;
}

// Paints a capture source's pushed picture (a PreviewSurface), aspect-fit on black, repainting as new
// frames arrive. The player shows it over its picture while it is pinned to the live edge. Main thread.
class LivePreviewView : public QWidget {
    Q_OBJECT
public:
    explicit LivePreviewView(std::shared_ptr<Platform::Media::PreviewSurface> surface,
                             QWidget* parent = nullptr);
    ~LivePreviewView() override;

    const std::shared_ptr<Platform::Media::PreviewSurface>& surface() const { return m_surface; }
    int paintedFrames() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<Platform::Media::PreviewSurface> m_surface;
    int m_painted = 0;
};
