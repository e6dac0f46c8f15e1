#pragma once

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class EditBarButton;
class HorizontalStackView;

// The 34 px strip across the top of the timeline, stack, tag-window and report panes: a row of
// icon buttons and separators from the left, up to two trailing accessories (a zoom slider group
// and a search field) that drop out as the bar narrows, an optional close button at the right edge
// and a hairline along the bottom. The panes' own bars derive from it and fill the row.
class EditBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 34;
    static constexpr int kButtonSpacing = 2;
    static constexpr int kEdgePadding = 8;
    static constexpr int kSeparatorGap = 6;
    static constexpr int kSeparatorWidth = 1;
    static constexpr int kSeparatorHeight = 16;
    static constexpr int kZoomSliderWidth = 80;

    explicit EditBarView(QWidget* parent = nullptr);

    // The left-aligned row; hosts append their buttons and separators to it.
    HorizontalStackView* buttonStack() const { return m_buttonStack; }
    // Appends a 1 × 16 separator with 6 px on either side and returns it, so hosts can hide it
    // together with a group of buttons.
    QWidget* addSeparator();
    // Adds the close button and its separator at the right edge. Call before installing trailing
    // views: they are placed left of the close area only if it exists when they are installed.
    void setupCloseButton();
    // The primary trailing accessory (the zoom slider group) and its preferred width.
    void setTrailingView(QWidget* view, int nominalWidth);
    // The secondary trailing accessory (the search field), right of the primary one.
    void setSecondaryTrailingView(QWidget* view, int nominalWidth);

    QWidget* trailingView() const { return m_trailingView; }
    int trailingViewNominalWidth() const { return m_trailingViewNominalWidth; }
    QWidget* secondaryTrailingView() const { return m_secondaryTrailingView; }
    int secondaryNominalWidth() const { return m_secondaryNominalWidth; }
    EditBarButton* closeButton() const { return m_closeButton; }
    QWidget* closeSeparator() const { return m_closeSeparator; }
    QWidget* bottomBorder() const { return m_bottomBorder; }

    // Set by bars while they have folded their action buttons away; both trailing views stay
    // hidden meanwhile.
    bool isActionGroupFolded() const { return m_isActionGroupFolded; }
    void setActionGroupFolded(bool folded);

    // 49 with a close button (its width, separator, gaps and edge padding), else 0.
    int closeAreaReservedWidth() const;
    // True when the bar sits in a window, nothing up to that window is hidden and it has a width.
    bool boundsCanDecideFold() const;
    // The width the visible part of the button row needs.
    int visibleButtonStackWidth() const;
    // The width a row needs when every arranged view, hidden or not, is shown, apart from
    // `excluding`; a nested row counts with its own natural width.
    static int naturalWidth(const HorizontalStackView* stack, const QSet<const QWidget*>& excluding = {});

    // Shows or hides the trailing views for the current width (run by every layout pass).
    void updateTrailingViewVisibility();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The host's wish for the bottom hairline; hosts that turn it off also hide bottomBorder().
    bool showsBottomBorder = true;
    std::function<void()> onClose;
    // Called after every layout pass.
    std::function<void()> onLayout;

    // An export's progress: a ring and a pie slice growing clockwise from twelve o'clock.
    class ExportProgressView : public QWidget {
    public:
        using QWidget::QWidget;
        void setProgress(double fraction);
        double progress() const { return m_progress; }

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        double m_progress = 0;
    };

protected:
    // Puts a progress ring in the place of `exportButton` in the button row and answers it; when
    // the button is not in the row, the ring is kept hidden.
    ExportProgressView* replaceWithExportProgress(QWidget* exportButton);
    // Puts `exportButton` back in the place of `progress` (hidden while the action group is
    // folded) and lets the ring go.
    void restoreExportButton(ExportProgressView* progress, QWidget* exportButton);

    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutBar();
    void placeViews();
    int primaryTrailingRightEdge() const;
    static QWidget* makeSeparator(QWidget* parent);

    HorizontalStackView* m_buttonStack;
    QWidget* m_bottomBorder;
    QPointer<QWidget> m_trailingView;
    int m_trailingViewNominalWidth = 0;
    QPointer<QWidget> m_secondaryTrailingView;
    int m_secondaryNominalWidth = 0;
    // Whether each trailing view keeps the button row to its left (true while it shows).
    bool m_trailingSpacingActive = false;
    bool m_secondarySpacingActive = false;
    EditBarButton* m_closeButton = nullptr;
    QWidget* m_closeSeparator = nullptr;
    // Whether the trailing views were installed while the close area existed.
    bool m_trailingPinnedToClose = false;
    bool m_secondaryPinnedToClose = false;
    bool m_isActionGroupFolded = false;
    bool m_inLayout = false;
};
