/*
 * Runs interleaved float sound through an FFmpeg filter graph that is built for one fixed rate:
 * source, tempo, format, sink. A new rate or a reset throws the graph away with the sound held in
 * it and, unless the rate is 1, builds another. While there is no graph, samples are copied to the
 * output as they are.
 */
#include "Platform/Media/AudioTempo.h"

#include "Platform/Log.h"
#include "Platform/Media/FFmpegSupport.h"

#include <QString>

#include <cstring>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace Platform::Media {

AudioTempo::AudioTempo(int sampleRate, int channels)
    : m_sampleRate(sampleRate)
    , m_channels(channels) {}

AudioTempo::~AudioTempo() {
    release();
}

void AudioTempo::release() {
    // Frees the filters along with the graph and sets the pointer to null; source and sink
    // belonged to it, so they are just cleared.
    avfilter_graph_free(&m_graph);
    m_source = nullptr;
    m_sink = nullptr;
}

bool AudioTempo::setRate(double rate) {
    // Written as a negated range so that NaN is refused too; the old rate and graph then stay.
    if (!(rate >= 0.5 && rate <= 4.0))
        return false;
    m_rate = rate;
    release();
    return rate == 1.0 || build();
}

void AudioTempo::reset() {
    release();
    if (m_rate != 1.0)
        build();
}

bool AudioTempo::build() {
    m_graph = avfilter_graph_alloc();
    if (!m_graph)
        return false;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, m_channels);
    char layoutText[64] = {};
    av_channel_layout_describe(&layout, layoutText, sizeof layoutText);
    av_channel_layout_uninit(&layout);
    // With a time base of one over the sample rate, timestamps count frames.
    const QByteArray sourceArguments =
        QStringLiteral("sample_rate=%1:sample_fmt=flt:channel_layout=%2:time_base=1/%1")
            .arg(m_sampleRate)
            .arg(QString::fromLatin1(layoutText))
            .toLatin1();
    const QByteArray tempoArguments = QStringLiteral("tempo=%1").arg(m_rate, 0, 'f', 4).toLatin1();
    AVFilterContext* tempo = nullptr;
    AVFilterContext* format = nullptr;
    // Pins the output to the input's sample type, rate and layout, because process() reads it as
    // interleaved floats with m_channels per frame.
    const QByteArray formatArguments = QStringLiteral("sample_fmts=flt:sample_rates=%1:channel_layouts=%2")
                                           .arg(m_sampleRate)
                                           .arg(QString::fromLatin1(layoutText))
                                           .toLatin1();
    // The chain stops at the first failure; filters made by then belong to the graph, so release()
    // frees them as well.
    const bool built = avfilter_graph_create_filter(&m_source, avfilter_get_by_name("abuffer"), "in",
                                                    sourceArguments.constData(), nullptr, m_graph) >= 0 &&
                       avfilter_graph_create_filter(&tempo, avfilter_get_by_name("atempo"), "tempo",
                                                    tempoArguments.constData(), nullptr, m_graph) >= 0 &&
                       avfilter_graph_create_filter(&format, avfilter_get_by_name("aformat"), "format",
                                                    formatArguments.constData(), nullptr, m_graph) >= 0 &&
                       avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("abuffersink"), "out",
                                                    nullptr, nullptr, m_graph) >= 0 &&
                       avfilter_link(m_source, 0, tempo, 0) >= 0 && avfilter_link(tempo, 0, format, 0) >= 0 &&
                       avfilter_link(format, 0, m_sink, 0) >= 0 &&
                       avfilter_graph_config(m_graph, nullptr) >= 0;
    if (!built) {
        Log::warning("[Zentu.Media]",
                     QStringLiteral("the tempo filter could not be built for rate %1").arg(m_rate));
        release();
        return false;
    }
    m_nextPts = 0;
    return true;
}

void AudioTempo::process(const float* samples, int frames, std::vector<float>& out) {
    // There is no graph after a failed build either: the sound then keeps its original speed.
    if (m_rate == 1.0 || !m_graph) {
        out.insert(out.end(), samples, samples + static_cast<std::size_t>(frames) * m_channels);
        return;
    }
    FramePtr input = allocateFrame();
    input->format = AV_SAMPLE_FMT_FLT;
    input->sample_rate = m_sampleRate;
    av_channel_layout_default(&input->ch_layout, m_channels);
    input->nb_samples = frames;
    // Blocks of 1024 frames get 0, 1024, 2048 and so on.
    input->pts = m_nextPts;
    m_nextPts += frames;
    if (av_frame_get_buffer(input.get(), 0) < 0)
        return;
    std::memcpy(input->data[0], samples, static_cast<std::size_t>(frames) * m_channels * sizeof(float));
    // The flag leaves our reference to the frame in place, which `input` releases itself.
    if (av_buffersrc_add_frame_flags(m_source, input.get(), AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
        return;
    FramePtr output = allocateFrame();
    // One block in may give no frame out or several; what the filter still holds comes out in
    // later calls.
    while (av_buffersink_get_frame(m_sink, output.get()) >= 0) {
        const auto* data = reinterpret_cast<const float*>(output->data[0]);
        out.insert(out.end(), data, data + static_cast<std::size_t>(output->nb_samples) * m_channels);
        av_frame_unref(output.get());
    }
}

} // namespace Platform::Media
