#pragma once

#include "Annotations/AnnotationLayer.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QVariantMap>

#include <optional>

// Everything that places a drawing: its frame and position, a shape's path and line width, a text's
// font, the line and spotlight corner keys and the whole authoring stamp (the "orig" keys). Undo
// puts all of it back together, so a later refit from the stamp never brings an undone edit back.
struct LayerGeometry {
    QRectF frame;
    QPointF position;
    std::optional<AnnotationPath> path;
    double lineWidth = 0;
    std::optional<QFont> font;
    // The geometry keys present on the layer; a key missing here is removed when applied.
    QVariantMap keys;

    static LayerGeometry capture(const AnnotationLayer& layer);
    void applyTo(AnnotationLayer& layer) const;

    // Whether a key belongs to the geometry: "lineStart", "lineEnd" and every "orig..." key.
    static bool isGeometryKey(const QString& key);

    friend bool operator==(const LayerGeometry&, const LayerGeometry&) = default;
};

// The point a move drags: a shape's position, the centre of a text's or picture's frame.
QPointF layerPosition(const AnnotationLayer& layer);
void setLayerPosition(AnnotationLayer& layer, QPointF position);

// A text's font size in points (a Qt logical pixel each).
double fontSizeOf(const QFont& font);
