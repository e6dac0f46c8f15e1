#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QPropertyAnimation;
class QTimer;
class QVariantAnimation;

namespace Platform::Media {
class CameraPreview;
}

// The camera's live picture as a circle over the window's content while a screen recording runs
// with the camera on. It is a child of the content, so the screen capture records it; it is the only
// way the camera reaches the movie. Dragging its inside moves it; a small red grip dot on the rim at
// the lower right, shown when the pointer comes near, resizes it (only horizontal movement counts,
// the top-left corner stays). On release it is pulled back inside the content and its frame is
// saved for the next recording. Clicks on the corners outside the circle reach the views beneath.
// Main thread.
class PiPCameraView : public QWidget {
public:
    static constexpr double kMinDiameter = 120.0;
    static constexpr double kGripDotRadius = 6.0;
    static constexpr double kGripHoverSlop = 18.0;

    PiPCameraView(std::shared_ptr<Platform::Media::CameraPreview> preview, QWidget* parent);
    ~PiPCameraView() override;

    // Moves, and if need be shrinks, the circle wholly inside its parent (animated over 0.1 s).
    void clampToSuperview(bool animated);
    bool isGripVisible() const { return m_gripVisible; }
    double gripOpacity() const { return m_gripOpacity; }
    QPointF gripCentre() const;

    // The first frame in a host of `hostSize`: the saved one (bottom-left origin, as stored), else a
    // square of max(120, 0.14 x the host's width) 24 points from the host's lower-left corner.
    static QRect initialFrame(QSize hostSize, const std::optional<QRectF>& savedBottomLeft);
    // A frame in the host's coordinates as the settings store it (origin at the bottom left).
    static QRectF toBottomLeft(const QRect& frame, int hostHeight);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double radius() const;
    bool insideCircle(QPointF point) const;
    bool nearGrip(QPointF point) const;
    void updateCursorAndGrip(QPointF point);
    void showGrip();
    void scheduleGripHide();
    void hideGripNow();
    void fadeGrip(double to, int milliseconds);
    void updateMask();

    std::shared_ptr<Platform::Media::CameraPreview> m_preview;
    std::optional<QPoint> m_dragAnchor; // in the view, where the button went down
    struct ResizeAnchor {
        QPoint origin;
        QSize size;
        QPoint startCursor; // in the parent
    };
    std::optional<ResizeAnchor> m_resizeAnchor;
    bool m_gripVisible = false;
    double m_gripOpacity = 0.0;
    std::unique_ptr<QVariantAnimation> m_gripFade;
    std::unique_ptr<QTimer> m_gripHide;
    QPointer<QPropertyAnimation> m_clampAnimation;
};
