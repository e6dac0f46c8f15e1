#include "Recording/ui/RecordingCountdownOverlay.h"

#include "Recording/ui/RecordingStatusItem.h"
#include "Utilities/ui/ZentuBrand.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVariantAnimation>

RecordingCountdownOverlay::RecordingCountdownOverlay(QWidget* window)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setProperty(RecordingStatusItem::kCaptureExcludedProperty, true);
    setFixedSize(kDiameter, kDiameter);
    // The window itself is the disc: without a compositing window manager the transparent corners
    // of a translucent window would show as a black square around it.
    setMask(QRegion(0, 0, kDiameter, kDiameter, QRegion::Ellipse));
    if (window) {
        // QRect's integer centre leans up and left by half a pixel; the panel sits on the true one.
        const QPointF centre = QRectF(window->frameGeometry()).center();
        move(centre.toPoint() - QPoint(kDiameter / 2, kDiameter / 2));
    }
    m_ring = std::make_unique<QVariantAnimation>();
    m_ring->setStartValue(1.0);
    m_ring->setEndValue(0.0);
    m_ring->setDuration(1000);
    m_ring->setEasingCurve(QEasingCurve::Linear);
    QObject::connect(m_ring.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_ringFraction = value.toDouble();
        update();
    });
    m_pop = std::make_unique<QVariantAnimation>();
    m_pop->setStartValue(0.25);
    m_pop->setEndValue(1.0);
    m_pop->setDuration(220);
    m_pop->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(m_pop.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_numberOpacity = value.toDouble();
        update();
    });
}

RecordingCountdownOverlay::~RecordingCountdownOverlay() = default;

void RecordingCountdownOverlay::showNumber(int number) {
    m_number = number;
    m_ring->stop();
    m_ringFraction = 1.0;
    m_ring->start(); // stays at its end value: the ring is empty until the panel goes
    m_pop->stop();
    m_numberOpacity = 0.25;
    m_pop->start();
    show();
    raise();
    update();
}

void RecordingCountdownOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0.5, 0.5, kDiameter - 1, kDiameter - 1);
    painter.setPen(QPen(QColor(255, 255, 255, 20), 1));
    painter.setBrush(QColor(22, 22, 24, 225));
    painter.drawEllipse(disc);

    // The ring starts at the top and runs clockwise; what is left of it shrinks toward its start.
    const QRectF ring =
        QRectF(0, 0, kDiameter, kDiameter).adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset);
    QPen ringPen(ZentuBrand::accent(), kRingWidth);
    ringPen.setCapStyle(Qt::RoundCap);
    painter.setPen(ringPen);
    painter.setBrush(Qt::NoBrush);
    if (m_ringFraction > 0)
        painter.drawArc(ring, 90 * 16, -static_cast<int>(m_ringFraction * 360 * 16));

    QFont caption = font();
    caption.setPixelSize(11);
    caption.setWeight(QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
    painter.setFont(caption);
    painter.setPen(QColor(255, 255, 255, 153));
    // The caption's baseline area sits at 0.66 of the height from the bottom.
    const QFontMetrics captionMetrics(caption);
    const int captionTop = kDiameter - static_cast<int>(kDiameter * 0.66) - captionMetrics.height();
    painter.drawText(QRect(0, captionTop, kDiameter, captionMetrics.height()), Qt::AlignCenter,
                     QStringLiteral("RECORDING IN"));

    QFont digits = font();
    digits.setPixelSize(88);
    digits.setWeight(QFont::DemiBold);
    digits.setStyleHint(QFont::Monospace);
    painter.setFont(digits);
    painter.setOpacity(m_numberOpacity);
    painter.setPen(Qt::white);
    // 9 points below the middle.
    painter.drawText(QRect(0, static_cast<int>(0.045 * kDiameter), kDiameter, kDiameter), Qt::AlignCenter,
                     QString::number(m_number));
}
