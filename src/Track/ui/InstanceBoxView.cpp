#include "Track/ui/InstanceBoxView.h"

#include "Track/InstanceBoxText.h"
#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
constexpr double kBoxDeepIntensity = 1.0;
constexpr double kBoxSoftIntensity = 0.58;

const QFont& boxNumberFont() {
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(10);
        f.setWeight(QFont::Medium);
        return f;
    }();
    return font;
}
} // namespace

InstanceBoxView::InstanceBoxView(const VideoTag& tag, const CustomTagButton& button, bool isPreview)
    : m_tag(tag)
    , m_rowLabel(button.label)
    , m_rowColor(button.color.toColor())
    , m_isPreview(isPreview)
    , m_labelSnapshots(InstanceBoxText::labelNames(tag)) {}

void InstanceBoxView::updateTag(const VideoTag& tag) {
    m_tag = tag;
    setLabelSnapshots(InstanceBoxText::labelNames(tag));
}

void InstanceBoxView::setSequenceNumber(int number) {
    if (number != m_sequenceNumber) {
        m_sequenceNumber = number;
        m_captionReady = false;
    }
}

void InstanceBoxView::setLabelSnapshots(const QStringList& labels) {
    if (labels != m_labelSnapshots) {
        m_labelSnapshots = labels;
        m_captionReady = false;
    }
}

QString InstanceBoxView::displayText() const {
    return InstanceBoxText::displayText(m_sequenceNumber, m_labelSnapshots);
}

QString InstanceBoxView::toolTip() const {
    return InstanceBoxText::tooltip(m_rowLabel, m_tag);
}

InstanceBoxView::Look InstanceBoxView::look() const {
    const QColor label = SystemColors::color(SystemColors::Name::label);
    if (!m_isPreview && (isSelected || isEditable)) {
        const QColor fill = ColorShades::designedDeeper(m_rowColor, kBoxDeepIntensity);
        return {fill, Qt::white, 0.3, 2, ColorShades::readableTextColor(fill, label)};
    }
    const QColor fill = ColorShades::designedDeeper(m_rowColor, kBoxSoftIntensity);
    return {fill, ColorShades::designedDeeper(m_rowColor, kBoxDeepIntensity), 0.1, 1,
            ColorShades::readableTextColor(fill, label)};
}

const QFont& InstanceBoxView::captionFont() {
    return boxNumberFont();
}

const QString& InstanceBoxView::caption() const {
    if (!m_captionReady) {
        m_caption = displayText();
        m_captionWidth = QFontMetricsF(boxNumberFont()).horizontalAdvance(m_caption);
        m_captionReady = true;
    }
    return m_caption;
}

double InstanceBoxView::captionWidth() const {
    caption();
    return m_captionWidth;
}

QRectF InstanceBoxView::captionRect() const {
    QRectF uncovered = frame;
    if (coveredFrom && *coveredFrom < uncovered.right()) {
        uncovered.setRight(std::max(uncovered.left(), *coveredFrom));
    }
    return uncovered.adjusted(1, 2, -1, -2);
}

QPointF InstanceBoxView::captionBaseline(const QRectF& textRect) const {
    static const QFontMetricsF metrics(boxNumberFont()); // main thread only
    return {textRect.center().x() - captionWidth() / 2,
            textRect.center().y() + (metrics.ascent() - metrics.descent()) / 2};
}

void InstanceBoxView::paintBody(QPainter& painter, const QRectF& frame, const Look& colours) {
    // The soft drop shadow, one pixel down.
    QColor shadow(Qt::black);
    shadow.setAlphaF(static_cast<float>(colours.shadowOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawRoundedRect(frame.translated(0, 1), cornerRadius, cornerRadius);
    painter.setBrush(colours.fill);
    painter.setPen(QPen(colours.border, 1));
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

void InstanceBoxView::paint(QPainter& painter) const {
    painter.setOpacity(isDimmedBySearch ? 0.25 : 1.0);
    const Look colours = look();
    paintBody(painter, frame, colours);
    // One line, centred, clipped to the box less a pixel each side; nothing in a sliver.
    const QRectF textRect = captionRect();
    if (textRect.width() >= minimumCaptionWidth) {
        const QPointF baseline = captionBaseline(textRect);
        painter.setFont(boxNumberFont());
        painter.setPen(colours.caption);
        if (captionWidth() > textRect.width()) {
            painter.save();
            painter.setClipRect(textRect, Qt::IntersectClip);
            painter.drawText(baseline, m_caption);
            painter.restore();
        } else {
            painter.drawText(baseline, m_caption);
        }
    }
    painter.setOpacity(1.0);
}

std::optional<TrackTrimEdge> InstanceBoxView::trimEdge(QPointF point) const {
    return TrackBoxLayout::trimEdge(point.x(), frame.width(), m_tag.duration.has_value());
}
