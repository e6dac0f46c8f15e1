// What a follower holds of the recording (the segments it handed on and where its footage ends, after
// which a follower that replaces it goes on) and the first bytes it looks at to tell whether a
// segment holds the footage it did.
#include "Recording/Stream/HLSSegmentFollower.h"
#include "Recording/Stream/HLSSegmentRequest.h"

#include "Platform/Log.h"

#include <QCryptographicHash>

#include <algorithm>

#include <thread>

using HLSSegmentRequest::requestFor;
using Platform::Media::StreamDownload;

HLSSegmentFollower::Held HLSSegmentFollower::held() const {
    std::lock_guard lock(m_progressMutex);
    Held held = m_held;
    held.playlistUrl = m_playlistUrl;
    held.lastPicture = m_lastPictureEnd;
    return held;
}

void HLSSegmentFollower::noteHeld(const Segment& segment, const QByteArray& leadingDigest) {
    std::lock_guard lock(m_progressMutex);
    m_held.segments[segment.sequence] = segment;
    if (!leadingDigest.isEmpty())
        m_held.leadingDigests[segment.sequence] = leadingDigest;
}

void HLSSegmentFollower::noteContinuation(std::int64_t sequence, double endHostSeconds) {
    std::lock_guard lock(m_progressMutex);
    m_held.continuation = Continuation{sequence, endHostSeconds};
}

HLSSegmentFollower::HeldFootage HLSSegmentFollower::checkHeldFootage(const std::vector<Segment>& segments) {
    // The newest segment handed on that the list still lists is the likeliest still on the server.
    const auto listed = std::find_if(segments.rbegin(), segments.rend(), [this](const Segment& segment) {
        return m_heldBefore->segments.count(segment.sequence) > 0;
    });
    if (listed == segments.rend())
        return HeldFootage::same; // the list lists none of them (it moved on, or went back: a restart)
    if (m_heldBefore->segments.at(listed->sequence) != *listed) {
        Platform::Log::info(
            QStringLiteral("[Zentu.Stream]"),
            QStringLiteral("the playlist lists segment %1 otherwise than when it was recorded "
                           "— the stream was restarted")
                .arg(listed->sequence));
        return HeldFootage::other;
    }
    const auto digest = m_heldBefore->leadingDigests.find(listed->sequence);
    if (digest == m_heldBefore->leadingDigests.end())
        return HeldFootage::same;
    switch (footageAt(*listed, digest->second)) {
    case Footage::same:
        return HeldFootage::same;
    case Footage::other:
        Platform::Log::info(
            QStringLiteral("[Zentu.Stream]"),
            QStringLiteral("segment %1 is listed as it was when it was recorded, but holds other footage — "
                           "the stream was restarted under the same segment names")
                .arg(listed->sequence));
        return HeldFootage::other;
    case Footage::unknown:
        break;
    }
    if (m_footageLook)
        return HeldFootage::notKnownYet; // the look is still under way
    // A server that cannot bring those bytes cannot bring that segment either: after a few looks
    // that brought nothing the list's word stands.
    constexpr int kUnansweredLooks = 3;
    if (++m_heldLooksUnanswered < kUnansweredLooks)
        return HeldFootage::notKnownYet;
    Platform::Log::info(
        QStringLiteral("[Zentu.Stream]"),
        QStringLiteral("the first bytes of segment %1 could not be fetched to tell whether it "
                       "holds what was recorded — going on after it, as its list says")
            .arg(listed->sequence));
    return HeldFootage::same;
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
    StreamDownload::Request request = requestFor(segment.url, leading, m_rules, 20000,
                                                 segmentDeadlineMs(segment.duration, m_targetDuration),
                                                 StreamDownload::kSegmentCap, [weak = weak_from_this()] {
                                                     const auto follower = weak.lock();
                                                     return !follower || follower->isStopped();
                                                 });
    // A server that ignores Range sends the whole segment: its first bytes are read, the rest not.
    request.rangeFromWholeAnswer = true;
    request.answerTimeoutMs = StreamDownload::answerTimeoutMs(m_targetDuration);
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
    if (!look->leading)
        return Footage::unknown; // the bytes could not be fetched: they tell nothing
    return leadingDigest(*look->leading) != taken ? Footage::other : Footage::same;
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
