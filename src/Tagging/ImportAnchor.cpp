/*
 * Works out the one shift that brings a chosen moment of an import to the playhead, and lists the
 * moments to choose from. Tag times come from the caller's `globalStart` function in both parts,
 * so the list and the offset agree only if they are given the same one. A candidate refers to its
 * tag by id, which anchorStart looks up again in the data.
 */
#include "Tagging/ImportAnchor.h"

#include "Tagging/TagListReadControl.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// Clock texts stop making sense long before a double loses its tenths; a century is plenty.
constexpr double kLongestClockSeconds = 100.0 * 365 * 24 * 3600;

} // namespace

// The track start answers 0 even when there are no tags; the other two kinds then give none.
std::optional<double> ImportAnchor::anchorStart(const TagExportData& data, const Anchor& anchor,
                                                const GlobalStart& globalStart) {
    switch (anchor.kind()) {
    case Anchor::Kind::trackStart:
        return 0.0;
    case Anchor::Kind::tag:
        for (const VideoTag& tag : data.tags) {
            if (tag.id == anchor.tagId()) {
                return globalStart(tag);
            }
        }
        // An unknown id falls back to the earliest tag. That kind leaves the switch, so the call
        // nests once at most.
        return anchorStart(data, Anchor::earliestTag(), globalStart);
    case Anchor::Kind::earliestTag:
        break;
    }
    std::optional<double> earliest;
    for (const VideoTag& tag : data.tags) {
        const double start = globalStart(tag);
        if (!earliest || start < *earliest) {
            earliest = start;
        }
    }
    return earliest;
}

double ImportAnchor::offset(const TagExportData& data, double playhead,
                            const GlobalStart& globalStart) const {
    if (!m_anchor) {
        return 0;
    }
    const std::optional<double> start = anchorStart(data, *m_anchor, globalStart);
    // With the playhead at 30 s, an anchor at 12.5 s gives 17.5 and one at 45 s gives -15; the
    // result is not limited at 0.
    return start ? playhead - *start : 0;
}

const ImportAnchorCandidate& ImportAnchorCandidate::trackStartRow() {
    static const ImportAnchorCandidate row{QUuid(QStringLiteral("00000000-0000-0000-0000-00000000BEEF")),
                                           ImportAnchor::Anchor::trackStart(),
                                           QStringLiteral("Start of their track"), 1, 0};
    return row;
}

std::vector<ImportAnchorCandidate> ImportAnchorCandidate::list(const TagExportData& data,
                                                               const ImportAnchor::GlobalStart& globalStart,
                                                               TagListReadControl* control) {
    if (data.tags.empty()) {
        return {};
    }
    struct Placed {
        const VideoTag* tag;
        double start;
    };
    // Progress in three even parts (placing, sorting, numbering), looked at every few thousand tags.
    constexpr size_t kStep = 4096;
    // For 10000 tags the total is 30000: placing ends at 10000, sorting at 20000, numbering at
    // 30000. The sort reports nothing while it runs.
    const qint64 total = qint64(data.tags.size()) * 3;
    std::vector<Placed> placed;
    placed.reserve(data.tags.size());
    for (const VideoTag& tag : data.tags) {
        if (placed.size() % kStep == 0) {
            TagListReadControl::advance(control, qint64(placed.size()), total);
        }
        placed.push_back({&tag, globalStart(tag)});
    }
    TagListReadControl::advance(control, qint64(placed.size()), total);
    // Titles compare in plain UTF-16 order (case-sensitive, no locale).
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        if (a.start != b.start) {
            return a.start < b.start;
        }
        return a.tag->title < b.tag->title;
    });
    TagListReadControl::advance(control, 2 * qint64(placed.size()), total);
    std::vector<ImportAnchorCandidate> candidates;
    candidates.reserve(placed.size() + 1);
    candidates.push_back(trackStartRow());
    QHash<QString, qint64> counts;
    for (const Placed& p : placed) {
        if (candidates.size() % kStep == 0) {
            TagListReadControl::advance(control, 2 * qint64(placed.size()) + qint64(candidates.size()),
                                        total);
        }
        // A new title starts from 0, so its first tag gets 1. Counting after the sort makes the
        // numbers follow time, not the order in the file.
        const qint64 occurrence = ++counts[p.tag->title];
        candidates.push_back(
            {p.tag->id, ImportAnchor::Anchor::tag(p.tag->id), p.tag->title, occurrence, p.start});
    }
    TagListReadControl::advance(control, total, total);
    return candidates;
}

QString ImportAnchorCandidate::displayTitle() const {
    QString text = label;
    if (occurrence >= 2) {
        text += QLatin1Char(' ') + QString::number(occurrence);
    }
    return text + QStringLiteral("  \u00B7  ") + timecode(start);
}

QString ImportAnchorCandidate::timecode(double seconds) {
    // This also keeps the conversion to qint64 below within range. Negative infinity gets the
    // dashes, while finite negative times are raised to 0.
    if (!std::isfinite(seconds) || seconds > kLongestClockSeconds) {
        return QStringLiteral("--:--.-");
    }
    // Whole tenths keep the seconds from reading 60.0. For 125.34 s there are 1253 tenths: 2
    // minutes and 5.3 s, filled to "05.3", which reads 2:05.3.
    const double tenths = std::round(std::max(seconds, 0.0) * 10);
    const qint64 minutes = qint64(tenths) / 600;
    const double rest = (tenths - double(minutes) * 600) / 10;
    QString restText = QString::number(rest, 'f', 1);
    if (restText.size() < 4) {
        restText.prepend(QLatin1Char('0'));
    }
    return QString::number(minutes) + QLatin1Char(':') + restText;
}
