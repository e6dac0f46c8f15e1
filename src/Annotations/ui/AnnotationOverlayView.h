#pragma once

#include "Annotations/DrawingTool.h"
#include "Platform/MediaTime.h"
#include "Stack/AnnotationStyles.h"

#include <QRectF>
#include <QWidget>

#include <functional>

// The drawing layer over the picture. The player view places it above its control band, tells it
// where the picture lies and moves its time; the drawing tools fill it in. Transparent to the mouse
// while no tool is active. Main thread.
class AnnotationOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit AnnotationOverlayView(QWidget* parent = nullptr);

    // The picture rectangle in the overlay's coordinates.
    QRectF videoRect() const { return m_videoRect; }
    void setVideoRect(const QRectF& rect);
    // True while the picture's real geometry is not known yet; drawings are not rescaled meanwhile.
    bool isVideoRectProvisional() const { return m_videoRectProvisional; }
    void setVideoRectProvisional(bool provisional);

    Platform::MediaTime currentTime = Platform::MediaTime::zero();

    DrawingTool currentTool() const { return m_currentTool; }
    void setCurrentTool(DrawingTool tool);
    ArrowVariant arrowVariant = ArrowVariant::single;
    LineStyle lineStyle = LineStyle::solid;
    CircleStyle circleStyle = CircleStyle::standard;

    // Called when the overlay switches its own tool (back to `off` after a drawing is finished).
    std::function<void(DrawingTool)> onToolChangedProgrammatically;

    // Shows the pinned drawings that belong to the current time; hides the rest.
    void updatePersistentVisibility();
    // Removes every drawing that is not pinned.
    void clearEphemeralAnnotations();
    // Clears the selection of a drawing.
    void deselectAnnotation();

private:
    QRectF m_videoRect;
    bool m_videoRectProvisional = false;
    DrawingTool m_currentTool = DrawingTool::off;
};
