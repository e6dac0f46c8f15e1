#pragma once

#include "Annotations/AnnotationLayer.h"
#include "Stack/SerializableAnnotation.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QUrl>

#include <optional>
#include <vector>

// The drawings of a stop frame as the stack keeps them (one SerializableAnnotation per layer), and
// the same drawings burnt into the stop frame's still for a movie export. The overlay picks the
// layers pinned to a stop frame and calls these; they touch nothing but their arguments. Geometry
// stays in the overlay's y-up coordinates, as it is on screen when the snapshot is taken: the
// records carry the overlay's size and picture rectangle, which become a restored layer's authoring
// stamp, so the overlay's rescale fits it onto the present picture. Main thread (fonts and pictures).
class QPainter;

namespace StopFrameAnnotations {

// The dash pattern of a dashed line, in points: 8 on, 6 off.
inline const std::vector<double> kDashedLinePattern{8, 6};

// The record of one layer. `videoRect` is the overlay's picture rectangle; an empty one stands for
// the whole overlay (0, 0, `boundsSize`).
SerializableAnnotation record(const AnnotationLayer& layer, QSizeF boundsSize, QRectF videoRect);
// The records of `layers` in their order.
std::vector<SerializableAnnotation> snapshot(const std::vector<AnnotationLayerPtr>& layers, QSizeF boundsSize,
                                             QRectF videoRect);

// A new layer built from a record, with the record's geometry as its authoring stamp ("origRefSize",
// "origVideoRect", "origPath", "origFrame" ...), not yet added or fitted. Pictures are read from the
// frame store of `videoURL`; without one, or when the file is missing or unreadable, the image layer
// stays empty but keeps its file name and aspect ratio. None for an image record without a file name.
AnnotationLayerPtr makeLayer(const SerializableAnnotation& record, const std::optional<QUrl>& videoURL);

// The picture rectangle stamped on the layers ("origVideoRect") when every layer that has one agrees;
// none when no layer has one, the first is empty or two differ.
std::optional<QRectF> authoringVideoRect(const std::vector<AnnotationLayerPtr>& layers);

// A copy of `picture`, at its pixel size, with `layers` drawn over it in order, hidden ones included.
// `videoRect` is where the picture lay in the overlay (the whole overlay, `boundsSize`, when not
// given); the drawings scale with it, so shapes, dashes and text stay sharp at any export size.
// None when there are no layers, the picture is null or the rectangle is empty.
std::optional<QImage> renderAnnotationsImage(const std::vector<AnnotationLayerPtr>& layers,
                                             const QImage& picture, std::optional<QRectF> videoRect,
                                             QSizeF boundsSize);

// The contents of a text or picture drawing, upright, with (0, 0) at its frame's top-left corner and
// `size` its frame's size: a text's box with its rounded corners, border and words; a picture fitted
// inside the frame with its proportions kept. Shared by the screen and the export.
void drawText(QPainter& painter, const TextAnnotationLayer& text, const QSizeF& size);
void drawPicture(QPainter& painter, const ImageAnnotationLayer& image, const QSizeF& size);

} // namespace StopFrameAnnotations
