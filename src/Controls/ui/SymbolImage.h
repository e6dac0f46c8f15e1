#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

// Named monochrome icons drawn as templates: only their shape counts, the colour comes from the
// view that shows them. The controls' own symbols are built in; any other name is looked up as the
// bundled resource ":/symbols/<name>.svg", so screens add icons without touching this file.
namespace SymbolImage {

// The SVG of `name`, empty when there is none.
QByteArray svg(const QString& name);

bool exists(const QString& name);

// Draws the symbol fitted proportionally into `rect` in `tint` (its alpha included). Draws nothing
// for an unknown name.
void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& tint);

// Draws a ready image as a template: fitted proportionally into `rect`, each pixel `tint` at the
// image's own alpha.
void paintTemplate(QPainter& painter, const QImage& image, const QRectF& rect, const QColor& tint);

} // namespace SymbolImage
