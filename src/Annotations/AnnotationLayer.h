#pragma once

#include "Annotations/AnnotationPath.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

// One drawing of the overlay: a retained layer painted with QPainter. Geometry is in the overlay's
// y-up coordinates, in points. Each layer carries its kind, style and authoring geometry in a typed
// key store ("annotationTool", "lineStart", "origFrame", ...). Main thread.
class AnnotationLayer {
public:
    enum class Type { shape, text, image };

    virtual ~AnnotationLayer() = default;
    Type type() const { return m_type; }

    // Text and image layers fill their frame. Shape layers draw their path offset by `position`.
    QRectF frame;
    QPointF position;
    bool hidden = false;
    double opacity = 1.0;
    double zPosition = 0;
    // When set, only the part inside this rectangle (overlay coordinates) shows.
    std::optional<QRectF> clipRect;

    QVariant value(const QString& key) const { return m_values.value(key); }
    bool hasValue(const QString& key) const { return m_values.contains(key); }
    void setValue(const QString& key, const QVariant& value);
    const QVariantMap& values() const { return m_values; }
    // The key's text, or nothing when it is missing or not a text.
    std::optional<QString> stringValue(const QString& key) const;
    // The key's point, or nothing when it is missing or not a point.
    std::optional<QPointF> pointValue(const QString& key) const;

    // The box the user sees and edits: for a shape with a path its bounding box moved by the
    // position, else the frame.
    virtual QRectF box() const { return frame; }

protected:
    explicit AnnotationLayer(Type type)
        : m_type(type) {}
    AnnotationLayer(const AnnotationLayer&) = default;

private:
    Type m_type;
    QVariantMap m_values;
};

using AnnotationLayerPtr = std::shared_ptr<AnnotationLayer>;

class ShapeAnnotationLayer : public AnnotationLayer {
public:
    ShapeAnnotationLayer()
        : AnnotationLayer(Type::shape) {}

    std::optional<AnnotationPath> path;
    QColor strokeColor = Qt::red;
    std::optional<QColor> fillColor;
    double lineWidth = 1;
    // Dash lengths in points; empty for a solid stroke.
    std::vector<double> lineDashPattern;
    bool evenOddFill = false;
    bool roundCaps = true;

    QRectF box() const override;
};

class TextAnnotationLayer : public AnnotationLayer {
public:
    TextAnnotationLayer()
        : AnnotationLayer(Type::text) {}

    QString text;
    QFont font;
    QColor foregroundColor = Qt::white;
    std::optional<QColor> backgroundColor;
    QColor borderColor = Qt::black;
    double borderWidth = 0;
    // Rounds the background and border; 0 for square corners.
    double cornerRadius = 0;
    // Platform alignment values: left 0, centre 1, right 2, justified 3, natural 4.
    int alignment = 1;
};

// A text alignment value by its stored name ("left", "center", "right", "justified") and back;
// anything else is centred.
QString textAlignmentName(int alignment);
int textAlignmentFromName(const std::optional<QString>& name);
// The Qt alignment a text alignment value lays out with (natural and unknown values centre), and
// the value of a Qt alignment (anything but left, right or justified is centred).
Qt::Alignment qtTextAlignment(int alignment);
int textAlignmentValue(Qt::Alignment alignment);

class ImageAnnotationLayer : public AnnotationLayer {
public:
    ImageAnnotationLayer()
        : AnnotationLayer(Type::image) {}
    // The picture as contents; the aspect ratio is width over height (height at least 1) and the
    // frame 200 points wide at (0, 0). A null image leaves no contents, ratio 1 and a zero frame.
    ImageAnnotationLayer(const QImage& image, const QString& filename);

    QImage image;
    QString imageFilename;
    double aspectRatio = 1.0;
};

// A copy of the layer as it is now, of its own type.
std::shared_ptr<AnnotationLayer> copyOfAnnotationLayer(const AnnotationLayer& layer);

// Layer key names shared by the overlay, the handles and the stored form.
namespace AnnotationKeys {
inline const QString tool = QStringLiteral("annotationTool");
inline const QString arrowVariant = QStringLiteral("arrowVariant");
inline const QString lineStyle = QStringLiteral("lineStyle");
inline const QString circleStyle = QStringLiteral("circleStyle");
inline const QString isTitleCard = QStringLiteral("isTitleCard");
inline const QString lineStart = QStringLiteral("lineStart");
inline const QString lineEnd = QStringLiteral("lineEnd");
} // namespace AnnotationKeys
