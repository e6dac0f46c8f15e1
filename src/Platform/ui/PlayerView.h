#pragma once

#include "Platform/Media/Player.h"

#include <QPointer>
#include <QWidget>

namespace Platform::Media {

// Shows a Player's picture: the current frame fitted into the view with its aspect kept, centred,
// already turned upright by the player. Child widgets are overlays drawn on top of the picture; the
// area outside the picture is left to the parent's background. Main thread only.
class PlayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerView(QWidget* parent = nullptr);
    ~PlayerView() override;

    // Not owned; the view follows the player's frames until another player (or none) is set.
    void setPlayer(Player* player);
    Player* player() const { return m_player; }

    // True once a picture of the player's current item is on screen.
    bool isReadyForDisplay() const { return m_readyForDisplay; }
    // Where the picture goes, in the view's coordinates; empty while the size is not known.
    QRect videoRect() const;
    // `content` scaled to fit inside `bounds` with its aspect kept, centred.
    static QRectF aspectFitRect(QSizeF content, QRectF bounds);

    // Frames painted since the view was made (for tests and benchmarks).
    std::int64_t framesPainted() const { return m_framesPainted; }

Q_SIGNALS:
    void readyForDisplayChanged(bool ready);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void frameChanged();
    void itemChanged();
    void setReadyForDisplay(bool ready);
    void updateOutputHint();
    QSizeF contentSize() const;

    QPointer<Player> m_player;
    QMetaObject::Connection m_frameConnection;
    QMetaObject::Connection m_itemConnection;
    QMetaObject::Connection m_statusConnection;
    VideoFramePtr m_frame;
    QRect m_paintedRect;
    bool m_readyForDisplay = false;
    std::int64_t m_framesPainted = 0;
};

} // namespace Platform::Media
