#include "App/WindowPlayhead.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "Document/ProjectDocument.h"
#include "Platform/Media/Player.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/JsonCoding.h"
#include "Stack/StackManager.h"

#include <QSet>

using Platform::MediaTime;

namespace WindowPlayhead {

namespace {

// Times built for resolving the playhead.
MediaTime playheadMediaTime(double seconds) {
    return MediaTime::fromSeconds(seconds, 600);
}

} // namespace

std::optional<double> globalSeconds(const MainWindowContext& context) {
    const VideoPlayerView* player = context.videoPlayerView();
    if (!player)
        return std::nullopt;
    if (player->isLiveMode() && player->isPinnedToLiveEdge)
        return playheadMediaTime(player->liveEdgeSeconds()).seconds();
    if (!player->player())
        return std::nullopt;
    // A source of a joined project loaded on its own plays in its own time: its offset on the
    // joined timeline is added back (it is 0 while the whole composition plays).
    return player->player()->currentTime().seconds() + player->cumulativeTimeOffset;
}

std::optional<std::pair<QUrl, double>> sourceAndLocalTime(const MainWindowContext& context) {
    const std::optional<double> global = globalSeconds(context);
    if (!global)
        return std::nullopt;
    VideoPlayerView* player = context.videoPlayerView();
    if (const std::optional<SourceSeams::ResolvedSource> resolved =
            player->resolveSource(playheadMediaTime(*global)))
        return std::make_pair(resolved->url, resolved->local.seconds());
    // Not resolved on the composition: the file the player holds, in its own time. That is the
    // window's video, unless a stack item of another video had its own file loaded.
    const double local = *global - player->cumulativeTimeOffset;
    if (const std::optional<QUrl>& loaded = player->currentVideoURL())
        return std::make_pair(*loaded, local);
    if (const std::optional<QUrl> shown = context.shownVideoURL())
        return std::make_pair(*shown, local);
    return std::nullopt;
}

std::optional<double> localTime(const MainWindowContext& context, const QUrl& source) {
    const std::optional<double> global = globalSeconds(context);
    if (!global)
        return std::nullopt;
    if (const ProjectDocument* doc = context.currentDocument()) {
        if (const std::optional<double> offset =
                doc->sourceGroup.cumulativeOffset(JsonCoding::urlString(source)))
            return *global - *offset;
    }
    return global;
}

std::optional<QUuid> clipId(const MainWindowContext& context) {
    StackPane* stack = context.stackPane();
    const std::shared_ptr<StackManager>& stackManager = context.currentStackManager();
    if (!stack || !stackManager)
        return std::nullopt;
    const QSet<QUuid> selected = stack->selectedItemIds();
    if (!selected.isEmpty()) {
        const std::optional<StackItem> item = stackManager->item(*selected.begin());
        if (item && item->content.isClip())
            return item->id;
    }
    const std::optional<std::pair<QUrl, double>> playhead = sourceAndLocalTime(context);
    if (!playhead)
        return std::nullopt;
    const auto& [source, local] = *playhead;
    for (const StackRow& row : stackManager->stack().rows) {
        for (const StackItem& item : row.items) {
            const StackClip* clip = item.content.asClip();
            // Start inclusive, end exclusive: a clip that begins where another ends takes the playhead.
            if (clip && clip->videoURL.path() == source.path() && clip->trimStart <= local &&
                local < clip->trimEnd)
                return item.id;
        }
    }
    return std::nullopt;
}

} // namespace WindowPlayhead
