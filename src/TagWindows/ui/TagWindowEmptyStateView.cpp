/*
 * Draws the placeholder for a tag window without a template, in two forms: a full block of icon
 * and texts, or a lone centred icon when space is short. A resize first computes the rectangles of
 * both forms in layoutBlock, then lets chooseState compare them with the view and cross-fade
 * through setCompact. Painting and hover work from those stored rectangles. A second fade,
 * independent of the first, shows and hides the whole view; painting multiplies the two opacities.
 */
#include "TagWindows/ui/TagWindowEmptyStateView.h"

#include "Controls/ui/SymbolImage.h"
#include "Utilities/SystemColors.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFadeMs = int(TagWindowEmptyStateView::kFadeSeconds * 1000);
constexpr double kLabelInset = 20;
const QString kSymbol = QStringLiteral("plus.circle");

QFont systemFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    // Sized in pixels to match the fixed pixel gaps that layoutBlock puts between the texts.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

TagWindowEmptyStateView::TagWindowEmptyStateView(QWidget* parent)
    : QWidget(parent) {
    // Without tracking, move events arrive only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // The background is painted with the view's fading opacity, so Qt must still draw what lies
    // beneath.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(QStringLiteral("Choose Template"));
}

QString TagWindowEmptyStateView::primaryText() {
    return QStringLiteral("No Template Loaded");
}

QString TagWindowEmptyStateView::secondaryText() {
    return QStringLiteral("Click + to choose a template or create one from scratch.");
}

QString TagWindowEmptyStateView::menuInstructionText() {
    return QStringLiteral("Menu Bar \u25B8 Tag Window for more options");
}

QFont TagWindowEmptyStateView::primaryFont() const {
    return systemFont(18, QFont::Medium);
}

QFont TagWindowEmptyStateView::secondaryFont() const {
    return systemFont(13, QFont::Normal);
}

QFont TagWindowEmptyStateView::menuFont() const {
    return systemFont(11, QFont::Medium);
}

double TagWindowEmptyStateView::primaryLabelIntrinsicWidth() const {
    return std::ceil(QFontMetricsF(primaryFont()).horizontalAdvance(primaryText()));
}

// Measures by laying the text out line by line until it runs out or maxLines is reached. Text
// needing five lines with a limit of three yields the height of three; the rest is not counted.
double TagWindowEmptyStateView::wrappedHeight(const QString& text, const QFont& font, double width,
                                              int maxLines) const {
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    for (int lines = 0; lines < maxLines; ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The label width drops to 0 once the view is 50 px wide or less (0.8 × 50 − 2 × 20 = 0),
        // so the line gets at least 1 px.
        line.setLineWidth(std::max(width, 1.0));
        height += line.height();
    }
    layout.endLayout();
    return std::ceil(height);
}

// The block: icon, 16, title, 8, hint (≤ 3 lines), 20, divider, 16, menu pointer (≤ 2 lines); its
// width is at most 400 and at most 0.8 of the view's, centred both ways.
void TagWindowEmptyStateView::layoutBlock() {
    // The local width hides the method of that name, hence this->width(). In a view 300 px wide
    // the block is 240 wide and its labels 200.
    const double width = std::min(kMaxBlockWidth, 0.8 * this->width());
    const double labelWidth = std::max(0.0, width - 2 * kLabelInset);
    const double primaryHeight = std::ceil(QFontMetricsF(primaryFont()).height());
    const double secondaryHeight = wrappedHeight(secondaryText(), secondaryFont(), labelWidth, 3);
    const double menuHeight = wrappedHeight(menuInstructionText(), menuFont(), labelWidth, 2);
    // These gaps must match the steps added to y below; changing one side alone shifts the block
    // off centre or makes chooseState judge a wrong height.
    const double height = kIconSize + 16 + primaryHeight + 8 + secondaryHeight + 20 + 1 + 16 + menuHeight;
    // The top becomes negative when the block is taller than the view, a case in which chooseState
    // picks the compact form.
    m_container = QRectF((this->width() - width) / 2, (this->height() - height) / 2, width, height);
    double y = m_container.top();
    m_icon = QRectF(m_container.center().x() - kIconSize / 2, y, kIconSize, kIconSize);
    y += kIconSize + 16;
    m_primary = QRectF(m_container.left() + kLabelInset, y, labelWidth, primaryHeight);
    y += primaryHeight + 8;
    m_secondary = QRectF(m_container.left() + kLabelInset, y, labelWidth, secondaryHeight);
    y += secondaryHeight + 20;
    m_divider = QRectF(m_container.center().x() - 60, y, 120, 1);
    y += 1 + 16;
    m_menu = QRectF(m_container.left() + kLabelInset, y, labelWidth, menuHeight);
    m_compactIcon = QRectF(this->width() / 2.0 - kIconSize / 2, this->height() / 2.0 - kIconSize / 2,
                           kIconSize, kIconSize);
}

// Full → compact when the block lacks 8 px of height or the title is cut by more than 1 px; back only
// with 30 px of height and 10 px of title width to spare.
void TagWindowEmptyStateView::chooseState() {
    // Until the first deferred check, sizes may still be provisional, so no form is chosen and no
    // fade starts.
    if (width() <= 0 || height() <= 0 || !m_isReadyForCompactCheck) {
        return;
    }
    const double available = height();
    const double blockHeight = m_container.height();
    const double titleWidth = m_primary.width();
    const double natural = primaryLabelIntrinsicWidth();
    // The two thresholds differ so that a resize around the limit does not flip back and forth. A
    // block 200 px high turns compact below 208 px of view height and returns from 230 px; a title
    // 170 px wide turns compact below 169 px of label width and returns from 180 px. Between them
    // the current form stays.
    if (!m_isCompact) {
        if (available - 8 < blockHeight || titleWidth + 1 < natural) {
            setCompact(true);
        }
    } else if (blockHeight <= available - 30 && natural <= titleWidth - 10) {
        setCompact(false);
    }
}

void TagWindowEmptyStateView::setCompact(bool compact) {
    // Set before the animation starts, because its handler reads this flag to decide which form
    // the progress belongs to.
    m_isCompact = compact;
    if (!m_stateFade) {
        m_stateFade = new QVariantAnimation(this);
        m_stateFade->setDuration(kFadeMs);
        connect(m_stateFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const double progress = value.toDouble();
            m_fullAlpha = m_isCompact ? 1 - progress : progress;
            m_compactAlpha = 1 - m_fullAlpha;
            update();
        });
    }
    m_stateFade->stop();
    // Progress resumes at the opacity already reached by the form being faded in, so a reversal
    // does not jump. If the full form is at 0.4 when compact is requested, progress starts at 0.6
    // and the full form continues down from 0.4.
    const double start = m_isCompact ? 1 - m_fullAlpha : m_fullAlpha;
    m_stateFade->setStartValue(start);
    m_stateFade->setEndValue(1.0);
    m_stateFade->start();
}

void TagWindowEmptyStateView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The order matters: chooseState compares the rectangles that layoutBlock has just computed.
    layoutBlock();
    chooseState();
}

// The first decision waits one turn of the event loop after the view is first shown in a window.
void TagWindowEmptyStateView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_isReadyForCompactCheck) {
        QPointer<TagWindowEmptyStateView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) {
                self->m_isReadyForCompactCheck = true;
                // Laid out again because the size may have changed between the show event and this
                // turn.
                self->layoutBlock();
                self->chooseState();
            }
        });
    }
}

void TagWindowEmptyStateView::showWithAnimation() {
    if (m_visibilityFade) {
        // Stopping a hide midway emits no finished signal, so neither its hide() nor its
        // completion runs, and the view stays shown.
        m_visibilityFade->stop();
    }
    // Zero before show(), so that the first paint does not flash the view at its old opacity.
    m_viewAlpha = 0;
    show();
    raise();
    auto* fade = new QVariantAnimation(this);
    m_visibilityFade = fade;
    fade->setDuration(kFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_viewAlpha = value.toDouble();
        update();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TagWindowEmptyStateView::hideWithAnimation(std::function<void()> completion) {
    if (m_visibilityFade) {
        m_visibilityFade->stop();
    }
    auto* fade = new QVariantAnimation(this);
    m_visibilityFade = fade;
    fade->setDuration(kFadeMs);
    // Starts from the present opacity, so hiding during a show fades on from there. The opacity is
    // 0 afterwards, which is why the view has to come back through showWithAnimation rather than a
    // plain show().
    fade->setStartValue(m_viewAlpha);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_viewAlpha = value.toDouble();
        update();
    });
    connect(fade, &QVariantAnimation::finished, this, [this, completion = std::move(completion)] {
        // Hidden before the completion runs, so the callback already finds the view out of the
        // way. An empty completion is allowed.
        hide();
        if (completion) {
            completion();
        }
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TagWindowEmptyStateView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_viewAlpha);
    painter.fillRect(rect(), SystemColors::color(SystemColors::Name::textBackground));
    const QColor iconTint = SystemColors::secondaryLabel();
    const QColor hoverTint = SystemColors::label();

    // Both forms are painted on each pass and the opacities decide what is seen: at a view opacity
    // of 0.5 and a full-form opacity of 0.4 the block is drawn at 0.2.
    painter.setOpacity(m_viewAlpha * m_fullAlpha);
    SymbolImage::paint(painter, kSymbol, m_icon, m_fullHovered ? hoverTint : iconTint);
    painter.setFont(primaryFont());
    painter.setPen(SystemColors::label());
    painter.drawText(m_primary, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, primaryText());
    painter.setFont(secondaryFont());
    painter.setPen(SystemColors::secondaryLabel());
    painter.drawText(m_secondary, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, secondaryText());
    QColor separator = SystemColors::separator();
    // Scales the colour's own alpha instead of replacing it, so a separator with alpha 0.5 is
    // drawn at 0.2.
    separator.setAlphaF(separator.alphaF() * 0.4);
    painter.fillRect(m_divider, separator);
    painter.setFont(menuFont());
    painter.setPen(SystemColors::accent());
    painter.drawText(m_menu, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, menuInstructionText());

    painter.setOpacity(m_viewAlpha * m_compactAlpha);
    SymbolImage::paint(painter, kSymbol, m_compactIcon, m_compactHovered ? hoverTint : iconTint);
}

// Only the icon of the current state takes clicks, even where the other overlaps it.
void TagWindowEmptyStateView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && iconButtonFrame().contains(event->position())) {
        if (onIconClicked) {
            onIconClicked();
        }
        // Returning without the base call leaves the press accepted, so it does not reach the
        // parent; other presses are passed on below.
        return;
    }
    QWidget::mousePressEvent(event);
}

void TagWindowEmptyStateView::mouseMoveEvent(QMouseEvent* event) {
    setHover(m_icon.contains(event->position()), m_compactIcon.contains(event->position()));
    QWidget::mouseMoveEvent(event);
}

void TagWindowEmptyStateView::leaveEvent(QEvent* event) {
    // No move event follows once the pointer is outside, so the hover state and the cursor are
    // reset here.
    setHover(false, false);
    QWidget::leaveEvent(event);
}

void TagWindowEmptyStateView::setHover(bool full, bool compact) {
    // Moves within the same area change nothing, and leaving early spares a repaint for each of
    // them.
    if (full == m_fullHovered && compact == m_compactHovered) {
        return;
    }
    m_fullHovered = full;
    m_compactHovered = compact;
    if (full || compact) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    update();
}
