#pragma once

#include "Track/ui/InstanceBoxView.h"

#include <QColor>
#include <QTransform>

class QPainter;

// Paints a row's boxes as images placed on whole device pixels. A box's body (shadow, fill and
// border) depends only on its look and width, and its caption only on its text, so each is drawn
// once per device pixel ratio, kept in a cache shared by every row, and blitted after that: drawing
// hundreds of antialiased rounded boxes and laying out their captions on every paint cost several
// milliseconds per view, four times that at a device pixel ratio of 2.
//
// While it lives, the painter draws in device pixels (its transform reduced to a translation), so a
// blit is a plain copy. Under any transform other than an equal scale in x and y plus a translation
// it stays inactive and boxes are painted as vectors. Main thread only: the caches are not locked.
class TrackBoxRaster {
public:
    explicit TrackBoxRaster(QPainter& painter);
    ~TrackBoxRaster();
    TrackBoxRaster(const TrackBoxRaster&) = delete;
    TrackBoxRaster& operator=(const TrackBoxRaster&) = delete;

    bool isActive() const { return m_scale > 0; }
    // Paints one box as InstanceBoxView::paint would, its edges on device pixels.
    void paint(const InstanceBoxView& box);

    // Images made since the program started, for tests: a repeated paint makes none.
    static int imagesMade();

private:
    // The device pixel edge nearest to a logical x (or y) of the painter's own coordinates, in the
    // device-pixel coordinates the painter uses meanwhile.
    double deviceX(double x) const;
    double deviceY(double y) const;
    void paintBody(const InstanceBoxView::Look& look, double left, double right, double top);
    void paintCaption(const InstanceBoxView& box, const QColor& color);

    QPainter& m_painter;
    QTransform m_savedWorld;
    double m_savedOpacity = 1;
    double m_scale = 0;   // device pixels per logical pixel; 0 while inactive
    double m_offsetX = 0; // the device translation, which the painter keeps
    double m_offsetY = 0;
};
