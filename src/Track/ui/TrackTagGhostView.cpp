#include "Track/ui/TrackTagGhostView.h"

#include "Utilities/SystemColors.h"
#include "Utilities/ui/VerticallyCenteredTextFieldCell.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>

namespace {

QRect flipped(const QRectF& rect, double height) {
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height()).toAlignedRect();
}

} // namespace

TrackTagGhostView::TrackTagGhostView(const TrackTagGhost& ghost, QWidget* parent)
    : QWidget(parent)
    , m_boxes(ghost.boxes()) {
    const QSizeF size = ghost.size();
    m_height = size.height();
    setFixedSize(size.toSize());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* opacity = new QGraphicsOpacityEffect(this);
    opacity->setOpacity(TrackTagGhost::opacity);
    setGraphicsEffect(opacity);
    for (const TrackTagGhost::Box& box : m_boxes) {
        const QRect rect = flipped(box.rect, m_height);
        auto* label = new VerticallyCenteredTextFieldCell(
            TrackTagGhost::captionFits(box.text, box.rect.width()) ? box.text : QString(), this);
        label->setFont(TrackTagGhost::captionFont());
        label->setAlignment(Qt::AlignHCenter);
        label->setTextColor(SystemColors::label());
        label->setDrawsBackground(false);
        label->setGeometry(rect);
    }
}

void TrackTagGhostView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const TrackTagGhost::Box& box : m_boxes) {
        const QRectF rect = QRectF(flipped(box.rect, m_height)).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(rect, TrackTagGhost::cornerRadius, TrackTagGhost::cornerRadius);
        painter.fillPath(path, TrackTagGhost::fillColor(box));
        painter.setPen(QPen(Qt::white, TrackTagGhost::borderWidth));
        painter.drawPath(path);
    }
}
