#pragma once

#include "TagWindows/CustomTagTypes.h"

#include <QDateTime>
#include <QUuid>

#include <vector>

// Which recordings and tags a label button's press labels: a pure rule over what Tag mode has open.
namespace LabelTargetResolver {

// How long after its engagement the newest candidate still takes a latest-finalized label.
constexpr double kLatestFinalizedWindowSeconds = 15.0;

struct Candidate {
    enum class Kind { openToggle, liveTag, finalizedTag };
    Kind kind;
    QUuid id; // the button of an open toggle, else the tag
    QDateTime engagedAt;

    friend bool operator==(const Candidate&, const Candidate&) = default;
};

struct Target {
    enum class Kind { openToggle, tag };
    Kind kind;
    QUuid id; // the button of an open toggle, else the tag

    friend bool operator==(const Target&, const Target&) = default;
};

// In the order the label is to be applied. latestEngaged: every open toggle and live tag, in the
// order given, without repeats. latestFinalized: the first candidate with the latest engagement when
// it is at most 15 s old (a date in the future passes). actionOnly and cutAllNow: none.
std::vector<Target> targets(LabelAssignmentMode mode, const std::vector<Candidate>& candidates,
                            const QDateTime& now);

} // namespace LabelTargetResolver
