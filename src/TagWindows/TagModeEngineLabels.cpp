// Label presses: a label on what is open or was just made, or the cut of everything open.
#include "TagWindows/TagModeEngine.h"

#include "Platform/UndoManager.h"
#include "Tagging/TagManager.h"

#include <algorithm>

using LabelTargetResolver::Candidate;
using LabelTargetResolver::Target;
using Platform::MediaTime;

// Two paths. A cutAllNow button ends everything open and makes no label. Any other mode builds one
// label, lets applyLabel place it and then shows whether it landed. Both paths finish by running
// the button's links.
void TagModeEngine::handleLabelButtonPress(const CustomTagButton& button) {
    if (button.labelAssignmentMode == LabelAssignmentMode::cutAllNow) {
        if (m_feedback) {
            m_feedback->flashPress(button.id);
        }
        // The cut falls where a press would be stamped (for a pinned live player the edge minus the
        // preview delay), so the cut recordings end on the picture the user sees.
        if (const std::shared_ptr<TagModePlayer> videoPlayer = player()) {
            const std::optional<MediaTime> time = videoPlayer->liveTagTime();
            if (time && time->isNumeric()) {
                // When there is no player, or its time is missing or not numeric, nothing is cut,
                // but the links below still run.
                cutAllActiveTags(*time);
            }
        }
        processInterButtonLinks(button);
        return;
    }
    const AssignedTagLabel label{QUuid::createUuid(), button.id, button.label, now()};
    const std::vector<Target> targets = applyLabel(label, button.labelAssignmentMode);
    // Links come after the label because a linked press can open or close recordings; the label
    // belongs to what was open at the moment of the press.
    processInterButtonLinks(button);
    const bool hasLinks = !button.activatesButtons.empty() || !button.deactivatesButtons.empty() ||
                          !button.exclusiveWith.empty();
    if (m_feedback) {
        // The press counts as accepted if it labelled something, has a non-empty link list, or is
        // actionOnly. Only a press that did none of these is shown as rejected.
        if (!targets.empty() || hasLinks || button.labelAssignmentMode == LabelAssignmentMode::actionOnly) {
            m_feedback->startPulsating(button.id, false);
        } else {
            m_feedback->flashRejected(button.id);
        }
    }
    diagnostic(QStringLiteral("[Zentu.Label] '") + button.label + QStringLiteral("' mode=") +
               labelAssignmentModeName(button.labelAssignmentMode) + QStringLiteral(" targets=") +
               QString::number(targets.size()) + QLatin1Char('\n'));
}

std::vector<Target> TagModeEngine::applyLabel(const AssignedTagLabel& label, LabelAssignmentMode mode) {
    // A window can be past its expiresAt before its scheduled action has run, so expired ones are
    // dropped here and cannot be picked as targets.
    pruneExpiredLagTags();
    std::vector<Candidate> candidates;
    for (const PendingRecordingContext& record : m_pendingRecordings) {
        // An open toggle has no tag yet, so its candidate carries the button's id, while the other
        // two kinds carry a tag id. The target's kind therefore decides how its id is read below.
        candidates.push_back({Candidate::Kind::openToggle, record.button.id, record.engagedAt});
    }
    for (const ActiveLagTagContext& context : m_activeLagTags) {
        candidates.push_back({Candidate::Kind::liveTag, context.tagId, context.engagedAt});
    }
    if (m_latestFinalizedTagId && m_latestFinalizedAt) {
        candidates.push_back({Candidate::Kind::finalizedTag, *m_latestFinalizedTagId, *m_latestFinalizedAt});
    }
    const std::vector<Target> targets = LabelTargetResolver::targets(mode, candidates, now());

    // Only tags in the store count here. One open toggle plus one tag gives 1 and no undo group;
    // two tags give 2 and open one.
    const auto tagTargets = std::count_if(targets.begin(), targets.end(),
                                          [](const Target& each) { return each.kind == Target::Kind::tag; });
    TagManager* store = m_tagManager.data();
    const std::shared_ptr<Platform::UndoManager> undo = store ? store->undoManagerProvider.lock() : nullptr;
    // Several tags labelled by one press are undone in one step.
    const bool grouped = tagTargets > 1 && undo;
    if (grouped) {
        undo->beginUndoGrouping();
    }
    for (const Target& target : targets) {
        if (target.kind == Target::Kind::openToggle) {
            addLabelToPendingRecording(label, target.id);
        } else if (store) {
            store->addLabel(label, target.id);
        }
    }
    if (grouped) {
        undo->setActionName(QStringLiteral("Add Label"));
        undo->endUndoGrouping();
    }
    return targets;
}

void TagModeEngine::addLabelToPendingRecording(const AssignedTagLabel& label, const QUuid& buttonId) {
    PendingRecordingContext* record = pendingRecording(buttonId);
    if (!record) {
        return;
    }
    // Compared by label button, since the label's own id is new on every press and would never
    // match. A repeated press keeps the first label.
    const bool alreadyLabelled =
        std::any_of(record->labels.begin(), record->labels.end(),
                    [&](const AssignedTagLabel& each) { return each.labelButtonId == label.labelButtonId; });
    if (alreadyLabelled) {
        return;
    }
    record->labels.push_back(label);
    if (onPreviewLabelChanged) {
        QStringList names;
        for (const AssignedTagLabel& each : record->labels) {
            names << each.labelNameSnapshot;
        }
        // The callback gets a copy, so it holds no reference into m_pendingRecordings if it
        // changes that list.
        const CustomTagButton button = record->button;
        onPreviewLabelChanged(button, names);
    }
}
