// The trims of one stack item (see the header). Main thread only.

#include "App/StackClips/StackTrimCommands.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/StackUndo.h"
#include "Platform/Media/Player.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/StackManager.h"

#include <algorithm>
#include <cmath>

namespace {

// A playhead trim that would leave less than this of a clip does nothing (the manager's own floor).
constexpr double kMinimumClipSeconds = 0.1;
// A stop frame is never made shorter than this by these commands.
constexpr double kMinimumStopFrameSeconds = 0.5;

} // namespace

StackTrimCommands::StackTrimCommands(MainWindowContext& context)
    : m_context(context) {}

// Empty when the id names no item or the item is not a clip. The pointer looks into the local copy
// of the item, so the edges leave by value and the pointer never does.
std::optional<StackTrimCommands::ClipRange> StackTrimCommands::clipRange(const StackManager& manager,
                                                                         const QUuid& itemId) {
    const std::optional<StackItem> item = manager.item(itemId);
    const StackClip* clip = item ? item->content.asClip() : nullptr;
    if (!clip)
        return std::nullopt;
    return ClipRange{clip->trimStart, clip->trimEnd};
}

std::optional<double> StackTrimCommands::stopFrameDuration(const StackManager& manager, const QUuid& itemId) {
    const std::optional<StackItem> item = manager.item(itemId);
    const StackStopFrame* frame = item ? item->content.asStopFrame() : nullptr;
    if (!frame)
        return std::nullopt;
    return frame->displayDuration;
}

// Static and handed a weak pointer, because undo steps call it and may run after the feature is
// gone or when another stack is shown. The pane wraps the change only when `manager` is the one on
// screen; in every other case the change goes straight to the manager, so undo still reaches its
// own stack.
void StackTrimCommands::trimInEditor(const QPointer<StackTrimCommands>& feature, StackManager& manager,
                                     const QUuid& itemId, const std::function<void()>& apply) {
    StackPane* pane = feature ? feature->m_context.stackPane() : nullptr;
    if (pane && feature->m_context.currentStackManager().get() == &manager)
        pane->applyTrimMutation(itemId, apply);
    else
        apply();
}

// --- the target ----------------------------------------------------------------------------------

std::optional<StackItem> StackTrimCommands::singleSelectedStackItem() const {
    // The commands act on exactly one item, so an empty or multiple selection gives no target. A
    // pane and a manager must both exist here, and the apply methods rely on that when they use
    // the manager without asking again.
    StackPane* pane = m_context.stackPane();
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    if (!pane || !manager)
        return std::nullopt;
    const QSet<QUuid> selected = pane->selectedItemIds();
    if (selected.size() != 1)
        return std::nullopt;
    return manager->item(*selected.begin());
}

bool StackTrimCommands::selectedItemIsStopFrame() const {
    const std::optional<StackItem> item = singleSelectedStackItem();
    return item && item->content.isStopFrame();
}

// The playhead on the item's own time scale: player time minus the offset for that video, with an
// unset provider counting as 0. A player at 12.0 s with an offset of 10.0 s gives 2.0 s.
std::optional<double> StackTrimCommands::playheadLocalTime(const QUrl& videoURL) const {
    const VideoPlayerView* view = m_context.videoPlayerView();
    const Platform::Media::Player* player = view ? view->player() : nullptr;
    if (!player)
        return std::nullopt;
    const double local =
        player->currentTime().seconds() - (sourceOffsetProvider ? sourceOffsetProvider(videoURL) : 0.0);
    // A NaN must stop here: each comparison with it is false, so the callers' "too short" tests
    // would let it through into the trim.
    if (!std::isfinite(local))
        return std::nullopt;
    return local;
}

// --- clips ---------------------------------------------------------------------------------------

void StackTrimCommands::setStackClipStartToPlayhead() {
    const std::optional<StackItem> item = singleSelectedStackItem();
    const StackClip* clip = item ? item->content.asClip() : nullptr;
    if (!clip)
        return;
    const std::optional<double> playhead = playheadLocalTime(clip->videoURL);
    // What would be left is measured against the present end: with the end at 5.0, a playhead at
    // 4.5 leaves 0.5 and is accepted, one at 4.95 leaves 0.05 and is refused. A playhead past the
    // end gives a negative length and is refused too. One before the present start passes, so this
    // command can also lengthen the clip.
    if (!playhead || clip->trimEnd - *playhead < kMinimumClipSeconds)
        return;
    applyStackClipTrim(item->id, *playhead, std::nullopt, QStringLiteral("Trim Clip Start"));
}

void StackTrimCommands::setStackClipEndToPlayhead() {
    const std::optional<StackItem> item = singleSelectedStackItem();
    const StackClip* clip = item ? item->content.asClip() : nullptr;
    if (!clip)
        return;
    const std::optional<double> playhead = playheadLocalTime(clip->videoURL);
    // Mirror of the start command: a playhead at or before the start gives zero or less and is
    // refused, while one beyond the present end passes and lengthens the clip.
    if (!playhead || *playhead - clip->trimStart < kMinimumClipSeconds)
        return;
    applyStackClipTrim(item->id, std::nullopt, *playhead, QStringLiteral("Trim Clip End"));
}

void StackTrimCommands::extendStackClipStart(double seconds) {
    const std::optional<StackItem> item = singleSelectedStackItem();
    const StackClip* clip = item ? item->content.asClip() : nullptr;
    // The finite test matters because std::max with a NaN as its first argument returns that NaN,
    // so the clamp below would not catch it.
    if (!clip || !std::isfinite(seconds))
        return;
    // The start stops at 0: a start of 1.5 extended by 2 would be -0.5 and becomes 0.
    applyStackClipTrim(item->id, std::max(clip->trimStart - seconds, 0.0), std::nullopt,
                       QStringLiteral("Extend Clip Start"));
}

void StackTrimCommands::extendStackClipEnd(double seconds) {
    const std::optional<StackItem> item = singleSelectedStackItem();
    const StackClip* clip = item ? item->content.asClip() : nullptr;
    if (!clip || !std::isfinite(seconds))
        return;
    // The manager lowers the end to the source's end.
    applyStackClipTrim(item->id, std::nullopt, clip->trimEnd + seconds, QStringLiteral("Extend Clip End"));
}

// The player goes to the edge the command moved, as the manager kept it: a start raised to the
// source's floor or an end lowered to the source's end is where the clip now begins or ends.
void StackTrimCommands::applyStackClipTrim(const QUuid& itemId, std::optional<double> trimStart,
                                           std::optional<double> trimEnd, const QString& actionName) {
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    // Both ranges are read back from the manager, before and after the change, so undo and redo
    // carry the edges it really stored and not the ones requested.
    const std::optional<ClipRange> before = clipRange(*manager, itemId);
    if (!before)
        return;
    runStackTrimMutation(itemId, [&] { manager->updateTrim(itemId, trimStart, trimEnd); });
    const std::optional<ClipRange> after = clipRange(*manager, itemId);
    if (!after)
        return;
    // A trim that changed nothing leaves no undo step, but the clip is still selected below.
    if (*after != *before) {
        QPointer<StackTrimCommands> weakSelf(this);
        // Builds one closure per direction. Each holds its range by value and sets both edges,
        // even though the command moved only one. The manager comes in as an argument and is not
        // captured, so the step holds no reference to it.
        auto restore = [weakSelf, itemId](ClipRange range) {
            return [weakSelf, itemId, range](StackManager& manager) {
                trimInEditor(weakSelf, manager, itemId,
                             [&] { manager.updateTrim(itemId, range.start, range.end); });
            };
        };
        StackUndo::registerOnShownStack(m_context, actionName, restore(*before), restore(*after));
    }
    if (StackPane* pane = m_context.stackPane())
        pane->selectClip(itemId, trimStart ? after->start : after->end);
}

// --- stop frames -----------------------------------------------------------------------------------

void StackTrimCommands::adjustStopFrameDuration(double by) {
    const std::optional<StackItem> item = singleSelectedStackItem();
    const StackStopFrame* frame = item ? item->content.asStopFrame() : nullptr;
    if (!frame || !std::isfinite(by))
        return;
    // Shortening stops at the floor and is not refused: 1.0 s adjusted by -0.75 would be 0.25 and
    // becomes 0.5.
    applyStopFrameDuration(item->id, std::max(frame->displayDuration + by, kMinimumStopFrameSeconds),
                           QStringLiteral("Adjust Stop Frame Duration"));
}

// With the playhead before the capture time the stop frame gets longer by the distance, after it
// shorter; its picture and capture time stay.
void StackTrimCommands::trimStopFrameStartToPlayhead() {
    const std::optional<StackItem> item = singleSelectedStackItem();
    const StackStopFrame* frame = item ? item->content.asStopFrame() : nullptr;
    if (!frame)
        return;
    const std::optional<double> playhead = playheadLocalTime(frame->videoURL);
    if (!playhead || *playhead == frame->captureTime)
        return;
    // With a capture time of 10 and a length of 3, a playhead at 8 gives 3 - (8 - 10) = 5 and one
    // at 12 gives 1. At 12.8 only 0.2 would remain, so nothing happens.
    const double duration = frame->displayDuration - (*playhead - frame->captureTime);
    if (duration < kMinimumStopFrameSeconds)
        return;
    applyStopFrameDuration(item->id, duration, QStringLiteral("Trim Stop Frame Start"));
}

void StackTrimCommands::trimStopFrameEndToPlayhead() {
    const std::optional<StackItem> item = singleSelectedStackItem();
    const StackStopFrame* frame = item ? item->content.asStopFrame() : nullptr;
    if (!frame)
        return;
    const std::optional<double> playhead = playheadLocalTime(frame->videoURL);
    if (!playhead)
        return;
    // The new length is the distance from the capture time to the playhead, whatever the length
    // was: capture time 10 and playhead 12 give 2. A playhead before the capture time gives a
    // negative value, which the floor test refuses.
    const double duration = *playhead - frame->captureTime;
    if (duration < kMinimumStopFrameSeconds)
        return;
    applyStopFrameDuration(item->id, duration, QStringLiteral("Trim Stop Frame End"));
}

void StackTrimCommands::applyStopFrameDuration(const QUuid& itemId, double displayDuration,
                                               const QString& actionName) {
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    const std::optional<double> before = stopFrameDuration(*manager, itemId);
    // An unchanged length ends the command here, before any mutation or selection.
    if (!before || *before == displayDuration)
        return;
    runStackTrimMutation(itemId, [&] { manager->updateStopFrameDuration(itemId, displayDuration); });
    const std::optional<double> after = stopFrameDuration(*manager, itemId);
    if (!after)
        return;
    if (*after != *before) {
        // Undo and redo show the stop frame again with its restored length.
        QPointer<StackTrimCommands> weakSelf(this);
        auto restore = [weakSelf, itemId](double duration) {
            return [weakSelf, itemId, duration](StackManager& manager) {
                trimInEditor(weakSelf, manager, itemId,
                             [&] { manager.updateStopFrameDuration(itemId, duration); });
                StackPane* pane = weakSelf ? weakSelf->m_context.stackPane() : nullptr;
                // The selection belongs to the stack on screen, so a step that runs on another
                // manager changes the length and leaves the pane alone.
                if (pane && weakSelf->m_context.currentStackManager().get() == &manager)
                    pane->selectClip(itemId, std::nullopt);
            };
        };
        StackUndo::registerOnShownStack(m_context, actionName, restore(*before), restore(*after));
    }
    if (StackPane* pane = m_context.stackPane())
        pane->selectClip(itemId, std::nullopt);
}

// --- shared ------------------------------------------------------------------------------------------

void StackTrimCommands::runStackTrimMutation(const QUuid& itemId, const std::function<void()>& body) {
    // Runs `body` with undo registration off, through the pane when there is one. Registration is
    // on again when this returns, which the callers need: they register their own step right
    // afterwards.
    const std::shared_ptr<Platform::UndoManager>& undo = m_context.globalUndoManager();
    StackPane* pane = m_context.stackPane();
    // The command's own step is the undo of this edit; the manager's would be a second copy of it.
    const bool registering = undo && undo->isUndoRegistrationEnabled();
    // Switched off only if it was on, and switched back on under the same condition, so
    // registration that a caller had already disabled stays disabled.
    if (registering)
        undo->disableUndoRegistration();
    auto run = [&] {
        if (pane)
            pane->applyTrimMutation(itemId, body);
        else
            body();
    };
    try {
        run();
    } catch (...) {
        // Without this, an exception from the edit would leave registration off for the later
        // commands of the whole undo manager.
        if (registering)
            undo->enableUndoRegistration();
        throw;
    }
    if (registering)
        undo->enableUndoRegistration();
}

// The stack editor has opened the manager's interactive edit, so the drag's steps register nothing:
// this is the drag's one step. Its redo puts back what the drag left, read when the undo runs (the
// drag has ended by then).
void StackTrimCommands::registerStackTrimUndo(const QUuid& itemId, double originalTrimStart,
                                              double originalTrimEnd) {
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    if (!manager)
        return;
    const std::optional<StackItem> item = manager->item(itemId);
    const bool stopFrame = item && item->content.isStopFrame();
    QPointer<StackTrimCommands> weakSelf(this);
    // For a stop frame `originalTrimEnd` carries the display duration from before the drag, and
    // `originalTrimStart` is not used.
    if (stopFrame) {
        // Shared by the two closures: undo fills it and redo reads it. It is empty until the first
        // undo, and every later undo reads the length afresh.
        auto afterDrag = std::make_shared<std::optional<double>>();
        StackUndo::registerOnShownStack(
            m_context, QStringLiteral("Resize Stop Frame"),
            [weakSelf, itemId, originalTrimEnd, afterDrag](StackManager& manager) {
                *afterDrag = stopFrameDuration(manager, itemId);
                // The length had to be saved first, since this call overwrites it.
                trimInEditor(weakSelf, manager, itemId,
                             [&] { manager.updateStopFrameDuration(itemId, originalTrimEnd); });
            },
            [weakSelf, itemId, afterDrag](StackManager& manager) {
                // Still empty if undo found no such stop frame; redo then does nothing.
                if (*afterDrag)
                    trimInEditor(weakSelf, manager, itemId,
                                 [&] { manager.updateStopFrameDuration(itemId, **afterDrag); });
            });
        return;
    }
    // Same exchange for a clip, with both edges. A drag from 2–8 to 3–8 registers 2 and 8; undo
    // notes 3–8 and restores 2–8, and redo sets 3–8 again.
    auto afterDrag = std::make_shared<std::optional<ClipRange>>();
    StackUndo::registerOnShownStack(
        m_context, QStringLiteral("Drag Trim Clip"),
        [weakSelf, itemId, originalTrimStart, originalTrimEnd, afterDrag](StackManager& manager) {
            *afterDrag = clipRange(manager, itemId);
            trimInEditor(weakSelf, manager, itemId,
                         [&] { manager.updateTrim(itemId, originalTrimStart, originalTrimEnd); });
        },
        [weakSelf, itemId, afterDrag](StackManager& manager) {
            if (*afterDrag)
                trimInEditor(weakSelf, manager, itemId,
                             [&] { manager.updateTrim(itemId, (*afterDrag)->start, (*afterDrag)->end); });
        });
}
