// Edits of one property of an item, or of the stack as a whole: trims, stop-frame durations,
// labels, notes, content, title-slide texts and the clip-notes flag.
#include "Stack/StackManager.h"

#include "Stack/StackContentChecks.h"

#include <cmath>

namespace {

constexpr double kMinimumSpan = 0.1;

bool isFiniteOrAbsent(const std::optional<double>& value) {
    return !value || std::isfinite(*value);
}

} // namespace

void StackManager::updateTrim(const QUuid& itemId, std::optional<double> trimStart,
                              std::optional<double> trimEnd) {
    if (!isFiniteOrAbsent(trimStart) || !isFiniteOrAbsent(trimEnd)) {
        return;
    }
    const std::optional<Location> location = locate(itemId);
    if (!location) {
        return;
    }
    StackItem& target = m_stack.rows[location->row].items[location->item];
    const StackClip* clip = target.content.asClip();
    if (!clip) {
        return;
    }
    const double oldStart = clip->trimStart;
    const double oldEnd = clip->trimEnd;
    double newStart = trimStart.value_or(oldStart);
    double newEnd = trimEnd.value_or(oldEnd);

    const std::optional<double> floor =
        sourceFloorProvider ? sourceFloorProvider(clip->videoURL) : std::nullopt;
    const double floorValue = floor && std::isfinite(*floor) ? *floor : 0.0;
    newStart = std::max(newStart, floorValue);
    const std::optional<double> length =
        sourceDurationProvider ? sourceDurationProvider(clip->videoURL) : std::nullopt;
    if (length && std::isfinite(*length) && *length > 0) {
        newEnd = std::min(newEnd, *length);
    }
    if (newEnd - newStart < kMinimumSpan) {
        return;
    }

    StackClip updated = *clip;
    updated.trimStart = newStart;
    updated.trimEnd = newEnd;
    target.content = StackItemContent::clip(updated);
    stampItem(*location);
    runEpilogue(Epilogue::saveAndNotify);
    if (m_isInteractiveEditOpen) {
        return;
    }
    registerUndoStep(
        QStringLiteral("Edit Trim"),
        [this, itemId, oldStart, oldEnd] { updateTrim(itemId, oldStart, oldEnd); },
        [this, itemId, newStart, newEnd] { updateTrim(itemId, newStart, newEnd); });
}

void StackManager::updateStopFrameDuration(const QUuid& itemId, double displayDuration) {
    // A NaN fails this test too.
    if (!(displayDuration >= kMinimumSpan) || !std::isfinite(displayDuration)) {
        return;
    }
    const std::optional<Location> location = locate(itemId);
    if (!location) {
        return;
    }
    StackItem& target = m_stack.rows[location->row].items[location->item];
    const StackStopFrame* frame = target.content.asStopFrame();
    if (!frame) {
        return;
    }
    const double oldDuration = frame->displayDuration;
    StackStopFrame updated = *frame;
    updated.displayDuration = displayDuration;
    target.content = StackItemContent::stopFrame(updated);
    stampItem(*location);
    runEpilogue(Epilogue::saveAndNotify);
    if (m_isInteractiveEditOpen) {
        return;
    }
    registerUndoStep(
        QStringLiteral("Edit Duration"),
        [this, itemId, oldDuration] { updateStopFrameDuration(itemId, oldDuration); },
        [this, itemId, displayDuration] { updateStopFrameDuration(itemId, displayDuration); });
}

void StackManager::updateItemLabels(const QUuid& itemId, const std::vector<AssignedTagLabel>& appliedLabels) {
    const std::optional<Location> location = locate(itemId);
    if (!location) {
        return;
    }
    StackItem& target = m_stack.rows[location->row].items[location->item];
    target.appliedLabels = appliedLabels;
    target.labelsDetached = true;
    stampItem(*location);
    runEpilogue(Epilogue::saveAndNotify);
}

void StackManager::setNote(const QUuid& itemId, const std::optional<QString>& note) {
    const std::optional<Location> location = locate(itemId);
    if (!location) {
        return;
    }
    m_stack.rows[location->row].items[location->item].note = note;
    stampItem(*location);
    runEpilogue(Epilogue::saveAndNotify);
}

std::optional<QString> StackManager::note(const QUuid& itemId) const {
    const std::optional<Location> location = locate(itemId);
    return location ? m_stack.rows[location->row].items[location->item].note : std::nullopt;
}

void StackManager::updateItemContent(const QUuid& itemId, const StackItemContent& content) {
    if (!StackContentChecks::isStorable(content)) {
        return;
    }
    const std::optional<Location> location = locate(itemId);
    if (!location) {
        return;
    }
    m_stack.rows[location->row].items[location->item].content = content;
    stampItem(*location);
    runEpilogue(Epilogue::saveAndNotify);
}

void StackManager::setTitleCardText(const QUuid& itemId, const QString& text) {
    const std::optional<Location> location = locate(itemId);
    if (!location) {
        return;
    }
    bool changed = false;
    for (SerializableAnnotation& drawing : m_stack.rows[location->row].items[location->item].annotations) {
        if (drawing.isTitleCard.value_or(false)) {
            drawing.text = text;
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    stampItem(*location);
    runEpilogue(Epilogue::saveAndNotify);
}

void StackManager::clearAutoTitle(const QUuid& itemId) {
    const std::optional<Location> location = locate(itemId);
    if (!location) {
        return;
    }
    StackItem& target = m_stack.rows[location->row].items[location->item];
    if (!target.autoTitle) {
        return;
    }
    target.autoTitle = false;
    target.modifiedAt = QDateTime::currentDateTimeUtc();
    m_stack.modifiedAt = target.modifiedAt;
    runEpilogue(Epilogue::saveOnly);
}

void StackManager::setShowsClipNotes(bool shows) {
    if (m_stack.showsClipNotes == shows) {
        return;
    }
    m_stack.showsClipNotes = shows;
    m_stack.modifiedAt = QDateTime::currentDateTimeUtc();
    runEpilogue(Epilogue::saveAndNotify);
}

void StackManager::replaceStack(Stack stack) {
    if (StackContentChecks::problemWith(stack)) {
        return;
    }
    m_stack = std::move(stack);
    runEpilogue(Epilogue::saveAndNotify);
}
