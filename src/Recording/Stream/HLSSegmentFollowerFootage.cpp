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
    held.footage = m_ledger;
    held.olderListsSince = m_olderListsSince;
    return held;
}

void HLSSegmentFollower::noteHeld(const Segment& segment) {
    std::lock_guard lock(m_progressMutex);
    m_held.segments[segment.sequence] = segment;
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
    const std::optional<QByteArray> digest = m_ledger.leadingDigest(listed->sequence);
    if (!digest)
        return HeldFootage::same;
    switch (footageAt(*listed, *digest)) {
    case Footage::same:
        return HeldFootage::same;
    case Footage::other:
        Platform::Log::info(
            QStringLiteral("[Zentu.Stream]"),
            QStringLiteral("segment %1 is listed as it was when it was recorded, but holds other footage — "
                           "the stream was restarted under the same segment names")
                .arg(listed->sequence));
        return HeldFootage::other;
    case Footage::notYetKnown:
        return HeldFootage::notKnownYet;
    case Footage::unobtainable:
        break;
    }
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

// --- footage looked at beside the pass --------------------------------------------------------------

struct HLSSegmentFollower::FootageLook {
    Segment segment;
    std::optional<QByteArray> taken; // the digest to compare with; none: the digest is to be kept
    bool wantsClock = false;         // the whole segment, for its first sample's clock
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<QByteArray> leading; // the first bytes, or none when they could not be fetched
    std::optional<double> clock;       // the first sample's time on the stream's clock
};

std::shared_ptr<HLSSegmentFollower::FootageLook>
HLSSegmentFollower::startFootageLook(const Segment& segment, std::optional<QByteArray> taken,
                                     bool wantsClock) {
    auto look = std::make_shared<FootageLook>();
    look->segment = segment;
    look->taken = std::move(taken);
    look->wantsClock = wantsClock;
    if (segment.byteRange && !segment.byteRange->isRequestable()) {
        look->done = true;
        return look;
    }
    const ByteRange leading =
        segment.byteRange ? ByteRange{std::min<std::int64_t>(segment.byteRange->length, kLeadingBytes),
                                      segment.byteRange->start}
                          : ByteRange{kLeadingBytes, 0};
    const auto stopped = [weak = weak_from_this()] {
        const auto follower = weak.lock();
        return !follower || follower->isStopped();
    };
    // Not counted as progress: a look says nothing of whether the link carries the stream.
    StreamDownload::Request ranged = requestFor(segment.url, leading, m_rules, 20000,
                                                segmentDeadlineMs(segment.duration, m_targetDuration),
                                                StreamDownload::kSegmentCap, stopped);
    // A server that ignores Range sends the whole segment: its first bytes are read, the rest not.
    ranged.rangeFromWholeAnswer = true;
    ranged.answerTimeoutMs = StreamDownload::answerTimeoutMs(m_targetDuration);
    // The whole segment, where the server refuses the range (some answer a ranged request with an
    // error and a plain one with the file), or where its first bytes do not tell its clock.
    StreamDownload::Request whole = ranged;
    whole.rangeFromWholeAnswer = false;
    if (segment.byteRange)
        whole.range =
            std::pair<std::int64_t, std::int64_t>{segment.byteRange->start, segment.byteRange->length};
    else
        whole.range.reset();
    const QByteArray init = m_initSegment.value_or(QByteArray());
    const QUrl address = segment.url;
    std::thread([look, ranged, whole, wantsClock, init, address] {
        StreamDownload::Result result = StreamDownload().fetch(ranged);
        bool wholeSegment = false;
        if (result.failure == StreamDownload::Failure::HttpStatus) {
            const QString refusal = StreamDownload::describe(result);
            result = StreamDownload().fetch(whole);
            wholeSegment = true;
            if (result.ok())
                logLine(
                    QStringLiteral("the server refused the first bytes of segment %1 alone (%2) and sent all "
                                   "of it")
                        .arg(look->segment.sequence)
                        .arg(refusal));
        }
        // The first time stamps stand in the first bytes as a rule; where they do not, all of it.
        std::optional<double> clock;
        if (result.ok() && wantsClock)
            clock = clockOfSegment(init, result.body, address);
        if (result.ok() && wantsClock && !clock && !wholeSegment) {
            if (const StreamDownload::Result all = StreamDownload().fetch(whole); all.ok())
                clock = clockOfSegment(init, all.body, address);
        }
        std::lock_guard lock(look->mutex);
        if (result.ok())
            look->leading = result.body.left(kLeadingBytes);
        look->clock = clock;
        look->done = true;
        look->finished.notify_all();
    }).detach();
    return look;
}

std::shared_ptr<HLSSegmentFollower::FootageLook>
HLSSegmentFollower::awaitLook(const Segment& segment, const std::optional<QByteArray>& taken,
                              bool wantsClock) {
    const auto about = [&](const FootageLook& look) {
        return look.segment == segment && look.taken == taken && look.wantsClock == wantsClock;
    };
    bool startedNow = false;
    if (!m_footageLook || (!about(*m_footageLook) && [&] {
            std::lock_guard lock(m_footageLook->mutex);
            return m_footageLook->done;
        }())) {
        m_footageLook = startFootageLook(segment, taken, wantsClock);
        startedNow = true;
    }
    const std::shared_ptr<FootageLook> look = m_footageLook;
    if (!about(*look))
        return nullptr; // the one look under way is about another segment
    std::unique_lock lock(look->mutex);
    // A look started at an earlier reading is not waited for: its answer counts once it has come.
    if (!look->finished.wait_for(lock, std::chrono::milliseconds(startedNow ? kFootageLookWaitMs : 0),
                                 [&] { return look->done; }))
        return nullptr;
    m_footageLook.reset(); // each answer counts once
    return look;
}

HLSSegmentFollower::Footage HLSSegmentFollower::footageAt(const Segment& segment, const QByteArray& taken) {
    const std::shared_ptr<FootageLook> look = awaitLook(segment, taken, false);
    if (!look)
        return Footage::notYetKnown;
    if (!look->leading)
        return Footage::unobtainable; // the bytes could not be fetched: they tell nothing
    return leadingDigest(*look->leading) != taken ? Footage::other : Footage::same;
}

HLSSegmentFollower::ClockLook HLSSegmentFollower::clockAt(const Segment& segment) {
    const std::shared_ptr<FootageLook> look = awaitLook(segment, std::nullopt, true);
    if (!look)
        return {};
    return {true, look->clock};
}

void HLSSegmentFollower::collectKeptDigest() {
    if (!m_footageLook || m_footageLook->taken || m_footageLook->wantsClock)
        return;
    // Held here, the look outlives the lock on its mutex when the reset below lets it go.
    const std::shared_ptr<FootageLook> look = m_footageLook;
    std::lock_guard lock(look->mutex);
    if (!look->done)
        return;
    const Segment& segment = look->segment;
    if (look->leading && m_ledger.listingOf({segment}) == HLSFootageLedger::Listing::asBefore &&
        !m_ledger.leadingDigest(segment.sequence)) {
        std::lock_guard progress(m_progressMutex);
        m_ledger.noteLeadingDigest(segment.sequence, leadingDigest(*look->leading));
    }
    m_footageLook.reset();
}
