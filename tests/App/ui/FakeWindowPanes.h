/*
 * Replaces the panes of the main window with objects that hold plain state, so that the window's
 * wiring can be tested from both sides. A test reads what the window asked for from public
 * counters and last values, and plays the user by setting the fields the getters return or by
 * firing the callbacks of the pane interfaces. Where a fake reports back by itself, it does so
 * inside the same call and after its own state has changed. Each pane creates a bare widget as its
 * view and deletes it at the end only if no parent took it.
 */
#pragma once

#include "App/MainWindowPanes.h"
#include "Stack/StackManager.h"
#include "TagWindows/TagWindowState.h"
#include "Track/TrackSelectionManager.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// A widget with a parent belongs to that parent and is left alone. The panes pass a QPointer,
// which turns null once the window has destroyed the view, so the null check covers a pane that
// outlives its window.
inline void deleteUnplaced(QWidget* widget) {
    if (widget && !widget->parent())
        delete widget;
}

// Panes that record what the window asks of them, standing in for the timeline, stack and tag
// window in the window's wiring tests.

class FakeTimelinePane : public TimelinePane {
public:
    explicit FakeTimelinePane(TagManager* tags)
        : selection(tags) {}
    ~FakeTimelinePane() override { deleteUnplaced(view); }

    QWidget* containerView() const override { return view; }
    TrackSelectionManager& selectionManager() override { return selection; }
    // Answered by a real TrackSelectionManager and not by a flag, so a test makes a selection
    // through `selection`.
    bool hasActiveSelections() const override { return selection.hasSelection(); }
    bool handleKeyboardShortcut(const QString& key, Qt::KeyboardModifiers modifiers) override {
        // Control is the one modifier kept: key "s" with Control and Shift is noted as "ctrl+s",
        // the same as without Shift. Returning true tells the window that the key was handled.
        shortcuts << (modifiers & Qt::ControlModifier ? QStringLiteral("ctrl+") + key : key);
        return true;
    }
    std::optional<VideoTag> tagForBoundaryEdit() const override { return boundaryTag; }
    bool isTagNavigationEngaged() const override { return navigationEngaged; }

    // Like the view: a new row is named after the row count and reported.
    void addNewRow() override {
        // The number follows the row count and not the labels: after "Cam A" and "Cam B" comes
        // "Row 3".
        const QString label = QStringLiteral("Row %1").arg(rows.size() + 1);
        rows << label;
        if (onRowAdded)
            onRowAdded(label);
    }
    // Does not fire onRowAdded, unlike addNewRow: the caller chose the label and hears nothing
    // back.
    void addRow(const QString& label) override { rows << label; }
    void removeRow(const QString& label) override { rows.removeOne(label); }
    void applyRowRename(const QString& from, const QString& to) override {
        // An unknown label changes nothing; a known one is replaced in place, so a rename keeps
        // the row order.
        const qsizetype index = rows.indexOf(from);
        if (index >= 0)
            rows[index] = to;
    }
    void setRowOrder(const QStringList& order) override { rows = order; }
    bool isTrackClosed() const override { return closed; }
    void setTrackClosed(bool value) override { closed = value; }
    void scheduleRefresh() override { ++scheduledRefreshes; }

    TimelineSources timelineSources() const override { return sources; }
    QStringList rowOrder() const override { return rows; }
    // Like the timeline controller: the editing controller takes the tag and the window hears of it.
    void selectTagForEditing(const VideoTag& tag) override {
        // Set before the callback, so that whatever the window does in response already finds the
        // tag here.
        editingTag = tag;
        if (onTagEditingStarted)
            onTagEditingStarted(tag);
    }
    void refreshEditableHighlights() override { ++highlightRefreshes; }
    void refreshViews() override { ++refreshes; }
    void startPreview(const CustomTagButton& button, Platform::MediaTime start,
                      Platform::MediaTime current) override {
        // Times are written as plain seconds: a button "Goal" started at 1.5 s with the current
        // time at 3 s gives "start Goal 1.5 3".
        previews
            << QStringLiteral("start %1 %2 %3").arg(button.label).arg(start.seconds()).arg(current.seconds());
    }
    void updateAllPreviews(Platform::MediaTime current) override { lastPreviewTick = current; }

    // The footage the window hands the timeline.
    void loadVideo(const QUrl& url, Platform::MediaTime duration) override {
        // Appended and not overwritten, so a test can see a repeated load and the order of
        // several.
        loads.push_back({url, duration});
    }
    void setSourceGroup(const SourceGroup& group) override { sourceGroup = group; }
    void setSourceURLResolver(std::function<std::optional<QUrl>(const QString&)> resolver) override {
        sourceResolver = std::move(resolver);
    }
    void setPlayerReportsGlobalTime(bool global) override { playerReportsGlobalTime = global; }
    void setCurrentVideoURL(const QUrl& url) override { currentVideoURL = url; }
    void updateCurrentTime(Platform::MediaTime time) override { playheadTime = time; }
    void updateRulerTime(Platform::MediaTime time) override { rulerTime = time; }
    void forceSynchronization() override { ++synchronizations; }
    // The note editor: what it was opened with; the test commits through noteCommit.
    bool beginNoteEdit(const VideoTag& tag, const QString& caption, const std::optional<QString>& text,
                       std::function<void(const QString& text)> onCommit) override {
        // A second call replaces the editor and its commit callback without committing the first.
        // The text stays optional, so a tag without a note differs from one with an empty note.
        noteEditor = NoteEditor{tag.id, caption, text};
        noteCommit = std::move(onCommit);
        return true;
    }
    void applyLabelSearchFilter() override { ++labelSearchFilters; }
    void setSuppressTimeUpdates(bool suppress) override { suppressesTimeUpdates = suppress; }

    // Built together with the pane, and a QWidget needs a QApplication, so the application object
    // must exist before a pane is constructed.
    QPointer<QWidget> view = new QWidget; // the window's layout takes it
    TrackSelectionManager selection;
    QStringList rows;
    QStringList shortcuts;
    TimelineSources sources;
    std::optional<VideoTag> editingTag;
    int highlightRefreshes = 0;
    int refreshes = 0;
    QStringList previews;
    std::optional<Platform::MediaTime> lastPreviewTick;
    std::optional<VideoTag> boundaryTag;
    bool navigationEngaged = false;
    bool closed = false;
    int scheduledRefreshes = 0;
    std::vector<std::pair<QUrl, Platform::MediaTime>> loads;
    std::optional<SourceGroup> sourceGroup;
    std::function<std::optional<QUrl>(const QString&)> sourceResolver;
    bool playerReportsGlobalTime = false;
    std::optional<QUrl> currentVideoURL;
    // Optional, so that a time never sent can be told from a time of zero.
    std::optional<Platform::MediaTime> playheadTime;
    std::optional<Platform::MediaTime> rulerTime;
    int synchronizations = 0;
    struct NoteEditor {
        QUuid tagId;
        QString caption;
        std::optional<QString> text;
    };
    std::optional<NoteEditor> noteEditor;
    std::function<void(const QString& text)> noteCommit;
    int labelSearchFilters = 0;
    bool suppressesTimeUpdates = false;
};

class FakeStackPane : public StackPane {
public:
    ~FakeStackPane() override { deleteUnplaced(view); }
    QWidget* containerView() const override { return view; }
    QSet<QUuid> selectedItemIds() const override { return selected; }
    // Like the stack editor: clearing a selection reports it.
    void clearSelection() override {
        ++clearCount;
        // Remembered before the set is emptied, because the callback goes out only when something
        // was selected. A handler that calls clearSelection again finds the set empty and gets no
        // second callback, though clearCount still rises.
        const bool hadSelection = !selected.isEmpty();
        selected.clear();
        if (hadSelection && onSelectionCleared)
            onSelectionCleared();
    }
    void addNewRow() override { ++rowsAdded; }
    bool isTrimDragging() const override { return trimDragging; }
    QSet<QUuid> selectedRowIds() const override { return rowIds; }
    std::optional<QUuid> nowPlayingItemId() const override { return nowPlaying; }
    // Neighbours along `order` (one row's clips, or the whole stack's).
    std::optional<QUuid> adjacentClipId(const QUuid& from, bool forward,
                                        const std::optional<QUuid>& withinRow) const override {
        // Only noted, through a mutable field as the method is const. It does not filter `order`,
        // so a test that wants one row's neighbours puts just that row's clips there.
        askedWithinRow = withinRow;
        const qsizetype index = order.indexOf(from);
        const qsizetype next = index + (forward ? 1 : -1);
        // An unknown clip has index -1, and one step forward from there would be 0, the first
        // clip, so the index is checked as well as the step. With three clips, forward from 2
        // gives 3 and back from 0 gives -1: no neighbour.
        if (index < 0 || next < 0 || next >= order.size())
            return std::nullopt;
        return order[next];
    }
    void selectClip(const QUuid& itemId, std::optional<double> seekTo) override {
        // Silent: a selection made by the window fires no callback, while selectClip() without
        // arguments plays the user and does. A call without a seek also clears the seek noted
        // earlier.
        selected = {itemId};
        rowIds.clear(); // selecting a clip drops the row selection
        selectedWithSeek = seekTo;
    }
    // Leaves the selected clips as they are, whereas selectRow clears them.
    void restoreRowSelection(const QUuid& rowId) override { rowIds = {rowId}; }
    void setNowPlaying(const QUuid& itemId) override { nowPlaying = itemId; }
    int exportItemCount() const override { return exportItems; }
    void showEmptyState() override { emptyState = true; }
    void restoreContent() override {
        emptyState = false;
        // The same counter as in reloadClips, so `reloads` counts both.
        ++reloads;
    }
    bool isShowingEmptyState() const override { return emptyState; }
    void stackManagerReplaced(const std::shared_ptr<StackManager>& replacement) override {
        // Bare pointers, meant for comparing addresses and order. The pane keeps only the latest
        // manager alive, through `manager`, so earlier entries may point to destroyed ones.
        installedManagers.push_back(replacement.get());
        manager = replacement;
    }
    void stackContentChanged() override { ++contentChanges; }
    void refreshStackMenu() override { ++menuRefreshes; }
    void setStackMenu(const QStringList& names, const QString& currentName, bool showsClipNotes) override {
        // Shares its counter with refreshStackMenu; a test that needs the menu's content reads the
        // three fields below.
        ++menuRefreshes;
        menuNames = names;
        menuCurrent = currentName;
        menuShowsClipNotes = showsClipNotes;
    }
    void setEmptyStateMode(EmptyStateMode mode) override { emptyStateMode = mode; }
    void revealEditBar() override { editBarRevealed = true; }
    // Like the stack editor: a tag's clip goes to the end of the row named after its title.
    std::optional<StackItem> addTagToStack(const VideoTag& tag) override {
        // A tag without a duration has no end to cut at, so no clip is made. Otherwise the end is
        // start plus length: a tag at 12 lasting 5 covers 12 to 17.
        if (!manager || !tag.duration)
            return std::nullopt;
        return manager->addClipFromTag(tag.id, tag.videoURL, tag.timestamp, tag.timestamp + *tag.duration,
                                       tag.title, tag.categoryId, std::nullopt, tag.appliedLabels,
                                       std::nullopt);
    }
    // Like the stack editor: the clip at the slot, the first one spanning 15 % of a fresh stack.
    std::optional<StackItem> addTagToStack(const VideoTag& tag, const QUuid& rowId, qint64 index) override {
        // Stricter than the overload without a slot: a length of zero or less is refused too, as
        // the virtual duration is worked out from it and 0 there means not set yet.
        if (!manager || !tag.duration || *tag.duration <= 0)
            return std::nullopt;
        // Only a stack without a length gets one: a first clip of 3 s gives 3 / 0.15 = 20 s, and
        // later clips leave that as it is.
        if (virtualDuration == 0)
            virtualDuration = *tag.duration / 0.15;
        const double end = tag.timestamp + *tag.duration;
        StackItem item = StackItem::make(
            StackItemContent::clip({tag.id, tag.videoURL, tag.timestamp, end, tag.timestamp, end}));
        item.appliedLabels = tag.appliedLabels;
        item.labelsDetached = true;
        manager->insertItem(item, rowId, index);
        // Looking the item up by its id shows whether the insert took effect; if it did not, the
        // caller gets nullopt and not an item the stack lacks.
        if (!manager->item(item.id))
            return std::nullopt;
        return item;
    }
    // The stored location is itself the mark of a running drag: begin and move set it, clear
    // resets it.
    bool isExternalTrackDragActive() const override { return externalDrag.has_value(); }
    void beginExternalTrackDrag(const std::vector<VideoTag>& tags, const QPoint& location) override {
        externalDrag = location;
        draggedTags = tags;
    }
    void handleExternalTrackDragMove(const QPoint& location) override { externalDrag = location; }
    std::optional<DropTarget> currentExternalDropTarget() const override { return dropTarget; }
    void clearExternalTrackDrag() override {
        // Ends the drag but keeps draggedTags and dropTarget, so a test can still read the tags
        // after the drop and must reset the target itself.
        externalDrag.reset();
        ++dragClears;
    }
    double virtualTimelineDuration() const override { return virtualDuration; }
    void setVirtualTimelineDuration(double seconds) override { virtualDuration = seconds; }

    void navigateClips(bool forward) override { commands << (forward ? "next clip" : "previous clip"); }
    void reloadClips() override { ++reloads; }
    void selectClips(const QSet<QUuid>& itemIds) override { selected = itemIds; }

    // --- presentation (sessions) ---
    // --- stop frames and title cards at the playhead ---
    // --- row title slides ---
    // --- split, notes and the drawing clipboard ---
    void beginNoteEdit(const QUuid& itemId) override { noteEditedItem = itemId; }
    std::optional<QUuid> noteEditedItem;
    // --- clip deletion, clipboard, moves and copy drags ---
    void selectRow(const QUuid& rowId) override {
        // Selecting a row drops the clip selection without onSelectionCleared. rowsSelected keeps
        // the whole history, repeats included, while rowIds holds just the latest row.
        selected.clear();
        rowIds = {rowId};
        rowsSelected.push_back(rowId);
    }
    void performStructuralChange(const std::function<void()>& body) override {
        // Counted before the body runs, and once more for a call nested in it. The body runs at
        // once, so its changes are in place on return; it must hold a function, since calling an
        // empty std::function throws.
        ++structuralChanges;
        body();
    }
    std::vector<QUuid> rowsSelected;
    int structuralChanges = 0;
    // --- trims ---
    // Like the stack editor: the item's trim runs inside, and is counted.
    void applyTrimMutation(const QUuid& itemId, const std::function<void()>& body) override {
        trimMutations.push_back(itemId);
        body();
    }
    std::vector<QUuid> trimMutations;
    // --- Send to Stack ---
    // Like the edit bar: a fraction shows only while the progress is shown.
    void showExportProgress() override {
        progressShown = true;
        // Forgets the fraction of an earlier export, so a new one starts with none.
        progressFraction.reset();
    }
    void updateExportProgress(double fraction) override {
        // A fraction that arrives before the progress is shown or after it is hidden is dropped.
        // Hiding keeps the last one, so a test can read how far the export came.
        if (progressShown)
            progressFraction = fraction;
    }
    void hideExportProgress() override {
        progressShown = false;
        ++progressHides;
    }
    bool progressShown = false;
    std::optional<double> progressFraction;
    int progressHides = 0;

    // The user picks a clip.
    void selectClip() {
        // A fresh id that matches no item in `order` or in the manager: enough to have something
        // selected, but not for a test that looks the clip up.
        selected = {QUuid::createUuid()};
        if (onSelectionMade)
            onSelectionMade();
    }

    QPointer<QWidget> view = new QWidget; // the window's layout takes it
    QSet<QUuid> selected;
    QSet<QUuid> rowIds;
    std::optional<QUuid> nowPlaying;
    QList<QUuid> order;
    mutable std::optional<QUuid> askedWithinRow;
    std::optional<double> selectedWithSeek;
    bool trimDragging = false;
    int clearCount = 0;
    int rowsAdded = 0;
    int exportItems = 0;
    int reloads = 0;
    bool emptyState = false;
    std::vector<const StackManager*> installedManagers;
    int contentChanges = 0;
    int menuRefreshes = 0;
    QStringList menuNames;
    QString menuCurrent;
    bool menuShowsClipNotes = false;
    // Unset until the window chooses a mode, so a test can tell that it never did.
    std::optional<EmptyStateMode> emptyStateMode;
    bool editBarRevealed = false;
    std::shared_ptr<StackManager> manager; // the editor's, once the window built it
    std::optional<QPoint> externalDrag;
    std::vector<VideoTag> draggedTags;
    std::optional<DropTarget> dropTarget;
    int dragClears = 0;
    double virtualDuration = 0;
    QStringList commands;
};

class FakeTagWindowPane : public TagWindowPane {
public:
    ~FakeTagWindowPane() override { deleteUnplaced(widget); }
    QWidget* view() const override { return widget; }
    TagWindowState& windowState() override { return state; }
    void clearBuildModeSelection() override { buildSelection = false; }
    void closeTemplate() override {
        // With acceptsClose false the template stays selected, as when a close is refused. Nothing
        // is returned, so the caller learns the outcome from the state.
        if (acceptsClose)
            state.setSelectedTemplate(std::nullopt);
    }
    void restoreTemplate(const TagWindowTemplate& restored, std::optional<TagWindowMode> mode) override {
        state.setSelectedTemplate(restored);
        // Set after the template, so that the mode passed in is the one that stands, an unset one
        // included.
        state.setCurrentMode(mode);
    }

    QPointer<QWidget> widget = new QWidget; // the window's layout takes it
    TagWindowState state;
    // A test sets this to true first; otherwise clearBuildModeSelection leaves nothing to see.
    bool buildSelection = false;
    bool acceptsClose = true;
};
