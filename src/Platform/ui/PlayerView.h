#pragma once

#include "Platform/Media/Player.h"
#include "Platform/Media/PreviewSurface.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace Platform::Media {

// Shows pictures: an ordered list of layers, the first at the bottom, each a Player's current frame
// or a PreviewSurface's newest frame, fitted into the view with its aspect kept and centred
// (already turned upright by the player), drawn with its opacity. All layers are painted in one
// pass, so a change of opacity or of the list shows at the next paint with nothing in between.
// Child widgets are overlays drawn on top; the area outside the pictures is left to the parent's
// background. Main thread only.
class PlayerView : public QWidget {
    Q_OBJECT
public:
    struct Layer {
        Player* player = nullptr;                // not owned
        std::shared_ptr<PreviewSurface> surface; // or a pushed picture
        double opacity = 1.0;                    // 0 hides the layer, 1 covers what lies below
    };

    explicit PlayerView(QWidget* parent = nullptr);
    ~PlayerView() override;

    // Replaces the layers. A player already shown keeps its readiness; a new one is not ready until
    // it shows a picture of its item. A surface shown is told to ask this view to paint.
    void setLayers(std::vector<Layer> layers);
    const std::vector<Layer>& layers() const { return m_layers; }
    // One layer showing `player` (none for null).
    void setPlayer(Player* player);
    // The player of the bottom player layer, or null.
    Player* player() const;

    // True once every player layer shows a picture of its current item and, after a seek of its
    // player, the picture that seek landed on. Surface layers do not count.
    bool isReadyForDisplay() const { return m_readyForDisplay; }
    // The same for the layer of one player (false for a player that is not a layer).
    bool isReadyForDisplay(const Player* player) const;
    // Where the picture goes, in the view's coordinates; empty while the size is not known.
    QRect videoRect() const;
    // `content` scaled to fit inside `bounds` with its aspect kept, centred.
    static QRectF aspectFitRect(QSizeF content, QRectF bounds);

    // Paints that drew a picture, and paints that found no layer with one to draw (for tests and
    // benchmarks).
    std::int64_t framesPainted() const { return m_framesPainted; }
    std::int64_t emptyPaints() const { return m_emptyPaints; }

Q_SIGNALS:
    void readyForDisplayChanged(bool ready);
    // One player layer's readiness changed (see isReadyForDisplay(const Player*)).
    void layerReadyForDisplayChanged(Platform::Media::Player* player, bool ready);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Watch {
        QPointer<Player> player;
        bool ready = false;
        std::vector<QMetaObject::Connection> connections;
        QMetaObject::Connection status;
    };

    Watch* watchOf(const Player* player);
    void watchPlayer(Player* player);
    void frameChanged(Player* player);
    void itemChanged(Player* player);
    void seekStarted(Player* player);
    void setLayerReady(Player* player, bool ready);
    void updateReadiness();
    void updateOutputHints();
    QSizeF contentSize() const;
    QRect fittedRect(QSizeF content) const;

    std::vector<Layer> m_layers;
    std::vector<std::unique_ptr<Watch>> m_watches; // one per player layer
    QRect m_paintedRect;
    bool m_readyForDisplay = false;
    std::int64_t m_framesPainted = 0;
    std::int64_t m_emptyPaints = 0;
};

} // namespace Platform::Media
