#pragma once

#include <QUrl>
#include <QUuid>

#include <optional>
#include <utility>

class MainWindowContext;

// The window's playhead resolved to a source video, a time in it and the stack clip the playhead
// commands act on, for every feature that reads it. Each asks the context again on every call. Main
// thread only.
namespace WindowPlayhead {

// The playhead on the project's joined timeline: the live edge while pinned to it, else the
// player's time; none without a player.
std::optional<double> globalSeconds(const MainWindowContext& context);
// The playhead resolved to its source video and the time in it; none without a player.
std::optional<std::pair<QUrl, double>> sourceAndLocalTime(const MainWindowContext& context);
// The playhead measured from the start of `source` on the project's joined timeline.
std::optional<double> localTime(const MainWindowContext& context, const QUrl& source);
// The clip the playhead commands act on: the selected clip, else the clip under the playhead.
std::optional<QUuid> clipId(const MainWindowContext& context);

} // namespace WindowPlayhead
