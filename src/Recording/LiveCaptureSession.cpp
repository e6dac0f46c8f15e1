/*
 * Opens a camera on a thread of its own, waits there for the first picture to learn its real size,
 * and reports the outcome on the main thread, where the microphone is then started. Samples from
 * both devices meet in Shared::deliver, which feeds the preview, the live sound monitor and the
 * recording's callbacks. Shared holds what those threads touch, under separate locks; the
 * session's own members belong to the main thread. stop() ends the whole path in a fixed order and
 * is final, so a session serves one start.
 */
#include "Recording/LiveCaptureSession.h"

#include "Platform/HandOver.h"
#include "Platform/Log.h"
#include "Platform/Media/AudioMonitorOutput.h"
#include "Platform/Media/MicCapture.h"
#include "Platform/Media/PcmConverter.h"
#include "Platform/Media/PreviewSurface.h"
#include "Recording/RecordingWriter.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

using Platform::Media::CaptureDevice;
using Platform::Media::CaptureDeviceInput;
using Platform::Media::SampleBuffer;

namespace {
const QString kSessionPrefix = QStringLiteral("[Zentu.Live]");
// The converter and the output are both built with this rate and channel count; they must agree,
// since the converted samples are pushed on as they are.
constexpr int kMonitorRate = 48000;
constexpr int kMonitorChannels = 2;

// Runs `work` on the main thread's next turn unless `context` has gone by then.
template <typename Work>
void onMain(const std::weak_ptr<void>& alive, Work work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    Platform::invokeOn(
        app,
        [alive, work = std::move(work)]() mutable {
            // Checked when the work runs, not when it is queued: the session may be destroyed in
            // between, and the work holds a bare pointer to it.
            if (!alive.expired())
                work();
        },
        Qt::QueuedConnection);
}
} // namespace

// The state that the opening thread and the devices' callbacks share with the main thread. Each
// lock guards its own group of fields, and no function here takes one while holding another; keep
// it so, or a lock order becomes necessary.
struct LiveCaptureSession::Shared {
    std::mutex callbackLock;
    // Empty until adoptCallbacksLater fills them, so earlier samples reach only the probe, the
    // preview and the monitor. They are called with callbackLock held, so a callback must not call
    // stop(), which takes the same lock.
    std::function<void(const SampleBuffer&)> video;
    std::function<void(const SampleBuffer&)> audio;

    std::shared_ptr<Platform::Media::PreviewSurface> preview =
        std::make_shared<Platform::Media::PreviewSurface>();

    std::mutex probeLock;
    std::condition_variable probeChanged;
    // Set once, by the first picture with a real size; later changes of size do not alter it.
    std::optional<std::pair<int, int>> firstSize;
    bool stopped = false; // under probeLock

    std::unique_ptr<CaptureDeviceInput> input; // the opening thread until it is joined
    std::thread opener;                        // "zentu.live.session"

    // The microphone played live: made and dropped on the main thread, fed on the microphone's.
    mutable std::mutex monitorLock;
    std::unique_ptr<Platform::Media::AudioMonitorOutput> monitor;
    // Created under the same lock as the monitor and before it, so monitorSound need only test the
    // monitor. stop() takes the monitor away and leaves this one.
    std::unique_ptr<Platform::Media::PcmConverter> monitorPcm;
    std::int64_t monitoredFrames = 0;

    void monitorSound(const SampleBuffer& sample) {
        std::lock_guard lock(monitorLock);
        if (!monitor)
            return;
        const std::vector<float> pcm = monitorPcm->convert(sample);
        // The vector counts the values of both channels: 960 floats are 480 frames, or 10 ms at 48
        // kHz.
        const int frames = static_cast<int>(pcm.size() / kMonitorChannels);
        if (frames < 1)
            return;
        std::vector<std::int16_t> samples(pcm.size());
        std::transform(pcm.begin(), pcm.end(), samples.begin(), [](float value) {
            // Clamped before scaling, because a peak of 1.2 would become 39320 and not fit in 16
            // bits. Full scale maps to ±32767.
            return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
        });
        monitor->push(samples.data(), frames);
        monitoredFrames += frames;
    }

    // Runs on whichever thread the device delivers on. A video sample without an image skips the
    // probe and the preview but still goes to the callback; whatever is not video is treated as
    // sound.
    void deliver(const SampleBuffer& sample) {
        if (sample.mediaType() == SampleBuffer::MediaType::video) {
            if (const auto& frame = sample.imageBuffer()) {
                {
                    std::lock_guard lock(probeLock);
                    // A picture with no width or height does not end the probe, which goes on
                    // waiting for a usable one.
                    if (!firstSize && frame->width > 0 && frame->height > 0) {
                        firstSize = std::make_pair(frame->width, frame->height);
                        probeChanged.notify_all();
                    }
                }
                preview->present(frame, sample.presentationTime());
            }
            std::lock_guard lock(callbackLock);
            if (video)
                video(sample);
        } else {
            monitorSound(sample);
            std::lock_guard lock(callbackLock);
            if (audio)
                audio(sample);
        }
    }
};

LiveCaptureSession::LiveCaptureSession()
    : m_shared(std::make_shared<Shared>())
    , m_context(std::make_unique<QObject>()) {}

// stop() joins the opening thread, which uses bare pointers to this session and to Shared, so
// neither may go before it has ended.
LiveCaptureSession::~LiveCaptureSession() {
    stop();
}

std::vector<CaptureDevice> LiveCaptureSession::availableVideoDevices() {
    return Platform::Media::listCameras();
}

std::optional<CaptureDevice> LiveCaptureSession::resolveVideoDevice(const std::vector<CaptureDevice>& cameras,
                                                                    const std::optional<QString>& id,
                                                                    const std::optional<QString>& name,
                                                                    bool strict) {
    // The ID is tried on every camera before the name, so a camera whose ID has changed can still
    // be found by name. Among cameras of the same name the first wins. Without `strict` the first
    // camera listed stands in; with it, no match means none.
    if (id) {
        for (const CaptureDevice& camera : cameras) {
            if (camera.uniqueID == *id)
                return camera;
        }
    }
    if (name) {
        for (const CaptureDevice& camera : cameras) {
            if (camera.name == *name)
                return camera;
        }
    }
    if (strict || cameras.empty())
        return std::nullopt;
    return cameras.front();
}

// A true result keeps the live monitor muted. A name such as
// "alsa_input.pci-0000_00_1f.3.analog-stereo" matches on ".pci-", while one starting
// "alsa_input.usb-" does not.
bool LiveCaptureSession::isBuiltInMicrophone(const QString& uniqueID) {
    // PulseAudio and PipeWire name a source after its bus: the computer's own sound card sits on
    // PCI or the platform bus, a camera's or a headset's microphone on USB or Bluetooth.
    return uniqueID.contains(QStringLiteral("BuiltIn")) || uniqueID.contains(QStringLiteral(".pci-")) ||
           uniqueID.contains(QStringLiteral(".platform-"));
}

std::optional<QString> LiveCaptureSession::suggestedAudioUID(const QString& cameraName,
                                                             const std::vector<CaptureDevice>& inputs) {
    const QString lowered = cameraName.toLower();
    for (const CaptureDevice& input : inputs) {
        if (input.name.toLower() == lowered)
            return input.uniqueID;
    }
    const QStringList words = lowered.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Only the first word is compared from here on, and one under three letters would match too
    // many inputs: "HD Webcam" gives "hd" and no suggestion, while "Webcam Pro" finds an input
    // called "USB Webcam Analog".
    if (words.isEmpty() || words.front().size() < 3)
        return std::nullopt;
    for (const CaptureDevice& input : inputs) {
        if (input.name.toLower().contains(words.front()))
            return input.uniqueID;
    }
    return std::nullopt;
}

// Call once per session, on the main thread. The completion comes on that thread after this method
// has returned, and may not come at all if stop() or the session's end gets there first.
void LiveCaptureSession::start(const StartRequest& request, std::function<void(bool started)> completion) {
    auto finish = [this, completion](bool started) {
        if (started)
            adoptCallbacksLater(); // after the completion has set the callbacks
        if (completion)
            completion(started);
    };
    const std::optional<CaptureDevice> camera = resolveVideoDevice(
        availableVideoDevices(), request.videoDeviceID, request.videoDeviceName, request.strictVideoDevice);
    if (!camera) {
        Platform::Log::info(kSessionPrefix,
                            QStringLiteral("start failed: no %1 video device available")
                                .arg(request.strictVideoDevice ? QStringLiteral("matching") : QString()));
        m_failureText = QStringLiteral("No camera is connected.");
        // Deferred a turn so that a missing camera is reported like the other outcomes, after
        // start() has returned. Tied to m_context, the timer dies with the session.
        QTimer::singleShot(0, m_context.get(), [finish] { finish(false); });
        return;
    }
    m_resolvedDeviceID = camera->uniqueID;
    m_resolvedDeviceName = camera->name;

    CaptureDeviceInput::Request size;
    const std::vector<LiveCaptureQuality> offered =
        LiveCaptureQualities::supported(Platform::Media::captureFormats(camera->uniqueID));
    // For a camera that lists no formats, supported() still offers the 30 fps qualities, so the
    // list is checked as well: a size is requested only from a camera known to have it, and
    // otherwise the request keeps its defaults.
    if (std::find(offered.begin(), offered.end(), request.quality) != offered.end() &&
        !Platform::Media::captureFormats(camera->uniqueID).empty()) {
        size.width = LiveCaptureQualities::width(request.quality);
        size.height = LiveCaptureQualities::height(request.quality);
        size.frameRate = LiveCaptureQualities::frameRate(request.quality);
    }

    // The opening and the first-picture wait happen off the main thread; the result comes back on it.
    std::weak_ptr<Shared> weakShared = m_shared;
    std::weak_ptr<void> alive(m_shared);
    const QString deviceID = camera->uniqueID;
    const double probeSeconds = request.probeTimeoutSeconds;
    const LiveCaptureQuality quality = request.quality;
    const std::optional<QString> audioUID = request.audioDeviceUID;
    Shared* shared = m_shared.get();
    shared->opener =
        std::thread([shared, alive, deviceID, size, probeSeconds, quality, audioUID, this, finish] {
            QString error;
            std::unique_ptr<CaptureDeviceInput> input = CaptureDeviceInput::open(deviceID, &error, size);
            if (!input || !input->hasVideo()) {
                if (input)
                    error = QStringLiteral("The device delivers no pictures.");
                onMain(alive, [this, error, finish] {
                    Platform::Log::info(kSessionPrefix,
                                        QStringLiteral("start failed: could not open %1 (%2)")
                                            .arg(m_resolvedDeviceName.value_or(QString()), error));
                    m_failureText = error;
                    finish(false);
                });
                return;
            }
            {
                std::lock_guard lock(shared->probeLock);
                // stop() came while the device was opening: the input is released unstarted and no
                // completion follows.
                if (shared->stopped)
                    return;
            }
            shared->input = std::move(input);
            // A camera that fails while running says so at once: the capture's recovery need not
            // wait for its watchdog to notice the pictures have stopped.
            shared->input->start([shared](const SampleBuffer& sample) { shared->deliver(sample); },
                                 [alive, this](const QString& reason) {
                                     // Reports are moved to the main thread, where m_stopped can
                                     // be read without a lock; one that arrives after stop() is
                                     // dropped.
                                     onMain(alive, [this, reason] {
                                         if (m_stopped)
                                             return;
                                         Platform::Log::info(kSessionPrefix,
                                                             QStringLiteral("camera failed while running: ") +
                                                                 reason);
                                         if (onRuntimeError)
                                             onRuntimeError(reason);
                                     });
                                 });
            std::optional<std::pair<int, int>> found;
            {
                std::unique_lock lock(shared->probeLock);
                // Ends at the first sized picture, at stop() or when the time is up. The condition
                // is tested before sleeping, so a picture that arrived since the input started is
                // not missed.
                shared->probeChanged.wait_for(lock, std::chrono::duration<double>(probeSeconds), [shared] {
                    return shared->firstSize.has_value() || shared->stopped;
                });
                found = shared->firstSize;
            }
            onMain(alive, [this, found, quality, audioUID, finish] {
                if (m_stopped)
                    return;
                // The delivered size wins over the requested one: a camera asked for 1920×1080
                // that sends 1280×720 is recorded as 1280×720. A silent camera is no failure here;
                // the start goes on with the quality's nominal size.
                if (found) {
                    m_width = found->first;
                    m_height = found->second;
                } else {
                    Platform::Log::info(kSessionPrefix,
                                        QStringLiteral("no frame within probe window — falling back to "
                                                       "preset geometry"));
                    m_width = LiveCaptureQualities::width(quality);
                    m_height = LiveCaptureQualities::height(quality);
                }
                // Started before the completion, so m_audioRunning is settled when the caller
                // hears of success. A microphone that will not start costs only the sound, not the
                // capture.
                if (audioUID) {
                    auto mic = std::make_shared<Platform::Media::MicCapture>();
                    // Held weakly so that the microphone does not keep Shared alive; the lock in
                    // the callback keeps it for the length of one delivery.
                    std::weak_ptr<Shared> weak = m_shared;
                    mic->onSample = [weak](const SampleBuffer& sample) {
                        if (auto strong = weak.lock())
                            strong->deliver(sample);
                    };
                    if (mic->start(*audioUID)) {
                        m_mic = mic;
                        m_audioRunning = true;
                        startMonitor(*audioUID);
                    } else {
                        Platform::Log::info(
                            kSessionPrefix,
                            QStringLiteral("audio device %1 unavailable — capturing silent").arg(*audioUID));
                    }
                }
                finish(true);
            });
        });
    Q_UNUSED(weakShared);
}

void LiveCaptureSession::startMonitor(const QString& audioUID) {
    m_monitorSuppressed = isBuiltInMicrophone(audioUID);
    if (m_monitorSuppressed)
        Platform::Log::info(kSessionPrefix,
                            QStringLiteral("built-in mic — live monitoring starts muted (feedback)"));
    auto monitor = std::make_unique<Platform::Media::AudioMonitorOutput>(kMonitorRate, kMonitorChannels);
    // Muted before it is published below: the microphone is already running, and its samples are
    // skipped until monitorSound finds a monitor.
    monitor->setMuted(m_liveAudioMuted || m_monitorSuppressed); // a mute set before the start holds
    std::lock_guard lock(m_shared->monitorLock);
    m_shared->monitorPcm = std::make_unique<Platform::Media::PcmConverter>(kMonitorRate, kMonitorChannels);
    m_shared->monitor = std::move(monitor);
}

void LiveCaptureSession::setLiveAudioMuted(bool muted) {
    m_liveAudioMuted = muted;
    std::lock_guard lock(m_shared->monitorLock);
    // Unmuting does not lift the suppression of a built-in microphone, whose sound would return
    // through the speakers.
    if (m_shared->monitor)
        m_shared->monitor->setMuted(muted || m_monitorSuppressed);
}

bool LiveCaptureSession::monitorsAudio() const {
    std::lock_guard lock(m_shared->monitorLock);
    return m_shared->monitor != nullptr;
}

bool LiveCaptureSession::isMonitorSilent() const {
    std::lock_guard lock(m_shared->monitorLock);
    return !m_shared->monitor || m_shared->monitor->isMuted();
}

// Counts the sound handed to the output, muted or not: 96,000 frames are 2 seconds.
double LiveCaptureSession::monitoredSeconds() const {
    std::lock_guard lock(m_shared->monitorLock);
    return double(m_shared->monitoredFrames) / kMonitorRate;
}

// Copies the callbacks into Shared so that the delivering threads read them under callbackLock
// rather than from the session's members.
void LiveCaptureSession::adoptCallbacksLater() {
    QTimer::singleShot(0, m_context.get(), [this] {
        std::lock_guard lock(m_shared->callbackLock);
        m_shared->video = onVideoSample.function();
        m_shared->audio = onAudioSample.function();
    });
}

LivePreview LiveCaptureSession::displayLayer() const {
    LivePreview preview;
    // The surface is made with the session, so it can be shown before start() and fills once
    // pictures come.
    preview.surface = m_shared->preview;
    return preview;
}

void LiveCaptureSession::stop() {
    if (m_stopped)
        return;
    // Set first, so that work already queued for the main thread turns back when it finds it. A
    // second call, such as the destructor's, returns above.
    m_stopped = true;
    if (m_mic) {
        m_mic->stop();
        m_mic.reset();
    }
    {
        std::unique_ptr<Platform::Media::AudioMonitorOutput> monitor;
        {
            std::lock_guard lock(m_shared->monitorLock);
            monitor = std::move(m_shared->monitor);
        }
        monitor.reset(); // its sink's thread ends outside the lock
    }
    {
        // Must come before the join: it wakes the probe wait, which would otherwise hold the main
        // thread for the rest of its timeout. A device still being opened is waited for all the
        // same.
        std::lock_guard lock(m_shared->probeLock);
        m_shared->stopped = true;
        m_shared->probeChanged.notify_all();
    }
    if (m_shared->opener.joinable())
        m_shared->opener.join();
    // Read only after the join, since the opening thread sets it without a lock.
    if (m_shared->input)
        m_shared->input->stop();
    // Taking the lock waits for a callback in progress; once the two are cleared, a late sample
    // finds nothing to call.
    std::lock_guard lock(m_shared->callbackLock);
    m_shared->video = nullptr;
    m_shared->audio = nullptr;
}
