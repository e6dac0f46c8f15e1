#include "Stack/ui/StackTimelineView.h"

#include "Utilities/SystemColors.h"
#include "Utilities/ui/WidgetFill.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
QLabel* timelineTimeLabel(QWidget* parent, Qt::Alignment alignment) {
    auto* label = new QLabel(QStringLiteral("0:00"), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(10);
    font.setWeight(QFont::Normal);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, SystemColors::color(SystemColors::Name::secondaryLabel));
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

double timelineFiniteSeconds(double seconds) {
    return std::isfinite(seconds) ? seconds : 0;
}
} // namespace

StackTimelineView::StackTimelineView(QWidget* parent)
    : QWidget(parent)
    , m_topBorder(WidgetFill::filledView(this, SystemColors::color(SystemColors::Name::separator)))
    , m_track(nullptr)
    , m_positionLabel(timelineTimeLabel(this, Qt::AlignHCenter))
    , m_durationLabel(timelineTimeLabel(this, Qt::AlignLeft))
    , m_playhead(WidgetFill::filledView(this, SystemColors::accent())) {
    QColor trackColor = SystemColors::color(SystemColors::Name::separator);
    trackColor.setAlphaF(0.3f);
    m_track = WidgetFill::filledView(this, trackColor);
    m_track->stackUnder(m_playhead);
    m_playhead->hide(); // no duration yet
}

QSize StackTimelineView::sizeHint() const {
    return {400, 30};
}

QString StackTimelineView::formatTime(double seconds) {
    const long long whole = static_cast<long long>(std::trunc(timelineFiniteSeconds(seconds)));
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

void StackTimelineView::updateDuration(double seconds) {
    m_totalDuration = timelineFiniteSeconds(seconds);
    m_durationLabel->setText(formatTime(m_totalDuration));
    updatePlayheadPosition();
}

void StackTimelineView::updatePlayhead(double seconds) {
    m_playheadPosition = timelineFiniteSeconds(seconds);
    m_positionLabel->setText(formatTime(m_playheadPosition));
    updatePlayheadPosition();
}

void StackTimelineView::seekToClick(double x) {
    if (m_totalDuration <= 0) {
        return;
    }
    const double trackWidth = width() - 2.0 * kTrackInsetX;
    if (trackWidth <= 0) {
        return;
    }
    const double fraction = std::clamp((x - kTrackInsetX) / trackWidth, 0.0, 1.0);
    m_playheadPosition = fraction * m_totalDuration;
    m_positionLabel->setText(formatTime(m_playheadPosition));
    updatePlayheadPosition();
    if (onSeek) {
        onSeek(m_playheadPosition);
    }
}

void StackTimelineView::updatePlayheadPosition() {
    if (m_totalDuration <= 0) {
        m_playhead->hide();
        return;
    }
    m_playhead->show();
    const double trackWidth = width() - 2.0 * kTrackInsetX;
    if (trackWidth <= 0) {
        return; // keeps its last place
    }
    const double x =
        kTrackInsetX + trackWidth * (m_playheadPosition / m_totalDuration) - kPlayheadWidth / 2.0;
    m_playhead->setGeometry(int(std::lround(x)), 4, kPlayheadWidth, std::max(0, height() - 8));
}

void StackTimelineView::placeViews() {
    const int centreY = height() / 2;
    const int labelHeight = m_positionLabel->sizeHint().height();
    m_topBorder->setGeometry(0, 0, width(), 1);
    m_positionLabel->setGeometry(kLabelMargin, centreY - labelHeight / 2, kLabelWidth, labelHeight);
    m_durationLabel->setGeometry(width() - kLabelMargin - kLabelWidth, centreY - labelHeight / 2, kLabelWidth,
                                 labelHeight);
    // The drawn track runs 4 points inside the labels; seeking uses the wider inset.
    const int trackLeft = m_positionLabel->geometry().right() + 1 + 4;
    const int trackRight = m_durationLabel->x() - 4;
    m_track->setGeometry(trackLeft, centreY - 2, std::max(0, trackRight - trackLeft), 4);
}

void StackTimelineView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeViews();
    updatePlayheadPosition();
}

void StackTimelineView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::color(SystemColors::Name::controlBackground));
}

void StackTimelineView::mousePressEvent(QMouseEvent* event) {
    seekToClick(event->position().x());
}

void StackTimelineView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton) {
        seekToClick(event->position().x());
    }
}
