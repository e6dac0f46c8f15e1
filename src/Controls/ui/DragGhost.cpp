/*
 * Builds the widget shown during a drag from a list of chips. view() lays one child per chip from
 * left to right in a translucent container, using the same width, height and spacing as size(), so
 * the two must change together. The style decides padding, height, corner radius, fill opacity,
 * border and shadow.
 */
#include "Controls/ui/DragGhost.h"

#include "Utilities/SystemColors.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace {

constexpr double kShadowBlurRadius = 8;
constexpr double kShadowOffsetY = 2;

// One chip: its colour at the style's opacity, rounded, with the text centred horizontally.
class ChipView : public QWidget {
public:
    // Keeps its own copy of the chip, so the view can outlive the ghost that built it.
    ChipView(const DragGhost::Chip& chip, DragGhost::Style style, QWidget* parent)
        : QWidget(parent)
        , m_chip(chip)
        , m_style(style) {
        setObjectName(chip.text);
        if (style == DragGhost::Style::stackClip) {
            auto* shadow = new QGraphicsDropShadowEffect(this);
            shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.4f));
            shadow->setBlurRadius(kShadowBlurRadius);
            shadow->setOffset(0, kShadowOffsetY);
            setGraphicsEffect(shadow);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool clip = m_style == DragGhost::Style::stackClip;
        const double radius = clip ? 4 : 3;
        QColor fill = m_chip.color.isValid() ? m_chip.color.toRgb() : QColor(Qt::white);
        // Scales the colour's own alpha instead of replacing it: a half-transparent stack-clip
        // chip ends at 0.5 × 0.6 = 0.3.
        fill.setAlphaF(fill.alphaF() * (clip ? 0.6f : 0.8f));
        QPainterPath shape;
        // Half the 1.5 px pen width: the stroke is centred on the path, so without the inset its
        // outer half would be cut off at the widget's edge.
        const double inset = clip ? 0.75 : 0;
        shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
        painter.fillPath(shape, fill);
        if (clip) {
            painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.8f), 1.5));
            painter.drawPath(shape);
        }
        painter.setFont(DragGhost::chipFont());
        painter.setPen(DragGhost::textColor(m_chip.color));
        // Centred horizontally, drawn from the top like a label that nothing centres vertically.
        painter.drawText(QRectF(rect()), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_chip.text);
    }

private:
    DragGhost::Chip m_chip;
    DragGhost::Style m_style;
};

} // namespace

int DragGhost::horizontalPadding(Style style) {
    return style == Style::pill ? 16 : 20;
}

int DragGhost::chipHeight(Style style) {
    return style == Style::pill ? 18 : 26;
}

QFont DragGhost::chipFont() {
    QFont font;
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

int DragGhost::chipWidth(const Chip& chip) const {
    const double textWidth = QFontMetricsF(chipFont()).horizontalAdvance(chip.text);
    // Rounded up so that a fraction of a pixel never eats into the padding: a 40.3 px text in the
    // stack-clip style gives 41 + 20 = 61.
    return static_cast<int>(std::ceil(textWidth)) + horizontalPadding(style);
}

QSize DragGhost::size() const {
    if (chips.empty()) {
        return {0, 0};
    }
    int width = 0;
    for (const Chip& chip : chips) {
        width += chipWidth(chip);
    }
    // One gap fewer than chips; the early return above keeps the unsigned subtraction from
    // wrapping. Stack-clip chips of 61 and 50 px give 61 + 50 + 4 = 115.
    width += kChipSpacing * static_cast<int>(chips.size() - 1);
    return {width, chipHeight(style)};
}

QMargins DragGhost::shadowMargins() const {
    if (style != Style::stackClip) {
        return {};
    }
    // A child's effect draws only inside its parent: the container leaves the blur on every side,
    // less above and more below by the offset.
    const int blur = static_cast<int>(std::ceil(kShadowBlurRadius));
    const int offset = static_cast<int>(std::ceil(kShadowOffsetY));
    // Left 8, top 6, right 8, bottom 10 with the present constants.
    return {blur, blur - offset, blur, blur + offset};
}

std::unique_ptr<QWidget> DragGhost::view() const {
    const QMargins margins = shadowMargins();
    auto container = std::make_unique<QWidget>();
    container->setAttribute(Qt::WA_TranslucentBackground);
    // A 115 × 26 stack-clip ghost gets a 131 × 42 container; pills have no margins and keep
    // size().
    container->setGeometry(QRect(QPoint(0, 0), size().grownBy(margins)));
    // Set on the container, so chips, borders, text and shadows fade together, on top of each
    // fill's own opacity.
    auto* opacity = new QGraphicsOpacityEffect(container.get());
    opacity->setOpacity(0.85);
    container->setGraphicsEffect(opacity);
    int x = margins.left();
    for (const Chip& chip : chips) {
        const int width = chipWidth(chip);
        // The container owns the chip views through Qt parenting, so releasing the returned
        // pointer frees them too.
        auto* view = new ChipView(chip, style, container.get());
        view->setGeometry(x, margins.top(), width, chipHeight(style));
        x += width + kChipSpacing;
    }
    return container;
}

QColor DragGhost::textColor(const QColor& chipColor) {
    if (!chipColor.isValid()) {
        return Qt::white;
    }
    const QColor rgb = chipColor.toRgb();
    // Green weighs most: pure yellow gives 0.299 + 0.587 = 0.886 and black text, pure red 0.299
    // and white text. Alpha plays no part.
    const double luminance = 0.299 * rgb.redF() + 0.587 * rgb.greenF() + 0.114 * rgb.blueF();
    return luminance > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
}

QWidget* DragGhost::makeInsertionLine(QWidget* parent) {
    auto* line = new QWidget(parent);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, SystemColors::accent());
    line->setPalette(palette);
    // A plain child widget does not paint its Window colour without this.
    line->setAutoFillBackground(true);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child added to a parent that is already visible stays hidden until shown.
    line->show();
    return line;
}
