/*
 * Picks what a label is applied to from the candidates and the label mode. `targets` chooses the
 * rule, and both rules turn candidates into targets through `targetOf`; the current time comes
 * from the caller.
 */
#include "TagWindows/LabelTargetResolver.h"

#include <algorithm>

namespace LabelTargetResolver {
namespace {

// Live and finalized tags both become `tag`, so the kind of tag is lost here.
Target targetOf(const Candidate& candidate) {
    return {candidate.kind == Candidate::Kind::openToggle ? Target::Kind::openToggle : Target::Kind::tag,
            candidate.id};
}

std::vector<Target> latestEngaged(const std::vector<Candidate>& candidates) {
    std::vector<Target> result;
    for (const Candidate& candidate : candidates) {
        if (candidate.kind == Candidate::Kind::finalizedTag) {
            continue;
        }
        const Target target = targetOf(candidate);
        // Compares kind and id but not the engagement time; the first occurrence keeps its place.
        if (std::find(result.begin(), result.end(), target) == result.end()) {
            result.push_back(target);
        }
    }
    return result;
}

// Candidates of all kinds compete here, including open toggles and live tags.
std::vector<Target> latestFinalized(const std::vector<Candidate>& candidates, const QDateTime& now) {
    if (candidates.empty()) {
        return {};
    }
    const Candidate* latest = &candidates.front();
    for (const Candidate& candidate : candidates) {
        if (candidate.engagedAt > latest->engagedAt) {
            latest = &candidate;
        }
    }
    const double ageSeconds = double(latest->engagedAt.msecsTo(now)) / 1000.0;
    // An age of exactly 15,000 ms still passes; 15,001 ms gives no target.
    if (ageSeconds > kLatestFinalizedWindowSeconds) {
        return {};
    }
    return {targetOf(*latest)};
}

} // namespace

std::vector<Target> targets(LabelAssignmentMode mode, const std::vector<Candidate>& candidates,
                            const QDateTime& now) {
    switch (mode) {
    case LabelAssignmentMode::latestEngaged:
        return latestEngaged(candidates);
    case LabelAssignmentMode::latestFinalized:
        return latestFinalized(candidates, now);
    case LabelAssignmentMode::actionOnly:
    case LabelAssignmentMode::cutAllNow:
        break;
    }
    return {};
}

} // namespace LabelTargetResolver
