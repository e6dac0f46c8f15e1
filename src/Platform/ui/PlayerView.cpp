#include "Platform/ui/PlayerView.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace Platform::Media {

PlayerView::PlayerView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
}

PlayerView::~PlayerView() = default;

void PlayerView::setPlayer(Player* player) {
    if (player == m_player)
        return;
    disconnect(m_frameConnection);
    disconnect(m_itemConnection);
    disconnect(m_statusConnection);
    m_player = player;
    m_frame.reset();
    setReadyForDisplay(false);
    if (m_player) {
        m_frameConnection = connect(m_player, &Player::frameChanged, this, [this] { frameChanged(); });
        m_itemConnection = connect(m_player, &Player::currentItemChanged, this, [this] { itemChanged(); });
        itemChanged();
        frameChanged();
    }
    update();
}

QSizeF PlayerView::contentSize() const {
    if (m_player && m_player->currentItem()) {
        const QSize size = m_player->currentItem()->presentationSize();
        if (!size.isEmpty())
            return size;
    }
    if (m_frame && !m_frame->image.isNull())
        return m_frame->image.size();
    return {};
}

QRectF PlayerView::aspectFitRect(QSizeF content, QRectF bounds) {
    if (content.isEmpty() || bounds.isEmpty())
        return QRectF(bounds.topLeft(), QSizeF(0, 0));
    const double scale = std::min(bounds.width() / content.width(), bounds.height() / content.height());
    const QSizeF fitted = content * scale;
    return QRectF(bounds.x() + (bounds.width() - fitted.width()) / 2.0,
                  bounds.y() + (bounds.height() - fitted.height()) / 2.0, fitted.width(), fitted.height());
}

QRect PlayerView::videoRect() const {
    const QRectF fitted = aspectFitRect(contentSize(), QRectF(rect()));
    return QRect(
        QPoint(static_cast<int>(std::lround(fitted.left())), static_cast<int>(std::lround(fitted.top()))),
        QSize(static_cast<int>(std::lround(fitted.width())), static_cast<int>(std::lround(fitted.height()))));
}

void PlayerView::itemChanged() {
    disconnect(m_statusConnection);
    m_frame.reset();
    setReadyForDisplay(false);
    if (m_player && m_player->currentItem())
        // The picture size is known once the item is ready: size the frames for this view from then on.
        m_statusConnection = connect(m_player->currentItem().get(), &PlayerItem::statusChanged, this,
                                     [this] { updateOutputHint(); });
    updateOutputHint();
    update();
}

void PlayerView::frameChanged() {
    if (!m_player)
        return;
    m_frame = m_player->currentFrame();
    // Only the picture's area changes between frames, unless its place moved.
    const QRect target = videoRect();
    if (target != m_paintedRect)
        update();
    else
        update(target);
    setReadyForDisplay(m_frame != nullptr);
}

void PlayerView::setReadyForDisplay(bool ready) {
    if (ready == m_readyForDisplay)
        return;
    m_readyForDisplay = ready;
    Q_EMIT readyForDisplayChanged(ready);
}

void PlayerView::updateOutputHint() {
    if (!m_player)
        return;
    const QSize size = videoRect().size();
    if (size.isEmpty())
        return;
    // Frames are rendered at the size they are shown, so painting is a plain copy.
    m_player->setVideoOutputHint(size * devicePixelRatioF());
}

void PlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateOutputHint();
}

void PlayerView::paintEvent(QPaintEvent* event) {
    m_paintedRect = videoRect();
    if (!m_frame || m_frame->image.isNull() || m_paintedRect.isEmpty())
        return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    const QSize deviceSize = m_paintedRect.size() * devicePixelRatioF();
    // The picture is normally rendered at this size already; after a resize it is scaled until the
    // next frame arrives at the new size.
    if (m_frame->image.size() != deviceSize)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(m_paintedRect, m_frame->image);
    ++m_framesPainted;
}

} // namespace Platform::Media
