#include "Annotations/StopFrameAnnotations.h"

#include "Annotations/LayerGeometry.h"
#include "Stack/FrameCaptureUtility.h"
#include "Utilities/SystemColors.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace StopFrameAnnotations {
namespace {

using Kind = SerializableAnnotation::Kind;

const QString kOrigRefSize = QStringLiteral("origRefSize");
const QString kOrigVideoRect = QStringLiteral("origVideoRect");
const QString kOrigPath = QStringLiteral("origPath");
const QString kOrigLineWidth = QStringLiteral("origLineWidth");
const QString kOrigPosition = QStringLiteral("origPosition");
const QString kOrigLineStart = QStringLiteral("origLineStart");
const QString kOrigLineEnd = QStringLiteral("origLineEnd");
const QString kOrigFrame = QStringLiteral("origFrame");
const QString kOrigFontSize = QStringLiteral("origFontSize");

constexpr double kDefaultLineWidth = 2.0;
constexpr double kDefaultFontSize = 24;
constexpr double kTextCornerRadius = 4;

CodableRect codableRect(const QRectF& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

QRectF rectOf(const CodableRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

CodablePoint codablePoint(const QPointF& point) {
    return {point.x(), point.y()};
}

QPointF pointOf(const CodablePoint& point) {
    return {point.x, point.y};
}

bool isVisibleColor(const std::optional<QColor>& color) {
    return color && color->isValid() && color->alphaF() > 0;
}

bool isSpotlight(const AnnotationLayer& layer) {
    return layer.stringValue(AnnotationKeys::tool) == QLatin1String("circle") &&
           layer.stringValue(AnnotationKeys::circleStyle) == QLatin1String("spotlight");
}

// The point of the path's first move, if it has one.
std::optional<QPointF> firstMovePoint(const AnnotationPath& path) {
    for (const AnnotationPath::Element& element : path.elements()) {
        if (element.type == AnnotationPath::ElementType::moveTo) {
            return element.points.front();
        }
    }
    return std::nullopt;
}

Kind shapeKind(const AnnotationLayer& layer) {
    const std::optional<QString> tool = layer.stringValue(AnnotationKeys::tool);
    for (const Kind kind : {Kind::line, Kind::arrow, Kind::circle, Kind::highlight}) {
        if (tool == annotationKindName(kind)) {
            return kind;
        }
    }
    return Kind::freehand;
}

void recordShape(const ShapeAnnotationLayer& shape, SerializableAnnotation& result) {
    result.kind = shapeKind(shape);
    if (shape.path) {
        result.pathElements = shape.path->toCodable(); // element for element: quads and closes stay
    }
    result.strokeColor = CodableColor::fromOptionalColor(shape.strokeColor);
    result.fillColor = CodableColor::fromOptionalColor(shape.fillColor);
    result.lineWidth = shape.lineWidth;
    if (result.kind == Kind::arrow) {
        if (const auto name = shape.stringValue(AnnotationKeys::arrowVariant)) {
            result.arrowVariant = arrowVariantFromName(*name);
        }
    }
    if (const auto name = shape.stringValue(AnnotationKeys::lineStyle)) {
        result.lineStyle = lineStyleFromName(*name);
    }
    if (const auto name = shape.stringValue(AnnotationKeys::circleStyle)) {
        result.circleStyle = circleStyleFromName(*name);
    }
    if (const auto point = shape.pointValue(AnnotationKeys::lineStart)) {
        result.lineStart = codablePoint(*point);
    }
    if (const auto point = shape.pointValue(AnnotationKeys::lineEnd)) {
        result.lineEnd = codablePoint(*point);
    }
}

void recordText(const TextAnnotationLayer& text, SerializableAnnotation& result) {
    result.kind = Kind::label;
    result.text = text.text;
    if (!text.font.family().isEmpty()) {
        result.fontFamily = text.font.family();
        result.fontBold = text.font.bold();
        result.fontItalic = text.font.italic();
    }
    result.fontSize = fontSizeOf(text.font);
    result.foregroundColor = CodableColor::fromOptionalColor(text.foregroundColor);
    if (isVisibleColor(text.backgroundColor)) {
        result.textBackgroundColor = CodableColor::fromColor(*text.backgroundColor);
    }
    if (text.borderWidth > 0 && isVisibleColor(text.borderColor)) {
        result.textBorderColor = CodableColor::fromColor(text.borderColor);
        result.textBorderWidth = text.borderWidth;
    }
    result.textAlignment = textAlignmentName(text.alignment);
    const QVariant title = text.value(AnnotationKeys::isTitleCard);
    if (title.typeId() == QMetaType::Bool && title.toBool()) {
        result.isTitleCard = true;
    }
}

void recordImage(const ImageAnnotationLayer& image, SerializableAnnotation& result) {
    result.kind = Kind::image;
    result.imageFilename = image.imageFilename;
    result.aspectRatio = image.aspectRatio;
}

// --- restoring ----------------------------------------------------------------------------------

std::shared_ptr<ShapeAnnotationLayer> makeShape(const SerializableAnnotation& record) {
    auto shape = std::make_shared<ShapeAnnotationLayer>();
    if (record.pathElements) {
        shape->path = AnnotationPath::fromCodable(*record.pathElements);
    }
    shape->strokeColor = record.strokeColor ? record.strokeColor->toColor() : SystemColors::red();
    if (record.fillColor) {
        shape->fillColor = record.fillColor->toColor();
    }
    shape->lineWidth = record.lineWidth.value_or(kDefaultLineWidth);
    shape->roundCaps = true;
    shape->evenOddFill = true;
    shape->setValue(AnnotationKeys::tool, annotationKindName(record.kind));
    if (record.kind == Kind::arrow && record.arrowVariant) {
        shape->setValue(AnnotationKeys::arrowVariant, arrowVariantName(*record.arrowVariant));
    }
    if (record.lineStyle) {
        shape->setValue(AnnotationKeys::lineStyle, lineStyleName(*record.lineStyle));
        if (*record.lineStyle == LineStyle::dashed) {
            shape->lineDashPattern = kDashedLinePattern;
        }
    }
    if (record.kind == Kind::circle && record.circleStyle) {
        shape->setValue(AnnotationKeys::circleStyle, circleStyleName(*record.circleStyle));
        if (*record.circleStyle == CircleStyle::spotlight) {
            if (record.lineStart) {
                shape->setValue(AnnotationKeys::lineStart, pointOf(*record.lineStart));
            }
            if (record.lineEnd) {
                shape->setValue(AnnotationKeys::lineEnd, pointOf(*record.lineEnd));
            }
        }
    }
    return shape;
}

QFont fontFor(const SerializableAnnotation& record, double size) {
    const QString family = record.fontFamily.value_or(QStringLiteral("Avenir Next"));
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family)
                                                  : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    if (record.fontBold == true) {
        font.setBold(true);
    }
    if (record.fontItalic == true) {
        font.setItalic(true);
    }
    return font;
}

std::shared_ptr<TextAnnotationLayer> makeText(const SerializableAnnotation& record) {
    auto text = std::make_shared<TextAnnotationLayer>();
    text->text = record.text.value_or(QStringLiteral("Text"));
    text->font = fontFor(record, record.fontSize.value_or(kDefaultFontSize));
    text->foregroundColor = record.foregroundColor ? record.foregroundColor->toColor() : SystemColors::red();
    if (record.textBackgroundColor) {
        text->backgroundColor = record.textBackgroundColor->toColor();
        text->cornerRadius = kTextCornerRadius;
    }
    if (record.textBorderWidth && *record.textBorderWidth > 0 && record.textBorderColor) {
        text->borderWidth = *record.textBorderWidth;
        text->borderColor = record.textBorderColor->toColor();
        if (text->cornerRadius == 0) {
            text->cornerRadius = kTextCornerRadius;
        }
    }
    text->alignment = textAlignmentFromName(record.textAlignment);
    if (record.isTitleCard == true) {
        text->setValue(AnnotationKeys::isTitleCard, true);
    }
    return text;
}

QImage readPicture(const std::optional<QUrl>& videoURL, const QString& filename) {
    if (!videoURL) {
        return {};
    }
    // The checked look-up: a name from a stack file never reaches outside the frames folder.
    const std::optional<QByteArray> bytes = FrameCaptureUtility::readFrameFile(*videoURL, filename);
    return bytes ? QImage::fromData(*bytes) : QImage();
}

std::shared_ptr<ImageAnnotationLayer> makeImage(const SerializableAnnotation& record,
                                                const std::optional<QUrl>& videoURL) {
    auto image = std::make_shared<ImageAnnotationLayer>();
    image->imageFilename = *record.imageFilename;
    image->image = readPicture(videoURL, image->imageFilename);
    // The stored ratio wins; a record without a usable one takes the picture's, else stays square.
    if (record.aspectRatio && std::isfinite(*record.aspectRatio) && *record.aspectRatio > 0) {
        image->aspectRatio = *record.aspectRatio;
    } else if (!image->image.isNull()) {
        const QSizeF size = image->image.deviceIndependentSize();
        image->aspectRatio = size.width() / std::max(size.height(), 1.0);
    }
    return image;
}

void stamp(AnnotationLayer& layer, const SerializableAnnotation& record) {
    const QSizeF referenceSize(record.referenceSize.width, record.referenceSize.height);
    layer.setValue(kOrigRefSize, referenceSize);
    layer.setValue(kOrigVideoRect,
                   record.videoRect ? rectOf(*record.videoRect) : QRectF(QPointF(0, 0), referenceSize));
    switch (layer.type()) {
    case AnnotationLayer::Type::shape: {
        auto& shape = static_cast<ShapeAnnotationLayer&>(layer);
        if (shape.path) {
            layer.setValue(kOrigPath, QVariant::fromValue(*shape.path));
        }
        layer.setValue(kOrigLineWidth, record.lineWidth.value_or(shape.lineWidth));
        layer.setValue(kOrigPosition, pointOf(record.position));
        std::optional<QPointF> start =
            record.lineStart ? std::optional(pointOf(*record.lineStart)) : std::nullopt;
        std::optional<QPointF> end = record.lineEnd ? std::optional(pointOf(*record.lineEnd)) : std::nullopt;
        // A line's or arrow's end points move rigidly onto its path, which is what the user sees.
        if ((record.kind == Kind::line || record.kind == Kind::arrow) && shape.path && start && end) {
            if (const auto first = firstMovePoint(*shape.path)) {
                *end -= *start - *first;
                *start = *first;
            }
        }
        if (start) {
            layer.setValue(AnnotationKeys::lineStart, *start);
            layer.setValue(kOrigLineStart, *start);
        }
        if (end) {
            layer.setValue(AnnotationKeys::lineEnd, *end);
            layer.setValue(kOrigLineEnd, *end);
        }
        break;
    }
    case AnnotationLayer::Type::text:
        layer.setValue(kOrigFrame, rectOf(record.frame));
        layer.setValue(kOrigFontSize, record.fontSize.value_or(
                                          fontSizeOf(static_cast<const TextAnnotationLayer&>(layer).font)));
        break;
    case AnnotationLayer::Type::image:
        layer.setValue(kOrigFrame, rectOf(record.frame));
        break;
    }
}

// --- rendering ----------------------------------------------------------------------------------

void drawShape(QPainter& painter, const ShapeAnnotationLayer& shape) {
    QPainterPath path = shape.path->toPainterPath();
    if (isVisibleColor(shape.fillColor)) {
        path.setFillRule(isSpotlight(shape) ? Qt::OddEvenFill : Qt::WindingFill);
        painter.fillPath(path, *shape.fillColor);
    }
    if (isVisibleColor(shape.strokeColor) && shape.lineWidth > 0) {
        // Non-cosmetic: the width and the dashes scale with the drawing.
        QPen pen(shape.strokeColor, shape.lineWidth, Qt::SolidLine,
                 shape.roundCaps ? Qt::RoundCap : Qt::FlatCap, Qt::RoundJoin);
        if (!shape.lineDashPattern.empty()) {
            QList<qreal> dashes; // stored in points; Qt counts dashes in pen widths
            for (const double length : shape.lineDashPattern) {
                dashes.append(length / shape.lineWidth);
            }
            pen.setDashPattern(dashes);
        }
        painter.strokePath(path, pen);
    }
}

} // namespace

void drawText(QPainter& painter, const TextAnnotationLayer& text, const QSizeF& size) {
    const QRectF area(QPointF(0, 0), size);
    if (text.backgroundColor || text.borderWidth > 0) {
        painter.setBrush(text.backgroundColor ? QBrush(*text.backgroundColor) : QBrush(Qt::NoBrush));
        painter.setPen(text.borderWidth > 0 ? QPen(text.borderColor, text.borderWidth) : QPen(Qt::NoPen));
        const double inset = text.borderWidth / 2;
        painter.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), text.cornerRadius,
                                text.cornerRadius);
    }
    painter.setFont(text.font);
    painter.setPen(text.foregroundColor);
    const Qt::Alignment horizontal = text.alignment == 0   ? Qt::AlignLeft
                                     : text.alignment == 2 ? Qt::AlignRight
                                     : text.alignment == 3 ? Qt::AlignJustify
                                                           : Qt::AlignHCenter;
    painter.drawText(area, static_cast<int>(horizontal | Qt::AlignVCenter) | Qt::TextWordWrap, text.text);
}

void drawPicture(QPainter& painter, const ImageAnnotationLayer& image, const QSizeF& size) {
    if (image.image.isNull()) {
        return;
    }
    // Fitted inside the frame with its proportions kept, cut at the frame.
    const QRectF area(QPointF(0, 0), size);
    const QSizeF fitted = image.image.deviceIndependentSize().scaled(size, Qt::KeepAspectRatio);
    const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image.image);
}

SerializableAnnotation record(const AnnotationLayer& layer, QSizeF boundsSize, QRectF videoRect) {
    SerializableAnnotation result;
    result.frame = codableRect(layer.frame);
    result.position = codablePoint(layer.position);
    result.referenceSize = {boundsSize.width(), boundsSize.height()};
    result.videoRect = codableRect(videoRect.isEmpty() ? QRectF(QPointF(0, 0), boundsSize) : videoRect);
    switch (layer.type()) {
    case AnnotationLayer::Type::shape:
        recordShape(static_cast<const ShapeAnnotationLayer&>(layer), result);
        break;
    case AnnotationLayer::Type::text:
        recordText(static_cast<const TextAnnotationLayer&>(layer), result);
        break;
    case AnnotationLayer::Type::image:
        recordImage(static_cast<const ImageAnnotationLayer&>(layer), result);
        break;
    }
    return result;
}

std::vector<SerializableAnnotation> snapshot(const std::vector<AnnotationLayerPtr>& layers, QSizeF boundsSize,
                                             QRectF videoRect) {
    std::vector<SerializableAnnotation> records;
    records.reserve(layers.size());
    for (const AnnotationLayerPtr& layer : layers) {
        if (layer) {
            records.push_back(record(*layer, boundsSize, videoRect));
        }
    }
    return records;
}

AnnotationLayerPtr makeLayer(const SerializableAnnotation& record, const std::optional<QUrl>& videoURL) {
    AnnotationLayerPtr layer;
    switch (record.kind) {
    case Kind::label:
        layer = makeText(record);
        break;
    case Kind::image:
        if (!record.imageFilename) {
            return nullptr;
        }
        layer = makeImage(record, videoURL);
        break;
    default:
        layer = makeShape(record);
        break;
    }
    layer->frame = rectOf(record.frame);
    layer->position = pointOf(record.position);
    stamp(*layer, record);
    return layer;
}

std::optional<QRectF> authoringVideoRect(const std::vector<AnnotationLayerPtr>& layers) {
    std::optional<QRectF> first;
    for (const AnnotationLayerPtr& layer : layers) {
        const QVariant value = layer ? layer->value(kOrigVideoRect) : QVariant();
        if (value.typeId() != QMetaType::QRectF) {
            continue;
        }
        const QRectF rect = value.toRectF();
        if (!first) {
            if (rect.isEmpty()) {
                return std::nullopt;
            }
            first = rect;
        } else if (rect != *first) {
            return std::nullopt;
        }
    }
    return first;
}

std::optional<QImage> renderAnnotationsImage(const std::vector<AnnotationLayerPtr>& layers,
                                             const QImage& picture, std::optional<QRectF> videoRect,
                                             QSizeF boundsSize) {
    const QRectF reference = videoRect.value_or(QRectF(QPointF(0, 0), boundsSize));
    if (layers.empty() || picture.isNull() || reference.isEmpty()) {
        return std::nullopt;
    }
    const int width = picture.width();
    const int height = picture.height();
    QImage output(width, height, QImage::Format_ARGB32_Premultiplied);
    if (output.isNull()) {
        return std::nullopt;
    }
    const double sx = width / reference.width();
    const double sy = height / reference.height();
    QPainter painter(&output);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(0, 0, width, height), picture);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The drawings are y-up; the image's rows run downwards.
    painter.translate(0, height);
    painter.scale(1, -1);
    for (const AnnotationLayerPtr& layer : layers) {
        if (!layer) {
            continue;
        }
        painter.save();
        if (layer->type() == AnnotationLayer::Type::shape) {
            const auto& shape = static_cast<const ShapeAnnotationLayer&>(*layer);
            // A shape's path lies in its own coordinates, whose origin is its position.
            painter.translate(sx * (shape.position.x() - reference.left()),
                              sy * (shape.position.y() - reference.top()));
            painter.scale(sx, sy);
            if (shape.path) {
                drawShape(painter, shape);
            }
        } else {
            const QRectF& frame = layer->frame;
            painter.translate(sx * (frame.left() - reference.left()), sy * (frame.top() - reference.top()));
            painter.scale(sx, sy);
            painter.translate(0, frame.height()); // upright inside the frame
            painter.scale(1, -1);
            painter.setOpacity(layer->opacity);
            if (layer->type() == AnnotationLayer::Type::text) {
                drawText(painter, static_cast<const TextAnnotationLayer&>(*layer), frame.size());
            } else {
                drawPicture(painter, static_cast<const ImageAnnotationLayer&>(*layer), frame.size());
            }
        }
        painter.restore();
    }
    painter.end();
    return output;
}

} // namespace StopFrameAnnotations
