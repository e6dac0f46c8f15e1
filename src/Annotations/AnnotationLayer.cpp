#include "Annotations/AnnotationLayer.h"

#include <algorithm>

void AnnotationLayer::setValue(const QString& key, const QVariant& value) {
    if (value.isValid()) {
        m_values.insert(key, value);
    } else {
        m_values.remove(key);
    }
}

std::optional<QString> AnnotationLayer::stringValue(const QString& key) const {
    const QVariant v = m_values.value(key);
    if (v.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return v.toString();
}

std::optional<QPointF> AnnotationLayer::pointValue(const QString& key) const {
    const QVariant v = m_values.value(key);
    if (v.typeId() != QMetaType::QPointF) {
        return std::nullopt;
    }
    return v.toPointF();
}

QRectF ShapeAnnotationLayer::box() const {
    if (!path) {
        return frame;
    }
    return path->boundingRect().translated(position);
}

ImageAnnotationLayer::ImageAnnotationLayer(const QImage& picture, const QString& filename)
    : AnnotationLayer(Type::image)
    , imageFilename(filename) {
    if (picture.isNull()) {
        return;
    }
    image = picture;
    const QSizeF size = picture.deviceIndependentSize();
    aspectRatio = size.width() / std::max(size.height(), 1.0);
    frame = QRectF(0, 0, 200, 200 / aspectRatio);
}

QString textAlignmentName(int alignment) {
    switch (alignment) {
    case 0:
        return QStringLiteral("left");
    case 2:
        return QStringLiteral("right");
    case 3:
        return QStringLiteral("justified");
    default:
        return QStringLiteral("center");
    }
}

int textAlignmentFromName(const std::optional<QString>& name) {
    if (name == QLatin1String("left")) {
        return 0;
    }
    if (name == QLatin1String("right")) {
        return 2;
    }
    if (name == QLatin1String("justified")) {
        return 3;
    }
    return 1;
}

int textAlignmentValue(Qt::Alignment alignment) {
    if (alignment & Qt::AlignLeft) {
        return 0;
    }
    if (alignment & Qt::AlignRight) {
        return 2;
    }
    if (alignment & Qt::AlignJustify) {
        return 3;
    }
    return 1;
}

std::shared_ptr<AnnotationLayer> copyOfAnnotationLayer(const AnnotationLayer& layer) {
    switch (layer.type()) {
    case AnnotationLayer::Type::shape:
        return std::make_shared<ShapeAnnotationLayer>(static_cast<const ShapeAnnotationLayer&>(layer));
    case AnnotationLayer::Type::text:
        return std::make_shared<TextAnnotationLayer>(static_cast<const TextAnnotationLayer&>(layer));
    case AnnotationLayer::Type::image:
        return std::make_shared<ImageAnnotationLayer>(static_cast<const ImageAnnotationLayer&>(layer));
    }
    return nullptr;
}

Qt::Alignment qtTextAlignment(int alignment) {
    switch (alignment) {
    case 0:
        return Qt::AlignLeft;
    case 2:
        return Qt::AlignRight;
    case 3:
        return Qt::AlignJustify;
    default:
        return Qt::AlignHCenter;
    }
}
