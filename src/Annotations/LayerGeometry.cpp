#include "Annotations/LayerGeometry.h"

LayerGeometry LayerGeometry::capture(const AnnotationLayer& layer) {
    LayerGeometry geometry;
    geometry.frame = layer.frame;
    geometry.position = layer.position;
    if (layer.type() == AnnotationLayer::Type::shape) {
        const auto& shape = static_cast<const ShapeAnnotationLayer&>(layer);
        geometry.path = shape.path;
        geometry.lineWidth = shape.lineWidth;
    } else if (layer.type() == AnnotationLayer::Type::text) {
        geometry.font = static_cast<const TextAnnotationLayer&>(layer).font;
    }
    const QVariantMap& values = layer.values();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (isGeometryKey(it.key())) {
            geometry.keys.insert(it.key(), it.value());
        }
    }
    return geometry;
}

void LayerGeometry::applyTo(AnnotationLayer& layer) const {
    layer.frame = frame;
    layer.position = position;
    if (layer.type() == AnnotationLayer::Type::shape) {
        auto& shape = static_cast<ShapeAnnotationLayer&>(layer);
        shape.path = path;
        shape.lineWidth = lineWidth;
    } else if (layer.type() == AnnotationLayer::Type::text && font) {
        static_cast<TextAnnotationLayer&>(layer).font = *font;
    }
    const QVariantMap values = layer.values();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (isGeometryKey(it.key()) && !keys.contains(it.key())) {
            layer.setValue(it.key(), QVariant());
        }
    }
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        layer.setValue(it.key(), it.value());
    }
}

bool LayerGeometry::isGeometryKey(const QString& key) {
    return key == AnnotationKeys::lineStart || key == AnnotationKeys::lineEnd ||
           key.startsWith(QLatin1String("orig"));
}

QPointF layerPosition(const AnnotationLayer& layer) {
    if (layer.type() == AnnotationLayer::Type::shape) {
        return layer.position;
    }
    return layer.frame.center();
}

void setLayerPosition(AnnotationLayer& layer, QPointF position) {
    if (layer.type() == AnnotationLayer::Type::shape) {
        layer.position = position;
    } else {
        layer.frame.moveCenter(position);
    }
}

double fontSizeOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}
