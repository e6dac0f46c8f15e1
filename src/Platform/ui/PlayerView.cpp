/*
 * Paints a stack of player frames and pushed surface pictures into one widget and tracks when each
 * player's picture is current. setLayers is the single way in for changes: it rewires surface
 * callbacks, drops and adds player watches, then refreshes readiness, output sizes and the paint.
 * Each watch turns its player's signals into itemChanged, seekStarted and frameChanged, which
 * update readiness through setLayerReady. Painting pulls the newest frame from each layer, while
 * updateOutputHints tells players in advance what size to render.
 */
#include "Platform/ui/PlayerView.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Platform::Media {

PlayerView::PlayerView(QWidget* parent)
    : QWidget(parent) {
    // Qt then does not fill the widget before painting, so whatever paintEvent leaves untouched
    // shows the parent.
    setAttribute(Qt::WA_NoSystemBackground);
}

// Surfaces are shared and may outlive the view, so their callbacks are cleared. The connections
// are cut here because QObject would cut them only after m_layers and m_watches are gone, and a
// signal in between would reach destroyed members.
PlayerView::~PlayerView() {
    for (const Layer& layer : m_layers)
        if (layer.surface)
            layer.surface->onFrameChanged = nullptr;
    for (const auto& watch : m_watches) {
        for (const auto& connection : watch->connections)
            disconnect(connection);
        disconnect(watch->status);
    }
}

void PlayerView::setPlayer(Player* player) {
    if (player == this->player() && m_layers.size() <= 1)
        return;
    std::vector<Layer> layers;
    if (player)
        layers.push_back(Layer{player, nullptr, 1.0});
    setLayers(std::move(layers));
}

Player* PlayerView::player() const {
    for (const Layer& layer : m_layers)
        if (layer.player)
            return layer.player;
    return nullptr;
}

// The old m_layers is needed to find dropped surfaces and must stay in place until that loop is
// done. Players that stay keep their watch, and with it their readiness.
void PlayerView::setLayers(std::vector<Layer> layers) {
    // Surfaces no longer shown stop asking this view to paint; new ones start.
    for (const Layer& old : m_layers) {
        if (!old.surface)
            continue;
        const bool kept = std::any_of(layers.begin(), layers.end(),
                                      [&](const Layer& layer) { return layer.surface == old.surface; });
        if (!kept)
            old.surface->onFrameChanged = nullptr;
    }
    for (Layer& layer : layers) {
        if (layer.player)
            layer.surface.reset(); // a layer is one or the other
        // NaN passes through std::clamp unchanged, so it is caught first and hides the layer; 1.7
        // becomes 1.
        layer.opacity = std::isfinite(layer.opacity) ? std::clamp(layer.opacity, 0.0, 1.0) : 0.0;
        if (layer.surface) {
            // The surface can hold this callback longer than the view lives, so it captures a
            // guarded pointer and not a bare this.
            QPointer<PlayerView> view(this);
            layer.surface->onFrameChanged = [view] {
                if (view)
                    view->update();
            };
        }
    }
    // Players no longer shown are let go; new ones are followed.
    std::erase_if(m_watches, [&](const std::unique_ptr<Watch>& watch) {
        // A QPointer is already null when its player announces its destruction. Without the null
        // test it would match a surface layer, whose player is null as well, and the dead watch
        // would stay.
        const bool kept = watch->player && std::any_of(layers.begin(), layers.end(), [&](const Layer& layer) {
                              return layer.player == watch->player;
                          });
        if (!kept) {
            for (const auto& connection : watch->connections)
                disconnect(connection);
            disconnect(watch->status);
        }
        return !kept;
    });
    // The new list must be in place before watchPlayer runs, since that computes sizes from
    // m_layers. The watchOf test gives a player used in two layers a single watch.
    m_layers = std::move(layers);
    for (const Layer& layer : m_layers)
        if (layer.player && !watchOf(layer.player))
            watchPlayer(layer.player);
    // Dropping a layer can change overall readiness without any player changing: with A ready and
    // B not, removing B makes the view ready.
    updateReadiness();
    updateOutputHints();
    update();
}

PlayerView::Watch* PlayerView::watchOf(const Player* player) {
    for (const auto& watch : m_watches)
        if (watch->player == player)
            return watch.get();
    return nullptr;
}

bool PlayerView::isReadyForDisplay(const Player* player) const {
    for (const auto& watch : m_watches)
        if (watch->player == player)
            return watch->ready;
    return false;
}

void PlayerView::watchPlayer(Player* player) {
    auto watch = std::make_unique<Watch>();
    watch->player = player;
    watch->connections.push_back(
        connect(player, &Player::frameChanged, this, [this, player] { frameChanged(player); }));
    watch->connections.push_back(
        connect(player, &Player::currentItemChanged, this, [this, player] { itemChanged(player); }));
    watch->connections.push_back(
        connect(player, &Player::seekStarted, this, [this, player] { seekStarted(player); }));
    // By now only the QObject part of the player is left, so the pointer is compared and never
    // followed. The list is copied because setLayers still needs the old one to compare against.
    watch->connections.push_back(connect(player, &QObject::destroyed, this, [this, player] {
        std::vector<Layer> layers = m_layers;
        std::erase_if(layers, [&](const Layer& layer) { return layer.player == player; });
        setLayers(std::move(layers));
    }));
    // Stored before the two calls below, because itemChanged and setLayerReady find the watch
    // through watchOf and do nothing without it. itemChanged clears readiness, then frameChanged
    // grants it at once if the player already has a settled picture.
    m_watches.push_back(std::move(watch));
    itemChanged(player);
    frameChanged(player);
}

QSizeF PlayerView::contentSize() const {
    // The bottom player's picture decides where pictures go; a surface's when there is no player.
    for (const Layer& layer : m_layers) {
        if (!layer.player)
            continue;
        // The item's size can be empty until it is ready; the current frame's own size then stands
        // in, and after that the next player layer.
        if (layer.player->currentItem()) {
            const QSize size = layer.player->currentItem()->presentationSize();
            if (!size.isEmpty())
                return size;
        }
        if (const VideoFramePtr frame = layer.player->currentFrame(); frame && !frame->image.isNull())
            return frame->image.size();
    }
    for (const Layer& layer : m_layers)
        if (layer.surface && !layer.surface->pictureSize().isEmpty())
            return layer.surface->pictureSize();
    return {};
}

// The smaller of the two ratios wins: 1920x1080 in 800x600 scales by 0.4167 to 800x450, placed at
// y = 75. The empty check also prevents a division by zero.
QRectF PlayerView::aspectFitRect(QSizeF content, QRectF bounds) {
    if (content.isEmpty() || bounds.isEmpty())
        return QRectF(bounds.topLeft(), QSizeF(0, 0));
    const double scale = std::min(bounds.width() / content.width(), bounds.height() / content.height());
    const QSizeF fitted = content * scale;
    return QRectF(bounds.x() + (bounds.width() - fitted.width()) / 2.0,
                  bounds.y() + (bounds.height() - fitted.height()) / 2.0, fitted.width(), fitted.height());
}

// Position and size are rounded separately, so the size does not depend on where the picture
// lands. 1080x1920 in 800x600 is 337.5 wide at x = 231.25, which gives 338 at 231.
QRect PlayerView::fittedRect(QSizeF content) const {
    const QRectF fitted = aspectFitRect(content, QRectF(rect()));
    return QRect(
        QPoint(static_cast<int>(std::lround(fitted.left())), static_cast<int>(std::lround(fitted.top()))),
        QSize(static_cast<int>(std::lround(fitted.width())), static_cast<int>(std::lround(fitted.height()))));
}

QRect PlayerView::videoRect() const {
    return fittedRect(contentSize());
}

void PlayerView::itemChanged(Player* player) {
    Watch* watch = watchOf(player);
    if (!watch)
        return;
    // The previous item's status must no longer trigger size updates here. Readiness drops even if
    // the old picture is still on screen, since it does not belong to the new item.
    disconnect(watch->status);
    setLayerReady(player, false);
    if (player->currentItem())
        // The picture size is known once the item is ready: size the frames for this view from then on.
        watch->status = connect(player->currentItem().get(), &PlayerItem::statusChanged, this,
                                [this] { updateOutputHints(); });
    updateOutputHints();
    update();
}

void PlayerView::seekStarted(Player* player) {
    setLayerReady(player, false);
}

void PlayerView::frameChanged(Player* player) {
    // Only the picture's area changes between frames, unless its place moved.
    const QRect target = videoRect();
    // When the picture moved, the area it covered before must be repainted too, and with several
    // layers the others may cover different areas. Both cases repaint the whole view.
    if (target != m_paintedRect || m_layers.size() > 1)
        update();
    else
        update(target);
    // A picture shown while a seek runs is not the seek's: readiness waits for the one it lands on.
    setLayerReady(player, player->currentFrame() != nullptr && !player->isSeeking());
}

void PlayerView::setLayerReady(Player* player, bool ready) {
    Watch* watch = watchOf(player);
    if (!watch || watch->ready == ready)
        return;
    // Stored before the signal, so a slot asking about this player sees the new value; the
    // view-wide state follows only afterwards.
    watch->ready = ready;
    Q_EMIT layerReadyForDisplayChanged(player, ready);
    updateReadiness();
}

void PlayerView::updateReadiness() {
    // Starts false without watches, so a view showing only surfaces never reports ready.
    bool ready = !m_watches.empty();
    for (const auto& watch : m_watches)
        ready = ready && watch->ready;
    if (ready == m_readyForDisplay)
        return;
    m_readyForDisplay = ready;
    Q_EMIT readyForDisplayChanged(ready);
}

void PlayerView::updateOutputHints() {
    for (const Layer& layer : m_layers) {
        if (!layer.player)
            continue;
        QSizeF content;
        if (layer.player->currentItem())
            content = layer.player->currentItem()->presentationSize();
        // Each player is sized by its own item, and by the shared content size while that is
        // unknown. The hint is in device pixels: 800x450 at a ratio of 2 asks for 1600x900.
        const QSize size = fittedRect(content.isEmpty() ? contentSize() : content).size();
        if (!size.isEmpty())
            // Frames are rendered at the size they are shown, so painting is a plain copy.
            layer.player->setVideoOutputHint(size * devicePixelRatioF());
    }
}

void PlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateOutputHints();
}

void PlayerView::paintEvent(QPaintEvent* event) {
    // Remembered so that frameChanged can tell whether the next picture still lands on the same
    // spot.
    m_paintedRect = videoRect();
    QPainter painter(this);
    painter.setClipRegion(event->region());
    bool painted = false;
    for (const Layer& layer : m_layers) {
        if (layer.opacity <= 0)
            continue;
        QImage image;
        QRect target;
        if (layer.player) {
            const VideoFramePtr frame = layer.player->currentFrame();
            if (!frame || frame->image.isNull())
                continue;
            image = frame->image;
            QSizeF content;
            if (layer.player->currentItem())
                content = layer.player->currentItem()->presentationSize();
            target = fittedRect(content.isEmpty() ? QSizeF(image.size()) : content);
        } else if (layer.surface) {
            target = fittedRect(layer.surface->pictureSize());
            if (target.isEmpty())
                continue;
            // The surface is asked for device pixels, so on a high-density screen its picture
            // needs no scaling up.
            image = layer.surface->image(target.size() * devicePixelRatioF());
        }
        if (image.isNull() || target.isEmpty())
            continue;
        painter.setOpacity(layer.opacity);
        // The picture is normally rendered at this size already; after a resize it is scaled until
        // the next frame arrives at the new size.
        painter.setRenderHint(QPainter::SmoothPixmapTransform,
                              image.size() != target.size() * devicePixelRatioF());
        painter.drawImage(target, image);
        painted = true;
    }
    // A paint with an empty layer list is counted in neither total.
    if (painted)
        ++m_framesPainted;
    else if (!m_layers.empty())
        ++m_emptyPaints;
}

} // namespace Platform::Media
