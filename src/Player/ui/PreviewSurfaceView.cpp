/*
 * Paints the newest frame of a shared surface; the surface's callback only schedules a repaint,
 * and the frame is fetched while painting.
 */
#include "Player/ui/PreviewSurfaceView.h"

#include "Platform/Media/PreviewSurface.h"
#include "Platform/ui/PlayerView.h"

#include <QPainter>

PreviewSurfaceView::PreviewSurfaceView(std::shared_ptr<Platform::Media::PreviewSurface> surface,
                                       QWidget* parent)
    : QWidget(parent)
    , m_surface(std::move(surface)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_surface) {
        QPointer<PreviewSurfaceView> self(this);
        m_surface->onFrameChanged = [self] {
            if (self)
                self->update();
        };
    }
}

PreviewSurfaceView::~PreviewSurfaceView() {
    // The surface is shared and may outlive the view, so the callback is taken back here.
    if (m_surface)
        m_surface->onFrameChanged = nullptr;
}

void PreviewSurfaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_surface || !m_surface->hasFrame())
        return;
    const QRectF target =
        Platform::Media::PlayerView::aspectFitRect(QSizeF(m_surface->pictureSize()), QRectF(rect()));
    // Asks for the image in device pixels to keep it sharp: a 400 by 300 target at a ratio of 2
    // requests 800 by 600.
    const QImage image = m_surface->image((target.size() * devicePixelRatioF()).toSize());
    if (!image.isNull())
        painter.drawImage(target, image);
}
