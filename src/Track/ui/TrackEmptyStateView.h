#pragma once

#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

// What the track pane shows when the timeline has nothing to show: no video, a video without tags,
// or a track the user closed (whose symbol reopens it). A full block of symbol, title, explanation
// and instruction, or, when the pane is too small for it, the symbol alone; it switches by itself
// with a short cross-fade. Its owner picks the content and shows or hides it. Main thread.
//
// The whole view fades without an effect of its own: an opacity effect on it around the two
// presentations' effects drew their contents at twice their offset while it was below 1 (off-centre
// and clipped text). Each presentation's effect carries the product of both levels instead.
class TrackEmptyStateView : public QWidget {
public:
    // The symbol of either presentation; it lights up under the pointer in the closed state.
    class Symbol : public QWidget {
    public:
        Symbol(TrackEmptyStateView* owner, QWidget* parent);
        QString symbolName;
        QColor tint;

    protected:
        void paintEvent(QPaintEvent* event) override;
        void enterEvent(QEnterEvent* event) override;
        void leaveEvent(QEvent* event) override;
        void mousePressEvent(QMouseEvent* event) override;

    private:
        TrackEmptyStateView* m_owner;
    };

    explicit TrackEmptyStateView(QWidget* parent = nullptr);

    std::function<void()> onReopen;

    void updateState(bool isVideoLoaded);
    void setBackMode(bool backMode);
    // Fades in from where it is; a view already shown, or fading in, is left as it is.
    void showWithAnimation();
    void hideWithAnimation(std::function<void()> completion = nullptr);
    // At once, stopping any fade that runs (a stopped fade-out no longer hides the view afterwards).
    void showImmediately();
    void hideImmediately();

    bool isBackMode() const { return m_isBackMode; }
    // The level of the whole view's fade, 0 … 1.
    double viewOpacity() const { return m_viewLevel; }
    bool isCompact() const { return m_isCompact; }
    bool isReadyForCompactCheck() const { return m_isReadyForCompactCheck; }
    QLabel* primaryLabel() const { return m_primary; }
    QLabel* secondaryLabel() const { return m_secondary; }
    QLabel* instructionLabel() const { return m_instruction; }
    Symbol* iconView() const { return m_icon; }
    Symbol* compactIconView() const { return m_compactIcon; }
    QWidget* fullContainer() const { return m_full; }
    // Decides the presentation for the current size (run on every resize once ready).
    void updatePresentation();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setTexts(const QString& primary, const QString& secondary, const QString& instruction);
    void setCompact(bool compact);
    void placeViews();
    void setViewLevel(double level);
    void applyLevels();
    void fadeView(double to, std::function<void()> done = nullptr);
    void stopViewFade();

    QWidget* m_full;
    Symbol* m_icon;
    QLabel* m_primary;
    QLabel* m_secondary;
    QWidget* m_divider;
    QLabel* m_instruction;
    Symbol* m_compactIcon;
    QGraphicsOpacityEffect* m_fullOpacity;
    QGraphicsOpacityEffect* m_compactOpacity;
    QVariantAnimation* m_viewFade = nullptr; // the running fade of the whole view, if any
    double m_viewLevel = 1;
    double m_fullLevel = 1;
    double m_compactLevel = 0; // the full presentation shows first
    bool m_fadingOut = false;
    bool m_isCompact = false;
    bool m_isReadyForCompactCheck = false;
    bool m_isBackMode = false;
};
