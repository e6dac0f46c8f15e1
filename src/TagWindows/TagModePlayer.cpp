#include "TagWindows/TagModePlayer.h"

using Platform::MediaTime;

std::optional<TagModePlayer::ResolvedSource>
TagModePlayer::resolveSource(const SourceGroup& group, MediaTime globalTime,
                             const std::function<std::optional<QUrl>(const QString&)>& urlForKey) {
    if (!globalTime.isNumeric()) {
        return std::nullopt;
    }
    const std::optional<SourceGroup::LocalTime> local = group.localTime(globalTime.seconds());
    if (!local) {
        return std::nullopt;
    }
    const std::optional<QUrl> url = urlForKey ? urlForKey(local->key) : std::nullopt;
    const std::optional<size_t> index = group.index(local->key);
    if (!url || !index) {
        return std::nullopt;
    }
    return ResolvedSource{*url, MediaTime::fromSeconds(local->local),
                          MediaTime::fromSeconds(group.entries[*index].duration)};
}
