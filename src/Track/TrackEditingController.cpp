/*
 * Turns key presses into edits of one tag. m_selectedTag holds a copy of that tag; an action
 * computes new times from the copy, gets its limits from startFloor and endBound, and hands both
 * to the tag manager. refreshSelectedTag then reads the stored result back, so that the next key
 * press builds on it. Deleting also considers the rows and tags held by the selection manager, and
 * registers its undo step before anything is removed.
 */
#include "Track/TrackEditingController.h"

#include "Platform/UndoManager.h"
#include "Shared/TextEquality.h"
#include "TagWindows/TagModePlayer.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowStore.h"
#include "Track/TrackSelectionManager.h"

#include <algorithm>

using Platform::MediaTime;

namespace {

// The trims below keep at least this much between the start and end of a stretch, except where the
// start floor demands a later start.
const MediaTime kMinimumSpan = MediaTime::fromSeconds(VideoTag::kMinimumSpanSeconds);

MediaTime toMediaTime(double seconds) {
    return MediaTime::fromSeconds(seconds);
}

QString pluralRows(qsizetype count) {
    return QStringLiteral("Delete %1 Row%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

// The player and the undo manager are held weakly and locked at each use, so either may go away
// first. The two plain pointers may be null and are tested before use.
TrackEditingController::TrackEditingController(TagManager* tagManager,
                                               std::weak_ptr<TagModePlayer> videoPlayer,
                                               TrackSelectionManager* selectionManager,
                                               std::weak_ptr<Platform::UndoManager> undoManager)
    : m_tagManager(tagManager)
    , m_videoPlayer(std::move(videoPlayer))
    , m_selectionManager(selectionManager)
    , m_undoManager(std::move(undoManager)) {}

TrackEditingController::~TrackEditingController() {
    // The delete steps target this controller; none may run once it is gone.
    if (auto undo = m_undoManager.lock())
        undo->removeAllActions(this);
}

// Listeners are told even when the same tag is selected again; an empty tag means nothing is being
// edited.
void TrackEditingController::selectTag(const std::optional<VideoTag>& tag) {
    m_selectedTag = tag;
    if (onTagSelectionChanged)
        onTagSelectionChanged(tag);
}

// The result tells whether the key was used up. Names are compared in lower case, and each arrow
// is known by two names, such as "left" and "arrowleft".
bool TrackEditingController::handleKeyboardShortcut(const QString& key, Qt::KeyboardModifiers modifiers) {
    const QString name = key.toLower();
    // Deleting comes before the check for an edited tag, because selected rows or tags can be
    // deleted without one.
    if (name == QLatin1String("delete") || name == QLatin1String("backspace"))
        return deleteSelectedTag();
    if (!m_selectedTag)
        return false;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool option = modifiers.testFlag(Qt::AltModifier);
    // Qt reports the Command key as ControlModifier on macOS by default.
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    if (name == QLatin1String("left") || name == QLatin1String("arrowleft")) {
        if (shift)
            return trimStartByFrame(true);
        return option ? moveTagByFrame(true) : false;
    }
    if (name == QLatin1String("right") || name == QLatin1String("arrowright")) {
        if (shift)
            return trimStartByFrame(false);
        return option ? moveTagByFrame(false) : false;
    }
    // The two forms differ for a moment: Shift+Up refuses it, while plain Up turns it into a
    // stretch one frame long.
    if (name == QLatin1String("up") || name == QLatin1String("arrowup"))
        return shift ? trimEndByFrame(true) : extendTagByFrame();
    if (name == QLatin1String("down") || name == QLatin1String("arrowdown"))
        return trimEndByFrame(false); // plain Down shortens exactly like Shift+Down
    if (name == QLatin1String("d"))
        return command && duplicateTag();
    // Enter is used up without changing anything while a tag is being edited.
    if (name == QLatin1String("enter") || name == QLatin1String("return"))
        return true;
    if (name == QLatin1String("escape"))
        return cancelEditing();
    // The digits 1 to 5 set the duration to that many seconds, whatever modifiers are held. The
    // size test keeps a longer name that starts with a digit from matching.
    if (name.size() == 1 && name[0] >= QLatin1Char('1') && name[0] <= QLatin1Char('5'))
        return setTagDuration(name[0].digitValue());
    return false;
}

// The earliest start allowed for a tag, in its own video's time. A provider may decline by
// returning nothing, which leaves the floor at zero.
MediaTime TrackEditingController::startFloor(const VideoTag& tag) const {
    if (boundaryFloorProvider) {
        if (const std::optional<MediaTime> floor = boundaryFloorProvider(tag))
            return *floor;
    }
    return MediaTime::zero();
}

// The provider's bound goes first, then the player's duration. With neither, the result is empty
// and the edits are passed on without an end bound.
std::optional<MediaTime> TrackEditingController::endBound(const VideoTag& tag) const {
    if (boundaryDurationProvider) {
        if (const std::optional<MediaTime> bound = boundaryDurationProvider(tag))
            return bound;
    }
    if (const auto player = m_videoPlayer.lock())
        return player->duration();
    return std::nullopt;
}

// Gives time shifts the same floor and end bound as the trims. Without an end bound, the ceiling
// keeps the default of Limits.
TrackTimeShift::Limits TrackEditingController::timeShiftLimits(const VideoTag& tag) const {
    TrackTimeShift::Limits limits;
    limits.floor = startFloor(tag).seconds();
    if (const std::optional<MediaTime> bound = endBound(tag))
        limits.ceiling = bound->seconds();
    return limits;
}

bool TrackEditingController::trimStartByFrame(bool backward) {
    if (!m_selectedTag || !m_tagManager)
        return false;
    const VideoTag& tag = *m_selectedTag;
    const MediaTime start = toMediaTime(tag.timestamp);
    MediaTime newStart = backward ? start - kFrameDuration : start + kFrameDuration;
    if (tag.duration) {
        const MediaTime end = toMediaTime(tag.timestamp + *tag.duration);
        const MediaTime floor = startFloor(tag);
        // The floor is applied last, so it wins if it lies later than the end minus the minimum
        // span.
        newStart = std::max(std::min(newStart, end - kMinimumSpan), floor);
        if (newStart < start) {
            // The store's trim only ever moves a start later; an earlier start keeps the end through
            // the general re-timing, within the same floor and end bound.
            m_tagManager->updateTagTiming(tag.id, newStart, std::nullopt, std::nullopt, endBound(tag), floor);
        } else {
            m_tagManager->trimTagStart(tag.id, newStart, endBound(tag), floor);
        }
    } else {
        // A moment has no end to keep clear of, so only zero holds its start back.
        newStart = std::max(newStart, MediaTime::zero());
        m_tagManager->updateTagTiming(tag.id, newStart, std::nullopt, std::nullopt, endBound(tag));
    }
    refreshSelectedTag();
    return true;
}

// A moment has no end to trim and is refused. Only the minimum span is enforced here; the upper
// limit goes to the store as endBound. The key counts as used even if the end could not move.
bool TrackEditingController::trimEndByFrame(bool extend) {
    if (!m_selectedTag || !m_tagManager || !m_selectedTag->duration)
        return false;
    const VideoTag& tag = *m_selectedTag;
    const MediaTime start = toMediaTime(tag.timestamp);
    const MediaTime end = toMediaTime(tag.timestamp + *tag.duration);
    const MediaTime newEnd =
        std::max(extend ? end + kFrameDuration : end - kFrameDuration, start + kMinimumSpan);
    m_tagManager->trimTagEnd(tag.id, newEnd, endBound(tag));
    refreshSelectedTag();
    return true;
}

bool TrackEditingController::extendTagByFrame() {
    if (!m_selectedTag || !m_tagManager)
        return false;
    const VideoTag& tag = *m_selectedTag;
    // A stretch grows by one frame; a moment receives its first duration, exactly one frame, and
    // keeps its start.
    if (tag.duration)
        m_tagManager->extendTag(tag.id, kFrameDuration, endBound(tag));
    else
        m_tagManager->updateTagTiming(tag.id, std::nullopt, std::nullopt, kFrameDuration, endBound(tag));
    refreshSelectedTag();
    return true;
}

bool TrackEditingController::moveTagByFrame(bool backward) {
    if (!m_selectedTag || !m_tagManager)
        return false;
    // The plan works in seconds, so a step is written as a thirtieth of a second, negative for
    // backward.
    const double shift = backward ? -1.0 / 30.0 : 1.0 / 30.0;
    const std::vector<TrackTimeShift::Move> moves = TrackTimeShift::plan(
        {*m_selectedTag}, shift, [this](const VideoTag& tag) { return timeShiftLimits(tag); });
    // An empty plan leaves the store and the edited tag untouched, yet the key still counts as
    // used.
    if (!moves.empty()) {
        m_tagManager->applyTimeShift(moves, QStringLiteral("Move Tag"));
        refreshSelectedTag();
    }
    return true;
}

bool TrackEditingController::setTagDuration(double seconds) {
    if (!m_selectedTag || !m_tagManager)
        return false;
    // Passing no start leaves the tag where it is. A moment becomes a stretch this way.
    m_tagManager->updateTagTiming(m_selectedTag->id, std::nullopt, std::nullopt, toMediaTime(seconds),
                                  endBound(*m_selectedTag));
    refreshSelectedTag();
    return true;
}

// Ends the editing only: changes already made to the tag stay, and the selection manager keeps its
// selection.
bool TrackEditingController::cancelEditing() {
    selectTag(std::nullopt);
    return true;
}

// Every timing edit ends here. Without the fresh copy, a second press of Left would start from the
// old time and compute the same new start again. If the store returns no tag, the old copy stays
// and onTagModified is not called.
void TrackEditingController::refreshSelectedTag() {
    if (!m_selectedTag || !m_tagManager)
        return;
    if (const std::optional<VideoTag> fresh = m_tagManager->tag(m_selectedTag->id)) {
        m_selectedTag = fresh;
        if (onTagModified)
            onTagModified(*fresh);
    }
}

std::optional<MediaTime> TrackEditingController::playheadFor(const VideoTag& tag) const {
    // A provider decides alone: when it returns nothing, the player is not asked instead.
    if (localPlayheadProvider)
        return localPlayheadProvider(tag);
    const auto player = m_videoPlayer.lock();
    if (!player)
        return std::nullopt;
    // While the player is pinned to the live edge, that edge counts as the playhead instead of the
    // current time.
    if (const std::optional<double> edge = player->liveEdge(); edge && player->isPinnedToLiveEdge())
        return MediaTime::fromSeconds(*edge);
    return player->currentTime();
}

// --- duplicate and delete ----------------------------------------------------------------------------

bool TrackEditingController::duplicateTag() {
    // A living player is required even when localPlayheadProvider supplies the time.
    if (!m_selectedTag || !m_tagManager || m_videoPlayer.expired())
        return false;
    const VideoTag source = *m_selectedTag;
    // The copy starts at the playhead, not at the source's own start. A time that is not numeric
    // cannot be placed, so nothing is added.
    const std::optional<MediaTime> start = playheadFor(source);
    if (!start || !start->isNumeric())
        return false;
    std::optional<MediaTime> duration;
    // A moment is copied as a moment: its duration stays empty.
    if (source.duration)
        duration = toMediaTime(*source.duration);
    // The copy belongs to the same video, so the source's end bound holds for it too. Copying a
    // copy adds the suffix again: "Serve (Copy)" becomes "Serve (Copy) (Copy)".
    const std::optional<VideoTag> copy =
        m_tagManager->addTag(*start, source.categoryId, source.title + QStringLiteral(" (Copy)"),
                             source.notes, source.videoURL, duration, endBound(source), std::nullopt, {});
    if (!copy)
        return false;
    // The row is made before the selection is announced, so a listener that looks up the copy's
    // row can find it.
    ensureRowForCopy(source, *copy);
    m_selectedTag = copy;
    if (onTagSelectionChanged)
        onTagSelectionChanged(copy);
    return true;
}

// The timeline shows a tag on the row named after its title, and with stored rows only those rows are
// shown: without a row of its own the copy would be invisible. The row is made in the same undo group
// as the tag ("Add Tag"), so one Undo takes both away.
void TrackEditingController::ensureRowForCopy(const VideoTag& source, const VideoTag& copy) {
    if (!trackRowStore)
        return;
    const std::vector<TrackRow>& rows = trackRowStore->rows();
    const auto sourceRow = std::find_if(rows.begin(), rows.end(), [&](const TrackRow& row) {
        return TextEquality::equal(row.label, source.title);
    });
    if (sourceRow == rows.end())
        return; // no stored rows for the source either: the timeline finds the copy's row itself
    if (std::any_of(rows.begin(), rows.end(),
                    [&](const TrackRow& row) { return TextEquality::equal(row.label, copy.title); }))
        return; // an earlier copy's row; its place stays
    // The new row goes after the highest order in use: orders 0, 3 and 1 give 4, and gaps are not
    // filled.
    int order = 0;
    for (const TrackRow& row : rows)
        order = std::max(order, row.order + 1);
    // The colours are copied out first, so that ensureRow is not handed references into the rows
    // it may be changing.
    const CodableColor color = sourceRow->color;
    const CodableColor textColor = sourceRow->textColor;
    trackRowStore->ensureRow(copy.title, color, textColor, order);
}

// Clears only the tag being edited; a caller that also wants the selection gone clears it
// separately.
void TrackEditingController::clearEditedTag() {
    m_selectedTag.reset();
    if (onTagSelectionChanged)
        onTagSelectionChanged(std::nullopt);
}

// Undo restores the captured tags and registers the redo, which deletes them again. The store
// registers its own step for the same delete; both restore and remove idempotently.
void TrackEditingController::registerRestore(const std::vector<VideoTag>& tags, const QString& actionName,
                                             bool clearsSelection) {
    const auto undo = m_undoManager.lock();
    if (!undo)
        return;
    // The closure owns its copy of the tags, since the store no longer has them when Undo runs.
    // Using this as the target lets the destructor remove the step.
    undo->registerUndo(this, [this, tags, actionName, clearsSelection] {
        // The manager is locked again here rather than captured: a shared pointer inside a step
        // that the manager itself stores would keep it alive for good.
        const auto manager = m_undoManager.lock();
        if (manager) {
            manager->registerUndo(this, [this, tags, clearsSelection] {
                if (!m_tagManager)
                    return;
                std::vector<QUuid> ids;
                ids.reserve(tags.size());
                for (const VideoTag& tag : tags)
                    ids.push_back(tag.id);
                // Redo makes the same store call as the first delete: deleteTag for the edited
                // tag, deleteTags for a selection, even a selection of one.
                if (ids.size() == 1 && !clearsSelection)
                    m_tagManager->deleteTag(ids.front());
                else
                    m_tagManager->deleteTags(ids);
                if (clearsSelection && m_selectionManager)
                    m_selectionManager->clearAllSelections();
                clearEditedTag();
            });
            manager->setActionName(actionName);
        }
        if (m_tagManager)
            m_tagManager->restoreTags(tags);
    });
    undo->setActionName(actionName);
}

// Exactly one target is deleted, in this order: selected rows, then selected tags, then the edited
// tag. Selected rows therefore win even when single tags are selected as well.
bool TrackEditingController::deleteSelectedTag() {
    if (!m_tagManager)
        return false;
    TagManager& store = *m_tagManager;
    if (m_selectionManager && !m_selectionManager->getSelectedRowLabels().isEmpty())
        return deleteSelectedRows(m_selectionManager->getSelectedRowLabels(), *m_selectionManager, store);
    if (m_selectionManager) {
        const std::vector<VideoTag> selected = m_selectionManager->getSelectedTags();
        if (!selected.empty()) {
            const QString name = selected.size() == 1 ? QStringLiteral("Delete Tag")
                                                      : QStringLiteral("Delete %1 Tags").arg(selected.size());
            registerRestore(selected, name, true);
            // Both selections are emptied before the store deletes, so neither refers to a removed
            // tag while the store reports its changes. The tags to delete are held in a local
            // copy.
            m_selectionManager->clearAllSelections();
            clearEditedTag();
            std::vector<QUuid> ids;
            ids.reserve(selected.size());
            for (const VideoTag& tag : selected)
                ids.push_back(tag.id);
            store.deleteTags(ids);
            return true;
        }
    }
    if (!m_selectedTag)
        return false;
    const VideoTag edited = *m_selectedTag;
    registerRestore({edited}, QStringLiteral("Delete Tag"), false);
    store.deleteTag(edited.id);
    clearEditedTag();
    return true;
}

// Deletes every tag that belongs to the given rows as one step, then reports the rows themselves.
// The tags must be gathered before the selection is cleared.
bool TrackEditingController::deleteSelectedRows(const QSet<QString>& labels, TrackSelectionManager& selection,
                                                TagManager& store) {
    const QSet<QString> rows = labels; // the selection is cleared below
    const std::vector<VideoTag> pool = selection.currentSelectableTagPool();
    std::vector<VideoTag> collected;
    for (const QString& label : rows) {
        const std::vector<VideoTag> rowTags = TrackSelectionManager::tagsForRowLabel(label, pool);
        collected.insert(collected.end(), rowTags.begin(), rowTags.end());
    }
    // Rows without tags register no undo step here. The action name counts rows, not tags: two
    // rows holding nine tags read "Delete 2 Rows".
    if (!collected.empty())
        registerRestore(collected, pluralRows(rows.size()), true);
    selection.clearAllSelections();
    clearEditedTag();
    if (!collected.empty()) {
        std::vector<QUuid> ids;
        ids.reserve(collected.size());
        for (const VideoTag& tag : collected)
            ids.push_back(tag.id);
        store.deleteTags(ids);
    }
    // The callback receives all the selected labels, including those of rows that held tags until
    // now, and runs after those tags have been deleted.
    if (onEmptyRowsDeleted)
        onEmptyRowsDeleted(rows);
    return true;
}
