#pragma once

#include "Annotations/DrawingTool.h"
#include "Platform/MediaTime.h"
#include "Stack/AnnotationStyles.h"

#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AnnotationLayer;

namespace Platform {
class UndoManager;
}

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

    // --- the drawings held ----------------------------------------------------------------------------
    // A drawing pinned to a player time, or to a stop frame.
    struct PersistentAnnotation {
        std::shared_ptr<AnnotationLayer> layer;
        Platform::MediaTime time = Platform::MediaTime::zero();
        double timestamp = 0; // `time` in seconds
        std::optional<QUuid> stopFrameId;
    };
    const std::vector<PersistentAnnotation>& persistentAnnotations() const { return m_persistentAnnotations; }
    const std::vector<std::shared_ptr<AnnotationLayer>>& ephemeralAnnotations() const {
        return m_ephemeralAnnotations;
    }
    const std::vector<std::shared_ptr<AnnotationLayer>>& presentationAnnotations() const {
        return m_presentationAnnotations;
    }
    // The raw points of every finished stroke, one list per stroke.
    std::vector<std::vector<QPointF>> ephemeralPointAnnotations;
    bool stopFrameMode = false;
    bool presentationReadOnlyMode = false;
    std::optional<QUuid> currentStopFrameId;

    // The window's undo manager, held weakly.
    std::weak_ptr<Platform::UndoManager> annotationUndoManager;

    // Lists a finished drawing: in read-only presentation outside stop frames as a presentation
    // drawing, otherwise as an unpinned one; either way last in its list.
    void registerTransientAnnotation(const std::shared_ptr<AnnotationLayer>& layer);
    // Pins the last unpinned drawing to the current time (and stop frame in stop-frame mode).
    void pinCurrentAnnotation();

    // True when the overlay holds any drawing: pinned, unpinned, stroke points or presentation.
    bool hasAnyAnnotations() const;
    // Removes every drawing. When something was removed, one step on the undo manager puts all of it
    // back (and redoing clears again), so pinned drawings are never lost to a stray Delete.
    void clearAnnotations();
    void clearPersistentAnnotations();
    void clearPresentationAnnotations();

private:
    struct DrawingLists {
        std::vector<PersistentAnnotation> persistent;
        std::vector<std::shared_ptr<AnnotationLayer>> ephemeral;
        std::vector<std::vector<QPointF>> ephemeralPoints;
        std::vector<std::shared_ptr<AnnotationLayer>> presentation;
    };
    void restoreDrawings(const DrawingLists& lists);
    void registerClearUndo(DrawingLists removed);

    std::vector<PersistentAnnotation> m_persistentAnnotations;
    std::vector<std::shared_ptr<AnnotationLayer>> m_ephemeralAnnotations;
    std::vector<std::shared_ptr<AnnotationLayer>> m_presentationAnnotations;
    QRectF m_videoRect;
    bool m_videoRectProvisional = false;
    DrawingTool m_currentTool = DrawingTool::off;
};
