#pragma once

#include "App/MainWindowPanes.h"
#include "Stack/ui/StackContainerView.h" // QPointer needs the complete type

#include <QPointer>

#include <memory>

class MainWindowController;
class StackController;
class TagManager;

// The project window's stack pane: one StackContainerView for the window's whole life and, while
// the window has a stack, one StackController over it and the window's StackManager. When the
// window replaces its manager (a stack switch or deletion) the pane drops the old controller first,
// so nothing of the old stack outlives it here, and builds a new one over the same container. The
// window's callbacks are set once on the pane and reach every controller the pane builds. The
// window's layout takes the container; until then this pane deletes it. Main thread only.
class StackControllerPane : public StackPane {
public:
    StackControllerPane(StackContainerView* containerView, TagManager* tagManager);
    ~StackControllerPane() override;

    // The window's default stack maker: the container, and an editor when the window has a stack.
    static std::unique_ptr<StackPane> make(MainWindowController& window);

    StackContainerView* stackContainerView() const;
    // The current editor; null while the window has no stack.
    StackController* controller() const { return m_controller.get(); }

    QWidget* containerView() const override;
    QSet<QUuid> selectedItemIds() const override;
    void clearSelection() override;
    void addNewRow() override;
    bool isTrimDragging() const override;
    QSet<QUuid> selectedRowIds() const override;
    std::optional<QUuid> nowPlayingItemId() const override;
    // Unlike the editor's own neighbour, this one stops at the ends: the window advances playback
    // with it, and a wrap would replay the stack for ever.
    std::optional<QUuid> adjacentClipId(const QUuid& from, bool forward,
                                        const std::optional<QUuid>& withinRow) const override;
    void selectClip(const QUuid& itemId, std::optional<double> seekTo) override;
    void restoreRowSelection(const QUuid& rowId) override;
    void setNowPlaying(const QUuid& itemId) override;
    void showPlayhead(const std::optional<QUuid>& itemId, const QUrl& source, double sourceSeconds) override;
    int exportItemCount() const override;
    void navigateClips(bool forward) override;
    void reloadClips() override;
    bool selectedItemIsStopFrame() const override;
    void showEmptyState() override;
    void restoreContent() override;
    bool isShowingEmptyState() const override;
    void stackManagerReplaced(const std::shared_ptr<StackManager>& manager) override;
    void stackContentChanged() override;
    double virtualTimelineDuration() const override;
    void refreshTimelineMetrics() override;
    void revealEditBar() override;
    double visibleRowWidth() const override;
    void setStackMenu(const QStringList& names, const QString& currentName, bool showsClipNotes) override;
    void setEmptyStateMode(EmptyStateMode mode) override;
    QWidget* stackMenuAnchor() const override;
    void toggleMode() override;
    void performStructuralChange(const std::function<void()>& body) override;
    void applyTrimMutation(const QUuid& itemId, const std::function<void()>& body) override;
    void selectClips(const QSet<QUuid>& itemIds) override;
    void invalidateThumbnail(const QString& filename) override;

    // --- presentation (sessions) ---
    // --- stop frames and title cards at the playhead ---
    // --- row title slides ---
    // --- split, notes and the drawing clipboard ---
    void beginNoteEdit(const QUuid& itemId) override;
    // --- clip deletion, clipboard, moves and copy drags ---
    void selectRow(const QUuid& rowId) override;
    // --- trims ---
    // --- Send to Stack ---
    void showExportProgress() override;
    void updateExportProgress(double fraction) override;
    void hideExportProgress() override;
    std::optional<CodableColor> resolveFrozenTextColor(const VideoTag& tag) const override;
    // --- stack editor: pane wiring still to come ---
    std::optional<StackItem> addTagToStack(const VideoTag& tag) override;
    std::optional<StackItem> addTagToStack(const VideoTag& tag, const QUuid& rowId, qint64 index) override;
    bool isExternalTrackDragActive() const override;
    void beginExternalTrackDrag(const std::vector<VideoTag>& tags, const QPoint& locationInWindow) override;
    void handleExternalTrackDragMove(const QPoint& locationInWindow) override;
    std::optional<DropTarget> currentExternalDropTarget() const override;
    void clearExternalTrackDrag() override;
    void setVirtualTimelineDuration(double seconds) override;

private:
    void buildController(const std::shared_ptr<StackManager>& manager);
    void connectContainerCallbacks();
    void disconnectContainerCallbacks();
    void connectControllerCallbacks();
    void selectionWasMade();
    void setEditBarAndRulerHidden(bool hidden);

    QPointer<StackContainerView> m_containerView;
    QPointer<TagManager> m_tagManager;
    std::unique_ptr<StackController> m_controller;
};
