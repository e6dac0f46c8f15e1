#pragma once

#include "Annotations/AnnotationLayer.h"
#include "Annotations/AnnotationStyle.h"
#include "Annotations/DrawingTool.h"
#include "Annotations/ui/PersistentAnnotation.h"
#include "Platform/MediaTime.h"
#include "Stack/AnnotationStyles.h"

#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AnnotationCommand;
class SelectionHandleView;
namespace Platform {
class UndoManager;
}

// Which options popover a drawing gets.
enum class AnnotationOptionsKind { text, highlight, spotlight, shape };

// The drawing layer over the picture. The player view places it above its control band, tells it
// where the picture lies and moves its time; the drawing tools fill it in. Drawings are retained
// layers painted in the overlay's y-up coordinates, flipped once at paint and event time.
// Transparent to the mouse while no tool is active. Main thread.
class AnnotationOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit AnnotationOverlayView(QWidget* parent = nullptr);
    ~AnnotationOverlayView() override;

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

    // --- state shared with the main window ------------------------------------------------------
    // The window's undo manager, held weakly; drawing edits go on it without an action name.
    std::weak_ptr<Platform::UndoManager> annotationUndoManager;
    // The raw points of every finished stroke, one list per stroke.
    std::vector<std::vector<QPointF>> ephemeralPointAnnotations;
    bool stopFrameMode = false;
    bool presentationReadOnlyMode = false;
    std::optional<QUuid> currentStopFrameId;
    std::optional<QUrl> currentVideoURL;
    // Every recorded drawing edit in stop-frame mode; the main window stores the stop frame's records.
    std::function<void()> onStopFrameAnnotationsEdited;
    std::function<void(const QUuid&)> onTitleTextEditedByHand;
    AnnotationStyle style;
    bool textBackgroundEnabled = true;
    int textAlignment = 1;
    std::optional<QColor> lastTextFillColor = QColor(Qt::white);
    QColor lastTextBorderColor = Qt::black;
    double lastTextBorderWidth = 0;

    // --- layers ---------------------------------------------------------------------------------
    // The drawings in paint order (later ones on top).
    const std::vector<AnnotationLayerPtr>& layers() const { return m_layers; }
    void addLayer(const AnnotationLayerPtr& layer);
    void removeLayer(const AnnotationLayerPtr& layer);
    bool containsLayer(const AnnotationLayerPtr& layer) const;
    const std::vector<AnnotationLayerPtr>& ephemeralAnnotations() const { return m_ephemeral; }
    const std::vector<AnnotationLayerPtr>& presentationAnnotations() const { return m_presentation; }
    const std::vector<PersistentAnnotation>& persistentAnnotations() const { return m_persistent; }

    // Moves the layer (every occurrence) to the end of the presentation list in presentation
    // read-only mode outside stop-frame mode, else of the ephemeral list.
    void registerTransientAnnotation(const AnnotationLayerPtr& layer);
    // Outside presentation read-only mode: pins the last ephemeral drawing to the current time, or
    // to the current stop frame in stop-frame mode.
    void pinCurrentAnnotation();
    // True when the overlay holds any drawing: pinned, unpinned, stroke points or presentation.
    bool hasAnyAnnotations() const;
    // Removes every drawing. When something was removed, one step on the undo manager puts all of it
    // back (and redoing clears again), so pinned drawings are never lost to a stray Delete.
    void clearAnnotations();
    void clearPersistentAnnotations();
    void clearPresentationAnnotations();
    // Puts a pinned drawing back on screen and in the pinned list.
    void restoreAnnotation(const PersistentAnnotation& entry);
    // Removes and returns the first pinned entry of that layer, or nothing.
    std::optional<PersistentAnnotation> takePinnedEntry(const AnnotationLayerPtr& layer);
    // Records the layer's current geometry as the geometry later refits start from.
    void stampAnnotationOriginals(const AnnotationLayerPtr& layer);
    // Shows only the part of a picture inside the video rectangle (all of it without one).
    void clipImageToVideoRect(const AnnotationLayerPtr& layer);

    // --- selection ------------------------------------------------------------------------------
    AnnotationLayerPtr selectedAnnotationLayer() const { return m_selected; }
    SelectionHandleView* selectionHandleView() const;
    // Moves visible handles to the selected drawing's bounds (the video rectangle for a spotlight).
    void refreshSelectionHandles();

    // --- services -------------------------------------------------------------------------------
    // Registers an edit that has already been made: undo and redo register each other, so it can be
    // undone and redone any number of times. In stop-frame mode reports the edit.
    void registerAnnotationUndo(const std::shared_ptr<AnnotationCommand>& command);
    // Adds a picture centred and fitted into 95 % of the overlay, stores it beside the current video,
    // registers its undo and, in stop-frame mode, pins it. `point` is not used.
    void addImageAnnotation(const QImage& image, const QString& filename, QPointF point);
    // The colour rule of the shape options: a highlight's fill (keeping its alpha) and, when it has
    // a border, its stroke; any other shape's stroke. Becomes the style colour.
    void applyShapeOptionsColor(const AnnotationLayerPtr& layer, AnnotationOptionsKind kind,
                                const QColor& color);

    static bool isSpotlightLayer(const AnnotationLayer& layer);
    static bool isTitleLayer(const AnnotationLayer& layer);
    static std::optional<AnnotationOptionsKind> optionsKind(const AnnotationLayer& layer);
    static QRectF annotationBounds(const AnnotationLayer& layer);
    // The first point of the path's first move, or nothing.
    static std::optional<QPointF> firstPathPoint(const AnnotationPath& path);
    // User defaults "zentu.spotlightOpacity" (0.6) and "zentu.highlightFillOpacity" (0.3).
    static double spotlightOpacity();
    static double highlightFillOpacity();
    static std::vector<QPointF> movingAveragePoints(const std::vector<QPointF>& points, int window);
    // The point `distance` back from the last point along the polyline.
    static QPointF tangentAnchor(const std::vector<QPointF>& points, double distance);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct DrawingLists {
        std::vector<PersistentAnnotation> persistent;
        std::vector<AnnotationLayerPtr> ephemeral;
        std::vector<std::vector<QPointF>> ephemeralPoints;
        std::vector<AnnotationLayerPtr> presentation;
    };
    void restoreDrawings(const DrawingLists& lists);
    void registerClearUndo(DrawingLists removed);
    void reportStopFrameEdit();
    void undoCommand(const std::shared_ptr<AnnotationCommand>& command);
    void redoCommand(const std::shared_ptr<AnnotationCommand>& command);
    void paintLayer(QPainter& painter, const AnnotationLayer& layer) const;

    QRectF m_videoRect;
    bool m_videoRectProvisional = false;
    DrawingTool m_currentTool = DrawingTool::off;
    std::vector<AnnotationLayerPtr> m_layers;
    std::vector<AnnotationLayerPtr> m_ephemeral;
    std::vector<AnnotationLayerPtr> m_presentation;
    std::vector<PersistentAnnotation> m_persistent;
    AnnotationLayerPtr m_selected;
    QPointer<SelectionHandleView> m_handles;
};
