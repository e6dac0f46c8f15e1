// The trims of one stack item: a clip's start or end to the playhead or moved outward, a stop
// frame's display time from the playhead or changed by a step, and the undo step of an edge drag in
// the stack editor. Main thread only.
//
// A command settles its value, applies it inside the stack editor's trim mutation (the editor then
// refreshes that one clip view instead of reloading), reads back what the stack manager kept (it
// holds clips to their source and to 0.1 s) and registers its own undo step only when the item
// really changed. The manager's own registrations stay out of the step, so one Undo puts back
// exactly the old values and Redo the new ones.

#include "App/MainWindowController.h"
#include "Platform/Media/Player.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/StackManager.h"

#include <algorithm>
#include <cmath>

namespace {

// A playhead trim that would leave less than this of a clip does nothing (the manager's own floor).
constexpr double trimMinimumClipSeconds = 0.1;
// A stop frame is never made shorter than this by these commands.
constexpr double trimMinimumStopFrameSeconds = 0.5;

struct TrimClipRange {
    double start = 0;
    double end = 0;
    friend bool operator==(const TrimClipRange&, const TrimClipRange&) = default;
};

std::optional<TrimClipRange> trimClipRange(const StackManager& manager, const QUuid& itemId) {
    const std::optional<StackItem> item = manager.item(itemId);
    const StackClip* clip = item ? item->content.asClip() : nullptr;
    if (!clip)
        return std::nullopt;
    return TrimClipRange{clip->trimStart, clip->trimEnd};
}

std::optional<double> trimStopFrameDuration(const StackManager& manager, const QUuid& itemId) {
    const std::optional<StackItem> item = manager.item(itemId);
    const StackStopFrame* frame = item ? item->content.asStopFrame() : nullptr;
    if (!frame)
        return std::nullopt;
    return frame->displayDuration;
}

// An undo or redo runs inside the editor's trim mutation while the editor shows that manager's
// stack.
void trimInEditor(const QPointer<MainWindowController>& window, StackManager& manager, const QUuid& itemId,
                  const std::function<void()>& apply) {
    StackPane* pane = window ? window->stackPane() : nullptr;
    if (pane && window->stackManager.get() == &manager)
        pane->applyTrimMutation(itemId, apply);
    else
        apply();
}

} // namespace

// --- the target ----------------------------------------------------------------------------------

std::optional<StackItem> MainWindowController::singleSelectedStackItem() const {
    if (!m_stack || !stackManager)
        return std::nullopt;
    const QSet<QUuid> selected = m_stack->selectedItemIds();
    if (selected.size() != 1)
        return std::nullopt;
    return stackManager->item(*selected.begin());
}

bool MainWindowController::selectedItemIsStopFrame() const {
    const std::optional<StackItem> item = singleSelectedStackItem();
    return item && item->content.isStopFrame();
}

std::optional<double> MainWindowController::trimPlayheadLocalTime(const QUrl& videoURL) const {
    const Platform::Media::Player* player = m_playerView ? m_playerView->player() : nullptr;
    if (!player)
        return std::nullopt;
    const double local = player->currentTime().seconds() - sourceTimelineOffset(videoURL);
    if (!std::isfinite(local))
        return std::nullopt;
    return local;
}

// --- clips ---------------------------------------------------------------------------------------

void MainWindowController::setStackClipStartToPlayhead() {
    const std::optional<StackItem> item = singleSelectedStackItem();
    const StackClip* clip = item ? item->content.asClip() : nullptr;
    if (!clip)
        return;
    const std::optional<double> playhead = trimPlayheadLocalTime(clip->videoURL);
    if (!playhead || clip->trimEnd - *playhead < trimMinimumClipSeconds)
        return;
    applyStackClipTrim(item->id, *playhead, std::nullopt, QStringLiteral("Trim Clip Start"));
}

void MainWindowController::setStackClipEndToPlayhead() {
    const std::optional<StackItem> item = singleSelectedStackItem();
    const StackClip* clip = item ? item->content.asClip() : nullptr;
    if (!clip)
        return;
    const std::optional<double> playhead = trimPlayheadLocalTime(clip->videoURL);
    if (!playhead || *playhead - clip->trimStart < trimMinimumClipSeconds)
        return;
    applyStackClipTrim(item->id, std::nullopt, *playhead, QStringLiteral("Trim Clip End"));
}

void MainWindowController::extendStackClipStart(double seconds) {
    const std::optional<StackItem> item = singleSelectedStackItem();
    const StackClip* clip = item ? item->content.asClip() : nullptr;
    if (!clip || !std::isfinite(seconds))
        return;
    applyStackClipTrim(item->id, std::max(clip->trimStart - seconds, 0.0), std::nullopt,
                       QStringLiteral("Extend Clip Start"));
}

void MainWindowController::extendStackClipEnd(double seconds) {
    const std::optional<StackItem> item = singleSelectedStackItem();
    const StackClip* clip = item ? item->content.asClip() : nullptr;
    if (!clip || !std::isfinite(seconds))
        return;
    // The manager lowers the end to the source's end.
    applyStackClipTrim(item->id, std::nullopt, clip->trimEnd + seconds, QStringLiteral("Extend Clip End"));
}

// The player goes to the edge the command moved, as the manager kept it: a start raised to the
// source's floor or an end lowered to the source's end is where the clip now begins or ends.
void MainWindowController::applyStackClipTrim(const QUuid& itemId, std::optional<double> trimStart,
                                              std::optional<double> trimEnd, const QString& actionName) {
    const std::optional<TrimClipRange> before = trimClipRange(*stackManager, itemId);
    if (!before)
        return;
    runStackTrimMutation(itemId, [&] { stackManager->updateTrim(itemId, trimStart, trimEnd); });
    const std::optional<TrimClipRange> after = trimClipRange(*stackManager, itemId);
    if (!after)
        return;
    if (*after != *before) {
        QPointer<MainWindowController> weakSelf(this);
        auto restore = [weakSelf, itemId](TrimClipRange range) {
            return [weakSelf, itemId, range](StackManager& manager) {
                trimInEditor(weakSelf, manager, itemId,
                             [&] { manager.updateTrim(itemId, range.start, range.end); });
            };
        };
        registerStackUndo(actionName, restore(*before), restore(*after));
    }
    if (m_stack)
        m_stack->selectClip(itemId, trimStart ? after->start : after->end);
}

// --- stop frames -----------------------------------------------------------------------------------

void MainWindowController::adjustStopFrameDuration(double by) {
    const std::optional<StackItem> item = singleSelectedStackItem();
    const StackStopFrame* frame = item ? item->content.asStopFrame() : nullptr;
    if (!frame || !std::isfinite(by))
        return;
    applyStopFrameDuration(item->id, std::max(frame->displayDuration + by, trimMinimumStopFrameSeconds),
                           QStringLiteral("Adjust Stop Frame Duration"));
}

// With the playhead before the capture time the stop frame gets longer by the distance, after it
// shorter; its picture and capture time stay.
void MainWindowController::trimStopFrameStartToPlayhead() {
    const std::optional<StackItem> item = singleSelectedStackItem();
    const StackStopFrame* frame = item ? item->content.asStopFrame() : nullptr;
    if (!frame)
        return;
    const std::optional<double> playhead = trimPlayheadLocalTime(frame->videoURL);
    if (!playhead || *playhead == frame->captureTime)
        return;
    const double duration = frame->displayDuration - (*playhead - frame->captureTime);
    if (duration < trimMinimumStopFrameSeconds)
        return;
    applyStopFrameDuration(item->id, duration, QStringLiteral("Trim Stop Frame Start"));
}

void MainWindowController::trimStopFrameEndToPlayhead() {
    const std::optional<StackItem> item = singleSelectedStackItem();
    const StackStopFrame* frame = item ? item->content.asStopFrame() : nullptr;
    if (!frame)
        return;
    const std::optional<double> playhead = trimPlayheadLocalTime(frame->videoURL);
    if (!playhead)
        return;
    const double duration = *playhead - frame->captureTime;
    if (duration < trimMinimumStopFrameSeconds)
        return;
    applyStopFrameDuration(item->id, duration, QStringLiteral("Trim Stop Frame End"));
}

void MainWindowController::applyStopFrameDuration(const QUuid& itemId, double displayDuration,
                                                  const QString& actionName) {
    const std::optional<double> before = trimStopFrameDuration(*stackManager, itemId);
    if (!before || *before == displayDuration)
        return;
    runStackTrimMutation(itemId, [&] { stackManager->updateStopFrameDuration(itemId, displayDuration); });
    const std::optional<double> after = trimStopFrameDuration(*stackManager, itemId);
    if (!after)
        return;
    if (*after != *before) {
        // Undo and redo show the stop frame again with its restored length.
        QPointer<MainWindowController> weakSelf(this);
        auto restore = [weakSelf, itemId](double duration) {
            return [weakSelf, itemId, duration](StackManager& manager) {
                trimInEditor(weakSelf, manager, itemId,
                             [&] { manager.updateStopFrameDuration(itemId, duration); });
                if (weakSelf && weakSelf->m_stack && weakSelf->stackManager.get() == &manager)
                    weakSelf->m_stack->selectClip(itemId, std::nullopt);
            };
        };
        registerStackUndo(actionName, restore(*before), restore(*after));
    }
    if (m_stack)
        m_stack->selectClip(itemId, std::nullopt);
}

// --- shared ------------------------------------------------------------------------------------------

void MainWindowController::runStackTrimMutation(const QUuid& itemId, const std::function<void()>& body) {
    // The command's own step is the undo of this edit; the manager's would be a second copy of it.
    const bool registering = m_globalUndoManager && m_globalUndoManager->isUndoRegistrationEnabled();
    if (registering)
        m_globalUndoManager->disableUndoRegistration();
    auto run = [&] {
        if (m_stack)
            m_stack->applyTrimMutation(itemId, body);
        else
            body();
    };
    try {
        run();
    } catch (...) {
        if (registering)
            m_globalUndoManager->enableUndoRegistration();
        throw;
    }
    if (registering)
        m_globalUndoManager->enableUndoRegistration();
}

// The stack editor has opened the manager's interactive edit, so the drag's steps register nothing:
// this is the drag's one step. Its redo puts back what the drag left, read when the undo runs (the
// drag has ended by then).
void MainWindowController::registerStackTrimUndo(const QUuid& itemId, double originalTrimStart,
                                                 double originalTrimEnd) {
    if (!stackManager)
        return;
    const std::optional<StackItem> item = stackManager->item(itemId);
    const bool stopFrame = item && item->content.isStopFrame();
    QPointer<MainWindowController> weakSelf(this);
    if (stopFrame) {
        auto afterDrag = std::make_shared<std::optional<double>>();
        registerStackUndo(
            QStringLiteral("Resize Stop Frame"),
            [weakSelf, itemId, originalTrimEnd, afterDrag](StackManager& manager) {
                *afterDrag = trimStopFrameDuration(manager, itemId);
                trimInEditor(weakSelf, manager, itemId,
                             [&] { manager.updateStopFrameDuration(itemId, originalTrimEnd); });
            },
            [weakSelf, itemId, afterDrag](StackManager& manager) {
                if (*afterDrag)
                    trimInEditor(weakSelf, manager, itemId,
                                 [&] { manager.updateStopFrameDuration(itemId, **afterDrag); });
            });
        return;
    }
    auto afterDrag = std::make_shared<std::optional<TrimClipRange>>();
    registerStackUndo(
        QStringLiteral("Drag Trim Clip"),
        [weakSelf, itemId, originalTrimStart, originalTrimEnd, afterDrag](StackManager& manager) {
            *afterDrag = trimClipRange(manager, itemId);
            trimInEditor(weakSelf, manager, itemId,
                         [&] { manager.updateTrim(itemId, originalTrimStart, originalTrimEnd); });
        },
        [weakSelf, itemId, afterDrag](StackManager& manager) {
            if (*afterDrag)
                trimInEditor(weakSelf, manager, itemId,
                             [&] { manager.updateTrim(itemId, (*afterDrag)->start, (*afterDrag)->end); });
        });
}
