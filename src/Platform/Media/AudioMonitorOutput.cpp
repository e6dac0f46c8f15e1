/*
 * Plays interleaved 16-bit sound on the default output device and tells how much of it has been
 * heard. Callers push frames into a queue under a mutex; a 10 ms timer on a private thread moves
 * them into the audio sink as it gains room. The played time is derived from counts of what was
 * pushed, dropped, queued and buffered in the device. Without a usable device nothing is queued,
 * and the host clock, started by the first push, stands in for playback.
 */
#include "Platform/Media/AudioMonitorOutput.h"

#include "Platform/HandOver.h"
#include "Platform/Log.h"
#include "Platform/Media/SampleBuffer.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace Platform::Media {

namespace {

// Runs `work` on `anchor`'s thread and waits for it.
void runOnOutputThread(QObject* anchor, const std::function<void()>& work) {
    // These live on the caller's stack, which stays valid because the caller blocks until the work
    // is done. Calling this from the anchor's own thread would wait forever, since the queued work
    // could not start.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Platform::invokeOn(
        anchor,
        [&] {
            work();
            std::lock_guard lock(mutex);
            done = true;
            // Notified with the lock held, so the waiter cannot return and destroy the condition
            // variable during the call.
            finished.notify_one();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
}

} // namespace

struct AudioMonitorOutput::Impl {
    // These three are set before the thread starts and stay unchanged, so both threads read them
    // without the lock.
    int sampleRate = 48000;
    int channels = 2;
    std::size_t capacitySamples = 0;

    mutable std::mutex mutex; // guards the fields below
    std::deque<std::int16_t> queue;
    std::int64_t pushedFrames = 0;
    std::int64_t droppedFrames = 0;
    double firstPushHost = 0;
    bool muted = false;
    bool hasDevice = false;
    double deviceBufferedSeconds = 0; // written by feed()

    // Output thread.
    QThread thread;
    QObject* anchor = nullptr;
    QAudioSink* sink = nullptr;
    QIODevice* device = nullptr;
    QTimer* feeder = nullptr;

    // Tops up the sink without waiting for it, then measures what it holds for the latency and
    // played time.
    void feed() {
        if (!sink || !device)
            return;
        const qsizetype free = sink->bytesFree();
        const qsizetype samples = free / static_cast<qsizetype>(sizeof(std::int16_t));
        std::vector<std::int16_t> chunk;
        {
            std::lock_guard lock(mutex);
            // Takes whole frames only, or the channels would swap places from then on. With 1000
            // bytes free, 500 samples fit; if 301 are queued in stereo, 300 are taken.
            const qsizetype whole =
                (std::min<qsizetype>(samples, static_cast<qsizetype>(queue.size())) / channels) * channels;
            chunk.assign(queue.begin(), queue.begin() + whole);
            queue.erase(queue.begin(), queue.begin() + whole);
        }
        // Written after the lock is released, so a push does not wait for the device.
        if (!chunk.empty())
            device->write(reinterpret_cast<const char*>(chunk.data()),
                          static_cast<qint64>(chunk.size() * sizeof(std::int16_t)));
        const qsizetype inSink = sink->bufferSize() - sink->bytesFree();
        std::lock_guard lock(mutex);
        deviceBufferedSeconds =
            inSink > 0 ? static_cast<double>(inSink) / sizeof(std::int16_t) / channels / sampleRate : 0;
    }
};

AudioMonitorOutput::AudioMonitorOutput(int sampleRate, int channels, double capacitySeconds)
    : m_impl(std::make_unique<Impl>()) {
    Impl* impl = m_impl.get();
    // Neither value can be zero after this, as both are used as divisors.
    impl->sampleRate = std::max(sampleRate, 1);
    impl->channels = std::clamp(channels, 1, 8);
    // Cut to whole frames before multiplying by the channels: 0.5 s of 48000 Hz stereo gives 24000
    // frames, or 48000 samples.
    impl->capacitySamples = static_cast<std::size_t>(std::max(capacitySeconds, 0.1) * impl->sampleRate) *
                            static_cast<std::size_t>(impl->channels);
    impl->thread.setObjectName(QStringLiteral("zentu.audio-monitor"));
    impl->thread.start();
    impl->anchor = new QObject();
    impl->anchor->moveToThread(&impl->thread);
    // The sink stops, and the anchor goes, on their own thread as that thread ends (finished is
    // emitted there), so ending needs no queued call or deferred deletion: neither would run while
    // the application itself is being torn down.
    QObject::connect(&impl->thread, &QThread::finished, [impl] {
        // The feeder goes first so that no tick can reach a deleted sink, and the anchor last
        // because it is the parent of both.
        delete impl->feeder;
        impl->feeder = nullptr;
        if (impl->sink)
            impl->sink->stop();
        delete impl->sink;
        impl->sink = nullptr;
        impl->device = nullptr;
        delete impl->anchor;
        impl->anchor = nullptr;
    });
    // The device is looked up on the caller's thread (the main thread): Qt Multimedia's device list
    // is not meant to be made first elsewhere. The sink itself lives on the output thread.
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    // The object stays usable without a device: pushes are still counted and the played time still
    // advances.
    if (output.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(impl->sampleRate);
    format.setChannelCount(impl->channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!output.isFormatSupported(format)) {
        Log::info("[Zentu]", QStringLiteral("the audio device does not play %1 Hz sound: live sound is off")
                                 .arg(impl->sampleRate));
        return;
    }
    runOnOutputThread(impl->anchor, [impl, output, format] {
        impl->sink = new QAudioSink(output, format, impl->anchor);
        // The duration is in microseconds: 0.15 s, which is 28800 bytes for 48000 Hz stereo.
        impl->sink->setBufferSize(format.bytesForDuration(150000));
        impl->device = impl->sink->start();
        if (!impl->device || impl->sink->error() != QAudio::NoError) {
            delete impl->sink;
            impl->sink = nullptr;
            impl->device = nullptr;
            return;
        }
        impl->feeder = new QTimer(impl->anchor);
        impl->feeder->setTimerType(Qt::PreciseTimer);
        QObject::connect(impl->feeder, &QTimer::timeout, impl->anchor, [impl] { impl->feed(); });
        impl->feeder->start(10);
        std::lock_guard lock(impl->mutex);
        // Set only once the sink runs and the feeder is started, because push() begins to fill the
        // queue on this flag.
        impl->hasDevice = true;
    });
}

AudioMonitorOutput::~AudioMonitorOutput() {
    m_impl->thread.quit();
    // The finished handler uses the Impl through a plain pointer, so the thread must have ended
    // before the Impl is freed.
    m_impl->thread.wait();
}

bool AudioMonitorOutput::hasDevice() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->hasDevice;
}

void AudioMonitorOutput::push(const std::int16_t* samples, int frames) {
    if (!samples || frames <= 0)
        return;
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->firstPushHost <= 0)
        m_impl->firstPushHost = HostClock::nowSeconds();
    m_impl->pushedFrames += frames;
    if (!m_impl->hasDevice)
        return; // nothing plays it: only its duration counts
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(m_impl->channels);
    // Silence of the same length takes the place of the sound, so the played time advances as if
    // it were audible.
    if (m_impl->muted)
        m_impl->queue.insert(m_impl->queue.end(), count, 0);
    else
        m_impl->queue.insert(m_impl->queue.end(), samples, samples + count);
    if (m_impl->queue.size() > m_impl->capacitySamples) {
        // Drops the oldest sound, in whole frames, which bounds the delay when pushes outrun the
        // device. With room for 48000 stereo samples and 48960 queued, 960 samples go and 480
        // frames are counted as dropped.
        const std::size_t excess = (m_impl->queue.size() - m_impl->capacitySamples + m_impl->channels - 1) /
                                   m_impl->channels * m_impl->channels;
        m_impl->queue.erase(m_impl->queue.begin(),
                            m_impl->queue.begin() + static_cast<std::ptrdiff_t>(excess));
        m_impl->droppedFrames += static_cast<std::int64_t>(excess / m_impl->channels);
    }
}

void AudioMonitorOutput::setMuted(bool muted) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->muted = muted;
    // Sound already queued is silenced too, and unmuting does not bring it back. What the sink
    // already holds is not touched.
    if (muted)
        std::fill(m_impl->queue.begin(), m_impl->queue.end(), std::int16_t(0));
}

bool AudioMonitorOutput::isMuted() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->muted;
}

double AudioMonitorOutput::queuedSeconds() const {
    std::lock_guard lock(m_impl->mutex);
    return static_cast<double>(m_impl->queue.size()) / m_impl->channels / m_impl->sampleRate;
}

double AudioMonitorOutput::latencySeconds() const {
    std::lock_guard lock(m_impl->mutex);
    return static_cast<double>(m_impl->queue.size()) / m_impl->channels / m_impl->sampleRate +
           m_impl->deviceBufferedSeconds;
}

double AudioMonitorOutput::playedSeconds() const {
    std::lock_guard lock(m_impl->mutex);
    const double pushed = static_cast<double>(m_impl->pushedFrames) / m_impl->sampleRate;
    if (m_impl->firstPushHost <= 0)
        return 0;
    // Follows the host clock but stops at the end of what was pushed: 2 s pushed and 1.5 s elapsed
    // gives 1.5, and after 3 s it stays at 2.
    if (!m_impl->hasDevice)
        return std::min(pushed, HostClock::nowSeconds() - m_impl->firstPushHost);
    const double queued = static_cast<double>(m_impl->queue.size()) / m_impl->channels / m_impl->sampleRate;
    // Dropped frames were counted as pushed but never heard, so they come off as well. With 2.0 s
    // pushed, 0.1 dropped, 0.3 queued and 0.12 in the device, 1.48 s have played.
    const double dropped = static_cast<double>(m_impl->droppedFrames) / m_impl->sampleRate;
    // Handed to the device minus what still waits in its own buffer.
    return std::max(0.0, pushed - dropped - queued - m_impl->deviceBufferedSeconds);
}

std::int64_t AudioMonitorOutput::droppedFrames() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->droppedFrames;
}

} // namespace Platform::Media
