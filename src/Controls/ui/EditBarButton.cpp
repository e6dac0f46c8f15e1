/*
 * Draws an icon button whose look follows from its enabled, selected, pressed and hovered flags.
 * Setters store a flag and call updateAppearance(), which picks the icon colour and gives
 * m_background a new target; paintEvent() draws the result. A left press takes one of two paths:
 * without onDragStarted the action fires at once, with it the action waits for the release and is
 * dropped if a drag began. The icon is a named symbol or an image, and taking up one clears the
 * other.
 */
#include "Controls/ui/EditBarButton.h"

#include "Controls/ui/FastTooltipWindow.h"
#include "Controls/ui/SymbolImage.h"
#include "Controls/ui/WindowContentFocus.h"
#include "Utilities/SystemColors.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QEasingCurve>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace {

using SystemColors::white;

using SystemColors::withAlpha;

// Half of one pulse: the icon dims for 800 ms and brightens for another 800.
constexpr int kPulseHalfPeriodMs = 800;
constexpr double kPulseLowOpacity = 0.35;

} // namespace

EditBarButton::EditBarButton(const QString& symbolName, const QString& tooltip, QWidget* parent)
    : QWidget(parent) {
    setupShell(tooltip);
    loadIcon(symbolName, tooltip);
    updateAppearance();
}

EditBarButton::EditBarButton(const QImage& image, const QString& tooltip, QWidget* parent)
    : QWidget(parent)
    , m_image(image) {
    setupShell(tooltip);
    updateAppearance();
}

void EditBarButton::setupShell(const QString& tooltip) {
    setFixedSize(kButtonSize, kButtonSize);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    m_tooltipText = tooltip;
}

void EditBarButton::loadIcon(const QString& symbolName, const QString& tooltip) {
    // An unknown name keeps the present icon and accessible description; updateIcon() still
    // changes the tooltip text.
    if (!SymbolImage::exists(symbolName)) {
        return;
    }
    m_symbolName = symbolName;
    m_image = QImage();
    setAccessibleDescription(tooltip);
    update();
}

void EditBarButton::updateIcon(const QString& symbolName, const QString& tooltip) {
    loadIcon(symbolName, tooltip);
    m_tooltipText = tooltip;
}

void EditBarButton::updateImage(const QImage& image, const QString& tooltip) {
    m_symbolName.clear();
    m_image = image;
    m_tooltipText = tooltip;
    setAccessibleDescription(tooltip);
    update();
}

void EditBarButton::setSelected(bool selected) {
    m_isSelected = selected;
    updateAppearance();
}

void EditBarButton::setButtonEnabled(bool enabled) {
    m_isButtonEnabled = enabled;
    updateAppearance();
}

void EditBarButton::setOverrideIconTint(const std::optional<QColor>& tint) {
    m_overrideIconTint = tint;
    updateAppearance();
}

void EditBarButton::setShowsChevron(bool shows) {
    m_showsChevron = shows;
    update();
}

void EditBarButton::setHovered(bool hovered) {
    m_isHovered = hovered;
    updateAppearance();
}

void EditBarButton::setPressed(bool pressed) {
    m_isPressed = pressed;
    updateAppearance();
}

QRect EditBarButton::chevronHitRect() const {
    // A square in the bottom right corner, larger than or equal to nothing but its own constant:
    // the drawn chevron's size is set separately in paintEvent().
    return {width() - kChevronHitSize, height() - kChevronHitSize, kChevronHitSize, kChevronHitSize};
}

void EditBarButton::updateAppearance() {
    QColor background = Qt::transparent;
    // The order of the tests is the priority: disabled, selected, pressed, hovered. A selected
    // button therefore looks the same while it is hovered or pressed.
    if (!m_isButtonEnabled) {
        m_iconColor = white(0.25);
    } else if (m_isSelected) {
        background = withAlpha(SystemColors::accent(), 0.2);
        m_iconColor = SystemColors::accent();
    } else if (m_isPressed) {
        background = white(0.2);
        m_iconColor = white(1);
    } else if (m_isHovered) {
        background = white(0.12);
        m_iconColor = white(1);
    } else {
        m_iconColor = white(0.8);
    }
    // The tint replaces the icon colour of every enabled state, selected included, but leaves the
    // background chosen above. A disabled button keeps its dim icon.
    if (m_isButtonEnabled && m_overrideIconTint) {
        m_iconColor = *m_overrideIconTint;
    }
    m_background.setTarget(background);
    // The icon colour can change while the background target stays the same, as with a new tint,
    // so the repaint must not depend on the fade.
    update();
}

void EditBarButton::setPulsing(bool on) {
    if (!on) {
        // Deleting the animation also stops it, and a null pointer is fine here, so switching off
        // twice does no harm. Opacity is reset because the last step may have left the icon dim.
        delete m_pulse;
        m_pulse = nullptr;
        m_iconOpacity = 1.0;
        update();
        return;
    }
    // A repeated call leaves the running pulse alone, so its phase does not jump back to the
    // start.
    if (m_pulse) {
        return;
    }
    // One cycle is down and back up; each half eases in and out.
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(2.0);
    m_pulse->setDuration(2 * kPulseHalfPeriodMs);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double phase = value.toDouble();
        // Folds the phase from 0 to 2 into a rise and a fall: 0.5 and 1.5 both give 0.5.
        const double half = phase <= 1.0 ? phase : 2.0 - phase;
        const double eased = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(half);
        // Halfway through the dimming, eased is 0.5 and the opacity 1 - 0.65 × 0.5 = 0.675; at
        // phase 1 it reaches 0.35.
        m_iconOpacity = 1.0 - (1.0 - kPulseLowOpacity) * eased;
        update();
    });
    m_pulse->start();
}

bool EditBarButton::isPulsing() const {
    return m_pulse != nullptr;
}

void EditBarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_background.shown().alpha() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(shape, m_background.shown());
    }
    const QRectF iconRect((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    // The pulse applies to the icon alone; the background is already drawn, and full opacity
    // returns before the chevron.
    painter.setOpacity(m_iconOpacity);
    if (!m_symbolName.isEmpty()) {
        SymbolImage::paint(painter, m_symbolName, iconRect, m_iconColor);
    } else if (!m_image.isNull()) {
        SymbolImage::paintTemplate(painter, m_image, iconRect, m_iconColor);
    }
    painter.setOpacity(1.0);
    if (m_showsChevron) {
        // 6 × 6, one pixel in from the right and bottom edges.
        const QRectF chevron(width() - 1 - 6, height() - 1 - 6, 6, 6);
        SymbolImage::paint(painter, QStringLiteral("chevron.down"), chevron, white(0.6));
    }
}

void EditBarButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // A disabled button gets neither the hover look nor a tooltip.
    if (!m_isButtonEnabled) {
        return;
    }
    setHovered(true);
    if (!m_tooltipText.isEmpty()) {
        FastTooltipWindow::shared().schedule(m_tooltipText, this);
    }
}

void EditBarButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Set directly because setPressed() on the next line refreshes the appearance for both flags.
    m_isHovered = false;
    setPressed(false);
    FastTooltipWindow::shared().cancel();
}

void EditBarButton::fireAction(const QPointF& position) {
    // Without a chevron callback, a click in that corner counts as a click on the button.
    if (m_showsChevron && onChevronTapped && chevronHitRect().contains(position.toPoint())) {
        onChevronTapped();
    } else if (onTapped) {
        onTapped();
    }
}

void EditBarButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (!m_isButtonEnabled) {
            event->accept(); // swallowed: a disabled button passes nothing on
        } else if (m_showsChevron && onChevronTapped) {
            event->accept();
            // A right press anywhere on the button opens the chevron's action; no hit test is
            // made.
            onChevronTapped();
        } else {
            event->ignore();
        }
        return;
    }
    if (event->button() != Qt::LeftButton || !m_isButtonEnabled) {
        // Accepted so that the press does not travel on to the parent widget.
        event->accept();
        return;
    }
    FastTooltipWindow::shared().cancel();
    m_didTriggerPrimaryActionOnMouseDown = false;
    if (!onDragStarted) {
        setPressed(true);
        fireAction(event->position());
        // Tells mouseReleaseEvent() that this click has already been acted on; otherwise it would
        // fire twice.
        m_didTriggerPrimaryActionOnMouseDown = true;
        restoreFirstResponder();
        return;
    }
    m_mouseDownLocation = event->position();
    m_isDragging = false;
    setPressed(true);
}

void EditBarButton::mouseMoveEvent(QMouseEvent* event) {
    if (!m_isButtonEnabled || !onDragStarted || m_isDragging || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    // Straight-line distance from the press. A move of exactly kDragThreshold is still a click, so
    // slight jitter does not start a drag.
    if (QLineF(m_mouseDownLocation, event->position()).length() > kDragThreshold) {
        // Set before the callback, so moves delivered while onDragStarted runs cannot start a
        // second drag.
        m_isDragging = true;
        setPressed(false);
        onDragStarted(event);
    }
}

void EditBarButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_isButtonEnabled) {
        return;
    }
    const bool inside = rect().contains(event->position().toPoint());
    if (!onDragStarted) {
        if (inside && !m_didTriggerPrimaryActionOnMouseDown) {
            fireAction(event->position());
            restoreFirstResponder();
        }
    } else {
        // Releasing outside the button cancels the click, and a release that ends a drag is not a
        // click.
        if (!m_isDragging && inside) {
            fireAction(event->position());
            restoreFirstResponder();
        }
        m_isDragging = false;
        m_mouseDownLocation = QPointF();
    }
    m_didTriggerPrimaryActionOnMouseDown = false;
    setPressed(false);
}

void EditBarButton::contextMenuEvent(QContextMenuEvent* event) {
    // The right press already did what it should (see mousePressEvent); only ordinary buttons let
    // their host's context menu open.
    if (!m_isButtonEnabled || (m_showsChevron && onChevronTapped)) {
        event->accept();
    } else {
        event->ignore();
    }
}

void EditBarButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Resizing can pull the edge away from a pointer that has not moved.
    if (m_isHovered && !rect().contains(mapFromGlobal(QCursor::pos()))) {
        setHovered(false);
    }
}

void EditBarButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        m_isHovered = false;
        setPressed(false);
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The icon colour and background target are stored values, so a palette or style change
        // must pick them again.
        updateAppearance();
    }
}

void EditBarButton::restoreFirstResponder() {
    // Waits until control is back in the event loop, after the current mouse event. The guarded
    // pointer covers a button destroyed in the meantime.
    QTimer::singleShot(0, this, [self = QPointer<EditBarButton>(this)] {
        if (self) {
            WindowContentFocus::focusContent(self);
        }
    });
}
