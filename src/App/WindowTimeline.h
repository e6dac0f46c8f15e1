#pragma once

#include "Platform/MediaTime.h"
#include "Shared/SourceGroup.h"
#include "Track/TagNavigationRule.h"
#include "Track/TagVideoFilter.h"

#include <optional>

class MainWindowContext;
class QUrl;
struct VideoTag;

// How the window's timeline places things, for every feature that reads it: its continuous source
// group, its row order, the playhead and a tag's start on the one global timeline. Each asks the
// context again on every call. Main thread only.
namespace WindowTimeline {

// The document's source group when it makes a continuous timeline (two or more videos with a
// positive total length).
std::optional<SourceGroup> continuousGroup(const MainWindowContext& context);
// The timeline's rows in their shown order (a label shown twice takes its later place).
TagNavigationRule::RowOrder rowOrder(const MainWindowContext& context);
// The playhead on the global timeline: the player's time (or `time`) plus the start of the current
// video when the videos play one at a time.
double playheadSeconds(const MainWindowContext& context,
                       std::optional<Platform::MediaTime> time = std::nullopt);
// A tag's start on the timeline's global timeline; its own timestamp without a timeline.
double tagGlobalStart(const MainWindowContext& context, const VideoTag& tag);
// The start of a video on the player's continuous composition; 0 without one.
double sourceOffset(const MainWindowContext& context, const QUrl& videoURL);
// Picks the tags of the timeline's videos (the continuous group's, else `referenceURL`'s).
TagVideoFilter videoFilter(const MainWindowContext& context, const QUrl& referenceURL);

} // namespace WindowTimeline
