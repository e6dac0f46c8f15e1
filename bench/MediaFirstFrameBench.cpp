// The first picture of a newly opened 1080p60 H.264 file, from the call that opens it to an RGB
// image of the whole frame, against the bare FFmpeg library sequence doing the same in the same
// process (open, probe, decode one frame, convert to RGB). Cold: the first open in a fresh process
// (each sample is a child process of this program, timed inside it); warm: later opens in one
// process. Run on two cores: taskset -c 0,1 bench_MediaFirstFrameBench
#include "MediaBenchSupport.h"

#include "Platform/Media/PictureMemory.h"
#include "Platform/Media/Player.h"

#include <QImage>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

using namespace Platform;
using namespace Platform::Media;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kChildOption = "--first-frame-child=";

// FFmpeg's plain sequence with library defaults: the reference a player cannot beat by much.
double bareLibraryFirstFrame(const QString& path) {
    const auto start = Clock::now();
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        throw std::runtime_error("avformat_open_input failed");
    if (avformat_find_stream_info(format, nullptr) < 0)
        throw std::runtime_error("avformat_find_stream_info failed");
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        throw std::runtime_error("no video stream");
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    if (avcodec_open2(codec, decoder, nullptr) < 0)
        throw std::runtime_error("avcodec_open2 failed");
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool decoded = false;
    while (!decoded && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0)
            decoded = avcodec_receive_frame(codec, frame) == 0;
        av_packet_unref(packet);
    }
    if (!decoded) {
        avcodec_send_packet(codec, nullptr);
        decoded = avcodec_receive_frame(codec, frame) == 0;
    }
    if (!decoded)
        throw std::runtime_error("no frame decoded");
    SwsContext* scaler =
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                       frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    std::uint8_t* destination[4] = {image.bits(), nullptr, nullptr, nullptr};
    int stride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, destination, stride);
    const double seconds = MediaBench::since(start);
    benchmark::DoNotOptimize(image.constBits());
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return seconds;
}

// From opening the file to the first picture converted at the full size, as a new player shows it.
double playerFirstFrame(const QString& path) {
    const auto start = Clock::now();
    auto player = std::make_unique<Player>();
    player->setVideoOutputHint(QSize(1920, 1080));
    player->replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(path)));
    if (!MediaBench::waitFor([&] { return player->currentFrame() != nullptr; }))
        throw std::runtime_error("the player showed no picture");
    const double seconds = MediaBench::since(start);
    // What the player does after its first picture (looking for the audio device) is not timed.
    MediaBench::runUntil(Clock::now() + std::chrono::milliseconds(20));
    return seconds;
}

double measure(const std::string& which, const QString& path) {
    return which == "player" ? playerFirstFrame(path) : bareLibraryFirstFrame(path);
}

// A cold sample: this program started again, timing its first open inside the new process.
double coldSample(const std::string& which, const QString& path) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromStdString(kChildOption + which), path});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        throw std::runtime_error("the cold-start child failed");
    return child.readAllStandardOutput().trimmed().toDouble();
}

void firstFrameBenchmark(benchmark::State& state, const std::string& which, bool cold) {
    const QString path = MediaBench::fixture1080p60();
    if (!cold)
        measure(which, path); // the process's first open is the cold case
    std::vector<double> samples;
    for (auto _ : state) {
        samples.push_back(cold ? coldSample(which, path) : measure(which, path));
        state.SetIterationTime(samples.back());
    }
    MediaBench::report(state, samples);
}

void BM_BareLibrariesFirstFrameCold(benchmark::State& state) {
    firstFrameBenchmark(state, "bare", true);
}
void BM_PlayerFirstFrameCold(benchmark::State& state) {
    firstFrameBenchmark(state, "player", true);
}
void BM_BareLibrariesFirstFrameWarm(benchmark::State& state) {
    firstFrameBenchmark(state, "bare", false);
}
void BM_PlayerFirstFrameWarm(benchmark::State& state) {
    firstFrameBenchmark(state, "player", false);
}
BENCHMARK(BM_BareLibrariesFirstFrameCold)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerFirstFrameCold)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibrariesFirstFrameWarm)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerFirstFrameWarm)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Platform::Media::shareAllocatorArenas(); // as the program does
    QTemporaryDir home;
    qputenv("ZENTU_HOME", home.path().toUtf8());
    QCoreApplication application(argc, argv);
    if (argc == 3 && std::strncmp(argv[1], kChildOption, std::strlen(kChildOption)) == 0) {
        const std::string which = argv[1] + std::strlen(kChildOption);
        std::printf("%.6f\n", measure(which, QString::fromLocal8Bit(argv[2])));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
