/*
 * Fills go through the palette, so the widget's other colour roles stay as they were.
 */
#include "Utilities/ui/WidgetFill.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace WidgetFill {

void fillBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // Without this a child widget leaves its background unpainted and the parent shows through.
    widget->setAutoFillBackground(true);
}

QWidget* filledView(QWidget* parent, const QColor& color) {
    auto* view = new QWidget(parent);
    fillBackground(view, color);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}

} // namespace WidgetFill
