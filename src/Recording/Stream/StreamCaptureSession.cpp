/*
 * Forwards the session's calls to one StreamCaptureCore, which keeps the sizes, ladder, losses and
 * drift that the getters read. The session itself owns the preview player: it is made before the
 * core, lent to it, and deleted after the core is stopped. Across a reconnect, held() wraps the
 * core's hand-over in a HeldSegments, and continueAfter() of the next session unwraps it before
 * that session starts.
 */
#include "Recording/Stream/StreamCaptureSession.h"

#include "Platform/Media/Player.h"
#include "Recording/Stream/StreamCaptureCore.h"

namespace {

// What a stream session recorded (the segments, its last picture) and what its preview learnt of
// the stream, as a reconnect's session reads them.
struct HeldSegments final : LiveCaptureSource::Held {
    explicit HeldSegments(StreamCaptureCore::HandOver handOver)
        : handOver(std::move(handOver)) {}
    StreamCaptureCore::HandOver handOver;
};

} // namespace

// The core's constructor is given m_player, so the header has to declare m_player before m_core:
// members are initialized in declaration order.
StreamCaptureSession::StreamCaptureSession()
    : m_player(new Platform::Media::Player)
    , m_core(std::make_shared<StreamCaptureCore>(*this, m_player)) {}

// The core's threads end on their own once stopped; the player goes now, on the main thread.
StreamCaptureSession::~StreamCaptureSession() {
    // Stopping comes first because it ends every path to this session's callbacks. Threads may
    // still hold the core after this destructor; its QPointer to the player turns null on the
    // delete.
    m_core->stop();
    delete m_player;
}

bool StreamCaptureSession::start(const QUrl& url, double timeoutSeconds) {
    return m_core->start(url, timeoutSeconds);
}

void StreamCaptureSession::continueAfter(const std::shared_ptr<const Held>& earlier) {
    // The cast gives null both for a null `earlier` and for another source's Held, and the core is
    // then left as it was. The hand-over is copied, so `earlier` can serve another attempt.
    if (const auto* held = dynamic_cast<const HeldSegments*>(earlier.get()))
        m_core->continueAfter(held->handOver);
}

std::shared_ptr<const LiveCaptureSource::Held> StreamCaptureSession::held() const {
    auto handOver = m_core->handOver();
    if (!handOver)
        return nullptr;
    return std::make_shared<HeldSegments>(std::move(*handOver));
}

LivePreview StreamCaptureSession::displayLayer() const {
    LivePreview preview;
    preview.player = m_player;
    return preview;
}

int StreamCaptureSession::outputWidth() const {
    return m_core->outputWidth();
}

int StreamCaptureSession::outputHeight() const {
    return m_core->outputHeight();
}

void StreamCaptureSession::stop() {
    m_core->stop();
}

void StreamCaptureSession::setLiveAudioMuted(bool muted) {
    // Goes straight to the player, so main thread only. It silences the preview; the recorded
    // sound comes from the segments.
    m_player->setMuted(muted);
}

std::optional<double> StreamCaptureSession::lastSourceProgressAt() const {
    return m_core->lastSourceProgressAt();
}

LinkStatus StreamCaptureSession::linkStatus() const {
    return m_core->linkStatus();
}

double StreamCaptureSession::pictureDriftSeconds() const {
    return m_core->pictureDriftSeconds();
}

std::optional<double> StreamCaptureSession::snapPictureToLiveEdge(SnapDone whenDone) {
    return m_core->snapPictureToLiveEdge(std::move(whenDone));
}

bool StreamCaptureSession::recordsAudio() const {
    return m_core->recordsAudio();
}

std::vector<StreamProbe::Variant> StreamCaptureSession::ladder() const {
    return m_core->ladder();
}

int StreamCaptureSession::ladderIndex() const {
    return m_core->ladderIndex();
}

double StreamCaptureSession::lostMediaSeconds() const {
    return m_core->lostMediaSeconds();
}

LiveCaptureSource::Restarts StreamCaptureSession::restarts() const {
    const HLSSegmentFollower::Restarts restarts = m_core->restarts();
    // Filled by position: the order must match the members of LiveCaptureSource::Restarts.
    return {restarts.followed, restarts.secondsLost};
}

double StreamCaptureSession::failedSeconds() const {
    return m_core->failedSeconds();
}

LiveCaptureSource::Unfetched StreamCaptureSession::unfetched() const {
    return m_core->losses();
}

PictureDriftWatch& StreamCaptureSession::driftWatch() {
    return m_core->driftWatch();
}

void StreamCaptureSession::setSupervisionIntervalMs(int ms) {
    m_core->setSupervisionIntervalMs(ms);
}

void StreamCaptureSession::setSupervisionClock(std::function<double()> clock) {
    m_core->setSupervisionClock(std::move(clock));
}
