#pragma once

#include "Shared/LinkStatus.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QSpacerItem;
class QHBoxLayout;
class QTimer;

// The LIVE badge in the player's top right corner while in live mode: whether the view shows the live
// edge ("LIVE", a pulsing red dot) or a review ("GO LIVE"), the recording's elapsed time, a warning
// while the picture lags ("BEHIND 4s"), that the capture is paused ("PAUSED"), and a flash that
// confirms a return to live. A click on it asks
// to go live. Main thread; its pulse timer holds it weakly (a child of the badge).
class LiveBadgeView : public QWidget {
    Q_OBJECT
public:
    // Enters "BEHIND" at this drift and leaves it below kBehindExitSeconds.
    static constexpr double kBehindEnterSeconds = 3.0;
    static constexpr double kBehindExitSeconds = 1.5;

    explicit LiveBadgeView(QWidget* parent = nullptr);

    std::function<void()> onTapped;
    bool isPinned = true;
    // The capture is paused: pinned, the badge reads "PAUSED" with a steady dot, never "LIVE".
    bool isPaused = false;
    double driftSeconds = 0;

    void applyPinnedAppearance();
    void applyDrift();
    // Shows the elapsed recording time ("0:59", "1:02:05").
    void updateElapsed(double elapsedSeconds);
    void flashConfirm();

    bool isBehind() const { return m_isBehind; }
    int shownBehind() const { return m_shownBehind; }
    QString labelText() const;
    QString timeText() const;
    // The flash runs (tests).
    bool isFlashing() const;
    // Dot pulses so far (the pulse only runs while pinned).
    int pulseCount() const { return m_pulses; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void pulse();

    QWidget* m_dot = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_timeLabel = nullptr;
    QTimer* m_pulseTimer = nullptr;
    QGraphicsOpacityEffect* m_dotOpacity = nullptr;
    QPropertyAnimation* m_dotPulse = nullptr;
    QPropertyAnimation* m_flash = nullptr;
    QColor m_background;
    bool m_isBehind = false;
    int m_shownBehind = 0;
    int m_pulses = 0;
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& color);
};

// The link badge, 6 points below the LIVE badge: a warning about a slow or failing capture link
// (amber triangle, subject, separator, detail), a neutral note, a short green confirmation that the
// link is back (with an entrance), or nothing. Main thread.
class SlowLinkBadgeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSeparatorGap = 4;
    static constexpr int kFadeOutMs = 350;
    static constexpr int kHideAfterFadeMs = 360;

    explicit SlowLinkBadgeView(QWidget* parent = nullptr);

    const LinkStatus& shown() const { return m_shown; }
    void setStatus(const LinkStatus& status, bool animated);

    QString symbolText() const;
    QString subjectText() const;
    QString separatorText() const;
    QString detailText() const;
    // The gaps after the symbol and around the separator, in points.
    int subjectLead() const;
    int separatorLead() const;
    bool isFadingOut() const;
    bool isPlayingEntrance() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setDetail(const QString& detail);
    void playRestoredEntrance();
    void fadeOut();
    void stopAnimations();

    QLabel* m_triangle = nullptr;
    QLabel* m_subject = nullptr;
    QLabel* m_separator = nullptr;
    QLabel* m_detail = nullptr;
    QHBoxLayout* m_row = nullptr;
    QSpacerItem* m_subjectLead = nullptr;
    QSpacerItem* m_separatorLead = nullptr;
    QSpacerItem* m_detailLead = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPointer<QPropertyAnimation> m_animation;
    bool m_fading = false;
    bool m_entering = false;
    LinkStatus m_shown;
};
