#pragma once

#include "TagWindows/CustomTagTypes.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractAnimation;
class QParallelAnimationGroup;
class QVariantAnimation;
class TagWindowState;

// One live button of Tag mode: the template's button drawn in its colour with its title, its hotkey
// underneath and, for a label button, a tag badge. Four looks (pressed, active, hovered, idle) and
// short animations under fixed keys: a new animation under a key replaces the running one. A click
// goes to the enclosing Tag-mode view's press router; the view itself decides nothing. Main thread.
class LiveTaggingButtonView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor shownBackground READ shownBackground WRITE setShownBackground)
    Q_PROPERTY(QColor shownBorder READ shownBorder WRITE setShownBorder)

public:
    // Animation keys.
    static inline const QString kPulsating = QStringLiteral("pulsating");
    static inline const QString kFlashPress = QStringLiteral("flashPress");
    static inline const QString kFlashPressBorder = QStringLiteral("flashPressBorder");
    static inline const QString kFlashRejected = QStringLiteral("flashRejected");
    static inline const QString kFlashRejectedDim = QStringLiteral("flashRejectedDim");

    // What one state of the button looks like.
    struct Look {
        QColor background;
        QColor border;
        double borderWidth = 1;
        QColor title;
        QColor shortcut;
        double shadowRadius = 1;
        double shadowOpacity = 0.1;
    };
    static Look lookFor(const CustomTagButton& button, bool isPressed, bool isActive, bool isHovered);

    LiveTaggingButtonView(const CustomTagButton& button, std::shared_ptr<TagWindowState> windowState,
                          QWidget* parent = nullptr);
    ~LiveTaggingButtonView() override;

    // The copy taken at construction; a changed template rebuilds the views.
    const CustomTagButton& button() const { return m_button; }

    bool isActive = false;
    bool isHovered = false;
    // Shown as held.
    bool isPressed = false;
    bool isPulsating = false;

    // Redraws from the four flags; background and border fade there over 0.15 s.
    void updateAppearance();
    // Fades the background between two deeper shades, 0.5 s each way: for about the button's lag time
    // (at least one second), or until removed when indefinite. Does nothing while already pulsing.
    void startPulsating(bool indefinite);
    // A short flash (0.18 s each way) of background and border that acknowledges a press.
    void flashPress();
    // A short shake and dim that refuses a press.
    void flashRejected();
    // Not pressed, not pulsing. Flashes run to their end.
    void resetVisualState();
    // Stops the pulse (clears isPulsating, removes the "pulsating" animation) and redraws.
    void stopPulsating();
    void setButtonOpacity(double opacity);
    double buttonOpacity() const { return m_opacity; }

    // The running animation under `key`, or null.
    QAbstractAnimation* animation(const QString& key) const;
    void removeAnimation(const QString& key);

    // The look of the current flags (the target of the fade) and what is drawn now.
    const Look& look() const { return m_look; }
    QColor shownBackground() const;
    void setShownBackground(const QColor& color);
    QColor shownBorder() const { return m_shownBorder; }
    void setShownBorder(const QColor& color);
    double shownBorderWidth() const;
    double shownOpacity() const;
    double shakeOffset() const { return m_shakeOffset; }

    // Where the texts and the badge sit.
    QRectF titleRect() const;
    std::optional<QRectF> shortcutRect() const;
    QRectF badgeRect() const;
    bool isBadgeVisible() const;
    QString shortcutText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QVariantAnimation* addAnimation(const QString& key, int durationMs, int loopCount,
                                    std::function<void(double)> apply, std::function<void()> onEnd);
    void endPulse();
    double trailingInset() const;
    QColor buttonColor() const;
    QColor textColor() const;

    CustomTagButton m_button;
    std::shared_ptr<TagWindowState> m_windowState;
    Look m_look;
    QColor m_shownBackground;
    QColor m_shownBorder;
    double m_opacity = 1.0;
    // Values the running animations lay over the look.
    std::optional<QColor> m_pulseBackground;
    std::optional<QColor> m_flashBackground;
    std::optional<double> m_flashBorderWidth;
    double m_shakeOffset = 0;
    double m_dim = 1.0;
    // Which background animation started last wins while both run.
    QString m_lastBackgroundKey;
    QHash<QString, QPointer<QAbstractAnimation>> m_animations;
    QHash<QString, std::function<void()>> m_animationEnds;
    QPointer<QParallelAnimationGroup> m_appearanceFade;
};
