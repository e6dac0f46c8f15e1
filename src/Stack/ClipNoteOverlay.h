#pragma once

#include "Stack/ClipNote.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <optional>

// Draws a clip note as a band across the full width of a picture: a dark strip with a red accent
// line along its top, the note's number in an outlined badge and a thin divider, the note on up to
// two lines, and the row's name at the right edge. Used by the player's note overlay and burnt into
// exported movies. Stateless; needs a QGuiApplication (fonts). Any thread that may paint on a QImage.
class ClipNoteOverlay {
public:
    ClipNoteOverlay() = delete;

    struct Placed {
        QImage image; // device pixel ratio = the scale, so its size in points is `rect`'s
        QRectF rect;  // where it goes on the canvas (points, top-left origin): along the bottom edge
    };

    // The band for a canvas of `canvasSize` points shown at `scale` pixels a point (at least 1).
    // None for a blank note or a canvas without area.
    static std::optional<Placed> image(const ClipNote& note, QSizeF canvasSize, double scale);
    // The band bitmap for a canvas of `canvasSize` pixels: as wide as the canvas (rounded up), as
    // high as its text needs. None when it cannot be made.
    static std::optional<QImage> buildBand(const ClipNote& note, QSizeF canvasSize);
    // Greedy word wrap at spaces into at most `maxLines` lines; a last line that leaves words out
    // ends with "…". A word wider than `maxWidth` keeps a line of its own. Never empty.
    static QStringList wrap(const QString& text, const QFont& font, double maxWidth, int maxLines);
};
