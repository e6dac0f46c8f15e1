#pragma once

#include "Layout/LayoutDominance.h"
#include "Layout/QuadrantSplit.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

class DividerIntersectionView;
class QuadrantContainerView;
class ResizableDividerView;
class VideoPlayerView;

// The four panes of a project window in a two-by-two grid: player and tag window on top, timeline
// (track) bottom left and stack timeline bottom right, split by a vertical and a horizontal divider
// with a 32 × 32 handle at their crossing that moves both. The positions are two ratios, so a resized
// window keeps its proportions. The player sits above the wider bottom pane (the dominance, with a
// dead band from 0.48 to 0.52); each change is posted as "QuadrantLayoutDominanceDidChange" on the
// default notification centre with this controller as object and the new `LayoutDominance` under
// "dominance". In presentation mode the player alone fills the container.
//
// The view is built on the first `view()` call and owned by the controller until it gets a parent;
// panes placed with the setters become its children. Main thread only.
class QuadrantLayoutController : public QObject {
    Q_OBJECT
public:
    static inline const QString dominanceDidChangeNotification =
        QStringLiteral("QuadrantLayoutDominanceDidChange");
    static inline const QString dominanceKey = QStringLiteral("dominance");

    explicit QuadrantLayoutController(QObject* parent = nullptr);
    ~QuadrantLayoutController() override;

    // The container; builds it, the player, the three placeholder panes and the dividers on first use.
    QWidget* view();
    bool isViewLoaded() const;

    VideoPlayerView* videoPlayerView() const;
    QWidget* trackView() const { return m_trackView; }
    QWidget* tagWindowView() const { return m_tagWindowView; }
    QWidget* stackTrackView() const { return m_stackTrackView; }

    // Replace a pane with the real view (needs the loaded view). The new view becomes a child of the
    // container; a replaced placeholder is deleted, any other replaced view is hidden and handed back
    // to its owner without a parent.
    void setTrackView(QWidget* view);
    void setTagWindowView(QWidget* view);
    void setStackTrackView(QWidget* view);

    double verticalSplitRatio() const { return m_split.verticalSplitRatio; }
    double horizontalSplitRatio() const { return m_split.horizontalSplitRatio; }
    LayoutDominance dominance() const { return m_split.dominance; }
    // The larger of 175 / container width and 0.1.
    double minVerticalRatio() const;

    // Divider movements in points since the previous drag event (y down); the dividers' callbacks
    // call these.
    void handleVerticalDividerDrag(double delta);
    void handleHorizontalDividerDrag(double delta);
    void handleCenterIntersectionDrag(QPointF delta);

    bool isPresentationMode() const { return m_isPresentationMode; }
    // Does nothing when `presentation` is the current mode. Leaving with `animated` fades the other
    // panes and the dividers in over 0.24 s.
    void setPresentationMode(bool presentation, bool animated);
    // During presentation: the widget a click at `point` (container coordinates) reaches inside the
    // player, or the player itself; null outside the player or when not presenting.
    QWidget* hitTestPresentationContent(QPoint point) const;

    // The window frame held while a divider or the handle is dragged.
    std::optional<QRect> dragLockedFrame() const { return m_dragLockedFrame; }

    // The title-bar offset of the top row: 0 here, the window's title bar lies outside its content.
    double getTitleBarOffset() const { return 0.0; }

    ResizableDividerView* verticalDivider() const;
    ResizableDividerView* horizontalDivider() const;
    DividerIntersectionView* centerIntersection() const;

private:
    friend class QuadrantContainerView;

    void loadView();
    void setupQuadrants();
    void setupDividers();
    void rebuildConstraints();
    void updateDividerIntersectionBounds();
    void viewDidLayout();
    void applyDominanceStep(bool dominanceChanged);
    void replacePane(QPointer<QWidget>& slot, QWidget* view);
    void recordDragLock();
    void clearDragLock();
    void enforceLockedFrame();
    void enterPresentationMode(bool animated);
    void exitPresentationMode(bool animated);
    QSizeF containerSize() const;

    QPointer<QuadrantContainerView> m_view;
    QPointer<VideoPlayerView> m_videoPlayerView;
    QPointer<QWidget> m_trackView;
    QPointer<QWidget> m_tagWindowView;
    QPointer<QWidget> m_stackTrackView;
    QPointer<ResizableDividerView> m_verticalDivider;
    QPointer<ResizableDividerView> m_horizontalDivider;
    QPointer<DividerIntersectionView> m_centerIntersection;

    QuadrantSplit m_split;
    bool m_isPresentationMode = false;
    bool m_isUpdatingLayout = false;
    std::optional<QRect> m_dragLockedFrame;
};
