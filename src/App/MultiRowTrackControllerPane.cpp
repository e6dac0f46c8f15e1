/*
 * Adapts the multi-row timeline to the pane interface the window works with. It owns the timeline
 * controller and the tag editor: make builds both in a set order and ties them to the window,
 * connectCallbacks passes the timeline's events up to callbacks the window sets, and attachEditor
 * joins timeline and editor in both directions. Commands from the window go down through short
 * forwarding methods to the controller or its track view. Loading a video may finish later, when
 * the player's item is ready and its length is known. Rows for held-button previews are found by
 * label.
 */
#include "App/MultiRowTrackControllerPane.h"

#include "App/Export/TimelineMovieExporter.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "App/TimelineCommands/TimelineRowCommands.h"
#include "App/WindowPlayhead.h"
#include "Document/ProjectDocument.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Player/ui/VideoPlayerView.h"
#include "Tagging/TagManager.h"
#include "Track/TrackEditingController.h"
#include "Track/TrackRowDiscovery.h"
#include "Track/TrackRowStore.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/MultiRowTrackController.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/ProfessionalTrackHeader.h"
#include "Track/ui/ProfessionalTrackToggleRow.h"
#include "Track/ui/TagWindowTrackRow.h"
#include "Utilities/SystemColors.h"

#include <QMenu>
#include <QPointer>

#include <algorithm>

using Platform::MediaTime;
using Platform::Media::PlayerItem;

namespace {

// Gives nothing for a missing player, for a duration that is not numeric and for one of zero or
// less, so a caller can use any result as a real length.
std::optional<MediaTime> playerLengthIfKnown(const VideoPlayerView* player) {
    const std::optional<MediaTime> duration = player ? player->duration() : std::nullopt;
    if (duration && duration->isNumeric() && duration->seconds() > 0) {
        return duration;
    }
    return std::nullopt;
}

} // namespace

MultiRowTrackControllerPane::MultiRowTrackControllerPane(std::unique_ptr<MultiRowTrackController> controller)
    : m_controller(std::move(controller)) {
    // Dereferences the controller and its track view, so the controller passed in must not be null
    // and must already have its view.
    connectCallbacks();
}

MultiRowTrackControllerPane::~MultiRowTrackControllerPane() {
    // Ends the wait for the item's status before the members are destroyed, since the handler
    // works on the controller owned here. If no load ever had to wait, this does nothing.
    QObject::disconnect(m_itemReady);
}

// The order of the steps matters. The editor takes its selection manager from the pane's track
// view, so the pane is made first; connectToWindow sets a provider on the editor, so attachEditor
// has to come before it. The controller, the view and the editor each have their own trackRowStore
// member, and all three must name the window's store.
std::unique_ptr<TimelinePane> MultiRowTrackControllerPane::make(MainWindowController& window) {
    auto controller = std::make_unique<MultiRowTrackController>(window.tagManager.get());
    controller->trackRowStore = window.trackRowStore;
    controller->trackView()->trackRowStore = window.trackRowStore;
    controller->connectToVideoPlayer(window.videoPlayerView());
    controller->initializeEditing(window.videoPlayerView(), window.globalUndoManager());
    auto pane = std::make_unique<MultiRowTrackControllerPane>(std::move(controller));
    pane->attachEditor(std::make_unique<TrackEditingController>(
        window.tagManager.get(), window.tagModePlayer(), pane->m_controller->trackView()->selectionManager(),
        window.globalUndoManager()));
    pane->m_editor->trackRowStore = window.trackRowStore;
    pane->connectToWindow(window);
    return pane;
}

void MultiRowTrackControllerPane::connectToWindow(MainWindowController& window) {
    // Everything here reads the window at call time and does nothing once it is gone.
    QPointer<MainWindowController> weakWindow(&window);
    MultiRowTrackView& view = *m_controller->trackView();
    view.labelButtonsProvider = [weakWindow]() -> std::vector<CustomTagButton> {
        return weakWindow ? weakWindow->currentLabelButtons() : std::vector<CustomTagButton>{};
    };
    // The view reports the tag first and the buttons second; the window's command takes them the
    // other way round.
    view.onTagLabelBatchToggleRequested = [weakWindow](const VideoTag& tag,
                                                       const std::vector<CustomTagButton>& buttons) {
        if (weakWindow)
            weakWindow->rowCommands().batchToggleLabels(buttons, tag);
    };
    view.onRowRecolorRequested = [weakWindow](const QStringList& labels, QWidget* anchor) {
        if (weakWindow)
            weakWindow->rowCommands().beginTrackRowRecolor(labels, anchor);
    };
    // The width is 0 when there is no window or no stack pane, so the view has to allow for that
    // value.
    view.stackRowWidthProvider = [weakWindow]() -> double {
        const StackPane* stack = weakWindow ? weakWindow->stackPane() : nullptr;
        return stack ? stack->visibleRowWidth() : 0;
    };
    // The box menu's commands are the window's, validated as its menus are. Opening the menu on a
    // box gives the timeline the keys and commands, as a click on it does: "Extend End" must reach
    // that tag, not a clip still selected in the stack.
    view.menuCommandRouter.validate = [weakWindow](const QString& command) {
        // If the window is gone the command is reported as disabled, and perform below does
        // nothing.
        if (!weakWindow)
            return false;
        weakWindow->setVideoInputContext(VideoInputContext::track);
        return weakWindow->commands().validate({command}).enabled;
    };
    view.menuCommandRouter.perform = [weakWindow](const QString& command) {
        if (!weakWindow)
            return;
        // Set again here because the input context may have moved to another pane between the
        // opening of the menu and the choice.
        weakWindow->setVideoInputContext(VideoInputContext::track);
        weakWindow->commands().perform({command});
    };
    // On a joined timeline the player's time is global; a tag's edits need it on the tag's own video.
    m_editor->localPlayheadProvider = [weakWindow](const VideoTag& tag) -> std::optional<MediaTime> {
        // A missing local time stays empty instead of becoming zero, since zero would be a real
        // position at the start of the video.
        const std::optional<double> local =
            weakWindow ? WindowPlayhead::localTime(*weakWindow, tag.videoURL) : std::nullopt;
        return local ? std::optional<MediaTime>(MediaTime::fromSeconds(*local, 600)) : std::nullopt;
    };
    // The edit bar's export button writes the selected tags as movies, never into the project's package.
    view.setExportManager(TimelineMovieExporter::make(m_controller->getContainerView(), [weakWindow] {
        // Read when the exporter asks, not when the pane is made, so a project saved later is
        // covered too. Without a file URL there is no package to keep out of, and the list is
        // empty.
        const ProjectDocument* document = weakWindow ? weakWindow->currentDocument() : nullptr;
        return document && document->fileURL() ? QStringList{*document->fileURL()} : QStringList();
    }));
    m_controller->toolbarView()->setExportAvailable(true);
}

// Raw pointers are enough in these handlers: timeline and editor are both owned by this pane, and
// the handlers sit on one or the other. A second call destroys the old editor at the assignment
// and then binds the timeline to the new one. A new editor also needs its trackRowStore and
// localPlayheadProvider, which make and connectToWindow set.
void MultiRowTrackControllerPane::attachEditor(std::unique_ptr<TrackEditingController> editor) {
    m_editor = std::move(editor);
    TrackEditingController* edit = m_editor.get();
    MultiRowTrackController* timeline = m_controller.get();
    // The timeline's keys, its edited tag and its boundary commands go to the editor; the editor's
    // changes come back as a redraw of the timeline.
    timeline->editingShortcutHandler = [edit](const QString& key, Qt::KeyboardModifiers modifiers) {
        return edit->handleKeyboardShortcut(key, modifiers);
    };
    // With this provider set, tagForBoundaryEdit follows the editor's selected tag instead of the
    // selection in the rows.
    timeline->boundaryEditTagProvider = [edit] { return edit->selectedTag(); };
    // Selection travels both ways, to the editor here and back to the timeline through
    // onTagSelectionChanged. A change to either side must not make the two call each other without
    // end.
    timeline->onEditingTagChanged = [edit](const std::optional<VideoTag>& tag) { edit->selectTag(tag); };
    edit->onTagSelectionChanged = [timeline](const std::optional<VideoTag>& tag) {
        timeline->handleEditingSelectionChanged(tag);
    };
    edit->onTagModified = [timeline](const VideoTag&) { timeline->refreshViews(); };
    edit->onTrackRefreshNeeded = [timeline] { timeline->refreshViews(); };
    edit->onEmptyRowsDeleted = [timeline](const QSet<QString>& labels) { timeline->deleteEmptyRows(labels); };
    edit->boundaryFloorProvider = [timeline](const VideoTag& tag) { return timeline->floorBoundary(tag); };
    edit->boundaryDurationProvider = [timeline](const VideoTag& tag) {
        return timeline->boundaryDuration(tag);
    };
}

void MultiRowTrackControllerPane::connectCallbacks() {
    // The window sets the pane's callbacks after making it, so they are read at call time. The
    // controller dies with this pane; its views may outlive both in the window's layout, so what is
    // installed on a view checks that the controller is still there.
    MultiRowTrackController& controller = *m_controller;
    controller.onSeekRequested = [this](MediaTime time) {
        // The window may not have set this callback yet, and calling an empty std::function
        // throws; the other forwards below test for the same reason.
        if (onSeekRequested) {
            onSeekRequested(time);
        }
    };
    controller.onTagSelected = [this](const VideoTag& tag) {
        if (onTagSelected) {
            onTagSelected(tag);
        }
    };
    controller.onTagEditingStarted = [this](const VideoTag& tag) {
        if (onTagEditingStarted) {
            onTagEditingStarted(tag);
        }
    };
    controller.onCloseTrack = [this] {
        if (onCloseTrack) {
            onCloseTrack();
        }
    };
    controller.onTrackReopened = [this] {
        if (onTrackReopened) {
            onTrackReopened();
        }
    };
    // The controller's onSendToStack leaves the pane under another name, onAddToStackRequested.
    controller.onSendToStack = [this] {
        if (onAddToStackRequested) {
            onAddToStackRequested();
        }
    };

    // The QPointer turns null when the controller is destroyed. The pane owns the controller, so a
    // live controller also means the captured `this` still exists.
    QPointer<MultiRowTrackController> alive(m_controller.get());
    MultiRowTrackView& view = *controller.trackView();
    // The controller takes the editing hand-off first; the window hears it after.
    std::function<void(const std::optional<VideoTag>&)> handOff = view.onTagSelectedForEditing;
    // This assignment replaces the handler saved just above, so that one has to be copied first
    // and called from here; without handOff the controller would no longer hear of the tag. An
    // empty tag is passed on to both unchanged.
    view.onTagSelectedForEditing = [this, alive, handOff](const std::optional<VideoTag>& tag) {
        // Tested before the hand-off as well, because the saved handler works on the controller.
        if (!alive) {
            return;
        }
        if (handOff) {
            handOff(tag);
        }
        if (onTagSelectedForEditing) {
            onTagSelectedForEditing(tag);
        }
    };
    view.onScrubGestureActive = [this, alive](bool active) {
        if (alive && onScrubGestureActive) {
            onScrubGestureActive(active);
        }
    };
    view.onDeleteSelectionRequested = [this, alive] {
        if (alive && onDeleteSelectionRequested) {
            onDeleteSelectionRequested();
        }
    };
    view.onRowEditModeStarted = [this, alive] {
        if (alive && onRowEditModeStarted) {
            onRowEditModeStarted();
        }
    };
    view.onRowLabelClicked = [this, alive] {
        if (alive && onRowLabelClicked) {
            onRowLabelClicked();
        }
    };
    view.onRowRenamed = [this, alive](const QString& oldName, const QString& newName) {
        if (alive && onRowRenamed) {
            onRowRenamed(oldName, newName);
        }
    };
    view.onRowAdded = [this, alive](const QString& label) {
        if (alive && onRowAdded) {
            onRowAdded(label);
        }
    };
    view.onRowOrderChanged = [this, alive](const QStringList& oldOrder, const QStringList& newOrder) {
        if (alive && onRowOrderChanged) {
            onRowOrderChanged(oldOrder, newOrder);
        }
    };
    // Null means there is no menu to show: the controller is gone or the window has set no
    // provider. Inside the lambda the name sendToStackMenuProvider is the pane's member, not the
    // view's member of the same name.
    view.sendToStackMenuProvider = [this, alive]() -> std::unique_ptr<QMenu> {
        return alive && sendToStackMenuProvider ? sendToStackMenuProvider() : nullptr;
    };
}

QWidget* MultiRowTrackControllerPane::containerView() const {
    return m_controller->getContainerView();
}

TrackSelectionManager& MultiRowTrackControllerPane::selectionManager() {
    return *m_controller->trackView()->selectionManager();
}

bool MultiRowTrackControllerPane::hasActiveSelections() const {
    return m_controller->hasActiveSelections();
}

bool MultiRowTrackControllerPane::handleKeyboardShortcut(const QString& key,
                                                         Qt::KeyboardModifiers modifiers) {
    return m_controller->handleKeyboardShortcut(key, modifiers);
}

// Once attachEditor has run, the provider answers alone, even when its answer is no tag. The
// selection in the rows is the fallback for a timeline without a provider, and it counts with
// exactly one tag: two selected tags give no result, as they leave no single target for the edit.
std::optional<VideoTag> MultiRowTrackControllerPane::tagForBoundaryEdit() const {
    if (m_controller->boundaryEditTagProvider) {
        return m_controller->boundaryEditTagProvider();
    }
    const std::vector<VideoTag> selected = m_controller->trackView()->selectionManager()->getSelectedTags();
    return selected.size() == 1 ? std::optional<VideoTag>(selected.front()) : std::nullopt;
}

// Asks the selection manager directly, while hasActiveSelections asks the controller, so the two
// are not interchangeable.
bool MultiRowTrackControllerPane::isTagNavigationEngaged() const {
    return m_controller->trackView()->selectionManager()->hasSelection();
}

void MultiRowTrackControllerPane::addNewRow() {
    m_controller->trackView()->addNewRow();
}

// Starts from a plain gray tag button and replaces it if the row store knows the label, so a known
// row comes back with the button built from its stored form. The first stored row with the label
// wins. The store is optional; without one the plain button is used.
void MultiRowTrackControllerPane::addRow(const QString& label) {
    CustomTagButton button =
        CustomTagButton::make(label, std::nullopt, 0, 0, SystemColors::gray(), true, CustomTagButtonKind::tag,
                              LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    if (const TrackRowStore* rows = m_controller->trackRowStore) {
        for (const TrackRow& row : rows->rows()) {
            if (row.label == label) {
                button = TrackRowDiscovery::storedRowButton(row);
                break;
            }
        }
    }
    m_controller->trackView()->addRowIfMissing(button);
}

void MultiRowTrackControllerPane::removeRow(const QString& label) {
    m_controller->trackView()->removeRows({label});
}

void MultiRowTrackControllerPane::applyRowRename(const QString& from, const QString& to) {
    // The window renames the stored row and exactly the tags it chose (and their undo); the view
    // only follows, so an undo never renames tags that took the label later.
    if (from == to) {
        // Renaming a row to its own name would take it out and put it back for nothing.
        return;
    }
    MultiRowTrackView& view = *m_controller->trackView();
    // The map pairs an int key with each removed button. The loop below changes the labels and
    // leaves the keys alone, so restoreRows gets the keys that removeRows gave: renaming "Press"
    // to "High press" turns {2: Press} into {2: High press}.
    std::map<int, CustomTagButton> renamed = view.removeRows({from});
    for (auto& entry : renamed) {
        entry.second.label = to;
    }
    view.restoreRows(renamed);
    m_controller->refreshViews();
}

void MultiRowTrackControllerPane::setRowOrder(const QStringList& order) {
    MultiRowTrackView& view = *m_controller->trackView();
    // Has to be set before reorderExistingRows, which takes no order as an argument.
    view.customRowOrder = order;
    view.reorderExistingRows();
}

bool MultiRowTrackControllerPane::isTrackClosed() const {
    return m_controller->isTrackClosed();
}

void MultiRowTrackControllerPane::setTrackClosed(bool closed) {
    if (closed) {
        m_controller->closeTrack();
    } else {
        m_controller->reopenTrack();
    }
}

void MultiRowTrackControllerPane::scheduleRefresh() {
    m_controller->trackView()->scheduleRefresh();
}

void MultiRowTrackControllerPane::setSourceGroup(const SourceGroup& sourceGroup) {
    // The controller is told that there is no group through nullopt, so an empty group is turned
    // into that instead of being passed on as a group without sources.
    m_controller->setSourceGroup(sourceGroup.isEmpty() ? std::nullopt
                                                       : std::optional<SourceGroup>(sourceGroup));
}

void MultiRowTrackControllerPane::setSourceURLResolver(
    std::function<std::optional<QUrl>(const QString& sourceKey)> resolver) {
    m_controller->trackView()->sourceURLResolver = std::move(resolver);
}

void MultiRowTrackControllerPane::setPlayerReportsGlobalTime(bool global) {
    // Must match what the player reports: on a joined timeline its time is global, otherwise it
    // counts within the video shown.
    m_controller->trackView()->playerReportsGlobalTime = global;
}

void MultiRowTrackControllerPane::setCurrentVideoURL(const QUrl& url) {
    m_controller->updateVideoURL(url);
}

void MultiRowTrackControllerPane::updateCurrentTime(MediaTime time) {
    m_controller->updateCurrentTime(time);
}

void MultiRowTrackControllerPane::forceSynchronization() {
    m_controller->forceSynchronization();
}

bool MultiRowTrackControllerPane::beginNoteEdit(const VideoTag& tag, const QString& caption,
                                                const std::optional<QString>& text,
                                                std::function<void(const QString& text)> onCommit) {
    return m_controller->trackView()->beginNoteEdit(tag, caption, text, std::move(onCommit));
}

void MultiRowTrackControllerPane::applyLabelSearchFilter() {
    m_controller->trackView()->applyLabelSearchFilter();
}

void MultiRowTrackControllerPane::setSuppressTimeUpdates(bool suppress) {
    // This is a plain flag, not a count: one call with false ends the suppression, however many
    // calls with true came before.
    m_controller->suppressTimeUpdates = suppress;
}

// Loads in one step if the player already knows its length, otherwise in two. For a video whose
// item later reports 12 s, the timeline first gets the url with length zero, then, at ReadyToPlay,
// the url it names by that time with 12 s.
void MultiRowTrackControllerPane::loadVideo(const QUrl& url, MediaTime duration) {
    (void)duration; // one source's stored length; the player knows the whole timeline's
    // Drops the wait left by an earlier load. Two calls for the same item before it is ready would
    // otherwise leave two handlers, and both would pass the checks below and load the video.
    QObject::disconnect(m_itemReady);
    VideoPlayerView* player = m_controller->videoPlayer();
    if (const std::optional<MediaTime> length = playerLengthIfKnown(player)) {
        m_controller->loadVideo(url, *length);
        return;
    }
    // The player learns the length when its item is ready; until then the timeline waits.
    m_controller->loadVideo(url, MediaTime::zero());
    // The view, its player and the item can each be missing, so they are tested in that order. The
    // result is a bare pointer, which does not keep the item alive.
    PlayerItem* item = player && player->player() ? player->player()->currentItem().get() : nullptr;
    // Without an item there is no signal to wait for, so this call leaves the timeline at length
    // zero.
    if (!item) {
        return;
    }
    QPointer<MultiRowTrackController> alive(m_controller.get());
    QPointer<VideoPlayerView> weakPlayer(player);
    // The length is the player's while it still plays this item. The file may have moved meanwhile
    // (a first save takes a new project's videos into its package) and the timeline then names the
    // new place: the length is for that. The item is compared, never used.
    m_itemReady = QObject::connect(
        item, &PlayerItem::statusChanged, m_controller.get(),
        [alive, weakPlayer, item](PlayerItem::Status status) {
            // The pointers are tested before they are followed. A different current item means the
            // player has moved on to something else, whose length must not be given to this
            // timeline.
            if (status != PlayerItem::Status::ReadyToPlay || !alive || !alive->currentVideoURL() ||
                !weakPlayer || !weakPlayer->player() || weakPlayer->player()->currentItem().get() != item) {
                return;
            }
            // An item that is ready but has no positive length loads nothing. The connection stays
            // in place, so a later ReadyToPlay from the same item tries again.
            if (const std::optional<MediaTime> length = playerLengthIfKnown(weakPlayer)) {
                alive->loadVideo(*alive->currentVideoURL(), *length);
            }
        });
}

// --- what the window's timeline commands read --------------------------------------------------------

TimelineSources MultiRowTrackControllerPane::timelineSources() const {
    return m_controller->trackView()->timelineSources();
}

QStringList MultiRowTrackControllerPane::rowOrder() const {
    return m_controller->trackView()->canonicalTrackRowOrder();
}

void MultiRowTrackControllerPane::selectTagForEditing(const VideoTag& tag) {
    m_controller->selectTagForEditing(tag);
}

void MultiRowTrackControllerPane::refreshEditableHighlights() {
    m_controller->trackView()->updateSelectionVisualFeedback();
}

void MultiRowTrackControllerPane::refreshViews() {
    m_controller->refreshViews();
}

void MultiRowTrackControllerPane::updateRulerTime(MediaTime time) {
    // Moves the time in the header alone; updateCurrentTime goes through the controller instead.
    m_controller->trackView()->header()->updateCurrentTime(time);
}

// --- held-button previews and pre-population ----------------------------------------------------------

TagWindowTrackRow* MultiRowTrackControllerPane::rowOf(const CustomTagButton& button) const {
    // Rows are matched by label, not by the identity of the button, so a button whose label
    // changes during a preview no longer finds its row. If labels are equal the first row wins.
    // The callers below test for null and skip the row work.
    for (TagWindowTrackRow* row : m_controller->trackView()->rows()) {
        if (row->button().label == button.label) {
            return row;
        }
    }
    return nullptr;
}

void MultiRowTrackControllerPane::startPreview(const CustomTagButton& button, MediaTime start,
                                               MediaTime current) {
    // The held button's row appears at once, even before its first tag.
    m_controller->registerButtonActivation(button);
    // The lookup has to follow registerButtonActivation, which brings up the row; done earlier,
    // the first hold of a new button would find no row to draw in. If there is still none, the
    // preview is left out.
    if (TagWindowTrackRow* row = rowOf(button)) {
        row->startPreviewInstance(start.seconds(), current.seconds());
    }
}

void MultiRowTrackControllerPane::updatePreview(const CustomTagButton& button, MediaTime current) {
    if (TagWindowTrackRow* row = rowOf(button)) {
        row->updatePreviewInstance(current.seconds());
    }
}

void MultiRowTrackControllerPane::updateAllPreviews(MediaTime current) {
    for (TagWindowTrackRow* row : m_controller->trackView()->rows()) {
        // Rows without a running preview are skipped. Unlike updatePreview this needs no button,
        // so one call with the current time serves several held buttons at once.
        if (row->previewSnapshot()) {
            row->updatePreviewInstance(current.seconds());
        }
    }
}

void MultiRowTrackControllerPane::stopPreview(const CustomTagButton& button) {
    if (TagWindowTrackRow* row = rowOf(button)) {
        row->stopPreviewInstance();
    }
    // Runs even when no row was found, so that the label does not stay behind in the view after
    // its row has gone.
    m_controller->trackView()->forgetPreviewButton(button.label);
}

void MultiRowTrackControllerPane::updatePreviewLabels(const CustomTagButton& button,
                                                      const QStringList& labels) {
    // Labels for a button without a row are dropped here, not kept for a later preview, so
    // startPreview has to come first for a new button.
    if (TagWindowTrackRow* row = rowOf(button)) {
        row->updatePreviewLabels(labels);
    }
}

// Gives buttons their rows ahead of use; clearUnusedPrepopulatedRows is the counterpart that takes
// the unused ones away again.
void MultiRowTrackControllerPane::prepopulateRows(const std::vector<CustomTagButton>& buttons) {
    m_controller->prepopulateRows(buttons);
}

void MultiRowTrackControllerPane::clearUnusedPrepopulatedRows() {
    m_controller->clearUnusedPrepopulatedRows();
}
