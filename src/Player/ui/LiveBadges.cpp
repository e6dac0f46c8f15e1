/*
 * Draws two rounded badges for a player's corner, one for the live state with its elapsed time and
 * one for the state of the link. The live badge turns its pinned, paused and drift state into one
 * appearance in applyPinnedAppearance, while a one-second timer pulses its dot. The link badge
 * takes each status through setStatus, which sets texts, colours and gaps and then starts or stops
 * an opacity animation. Both badges refit themselves after a change of text.
 */
#include "Player/ui/LiveBadges.h"

#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSpacerItem>
#include <QTimer>

#include <cmath>

namespace {

const QColor badgeBackground(0, 0, 0, 140); // black at 0.55
const QColor badgeSystemRed(255, 59, 48);
const QColor badgeSystemOrange(255, 149, 0);
const QColor badgeSystemGrey(142, 142, 147);
const QColor badgeAmber = QColor::fromRgbF(1.0f, 0.69f, 0.13f);
const QColor badgeGreen = QColor::fromRgbF(0.3f, 0.85f, 0.44f);
const QColor badgePlain = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.78f);

// A badge sits in its player's top-right corner: a text that makes it wider or narrower keeps its right
// edge there, so it never reaches past the picture until the player lays its overlays out again.
void fitKeepingRightEdge(QWidget* badge) {
    // Taken before adjustSize changes the width. A badge at x = 300 and 80 wide ends at 380; grown
    // to 100 it moves to x = 280.
    const int right = badge->x() + badge->width();
    badge->adjustSize();
    // A badge without a parent has no corner to keep to, so only its size changes.
    if (badge->parentWidget())
        badge->move(right - badge->width(), badge->y());
}

void badgeColourLabel(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QFont liveBadgeFont(int points, QFont::Weight weight, bool monospacedDigits = false) {
    // The fixed-width font is for running numbers: the badge then changes width only when the
    // number of characters does.
    QFont font = monospacedDigits ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    font.setPointSize(points);
    font.setWeight(weight);
    return font;
}

void paintLiveBadgeBackground(QWidget* badge, const QColor& colour) {
    // Call this from the badge's paintEvent, as a widget can be painted on only there.
    QPainter painter(badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(badge->rect()), 11, 11);
}

double liveBadgeFinite(double seconds) {
    // NaN and the infinities count as 0, because converting them to an integer later on would be
    // undefined.
    return std::isfinite(seconds) ? seconds : 0.0;
}

} // namespace

// --- LIVE badge ----------------------------------------------------------------------------------

LiveBadgeView::LiveBadgeView(QWidget* parent)
    : QWidget(parent)
    , m_background(badgeBackground) {
    setObjectName(QStringLiteral("liveBadge"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);

    m_dot = new QWidget(this);
    m_dot->setFixedSize(8, 8);
    // The pulse animates this effect instead of the dot's colour, so the colour can change without
    // touching the animation.
    m_dotOpacity = new QGraphicsOpacityEffect(m_dot);
    m_dotOpacity->setOpacity(1.0);
    m_dot->setGraphicsEffect(m_dotOpacity);
    m_label = new QLabel(QStringLiteral("LIVE"), this);
    m_label->setFont(liveBadgeFont(11, QFont::Bold));
    m_timeLabel = new QLabel(QStringLiteral("0:00"), this);
    m_timeLabel->setFont(liveBadgeFont(11, QFont::DemiBold, true));
    badgeColourLabel(m_timeLabel, QColor(255, 255, 255, 217));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(5);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_label);
    row->addWidget(m_timeLabel);

    m_dotPulse = new QPropertyAnimation(m_dotOpacity, "opacity", this);
    m_dotPulse->setDuration(1000); // 0.5 s down to 0.35 and 0.5 s back
    m_dotPulse->setStartValue(1.0);
    m_dotPulse->setKeyValueAt(0.5, 0.35);
    m_dotPulse->setEndValue(1.0);

    // The name must match a property of the badge, or the flash has nothing to animate.
    m_flash = new QPropertyAnimation(this, "backgroundColor", this);
    m_flash->setDuration(500);
    m_flash->setEasingCurve(QEasingCurve::OutCubic);

    m_pulseTimer = new QTimer(this); // a child: it ends with the badge
    m_pulseTimer->setInterval(1000);
    connect(m_pulseTimer, &QTimer::timeout, this, &LiveBadgeView::pulse);
    m_pulseTimer->start();
    // Needs the labels, the dot and the pulse animation, so it runs after all of them exist.
    applyPinnedAppearance();
    adjustSize();
}

void LiveBadgeView::pulse() {
    // The timer keeps ticking while the badge is unpinned or paused and those ticks are dropped,
    // so the pulse comes back by itself within a second.
    if (!isPinned || isPaused)
        return;
    ++m_pulses;
    // Animation and timer both last 1000 ms, so a tick can arrive while the last pulse is still
    // running. Starting a running animation does nothing, hence the stop first.
    m_dotPulse->stop();
    m_dotPulse->start();
}

// Picks one of four looks, the first that applies: unpinned, paused, behind, live. It must run
// after isPinned or isPaused changes for the badge to show it. An unpinned badge therefore reads
// GO LIVE even when it is also paused or behind.
void LiveBadgeView::applyPinnedAppearance() {
    QColor dot;
    if (!isPinned) {
        m_dotPulse->stop();
        // Stopping the pulse leaves the opacity at its last step, which can be as low as 0.35, so
        // it is set back by hand.
        m_dotOpacity->setOpacity(1.0);
        dot = badgeSystemGrey;
        m_label->setText(QStringLiteral("GO LIVE"));
        badgeColourLabel(m_label, badgeSystemRed);
    } else if (isPaused) {
        // Nothing is recorded: the dot stands still and the badge does not claim to be live.
        m_dotPulse->stop();
        m_dotOpacity->setOpacity(1.0);
        dot = badgeSystemGrey;
        m_label->setText(QStringLiteral("PAUSED"));
        badgeColourLabel(m_label, Qt::white);
    } else if (m_isBehind) {
        dot = badgeSystemOrange;
        m_label->setText(QStringLiteral("BEHIND %1s").arg(m_shownBehind));
        badgeColourLabel(m_label, badgeSystemOrange);
    } else {
        dot = badgeSystemRed;
        m_label->setText(QStringLiteral("LIVE"));
        badgeColourLabel(m_label, Qt::white);
    }
    // A radius of 4 on the 8-pixel square makes the dot round.
    m_dot->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 4px;").arg(dot.name()));
    fitKeepingRightEdge(this);
}

void LiveBadgeView::applyDrift() {
    const double drift = liveBadgeFinite(driftSeconds);
    const bool wasBehind = m_isBehind;
    // Two limits give hysteresis: with the exit limit below the enter limit, a drift between them
    // keeps the current state, so the badge does not flicker when the value wavers around one
    // limit.
    if (!m_isBehind && drift >= kBehindEnterSeconds)
        m_isBehind = true;
    else if (m_isBehind && drift < kBehindExitSeconds)
        m_isBehind = false;
    const int whole = static_cast<int>(std::round(drift)); // halves away from zero
    // Rebuilds the look only when the state flips or the whole number shown changes. While behind,
    // going from 4.2 to 4.4 shows 4 both times and does nothing; 4.5 shows 5.
    if (m_isBehind != wasBehind || (m_isBehind && m_shownBehind != whole)) {
        // Stored first, because applyPinnedAppearance puts this number into the text.
        m_shownBehind = whole;
        applyPinnedAppearance();
    }
}

void LiveBadgeView::updateElapsed(double elapsedSeconds) {
    // Fractions are cut and negative times count as 0: 75.9 shows 1:15, 3725 shows 1:02:05 and -3
    // shows 0:00.
    const long long total =
        std::max(0LL, static_cast<long long>(std::trunc(liveBadgeFinite(elapsedSeconds))));
    const QString text =
        total < 3600 ? QString::asprintf("%lld:%02lld", total / 60, total % 60)
                     : QString::asprintf("%lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
    // Calls within the same second produce the same text and cause no new layout.
    if (m_timeLabel->text() != text) {
        m_timeLabel->setText(text);
        fitKeepingRightEdge(this);
    }
}

void LiveBadgeView::flashConfirm() {
    // A second confirmation during a flash starts again from red; without the stop, start would be
    // ignored. The flash ends in the normal background colour.
    m_flash->stop();
    QColor from = badgeSystemRed;
    from.setAlphaF(0.9f);
    m_flash->setStartValue(from);
    m_flash->setEndValue(badgeBackground);
    m_flash->start();
}

bool LiveBadgeView::isFlashing() const {
    return m_flash->state() == QAbstractAnimation::Running;
}

QString LiveBadgeView::labelText() const {
    return m_label->text();
}

QString LiveBadgeView::timeText() const {
    return m_timeLabel->text();
}

// Stores the colour that paintEvent fills with and asks for a repaint, so a colour that changes in
// steps is seen at each one.
void LiveBadgeView::setBackgroundColor(const QColor& color) {
    m_background = color;
    QWidget::update();
}

void LiveBadgeView::mousePressEvent(QMouseEvent* event) {
    event->accept(); // not passed on to the player beneath
    // The tap is reported on press, without waiting for the release. With no handler set, the
    // press is still used up here.
    if (onTapped)
        onTapped();
}

void LiveBadgeView::paintEvent(QPaintEvent*) {
    paintLiveBadgeBackground(this, m_background);
}

// --- link badge ----------------------------------------------------------------------------------

SlowLinkBadgeView::SlowLinkBadgeView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("slowLinkBadge"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_triangle = new QLabel(QStringLiteral("\u25B2"), this);
    m_triangle->setFont(liveBadgeFont(10, QFont::Bold));
    m_subject = new QLabel(this);
    m_subject->setFont(liveBadgeFont(11, QFont::DemiBold));
    m_separator = new QLabel(QStringLiteral("\u2022"), this);
    m_separator->setFont(liveBadgeFont(13, QFont::Bold));
    m_detail = new QLabel(this);
    m_detail->setFont(liveBadgeFont(11, QFont::DemiBold, true));
    for (QLabel* label : {m_subject, m_separator, m_detail}) {
        // Plain text keeps characters such as < in a status from being read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(10, 4, 10, 4);
    // The layout adds no spacing of its own; the three spacer items carry the gaps, so each can
    // shrink to 0 when the text beside it is empty.
    m_row->setSpacing(0);
    m_subjectLead = new QSpacerItem(6, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_separatorLead = new QSpacerItem(kSeparatorGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_detailLead = new QSpacerItem(kSeparatorGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_row->addWidget(m_triangle, 0, Qt::AlignVCenter);
    m_row->addItem(m_subjectLead);
    m_row->addWidget(m_subject, 0, Qt::AlignVCenter);
    m_row->addItem(m_separatorLead);
    m_row->addWidget(m_separator, 0, Qt::AlignVCenter);
    m_row->addItem(m_detailLead);
    m_row->addWidget(m_detail, 0, Qt::AlignVCenter);

    // An effect on the badge itself fades the background and all labels together.
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);
    // Stays out of sight until a status other than quiet arrives.
    hide();
}

// Animations delete themselves once stopped, so the check relies on m_animation being null by
// then. The opacity stays where the animation left it, and callers that need another value must
// set it afterwards.
void SlowLinkBadgeView::stopAnimations() {
    if (m_animation)
        m_animation->stop();
    m_fading = false;
    m_entering = false;
}

void SlowLinkBadgeView::setStatus(const LinkStatus& status, bool animated) {
    // The old status is kept because leaving Restored is the one change to Quiet that fades.
    // m_shown is replaced at once, even if a fade is to follow, as the delayed hide looks at it.
    const LinkStatus previous = m_shown;
    m_shown = status;
    switch (status.kind()) {
    case LinkStatus::Kind::Warning:
        m_triangle->setText(QStringLiteral("\u25B2"));
        // Restores the gap that a Note, which has no symbol, sets to 0.
        m_subjectLead->changeSize(6, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        for (QLabel* label : {m_triangle, m_subject, m_separator, m_detail})
            badgeColourLabel(label, badgeAmber);
        m_subject->setText(status.warningNote().subject);
        setDetail(status.warningNote().detail);
        // Stopped before the opacity is set, since a running fade would overwrite the value at its
        // next step.
        stopAnimations();
        m_opacity->setOpacity(1.0);
        show();
        break;
    case LinkStatus::Kind::Note:
        m_triangle->setText(QString());
        m_subjectLead->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        badgeColourLabel(m_subject, badgePlain);
        m_subject->setText(status.text());
        setDetail(QString());
        stopAnimations();
        m_opacity->setOpacity(1.0);
        show();
        break;
    case LinkStatus::Kind::Restored:
        m_subjectLead->changeSize(6, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        m_triangle->setText(QStringLiteral("\u2713"));
        badgeColourLabel(m_triangle, badgeGreen);
        badgeColourLabel(m_subject, badgeGreen);
        m_subject->setText(status.text());
        setDetail(QString());
        show();
        // Without animation, an entrance already under way is left to finish, but a fade-out is
        // stopped and undone so that the badge stays visible.
        if (animated)
            playRestoredEntrance();
        else if (m_fading) {
            stopAnimations();
            m_opacity->setOpacity(1.0);
        }
        break;
    case LinkStatus::Kind::Quiet:
        // A second quiet status during the fade finds the previous one already quiet, so it takes
        // the other branch and hides the badge at once.
        if (animated && previous.kind() == LinkStatus::Kind::Restored) {
            fadeOut();
        } else {
            stopAnimations();
            hide();
            m_opacity->setOpacity(1.0);
        }
        break;
    }
    // Spacer items resized after being added to a layout take effect only once the layout is
    // invalidated, so this must come before the badge is fitted to its new size.
    m_row->invalidate();
    fitKeepingRightEdge(this);
}

void SlowLinkBadgeView::setDetail(const QString& detail) {
    m_detail->setText(detail);
    // An empty detail removes the bullet and both gaps around it, so the badge ends right after
    // its subject.
    const int gap = detail.isEmpty() ? 0 : kSeparatorGap;
    m_separator->setText(detail.isEmpty() ? QString() : QStringLiteral("\u2022"));
    m_separator->setVisible(!detail.isEmpty());
    m_detail->setVisible(!detail.isEmpty());
    m_separatorLead->changeSize(gap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_detailLead->changeSize(gap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

void SlowLinkBadgeView::playRestoredEntrance() {
    stopAnimations();
    // Set by hand so that the badge, already shown by setStatus, is not painted at its old opacity
    // before the first step.
    m_opacity->setOpacity(0.0);
    auto* entrance = new QPropertyAnimation(m_opacity, "opacity", this);
    entrance->setDuration(220);
    entrance->setStartValue(0.0);
    entrance->setEndValue(1.0);
    entrance->setEasingCurve(QEasingCurve::OutCubic);
    m_animation = entrance;
    m_entering = true;
    // finished is not sent when the animation is cut short; stopAnimations clears the flag in that
    // case.
    connect(entrance, &QPropertyAnimation::finished, this, [this] { m_entering = false; });
    entrance->start(QAbstractAnimation::DeleteWhenStopped);
}

void SlowLinkBadgeView::fadeOut() {
    stopAnimations();
    auto* fade = new QPropertyAnimation(m_opacity, "opacity", this);
    fade->setDuration(kFadeOutMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0); // stays at 0 until the badge is hidden
    m_animation = fade;
    // Stays true after the opacity has reached 0, until the timer below hides the badge or another
    // status stops the fade.
    m_fading = true;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    QPointer<SlowLinkBadgeView> weak(this);
    // The delay counts from the start of the fade, so kHideAfterFadeMs must not be shorter than
    // kFadeOutMs if the fade is to be seen to its end.
    QTimer::singleShot(kHideAfterFadeMs, this, [weak] {
        if (!weak || !weak->m_shown.isQuiet())
            return; // a newer status took the badge over
        weak->stopAnimations();
        weak->hide();
        // Opaque again while hidden, ready for the next status.
        weak->m_opacity->setOpacity(1.0);
    });
}

bool SlowLinkBadgeView::isFadingOut() const {
    return m_fading;
}

bool SlowLinkBadgeView::isPlayingEntrance() const {
    return m_entering;
}

QString SlowLinkBadgeView::symbolText() const {
    return m_triangle->text();
}

QString SlowLinkBadgeView::subjectText() const {
    return m_subject->text();
}

QString SlowLinkBadgeView::separatorText() const {
    return m_separator->text();
}

QString SlowLinkBadgeView::detailText() const {
    return m_detail->text();
}

int SlowLinkBadgeView::subjectLead() const {
    // Read from the spacer item, so it reflects the last status even before the row has been laid
    // out again.
    return m_subjectLead->sizeHint().width();
}

int SlowLinkBadgeView::separatorLead() const {
    // Adds the gaps on both sides of the bullet: twice kSeparatorGap with a detail, 0 without.
    return m_separatorLead->sizeHint().width() + m_detailLead->sizeHint().width();
}

void SlowLinkBadgeView::paintEvent(QPaintEvent*) {
    paintLiveBadgeBackground(this, badgeBackground);
}
