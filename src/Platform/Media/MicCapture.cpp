/*
 * Lists the audio inputs, watches for changes to that list, and captures sound from one of them as
 * time-stamped sample buffers. A capture runs either through a simulated device or through a Qt
 * audio source living on a thread of its own. In the Qt case the source signals new bytes, which
 * are cut into whole frames, stamped on the host clock and handed to onSample on that thread.
 * Starting and stopping block until the capture thread has done its part, so stop() must not be
 * called from onSample there.
 */
#include "Platform/Media/MicCapture.h"

#include "Platform/HandOver.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QThread>

#include <cmath>

namespace Platform::Media {
namespace {

// Sound whose stamp drifts further than this from where the last block ended is re-anchored on the
// host clock; closer, blocks follow each other without a gap.
constexpr double kRestampToleranceSeconds = 0.05;

// Gives nothing for a sample format outside the four cases or for a rate or channel count below 1;
// startQtSource() takes that as the sign to try another format. Bytes per frame follow from the
// rest: 16-bit stereo gives 16 / 8 * 2 = 4.
std::optional<AudioStreamDescription> describe(const QAudioFormat& format) {
    AudioStreamDescription description;
    description.sampleRate = format.sampleRate();
    description.channelsPerFrame = static_cast<std::uint32_t>(format.channelCount());
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        description.formatFlags = AudioStreamDescription::kFlagIsPacked;
        description.bitsPerChannel = 8;
        break;
    case QAudioFormat::Int16:
        description.formatFlags =
            AudioStreamDescription::kFlagIsSignedInteger | AudioStreamDescription::kFlagIsPacked;
        description.bitsPerChannel = 16;
        break;
    case QAudioFormat::Int32:
        description.formatFlags =
            AudioStreamDescription::kFlagIsSignedInteger | AudioStreamDescription::kFlagIsPacked;
        description.bitsPerChannel = 32;
        break;
    case QAudioFormat::Float:
        description.formatFlags =
            AudioStreamDescription::kFlagIsFloat | AudioStreamDescription::kFlagIsPacked;
        description.bitsPerChannel = 32;
        break;
    default:
        return std::nullopt;
    }
    description.bytesPerFrame = description.bitsPerChannel / 8 * description.channelsPerFrame;
    if (description.sampleRate < 1 || description.channelsPerFrame < 1)
        return std::nullopt;
    return description;
}

} // namespace

std::vector<CaptureDevice> AudioDeviceEnumerator::inputDevices() {
    std::vector<CaptureDevice> devices;
    for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
        const QString uid = QString::fromUtf8(input.id());
        // Devices are picked by this ID later, so an input without one could not be chosen.
        if (uid.isEmpty())
            continue;
        const QString name = input.description().isEmpty() ? uid : input.description();
        devices.push_back({CaptureDevice::Kind::microphone, uid, name});
    }
    for (const CaptureDevice& device : SimulatedCaptureDevices::list(CaptureDevice::Kind::microphone))
        devices.push_back(device);
    return devices;
}

AudioDeviceEnumerator::DeviceListObserver::DeviceListObserver(std::function<void()> handler) {
    auto* devices = new QMediaDevices();
    m_devices.reset(devices);
    // The connection's context is the QMediaDevices object itself, so the handler is no longer
    // called once that object is gone. Being queued, it runs from the event loop, after the signal
    // has returned.
    QObject::connect(devices, &QMediaDevices::audioInputsChanged, devices, std::move(handler),
                     Qt::QueuedConnection);
}

AudioDeviceEnumerator::DeviceListObserver::~DeviceListObserver() = default;

MicCapture::MicCapture() = default;

MicCapture::~MicCapture() {
    stop();
}

// Returns false while a capture is running and leaves that one untouched. A registered simulated
// ID comes before the real inputs.
bool MicCapture::start(const std::optional<QString>& deviceID) {
    if (m_simulated || m_thread)
        return false;
    std::optional<QString> simulatedID;
    if (deviceID && !SimulatedCaptureDevices::graph(*deviceID).isEmpty()) {
        simulatedID = deviceID;
    } else if (QMediaDevices::defaultAudioInput().isNull()) {
        // No microphone on this machine: the first stand-in, when one is registered, is the default.
        const std::vector<CaptureDevice> standIns =
            SimulatedCaptureDevices::list(CaptureDevice::Kind::microphone);
        if (!standIns.empty())
            simulatedID = standIns.front().uniqueID;
    }
    if (simulatedID) {
        QString error;
        m_simulated = CaptureDeviceInput::open(*simulatedID, &error);
        if (!m_simulated || !m_simulated->hasAudio()) {
            m_simulated.reset();
            return false;
        }
        // Samples of other media types are dropped here, since the device may deliver more than
        // sound.
        m_simulated->start([this](const SampleBuffer& sample) {
            if (sample.mediaType() == SampleBuffer::MediaType::audio && onSample)
                onSample(sample);
        });
        return true;
    }
    return startQtSource(deviceID);
}

bool MicCapture::startQtSource(const std::optional<QString>& deviceID) {
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    // The default stays in place when the ID matches none of the current inputs.
    QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (deviceID) {
        for (const QAudioDevice& input : inputs) {
            if (QString::fromUtf8(input.id()) == *deviceID)
                device = input;
        }
    }
    if (device.isNull())
        return false;
    QAudioFormat format = device.preferredFormat();
    // A preferred format that describe() cannot express is replaced by 48 kHz 16-bit stereo, which
    // the device must then support.
    if (!describe(format)) {
        format.setSampleRate(48000);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
    }
    const std::optional<AudioStreamDescription> description = describe(format);
    if (!description || !device.isFormatSupported(format))
        return false;
    m_format = *description;

    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("zentu.recording.mic"));
    m_thread->start();
    // Created without a parent, because Qt does not move an object that has one to another thread.
    m_context = new QObject();
    m_context->moveToThread(m_thread.get());
    bool started = false;
    Platform::invokeOn(
        m_context,
        [&] {
            // The source is made on the capture thread, as a child of m_context, so that its
            // signals and readAvailable() run there. The blocking call keeps the locals captured
            // by reference alive until this is done.
            m_source = new QAudioSource(device, format, m_context);
            m_io = m_source->start();
            started = m_io != nullptr && m_source->error() == QAudio::NoError;
            if (started)
                QObject::connect(m_io, &QIODevice::readyRead, m_context, [this] { readAvailable(); });
        },
        Qt::BlockingQueuedConnection);
    if (!started) {
        // The thread is already running at this point, so a failed start goes through the full
        // teardown.
        stop();
        return false;
    }
    return true;
}

// Blocks are stamped back to back as long as the clock roughly agrees. Take 480 frames at 48 kHz,
// 10 ms: read at 5.000 s, they are stamped 4.990 and the next stamp is 5.000. If the next block is
// read at 5.013, it measures 5.003, only 3 ms off, and keeps 5.000. Read at 5.100, it measures
// 5.090, 90 ms off, and is stamped 5.090 instead.
void MicCapture::readAvailable() {
    if (!m_io)
        return;
    const QByteArray bytes = m_io->readAll();
    const int frames = m_format.bytesPerFrame ? static_cast<int>(bytes.size() / m_format.bytesPerFrame) : 0;
    if (frames < 1)
        return;
    const int rate = static_cast<int>(m_format.sampleRate);
    const MediaTime duration(frames, rate);
    // The block was heard over the last `duration`: it began that long before now.
    const MediaTime measured = HostClock::now() - duration;
    if (!m_nextStamp.isNumeric() || std::fabs((measured - m_nextStamp).seconds()) > kRestampToleranceSeconds)
        m_nextStamp = measured.convertScale(rate);
    const MediaTime stamp = m_nextStamp;
    m_nextStamp = m_nextStamp + duration;
    SampleBuffer sample = SampleBuffer::audio(
        m_format,
        AudioBlock::copyOf(bytes.constData(), static_cast<std::size_t>(frames) * m_format.bytesPerFrame),
        frames, stamp);
    if (onSample)
        onSample(sample);
}

// Does nothing when no capture is running, so the destructor and a failed start can both call it.
void MicCapture::stop() {
    if (m_simulated) {
        m_simulated->stop();
        m_simulated.reset();
    }
    if (!m_thread)
        return;
    if (m_context) {
        Platform::invokeOn(
            m_context,
            [this] {
                // The source is stopped and deleted on the thread it lives on. m_io belongs to the
                // source and dies with it; cleared, it makes readAvailable() return at once.
                if (m_source)
                    m_source->stop();
                delete m_source;
                m_source = nullptr;
                m_io = nullptr;
            },
            Qt::BlockingQueuedConnection);
        m_context->deleteLater(); // deleted on its own thread, at the latest when the thread ends
        m_context = nullptr;
    }
    m_thread->quit();
    // The thread must have ended before its object is destroyed; Qt aborts the program when a
    // running QThread is deleted.
    m_thread->wait();
    m_thread.reset();
}

} // namespace Platform::Media
