#pragma once

#include <QImage>
#include <QRectF>

#include <optional>

class QPainter;

// A stop frame's picture repeated across its clip box at half opacity. Painted by the box, never a
// widget of its own: a stack of a thousand stop frames costs no extra widgets. The picture is scaled
// once to the drawn pixel height and kept; only a new pixel height (another screen) scales it again.
// Main thread.
class TilingImageView {
public:
    const QImage& tileImage() const { return m_tileImage; }
    // A new picture; the scaled copy is dropped and made again on the next draw.
    void setTileImage(const QImage& image);
    bool hasImage() const { return !m_tileImage.isNull(); }

    // Tiles the picture from the left of `bounds` at fraction 0.5, clipped to `bounds`; `scale` is
    // the device pixel ratio the picture is prepared for.
    void draw(QPainter& painter, const QRectF& bounds, double scale);

    // The picture's bitmap scaled to `pixelHeight` pixels (width keeping the aspect ratio), with a
    // point size of pixels / scale; none for an image without a bitmap.
    static std::optional<QImage> downsample(const QImage& image, int pixelHeight, double scale);

    // The pixel height the kept copy was made for (0 before the first draw).
    int scaledForPixelHeight() const { return m_scaledForPixelHeight; }

private:
    QImage m_tileImage;
    QImage m_scaledTile;
    int m_scaledForPixelHeight = 0;
};
