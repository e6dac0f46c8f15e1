/*
 * Places a slider between a minus and a plus label without a layout object: the parts are
 * positioned by hand at construction and again on each resize. The size hints add up the same
 * label widths and gaps that the placement subtracts, so the two must be changed together.
 */
#include "Controls/ui/ZoomSliderGroup.h"

#include "Controls/ui/DynamicSlider.h"
#include "Utilities/SystemColors.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kGap = 3;

QLabel* makeLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(9);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    QColor colour = SystemColors::secondaryLabel();
    // Scales the alpha the system colour already has, so a translucent colour becomes fainter
    // still.
    colour.setAlphaF(colour.alphaF() * 0.7f);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

} // namespace

ZoomSliderGroup::ZoomSliderGroup(DynamicSlider* slider, QWidget* parent)
    : QWidget(parent)
    , m_minusLabel(makeLabel(QStringLiteral("\u2212"), this))
    , m_plusLabel(makeLabel(QStringLiteral("+"), this))
    , m_slider(slider) {
    // The group becomes the slider's parent and so its owner. This has to come before the stacking
    // calls, which work only between siblings; the slider must not be null.
    m_slider->setParent(this);
    // Paint order as in the group: minus label, slider, plus label.
    m_slider->stackUnder(m_plusLabel);
    m_minusLabel->stackUnder(m_slider);
    layoutParts();
}

QSize ZoomSliderGroup::sizeHint() const {
    const QSize slider = m_slider->sizeHint();
    const int labels = m_minusLabel->sizeHint().width() + m_plusLabel->sizeHint().width() + 2 * kGap;
    const int height =
        std::max({slider.height(), m_minusLabel->sizeHint().height(), m_plusLabel->sizeHint().height()});
    return {slider.width() + labels, height};
}

QSize ZoomSliderGroup::minimumSizeHint() const {
    const int labels = m_minusLabel->sizeHint().width() + m_plusLabel->sizeHint().width() + 2 * kGap;
    return {m_slider->minimumSizeHint().width() + labels, m_slider->sizeHint().height()};
}

void ZoomSliderGroup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void ZoomSliderGroup::layoutParts() {
    const QSize minus = m_minusLabel->sizeHint();
    const QSize plus = m_plusLabel->sizeHint();
    // The slider shrinks with a group lower than its hint, but is kept at least one pixel high.
    const int sliderHeight = std::min(m_slider->sizeHint().height(), std::max(height(), 1));
    // The slider takes all the width the labels leave: with labels 6 and 7 wide in a group of 100,
    // that is 100 - 13 - 6 = 81. A group too narrow gives 0, not a negative width.
    const int sliderWidth = std::max(0, width() - minus.width() - plus.width() - 2 * kGap);
    const int sliderTop = (height() - sliderHeight) / 2;
    m_slider->setGeometry(minus.width() + kGap, sliderTop, sliderWidth, sliderHeight);
    // The labels sit one pixel above the slider's centre line.
    const double centreY = sliderTop + sliderHeight / 2.0 - 1;
    const auto topFor = [centreY](int labelHeight) {
        return static_cast<int>(std::lround(centreY - labelHeight / 2.0));
    };
    m_minusLabel->setGeometry(0, topFor(minus.height()), minus.width(), minus.height());
    m_plusLabel->setGeometry(width() - plus.width(), topFor(plus.height()), plus.width(), plus.height());
}
