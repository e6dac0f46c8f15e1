// The player's pace on a remote live stream: the room its clock keeps behind the stream's pictures,
// and when it moves to them (pictures that came ahead of it, or that the stream itself brought late).
#include "Platform/Media/Player.h"

#include "Platform/Media/PlayerSession.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace Platform::Media {
namespace {

// A remote live stream's pictures that come this much further ahead of the clock than the room it
// keeps behind them (below) come from footage the stream went on to without the player: the clock
// moves to them.
constexpr double kMaxVideoLeadSeconds = 1.0;
// A remote live stream brings its pictures a segment at a time, once its list names the next one, and
// its reader reads the list again once a segment: its newest pictures come up to about two segments
// after their time (the last picture of a segment, with the next one). A clock that moves to the
// stream's pictures stays that far behind them, so that the segments after them come before they are
// due (FFmpeg's reader starts a live stream three segments from the end of its list for the same
// reason): a second before the list's segments are known, two at most (a stream of longer segments
// gets more where its pictures come late again).
constexpr double kLiveRoomSegments = 2.0;
constexpr double kLiveRoomSeconds = 1.0;
constexpr double kMaxLiveRoomSeconds = 2.0;
// A remote live stream's pictures that come late one after another, each less late than the one
// before by at least half the time between them, come from a reader that catches up by itself;
// late pictures further apart than kLateSpell say nothing of each other.
constexpr double kCatchingUpRate = 1.5;
constexpr auto kLateSpell = std::chrono::seconds(3);

} // namespace

bool Player::playsRemoteLiveStream() const {
    return m_item && m_item->isGrowing() && m_item->asset() &&
           m_item->asset()->location().kind() == MediaLocation::Kind::RemoteStream;
}

bool Player::fallsBehindWithTheStream(const VideoFrame& frame, MediaTime now) {
    if (!frame.waitedOnSource || !playsRemoteLiveStream() || !m_session)
        return false;
    // Late by less than it lasts, it is still the picture of the moment, and the next one is not due.
    MediaTime lasts = frame.duration;
    if (!lasts.isNumeric() || lasts <= MediaTime::zero()) {
        const float rate = m_session->timeline->nominalFrameRate();
        lasts = MediaTime::fromSeconds(rate > 0 ? 1.0 / rate : 1.0 / 30, 90000);
    }
    if (addTimes(frame.time, lasts) > now)
        return false;
    // A reader behind the stream (its list stood still while the encoder went on, and it reads on
    // from where it was) brings each late picture less late than the one before: it catches up by
    // itself, the pictures due meanwhile passed over. One that brings them no sooner than they play
    // never will.
    const Session::LatePicture late{m_clock->now(), subtractTimes(now, frame.time).seconds()};
    const std::optional<Session::LatePicture> before = std::exchange(m_session->lastLate, late);
    if (!before || late.at - before->at > kLateSpell)
        return false;
    const double since = std::chrono::duration<double>(late.at - before->at).count();
    return before->seconds - late.seconds < (kCatchingUpRate - 1.0) * since;
}

bool Player::leapsAheadOfTheClock(MediaTime frameTime, MediaTime now) const {
    return playsRemoteLiveStream() &&
           subtractTimes(frameTime, now).seconds() > liveRoom().seconds() + kMaxVideoLeadSeconds;
}

MediaTime Player::liveRoom() const {
    const MediaTime segment = m_item ? m_item->liveSegmentDuration() : MediaTime::invalid();
    if (!segment.isNumeric() || segment <= MediaTime::zero())
        return MediaTime::fromSeconds(kLiveRoomSeconds, 90000);
    return MediaTime::fromSeconds(std::min(kLiveRoomSegments * segment.seconds(), kMaxLiveRoomSeconds),
                                  90000);
}

void Player::moveClockBehind(MediaTime pictureTime) {
    moveClockTo(subtractTimes(pictureTime, liveRoom()));
    if (m_session)
        m_session->lastLate.reset();
}

void Player::moveClockTo(MediaTime at) {
    m_time = at;
    m_clock->stop(at);
    m_clock->start(at, m_rate);
    if (m_session && m_session->audio)
        m_session->audio->start(at, m_rate);
}

} // namespace Platform::Media
