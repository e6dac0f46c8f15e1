#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

struct CodablePathElement;

// The points of one path element, held inline (an element has at most three): a long freehand path
// is then one allocation instead of one per element, which keeps every drag step cheap.
class AnnotationElementPoints {
public:
    AnnotationElementPoints() = default;
    AnnotationElementPoints(std::initializer_list<QPointF> points) {
        for (const QPointF& point : points) {
            push_back(point);
        }
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const QPointF& operator[](size_t index) const { return m_points[index]; }
    QPointF& operator[](size_t index) { return m_points[index]; }
    const QPointF& front() const { return m_points[0]; }
    const QPointF& back() const { return m_points[m_size - 1]; }
    const QPointF* begin() const { return m_points.data(); }
    const QPointF* end() const { return m_points.data() + m_size; }
    QPointF* begin() { return m_points.data(); }
    QPointF* end() { return m_points.data() + m_size; }
    // Points beyond the third are dropped: no element type has more.
    void push_back(QPointF point) {
        if (m_size < m_points.size()) {
            m_points[m_size++] = point;
        }
    }
    void emplace_back(double x, double y) { push_back(QPointF(x, y)); }

    friend bool operator==(const AnnotationElementPoints& a, const AnnotationElementPoints& b) {
        if (a.m_size != b.m_size) {
            return false;
        }
        for (size_t i = 0; i < a.m_size; ++i) {
            if (a.m_points[i] != b.m_points[i]) {
                return false;
            }
        }
        return true;
    }

private:
    std::array<QPointF, 3> m_points{};
    uint8_t m_size = 0;
};

// The path of a drawing, in the overlay's y-up coordinates. Unlike QPainterPath it keeps quadratic
// curves and explicit closes, so a drawing's stored form reads back element for element.
class AnnotationPath {
public:
    enum class ElementType { moveTo, lineTo, quadCurveTo, curveTo, closeSubpath };
    struct Element {
        ElementType type = ElementType::moveTo;
        // 1 point for move and line, 2 for quad (control, end), 3 for cubic, none for close.
        AnnotationElementPoints points;
        friend bool operator==(const Element&, const Element&) = default;
    };

    void moveTo(QPointF point);
    void lineTo(QPointF point);
    void quadTo(QPointF control, QPointF end);
    void cubicTo(QPointF control1, QPointF control2, QPointF end);
    void closeSubpath();
    // A closed polygon through the corners of the rectangle, counter-clockwise from its minimum corner.
    void addRect(const QRectF& rect);
    // The ellipse inscribed in the rectangle as four cubic arcs, starting at its maximum-x point.
    void addEllipse(const QRectF& rect);
    void addPath(const AnnotationPath& other);
    // Room for `count` elements, for callers that know how many they will add.
    void reserve(size_t count) { m_elements.reserve(count); }

    const std::vector<Element>& elements() const { return m_elements; }
    bool isEmpty() const { return m_elements.empty(); }
    // The smallest rectangle holding every point of the elements, control points included.
    QRectF boundingRect() const;
    // The first point of the first element; (0, 0) for an empty path.
    QPointF firstPoint() const;
    // The end point of the last element that has one (the start of its subpath after a close).
    QPointF currentPoint() const;

    AnnotationPath transformed(const QTransform& transform) const;
    AnnotationPath translated(QPointF offset) const;
    // A QPainterPath with the same shape, for painting and hit testing only.
    QPainterPath toPainterPath() const;

    // Element for element, without going through QPainterPath.
    std::vector<CodablePathElement> toCodable() const;
    // Elements with fewer points than their type needs are skipped; extra points are ignored.
    static AnnotationPath fromCodable(const std::vector<CodablePathElement>& elements);

    friend bool operator==(const AnnotationPath&, const AnnotationPath&) = default;

private:
    std::vector<Element> m_elements;
};
