#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class QWidget;

// The image that follows the pointer while rows are dragged: a row of coloured text chips.
struct DragGhost {
    struct Chip {
        QString text;
        QColor color;
        friend bool operator==(const Chip&, const Chip&) = default;
    };

    enum class Style { pill = 0, stackClip = 1 };

    // The style the program uses by default.
    static constexpr Style kHouse = Style::stackClip;
    static constexpr int kChipSpacing = 4;

    std::vector<Chip> chips;
    Style style = kHouse;

    // The rendered size: chip widths (text width rounded up plus the style's padding) with 4 px
    // between chips, by the style's chip height; empty without chips.
    QSize size() const;
    // The room around the chips that their drop shadow needs (the stack-clip style's shadow: an
    // 8 px blur 2 px down); none for pills.
    QMargins shadowMargins() const;
    // A new view holding the chips, at 85 % opacity: size() grown by shadowMargins(), the chips
    // starting at the margins' top left, so the shadow is drawn whole.
    std::unique_ptr<QWidget> view() const;

    static int horizontalPadding(Style style);
    static int chipHeight(Style style);
    // Black text on light chips (luminance above 0.6), white otherwise and for invalid colours.
    static QColor textColor(const QColor& chipColor);
    // The chips' font: 11 px, medium weight.
    static QFont chipFont();
    // The accent line that marks where a dragged row would land: shown, ignoring the pointer; the
    // caller places it.
    static QWidget* makeInsertionLine(QWidget* parent);
    int chipWidth(const Chip& chip) const;
};
