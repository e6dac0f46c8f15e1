/*
 * Turns row and label edits into changes of the tag, row and stack stores, and turns held-button
 * times into previews on the timeline. An edit usually checks that it can be made, changes the
 * stores, refreshes the views and leaves one undo step. Label toggles on tags rely on the tag
 * store's own undo registration; renames and recolours detach it and register one step that covers
 * the rows and the tags or categories together. A recolour spans several calls:
 * beginTrackRowRecolor saves the colours and opens the picker, and each colour it reports goes
 * through applyTrackRowColor. Panes and stores are fetched from the context on each call and may
 * be null.
 */
#include "App/TimelineCommands/TimelineRowCommands.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/WindowUndo.h"
#include "Controls/ui/NativeColorPicker.h"
#include "Platform/Media/Player.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/TextEquality.h"
#include "Stack/StackManager.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowStore.h"

#include <QColor>
#include <QPointer>

#include <algorithm>

using Platform::MediaTime;

namespace {

// Each call makes a new id and timestamp, so two labels from the same button differ in their own
// id. Code that looks for an existing label must compare labelButtonId.
AssignedTagLabel labelFrom(const CustomTagButton& button) {
    return {QUuid::createUuid(), button.id, button.label, QDateTime::currentDateTimeUtc()};
}

// Detaches the tag store's undo registration for the length of a scope: the window registers the
// step itself.
class DetachedStoreUndo {
public:
    // The provider is copied in the initializer list, before the body clears it; the destructor
    // needs that copy. When scopes nest, the inner one saves and restores an empty provider, and
    // the outer one brings back the real one.
    explicit DetachedStoreUndo(TagManager& store)
        : m_store(store)
        , m_saved(store.undoManagerProvider) {
        m_store.undoManagerProvider.reset();
    }
    // Runs on every way out of the scope, early returns included, so the store never stays
    // detached after the edit.
    ~DetachedStoreUndo() { m_store.undoManagerProvider = m_saved; }
    DetachedStoreUndo(const DetachedStoreUndo&) = delete;
    DetachedStoreUndo& operator=(const DetachedStoreUndo&) = delete;

private:
    TagManager& m_store;
    std::weak_ptr<Platform::UndoManager> m_saved;
};

// Looks for the first metadata prefix anywhere in the notes, not just at their start. Renames use
// this to leave alone tags that merely share a row's title.
bool isButtonMade(const VideoTag& tag) {
    return tag.notes.contains(VideoTag::noteMetadataPrefixes().first());
}

} // namespace

TimelineRowCommands::TimelineRowCommands(MainWindowContext& context)
    : m_context(context) {}

// Defined here, where NativeColorPicker is a complete type: the header only forward-declares it,
// and the unique_ptr member needs the full type to delete it.
TimelineRowCommands::~TimelineRowCommands() = default;

void TimelineRowCommands::refreshTimeline() {
    if (m_context.timelinePane() && m_context.tagStore())
        m_context.timelinePane()->refreshViews();
}

// Maps a time within the loaded file to the whole timeline: with an offset of 120 s, 5 s becomes
// 125 s. Without a positive offset the time is returned as it came, with no round trip through
// seconds.
MediaTime TimelineRowCommands::globalPlayerTime(MediaTime time) const {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (player && player->cumulativeTimeOffset > 0)
        return MediaTime::fromSeconds(time.seconds() + player->cumulativeTimeOffset);
    return time;
}

// --- held-button previews ------------------------------------------------------------------------------

void TimelineRowCommands::handlePreviewTagStarted(const CustomTagButton& button, MediaTime startTime) {
    TimelinePane* timeline = m_context.timelinePane();
    if (!timeline)
        return;
    // The preview's growing end. It falls back to the start time, which gives a box of zero
    // length, when there is no view or no player to ask. While pinned to the live edge, the edge
    // is used instead of the player's position.
    MediaTime current = startTime;
    if (VideoPlayerView* player = m_context.videoPlayerView()) {
        if (player->isLiveMode() && player->isPinnedToLiveEdge)
            current = MediaTime::fromSeconds(player->liveEdgeSeconds());
        else if (player->player())
            current = player->player()->currentTime();
    }
    // Both ends go through the same mapping; shifting only one would stretch the box by the file's
    // offset.
    timeline->startPreview(button, globalPlayerTime(startTime), globalPlayerTime(current));
}

void TimelineRowCommands::handlePreviewTagUpdated(const CustomTagButton& button, MediaTime currentTime) {
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->updatePreview(button, globalPlayerTime(currentTime));
}

void TimelineRowCommands::handlePreviewTagStopped(const CustomTagButton& button) {
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->stopPreview(button);
}

void TimelineRowCommands::handlePreviewLabelChanged(const CustomTagButton& button,
                                                    const QStringList& labels) {
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->updatePreviewLabels(button, labels);
}

// Unlike handlePreviewTagUpdated, this takes no button: one playhead time moves all the running
// previews.
void TimelineRowCommands::updateTrackPreviews(MediaTime currentTime) {
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->updateAllPreviews(globalPlayerTime(currentTime));
}

// --- labels ------------------------------------------------------------------------------------------

void TimelineRowCommands::toggleLabel(const CustomTagButton& button, const VideoTag& tag) {
    TagManager* tagManager = m_context.tagStore();
    if (!tagManager)
        return;
    tagManager->toggleLabel(labelFrom(button), tag.id); // "Toggle Label", registered by the store
    refreshTimeline();
    if (StackPane* stack = m_context.stackPane())
        stack->reloadClips();
}

void TimelineRowCommands::batchToggleLabels(const std::vector<CustomTagButton>& buttons,
                                            const VideoTag& tag) {
    TagManager* tagManager = m_context.tagStore();
    const std::shared_ptr<Platform::UndoManager>& undo = m_context.globalUndoManager();
    // Checked before the group is opened, so no return can leave it open and an empty batch adds
    // no empty step to the undo history.
    if (buttons.empty() || !tagManager || !undo)
        return;
    // The store registers an undo for each toggle; the group folds them into one step, so three
    // buttons are undone together. The name is set before the group closes. Every path from here
    // must reach endUndoGrouping.
    undo->beginUndoGrouping();
    for (const CustomTagButton& button : buttons)
        tagManager->toggleLabel(labelFrom(button), tag.id);
    undo->setActionName(QStringLiteral("Edit Labels"));
    undo->endUndoGrouping();
    refreshTimeline();
    if (StackPane* stack = m_context.stackPane())
        stack->reloadClips();
}

// Applies the batch without registering undo, so that the undo and redo steps can run it too.
// False means nothing was changed and the caller must not register a step.
bool TimelineRowCommands::toggleStackItemLabelsOnce(const QUuid& itemId,
                                                    const std::vector<CustomTagButton>& labelButtons) {
    const std::shared_ptr<StackManager>& stackManager = m_context.currentStackManager();
    if (!stackManager || labelButtons.empty())
        return false;
    const std::optional<StackItem> item = stackManager->item(itemId);
    if (!item)
        return false;
    // The toggles work on a copy that is written back once at the end, so the stack manager sees a
    // single update. A button listed twice is added and then removed again.
    std::vector<AssignedTagLabel> labels = item->appliedLabels;
    for (const CustomTagButton& button : labelButtons) {
        const auto found = std::find_if(labels.begin(), labels.end(), [&](const AssignedTagLabel& label) {
            // Matched by button, not by the label's own id, which is new for each label made.
            return label.labelButtonId == button.id;
        });
        if (found != labels.end())
            labels.erase(found);
        else
            labels.push_back(labelFrom(button));
    }
    stackManager->updateItemLabels(itemId, labels);
    if (StackPane* stack = m_context.stackPane())
        stack->reloadClips();
    return true;
}

void TimelineRowCommands::batchToggleStackItemLabels(const QUuid& itemId,
                                                     const std::vector<CustomTagButton>& labelButtons) {
    if (!toggleStackItemLabelsOnce(itemId, labelButtons))
        return;
    // Each toggle is its own inverse: the undo runs the same batch again, and so does its redo.
    auto again = [itemId, labelButtons](TimelineRowCommands& feature) {
        // Calls the variant that registers nothing; batchToggleStackItemLabels here would register
        // a further step each time the user undoes.
        feature.toggleStackItemLabelsOnce(itemId, labelButtons);
    };
    WindowUndo::registerAlternating<TimelineRowCommands>(m_context.globalUndoManager(), *this,
                                                         QStringLiteral("Edit Labels"), again, again);
}

// --- rename ------------------------------------------------------------------------------------------

bool TimelineRowCommands::applyTrackRowRename(const QString& from, const QString& to) {
    // No tag list means all button-made tags of the row. An empty result still counts as success,
    // for instance for a stored row that has no tags yet.
    return renameTrackRow(from, to, std::nullopt).has_value();
}

// A rename never merges two rows: a label that a stored row or a row's tags already carry is refused, and
// so is a rename the row store refuses; nothing changes then. The button-made tags of the old row take
// the new title, and their "Button: " segment names the new label, so the tags stay on their row.
std::optional<std::vector<QUuid>>
TimelineRowCommands::renameTrackRow(const QString& from, const QString& to,
                                    const std::optional<std::vector<QUuid>>& tagIds) {
    TagManager* tagManager = m_context.tagStore();
    TrackRowStore* trackRowStore = m_context.rowStore();
    if (!tagManager || TextEquality::equal(from, to))
        return std::nullopt;
    bool storedRowExists = false;
    // The scan runs through all rows before anything is written, since a row carrying the new
    // label may come after the one being renamed.
    if (trackRowStore) {
        for (const TrackRow& row : trackRowStore->rows()) {
            if (TextEquality::equal(row.label, to))
                return std::nullopt;
            storedRowExists = storedRowExists || TextEquality::equal(row.label, from);
        }
    }
    std::vector<QUuid> renamed;
    // Only collects ids. Changing tags here would alter the list being walked, and a conflict
    // found later could no longer refuse the rename with nothing changed.
    for (const VideoTag& tag : tagManager->tags()) {
        if (TextEquality::equal(tag.title, to) && isButtonMade(tag))
            return std::nullopt; // the tags of another row
        // A given list limits which tags are renamed, but not the conflict check above, which
        // looks at every tag.
        const bool listed = !tagIds || std::find(tagIds->begin(), tagIds->end(), tag.id) != tagIds->end();
        if (listed && TextEquality::equal(tag.title, from) && isButtonMade(tag))
            renamed.push_back(tag.id);
    }
    // storedRowExists can be true only when there is a row store, so the pointer is not null here.
    // The row goes first because its store may refuse; the tags are then still untouched.
    if (storedRowExists && !trackRowStore->renameRow(from, to))
        return std::nullopt;
    {
        // Without this, each updateTag could register its own undo next to the single step that
        // the caller registers for the whole rename.
        DetachedStoreUndo detached(*tagManager);
        for (const QUuid& id : renamed) {
            // Fetched again by id, as a copy, because the earlier updates may have changed the
            // store's list. A tag that is gone is skipped.
            const std::optional<VideoTag> tag = tagManager->tag(id);
            if (tag)
                tagManager->updateTag(id, to, VideoTag::notesRenamingButton(tag->notes, from, to));
        }
        refreshTimeline();
    }
    return renamed;
}

void TimelineRowCommands::handleRowRenamed(const QString& oldName, const QString& newName) {
    TimelinePane* timeline = m_context.timelinePane();
    if (!timeline)
        return;
    // A refused rename (the label is taken) changes nothing and leaves nothing to undo.
    const std::optional<std::vector<QUuid>> renamed = renameTrackRow(oldName, newName, std::nullopt);
    if (!renamed)
        return;
    // Comes after the stores have accepted the rename, so the timeline never takes on a refused
    // label.
    timeline->applyRowRename(oldName, newName);
    // Undo and redo rename exactly the tags this rename changed.
    const std::vector<QUuid> tagIds = *renamed;
    // Builds either direction from one definition. Renaming "A" to "B" gives an undo that renames
    // "B" to "A" and a redo that renames "A" to "B", both with the same ids. The ids are captured
    // by value because the steps outlive this call.
    const auto rename = [tagIds](const QString& from, const QString& to) {
        return [from, to, tagIds](TimelineRowCommands& feature) {
            feature.renameTrackRow(from, to, tagIds);
            if (TimelinePane* pane = feature.m_context.timelinePane())
                pane->applyRowRename(from, to);
        };
    };
    WindowUndo::registerAlternating<TimelineRowCommands>(m_context.globalUndoManager(), *this,
                                                         QStringLiteral("Rename Row"),
                                                         rename(newName, oldName), rename(oldName, newName));
}

// --- rows added and reordered ------------------------------------------------------------------------

void TimelineRowCommands::handleRowAdded(const QString& label) {
    // Undo removes the row that was added, found by its label: by the time the user undoes, rows may
    // have been reordered or added elsewhere, and the last row may be another one. Redo puts a row of
    // that label back, so a later undo finds it again.
    WindowUndo::registerAlternating<TimelineRowCommands>(
        m_context.globalUndoManager(), *this, QStringLiteral("Add Row"),
        [label](TimelineRowCommands& feature) {
            if (TimelinePane* timeline = feature.m_context.timelinePane())
                timeline->removeRow(label);
        },
        [label](TimelineRowCommands& feature) {
            if (TimelinePane* timeline = feature.m_context.timelinePane())
                timeline->addRow(label);
        });
}

// Only registers the step; the new order is not applied here. Both orders are captured whole, so
// undo and redo set a complete list rather than replaying moves.
void TimelineRowCommands::handleRowOrderChanged(const QStringList& oldOrder, const QStringList& newOrder) {
    const auto order = [](const QStringList& rows) {
        return [rows](TimelineRowCommands& feature) {
            if (TimelinePane* timeline = feature.m_context.timelinePane())
                timeline->setRowOrder(rows);
        };
    };
    WindowUndo::registerAlternating<TimelineRowCommands>(m_context.globalUndoManager(), *this,
                                                         QStringLiteral("Reorder Rows"), order(oldOrder),
                                                         order(newOrder));
}

// --- recolour ----------------------------------------------------------------------------------------

std::vector<TrackRowColors> TimelineRowCommands::currentRowColors(const QStringList& labels) const {
    TagManager* tagManager = m_context.tagStore();
    TrackRowStore* trackRowStore = m_context.rowStore();
    std::vector<TrackRowColors> colors;
    for (const QString& label : labels) {
        // Each label gets an entry, even when neither a row nor a category matches. The empty
        // colours then tell applyRowColors to leave that part alone.
        TrackRowColors entry{label, std::nullopt, std::nullopt, std::nullopt};
        if (trackRowStore) {
            for (const TrackRow& row : trackRowStore->rows()) {
                if (TextEquality::equal(row.label, label)) {
                    entry.fill = row.color;
                    entry.text = row.textColor;
                    break;
                }
            }
        }
        if (tagManager) {
            for (const TagCategory& category : tagManager->categories()) {
                // Categories are matched by exact name, as in syncCategoryColor, while rows go
                // through TextEquality. Keep the two lookups alike, or a colour could be saved for
                // one category and restored to another.
                if (category.name == label) {
                    entry.category = category.color;
                    break;
                }
            }
        }
        colors.push_back(entry);
    }
    return colors;
}

void TimelineRowCommands::beginTrackRowRecolor(const QStringList& labels, QWidget* anchor) {
    if (!m_context.rowStore() || labels.isEmpty())
        return;
    // Taken before the picker can report anything, so these are the colours that undo returns to.
    std::vector<TrackRowColors> saved = currentRowColors(labels);
    const auto firstRow = std::find_if(saved.begin(), saved.end(),
                                       [](const TrackRowColors& entry) { return entry.fill.has_value(); });
    if (firstRow == saved.end())
        return; // no stored row among them
    // With several rows selected, the picker opens on the colour of the first label that has a
    // stored row. It is read before the saved list is moved into the member.
    const QColor initial = firstRow->fill->toColor();
    m_recolorLabels = labels;
    m_recolorSavedColors = std::move(saved);
    // Starts a new operation: its first colour registers a step of its own instead of counting
    // towards the previous recolour.
    m_recolorUndoRegistered = false;
    m_trackRowColorPicker = std::make_unique<NativeColorPicker>();
    QPointer<TimelineRowCommands> weakSelf(this);
    // The picker may report many times, and each report recolours the rows at once. The weak
    // pointer turns a report that arrives after this object is gone into a no-op.
    m_trackRowColorPicker->onColorSelected = [weakSelf](const QColor& color, ColorSelectionMode) {
        if (weakSelf)
            weakSelf->applyTrackRowColor(CodableColor::fromColor(color));
    };
    m_trackRowColorPicker->show(anchor, initial, ColorSelectionMode::fillColor);
}

void TimelineRowCommands::applyTrackRowColor(const CodableColor& fill) {
    if (m_recolorLabels.isEmpty())
        return;
    // However many colours the user tries, the operation is one step back to the colours before it.
    if (!m_recolorUndoRegistered) {
        // Registered on the first colour, not when the picker opens, so closing it without
        // choosing leaves no undo step. The step gets the colours saved at the start, not the
        // current ones.
        m_recolorUndoRegistered = true;
        registerTrackRowRecolorUndo(m_recolorSavedColors);
    }
    // Weighted brightness of the fill, which picks black or white text. Yellow (1, 1, 0) gives
    // 0.886 and black text; pure green gives 0.587, just under the limit, and white text.
    const double luminance = 0.299 * fill.red + 0.587 * fill.green + 0.114 * fill.blue;
    const CodableColor text = luminance > 0.6 ? CodableColor{0, 0, 0, 1} : CodableColor{1, 1, 1, 1};
    TrackRowStore* trackRowStore = m_context.rowStore();
    for (const QString& label : m_recolorLabels) {
        if (trackRowStore)
            trackRowStore->recolorRow(label, fill, text);
        // Keeps the category of the same name in step with the row. This runs even without a row
        // store, and does nothing when no category has that name.
        syncCategoryColor(label, fill);
    }
    refreshTimeline();
}

void TimelineRowCommands::syncCategoryColor(const QString& name, const CodableColor& color) {
    TagManager* tagManager = m_context.tagStore();
    if (!tagManager)
        return;
    for (const TagCategory& category : tagManager->categories()) {
        if (category.name != name)
            continue;
        // An unchanged colour is not written, so the store sees no needless update.
        if (category.color == color)
            return;
        // The loop variable refers to the store's own entry, so the change is made on a copy and
        // handed back through updateCategory. The return right after it matters: the update may
        // change the list this loop is walking.
        TagCategory recoloured = category;
        recoloured.color = color;
        DetachedStoreUndo detached(*tagManager);
        tagManager->updateCategory(recoloured);
        return;
    }
}

void TimelineRowCommands::applyRowColors(const std::vector<TrackRowColors>& colors) {
    TrackRowStore* trackRowStore = m_context.rowStore();
    for (const TrackRowColors& entry : colors) {
        // A row is restored only when both fill and text were saved; a label that had no stored
        // row is passed over.
        if (trackRowStore && entry.fill && entry.text)
            trackRowStore->recolorRow(entry.label, *entry.fill, *entry.text);
        if (entry.category)
            syncCategoryColor(entry.label, *entry.category);
    }
    refreshTimeline();
}

// The step puts back the saved row and category colours and registers its mirror with the colours it
// replaced, so undo and redo alternate.
void TimelineRowCommands::registerTrackRowRecolorUndo(std::vector<TrackRowColors> colors) {
    // Without an undo manager the recolour still takes effect, but cannot be undone.
    const std::shared_ptr<Platform::UndoManager>& undo = m_context.globalUndoManager();
    if (!undo)
        return;
    QPointer<TimelineRowCommands> weakSelf(this);
    undo->registerUndo(this, [weakSelf, colors] {
        if (!weakSelf)
            return;
        QStringList labels;
        for (const TrackRowColors& entry : colors)
            labels << entry.label;
        // Must be read before applyRowColors, which overwrites these colours. After a change from
        // red to blue, the step holds red: undo reads blue, puts red back and registers blue for
        // the redo.
        std::vector<TrackRowColors> current = weakSelf->currentRowColors(labels);
        weakSelf->applyRowColors(colors);
        weakSelf->registerTrackRowRecolorUndo(std::move(current));
    });
    // Set on every registration, the mirrored ones included, so undo and redo carry the same name.
    undo->setActionName(QStringLiteral("Recolor Row"));
}
