#pragma once

#include <QColor>

// The dark-appearance system colours of the desktop the program was designed on, as one fixed sRGB
// table: label tiers, separators, backgrounds, selection, accent and the named system hues. Views use
// these instead of the platform palette so that every machine shows the same colours.
namespace SystemColors {

enum class Name {
    label,
    secondaryLabel,
    tertiaryLabel,
    quaternaryLabel,
    text,
    placeholderText,
    separator,
    grid,
    windowBackground,
    underPageBackground,
    controlBackground,
    textBackground,
    control,
    controlText,
    disabledControlText,
    selectedContentBackground,
    unemphasizedSelectedContentBackground,
    selectedText,
    link,
    accent,
    findHighlight,
    shadow,
    red,
    orange,
    yellow,
    green,
    mint,
    teal,
    cyan,
    blue,
    indigo,
    purple,
    pink,
    brown,
    gray,
};

QColor color(Name name);

// `color` with its alpha replaced (0 to 1).
inline QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}
inline QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}

inline QColor label() {
    return color(Name::label);
}
inline QColor secondaryLabel() {
    return color(Name::secondaryLabel);
}
inline QColor tertiaryLabel() {
    return color(Name::tertiaryLabel);
}
inline QColor quaternaryLabel() {
    return color(Name::quaternaryLabel);
}
inline QColor separator() {
    return color(Name::separator);
}
inline QColor accent() {
    return color(Name::accent);
}
inline QColor red() {
    return color(Name::red);
}
inline QColor orange() {
    return color(Name::orange);
}
inline QColor yellow() {
    return color(Name::yellow);
}
inline QColor green() {
    return color(Name::green);
}
inline QColor blue() {
    return color(Name::blue);
}
inline QColor gray() {
    return color(Name::gray);
}

// The fill behind a row of a list menu: a light accent when chosen, a faint label tint under the
// pointer, else none.
inline QColor menuRowFill(bool selected, bool hovered) {
    QColor fill = Qt::transparent;
    if (selected) {
        fill = accent();
        fill.setAlphaF(0.18f);
    } else if (hovered) {
        fill = label();
        fill.setAlphaF(0.1f);
    }
    return fill;
}

} // namespace SystemColors
