#include "Recording/LiveReviewEncoder.h"

#include "Platform/Media/PcmConverter.h"
#include "Recording/LiveHLSWriter.h"
#include "Recording/RecordingWriter.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using Platform::Media::AssetWriter;

namespace {
constexpr std::int32_t kReviewVideoTimeScale = 90000;
constexpr std::int64_t kPictureSpacingTicks = kReviewVideoTimeScale / LiveHLSWriter::kMaxPicturesPerSecond;
// The live preset: the review costs no more a picture than the recording beside it. Two frame threads
// keep 30 pictures a second well ahead of real time; more would only take more cores (and memory, a
// picture each) on a larger machine, where the recording beside it needs them.
const char* const kReviewPreset = "superfast";
constexpr int kReviewEncoderThreads = 2;
} // namespace

std::unique_ptr<LiveReviewEncoder> LiveReviewEncoder::create(QSize size, int averageBitRate,
                                                             AssetWriter::SegmentOutput output) {
    AssetWriter::Settings settings;
    settings.segmentOutput = std::move(output);
    settings.segmentIntervalSeconds = 1.0;
    settings.expectsMediaDataInRealTime = true;
    AssetWriter::VideoSettings video;
    video.size = size;
    video.frameDuration = MediaTime(1, 30);
    video.timeScale = kReviewVideoTimeScale;
    video.averageBitRate = averageBitRate;
    video.maxKeyFrameInterval = 30;
    video.allowsFrameReordering = false;
    video.scalesOtherSizes = true;
    video.lowLatency = true;
    video.preset = QLatin1String(kReviewPreset);
    video.maxEncoderThreads = kReviewEncoderThreads;
    settings.video = video;
    settings.audio = AssetWriter::AudioSettings{LiveHLSWriter::kSampleRate, 2, 128'000};
    Platform::Media::MediaError error;
    std::unique_ptr<LiveReviewEncoder> encoder(new LiveReviewEncoder());
    encoder->m_writer = AssetWriter::create(settings, &error);
    if (!encoder->m_writer)
        return nullptr;
    encoder->m_pcm = std::make_unique<Platform::Media::PcmConverter>(LiveHLSWriter::kSampleRate, 2);
    return encoder;
}

LiveReviewEncoder::~LiveReviewEncoder() = default;

// The encoder's threads (x264's and the writer's worker) start from a thread made nicer first, and keep
// its priority: when the cores are short, the recording is served first.
bool LiveReviewEncoder::start() {
    bool started = false;
    std::thread([&] {
        const auto self = static_cast<id_t>(::gettid());
        errno = 0;
        const int niceness = ::getpriority(PRIO_PROCESS, self);
        if (errno == 0)
            ::setpriority(PRIO_PROCESS, self, std::min(19, niceness + LiveHLSWriter::kEncoderNiceness));
        started = m_writer->startWriting();
    }).join();
    return started;
}

bool LiveReviewEncoder::appendVideoAt(const SampleBuffer& sample, MediaTime offset) {
    const std::optional<SampleBuffer> retimed = RecordingWriter::retimed(sample, offset);
    if (!retimed || !retimed->imageBuffer())
        return false;
    const std::int64_t tick = offset.convertScale(kReviewVideoTimeScale).value();
    if (tick <= m_lastVideoTick)
        return true; // within one tick of the last picture: the encoder would refuse it as out of order
    if (!m_writer->appendVideo(Platform::Media::VideoSample{QImage(), retimed->imageBuffer(),
                                                            MediaTime(tick, kReviewVideoTimeScale)}))
        return false;
    m_lastVideoTick = tick;
    if (tick / kReviewVideoTimeScale != m_pictureSecond) {
        m_pictureSecond = tick / kReviewVideoTimeScale;
        m_picturesInSecond = 0;
    }
    ++m_picturesInSecond;
    return true;
}

bool LiveReviewEncoder::isPictureDue(MediaTime offset) const {
    // Evenly spaced: a 60 fps capture gives every other picture, a 50 fps one every other too (25 a
    // second, not an uneven 30). A picture a little early for the spacing still counts (a capture's
    // clock jitters), and the count per second of the review caps what that tolerance lets through.
    const std::int64_t tick = offset.convertScale(kReviewVideoTimeScale).value();
    if (m_lastVideoTick >= 0 && tick < m_lastVideoTick + kPictureSpacingTicks * 3 / 4)
        return false;
    return tick / kReviewVideoTimeScale != m_pictureSecond ||
           m_picturesInSecond < LiveHLSWriter::kMaxPicturesPerSecond;
}

bool LiveReviewEncoder::appendAudioAt(const SampleBuffer& sample, MediaTime offset) {
    const std::optional<SampleBuffer> retimed = RecordingWriter::retimed(sample, offset);
    if (!retimed)
        return false;
    std::vector<float> pcm = m_pcm->convert(*retimed);
    if (pcm.empty())
        return false;
    return m_writer->appendAudio(
        Platform::Media::AudioSample{std::move(pcm), offset.convertScale(LiveHLSWriter::kSampleRate)});
}
