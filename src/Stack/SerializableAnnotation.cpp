#include "Stack/SerializableAnnotation.h"

#include <array>

namespace {

using JsonCoding::ObjectReader;

constexpr std::array<std::pair<SerializableAnnotation::Kind, const char*>, 7> kKinds{{
    {SerializableAnnotation::Kind::freehand, "freehand"},
    {SerializableAnnotation::Kind::line, "line"},
    {SerializableAnnotation::Kind::arrow, "arrow"},
    {SerializableAnnotation::Kind::circle, "circle"},
    {SerializableAnnotation::Kind::highlight, "highlight"},
    {SerializableAnnotation::Kind::label, "label"},
    {SerializableAnnotation::Kind::image, "image"},
}};

constexpr std::array<std::pair<CodablePathElement::ElementType, const char*>, 5> kElementTypes{{
    {CodablePathElement::ElementType::moveTo, "moveTo"},
    {CodablePathElement::ElementType::lineTo, "lineTo"},
    {CodablePathElement::ElementType::quadCurveTo, "quadCurveTo"},
    {CodablePathElement::ElementType::curveTo, "curveTo"},
    {CodablePathElement::ElementType::closeSubpath, "closeSubpath"},
}};

[[noreturn]] void invalid(const ObjectReader& reader, const QString& key, const QString& what) {
    throw JsonDecodeError(JsonDecodeError::invalidValue,
                          QStringLiteral("%1: unknown %2").arg(reader.pathOf(key), what));
}

QPointF pointF(const CodablePoint& point) {
    return {point.x, point.y};
}

CodablePoint codable(const QPointF& point) {
    return {point.x(), point.y()};
}

size_t pointsNeeded(CodablePathElement::ElementType type) {
    switch (type) {
    case CodablePathElement::ElementType::moveTo:
    case CodablePathElement::ElementType::lineTo:
        return 1;
    case CodablePathElement::ElementType::quadCurveTo:
        return 2;
    case CodablePathElement::ElementType::curveTo:
        return 3;
    case CodablePathElement::ElementType::closeSubpath:
        return 0;
    }
    return 0;
}

template <typename T>
void putOptional(QJsonObject& object, const char* key, const std::optional<T>& value) {
    if (value) {
        object.insert(QLatin1String(key), value->toJson());
    }
}

void putNumber(QJsonObject& object, const char* key, const std::optional<double>& value) {
    if (value) {
        object.insert(QLatin1String(key), JsonCoding::finiteNumber(*value, QLatin1String(key)));
    }
}

void putBool(QJsonObject& object, const char* key, const std::optional<bool>& value) {
    if (value) {
        object.insert(QLatin1String(key), *value);
    }
}

void putString(QJsonObject& object, const char* key, const std::optional<QString>& value) {
    if (value) {
        object.insert(QLatin1String(key), *value);
    }
}

std::optional<CodableColor> optionalColor(const ObjectReader& reader, const char* key) {
    const QString name = QLatin1String(key);
    return reader.has(name)
               ? std::optional(CodableColor::fromJson(reader.requiredValue(name), reader.pathOf(name)))
               : std::nullopt;
}

std::optional<CodablePoint> optionalPoint(const ObjectReader& reader, const char* key) {
    const QString name = QLatin1String(key);
    return reader.has(name)
               ? std::optional(CodablePoint::fromJson(reader.requiredValue(name), reader.pathOf(name)))
               : std::nullopt;
}

std::optional<bool> optionalBool(const ObjectReader& reader, const char* key) {
    const QString name = QLatin1String(key);
    return reader.has(name) ? std::optional(reader.boolean(name)) : std::nullopt;
}

} // namespace

QJsonObject CodablePoint::toJson() const {
    return {{QStringLiteral("x"), JsonCoding::finiteNumber(x, QStringLiteral("x"))},
            {QStringLiteral("y"), JsonCoding::finiteNumber(y, QStringLiteral("y"))}};
}

CodablePoint CodablePoint::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader reader(value, path);
    return {reader.number(QStringLiteral("x")), reader.number(QStringLiteral("y"))};
}

QJsonObject CodableSize::toJson() const {
    return {{QStringLiteral("width"), JsonCoding::finiteNumber(width, QStringLiteral("width"))},
            {QStringLiteral("height"), JsonCoding::finiteNumber(height, QStringLiteral("height"))}};
}

CodableSize CodableSize::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader reader(value, path);
    return {reader.number(QStringLiteral("width")), reader.number(QStringLiteral("height"))};
}

QJsonObject CodableRect::toJson() const {
    return {{QStringLiteral("x"), JsonCoding::finiteNumber(x, QStringLiteral("x"))},
            {QStringLiteral("y"), JsonCoding::finiteNumber(y, QStringLiteral("y"))},
            {QStringLiteral("width"), JsonCoding::finiteNumber(width, QStringLiteral("width"))},
            {QStringLiteral("height"), JsonCoding::finiteNumber(height, QStringLiteral("height"))}};
}

CodableRect CodableRect::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader reader(value, path);
    return {reader.number(QStringLiteral("x")), reader.number(QStringLiteral("y")),
            reader.number(QStringLiteral("width")), reader.number(QStringLiteral("height"))};
}

QString pathElementTypeName(CodablePathElement::ElementType type) {
    for (const auto& [candidate, name] : kElementTypes) {
        if (candidate == type) {
            return QLatin1String(name);
        }
    }
    return {};
}

std::vector<CodablePathElement> CodablePathElement::from(const QPainterPath& path) {
    std::vector<CodablePathElement> elements;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            elements.push_back({ElementType::moveTo, {codable(element)}});
            break;
        case QPainterPath::LineToElement:
            elements.push_back({ElementType::lineTo, {codable(element)}});
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 < path.elementCount()) {
                elements.push_back(
                    {ElementType::curveTo,
                     {codable(element), codable(path.elementAt(i + 1)), codable(path.elementAt(i + 2))}});
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break; // consumed with its curve
        }
    }
    return elements;
}

QPainterPath CodablePathElement::toPath(const std::vector<CodablePathElement>& elements) {
    QPainterPath path;
    for (const CodablePathElement& element : elements) {
        if (element.points.size() < pointsNeeded(element.type)) {
            continue;
        }
        const auto& p = element.points;
        switch (element.type) {
        case ElementType::moveTo:
            path.moveTo(pointF(p[0]));
            break;
        case ElementType::lineTo:
            path.lineTo(pointF(p[0]));
            break;
        case ElementType::quadCurveTo:
            path.quadTo(pointF(p[0]), pointF(p[1]));
            break;
        case ElementType::curveTo:
            path.cubicTo(pointF(p[0]), pointF(p[1]), pointF(p[2]));
            break;
        case ElementType::closeSubpath:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

QJsonObject CodablePathElement::toJson() const {
    QJsonArray array;
    for (const CodablePoint& point : points) {
        array.append(point.toJson());
    }
    return {{QStringLiteral("type"), pathElementTypeName(type)}, {QStringLiteral("points"), array}};
}

CodablePathElement CodablePathElement::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader reader(value, path);
    const QString typeName = reader.string(QStringLiteral("type"));
    CodablePathElement element;
    bool known = false;
    for (const auto& [candidate, name] : kElementTypes) {
        if (typeName == QLatin1String(name)) {
            element.type = candidate;
            known = true;
        }
    }
    if (!known) {
        invalid(reader, QStringLiteral("type"), QStringLiteral("path element type"));
    }
    element.points = JsonCoding::decodeArray<CodablePoint>(
        reader.array(QStringLiteral("points")), reader.pathOf(QStringLiteral("points")),
        [](const QJsonValue& item, const QString& itemPath) {
            return CodablePoint::fromJson(item, itemPath);
        });
    return element;
}

QString annotationKindName(SerializableAnnotation::Kind kind) {
    for (const auto& [candidate, name] : kKinds) {
        if (candidate == kind) {
            return QLatin1String(name);
        }
    }
    return {};
}

std::optional<SerializableAnnotation::Kind> annotationKindFromName(const QString& name) {
    for (const auto& [candidate, text] : kKinds) {
        if (name == QLatin1String(text)) {
            return candidate;
        }
    }
    return std::nullopt;
}

QJsonObject SerializableAnnotation::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("kind"), annotationKindName(kind));
    object.insert(QStringLiteral("frame"), frame.toJson());
    object.insert(QStringLiteral("position"), position.toJson());
    object.insert(QStringLiteral("referenceSize"), referenceSize.toJson());
    putOptional(object, "videoRect", videoRect);
    if (pathElements) {
        QJsonArray array;
        for (const CodablePathElement& element : *pathElements) {
            array.append(element.toJson());
        }
        object.insert(QStringLiteral("pathElements"), array);
    }
    putOptional(object, "strokeColor", strokeColor);
    putOptional(object, "fillColor", fillColor);
    putNumber(object, "lineWidth", lineWidth);
    putString(object, "text", text);
    putString(object, "fontFamily", fontFamily);
    putNumber(object, "fontSize", fontSize);
    putBool(object, "fontBold", fontBold);
    putBool(object, "fontItalic", fontItalic);
    putOptional(object, "foregroundColor", foregroundColor);
    putOptional(object, "textBackgroundColor", textBackgroundColor);
    putOptional(object, "textBorderColor", textBorderColor);
    putNumber(object, "textBorderWidth", textBorderWidth);
    putString(object, "textAlignment", textAlignment);
    putBool(object, "isTitleCard", isTitleCard);
    putString(object, "imageFilename", imageFilename);
    putNumber(object, "aspectRatio", aspectRatio);
    if (arrowVariant) {
        object.insert(QStringLiteral("arrowVariant"), arrowVariantName(*arrowVariant));
    }
    if (lineStyle) {
        object.insert(QStringLiteral("lineStyle"), lineStyleName(*lineStyle));
    }
    if (circleStyle) {
        object.insert(QStringLiteral("circleStyle"), circleStyleName(*circleStyle));
    }
    putOptional(object, "lineStart", lineStart);
    putOptional(object, "lineEnd", lineEnd);
    return object;
}

SerializableAnnotation SerializableAnnotation::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader reader(value, path);
    SerializableAnnotation record;
    const std::optional<Kind> kind = annotationKindFromName(reader.string(QStringLiteral("kind")));
    if (!kind) {
        invalid(reader, QStringLiteral("kind"), QStringLiteral("annotation kind"));
    }
    record.kind = *kind;
    record.frame = CodableRect::fromJson(reader.requiredValue(QStringLiteral("frame")),
                                         reader.pathOf(QStringLiteral("frame")));
    record.position = CodablePoint::fromJson(reader.requiredValue(QStringLiteral("position")),
                                             reader.pathOf(QStringLiteral("position")));
    record.referenceSize = CodableSize::fromJson(reader.requiredValue(QStringLiteral("referenceSize")),
                                                 reader.pathOf(QStringLiteral("referenceSize")));
    if (reader.has(QStringLiteral("videoRect"))) {
        record.videoRect = CodableRect::fromJson(reader.requiredValue(QStringLiteral("videoRect")),
                                                 reader.pathOf(QStringLiteral("videoRect")));
    }
    if (const auto elements = reader.optionalArray(QStringLiteral("pathElements"))) {
        record.pathElements = JsonCoding::decodeArray<CodablePathElement>(
            *elements, reader.pathOf(QStringLiteral("pathElements")),
            [](const QJsonValue& item, const QString& itemPath) {
                return CodablePathElement::fromJson(item, itemPath);
            });
    }
    record.strokeColor = optionalColor(reader, "strokeColor");
    record.fillColor = optionalColor(reader, "fillColor");
    record.lineWidth = reader.optionalNumber(QStringLiteral("lineWidth"));
    record.text = reader.optionalString(QStringLiteral("text"));
    record.fontFamily = reader.optionalString(QStringLiteral("fontFamily"));
    record.fontSize = reader.optionalNumber(QStringLiteral("fontSize"));
    record.fontBold = optionalBool(reader, "fontBold");
    record.fontItalic = optionalBool(reader, "fontItalic");
    record.foregroundColor = optionalColor(reader, "foregroundColor");
    record.textBackgroundColor = optionalColor(reader, "textBackgroundColor");
    record.textBorderColor = optionalColor(reader, "textBorderColor");
    record.textBorderWidth = reader.optionalNumber(QStringLiteral("textBorderWidth"));
    record.textAlignment = reader.optionalString(QStringLiteral("textAlignment"));
    record.isTitleCard = optionalBool(reader, "isTitleCard");
    record.imageFilename = reader.optionalString(QStringLiteral("imageFilename"));
    record.aspectRatio = reader.optionalNumber(QStringLiteral("aspectRatio"));
    // A style this version does not know (written by a newer one) reads as absent, so the drawing
    // falls back to its tool's plain form instead of failing the whole stack.
    if (const auto variant = reader.optionalString(QStringLiteral("arrowVariant"))) {
        record.arrowVariant = arrowVariantFromName(*variant);
    }
    if (const auto style = reader.optionalString(QStringLiteral("circleStyle"))) {
        record.circleStyle = circleStyleFromName(*style);
    }
    record.lineStart = optionalPoint(reader, "lineStart");
    record.lineEnd = optionalPoint(reader, "lineEnd");
    // Older files kept two other styles under "lineStyle"; any other text is ignored.
    if (const auto style = reader.optionalString(QStringLiteral("lineStyle"))) {
        if (*style == QLatin1String("backward")) {
            record.circleStyle = CircleStyle::backwardC;
        } else if (*style == QLatin1String("stopCap")) {
            record.arrowVariant = ArrowVariant::stopCap;
        } else {
            record.lineStyle = lineStyleFromName(*style);
        }
    }
    return record;
}
