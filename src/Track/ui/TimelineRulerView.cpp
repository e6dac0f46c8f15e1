#include "Track/ui/TimelineRulerView.h"

#include "Track/InstanceBoxText.h"
#include "Track/ui/TrackLineStyle.h"
#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QFont rulerFont(int pixelSize, QFont::Weight weight, bool fixedDigits) {
    QFont font = fixedDigits ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

TimelineRulerView::TimelineRulerView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timerLabel = new QLabel(this);
    m_timerLabel->setAlignment(Qt::AlignCenter);
    m_timerLabel->setTextFormat(Qt::PlainText);
    m_timerLabel->setFont(rulerFont(12, QFont::Medium, true));
    QPalette palette = m_timerLabel->palette();
    palette.setColor(QPalette::WindowText, SystemColors::label());
    m_timerLabel->setPalette(palette);
    m_bottomSeparator = TrackLineStyle::createUniversalSeparator(this);
    m_verticalSeparator = TrackLineStyle::createUniversalSeparator(this);
    resize(width(), rulerHeight);
    placeSubviews();
}

void TimelineRulerView::updateLeftColumnConstraint() {
    // A fresh separator at the new column edge, as the column's owner expects after a width change.
    delete m_verticalSeparator;
    m_verticalSeparator = TrackLineStyle::createUniversalSeparator(this);
    m_verticalSeparator->show();
    placeSubviews();
}

void TimelineRulerView::updateTimer(double seconds) {
    m_timerLabel->setText(formatSmartTime(seconds));
}

QString TimelineRulerView::formatSmartTime(double seconds) {
    return InstanceBoxText::formatSmartTime(seconds);
}

std::pair<double, double> TimelineRulerView::visibleTimeRange() const {
    const double d = duration.seconds();
    if (!(d > 0)) {
        return {0, 0};
    }
    const double visible = d / zoomLevel;
    const double maxStart = std::max(d - visible, 0.0);
    const double start = maxStart * std::clamp(scrollOffset, 0.0, 1.0);
    return {start, start + visible};
}

TimelineRulerScale TimelineRulerView::scale() const {
    TimelineRulerScale scale;
    scale.duration = std::max(duration.seconds(), 0.0);
    scale.zoomLevel = zoomLevel;
    scale.scrollOffset = scrollOffset;
    scale.columnWidth = leftColumnWidth;
    scale.trackWidth = width() - leftColumnWidth;
    return scale;
}

void TimelineRulerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSubviews();
}

void TimelineRulerView::placeSubviews() {
    const int timerWidth = std::max(0, int(leftColumnWidth) - 16);
    const int timerHeight = m_timerLabel->sizeHint().height();
    m_timerLabel->setGeometry(8, (height() - timerHeight) / 2, timerWidth, timerHeight);
    m_bottomSeparator->setGeometry(0, height() - 1, width(), 1);
    m_verticalSeparator->setGeometry(int(leftColumnWidth), 0, 1, height());
}

void TimelineRulerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::chrome());
    const TimelineRulerScale s = scale();
    if (!(s.duration > 0) || !(s.trackWidth > 0)) {
        return;
    }
    const TimelineRulerScale::Interval interval = s.interval();
    painter.setPen(QPen(SystemColors::separator(), 1));

    // Minor marks: 5 px down from the top edge, all in one path.
    QPainterPath minor;
    for (const double t : s.minorMarks(interval)) {
        const double x = s.position(t);
        if (x < leftColumnWidth || x > width()) {
            continue;
        }
        const double rounded = std::round(x) + 0.5;
        minor.moveTo(rounded, 0);
        minor.lineTo(rounded, 5);
    }
    painter.drawPath(minor);

    // Major marks 8 px long, each labelled unless the label would come within 4 px of the last one.
    QPainterPath major;
    painter.setFont(rulerFont(9, QFont::Medium, false));
    const QFontMetricsF metrics(painter.font());
    double lastLabelEnd = -1000;
    for (const double t : s.majorMarks(interval)) {
        const double x = s.position(t);
        if (x < leftColumnWidth || x > width()) {
            continue;
        }
        const double rounded = std::round(x) + 0.5;
        major.moveTo(rounded, 0);
        major.lineTo(rounded, 8);
        const QString text = TimelineRulerScale::timeLabel(t, interval.major);
        const double labelWidth = metrics.horizontalAdvance(text);
        const double labelX = x - labelWidth / 2;
        if (labelX > lastLabelEnd + 4) {
            painter.setPen(SystemColors::tertiaryLabel());
            painter.drawText(QRectF(labelX, 10, labelWidth, metrics.height()), Qt::AlignCenter, text);
            painter.setPen(QPen(SystemColors::separator(), 1));
            lastLabelEnd = labelX + labelWidth;
        }
    }
    painter.drawPath(major);
}
