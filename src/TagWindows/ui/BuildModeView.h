#pragma once

#include "Platform/UndoManager.h"
#include "TagWindows/ButtonEditForm.h"
#include "TagWindows/ButtonPlacement.h"
#include "TagWindows/CanvasGeometry.h"
#include "TagWindows/CustomTagTypes.h"
#include "TagWindows/EdgeSnapping.h"
#include "TagWindows/LayoutEdits.h"
#include "TagWindows/LinkGeometry.h"
#include "TagWindows/LinkMenuModel.h"
#include "TagWindows/TagSelectionManager.h"
#include "TagWindows/ui/FlippedCanvasView.h"
#include "TagWindows/ui/TagButtonView.h"

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ApplicationEventMonitor;
class EditingPanelView;
class NativeColorPicker;
class QMenu;
class QMouseEvent;
class QScrollArea;
class QTimer;
class TagWindowState;
enum class ColorSelectionMode;

// The Build-mode editor of a tag window: a scrolling canvas on which the selected template's buttons
// lie at their own positions and sizes, to be added, selected, moved and drag-copied with snapping,
// resized, linked, copied, cut, pasted and deleted, with a floating "Tag Editor" beside the edited
// button. Every edit changes a copy of TagWindowState::selectedTemplate and stores it back whole (the
// tag window saves it); most register an undo step on the window's undo manager.
//
// The canvas rebuilds its button views from the template a turn after each change (a queued
// subscription), except while a move drag runs. Pointer gestures, the editor, links, the clipboard
// and drag-to-create keep their state here and are implemented in the BuildModeView*.cpp files by
// concern; the geometry they rely on is pure code in TagWindows/ (ButtonPlacement, EdgeSnapping,
// GroupMovePlacement, CanvasGeometry, LinkGeometry, ButtonEditForm, LayoutEdits). Event monitors are
// application event filters, installed while their editor or gesture lasts. Main thread only.
class BuildModeView : public QWidget, private CanvasPointerHandler {
    Q_OBJECT
public:
    using DragConstraintDirection = CanvasGeometry::DragAxis;
    enum class LinkDragMode { activate, deactivate, exclusive };

    // The button shown in the floating editor. Assigning it marks the previous view unselected and
    // the new one selected, shows, moves or hides the editor, and tells onSelectionMade of a new one.
    class SelectedButtonView {
    public:
        explicit SelectedButtonView(BuildModeView* owner)
            : m_owner(owner) {}
        SelectedButtonView(const SelectedButtonView&) = delete;
        SelectedButtonView& operator=(const SelectedButtonView&) = delete;
        SelectedButtonView& operator=(TagButtonView* view);
        TagButtonView* get() const { return m_view; }
        operator TagButtonView*() const { return m_view; }
        TagButtonView* operator->() const { return m_view; }

    private:
        friend class BuildModeView;
        BuildModeView* m_owner;
        QPointer<TagButtonView> m_view;
    };

    static constexpr double kMinimumDragDistance = 5;

    explicit BuildModeView(std::shared_ptr<TagWindowState> windowState, QWidget* parent = nullptr);
    ~BuildModeView() override;

    // --- What the tag window sets and calls --------------------------------------------------------
    // The window's one undo manager; without it edits still happen but cannot be undone.
    std::weak_ptr<Platform::UndoManager> globalUndoManager;
    void setGlobalUndoManager(std::weak_ptr<Platform::UndoManager> undoManager);
    // The canvas's own drag settings (never read from the template); only snapToGrid changes.
    DragDropConfiguration dragDropConfig = DragDropConfiguration::makeDefault();
    bool showLinkLines = false;
    // Tag mode freezes the layout: dimmed, nothing selected, no edits by pointer or keys.
    bool isLayoutFrozen = false;
    void setLayoutFrozen(bool frozen);
    void updateLayoutFrozenState();
    // Rebuilds the canvas for another template (or empties it for none).
    void updateTemplate(const std::optional<TagWindowTemplate>& tagTemplate);
    QPointF currentScrollOffset() const;
    void applyScrollOffset(QPointF offset);
    // Flips snap-to-grid and, with a template, stores the whole configuration in it.
    void toggleGrid();
    bool isGridEnabled() const { return dragDropConfig.snapToGrid; }
    // Shows or hides the link lines; the choice is saved with the template.
    void toggleLinkVisualization();
    // A new tag or label button at the first free place (no undo, not selected).
    void addNewButton(CustomTagButtonKind kind);
    // Deletes the edited button ("Delete Tag").
    void deleteSelectedButton();
    // Drags a new button in from the toolbar: `event` is the toolbar's mouse event that began it.
    void startButtonDragOperation(QMouseEvent* event, CustomTagButtonKind kind);
    // The Delete key: the selected links, else the selected buttons, else the edited button.
    bool handleDeleteKey();

    // --- Selection, shared with the main window --------------------------------------------------
    TagSelectionManager selectionManager;
    SelectedButtonView selectedButtonView{this};
    QSet<LinkIdentifier> selectedLinks;
    // Buttons became selected (a non-empty selection change, or a button opened in the editor).
    // Installed by the main window's tag-window pane to clear the other panes' selections.
    std::function<void()> onSelectionMade;
    // A press on a link line or the empty canvas dropped the selection. Installed like onSelectionMade.
    std::function<void()> onSelectionCleared;
    bool hasActiveSelections() const;
    // Drops the button selection (another pane gained one).
    void clearAllSelections();
    // Marks the views of `ids` selected and every other view unselected; the edited button keeps its
    // editing look.
    void updateSelectionVisualFeedback(const QSet<QUuid>& ids);
    // Selects buttons just added (pasted, copied by a drag) and highlights them once their views exist.
    void selectNewButtons(const std::vector<QUuid>& ids);

    // --- Edit menu and keys --------------------------------------------------------------------------
    void copySelectedButtons();
    void cutSelectedButtons();
    void pasteButtons();
    void deleteSelectedButtons();
    // Whether an Edit item with this action is enabled: "copyTagSelection", "cutTagSelection",
    // "deleteTagSelection" (and copySelectedButtons, cutSelectedButtons, deleteSelectedButtons) with a
    // selection; "pasteTagSelection" (and pasteButtons) with a clipboard and a template; an item
    // without action never; any other always.
    bool validateMenuItem(const QString& action) const;
    // Runs the Edit command with this action ("copyTagSelection", "copy", …); false for any other.
    bool performEditAction(const QString& action);

    // --- Links -----------------------------------------------------------------------------------
    void createLink(const QUuid& from, const QUuid& to, LinkDragMode mode);
    void deleteSelectedLinks();
    std::optional<LinkIdentifier> hitTestLinkLine(const QPointF& point) const;
    // The "Button Links" menu of a button; the caller owns it.
    QMenu* buildLinkContextMenu(const CustomTagButton& button, QWidget* parent);
    void updateLinkVisualization();
    std::optional<QUuid> rightClickedButtonId() const { return m_rightClickedButtonId; }

    // --- The canvas, for the pane, tests and benchmarks ----------------------------------------------
    QScrollArea* scrollView() const { return m_scrollView; }
    FlippedCanvasView* canvasView() const { return m_canvasView; }
    EditingPanelView* editingPanel() const;
    NativeColorPicker* nativeColorPicker() const { return m_nativeColorPicker; }
    const QHash<QUuid, TagButtonView*>& buttonViews() const { return m_buttonViews; }
    TagButtonView* buttonView(const QUuid& id) const { return m_buttonViews.value(id); }
    const std::vector<CustomTagButton>& clipboardButtons() const { return m_clipboardButtons; }
    std::vector<EdgeGlowView*> edgeGlowFeedback() const;
    DragToCreatePreview* dragToCreatePreview() const { return m_create.preview; }
    bool isDragToCreateActive() const { return m_create.isActive; }
    bool isDragOperationActive() const { return m_drag.isActive; }
    DragConstraintDirection dragConstraintDirection() const { return m_drag.constraintDirection; }
    std::vector<TagButtonView*> dragCopyViews() const;
    bool isMarqueeSelecting() const { return m_gesture.isMarqueeSelecting; }
    bool isTimingInvalidLookOn() const { return m_timingInvalidFlashActive; }
    double viewAlpha() const { return m_viewAlpha; }
    // Rebuilds every button view from the selected template, keeping the edited button.
    void updateButtonLayout();
    void updateCanvasSize();
    // True while the editor shows a single-press tag button whose lead and lag are both 0.
    bool editorIsTimingInvalid() const;
    // Commits the editor's pending values at once (what the 0.2 s timer does after typing).
    void performAutoSave();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class SelectedButtonView;

    // A commit's undo record: the edited button whole, and the shortcuts it took from others.
    struct ButtonEditRecord {
        CustomTagButton button;
        std::vector<std::pair<QUuid, std::optional<QString>>> otherShortcuts;
    };

    // --- Canvas (BuildModeView.cpp)
    void setupView();
    void setupBindings();
    void deliverTemplate();
    void clearAllButtons();
    void retireButtonViews();
    void createButtonViews(const TagWindowTemplate& tagTemplate, double rowPitch);
    void scrollToOrigin();
    std::shared_ptr<Platform::UndoManager> undoManager() const;
    void registerUndo(const QString& actionName, std::function<void()> handler);
    bool editTemplate(const std::function<void(TagWindowTemplate&)>& change);
    void storeTemplate(TagWindowTemplate tagTemplate);
    QSizeF canvasBounds() const;
    QRectF visibleRect() const;
    // The frames placement tests against: each template button's view frame, or its stored frame.
    ButtonObstacles currentObstacles(const std::vector<PlacedButton>& extra = {}) const;
    QSet<QUuid> groupIgnoredIds() const;
    TagButtonView* topmostButtonView(const QPointF& point,
                                     const std::function<bool(TagButtonView*)>& accept = {}) const;
    std::vector<TagButtonView*> viewsInWindowOrder() const;

    // --- Pointer and selection (BuildModeViewPointer.cpp)
    void canvasMouseDown(QMouseEvent* event, int clickCount) override;
    void canvasMouseDragged(QMouseEvent* event) override;
    void canvasMouseMoved(QMouseEvent* event) override;
    void canvasMouseUp(QMouseEvent* event) override;
    void canvasRightMouseDown(QMouseEvent* event) override;
    void canvasPointerLeft() override;
    void mouseDownOnButton(TagButtonView* view, const QPointF& point, Qt::KeyboardModifiers modifiers,
                           int clickCount);
    void mouseDownOnLink(const LinkIdentifier& link, bool command);
    void mouseDownOnEmptyCanvas(bool command);
    void recordDragOrigin(const QPointF& point);
    void setupSelectionManager();
    void setSelectedButtonView(TagButtonView* view);
    void startMarqueeSelection(const QPointF& point);
    void updateMarqueeSelection(const QPointF& point);
    void endMarqueeSelection();
    void updateHover(const QPointF& point);

    // --- Dragging, snapping, group moves and resizing (BuildModeViewDrag.cpp)
    void startAdvancedDragging(TagButtonView* view, const QPointF& at, bool isShiftPressed,
                               bool isCommandPressed);
    void createDragCopyViews();
    void handleAdvancedButtonDrag(TagButtonView* primary, const QPointF& point, bool isShiftPressed,
                                  bool isCommandPressed);
    void updateButtonPosition(TagButtonView* view, const QPointF& origin);
    void finalizeAdvancedMoveOperation(TagButtonView* primary);
    void finalizeAdvancedCopyOperation();
    void finalizeMultiTagGroupMove(TagButtonView* primary, TagWindowTemplate& tagTemplate);
    void restoreDraggedViews();
    void restoreDraggedButtonPositions(const std::vector<std::pair<QUuid, QPointF>>& positions);
    void removeCopiedButtons(const std::vector<QUuid>& buttonIds);
    void clearAdvancedDragState();
    QPointF calculateSimplifiedSnappedPosition(const QRectF& frame, const QUuid& id, const QPointF& reference,
                                               const std::vector<PlacedButton>& extra = {}) const;
    void showSimplifiedEdgeSnappingFeedback(const QRectF& frame, const QUuid& id, const QPointF& reference);
    void showEdgeGlowFeedback(const SnapTarget& target);
    void clearEdgeSnappingFeedback();
    void beginButtonResize(TagButtonView* view, const QPointF& point);
    void updateButtonResize(const QPointF& point, bool keepAspect);
    void finishButtonResize();
    void applyButtonFrame(const QUuid& buttonId, const QRectF& frame);

    // --- Adding, deleting, clipboard and keys (BuildModeViewEdits.cpp)
    void restoreDeletedButtons(const LayoutEdits::Deletion& deletion);
    void removePastedButtons(const std::vector<QUuid>& buttonIds);
    void installUndoKeyMonitorIfNeeded();
    void uninstallUndoKeyMonitor();
    bool handleUndoKey(QObject* watched, QEvent* event);
    bool isDeleteKey(const QKeyEvent* event) const;

    // --- Drag to create (BuildModeViewCreate.cpp)
    void updateDragToCreatePreview(const QPointF& point);
    void finalizeDragToCreate();
    void cleanUpDragToCreate();
    bool handleDragToCreateEvent(QEvent* event);
    void removeCreatedButton(const QUuid& buttonId);

    // --- Links (BuildModeViewLinks.cpp)
    void commitLinkOnlyChange(TagWindowTemplate tagTemplate);
    void toggleLink(const QUuid& target, LinkType type);
    void removeAllLinksOfRightClickedButton();
    void restoreDeletedLinks(const std::vector<LinkIdentifier>& links);
    void redoDeleteLinks(const std::vector<LinkIdentifier>& links);
    void updateLinkFields();
    void fillLinkPopup(bool isOutgoing, const CustomTagButton& button,
                       const std::vector<CustomTagButton>& all);
    void performLinkPopupAction(const LinkPopupAction& action);

    // --- The floating editor (BuildModeViewEditor.cpp)
    void setupEditingPanel();
    void updateEditingPanel();
    QWidget* editorHost();
    void positionFloatingEditor(TagButtonView* view);
    void populateFieldsWithButton(const CustomTagButton& button);
    ButtonEditorFields editorFields() const;
    void textFieldChanged(QWidget* field);
    void commitNow();
    void controlTextDidEndEditing(QWidget* field);
    bool handleFieldCommand(QWidget* field, QKeyEvent* event);
    void restoreButtonState(const ButtonEditRecord& record);
    void behaviorSegmentChanged();
    void kindSegmentChanged();
    void showFillColorPalette();
    void showTextColorPalette();
    void handleColorSelected(const QColor& color, ColorSelectionMode mode);
    void updateColorSwatches();
    void refreshTimingLook();
    void applyTimingInvalidStyle();
    void restoreTimingFieldDefaults();
    void flashInvalidTiming();
    void flashRefusedField(QWidget* field);
    void refreshFieldAlerts();
    void forceFocusStateCleanup();
    void installOutsideClickMonitorIfNeeded();
    void uninstallOutsideClickMonitor();
    bool handleOutsideClick(QObject* watched, QEvent* event);

    std::shared_ptr<TagWindowState> m_windowState;

    QScrollArea* m_scrollView = nullptr;
    FlippedCanvasView* m_canvasView = nullptr;
    // Lives in the window's content (editorHost()), above the panes; goes with this view.
    QPointer<EditingPanelView> m_editingPanel;
    NativeColorPicker* m_nativeColorPicker = nullptr;
    QHash<QUuid, TagButtonView*> m_buttonViews;
    std::vector<QPointer<EdgeGlowView>> m_edgeGlowFeedback;
    double m_viewAlpha = 1.0;

    // The template subscription: deliveries still queued, and the one-shot skip of a link-only change.
    int m_queuedDeliveries = 0;
    bool m_suppressBindingLayoutUpdate = false;
    // A template delivered while a drag ran is shown once the drag ends.
    bool m_deliverySkippedDuringDrag = false;
    bool m_suppressEditorReposition = false;
    bool m_linkRedrawQueued = false;

    struct Gesture {
        QPointF dragStartPosition;
        bool hasDraggedSignificantly = false;
        QPointer<TagButtonView> pendingClickButtonView;
        std::optional<QPointF> marqueeSelectionStart;
        QPointer<MarqueeView> marqueeSelectionRect;
        bool isMarqueeSelecting = false;
        std::optional<LinkDragMode> linkDragMode;
        std::optional<QUuid> linkDragStartButtonId;
    } m_gesture;

    struct Drag {
        QPointer<TagButtonView> draggedButtonView;
        QPointF dragOffset;
        std::vector<QPointer<TagButtonView>> draggedButtonViews;
        std::vector<std::pair<QUuid, QPointF>> originalButtonPositions;
        std::vector<QPointer<TagButtonView>> dragCopyViews;
        bool isCopy = false;
        bool isConstrained = false;
        DragConstraintDirection constraintDirection = DragConstraintDirection::none;
        bool isActive = false;
        QPointF currentCursorPosition;
    } m_drag;

    struct Resize {
        QPointer<TagButtonView> view;
        QRectF originalFrame;
        QPointF startPoint;
    } m_resize;

    struct Create {
        QPointer<DragToCreatePreview> preview;
        bool isActive = false;
        CustomTagButtonKind kind = CustomTagButtonKind::tag;
        std::unique_ptr<ApplicationEventMonitor> monitor;
    } m_create;

    std::optional<QUuid> m_rightClickedButtonId;
    std::optional<LinkGeometry::HitTester> m_linkHitTester;

    // The editor's commit state.
    QTimer* m_autoSaveTimer = nullptr;
    std::optional<CustomTagButton> m_preEditButtonState;
    bool m_timingInvalidFlashActive = false;
    CodableColor m_selectedColor;
    CodableColor m_selectedTextColor;
    bool m_orderEdited = false;
    bool m_leadEdited = false;
    bool m_lagEdited = false;
    QSet<QWidget*> m_flashingFields;
    std::unique_ptr<ApplicationEventMonitor> m_outsideClickMonitor;
    std::unique_ptr<ApplicationEventMonitor> m_undoKeyMonitor;

    std::vector<CustomTagButton> m_clipboardButtons;
};
