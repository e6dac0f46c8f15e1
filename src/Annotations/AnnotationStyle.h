#pragma once

#include <QColor>
#include <QFont>

#include <optional>

// The style given to new drawings: stroke colour (also the text colour of labels), stroke width in
// points and the font of new labels.
struct AnnotationStyle {
    QColor color = QColor(255, 0, 0);
    double lineWidth = 4.0;
    std::optional<QFont> font = defaultLabelFont();

    // "Avenir Next" 24 px bold italic, or the system sans-serif at that size and face when the
    // family is not installed. Needs a QGuiApplication.
    static QFont defaultLabelFont();
};
