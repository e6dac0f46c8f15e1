/*
 * Paints one template button on the canvas, in a look that depends on selection, hover and whether
 * it is a drag copy. Changes to these go through restyle(), which rebuilds m_look in full and
 * schedules a repaint; paintEvent() then draws from that look. Text positions come from
 * textLayout(), a cache that is rebuilt when the widget's size differs or updateButton() has
 * dropped it. The view takes no mouse input itself, so its owner has to set hover and selection.
 */
#include "TagWindows/ui/TagButtonView.h"

#include "Controls/ShortcutText.h"
#include "Controls/ui/SymbolImage.h"
#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"
#include "Utilities/ui/BundledResources.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

using SystemColors::withAlpha;

constexpr double kCanvasTitlePixelSize = 11;
constexpr double kCanvasShortcutPixelSize = 9;
constexpr double kCanvasBadgeSize = 12;
constexpr double kCanvasLeadingInset = 6;

QFont canvasLabelFont(double size) {
    QFont font;
    font.setPixelSize(int(size));
    font.setWeight(QFont::Medium);
    return font;
}

// The two label fonts and their metrics, made once (main thread).
const QFont& titleFont() {
    // Built on the first call rather than at program start, because a QFont needs the application
    // object to exist.
    static const QFont font = canvasLabelFont(kCanvasTitlePixelSize);
    return font;
}

const QFont& shortcutFont() {
    static const QFont font = canvasLabelFont(kCanvasShortcutPixelSize);
    return font;
}

const QFontMetricsF& titleMetrics() {
    static const QFontMetricsF metrics(titleFont());
    return metrics;
}

const QFontMetricsF& shortcutMetrics() {
    static const QFontMetricsF metrics(shortcutFont());
    return metrics;
}

// The text as drawn in `width`: elided only when it does not fit.
QString fittedText(const QFontMetricsF& metrics, const QString& text, double fullWidth, double width) {
    // The half point of slack keeps rounding in the measured widths from eliding a title that
    // fits. A text 80 wide in 48 is elided; one 48.3 wide is drawn whole.
    return fullWidth <= width + 0.5 ? text : metrics.elidedText(text, Qt::ElideRight, width + 0.5);
}

// The tag badge drawn once per tint: the symbol is vector art, rendered at the badge's size.
const QImage& badgeImage(const QColor& tint, qreal pixelRatio) {
    static QHash<QString, QImage> cache;
    // The key holds everything the pixels depend on, alpha included: opaque white at ratio 2 is
    // "ffffffff@2". The returned reference points into the hash, and a later insert may move it,
    // so use it at once.
    const QString key = QString::number(tint.rgba(), 16) + QLatin1Char('@') + QString::number(pixelRatio);
    auto found = cache.find(key);
    if (found == cache.end()) {
        const int side = int(std::ceil(kCanvasBadgeSize * pixelRatio));
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            SymbolImage::paint(painter, QStringLiteral("tag"), QRectF(0, 0, side, side), tint);
        }
        // Set only after painting, because the painter above works in raw pixels. At ratio 2 the
        // image is 24 pixels wide and from here on draws as 12 points.
        image.setDevicePixelRatio(pixelRatio);
        found = cache.insert(key, image);
    }
    return found.value();
}

QColor canvasSelectionColor() {
    return SystemColors::color(SystemColors::Name::selectedContentBackground);
}

} // namespace

TagButtonView::TagButtonView(const CustomTagButton& button, QWidget* parent)
    : QWidget(parent)
    , m_button(button)
    , m_hasShortcutLabel(button.keyboardShortcut.has_value()) {
    // The canvas takes every press and decides by the views' frames; hover comes from it too.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    registerBundledResources();
    restyle();
}

// The exact frame is kept beside the whole-pixel geometry. A left edge at 10.4 shows at 10 and one
// at 10.8 shows at 11, while m_frame keeps the fraction.
void TagButtonView::setFrameF(const QRectF& frame) {
    m_frame = frame;
    const QRect shown = frame.toRect();
    if (geometry() != shown) {
        setGeometry(shown);
    }
}

void TagButtonView::updateButton(const CustomTagButton& button) {
    m_button = button;
    // The cache check compares only the size, so a new label, shortcut or kind at the same size
    // would otherwise keep the old texts.
    m_textLayout.reset();
    restyle();
}

void TagButtonView::setSelectionState(SelectionState state) {
    if (state == m_selectionState) {
        return;
    }
    m_selectionState = state;
    restyle();
}

// Turning this off clears only the single selection: setSelected(false) on a multi-selected button
// changes nothing. Turning it on replaces a multi-selection. setMultiSelected() mirrors this, so
// the two setters can be called in either order when clearing.
void TagButtonView::setSelected(bool selected) {
    if (selected) {
        setSelectionState(SelectionState::singleSelectedForEditing);
    } else if (m_selectionState == SelectionState::singleSelectedForEditing) {
        setSelectionState(SelectionState::unselected);
    }
}

void TagButtonView::setMultiSelected(bool selected) {
    if (selected) {
        setSelectionState(SelectionState::multiSelected);
    } else if (m_selectionState == SelectionState::multiSelected) {
        setSelectionState(SelectionState::unselected);
    }
}

void TagButtonView::setHovered(bool hovered) {
    if (hovered == m_isHovered) {
        return;
    }
    // Recorded even while the button is selected, where restyle() ignores it, so the hover look
    // appears as soon as the selection is cleared.
    m_isHovered = hovered;
    restyle();
}

void TagButtonView::setAlpha(double alpha) {
    if (alpha == m_alpha) {
        return;
    }
    // A repaint is enough, since the alpha is applied in paintEvent() and is not part of m_look.
    m_alpha = alpha;
    update();
}

void TagButtonView::applyMultiSelectionStyling() {
    m_isDragCopy = true;
    restyle();
}

// The drag copy comes first and overrides both selection and hover. Both selected states share the
// last look, which takes its border width and shadow from fixed values instead of the button's
// style. The initialisers are positional, so their order must match the fields of m_look.
void TagButtonView::restyle() {
    const QColor fill = m_button.color.toColor();
    const TagButtonStyle& style = m_button.buttonStyle;
    if (m_isDragCopy) {
        const QColor selection = canvasSelectionColor();
        m_look = {ColorShades::blended(fill, selection, 0.15),
                  selection,
                  1.5,
                  style.shadowOpacity + 0.1,
                  style.shadowRadius + 1,
                  style.shadowOffset,
                  withAlpha(selection, 0.3)};
    } else if (m_selectionState == SelectionState::unselected) {
        const QColor lighter = ColorShades::lighterShade(fill);
        m_look = {m_isHovered ? ColorShades::blended(lighter, Qt::white, 0.15) : lighter,
                  withAlpha(ColorShades::darkerShade(fill), m_isHovered ? 1.0 : 0.6),
                  style.borderWidth,
                  style.shadowOpacity,
                  style.shadowRadius,
                  style.shadowOffset,
                  Qt::black};
    } else {
        m_look = {ColorShades::darkerShade(fill),
                  ColorShades::deeperShade(fill),
                  1.5,
                  0.3,
                  2,
                  QSizeF(0, 1),
                  QColor(Qt::darkGray)};
    }
    update();
}

QColor TagButtonView::titleColor() const {
    return m_button.buttonStyle.textColor.toColor();
}

QColor TagButtonView::shortcutColor() const {
    return withAlpha(titleColor(), 0.7);
}

// Label buttons keep more room on the right, the side where the badge sits.
double TagButtonView::trailingInset() const {
    return m_button.kind == CustomTagButtonKind::label ? 10 : 6;
}

QString TagButtonView::shortcutText() const {
    // In this system's key names ("Ctrl+A"), as the shortcut field and the menus show keys.
    return m_button.keyboardShortcut ? ShortcutText::displayText(*m_button.keyboardShortcut) : QString();
}

QRectF TagButtonView::resizeGripRect() const {
    return {width() - kResizeGripHitSize, height() - kResizeGripHitSize, kResizeGripHitSize,
            kResizeGripHitSize};
}

// Uses the same hasResizeGrip() test as the painting, so a grip that is not drawn cannot be hit.
bool TagButtonView::isInResizeGrip(const QPointF& local) const {
    return hasResizeGrip() && resizeGripRect().contains(local);
}

// Centred, kept 6 points from the leading edge and the trailing inset from the other; a shortcut
// underneath raises the title 4 points above the middle.
const TagButtonView::TextLayout& TagButtonView::textLayout() const {
    if (m_textLayout && m_textLayout->size == size()) {
        return *m_textLayout;
    }
    TextLayout layout;
    layout.size = size();
    const double available = std::max(0.0, width() - kCanvasLeadingInset - trailingInset());
    const double titleAdvance = titleMetrics().horizontalAdvance(m_button.label);
    const double titleWidth = std::min(titleAdvance, available);
    const double centreY = height() / 2.0 - (m_hasShortcutLabel ? 4 : 0);
    // Centres the title unless that would break an inset. In a label button 100 wide, a 60-wide
    // title stays centred at 50, but one of 84 moves to 48 and spans 6 to 90. The inner max()
    // keeps the upper bound from falling below the lower one in very narrow buttons, which
    // std::clamp does not allow.
    const double centreX = std::clamp(
        width() / 2.0, kCanvasLeadingInset + titleWidth / 2,
        std::max(kCanvasLeadingInset + titleWidth / 2, width() - trailingInset() - titleWidth / 2));
    const double titleHeight = titleMetrics().height();
    layout.titleRect = {centreX - titleWidth / 2, centreY - titleHeight / 2, titleWidth, titleHeight};
    layout.title = fittedText(titleMetrics(), m_button.label, titleAdvance, titleWidth);
    if (m_hasShortcutLabel) {
        const QString text = shortcutText();
        const double advance = shortcutMetrics().horizontalAdvance(text);
        const double shortcutWidth = std::min(advance, available);
        // Centred on the whole button even when the title has been shifted, and overlapping the
        // title's line box by one point to sit close under it.
        layout.shortcutRect = QRectF(width() / 2.0 - shortcutWidth / 2, layout.titleRect.bottom() - 1,
                                     shortcutWidth, shortcutMetrics().height());
        layout.shortcut = fittedText(shortcutMetrics(), text, advance, shortcutWidth);
    }
    m_textLayout = std::move(layout);
    return *m_textLayout;
}

QRectF TagButtonView::titleRect() const {
    return textLayout().titleRect;
}

std::optional<QRectF> TagButtonView::shortcutRect() const {
    return textLayout().shortcutRect;
}

QRectF TagButtonView::badgeRect() const {
    return {width() - 2 - kCanvasBadgeSize, 1, kCanvasBadgeSize, kCanvasBadgeSize};
}

bool TagButtonView::isBadgeVisible() const {
    return m_button.kind == CustomTagButtonKind::label;
}

void TagButtonView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_alpha);
    const double radius = m_button.buttonStyle.cornerRadius;
    const QSizeF offset = m_look.shadowOffset;
    // The body leaves the shadow's offset free inside the bounds, so the shadow shows below it.
    const QRectF body =
        QRectF(rect()).adjusted(std::max(0.0, -offset.width()), std::max(0.0, -offset.height()),
                                -std::max(0.0, offset.width()), -std::max(0.0, offset.height()));
    if (m_look.shadowOpacity > 0) {
        painter.setPen(Qt::NoPen);
        QColor shadow = m_look.shadowColor;
        // The colour's own alpha and the shadow opacity multiply: 0.3 with 0.3 draws at 0.09.
        shadow.setAlphaF(float(std::clamp(shadow.alphaF() * m_look.shadowOpacity, 0.0, 1.0)));
        painter.setBrush(shadow);
        painter.drawRoundedRect(body.translated(offset.width(), offset.height()), radius, radius);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.background);
    painter.drawRoundedRect(body, radius, radius);
    if (m_look.borderWidth > 0) {
        // A pen straddles its path, so the path moves in by half the width to keep the stroke
        // inside the body. Width 1.5 with radius 6 gives an inset of 0.75 and a radius of 5.25.
        const double half = m_look.borderWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_look.border, m_look.borderWidth));
        painter.drawRoundedRect(body.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                                std::max(0.0, radius - half));
    }

    const TextLayout& texts = textLayout();
    painter.setFont(titleFont());
    painter.setPen(titleColor());
    painter.drawText(texts.titleRect, Qt::AlignCenter, texts.title);
    if (texts.shortcutRect) {
        painter.setFont(shortcutFont());
        painter.setPen(shortcutColor());
        painter.drawText(*texts.shortcutRect, Qt::AlignCenter, texts.shortcut);
    }
    if (isBadgeVisible()) {
        painter.drawImage(badgeRect().topLeft(),
                          badgeImage(withAlpha(titleColor(), 0.7), devicePixelRatioF()));
    }
    if (hasResizeGrip()) {
        // Two short strokes 3 points in from the bottom-right corner.
        const QPointF corner(width() - 3, height() - 3);
        // In a 100 by 40 view the corner is (97, 37), and the strokes run from (92, 37) to (97,
        // 32) and from (88, 37) to (97, 28).
        QPainterPath grip;
        grip.moveTo(corner.x() - 5, corner.y());
        grip.lineTo(corner.x(), corner.y() - 5);
        grip.moveTo(corner.x() - 9, corner.y());
        grip.lineTo(corner.x(), corner.y() - 9);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(Qt::white, 0.9), 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(grip);
    }
}
