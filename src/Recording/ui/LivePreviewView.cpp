/*
 * Draws the latest picture of a shared surface letterboxed: the surface's callback schedules a
 * repaint, and the paint handler pulls an image at the size it needs.
 */
#include "Recording/ui/LivePreviewView.h"

#include "Platform/Media/PreviewSurface.h"

#include <QPainter>
#include <QPointer>

LivePreviewView::LivePreviewView(std::shared_ptr<Platform::Media::PreviewSurface> surface, QWidget* parent)
    : QWidget(parent)
    , m_surface(std::move(surface)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (m_surface) {
        QPointer<LivePreviewView> weakSelf(this);
        m_surface->onFrameChanged = [weakSelf] {
            if (weakSelf)
                weakSelf->update();
        };
    }
}

LivePreviewView::~LivePreviewView() {
    // The surface is shared and may outlive this view, so its callback is cleared here.
    if (m_surface)
        m_surface->onFrameChanged = nullptr;
}

void LivePreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_surface || !m_surface->hasFrame())
        return;
    const QSize picture = m_surface->pictureSize();
    if (picture.isEmpty())
        return;
    const QSize fitted = picture.scaled(size(), Qt::KeepAspectRatio);
    // Asks in device pixels: a 400x225 fit at ratio 2 requests 800x450, drawn back into 400x225.
    const QImage image = m_surface->image(fitted * devicePixelRatioF());
    if (image.isNull())
        return;
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, image);
    ++m_painted;
}
