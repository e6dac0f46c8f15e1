#pragma once

#include "Annotations/AnnotationLayer.h"
#include "Annotations/AnnotationStyle.h"
#include "Annotations/DrawingTool.h"
#include "Annotations/LayerGeometry.h"
#include "Annotations/ui/CenteredInlineTextView.h"
#include "Annotations/ui/PersistentAnnotation.h"
#include "Platform/MediaTime.h"
#include "Stack/AnnotationStyles.h"
#include "Stack/SerializableAnnotation.h"

#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class AnnotationCommand;
class QContextMenuEvent;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class CenteredInlineTextView;
class QVariantAnimation;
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
    // Drawings on a stop frame: new ones are pinned to `currentStopFrameId` and every recorded edit
    // is reported. Entering shows that stop frame's drawings; leaving drops the selection, closes
    // the popovers (committing an open text edit) and shows the time-pinned drawings again.
    bool stopFrameMode() const { return m_stopFrameMode; }
    void setStopFrameMode(bool on);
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
    // Copies of the pinned drawings whose time lies in [start, end), with their times, in pin order
    // (stop frames' drawings count with the player time they were pinned at).
    std::vector<std::pair<AnnotationLayerPtr, Platform::MediaTime>>
    getAnnotations(Platform::MediaTime start, Platform::MediaTime end) const;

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
    // Rebuilds a stop frame's drawings from its stored records, pinned to it, and fits them to the
    // overlay. Picture drawings are looked up beside currentVideoURL, so set that first.
    void restoreAnnotations(const std::vector<SerializableAnnotation>& records, const QUuid& stopFrameId);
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

    // --- selection, deletion and paste (AnnotationOverlayViewSelection.cpp) ---------------------
    // Makes a layer the selection without showing handles (the pointer handling shows them).
    void selectAnnotation(const AnnotationLayerPtr& layer);
    // The visible drawing under a point: strokes (at least 6 points wide), text and picture boxes
    // from the top down first; then the inside of filled or closed shapes.
    AnnotationLayerPtr hitTestAnnotation(QPointF point) const;
    // Whether a point lies in a spotlight's hole, given by its normalised corners and widened by
    // `borderTolerance` points.
    bool pointInsideSpotlightCutout(QPointF point, QPointF normMin, QPointF normMax,
                                    double borderTolerance) const;
    // Shows the handles of the selected drawing: endpoints for lines and arrows, passive corners
    // around the picture for a spotlight, a resize frame otherwise.
    void showSelectionHandles();
    // Deletes the selected drawing as one undo step; false in presentation or with no selection.
    bool deleteSelectedAnnotation();
    bool selectedAnnotationIsTitle() const;
    // Adds a prepared drawing (a pasted copy) on top, unpinned, stamped and undoable; in stop-frame
    // mode pinned to the stop frame.
    void insertAnnotationLayer(const AnnotationLayerPtr& layer);
    // In stop-frame mode, pastes the clipboard's picture as an image drawing under a fresh
    // "<uuid>_pasted.png" name, its file stored beside the current video first. False when there
    // was nothing to paste; true with a notice over the overlay, and no drawing, when the file
    // cannot be stored (no current video, or the write failed).
    bool handleImagePaste();
    // A line or arrow rebuilt between new endpoints (layer coordinates) in its stored variant or
    // style, so an endpoint drag keeps it; nothing for other drawings.
    static std::optional<AnnotationPath> endpointPath(const ShapeAnnotationLayer& shape, QPointF start,
                                                      QPointF end);
    // Takes a layer out of the unpinned lists (ephemeral and presentation).
    void forgetTransientAnnotation(const AnnotationLayerPtr& layer);

    // --- pinned drawings, visibility and undo by stop frame (AnnotationOverlayViewLists.cpp) ----
    // The stop frame whose pinned drawings were last made visible; a fresh id matches none.
    std::optional<QUuid> lastRenderedStopFrameId = QUuid::createUuid();
    // Undo or redo changed the drawings of a stop frame that is not on screen (the user moved on):
    // the owner stores that stop frame's records, as it does the shown one's on
    // onStopFrameAnnotationsEdited.
    std::function<void(const QUuid&)> onHiddenStopFrameAnnotationsEdited;
    // The layers pinned to a stop frame, in pin order.
    std::vector<AnnotationLayerPtr> annotationLayers(const QUuid& stopFrameId) const;
    // In stop-frame mode, a title card with `text` from the title template, pinned to the stop
    // frame; with `beginEditing` its inline edit opens one event-loop turn later.
    void createAndPinTitleAnnotation(const QString& text, bool beginEditing);

    // --- text: inline editing, style templates, snapping (AnnotationOverlayViewText*.cpp) -------
    // The values the text options show when an edit opens with options.
    struct TextOptionsState {
        QFont font;
        QColor color;
        std::optional<QColor> fillColor;
        QColor borderColor;
        double borderWidth = 0;
        int alignment = 1;
        bool isTitleCard = false;
    };
    // Makes the content of the text options popover for an edit; the content calls the
    // applyTextOption... functions below. Unset: edits open without options.
    std::function<QWidget*(AnnotationOverlayView& overlay, const TextOptionsState& state)>
        textOptionsContentProvider;
    // The widget that takes the keyboard back when an edit ends (the window's main view); unset or
    // null: the focus is left alone.
    std::function<QWidget*()> contentFocusProvider;

    // The overlay whose inline edit is open, or null.
    static AnnotationOverlayView* textEditingOverlay();
    void beginTextEdit(const std::shared_ptr<TextAnnotationLayer>& textLayer, bool showOptions);
    // Return, leaving the field, closing the options: the field's text goes into the layer. A label
    // left empty goes away, as one deletion that undo brings back.
    void commitTextEdit();
    // Escape: the edit ends keeping what was typed, as commitTextEdit(); a label just placed and
    // left as placed goes away with its placement.
    void escapeTextEdit();
    // Copies the field's text, colour, font and alignment into the layer and sizes it; with
    // `reveal` the layer shows again.
    void applyEditorStateToTextLayer(CenteredInlineTextView& field, TextAnnotationLayer& layer, bool reveal);
    void dismissTextEditPopover();
    // While an inline edit is open in the active window, gives the keyboard back to its field when
    // it went elsewhere, so that typing reaches the text and not the window's shortcuts.
    void restoreTextEditFocusIfNeeded();
    std::shared_ptr<TextAnnotationLayer> editingTextLayer() const { return m_editingTextLayer; }
    CenteredInlineTextView* inlineEditTextView() const { return m_inlineEditTextView.data(); }
    QWidget* inlineEditBackdrop() const { return m_inlineEditBackdrop.data(); }
    QWidget* textEditPopover() const { return m_textEditPopover.data(); }
    // The text options' changes, applied live to the open edit.
    void applyTextOptionFont(const QFont& font);
    void applyTextOptionColor(const QColor& color);
    void applyTextOptionFill(const std::optional<QColor>& fill);
    void applyTextOptionBorder(const QColor& color, double width);
    void applyTextOptionSize(double pointSize);
    void applyTextOptionAlignment(int alignment);

    // Gives a new label the fill and border of the last remembered label style.
    void applyRememberedBoxStyle(TextAnnotationLayer& layer) const;
    void saveLabelStyleTemplate() const;
    void loadLabelStyleTemplate();
    void saveTitleTemplate(const TextAnnotationLayer& layer) const;
    // Applies the remembered title template; false when none is stored.
    bool applyTitleTemplate(TextAnnotationLayer& layer) const;
    // A colour as stored in the user defaults: its sRGB components; invalid for an invalid colour.
    static QVariant archiveColor(const QColor& color);
    static std::optional<QColor> unarchiveColor(const QVariant& stored);

    // Snaps a dragged text box's centre to the picture's centre lines, margins and the edges of
    // other visible text and picture drawings, and shows pink guides while a snap holds.
    QPointF snappedTextPosition(QPointF proposed, QSizeF boxSize, const AnnotationLayerPtr& dragged);
    std::vector<AnnotationLayerPtr> snapSiblingLayers(const AnnotationLayerPtr& excluding) const;
    void updateSnapGuides(const std::vector<double>& xs, const std::vector<double>& ys, const QRectF& rect);
    // Removes the guides (the end of a drag).
    void removeSnapGuides();
    std::shared_ptr<ShapeAnnotationLayer> snapGuideLayer() const { return m_snapGuideLayer; }
    static constexpr double kTitleSnapThreshold = 8;
    static constexpr std::array<double, 2> kTitleMarginInsets{24, 60};
    // --- geometry upkeep: picture rectangle, rescaling from the authoring stamp --------------------
    // The overlay size the layers fit now: the old size of the next rescale.
    QSizeF lastLayoutBounds() const { return m_lastLayoutBounds; }
    // Refits every layer to a new overlay size from its authoring stamp (layers without a usable
    // stamp by the view ratios, then stamped). Does nothing while the picture is provisional.
    void rescaleAnnotationLayers(QSizeF newSize);
    // Rescales to the present size at once (after a stop frame's drawings were restored).
    void rescaleAnnotationsImmediately();
    // The delayed half of a size change: rescales when the size differs from the one fitted.
    void performDeferredRescale();
    bool isRescalePending() const { return m_deferredRescale.isActive(); }
    // Keeps a shape or text layer inside the overlay; images are clipped instead.
    void clampLayerToBounds(const AnnotationLayerPtr& layer);
    void relayoutImageClips();
    // The veil over the picture with an elliptical hole; the corners are fractions of the picture.
    AnnotationPath buildSpotlightPath(QPointF normMin, QPointF normMax) const;
    void relayoutSpotlightMasks();
    // The user default "zentu.highlightBorderWidth" when it holds a number, else the style's width.
    double highlightBorderWidth() const;
    // While true, text layers are drawn from their last bitmap (stretched) instead of anew; switched
    // off 0.5 s after the last rescale.
    bool isTextRasterized() const { return m_textRasterized; }
    void disableTextRasterization();

    // --- drawing strokes ----------------------------------------------------------------------------
    // Press, drag step and release of a stroke with the current tool, in overlay coordinates.
    void beginAnnotation(QPointF point);
    void continueAnnotation(QPointF point);
    void completeAnnotation(QPointF point);
    // The modifiers a freehand press reads (the application's by default); tests replace it.
    std::function<Qt::KeyboardModifiers()> modifiersProvider;
    // Whether the video plays: a press outside stop-frame mode is then ignored. Unset: paused.
    std::function<bool()> isPlayingProvider;
    AnnotationLayerPtr currentAnnotationLayer() const { return m_currentLayer; }
    const std::vector<QPointF>& currentPointAnnotation() const { return m_currentPoints; }
    std::optional<FreehandOverrideMode> freehandPreviewMode() const { return m_previewMode; }
    std::shared_ptr<ShapeAnnotationLayer> freehandPreviewLayer() const { return m_previewLayer; }
    const std::vector<QPointF>& recentLineEndpoints() const { return m_recentLineEndpoints; }
    // The remembered end point nearest to `point` within the snap radius, else the point itself.
    QPointF snappedEndpoint(QPointF point) const;
    bool freehandSmoothingEnabled = true;
    bool freehandShapeRecognitionEnabled = true;
    double freehandSmoothingAlpha = 0.5;
    static constexpr double lineEndpointSnapRadius = 18;
    static constexpr size_t recentLineEndpointCapacity = 40;
    static constexpr double freehandClickDotDiameter = 12;
    static constexpr double freehandClickDotThreshold = 3;
    // The layer pulsing after a stroke that closed on itself, while it pulses.
    AnnotationLayerPtr pulsingLayer() const { return m_pulseLayer.lock(); }
    // The override a set of modifiers chooses for a freehand stroke (Ctrl stands for Command, Alt
    // for Option, Meta for Control), or nothing.
    static std::optional<FreehandOverrideMode> overrideModeFor(Qt::KeyboardModifiers modifiers);
    // The path a freehand stroke shows: averaged and smoothed, or a straight segment.
    AnnotationPath smoothedStrokePath(const std::vector<QPointF>& points) const;

    // --- pointer input (AnnotationOverlayViewPointer.cpp) -----------------------------------------
    // The press landed on a drawing with the selection tool: the drag and release move it.
    bool isDraggingAnnotation = false;
    // At least one drag step of the selection tool changed the pressed drawing.
    bool didDragAnnotation() const { return m_didDragAnnotation; }

    // --- options popovers (AnnotationOverlayViewOptions.cpp) ----------------------------------------
    // Opens the colour, width and opacity options of a shape, highlight or spotlight beside `anchor`
    // (overlay coordinates). Each change applies at once and becomes the style of later drawings;
    // the changes made while it is open are one undo step, registered when it closes.
    void presentShapeOptions(const AnnotationLayerPtr& layer, AnnotationOptionsKind kind,
                             const QRectF& anchor);
    QWidget* shapeOptionsPopover() const { return m_shapeOptionsPopover.data(); }
    // The text options the overlay shows with an inline edit unless its owner supplies others.
    static QWidget* makeTextOptionsContent(AnnotationOverlayView& overlay, const TextOptionsState& state);

    // A point of the widget (y down) in the overlay's coordinates (y up).
    QPointF overlayPoint(QPointF widgetPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // --- pointer input ----------------------------------------------------------------------------
    enum class PointerPress { none, drawing, selection };
    // The steps of the selection tool; a press answers whether it took the click.
    bool selectionPress(QPointF point, int clickCount);
    void selectionDrag(QPointF point);
    void moveSpotlightHole(ShapeAnnotationLayer& spotlight, QPointF offset);
    void selectionRelease();
    bool rightMouseDown(QPointF point);
    void dropSelection();
    // The widget under the overlay that a drag at this point is meant for.
    QWidget* dropTargetBelow(QPoint widgetPoint) const;
    // Hands a drag event on to m_dropTarget as a new event of `type`, and its answer back.
    void forwardDragEvent(QDropEvent* event, QEvent::Type type);
    // The target below becomes `target` (a leave for the one before, an enter for the new one).
    void retargetDrag(QWidget* target, QDropEvent* event);
    PointerPress m_pointerPress = PointerPress::none;
    bool m_didDragAnnotation = false;
    bool m_wasAlreadySelected = false;
    QPointF m_dragAnnotationStartPoint;
    QPointF m_dragAnnotationOriginalPosition;
    LayerGeometry m_dragGeometryBefore;
    // A pressed spotlight's hole (normalised corners as a rectangle), and whether the press grabbed it.
    std::optional<QRectF> m_dragSpotlightOriginalCutout;
    bool m_spotlightMoveArmed = false;
    // The widget below that the drag over the overlay is meant for, and its last answer: none when it
    // refused the enter (it gets no moves then, as from Qt), IgnoreAction when it refused a move.
    QPointer<QWidget> m_dropTarget;
    std::optional<Qt::DropAction> m_dropTargetAnswer;

    // --- options popovers ---------------------------------------------------------------------------
    // A frameless tool window holding `content`, shown below `anchor` (overlay coordinates) without
    // taking the keyboard; `onClosed` runs one turn after it closes, for whatever reason.
    QWidget* showOptionsPopover(QWidget* content, const QRectF& anchor, std::function<void()> onClosed);
    void closeShapeOptions();
    // Registers the changes a closed options popover or a finished text edit made to a drawing.
    void registerRestyleUndo(const AnnotationLayerPtr& layer,
                             const std::shared_ptr<const AnnotationLayer>& before);
    QPointer<QWidget> m_shapeOptionsPopover;
    AnnotationLayerPtr m_shapeOptionsLayer;
    std::shared_ptr<const AnnotationLayer> m_shapeOptionsBefore;
    std::shared_ptr<const AnnotationLayer> m_textEditBefore;
    // A label just placed, whose first edit is part of its placement (undoing it removes the label).
    std::weak_ptr<AnnotationLayer> m_placedLabel;
    bool m_textEditOfPlacedLabel = false;
    // Counts the inline edits opened, so a late report of an old edit's popover reaches no newer one.
    quint64 m_textEditGeneration = 0;

    // --- geometry upkeep ----------------------------------------------------------------------------
    void setupGeometryUpkeep();
    void rescaleLayer(const AnnotationLayerPtr& layer, const QRectF& target, double sx, double sy, double u);
    QRectF referenceRect() const;
    QSizeF m_lastLayoutBounds{0, 0};
    QTimer m_deferredRescale;
    QTimer m_textRasterizationTimer;
    bool m_textRasterized = false;

    // --- drawing strokes ----------------------------------------------------------------------------
    void setupDrawing();
    void placeLabel(QPointF point);
    void updateStrokePath(ShapeAnnotationLayer& layer, QPointF point);
    void updateSpotlightStroke(ShapeAnnotationLayer& layer, QPointF start, QPointF point);
    bool finishFreehandClick(ShapeAnnotationLayer& layer);
    void finishStroke(const std::shared_ptr<ShapeAnnotationLayer>& layer);
    bool finishRecognisedShape(const std::shared_ptr<ShapeAnnotationLayer>& layer);
    void updateFreehandOverridePreview(ShapeAnnotationLayer& rawLayer);
    void commitFreehandOverride(FreehandOverrideMode mode,
                                const std::shared_ptr<ShapeAnnotationLayer>& rawLayer);
    void finishOverrideCommit(const std::shared_ptr<ShapeAnnotationLayer>& preview, FreehandOverrideMode mode,
                              const AnnotationPath& finalPath);
    std::optional<AnnotationPath> buildArrowPreviewPath() const;
    std::optional<AnnotationPath> buildWavyArrowPreviewPath() const;
    void rememberLineEndpoints(QPointF start, QPointF end);
    void removePreviewLayer();
    void pulseClosedStroke(const std::shared_ptr<ShapeAnnotationLayer>& layer);
    // Repaints only the area a layer covered before and covers now.
    void updateLayerArea(const AnnotationLayer& layer, const QRectF& previousBox);
    AnnotationLayerPtr m_currentLayer;
    std::vector<QPointF> m_currentPoints;
    std::optional<FreehandOverrideMode> m_previewMode;
    std::shared_ptr<ShapeAnnotationLayer> m_previewLayer;
    std::vector<QPointF> m_recentLineEndpoints;
    QVariantAnimation* m_pulse = nullptr;
    std::weak_ptr<AnnotationLayer> m_pulseLayer;

    // --- painting -------------------------------------------------------------------------------------
    // A layer drawn once into a bitmap at device resolution and blended on every paint until what
    // it was drawn from changes: repaints of many drawings then cost a copy each.
    struct LayerRaster {
        std::weak_ptr<AnnotationLayer> layer;
        std::shared_ptr<const AnnotationLayer> drawnFrom;
        QSize widgetSize;
        double devicePixelRatio = 1;
        QRect deviceRect;
        QImage image;
    };
    const LayerRaster* rasterFor(const AnnotationLayerPtr& layer, double devicePixelRatio);
    QRect deviceRectOf(const AnnotationLayer& layer, double devicePixelRatio) const;
    std::unordered_map<const AnnotationLayer*, LayerRaster> m_rasters;
    struct DrawingLists {
        std::vector<PersistentAnnotation> persistent;
        std::vector<AnnotationLayerPtr> ephemeral;
        std::vector<std::vector<QPointF>> ephemeralPoints;
        std::vector<AnnotationLayerPtr> presentation;
    };
    void restoreDrawings(const DrawingLists& lists);
    void registerClearUndo(DrawingLists removed);
    void reportStopFrameEdit();
    void paintLayer(QPainter& painter, const AnnotationLayer& layer) const;

    QRectF m_videoRect;
    bool m_videoRectProvisional = false;
    bool m_stopFrameMode = false;
    DrawingTool m_currentTool = DrawingTool::off;
    std::vector<AnnotationLayerPtr> m_layers;
    std::vector<AnnotationLayerPtr> m_ephemeral;
    std::vector<AnnotationLayerPtr> m_presentation;
    std::vector<PersistentAnnotation> m_persistent;
    AnnotationLayerPtr m_selected;
    QPointer<SelectionHandleView> m_handles;

    // --- selection, lists and text ---------------------------------------------------------------
    // Which stop frame an undo registration belongs to (none outside stop-frame mode).
    struct EditContext {
        bool stopFrame = false;
        std::optional<QUuid> stopFrameId;
    };
    EditContext currentEditContext() const;
    void reportEdit(const EditContext& context);
    void registerAnnotationUndo(const std::shared_ptr<AnnotationCommand>& command, EditContext context);
    void undoCommand(const std::shared_ptr<AnnotationCommand>& command, const EditContext& context);
    void redoCommand(const std::shared_ptr<AnnotationCommand>& command, const EditContext& context);
    void handleResizeCompleted(const QRectF& before, const QRectF& after);
    void handleResizeDragging();
    void resizeEditField(CenteredInlineTextView& field, const QString& text, const QFont& font);
    // The box an edited text needs: wide enough for its one line, never smaller than the frame
    // editing began with, centred on it.
    QRectF editBoxFor(const CenteredInlineTextView& field, const QString& text, const QFont& font) const;
    void applyLineHeightStyle(CenteredInlineTextView& field, const QFont& font, int alignment);
    void closeTextOptions();
    void registerTextEditUndo();
    void endTextEdit();
    // Ends the open edit of `layer` and takes the label off the overlay as one undoable deletion.
    void discardEditedLabel(const std::shared_ptr<TextAnnotationLayer>& layer);
    void restoreFirstResponder();
    void placeInOverlay(QWidget& widget, const QRectF& frame) const;
    QRectF overlayFrameOf(const QWidget& widget) const;
    QRectF pictureRect() const;
    std::shared_ptr<TextAnnotationLayer> m_editingTextLayer;
    QPointer<CenteredInlineTextView> m_inlineEditTextView;
    QPointer<QWidget> m_inlineEditBackdrop;
    QPointer<QWidget> m_textEditPopover;
    bool m_isCommittingTextEdit = false;
    bool m_isCancellingTextEdit = false;
    std::optional<QString> m_originalEditText;
    std::optional<QRectF> m_originalEditFrame;
    std::shared_ptr<ShapeAnnotationLayer> m_snapGuideLayer;
};
