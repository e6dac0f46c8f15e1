#include "Tagging/TagImportPlan.h"

#include "Platform/MediaTime.h"
#include "Shared/JsonCoding.h"
#include "Shared/TextEquality.h"
#include "Tagging/TagManager.h"

#include <cmath>
#include <limits>
#include <unordered_map>

using Platform::MediaTime;

namespace {

// Times are compared to within half a tick of the 1/600 s grid they were rounded to: two such times
// lie in the same tick or in neighbouring ones.
constexpr double kTicksPerSecond = 600;
constexpr double kLargestTick = 1e15;
// A tag that ends at the end of the last video, added up on the project's timeline from its
// source's start, can come out a rounding error past the sum of the sources' lengths: it still fits.
constexpr double kTimelineSlackSeconds = 1e-9;
// How far a time written to the millisecond may lie from the time it stands for.
constexpr double kListRoundingSeconds = 0.0005;

// The tags already held and those the import added, for the duplicate check: an imported tag is left
// out only when one of them is that very tag (video path, title, category, start and duration); a tag
// 0.1 s away is another tag. Each tag is filed under its key and the tick of its start, so a check
// looks at the few tags of three ticks, whatever the number of tags with the same title.
class DuplicateFinder {
public:
    // Where the same tag was found: among the tags the store held, or among those the import added
    // before (a list that repeats a tag, or two tags fitted onto one spot).
    enum class Found { nowhere, held, earlierInImport };

    explicit DuplicateFinder(size_t expected) { m_cells.reserve(expected); }

    void add(const VideoTag& tag, Found origin) {
        const std::optional<qint64> tick = tickOf(tag.timestamp);
        if (tick) {
            m_cells.emplace(Cell{keyId(tag), *tick},
                            Span{tag.timestamp, tag.duration, origin == Found::held});
        }
    }

    // A tag the store held counts before one the import added.
    Found find(const VideoTag& tag) {
        const std::optional<qint64> tick = tickOf(tag.timestamp);
        if (!tick) {
            return Found::nowhere;
        }
        const int key = keyId(tag);
        Found found = Found::nowhere;
        for (qint64 near = *tick - 1; near <= *tick + 1; ++near) {
            const auto [first, last] = m_cells.equal_range(Cell{key, near});
            for (auto it = first; it != last; ++it) {
                if (sameSpan(it->second, tag)) {
                    if (it->second.held) {
                        return Found::held;
                    }
                    found = Found::earlierInImport;
                }
            }
        }
        return found;
    }

private:
    struct Span {
        double start = 0;
        std::optional<double> duration;
        bool held = false;
    };
    struct Cell {
        int key = 0;
        qint64 tick = 0;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    struct CellHash {
        size_t operator()(const Cell& cell) const noexcept {
            return std::hash<qint64>()(cell.tick * 1000003 + cell.key);
        }
    };
    struct Key {
        QString path;
        QString title;
        QUuid category;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed) noexcept {
            return qHashMulti(seed, key.path, key.title, key.category);
        }
    };

    static bool sameTime(double a, double b) { return std::fabs(a - b) < 0.5 / kTicksPerSecond; }
    static bool sameSpan(const Span& span, const VideoTag& tag) {
        const bool sameDuration = span.duration && tag.duration
                                      ? sameTime(*span.duration, *tag.duration)
                                      : span.duration.has_value() == tag.duration.has_value();
        return sameTime(span.start, tag.timestamp) && sameDuration;
    }
    static std::optional<qint64> tickOf(double seconds) {
        const double ticks = std::round(seconds * kTicksPerSecond);
        if (!std::isfinite(ticks) || std::fabs(ticks) > kLargestTick) {
            return std::nullopt; // such a time is never the same as another
        }
        return qint64(ticks);
    }

    // The key's number; tags of one video mostly follow one another, so its path is decoded once
    // for each run of them.
    int keyId(const VideoTag& tag) {
        if (!m_lastVideo || *m_lastVideo != tag.videoURL) {
            m_lastVideo = tag.videoURL;
            m_lastPath = tag.videoURL.path(QUrl::FullyDecoded);
        }
        const Key key{m_lastPath, TextEquality::canonical(tag.title), tag.categoryId};
        const auto found = m_keys.constFind(key);
        if (found != m_keys.constEnd()) {
            return *found;
        }
        const int id = int(m_keys.size());
        m_keys.insert(key, id);
        return id;
    }

    std::unordered_multimap<Cell, Span, CellHash> m_cells;
    QHash<Key, int> m_keys;
    std::optional<QUrl> m_lastVideo;
    QString m_lastPath;
};

// The nearest multiple of 1/600 s, not past `ceiling`; a time too large for a media time stays.
double onMediaGrid(double seconds, double ceiling = std::numeric_limits<double>::infinity()) {
    const MediaTime time = MediaTime::fromSeconds(seconds);
    if (!time.isNumeric()) {
        return seconds;
    }
    const double snapped = time.seconds();
    return snapped > ceiling ? std::max(std::floor(ceiling * kTicksPerSecond) / kTicksPerSecond, 0.0)
                             : snapped;
}

// Where a time of the project's timeline lies: the source and the time in it, brought onto that
// source's 1/600 s grid. Each source's grid begins at the source's own start on the timeline, which
// rarely lies on the timeline's grid, so a time just before a join may be nearer the next source's
// start than the last grid time before the join: it goes there, and so does a time no further
// before the join than `joinSlack` (the rounding of the list it comes from). A source of unknown
// length has no end to clamp to: the time inside it stays as far in as the timeline says.
std::optional<SourceGroup::LocalTime> placedOnGrid(const SourceGroup& group, double start,
                                                   double joinSlack = 0) {
    std::optional<SourceGroup::LocalTime> local = group.localTime(start);
    if (!local) {
        return local;
    }
    const size_t index = group.index(local->key).value_or(0);
    const double length = group.entries[index].duration;
    const double sourceStart = group.cumulativeOffset(local->key).value_or(0);
    if (!(length > 0)) {
        local->local = onMediaGrid(start - sourceStart);
        return local;
    }
    local->local = onMediaGrid(local->local, length);
    const double join = sourceStart + length;
    if (index + 1 < group.entries.size() && start < join &&
        (join - start <= joinSlack || join - start <= std::fabs(start - (sourceStart + local->local)))) {
        return SourceGroup::LocalTime{group.entries[index + 1].sourceKey, 0};
    }
    return local;
}

// A source whose length is not known yet (0): the global timeline cannot say where it ends.
bool hasUnknownLength(const SourceGroup& group, const QString& key) {
    const std::optional<size_t> index = group.index(key);
    return index && !(group.entries[*index].duration > 0);
}

// Where the tags of one video of the file stand in the project: the source they match, and where
// that source starts on the global timeline. Worked out once for each run of tags of one video.
class SourceMatcher {
public:
    struct Match {
        std::optional<QString> source;
        bool unknownLength = false;
        std::optional<double> sourceStart; // on the global timeline
    };

    explicit SourceMatcher(const std::optional<SourceGroup>& group)
        : m_group(group) {
        if (m_group) {
            for (const SourceGroup::Entry& entry : m_group->entries) {
                m_urls.push_back(JsonCoding::parseUrl(entry.sourceKey));
            }
        }
    }

    const Match& match(const QUrl& video) {
        if (m_last && m_last->first == video) {
            return m_last->second;
        }
        Match match;
        if (m_group) {
            match.source = TagManager::matchedSourceKey(video, *m_group);
            if (match.source) {
                match.unknownLength = hasUnknownLength(*m_group, *match.source);
                match.sourceStart = m_group->cumulativeOffset(*match.source);
            }
        }
        m_last = {video, match};
        return m_last->second;
    }

    // The video of the source with `key`, parsed once.
    std::optional<QUrl> url(const QString& key) const {
        const std::optional<size_t> index = m_group ? m_group->index(key) : std::nullopt;
        return index ? m_urls[*index] : std::nullopt;
    }

private:
    const std::optional<SourceGroup>& m_group;
    std::vector<std::optional<QUrl>> m_urls;
    std::optional<std::pair<QUrl, Match>> m_last;
};

} // namespace

TagImportPlan TagImportPlan::make(const TagExportData& data, const QUrl& targetVideoURL, double offset,
                                  const std::optional<SourceGroup>& sourceGroup,
                                  const std::vector<TagCategory>& heldCategories,
                                  const std::vector<VideoTag>& heldTags, TagListReadControl* control) {
    const std::optional<SourceGroup> group =
        (sourceGroup && !sourceGroup->isEmpty()) ? sourceGroup : std::optional<SourceGroup>();
    TagImportPlan plan;

    // Categories merge by name. A new name whose id is taken gets a fresh id, so the import never
    // shadows a category it did not add, and undoing it removes only what it added.
    std::vector<TagCategory> categories = heldCategories;
    QHash<QUuid, QUuid> categoryMap;
    for (const TagCategory& imported : data.categories) {
        const auto sameName = std::find_if(categories.begin(), categories.end(), [&](const TagCategory& c) {
            return TextEquality::equal(c.name, imported.name);
        });
        if (sameName != categories.end()) {
            if (sameName->id != imported.id) {
                categoryMap.insert(imported.id, sameName->id);
            }
            continue;
        }
        TagCategory added = imported;
        const bool idTaken = std::any_of(categories.begin(), categories.end(),
                                         [&](const TagCategory& c) { return c.id == imported.id; });
        if (idTaken) {
            added.id = QUuid::createUuid();
            categoryMap.insert(imported.id, added.id);
        }
        categories.push_back(added);
        plan.addedCategories.push_back(added);
    }

    double timelineLength = 0;
    if (group) {
        for (const SourceGroup::Entry& entry : group->entries) {
            timelineLength += entry.duration;
        }
    }

    DuplicateFinder duplicates(heldTags.size() + data.tags.size());
    constexpr size_t kProgressStep = 4096;
    const qint64 total = qint64(heldTags.size() + data.tags.size());
    for (size_t i = 0; i < heldTags.size(); ++i) {
        if (i % kProgressStep == 0) {
            TagListReadControl::advance(control, qint64(i), total);
        }
        duplicates.add(heldTags[i], DuplicateFinder::Found::held);
    }

    SourceMatcher sources(group);
    // A tag list taken at its own times into a project of several videos: its tags (on the list's
    // timeline, on no source) are placed from the times as the list gives them, not from those
    // already on the timeline's grid, so that each lands on its own video's grid where it was.
    const bool placesListedTimes =
        group && group->entries.size() > 1 && offset == 0 && data.listedTimes.size() == data.tags.size();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    plan.inserted.reserve(data.tags.size());
    for (size_t i = 0; i < data.tags.size(); ++i) {
        if (i % kProgressStep == 0) {
            TagListReadControl::advance(control, qint64(heldTags.size() + i), total);
        }
        const VideoTag& original = data.tags[i];
        VideoTag tag = original;
        tag.id = QUuid::createUuid();
        tag.timestamp = MediaTime::fromSeconds(original.timestamp).seconds();
        if (original.duration) {
            tag.duration = MediaTime::fromSeconds(*original.duration).seconds();
        }
        // A tag of a source whose length is not known keeps that source and its own time: mapped
        // through the global timeline it would land on another source, or at 0 s.
        const SourceMatcher::Match& source = sources.match(tag.videoURL);
        const bool onOwnSource = source.source && source.unknownLength;
        const TagExportData::ListedTime* listed =
            placesListedTimes && !source.source ? &data.listedTimes[i] : nullptr;
        double start =
            listed ? listed->start
                   : (onOwnSource ? tag.timestamp : source.sourceStart.value_or(0) + tag.timestamp) + offset;
        std::optional<double> length = tag.duration;
        if (listed && std::isfinite(start)) {
            // Brought onto the grid of the video the list's time lies in, from the list's own start
            // and end, before it is fitted to the timeline. Lists give times to the millisecond: a
            // time within half of one before a join is taken for the next video's start.
            if (const auto local = placedOnGrid(*group, start, kListRoundingSeconds)) {
                const double sourceStart = group->cumulativeOffset(local->key).value_or(0);
                if (length) {
                    const double end = onMediaGrid(start + listed->length - sourceStart);
                    length = std::max(onMediaGrid(end - local->local), 0.0);
                }
                start = sourceStart + local->local;
            }
        }
        if (!std::isfinite(start) || (length && !std::isfinite(*length))) {
            ++plan.notANumber; // a time that is not a number never reaches the store
            continue;
        }
        bool adjusted = false;
        if (start < 0) {
            start = 0;
            adjusted = true;
        } else if (onOwnSource) {
            // no end to fit it to
        } else if (timelineLength > 0 && start > timelineLength + kTimelineSlackSeconds) {
            adjusted = true;
            if (!length) {
                start = timelineLength;
            } else if (*length >= VideoTag::kMinimumSpanSeconds) {
                start = std::max(timelineLength - *length, 0.0);
            } else {
                start = std::max(timelineLength - VideoTag::kMinimumSpanSeconds, 0.0);
            }
        }
        if (!onOwnSource && timelineLength > 0 && length &&
            start + *length > timelineLength + kTimelineSlackSeconds) {
            length = std::max(timelineLength - start, VideoTag::kMinimumSpanSeconds);
            adjusted = true;
        }

        QUrl video = targetVideoURL;
        double localStart = start;
        if (onOwnSource) {
            if (const std::optional<QUrl> url = sources.url(*source.source)) {
                video = *url;
            }
        } else if (group) {
            if (const auto local = placedOnGrid(*group, start)) {
                if (const std::optional<QUrl> url = sources.url(local->key)) {
                    video = *url;
                    localStart = local->local;
                }
            }
        }
        tag.videoURL = video;
        tag.timestamp = localStart;
        tag.duration = length;
        tag.categoryId = categoryMap.value(tag.categoryId, tag.categoryId);
        if (const DuplicateFinder::Found found = duplicates.find(tag);
            found != DuplicateFinder::Found::nowhere) {
            if (found == DuplicateFinder::Found::held) {
                ++plan.alreadyHeld;
            } else if (adjusted) {
                ++plan.fittedOntoAnother;
            } else {
                ++plan.repeated;
            }
            continue;
        }
        tag.modifiedAt = now;
        if (adjusted) {
            ++plan.adjusted;
        }
        duplicates.add(tag, DuplicateFinder::Found::earlierInImport);
        plan.inserted.push_back(std::move(tag));
    }
    TagListReadControl::advance(control, total, total);
    return plan;
}
