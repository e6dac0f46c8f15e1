// What a follower holds of the recording (the segments it handed on, which a follower that replaces
// it passes over) and the first bytes it looks at to tell whether a segment holds the footage it did.
#include "Recording/Stream/HLSSegmentFollower.h"
#include "Recording/Stream/HLSSegmentRequest.h"

#include "Platform/Log.h"

#include <QCryptographicHash>

#include <thread>

using HLSSegmentRequest::requestFor;
using Platform::Media::StreamDownload;

HLSSegmentFollower::Held HLSSegmentFollower::held() const {
    std::lock_guard lock(m_progressMutex);
    Held held = m_held;
    held.playlistUrl = m_playlistUrl;
    return held;
}

void HLSSegmentFollower::continueAfter(Held earlier) {
    std::lock_guard lock(m_stateMutex);
    if (m_started || earlier.playlistUrl != m_playlistUrl || earlier.segments.empty())
        return;
    // What it handed on is held by this capture too, as long as it stays listed.
    {
        std::lock_guard progress(m_progressMutex);
        m_held.segments = earlier.segments;
        m_held.leadingDigests = earlier.leadingDigests;
    }
    m_heldBefore = std::move(earlier);
}

void HLSSegmentFollower::noteHeld(const Segment& segment, const QByteArray& leadingDigest) {
    std::lock_guard lock(m_progressMutex);
    m_held.segments[segment.sequence] = segment;
    if (!leadingDigest.isEmpty())
        m_held.leadingDigests[segment.sequence] = leadingDigest;
}

bool HLSSegmentFollower::heldBefore(const Segment& segment) {
    if (!m_heldBefore)
        return false;
    const auto listed = m_heldBefore->segments.find(segment.sequence);
    if (listed == m_heldBefore->segments.end() || listed->second != segment)
        return false;
    // Listed as it was when it was handed on; its first bytes tell a stream restarted under the
    // same names (a look not answered in time leaves the list's word).
    const auto digest = m_heldBefore->leadingDigests.find(segment.sequence);
    if (digest != m_heldBefore->leadingDigests.end() &&
        footageAt(segment, digest->second) == Footage::other) {
        Platform::Log::info(
            QStringLiteral("[Zentu.Stream]"),
            QStringLiteral("segment %1 is listed as it was when it was recorded, but holds other footage — "
                           "taken as new")
                .arg(segment.sequence));
        return false;
    }
    return true;
}

// --- first bytes looked at beside the pass ----------------------------------------------------------

struct HLSSegmentFollower::FootageLook {
    Segment segment;
    std::optional<QByteArray> taken; // the digest to compare with; none: the digest is to be kept
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<QByteArray> leading; // the first bytes, or none when they could not be fetched
};

std::shared_ptr<HLSSegmentFollower::FootageLook>
HLSSegmentFollower::startFootageLook(const Segment& segment, std::optional<QByteArray> taken) {
    auto look = std::make_shared<FootageLook>();
    look->segment = segment;
    look->taken = std::move(taken);
    if (segment.byteRange && !segment.byteRange->isRequestable()) {
        look->done = true;
        return look;
    }
    const ByteRange leading =
        segment.byteRange ? ByteRange{std::min<std::int64_t>(segment.byteRange->length, kLeadingBytes),
                                      segment.byteRange->start}
                          : ByteRange{kLeadingBytes, 0};
    // Not counted as progress: a few bytes say nothing of whether the link carries the stream.
    const StreamDownload::Request request = requestFor(
        segment.url, leading, m_rules, 20000, segmentDeadlineMs(segment.duration, m_targetDuration),
        StreamDownload::kSegmentCap, [weak = weak_from_this()] {
            const auto follower = weak.lock();
            return !follower || follower->isStopped();
        });
    std::thread([look, request] {
        const StreamDownload::Result result = StreamDownload().fetch(request);
        std::lock_guard lock(look->mutex);
        if (result.ok())
            look->leading = result.body.left(kLeadingBytes);
        look->done = true;
        look->finished.notify_all();
    }).detach();
    return look;
}

HLSSegmentFollower::Footage HLSSegmentFollower::footageAt(const Segment& segment, const QByteArray& taken) {
    const auto about = [&](const FootageLook& look) {
        return look.segment == segment && look.taken == taken;
    };
    bool startedNow = false;
    if (!m_footageLook || (!about(*m_footageLook) && [&] {
            std::lock_guard lock(m_footageLook->mutex);
            return m_footageLook->done;
        }())) {
        m_footageLook = startFootageLook(segment, taken);
        startedNow = true;
    }
    const std::shared_ptr<FootageLook> look = m_footageLook;
    if (!about(*look))
        return Footage::unknown; // the one look under way is about another segment
    std::unique_lock lock(look->mutex);
    // A look started at an earlier reading is not waited for: its answer counts once it has come.
    if (!look->finished.wait_for(lock, std::chrono::milliseconds(startedNow ? kFootageLookWaitMs : 0),
                                 [&] { return look->done; }))
        return Footage::unknown;
    m_footageLook.reset(); // each answer counts once
    return look->leading && leadingDigest(*look->leading) != taken ? Footage::other : Footage::same;
}

void HLSSegmentFollower::collectKeptDigest() {
    if (!m_footageLook || m_footageLook->taken)
        return;
    // Held here, the look outlives the lock on its mutex when the reset below lets it go.
    const std::shared_ptr<FootageLook> look = m_footageLook;
    std::lock_guard lock(look->mutex);
    if (!look->done)
        return;
    const Segment& segment = look->segment;
    const auto listed = m_listed.find(segment.sequence);
    if (look->leading && listed != m_listed.end() && listed->second == segment &&
        !m_leadingDigests.count(segment.sequence))
        m_leadingDigests[segment.sequence] = leadingDigest(*look->leading);
    m_footageLook.reset();
}
