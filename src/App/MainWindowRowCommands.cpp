// Commands on the timeline's rows and on labels: held-button previews, label toggles on tags and
// stack clips, row rename and row recolour with their undo steps.

#include "App/MainWindowController.h"
#include "Controls/ui/NativeColorPicker.h"
#include "Platform/Media/Player.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/TextEquality.h"
#include "Stack/StackManager.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowStore.h"

#include <QColor>

#include <algorithm>

using Platform::MediaTime;

namespace {

AssignedTagLabel labelFrom(const CustomTagButton& button) {
    // The label gets a fresh id and the current UTC time on every call, so toggling a label off
    // and on again yields a new label. Code that looks for an existing label therefore compares
    // the button id, not the label id.
    return {QUuid::createUuid(), button.id, button.label, QDateTime::currentDateTimeUtc()};
}

// Detaches the tag store's undo registration for the length of a scope: the window registers the
// step itself.
class DetachedStoreUndo {
public:
    // The store holds its undo manager weakly, so resetting that pointer is enough to detach it.
    // The old value is kept for the destructor.
    explicit DetachedStoreUndo(TagManager& store)
        : m_store(store)
        , m_saved(store.undoManagerProvider) {
        m_store.undoManagerProvider.reset();
    }
    // Runs on every way out of the scope, an early return or an exception included, so the store
    // gets its undo manager back.
    ~DetachedStoreUndo() { m_store.undoManagerProvider = m_saved; }
    // A copy would put the undo manager back when it died, while the original scope was still
    // meant to run without it.
    DetachedStoreUndo(const DetachedStoreUndo&) = delete;
    DetachedStoreUndo& operator=(const DetachedStoreUndo&) = delete;

private:
    TagManager& m_store;
    std::weak_ptr<Platform::UndoManager> m_saved;
};

// Tells by the notes alone: the first metadata prefix may stand anywhere in them. A tag without it
// is left out of row renames and does not block one, even if its title matches.
bool isButtonMade(const VideoTag& tag) {
    return tag.notes.contains(VideoTag::noteMetadataPrefixes().first());
}

} // namespace

void MainWindowController::refreshTimeline() {
    if (m_timeline && tagManager)
        m_timeline->refreshViews();
}

// Shifts a time of the loaded player by the seconds that precede it: with an offset of 60, player
// time 12 becomes 72. A zero or negative offset leaves the time unchanged.
MediaTime MainWindowController::globalPlayerTime(MediaTime time) const {
    if (m_playerView && m_playerView->cumulativeTimeOffset > 0)
        return MediaTime::fromSeconds(time.seconds() + m_playerView->cumulativeTimeOffset);
    return time;
}

// --- held-button previews ------------------------------------------------------------------------------

void MainWindowController::handlePreviewTagStarted(const CustomTagButton& button, MediaTime startTime) {
    if (!m_timeline)
        return;
    // Falls back to the start time when no player can be asked, which gives a preview of zero
    // length. Both times stay in player time until the call below converts them, so the offset is
    // added once.
    MediaTime current = startTime;
    if (m_playerView) {
        // Pinned to the live edge, the preview's end comes from the edge provider. A live view
        // that is not pinned uses the player's own clock like a recorded video.
        if (m_playerView->isLiveMode() && m_playerView->isPinnedToLiveEdge)
            current = MediaTime::fromSeconds(m_playerView->liveEdgeProvider());
        else if (m_playerView->player())
            current = m_playerView->player()->currentTime();
    }
    m_timeline->startPreview(button, globalPlayerTime(startTime), globalPlayerTime(current));
}

void MainWindowController::handlePreviewTagUpdated(const CustomTagButton& button, MediaTime currentTime) {
    if (m_timeline)
        m_timeline->updatePreview(button, globalPlayerTime(currentTime));
}

void MainWindowController::handlePreviewTagStopped(const CustomTagButton& button) {
    if (m_timeline)
        m_timeline->stopPreview(button);
}

void MainWindowController::handlePreviewLabelChanged(const CustomTagButton& button,
                                                     const QStringList& labels) {
    if (m_timeline)
        m_timeline->updatePreviewLabels(button, labels);
}

void MainWindowController::updateTrackPreviews(MediaTime currentTime) {
    if (m_timeline)
        m_timeline->updateAllPreviews(globalPlayerTime(currentTime));
}

// --- labels ------------------------------------------------------------------------------------------

void MainWindowController::toggleLabel(const CustomTagButton& button, const VideoTag& tag) {
    if (!tagManager)
        return;
    tagManager->toggleLabel(labelFrom(button), tag.id); // "Toggle Label", registered by the store
    refreshTimeline();
    if (m_stack)
        m_stack->reloadClips();
}

void MainWindowController::batchToggleLabels(const std::vector<CustomTagButton>& buttons,
                                             const VideoTag& tag) {
    // The grouping needs the undo manager, so without one the batch changes nothing, unlike the
    // single toggle above.
    if (buttons.empty() || !tagManager || !m_globalUndoManager)
        return;
    // The store registers a step per toggle; the group folds them into one undo. Nothing between
    // begin and end may return early, or the group would stay open.
    m_globalUndoManager->beginUndoGrouping();
    for (const CustomTagButton& button : buttons)
        tagManager->toggleLabel(labelFrom(button), tag.id);
    m_globalUndoManager->setActionName(QStringLiteral("Edit Labels"));
    m_globalUndoManager->endUndoGrouping();
    refreshTimeline();
    if (m_stack)
        m_stack->reloadClips();
}

bool MainWindowController::toggleStackItemLabelsOnce(const QUuid& itemId,
                                                     const std::vector<CustomTagButton>& labelButtons) {
    if (!stackManager || labelButtons.empty())
        return false;
    const std::optional<StackItem> item = stackManager->item(itemId);
    if (!item)
        return false;
    // The toggles work on a copy that is written back once, so the clip gets a single update
    // however many buttons there are. A button listed twice cancels itself out: the second pass
    // removes what the first added.
    std::vector<AssignedTagLabel> labels = item->appliedLabels;
    for (const CustomTagButton& button : labelButtons) {
        const auto found = std::find_if(labels.begin(), labels.end(), [&](const AssignedTagLabel& label) {
            return label.labelButtonId == button.id;
        });
        if (found != labels.end())
            labels.erase(found);
        else
            labels.push_back(labelFrom(button));
    }
    stackManager->updateItemLabels(itemId, labels);
    if (m_stack)
        m_stack->reloadClips();
    return true;
}

void MainWindowController::batchToggleStackItemLabels(const QUuid& itemId,
                                                      const std::vector<CustomTagButton>& labelButtons) {
    // A missing clip or an empty button list registers no undo step, since nothing changed.
    if (!toggleStackItemLabelsOnce(itemId, labelButtons))
        return;
    // Each toggle is its own inverse: the undo runs the same batch again, and so does its redo.
    auto again = [itemId, labelButtons](MainWindowController& window) {
        window.toggleStackItemLabelsOnce(itemId, labelButtons);
    };
    // The same closure serves both directions. It holds the clip's id rather than the clip, so it
    // toggles whatever labels the clip has when it runs.
    registerPingPongUndo(QStringLiteral("Edit Labels"), again, again);
}

// --- rename ------------------------------------------------------------------------------------------

bool MainWindowController::applyTrackRowRename(const QString& from, const QString& to) {
    // Without an id list all button-made tags of the row are renamed. An empty result still counts
    // as success: a stored row may have no tags.
    return renameTrackRow(from, to, std::nullopt).has_value();
}

// A rename never merges two rows: a label that a stored row or a row's tags already carry is refused, and
// so is a rename the row store refuses; nothing changes then. The button-made tags of the old row take
// the new title, and their "Button: " segment names the new label, so the tags stay on their row.
std::optional<std::vector<QUuid>>
MainWindowController::renameTrackRow(const QString& from, const QString& to,
                                     const std::optional<std::vector<QUuid>>& tagIds) {
    if (!tagManager || TextEquality::equal(from, to))
        return std::nullopt;
    // A row may exist through its tags alone. The store is then not asked to rename, as its
    // refusal would stop the tags from being renamed.
    bool storedRowExists = false;
    if (trackRowStore) {
        for (const TrackRow& row : trackRowStore->rows()) {
            if (TextEquality::equal(row.label, to))
                return std::nullopt;
            storedRowExists = storedRowExists || TextEquality::equal(row.label, from);
        }
    }
    // Ids are collected first and the tags changed later, so a refusal found halfway through the
    // loop leaves all of them untouched.
    std::vector<QUuid> renamed;
    for (const VideoTag& tag : tagManager->tags()) {
        // Tested before the id filter, so a tag that already carries the new title blocks the
        // rename even if the caller did not list it.
        if (TextEquality::equal(tag.title, to) && isButtonMade(tag))
            return std::nullopt; // the tags of another row
        // No list means all tags qualify; an empty list means none do.
        const bool listed = !tagIds || std::find(tagIds->begin(), tagIds->end(), tag.id) != tagIds->end();
        if (listed && TextEquality::equal(tag.title, from) && isButtonMade(tag))
            renamed.push_back(tag.id);
    }
    // Comes after the checks and before the tag updates, because this is the last step that can
    // still refuse.
    if (storedRowExists && !trackRowStore->renameRow(from, to))
        return std::nullopt;
    {
        DetachedStoreUndo detached(*tagManager);
        for (const QUuid& id : renamed) {
            // Reads the tag again by id so that its current notes are rewritten; one that is gone
            // by now is skipped.
            const std::optional<VideoTag> tag = tagManager->tag(id);
            if (tag)
                tagManager->updateTag(id, to, VideoTag::notesRenamingButton(tag->notes, from, to));
        }
        refreshTimeline();
    }
    // Passing these ids to the reverse rename limits it to the tags changed here.
    return renamed;
}

// --- recolour ----------------------------------------------------------------------------------------

std::vector<TrackRowColors> MainWindowController::currentRowColors(const QStringList& labels) const {
    std::vector<TrackRowColors> colors;
    for (const QString& label : labels) {
        // An empty field means there was no such row or category, and applyRowColors leaves that
        // part alone.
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
                // Categories are matched by exact name, while rows above go through TextEquality.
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

void MainWindowController::beginTrackRowRecolor(const QStringList& labels, QWidget* anchor) {
    if (!trackRowStore || labels.isEmpty())
        return;
    // Taken before the picker opens, so these are the colours undo returns to.
    std::vector<TrackRowColors> saved = currentRowColors(labels);
    // The picker starts from the first label that has a stored row; labels without one are still
    // kept in the list.
    const auto firstRow = std::find_if(saved.begin(), saved.end(),
                                       [](const TrackRowColors& entry) { return entry.fill.has_value(); });
    if (firstRow == saved.end())
        return; // no stored row among them
    const QColor initial = firstRow->fill->toColor();
    // The colour callback reads these members, so they are set before the picker is shown.
    // Clearing the flag gives this recolour an undo step of its own.
    m_recolorLabels = labels;
    m_recolorSavedColors = std::move(saved);
    m_recolorUndoRegistered = false;
    m_trackRowColorPicker = std::make_unique<NativeColorPicker>();
    QPointer<MainWindowController> weakSelf(this);
    m_trackRowColorPicker->onColorSelected = [weakSelf](const QColor& color, ColorSelectionMode) {
        if (weakSelf)
            weakSelf->applyTrackRowColor(CodableColor::fromColor(color));
    };
    m_trackRowColorPicker->show(anchor, initial, ColorSelectionMode::fillColor);
}

void MainWindowController::applyTrackRowColor(const CodableColor& fill) {
    if (m_recolorLabels.isEmpty())
        return;
    // However many colours the user tries, the operation is one step back to the colours before it.
    if (!m_recolorUndoRegistered) {
        m_recolorUndoRegistered = true;
        registerTrackRowRecolorUndo(m_recolorSavedColors);
    }
    // Weighs the fill's brightness to pick readable text: yellow (1, 1, 0) gives 0.886 and black
    // text, red (1, 0, 0) gives 0.299 and white.
    const double luminance = 0.299 * fill.red + 0.587 * fill.green + 0.114 * fill.blue;
    const CodableColor text = luminance > 0.6 ? CodableColor{0, 0, 0, 1} : CodableColor{1, 1, 1, 1};
    for (const QString& label : m_recolorLabels) {
        if (trackRowStore)
            trackRowStore->recolorRow(label, fill, text);
        syncCategoryColor(label, fill);
    }
    refreshTimeline();
}

void MainWindowController::syncCategoryColor(const QString& name, const CodableColor& color) {
    if (!tagManager)
        return;
    for (const TagCategory& category : tagManager->categories()) {
        if (category.name != name)
            continue;
        // An unchanged colour is not written, which spares the store an update.
        if (category.color == color)
            return;
        TagCategory recoloured = category;
        recoloured.color = color;
        DetachedStoreUndo detached(*tagManager);
        tagManager->updateCategory(recoloured);
        // Leaves the loop straight after the update, so it does not go on walking a list that was
        // just changed.
        return;
    }
}

void MainWindowController::applyRowColors(const std::vector<TrackRowColors>& colors) {
    for (const TrackRowColors& entry : colors) {
        // The saved text colour is restored as it was, not derived again from the fill.
        if (trackRowStore && entry.fill && entry.text)
            trackRowStore->recolorRow(entry.label, *entry.fill, *entry.text);
        if (entry.category)
            syncCategoryColor(entry.label, *entry.category);
    }
    refreshTimeline();
}

// The step puts back the saved row and category colours and registers its mirror with the colours it
// replaced, so undo and redo alternate.
void MainWindowController::registerTrackRowRecolorUndo(std::vector<TrackRowColors> colors) {
    if (!m_globalUndoManager)
        return;
    QPointer<MainWindowController> weakSelf(this);
    m_globalUndoManager->registerUndo(this, [weakSelf, colors] {
        if (!weakSelf)
            return;
        QStringList labels;
        for (const TrackRowColors& entry : colors)
            labels << entry.label;
        // Must be read before the colours are applied, or the mirror step would hold the colours
        // just restored and redo would change nothing.
        std::vector<TrackRowColors> current = weakSelf->currentRowColors(labels);
        weakSelf->applyRowColors(colors);
        weakSelf->registerTrackRowRecolorUndo(std::move(current));
    });
    m_globalUndoManager->setActionName(QStringLiteral("Recolor Row"));
}
