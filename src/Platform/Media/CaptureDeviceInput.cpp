/*
 * Lists cameras and reads one capture device through FFmpeg, giving its pictures and sound as
 * time-stamped sample buffers. open() turns an identifier into a V4L2 node or, for a registered
 * simulated device, a lavfi graph, and prepares decoders for the streams it finds. start() runs a
 * thread that loops over readNext(), passes the samples on and reports when reading ended by
 * itself. stop() sets a flag, read by the loops and by FFmpeg's interrupt callback, and joins the
 * thread. The simulated devices are one list for the whole process, behind one mutex.
 */
#include "Platform/Media/CaptureDeviceInput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/samplefmt.h>
}

namespace Platform::Media {
namespace {

// A function-local static is built on first use and thread-safely, so devices can be registered at
// any point of the program's start.
std::mutex& simulatedMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out the list itself, so the caller must hold simulatedMutex() for as long as it uses the
// reference.
std::vector<std::pair<CaptureDevice, QString>>& simulated() {
    static std::vector<std::pair<CaptureDevice, QString>> devices;
    return devices;
}

// The card name of a V4L2 node that captures pictures, or none.
std::optional<QString> videoCaptureCard(const QString& node) {
    // Opened without blocking, and closed on exec so that child processes do not inherit the
    // camera.
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    v4l2_capability capability{};
    const bool known = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
    ::close(fd);
    if (!known)
        return std::nullopt;
    // `capabilities` covers the whole device with all its nodes, `device_caps` just the opened
    // node. Without this choice the metadata node of a webcam would pass as a second camera.
    const std::uint32_t caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE))
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(capability.card)).trimmed();
}

// Anchored at both ends: /dev/video0 and /dev/video12 match, /dev/video and the links under
// /dev/v4l do not, so links must be resolved first.
bool isVideoNode(const QString& canonical) {
    static const QRegularExpression node(QStringLiteral("^/dev/video[0-9]+$"));
    return node.match(canonical).hasMatch();
}

void registerDevicesOnce() {
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
}

std::optional<AudioStreamDescription> describe(const AVFrame& frame) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    if (channels < 1 || frame.sample_rate < 1)
        return std::nullopt;
    AudioStreamDescription description;
    description.sampleRate = frame.sample_rate;
    description.channelsPerFrame = static_cast<std::uint32_t>(channels);
    // The packed counterpart lets planar and interleaved samples share one case; the planar layout
    // is added further down. Formats outside the cases give no description, and audioSample() then
    // drops the frame.
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    const int bytes = av_get_bytes_per_sample(format);
    switch (packed) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL:
        description.formatFlags = AudioStreamDescription::kFlagIsFloat;
        break;
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
        description.formatFlags = AudioStreamDescription::kFlagIsSignedInteger;
        break;
    case AV_SAMPLE_FMT_U8:
        break;
    default:
        return std::nullopt;
    }
    description.formatFlags |= AudioStreamDescription::kFlagIsPacked;
    description.bitsPerChannel = static_cast<std::uint32_t>(bytes * 8);
    // bytesPerFrame counts one channel when planar and all of them when interleaved: 16-bit stereo
    // has 2 bytes in the first case and 4 in the second.
    if (av_sample_fmt_is_planar(format)) {
        description.formatFlags |= AudioStreamDescription::kFlagIsNonInterleaved;
        description.bytesPerFrame = static_cast<std::uint32_t>(bytes);
    } else {
        description.bytesPerFrame = static_cast<std::uint32_t>(bytes * channels);
    }
    return description;
}

} // namespace

void SimulatedCaptureDevices::add(const CaptureDevice& device, const QString& lavfiGraph) {
    std::lock_guard lock(simulatedMutex());
    simulated().emplace_back(device, lavfiGraph);
}

void SimulatedCaptureDevices::removeAll() {
    std::lock_guard lock(simulatedMutex());
    simulated().clear();
}

std::vector<CaptureDevice> SimulatedCaptureDevices::list(CaptureDevice::Kind kind) {
    std::lock_guard lock(simulatedMutex());
    std::vector<CaptureDevice> result;
    for (const auto& [device, graph] : simulated()) {
        if (device.kind == kind)
            result.push_back(device);
    }
    return result;
}

// An empty result means that the identifier is not simulated; open() then treats it as a device
// node.
QString SimulatedCaptureDevices::graph(const QString& uniqueID) {
    std::lock_guard lock(simulatedMutex());
    for (const auto& [device, graph] : simulated()) {
        if (device.uniqueID == uniqueID)
            return graph;
    }
    return {};
}

void SimulatedCaptureDevices::addStandInsFromEnvironment() {
    if (qgetenv("ZENTU_CAPTURE_STAND_INS") != "1")
        return;
    // graph() and add() each take the mutex themselves, so this function must not hold it. The
    // camera's entry stands for both devices, which keeps repeated calls from adding them twice.
    if (!graph(QStringLiteral("stand-in:camera")).isEmpty())
        return; // already registered
    add({CaptureDevice::Kind::camera, QStringLiteral("stand-in:camera"), QStringLiteral("Stand-in Camera")},
        QStringLiteral("testsrc2=size=640x480:rate=30"));
    add({CaptureDevice::Kind::microphone, QStringLiteral("stand-in:microphone"),
         QStringLiteral("Stand-in Microphone")},
        QStringLiteral("sine=frequency=440:sample_rate=48000:samples_per_frame=960,"
                       "aformat=sample_fmts=s16:channel_layouts=stereo"));
}

std::vector<CaptureDevice> listCameras() {
    std::vector<CaptureDevice> cameras;
    // Keyed by the resolved node, so a camera with a by-id and a by-path link appears once, under
    // its by-id name.
    std::map<QString, bool> listedNodes;
    // Stable names first (by-id, then by-path), then any node that has neither.
    for (const QString& folder : {QStringLiteral("/dev/v4l/by-id"), QStringLiteral("/dev/v4l/by-path")}) {
        // QDir::System is needed because the links lead to device nodes, which are not regular
        // files.
        const QFileInfoList links =
            QDir(folder).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& link : links) {
            const QString node = link.canonicalFilePath();
            if (!isVideoNode(node) || listedNodes.count(node))
                continue;
            if (const std::optional<QString> card = videoCaptureCard(node)) {
                listedNodes[node] = true;
                cameras.push_back({CaptureDevice::Kind::camera, link.absoluteFilePath(), *card});
            }
        }
    }
    // Sorted as text, so video10 comes before video2. The order of the whole list matters:
    // CameraCapture takes its first entry as the default.
    const QFileInfoList nodes =
        QDir(QStringLiteral("/dev"))
            .entryInfoList({QStringLiteral("video*")}, QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& node : nodes) {
        const QString path = node.canonicalFilePath();
        if (!isVideoNode(path) || listedNodes.count(path))
            continue;
        if (const std::optional<QString> card = videoCaptureCard(path))
            cameras.push_back({CaptureDevice::Kind::camera, path, *card});
    }
    for (const CaptureDevice& device : SimulatedCaptureDevices::list(CaptureDevice::Kind::camera))
        cameras.push_back(device);
    return cameras;
}

// --- the input --------------------------------------------------------------------------------------

CaptureDeviceInput::~CaptureDeviceInput() {
    // The reading thread uses this object, and destroying a std::thread that is still joinable
    // ends the program.
    stop();
}

std::unique_ptr<CaptureDeviceInput> CaptureDeviceInput::open(const QString& uniqueID, QString* error) {
    return open(uniqueID, error, Request{});
}

std::unique_ptr<CaptureDeviceInput> CaptureDeviceInput::open(const QString& uniqueID, QString* error,
                                                             const Request& request) {
    QString ignored;
    // Later code can write a reason without asking whether the caller wanted one.
    QString& reason = error ? *error : ignored;
    registerDevicesOnce();
    std::unique_ptr<CaptureDeviceInput> input(new CaptureDeviceInput());
    const QString graph = SimulatedCaptureDevices::graph(uniqueID);
    QByteArray url;
    const AVInputFormat* format = nullptr;
    if (!graph.isEmpty()) {
        url = graph.toUtf8();
        format = av_find_input_format("lavfi");
        input->m_paced = true;
        input->m_simulated = true;
    } else {
        // The path is empty when the device or link no longer exists, so the check below refuses
        // that as well.
        const QString node = QFileInfo(uniqueID).canonicalFilePath();
        if (!uniqueID.startsWith(QStringLiteral("/dev/")) || !isVideoNode(node)) {
            reason = QStringLiteral("“%1” is not a camera.").arg(uniqueID);
            return nullptr;
        }
        url = QFile::encodeName(node);
        format = av_find_input_format("video4linux2");
    }
    if (!format) {
        reason = QStringLiteral("This FFmpeg has no capture support.");
        return nullptr;
    }
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        reason = QStringLiteral("There is not enough memory to open the device.");
        return nullptr;
    }
    // FFmpeg polls this during blocking operations that support it, and a 1 makes them give up. It
    // is set before opening so that the opening is covered too.
    context->interrupt_callback.callback = [](void* opaque) -> int {
        return static_cast<CaptureDeviceInput*>(opaque)->m_stopRequested.load() ? 1 : 0;
    };
    context->interrupt_callback.opaque = input.get();
    AVDictionary* options = nullptr;
    // Sent as text such as "1280x720". Sizes and rates of zero leave the choice to the device, and
    // a simulated one has them fixed in its graph.
    if (!input->m_simulated && request.width > 0 && request.height > 0)
        av_dict_set(&options, "video_size",
                    QStringLiteral("%1x%2").arg(request.width).arg(request.height).toLatin1().constData(), 0);
    if (!input->m_simulated && request.frameRate > 0)
        av_dict_set(&options, "framerate", QByteArray::number(request.frameRate).constData(), 0);
    // On failure this call frees the context itself, so the error returns below have nothing to
    // release; `input` takes ownership after success. The dictionary comes back with the options
    // that were not used and must be freed either way.
    const int opened = avformat_open_input(&context, url.constData(), format, &options);
    av_dict_free(&options);
    if (opened == AVERROR(EACCES)) {
        reason = QStringLiteral("Zentu may not use this camera. Join the video group (sudo usermod -aG "
                                "video $USER), then log out and in again.");
        return nullptr;
    }
    if (opened == AVERROR(EBUSY)) {
        reason = QStringLiteral("The camera is in use by another application.");
        return nullptr;
    }
    if (opened == AVERROR(ENODEV) || opened == AVERROR(ENOENT)) {
        reason = QStringLiteral("The camera is no longer connected.");
        return nullptr;
    }
    if (opened < 0) {
        reason = QStringLiteral("The device could not be opened (%1).").arg(ffmpegErrorText(opened));
        return nullptr;
    }
    input->m_context.reset(context);
    if (avformat_find_stream_info(context, nullptr) < 0) {
        reason = QStringLiteral("The device delivers nothing that can be read.");
        return nullptr;
    }
    // The index and decoder are set together, after the decoder has opened. A stream that cannot
    // be decoded therefore counts as absent, and a device with unusable sound still gives its
    // pictures.
    auto openDecoder = [&](AVMediaType type, int* index, CodecContextPtr* decoder) {
        const AVCodec* codec = nullptr;
        const int found = av_find_best_stream(context, type, -1, -1, &codec, 0);
        if (found < 0 || !codec)
            return;
        CodecContextPtr made(avcodec_alloc_context3(codec));
        if (!made || avcodec_parameters_to_context(made.get(), context->streams[found]->codecpar) < 0 ||
            avcodec_open2(made.get(), codec, nullptr) < 0)
            return;
        *index = found;
        *decoder = std::move(made);
    };
    openDecoder(AVMEDIA_TYPE_VIDEO, &input->m_videoStream, &input->m_videoDecoder);
    openDecoder(AVMEDIA_TYPE_AUDIO, &input->m_audioStream, &input->m_audioDecoder);
    if (input->m_videoStream < 0 && input->m_audioStream < 0) {
        reason = QStringLiteral("The device delivers neither pictures nor sound.");
        return nullptr;
    }
    return input;
}

void CaptureDeviceInput::start(std::function<void(const SampleBuffer&)> onSample,
                               std::function<void(const QString&)> onEnded) {
    // A thread that ended by itself is still joinable, so a new start takes effect only after
    // stop().
    if (m_thread.joinable())
        return;
    m_onSample = std::move(onSample);
    m_onEnded = std::move(onEnded);
    // Reset before the thread exists, or the flag left by an earlier stop() would end the new run
    // at once.
    m_stopRequested = false;
    m_thread = std::thread([this] { run(); });
}

// Once this returns, no callback is running or will follow. It must not be called from onSample or
// onEnded: both run on the thread it joins.
void CaptureDeviceInput::stop() {
    m_stopRequested = true;
    if (m_thread.joinable())
        m_thread.join();
}

MediaTime CaptureDeviceInput::stampFor(const AVFrame* frame, AVRational timeBase) {
    // Real devices are stamped with the host time at which the frame was decoded, and so are
    // simulated frames without a timestamp.
    if (!m_simulated || frame->best_effort_timestamp == AV_NOPTS_VALUE)
        return HostClock::now();
    // The first frame ties the graph's timestamps to the host clock. If it came at host time 100
    // s, a frame 15 ticks later in a time base of 1/30 is due at 100.5 s.
    if (m_firstPts == AV_NOPTS_VALUE) {
        m_firstPts = frame->best_effort_timestamp;
        m_startHost = HostClock::nowSeconds();
    }
    const double offset = double(frame->best_effort_timestamp - m_firstPts) * av_q2d(timeBase);
    // A stand-in is read as fast as FFmpeg makes it: wait until its time has come.
    const double due = m_startHost + offset;
    const double wait = due - HostClock::nowSeconds();
    // Sleeps for at most one second, which bounds how long stop() can be held up here. The stamp
    // is the due time, not the waking time, so sleeping late does not show in it.
    if (m_paced && wait > 0 && !m_stopRequested)
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, 1.0)));
    return MediaTime::fromSeconds(due, HostClock::kHostTimeScale);
}

void CaptureDeviceInput::run() {
    while (!m_stopRequested) {
        std::optional<SampleBuffer> sample = readNext();
        if (!sample)
            break;
        if (m_onSample)
            m_onSample(*sample);
    }
    // An end that was asked for by stop() is not reported.
    if (m_stopRequested || !m_onEnded)
        return;
    // Reading ended by itself: a camera unplugged or failing, or a stand-in that ran out.
    QString reason;
    if (m_readError == AVERROR(ENODEV) || m_readError == AVERROR(EIO) || m_readError == AVERROR(ENOENT))
        reason = QStringLiteral("The camera was disconnected.");
    else if (m_readError == AVERROR_EOF)
        reason = QStringLiteral("The camera stopped delivering pictures.");
    else
        reason = QStringLiteral("The camera could not be read (%1).").arg(ffmpegErrorText(m_readError));
    m_onEnded(reason);
}

// One packet can give several frames. m_pendingStream remembers across calls which decoder may
// still have some, and a new packet is read only after that decoder has nothing more to give.
std::optional<SampleBuffer> CaptureDeviceInput::readNext() {
    if (!m_packet)
        m_packet = allocatePacket();
    if (!m_frame)
        m_frame = allocateFrame();
    while (!m_stopRequested) {
        if (m_pendingStream >= 0) {
            AVCodecContext* decoder =
                m_pendingStream == m_videoStream ? m_videoDecoder.get() : m_audioDecoder.get();
            if (avcodec_receive_frame(decoder, m_frame.get()) >= 0) {
                std::optional<SampleBuffer> sample = m_pendingStream == m_videoStream
                                                         ? videoSample(m_frame.get())
                                                         : audioSample(m_frame.get());
                av_frame_unref(m_frame.get());
                // A frame that cannot be turned into a sample is skipped, and the same decoder is
                // asked again.
                if (sample)
                    return sample;
                continue;
            }
            m_pendingStream = -1;
        }
        const int read = av_read_frame(m_context.get(), m_packet.get());
        // The device has nothing yet; the short sleep keeps the loop from spinning.
        if (read == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (read < 0) {
            // Kept for run(), which picks the message for onEnded from it.
            m_readError = read;
            return std::nullopt;
        }
        const int index = m_packet->stream_index;
        // Packets of other streams get no decoder and are dropped, as are those the decoder
        // refuses.
        AVCodecContext* decoder = index == m_videoStream   ? m_videoDecoder.get()
                                  : index == m_audioStream ? m_audioDecoder.get()
                                                           : nullptr;
        if (decoder && avcodec_send_packet(decoder, m_packet.get()) >= 0)
            m_pendingStream = index;
        av_packet_unref(m_packet.get());
    }
    return std::nullopt;
}

std::optional<SampleBuffer> CaptureDeviceInput::videoSample(const AVFrame* frame) {
    const AVStream* stream = m_context->streams[m_videoStream];
    const MediaTime stamp = stampFor(frame, stream->time_base);
    // The duration is the rate turned over: 30000/1001 frames per second gives 1001/30000 s. The
    // average rate is preferred, then the stream's base rate, then 1/30 s.
    AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    const MediaTime duration = rate.num > 0 ? MediaTime(rate.den, rate.num) : MediaTime(1, 30);
    // readNext() releases the frame right after this call, so the sample needs its own hold on the
    // picture.
    SharedFrame copy = shareFrame(frame);
    if (!copy)
        return std::nullopt;
    return SampleBuffer::video(std::move(copy), stamp, duration);
}

std::optional<SampleBuffer> CaptureDeviceInput::audioSample(const AVFrame* frame) {
    const std::optional<AudioStreamDescription> format = describe(*frame);
    if (!format || frame->nb_samples < 1)
        return std::nullopt;
    const AVStream* stream = m_context->streams[m_audioStream];
    const MediaTime stamp = stampFor(frame, stream->time_base);
    const int channels = frame->ch_layout.nb_channels;
    const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
    const bool planar = format->isNonInterleaved();
    // Size of one plane: 960 frames of 16-bit stereo take 3840 bytes interleaved, or 1920 in each
    // of two planes when planar. The total is the same.
    const std::size_t plane = static_cast<std::size_t>(frame->nb_samples) * bytes * (planar ? 1 : channels);
    const int planes = planar ? channels : 1;
    auto bytesCopy = std::make_shared<std::vector<std::uint8_t>>(plane * planes);
    // Planes are laid one after another, channel by channel. extended_data is used because `data`
    // has room for just eight plane pointers.
    for (int p = 0; p < planes; ++p)
        std::memcpy(bytesCopy->data() + p * plane, frame->extended_data[p], plane);
    AudioBlock block{std::move(bytesCopy), 0, plane * planes};
    return SampleBuffer::audio(*format, std::move(block), frame->nb_samples, stamp);
}

} // namespace Platform::Media
