#pragma once

#include "Shared/JsonCoding.h"
#include "Stack/AnnotationStyles.h"
#include "Tagging/CodableColor.h"

#include <QPainterPath>
#include <QString>

#include <optional>
#include <vector>

// The stored form of the drawings kept on a stop frame: geometry records, path elements and one
// record per drawing. Plain values; the JSON keys are the field names.

struct CodablePoint {
    double x = 0;
    double y = 0;
    QJsonObject toJson() const;
    static CodablePoint fromJson(const QJsonValue& value, const QString& path = {});
    friend bool operator==(const CodablePoint&, const CodablePoint&) = default;
};

struct CodableSize {
    double width = 0;
    double height = 0;
    QJsonObject toJson() const;
    static CodableSize fromJson(const QJsonValue& value, const QString& path = {});
    friend bool operator==(const CodableSize&, const CodableSize&) = default;
};

struct CodableRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    QJsonObject toJson() const;
    static CodableRect fromJson(const QJsonValue& value, const QString& path = {});
    friend bool operator==(const CodableRect&, const CodableRect&) = default;
};

struct CodablePathElement {
    enum class ElementType { moveTo, lineTo, quadCurveTo, curveTo, closeSubpath };

    ElementType type = ElementType::moveTo;
    std::vector<CodablePoint> points;

    // The elements of a drawing path in order. Qt keeps quadratic curves as cubic ones and a
    // closed subpath as a line back to its start, so those come back as curveTo and lineTo.
    static std::vector<CodablePathElement> from(const QPainterPath& path);
    // A new path from stored elements; an element with fewer points than its type needs is
    // skipped, extra points are ignored.
    static QPainterPath toPath(const std::vector<CodablePathElement>& elements);

    QJsonObject toJson() const;
    static CodablePathElement fromJson(const QJsonValue& value, const QString& path = {});
    friend bool operator==(const CodablePathElement&, const CodablePathElement&) = default;
};

QString pathElementTypeName(CodablePathElement::ElementType type);

struct SerializableAnnotation {
    enum class Kind { freehand, line, arrow, circle, highlight, label, image };

    Kind kind = Kind::freehand;
    CodableRect frame;
    CodablePoint position;
    CodableSize referenceSize;
    std::optional<CodableRect> videoRect;
    std::optional<std::vector<CodablePathElement>> pathElements;
    std::optional<CodableColor> strokeColor;
    std::optional<CodableColor> fillColor;
    std::optional<double> lineWidth;
    std::optional<QString> text;
    std::optional<QString> fontFamily;
    std::optional<double> fontSize;
    std::optional<bool> fontBold;
    std::optional<bool> fontItalic;
    std::optional<CodableColor> foregroundColor;
    std::optional<CodableColor> textBackgroundColor;
    std::optional<CodableColor> textBorderColor;
    std::optional<double> textBorderWidth;
    std::optional<QString> textAlignment;
    std::optional<bool> isTitleCard;
    std::optional<QString> imageFilename;
    std::optional<double> aspectRatio;
    std::optional<ArrowVariant> arrowVariant;
    std::optional<LineStyle> lineStyle;
    std::optional<CircleStyle> circleStyle;
    std::optional<CodablePoint> lineStart;
    std::optional<CodablePoint> lineEnd;

    // "kind", "frame", "position" and "referenceSize" always; every other field only when set.
    QJsonObject toJson() const;
    // Throws JsonDecodeError for a missing required key, an unknown kind or element type, or a value
    // of the wrong type. An unknown arrow variant, line or circle style reads as absent.
    static SerializableAnnotation fromJson(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const SerializableAnnotation&, const SerializableAnnotation&) = default;
};

QString annotationKindName(SerializableAnnotation::Kind kind);
std::optional<SerializableAnnotation::Kind> annotationKindFromName(const QString& name);
