/*
 * Turns a media asset or a composition into a timeline that a player can play, and settles once on
 * ready or failed. Creation starts the loading, and each load answer calls resolve() again until
 * no source is still loading. For a live-review or remote stream without a numeric duration,
 * resolve() also waits for one read of the playlist, whose answer calls it again; after that a
 * timer can keep the seekable range up to date. Playlist reads run on a worker thread and hand
 * their result to the main thread through a weak pointer. Current time and frame steps go through
 * the player, while this is its current item.
 */
#include "Platform/Media/PlayerItem.h"

#include "Platform/Log.h"
#include "Platform/Media/LiveReviewPlaylist.h"
#include "Platform/Media/Player.h"
#include "Platform/SerialQueue.h"

#include <algorithm>
#include <thread>

namespace Platform::Media {

std::shared_ptr<PlayerItem> PlayerItem::create(const MediaLocation& location) {
    return create(MediaAsset::loadForPlayback(location, {}));
}

std::shared_ptr<PlayerItem> PlayerItem::create(const QUrl& fileUrl) {
    return create(MediaLocation::localFile(fileUrl));
}

std::shared_ptr<PlayerItem> PlayerItem::create(std::shared_ptr<MediaAsset> asset) {
    // The item must be owned by a shared_ptr before startLoading() runs: weak_from_this() gives an
    // empty pointer until then, and every load answer would be lost.
    std::shared_ptr<PlayerItem> item(new PlayerItem());
    item->m_asset = std::move(asset);
    item->startLoading();
    return item;
}

std::shared_ptr<PlayerItem> PlayerItem::create(Composition composition) {
    std::shared_ptr<PlayerItem> item(new PlayerItem());
    item->m_composition = std::move(composition);
    item->startLoading();
    return item;
}

namespace {

// A live-review playlist gains a segment a second; a remote stream's list is read once per duration
// of its newest segment, within these bounds.
constexpr int kPlaylistPollMs = 1000;
constexpr int kRemotePollMinMs = 500;
constexpr int kRemotePollMaxMs = 6000;
constexpr auto kPlaylistFetchTimeout = std::chrono::milliseconds(3000);

} // namespace

PlayerItem::~PlayerItem() = default;

void PlayerItem::startLoading() {
    // Every source is probed on its own thread; the item resolves once all have answered. The
    // answers arrive on the main thread; the item may be gone by then.
    std::weak_ptr<PlayerItem> weak = weak_from_this();
    auto whenLoaded = [weak](const std::shared_ptr<MediaAsset>&) {
        if (auto item = weak.lock())
            item->resolve();
    };
    if (m_asset) {
        m_asset->notifyWhenLoaded([weak] {
            if (auto item = weak.lock())
                item->resolve();
        });
        return;
    }
    if (auto problem = m_composition->validate()) {
        // The closure takes its own copy of the error and only a weak pointer, since `problem`
        // ends with this scope and the item may be gone when it runs.
        runOnMain([weak, problem = *problem] {
            if (auto item = weak.lock())
                item->fail(problem);
        });
        return;
    }
    for (const CompositionSegment& segment : m_composition->segments()) {
        // Segments cut from the same file share one asset: three segments over two URLs start two
        // loads.
        if (m_sourceAssets.count(segment.sourceUrl))
            continue;
        m_sourceAssets[segment.sourceUrl] =
            MediaAsset::load(MediaLocation::localFile(segment.sourceUrl), whenLoaded);
    }
}

void PlayerItem::resolve() {
    // Several answers can lead here; once the item is ready or failed, later ones change nothing.
    if (m_status != Status::Unknown)
        return;
    MediaError error;
    if (m_asset) {
        if (m_asset->status() == MediaAsset::Status::Loading)
            return;
        m_timeline = PlaybackTimeline::forAsset(m_asset, &error);
    } else {
        for (const auto& [url, asset] : m_sourceAssets)
            if (asset->status() == MediaAsset::Status::Loading)
                return;
        m_timeline = PlaybackTimeline::forComposition(*m_composition, m_sourceAssets, &error);
    }
    if (!m_timeline) {
        fail(error);
        return;
    }
    // Tested after the timeline is built, because followsPlaylist() looks at its duration. The
    // first pass leaves the status Unknown; playlistRead() sets m_listTried, even after a failed
    // read, so the next pass goes on to ready.
    if (followsPlaylist() && !m_listTried) {
        // Ready once the playlist's span is known: seeks are kept inside it from the start.
        if (!m_pollInFlight) {
            m_pollTimer.setInterval(kPlaylistPollMs);
            connect(&m_pollTimer, &QTimer::timeout, this, [this] { pollPlaylist(); });
        }
        pollPlaylist();
        return;
    }
    m_status = Status::ReadyToPlay;
    Q_EMIT statusChanged(m_status);
}

void PlayerItem::fail(const MediaError& error) {
    if (m_status == Status::Failed)
        return;
    m_status = Status::Failed;
    m_error = error;
    Log::warning(
        "[Zentu.Media]",
        QStringLiteral("item failed: %1 (%2 %3)").arg(error.description, error.domain).arg(error.code));
    Q_EMIT statusChanged(m_status);
}

bool PlayerItem::followsPlaylist() const {
    // A numeric duration means the length is already known, so there is no list to follow.
    if (!m_asset || !m_timeline || m_timeline->duration().isNumeric())
        return false;
    const MediaLocation::Kind kind = m_asset->location().kind();
    return kind == MediaLocation::Kind::LiveReview || kind == MediaLocation::Kind::RemoteStream;
}

bool PlayerItem::isLivePlaylist() const {
    return followsPlaylist() && m_listedEnd.isValid();
}

void PlayerItem::pollPlaylist() {
    if (m_pollInFlight)
        return;
    // One read at a time: with a 1000 ms interval and a 3000 ms timeout, ticks that fall into a
    // slow read are dropped, so answers cannot overtake each other.
    m_pollInFlight = true;
    std::weak_ptr<PlayerItem> weak = weak_from_this();
    std::thread([weak, location = m_asset->location()] {
        const auto playlist = LiveReviewPlaylist::fetch(location, kPlaylistFetchTimeout);
        // The weak pointer is locked only inside this closure, so the worker never holds the last
        // reference to the item.
        runOnMain([weak, playlist] {
            if (auto item = weak.lock())
                item->playlistRead(playlist);
        });
    }).detach();
}

void PlayerItem::playlistRead(const std::optional<LiveReviewPlaylist>& playlist) {
    m_pollInFlight = false;
    if (m_status == Status::Failed)
        return;
    const bool first = !m_listTried;
    m_listTried = true;
    const bool remote = m_asset->location().kind() == MediaLocation::Kind::RemoteStream;
    // A remote list read every half second would fill the log during an outage: the first failure
    // of a run is logged.
    const bool quiet = remote && m_listFailing;
    m_listFailing = !playlist;
    if (!playlist && !quiet) {
        // A live-review address's path holds the server's secret token: only the port is logged.
        Log::warning("[Zentu.Media]",
                     remote ? QStringLiteral("could not read the stream's playlist at %1")
                                  .arg(m_asset->location().loggedAddress())
                            : QStringLiteral("could not read the live-review playlist on port %1")
                                  .arg(m_asset->location().url().port()));
    }
    if (remote && playlist) {
        m_remoteSpan.read(*playlist);
        if (!playlist->segmentSeconds.empty()) {
            m_liveSegment = MediaTime::fromSeconds(playlist->segmentSeconds.back(), 90000);
            // A newest segment of 2 s gives 2000 ms between reads; 0.2 s is raised to 500 ms and
            // 10 s is cut to 6000 ms.
            m_pollTimer.setInterval(std::clamp(static_cast<int>(playlist->segmentSeconds.back() * 1000),
                                               kRemotePollMinMs, kRemotePollMaxMs));
        }
    }
    // Returning here leaves the timer unstarted and m_listedEnd invalid, so isLivePlaylist() stays
    // false.
    if (remote && first && !m_remoteSpan.isKnown()) {
        // No media playlist to follow (a list of variants, or no answer): a live stream without span.
        resolve();
        return;
    }
    // A failed first read still yields a valid end of zero, an empty range that later reads
    // extend. With 12 s known, an answer of 10 s leaves 12 s.
    MediaTime end = m_listedEnd.isValid() ? m_listedEnd : MediaTime::zero();
    if (playlist) {
        // The list only grows; a shorter answer is a stale one.
        const MediaTime listed =
            MediaTime::fromSeconds(remote ? m_remoteSpan.end() : playlist->listedSeconds, 90000);
        if (listed.isNumeric() && listed > end)
            end = listed;
        // Held to the end so that the range never turns inside out.
        if (remote)
            m_listedStart = std::min(end, MediaTime::fromSeconds(m_remoteSpan.start(), 90000));
    }
    const bool moved = end != m_listedEnd;
    m_listedEnd = end;
    // Only a list that says it has ended stops the timer; a failed read keeps it running, or
    // starts it.
    if (playlist && playlist->ended)
        m_pollTimer.stop();
    else if (!m_pollTimer.isActive())
        m_pollTimer.start();
    if (first) {
        resolve();
        return;
    }
    if (moved)
        Q_EMIT seekableRangeChanged();
}

bool PlayerItem::isGrowing() const {
    if (m_status != Status::ReadyToPlay || !m_asset)
        return false;
    return m_asset->isGrowing() || isLivePlaylist();
}

MediaTime PlayerItem::seekableEnd() const {
    if (!isGrowing())
        return MediaTime::invalid();
    if (isLivePlaylist())
        return m_listedEnd;
    return duration(); // the readable end of the snapshot
}

MediaTime PlayerItem::seekableStart() const {
    if (!isGrowing())
        return MediaTime::invalid();
    // The start is set for remote streams only; a live-review range begins at zero.
    return m_listedStart.isValid() ? m_listedStart : MediaTime::zero();
}

MediaTime PlayerItem::duration() const {
    return m_timeline ? m_timeline->duration() : MediaTime::invalid();
}

QSize PlayerItem::presentationSize() const {
    return m_timeline ? m_timeline->renderSize() : QSize();
}

float PlayerItem::nominalFrameRate() const {
    return m_timeline ? m_timeline->nominalFrameRate() : 0.0f;
}

MediaTime PlayerItem::currentTime() const {
    // The player may have moved on to another item, whose time is not this one's.
    if (m_player && m_player->currentItem().get() == this)
        return m_player->currentTime();
    return MediaTime::zero();
}

void PlayerItem::stepByCount(int count) {
    if (m_player && m_player->currentItem().get() == this)
        m_player->stepByCount(count);
}

bool PlayerItem::canStepForward() const {
    if (!m_player || m_player->currentItem().get() != this || m_status != Status::ReadyToPlay)
        return false;
    const MediaTime end = duration();
    // Without a numeric duration there is no known end to stop at. The comparison needs
    // itemTime(): with a shift of 30 s, 4 s into a 10 s item currentTime() reads 34 s and would
    // seem past the end.
    return !end.isNumeric() || m_player->itemTime() < end;
}

bool PlayerItem::canStepBackward() const {
    if (!m_player || m_player->currentItem().get() != this || m_status != Status::ReadyToPlay)
        return false;
    return m_player->itemTime() > MediaTime::zero();
}

} // namespace Platform::Media
