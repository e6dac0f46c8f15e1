/*
 * Finds an icon's SVG by name and paints it, or a ready image, as a single-colour shape. Both
 * paint functions reject empty input, fit the content into the caller's rectangle and hand a
 * drawing callback to paintTinted, which does the colouring on an offscreen image. Nothing
 * rendered is kept, so each call parses and rasterises again.
 */
#include "Controls/ui/SymbolImage.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace SymbolImage {
namespace {

// 24 × 24 outlines in the weight the controls use them at; black, since only the shape counts.
const QHash<QString, QByteArray>& builtIn() {
    // Built on the first call and kept; callers share this one table by reference.
    static const QHash<QString, QByteArray> table{
        {QStringLiteral("xmark.circle"),
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#000"
              stroke-width="1.8" stroke-linecap="round"><circle cx="12" cy="12" r="9"/>
              <path d="M8.8 8.8l6.4 6.4M15.2 8.8l-6.4 6.4"/></svg>)"},
        {QStringLiteral("chevron.down"),
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#000"
              stroke-width="3.4" stroke-linecap="round" stroke-linejoin="round">
              <path d="M4 8l8 8 8-8"/></svg>)"},
        {QStringLiteral("magnifyingglass"),
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#000"
              stroke-width="2" stroke-linecap="round"><circle cx="10" cy="10" r="6.5"/>
              <path d="M14.8 14.8l5.7 5.7" stroke-width="2.4"/></svg>)"},
        {QStringLiteral("cursorarrow.click.2"),
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
              <path d="M9.5 8.5v13l3.2-3.1 2.4 5.1 2.2-1-2.4-5h4.5z" fill="#000"/>
              <path d="M9.5 1.5v3M4.2 3.7l2.1 2.1M2 9h3M14.8 3.7l-2.1 2.1M4.2 14.3l2.1-2.1" fill="none"
                    stroke="#000" stroke-width="1.8" stroke-linecap="round"/></svg>)"},
    };
    return table;
}

// Largest rectangle of the content's proportions, centred in rect: a 24 × 24 symbol in a 30 × 16
// rect at the origin becomes 16 × 16 at x = 15 - 8 = 7, y = 0.
QRectF fitted(const QSizeF& content, const QRectF& rect) {
    // A size without area has no proportions to keep, so the whole rect is used.
    if (content.isEmpty()) {
        return rect;
    }
    const QSizeF size = content.scaled(rect.size(), Qt::KeepAspectRatio);
    return QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                  size.height());
}

// Renders `draw` into a transparent image at the painter's device pixel ratio, then recolours
// every pixel to `tint` keeping its coverage, and draws the result into `rect`.
template <typename Draw>
void paintTinted(QPainter& painter, const QRectF& rect, const QColor& tint, Draw draw) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Device pixels, so a 16-unit icon at ratio 2 gets 32. The floor of 1 × 1 matters for tiny
    // rects, whose size would round to zero and give a null image.
    const QSize pixels = (rect.size() * ratio).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter imagePainter(&image);
        imagePainter.setRenderHint(QPainter::Antialiasing);
        imagePainter.setRenderHint(QPainter::SmoothPixmapTransform);
        draw(imagePainter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // SourceIn keeps the tint only where something is already drawn, multiplied by that alpha:
        // a pixel covered by half under a tint of alpha 0.5 ends at 0.25. It must therefore follow
        // the drawing.
        imagePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        imagePainter.fillRect(image.rect(), tint);
    }
    // Set only after painting: until here the image is addressed in raw pixels, the unit of the
    // area given to draw.
    image.setDevicePixelRatio(ratio);
    painter.drawImage(rect, image);
}

} // namespace

QByteArray svg(const QString& name) {
    // The built-in table is asked first, so a resource of the same name never replaces a built-in
    // symbol.
    const auto it = builtIn().constFind(name);
    if (it != builtIn().cend()) {
        return it.value();
    }
    QFile file(QStringLiteral(":/symbols/") + name + QStringLiteral(".svg"));
    if (file.open(QIODevice::ReadOnly)) {
        return file.readAll();
    }
    return {};
}

bool exists(const QString& name) {
    // Loads the whole SVG to decide, and a resource file that is empty counts as missing.
    return !svg(name).isEmpty();
}

void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& tint) {
    QSvgRenderer renderer(svg(name));
    if (!renderer.isValid() || rect.isEmpty()) {
        return;
    }
    const QRectF target = fitted(renderer.defaultSize(), rect);
    // The renderer may be captured by reference because paintTinted runs the callback before it
    // returns.
    paintTinted(painter, target, tint, [&renderer](QPainter& imagePainter, const QRectF& area) {
        renderer.render(&imagePainter, area);
    });
}

void paintTemplate(QPainter& painter, const QImage& image, const QRectF& rect, const QColor& tint) {
    if (image.isNull() || rect.isEmpty()) {
        return;
    }
    const QRectF target = fitted(image.deviceIndependentSize(), rect);
    paintTinted(painter, target, tint, [&image](QPainter& imagePainter, const QRectF& area) {
        imagePainter.drawImage(area, image);
    });
}

} // namespace SymbolImage
