/*
 * Turns a timeline into blocks of float sound on a producer thread and hands them to a QAudioSink
 * that pulls on a second thread. The two meet in a bounded buffer where each block carries its
 * item time, so the pulling side can compare it with the playback clock and skip or pad. A
 * generation number ties this together: start() and stop() raise it, the decoding loop gives up
 * when its own number is outdated, and the buffer refuses blocks with another number. Shutdown
 * ends the producer first, then the sink, then the output thread, before the shared state is
 * freed.
 */
#include "Platform/Media/AudioRenderer.h"

#include "Platform/HandOver.h"
#include "Platform/Log.h"
#include "Platform/Media/AudioTempo.h"
#include "Platform/Media/AudioTimelineSource.h"
#include "Platform/Media/FFmpegSupport.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace Platform::Media {
namespace {

constexpr int kChunkFrames = 1024;
constexpr double kBufferSeconds = 0.3;
// Measured in item time, so at rate 2 it amounts to 30 ms of listening.
constexpr double kDriftToleranceSeconds = 0.06;

// Decoded sound waiting for the device, each block stamped with the item time of its first frame.
class AudioBlockBuffer {
public:
    struct Block {
        std::vector<float> samples;
        MediaTime start;
        double secondsPerFrame = 0; // item seconds each output frame stands for (rate / sample rate)
        std::size_t consumed = 0;   // frames already played
    };

    explicit AudioBlockBuffer(int channels, std::size_t capacityFrames)
        : m_channels(channels)
        , m_capacity(capacityFrames) {}

    // Producer: waits while full; false when the generation changed or the buffer closed.
    bool push(Block block, std::uint64_t generation) {
        std::unique_lock lock(m_mutex);
        // The level is tested before the block is added, so the buffer may go over by one block:
        // with 14399 of 14400 frames queued, 1024 more still go in. Closing and a new generation
        // are part of the condition, as a producer stuck on a full buffer must wake for both.
        m_space.wait(lock, [&] { return m_closed || m_generation != generation || m_frames < m_capacity; });
        if (m_closed || m_generation != generation)
            return false;
        m_frames += block.samples.size() / m_channels;
        m_blocks.push_back(std::move(block));
        return true;
    }

    void clear(std::uint64_t generation) {
        {
            std::lock_guard lock(m_mutex);
            m_blocks.clear();
            m_frames = 0;
            m_generation = generation;
        }
        m_space.notify_all();
    }

    void close() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_space.notify_all();
    }

    // Consumer: fills `out` with `frames` frames meant to be heard at item time `expected`.
    void read(float* out, int frames, MediaTime expected) {
        std::fill(out, out + static_cast<std::size_t>(frames) * m_channels, 0.0f);
        std::unique_lock lock(m_mutex);
        int written = 0;
        const double expectedSeconds = expected.seconds();
        // Behind the clock: drop what should have been heard already.
        while (!m_blocks.empty()) {
            Block& head = m_blocks.front();
            const double headSeconds = head.start.seconds() + head.consumed * head.secondsPerFrame;
            const std::size_t total = head.samples.size() / m_channels;
            if (headSeconds >= expectedSeconds - kDriftToleranceSeconds || head.secondsPerFrame <= 0)
                break;
            const auto late =
                static_cast<std::size_t>((expectedSeconds - headSeconds) / head.secondsPerFrame);
            // Within a block the cut goes right up to the expected time, but the test is repeated
            // for the next one. With 1024-frame blocks at 48000 Hz and rate 1, a head 100 ms late
            // loses two blocks and the loop ends 57 ms late, inside the tolerance.
            const std::size_t drop = std::min(late, total - head.consumed);
            // At least one frame goes in each pass, so the loop also ends on a block with nothing
            // left to drop.
            head.consumed += std::max<std::size_t>(drop, 1);
            m_frames -= std::min(m_frames, std::max<std::size_t>(drop, 1));
            if (head.consumed >= total)
                m_blocks.pop_front();
        }
        // Ahead of the clock: silence first.
        if (!m_blocks.empty()) {
            const Block& head = m_blocks.front();
            const double headSeconds = head.start.seconds() + head.consumed * head.secondsPerFrame;
            // A head 100 ms early at rate 1 and 48000 Hz asks for about 4800 silent frames; a
            // request for 1024 is then silent throughout and the block stays queued for a later
            // call.
            if (headSeconds > expectedSeconds + kDriftToleranceSeconds && head.secondsPerFrame > 0)
                written = std::min(frames,
                                   static_cast<int>((headSeconds - expectedSeconds) / head.secondsPerFrame));
        }
        // Copies across block borders until the request is met. If the queue runs dry, the rest
        // keeps the zeros written at the top.
        while (written < frames && !m_blocks.empty()) {
            Block& head = m_blocks.front();
            const std::size_t total = head.samples.size() / m_channels;
            const std::size_t take = std::min<std::size_t>(frames - written, total - head.consumed);
            std::memcpy(out + static_cast<std::size_t>(written) * m_channels,
                        head.samples.data() + head.consumed * m_channels, take * m_channels * sizeof(float));
            head.consumed += take;
            written += static_cast<int>(take);
            m_frames -= std::min(m_frames, take);
            if (head.consumed >= total)
                m_blocks.pop_front();
        }
        lock.unlock();
        m_space.notify_all();
    }

private:
    int m_channels;
    std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_space;
    std::deque<Block> m_blocks;
    std::size_t m_frames = 0;
    std::uint64_t m_generation = 0;
    bool m_closed = false;
};

// Qt pulls sound from this device on the output thread.
class PullDevice : public QIODevice {
public:
    PullDevice(AudioBlockBuffer& buffer, std::shared_ptr<PlaybackClock> clock, QAudioFormat format)
        : m_buffer(buffer)
        , m_clock(std::move(clock))
        , m_format(format) {}

    std::function<double()> latencySeconds; // how much the device has buffered, output thread
    std::atomic<float> gain{1.0f};

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const int bytesPerFrame = m_format.bytesPerFrame();
        const int frames = static_cast<int>(maxSize / bytesPerFrame);
        if (frames <= 0)
            return 0;
        m_scratch.resize(static_cast<std::size_t>(frames) * m_format.channelCount());
        // While the clock stands still the buffer isn't read, so its blocks are kept for when it
        // runs again.
        if (m_clock->isRunning()) {
            const double latency = latencySeconds ? latencySeconds() : 0.0;
            // What is written now is heard after the sound already in the device, so the clock is
            // asked for that later moment. With 80 ms buffered, the blocks are matched to the item
            // time 80 ms from now.
            const auto heardAt =
                m_clock->now() + std::chrono::microseconds(static_cast<std::int64_t>(latency * 1e6));
            m_buffer.read(m_scratch.data(), frames, m_clock->time(heardAt));
        } else {
            std::fill(m_scratch.begin(), m_scratch.end(), 0.0f);
        }
        const float level = gain.load();
        const std::size_t count = m_scratch.size();
        switch (m_format.sampleFormat()) {
        case QAudioFormat::Float: {
            auto* out = reinterpret_cast<float*>(data);
            for (std::size_t i = 0; i < count; ++i)
                out[i] = m_scratch[i] * level;
            break;
        }
        case QAudioFormat::Int32: {
            auto* out = reinterpret_cast<std::int32_t*>(data);
            for (std::size_t i = 0; i < count; ++i)
                out[i] =
                    static_cast<std::int32_t>(std::clamp(m_scratch[i] * level, -1.0f, 1.0f) * 2147483647.0f);
            break;
        }
        case QAudioFormat::UInt8: {
            auto* out = reinterpret_cast<std::uint8_t*>(data);
            for (std::size_t i = 0; i < count; ++i)
                out[i] =
                    static_cast<std::uint8_t>(128 + std::clamp(m_scratch[i] * level, -1.0f, 1.0f) * 127.0f);
            break;
        }
        // Written as 16-bit, with the clamp before the scaling since a sample above 1 wouldn't
        // fit: 1 gives 32767 and -1 gives -32767.
        default: {
            auto* out = reinterpret_cast<std::int16_t*>(data);
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<std::int16_t>(std::clamp(m_scratch[i] * level, -1.0f, 1.0f) * 32767.0f);
            break;
        }
        }
        // Counts silence as delivered, so a late producer causes a gap in the sound and not a
        // short read.
        return static_cast<qint64>(frames) * bytesPerFrame;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    qint64 bytesAvailable() const override { return 1 << 16; }

private:
    AudioBlockBuffer& m_buffer;
    std::shared_ptr<PlaybackClock> m_clock;
    QAudioFormat m_format;
    std::vector<float> m_scratch;
};

// Runs `work` on the thread of `anchor` and waits until it is done: a blocking queued call whose
// hand-over both ways goes through a mutex the thread sanitizer sees (Qt's own lock and semaphore
// are inside Qt, which is not built with it). The call is posted holding the mutex, and the target
// thread takes it before it reads anything the caller wrote, the call's captures included.
void runOnThreadAndWait(QObject* anchor, const std::function<void()>& work) {
    // Shared by all calls, so handed-over work runs one piece at a time, and `work` must not call
    // this function itself: it would wait on a mutex its own thread holds. Nor may the caller be
    // on the anchor's thread, which would then never reach the queued call.
    static std::mutex handOver;
    std::condition_variable finished;
    bool done = false;
    std::unique_lock lock(handOver);
    Platform::invokeOn(
        anchor,
        [&] {
            std::lock_guard guard(handOver); // free once the caller waits
            work();
            done = true;
            // Notified with the mutex still held: the caller can't return, and so destroy
            // `finished`, until this lambda is through with it.
            finished.notify_one();
        },
        Qt::QueuedConnection);
    finished.wait(lock, [&] { return done; });
}

} // namespace

struct AudioRenderer::Impl {
    std::shared_ptr<const PlaybackTimeline> timeline;
    std::shared_ptr<PlaybackClock> clock;
    QAudioDevice device;
    QAudioFormat format;
    std::unique_ptr<AudioBlockBuffer> buffer;

    // Producer thread.
    std::thread producer;
    // Guards running, generation, startTime and rate, so the producer reads a request as a whole.
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> stopping{false}; // also read without the mutex, by the decoding loop
    bool running = false;
    std::uint64_t generation = 0;
    MediaTime startTime = MediaTime::zero();
    double rate = 1.0;
    std::atomic<std::uint64_t> currentGeneration{0};

    // Output thread, where the sink and its device live.
    QThread outputThread;
    QObject* anchor = nullptr; // lives on the output thread; calls into that thread go through it
    QAudioSink* sink = nullptr;
    PullDevice* pull = nullptr;
    float volume = 1.0f;
    bool muted = false;

    void produce();
    // Volume and mute are stored apart, so unmuting brings back the last volume, even one set
    // while muted.
    void applyGain() {
        if (pull)
            pull->gain.store(muted ? 0.0f : volume);
    }
};

// Each pass of the outer loop serves one start(): it copies the request under the mutex, then
// decodes without it so that start() and stop() needn't wait for the decoder.
void AudioRenderer::Impl::produce() {
    AudioTimelineSource source(timeline, format.sampleRate(), format.channelCount());
    AudioTempo tempo(format.sampleRate(), format.channelCount());
    std::vector<float> input;
    std::vector<float> output;
    while (true) {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping.load() || running; });
        if (stopping.load())
            return;
        const std::uint64_t myGeneration = generation;
        const MediaTime from = startTime;
        const double myRate = rate;
        lock.unlock();

        source.seek(from);
        tempo.setRate(myRate);
        // Taken from the source, not from `from`, because seek() turns negative or invalid times
        // into zero.
        MediaTime outputPosition = source.position();
        auto cancelled = [&] { return stopping.load() || currentGeneration.load() != myGeneration; };
        while (!cancelled()) {
            input.clear();
            const int frames = source.read(input, kChunkFrames, cancelled);
            if (frames <= 0)
                break; // the end of the item: wait for the next start
            output.clear();
            tempo.process(input.data(), frames, output);
            if (output.empty())
                continue;
            AudioBlockBuffer::Block block;
            block.secondsPerFrame = myRate / format.sampleRate();
            // The stamp follows the frames that came out of the tempo change, not those read. At
            // rate 2, 512 frames out at 48000 Hz move it by 512 × 2 / 48000, about 21.3 ms, the
            // same as 1024 frames of the source.
            block.start = outputPosition;
            const auto outFrames = static_cast<std::int64_t>(output.size() / format.channelCount());
            outputPosition = addTimes(outputPosition,
                                      MediaTime::fromSeconds(outFrames * block.secondsPerFrame, 1000000000));
            block.samples = std::move(output);
            output = {};
            if (!buffer->push(std::move(block), myGeneration))
                break;
        }
        lock.lock();
        // If a start() came in meanwhile, `running` belongs to it, and clearing the flag would
        // lose that request.
        if (generation == myGeneration)
            running = false;
    }
}

std::unique_ptr<AudioRenderer> AudioRenderer::create(std::shared_ptr<const PlaybackTimeline> timeline,
                                                     std::shared_ptr<PlaybackClock> clock) {
    if (!timeline || !timeline->hasAudio())
        return nullptr;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        static std::once_flag logged;
        std::call_once(logged, [] {
            Log::info("[Zentu]",
                      QStringLiteral(
                          "no audio output device: video plays without sound, timed by the system clock"));
        });
        return nullptr;
    }
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    if (format.sampleRate() <= 0 || format.channelCount() <= 0 || format.channelCount() > 8) {
        Log::warning("[Zentu]",
                     QStringLiteral("the audio device offers no usable format: playing without sound"));
        return nullptr;
    }

    auto impl = std::make_unique<Impl>();
    impl->timeline = std::move(timeline);
    impl->clock = std::move(clock);
    impl->device = device;
    impl->format = format;
    impl->buffer = std::make_unique<AudioBlockBuffer>(
        format.channelCount(), static_cast<std::size_t>(kBufferSeconds * format.sampleRate()));
    impl->outputThread.setObjectName(QStringLiteral("Zentu audio output"));
    impl->outputThread.start();
    Impl* raw = impl.get();
    impl->anchor = new QObject();
    impl->anchor->moveToThread(&impl->outputThread);
    // The anchor has no parent and lives on the other thread, so it is deleted there as that
    // thread finishes.
    QObject::connect(&impl->outputThread, &QThread::finished, impl->anchor, &QObject::deleteLater);
    runOnThreadAndWait(impl->anchor, [raw] {
        raw->pull = new PullDevice(*raw->buffer, raw->clock, raw->format);
        raw->pull->open(QIODevice::ReadOnly);
        raw->sink = new QAudioSink(raw->device, raw->format);
        // Has to come before start(), after which a QAudioSink ignores it. For 48000 Hz stereo
        // float it is 4800 frames × 8 bytes = 38400 bytes.
        raw->sink->setBufferSize(raw->format.bytesForDuration(100000)); // 100 ms keeps seeks responsive
        PullDevice* pull = raw->pull;
        QAudioSink* sink = raw->sink;
        const QAudioFormat format = raw->format;
        pull->latencySeconds = [sink, format] {
            const qsizetype buffered = sink->bufferSize() - sink->bytesFree();
            return buffered > 0 ? format.durationForBytes(static_cast<qint32>(buffered)) / 1e6 : 0.0;
        };
        // Gain and latency are in place before start(), since pulling may begin at once.
        raw->applyGain();
        sink->start(pull);
    });
    if (!impl->sink || impl->sink->error() != QAudio::NoError) {
        Log::warning("[Zentu]",
                     QStringLiteral("the audio device could not be started: playing without sound"));
    }
    impl->producer = std::thread([raw] { raw->produce(); });
    return std::unique_ptr<AudioRenderer>(new AudioRenderer(std::move(impl)));
}

AudioRenderer::AudioRenderer(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl)) {}

AudioRenderer::~AudioRenderer() {
    {
        std::lock_guard lock(m_impl->mutex);
        // Set under the mutex so the producer can't miss the wake-up between testing the flag and
        // going to sleep.
        m_impl->stopping.store(true);
    }
    m_impl->wake.notify_all();
    // The producer may be asleep in the buffer and not on `wake`, so both are signalled before the
    // join.
    m_impl->buffer->close();
    if (m_impl->producer.joinable())
        m_impl->producer.join();
    Impl* raw = m_impl.get();
    // The sink goes before the device it pulls from, and both on the thread they live on.
    runOnThreadAndWait(raw->anchor, [raw] {
        if (raw->sink)
            raw->sink->stop();
        delete raw->sink;
        delete raw->pull;
        raw->sink = nullptr;
        raw->pull = nullptr;
    });
    // The thread must have ended before Impl is freed, as destroying a running QThread aborts the
    // program.
    raw->outputThread.quit();
    raw->outputThread.wait();
}

void AudioRenderer::start(MediaTime time, double rate) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_impl->mutex);
        // Raising the number outdates the run in progress: going from 3 to 4 makes the loop
        // holding 3 stop and the buffer turn its blocks away.
        generation = ++m_impl->generation;
        m_impl->startTime = time;
        m_impl->rate = rate;
        m_impl->running = true;
        m_impl->currentGeneration.store(generation);
    }
    m_impl->buffer->clear(generation);
    m_impl->wake.notify_all();
}

void AudioRenderer::stop() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_impl->mutex);
        generation = ++m_impl->generation;
        m_impl->running = false;
        m_impl->currentGeneration.store(generation);
    }
    // Also frees a producer waiting on a full buffer; its push returns false and it goes back to
    // sleep. No wake is needed, as there is nothing to start.
    m_impl->buffer->clear(generation);
}

void AudioRenderer::setVolume(float volume) {
    m_impl->volume = volume;
    m_impl->applyGain();
}

void AudioRenderer::setMuted(bool muted) {
    m_impl->muted = muted;
    m_impl->applyGain();
}

} // namespace Platform::Media
