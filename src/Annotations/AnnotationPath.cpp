#include "Annotations/AnnotationPath.h"

#include "Stack/SerializableAnnotation.h"

#include <algorithm>
#include <cmath>

namespace {

// Control-point distance of a cubic quarter ellipse.
constexpr double kArcKappa = 0.5522847498307936;

size_t pointsNeeded(AnnotationPath::ElementType type) {
    switch (type) {
    case AnnotationPath::ElementType::moveTo:
    case AnnotationPath::ElementType::lineTo:
        return 1;
    case AnnotationPath::ElementType::quadCurveTo:
        return 2;
    case AnnotationPath::ElementType::curveTo:
        return 3;
    case AnnotationPath::ElementType::closeSubpath:
        return 0;
    }
    return 0;
}

} // namespace

void AnnotationPath::moveTo(QPointF point) {
    m_elements.push_back({ElementType::moveTo, {point}});
}

void AnnotationPath::lineTo(QPointF point) {
    m_elements.push_back({ElementType::lineTo, {point}});
}

void AnnotationPath::quadTo(QPointF control, QPointF end) {
    m_elements.push_back({ElementType::quadCurveTo, {control, end}});
}

void AnnotationPath::cubicTo(QPointF control1, QPointF control2, QPointF end) {
    m_elements.push_back({ElementType::curveTo, {control1, control2, end}});
}

void AnnotationPath::closeSubpath() {
    m_elements.push_back({ElementType::closeSubpath, {}});
}

void AnnotationPath::addRect(const QRectF& rect) {
    const QRectF r = rect.normalized();
    moveTo(QPointF(r.left(), r.top()));
    lineTo(QPointF(r.right(), r.top()));
    lineTo(QPointF(r.right(), r.bottom()));
    lineTo(QPointF(r.left(), r.bottom()));
    closeSubpath();
}

void AnnotationPath::addEllipse(const QRectF& rect) {
    const QRectF r = rect.normalized();
    const QPointF c = r.center();
    const double rx = r.width() / 2;
    const double ry = r.height() / 2;
    const double kx = rx * kArcKappa;
    const double ky = ry * kArcKappa;
    moveTo(QPointF(c.x() + rx, c.y()));
    cubicTo(QPointF(c.x() + rx, c.y() + ky), QPointF(c.x() + kx, c.y() + ry), QPointF(c.x(), c.y() + ry));
    cubicTo(QPointF(c.x() - kx, c.y() + ry), QPointF(c.x() - rx, c.y() + ky), QPointF(c.x() - rx, c.y()));
    cubicTo(QPointF(c.x() - rx, c.y() - ky), QPointF(c.x() - kx, c.y() - ry), QPointF(c.x(), c.y() - ry));
    cubicTo(QPointF(c.x() + kx, c.y() - ry), QPointF(c.x() + rx, c.y() - ky), QPointF(c.x() + rx, c.y()));
    closeSubpath();
}

void AnnotationPath::addPath(const AnnotationPath& other) {
    m_elements.insert(m_elements.end(), other.m_elements.begin(), other.m_elements.end());
}

QRectF AnnotationPath::boundingRect() const {
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Element& element : m_elements) {
        for (const QPointF& p : element.points) {
            if (!any) {
                minX = maxX = p.x();
                minY = maxY = p.y();
                any = true;
                continue;
            }
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    }
    return any ? QRectF(QPointF(minX, minY), QPointF(maxX, maxY)) : QRectF();
}

QPointF AnnotationPath::firstPoint() const {
    for (const Element& element : m_elements) {
        if (!element.points.empty()) {
            return element.points.front();
        }
    }
    return {};
}

QPointF AnnotationPath::currentPoint() const {
    QPointF subpathStart;
    QPointF current;
    for (const Element& element : m_elements) {
        if (element.type == ElementType::closeSubpath) {
            current = subpathStart;
            continue;
        }
        current = element.points.back();
        if (element.type == ElementType::moveTo) {
            subpathStart = current;
        }
    }
    return current;
}

AnnotationPath AnnotationPath::transformed(const QTransform& transform) const {
    AnnotationPath result = *this;
    for (Element& element : result.m_elements) {
        for (QPointF& p : element.points) {
            p = transform.map(p);
        }
    }
    return result;
}

AnnotationPath AnnotationPath::translated(QPointF offset) const {
    return transformed(QTransform::fromTranslate(offset.x(), offset.y()));
}

QPainterPath AnnotationPath::toPainterPath() const {
    QPainterPath path;
    for (const Element& element : m_elements) {
        const auto& p = element.points;
        switch (element.type) {
        case ElementType::moveTo:
            path.moveTo(p[0]);
            break;
        case ElementType::lineTo:
            path.lineTo(p[0]);
            break;
        case ElementType::quadCurveTo:
            path.quadTo(p[0], p[1]);
            break;
        case ElementType::curveTo:
            path.cubicTo(p[0], p[1], p[2]);
            break;
        case ElementType::closeSubpath:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

std::vector<CodablePathElement> AnnotationPath::toCodable() const {
    std::vector<CodablePathElement> result;
    result.reserve(m_elements.size());
    for (const Element& element : m_elements) {
        CodablePathElement stored;
        stored.type = static_cast<CodablePathElement::ElementType>(element.type);
        for (const QPointF& p : element.points) {
            stored.points.push_back(CodablePoint{p.x(), p.y()});
        }
        result.push_back(std::move(stored));
    }
    return result;
}

AnnotationPath AnnotationPath::fromCodable(const std::vector<CodablePathElement>& elements) {
    AnnotationPath path;
    for (const CodablePathElement& stored : elements) {
        Element element;
        element.type = static_cast<ElementType>(stored.type);
        const size_t needed = pointsNeeded(element.type);
        if (stored.points.size() < needed) {
            continue;
        }
        for (size_t i = 0; i < needed; ++i) {
            element.points.emplace_back(stored.points[i].x, stored.points[i].y);
        }
        path.m_elements.push_back(std::move(element));
    }
    return path;
}
