/*
 * Remuxes a fragmented movie through FFmpeg into a temporary file in the same directory, then
 * renames that file over the original. Packets go one at a time from the demuxer to the muxer,
 * with their stream numbers and timestamps translated in between. The steps depend on their order:
 * streams are added before the header, the trailer follows the last packet, and the output is
 * closed without error before the rename. A failing step returns early, and the destructors then
 * close both contexts and remove the temporary file.
 */
#include "Platform/Media/FragmentedMovieRewrite.h"

#include "Platform/Media/FFmpegSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <vector>

namespace Platform::Media {
namespace {

// Stores the error when the caller gave a place for it; a null pointer is accepted. The result is
// false in either case, so a failing step can return this call directly.
bool rewriteFail(MediaError* error, MediaError value) {
    if (error)
        *error = std::move(value);
    return false;
}

// The input and output of one rewrite, closed and freed however it ends.
struct RewriteFiles {
    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    // The I/O context in pb was opened separately from the format context, so it is closed first,
    // while the context that points to it still exists. Either pointer may still be null if the
    // rewrite ended early.
    ~RewriteFiles() {
        avformat_close_input(&input);
        if (output) {
            if (output->pb)
                avio_closep(&output->pb);
            avformat_free_context(output);
        }
    }
};

} // namespace

bool rewriteFragmentedMovie(const QString& path, AssetWriter::FileType fileType, MediaError* error) {
    routeFfmpegLogging();
    const QFileInfo info(path);
    // Hidden and without the movie's extension, so nothing takes it for a second movie meanwhile.
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                             QStringLiteral(".XXXXXX.finishing"));
    if (!temporary.open())
        return rewriteFail(error, makeMediaError(MediaErrorCode::WriteFailed,
                                                 QStringLiteral("The finished movie could not be created.")));
    temporary.close(); // kept, and removed unless it replaces the movie
    // QTemporaryFile creates its file for the owner alone. Without this line the finished movie
    // would lose the original's permissions at the rename.
    temporary.setPermissions(QFile::permissions(path));
    const QString target = temporary.fileName();

    // Declared after the temporary, so it is destroyed first: the output is closed before the
    // temporary file is removed.
    RewriteFiles files;
    // Only the file protocol and the movie demuxer: this is our own file, read as nothing else.
    const QByteArray inputUrl = "file:" + QFile::encodeName(path);
    AVDictionary* inputOptions = nullptr;
    av_dict_set(&inputOptions, "protocol_whitelist", "file", 0);
    int result =
        avformat_open_input(&files.input, inputUrl.constData(), av_find_input_format("mov"), &inputOptions);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed whether or not
    // the open succeeded.
    av_dict_free(&inputOptions);
    if (result < 0)
        return rewriteFail(
            error,
            makeMediaError(
                MediaErrorCode::OpenFailed,
                QStringLiteral("The fragmented movie could not be read (%1).").arg(ffmpegErrorText(result))));
    if ((result = avformat_find_stream_info(files.input, nullptr)) < 0)
        return rewriteFail(
            error,
            makeMediaError(
                MediaErrorCode::OpenFailed,
                QStringLiteral("The fragmented movie could not be read (%1).").arg(ffmpegErrorText(result))));

    const bool quickTime = fileType == AssetWriter::FileType::quickTimeMovie;
    if (avformat_alloc_output_context2(&files.output, nullptr, quickTime ? "mov" : "mp4", nullptr) < 0 ||
        !files.output)
        return rewriteFail(error, makeMediaError(MediaErrorCode::WriteFailed,
                                                 QStringLiteral("The movie writer is not available.")));
    // The second pass that moves the index to the front reopens the file: by its path, as a file only.
    const QByteArray outputUrl = "file:" + QFile::encodeName(target);
    // The format context frees both strings with FFmpeg's allocator, hence av_strdup and not
    // pointers into outputUrl.
    files.output->url = av_strdup(outputUrl.constData());
    files.output->protocol_whitelist = av_strdup("file");
    // Maps input stream numbers to output ones, with -1 for a stream that is left out. Video,
    // data, audio gives {0, -1, 1}.
    std::vector<int> streamMap(files.input->nb_streams, -1);
    for (unsigned i = 0; i < files.input->nb_streams; ++i) {
        const AVStream* from = files.input->streams[i];
        if (from->codecpar->codec_type != AVMEDIA_TYPE_VIDEO &&
            from->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* to = avformat_new_stream(files.output, nullptr);
        if (!to || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0)
            return rewriteFail(error, makeMediaError(MediaErrorCode::WriteFailed,
                                                     QStringLiteral("A track could not be copied.")));
        // A codec tag belongs to the container it came from. Zero lets the muxer choose one that
        // fits the output type.
        to->codecpar->codec_tag = 0;
        // This is a request: avformat_write_header may set another time base, so packets are
        // rescaled to the value the output stream holds after it.
        to->time_base = from->time_base;
        to->avg_frame_rate = from->avg_frame_rate;
        streamMap[i] = to->index;
    }
    AVDictionary* ioOptions = nullptr;
    av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
    // Opens the file that the temporary already created, so the permissions set above stay in
    // force.
    result = avio_open2(&files.output->pb, outputUrl.constData(), AVIO_FLAG_WRITE, nullptr, &ioOptions);
    av_dict_free(&ioOptions);
    if (result < 0)
        return rewriteFail(
            error, ffmpegWriteError(result, QStringLiteral("The finished movie could not be created (%1).")));
    AVDictionary* muxerOptions = nullptr;
    av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    result = avformat_write_header(files.output, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (result < 0)
        return rewriteFail(
            error, ffmpegWriteError(result, QStringLiteral("The finished movie could not be started (%1).")));

    PacketPtr packet = allocatePacket();
    while ((result = av_read_frame(files.input, packet.get())) >= 0) {
        const int index = packet->stream_index;
        if (index < 0 || index >= static_cast<int>(streamMap.size()) || streamMap[index] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        // Uses the input stream number, so it must come before stream_index is overwritten. If the
        // time base went from 1/600 to 1/19200, a timestamp of 600 would become 19200.
        av_packet_rescale_ts(packet.get(), files.input->streams[index]->time_base,
                             files.output->streams[streamMap[index]]->time_base);
        packet->stream_index = streamMap[index];
        // The byte position referred to the input file and means nothing in the output.
        packet->pos = -1;
        result = av_interleaved_write_frame(files.output, packet.get());
        av_packet_unref(packet.get());
        if (result < 0)
            return rewriteFail(
                error,
                ffmpegWriteError(result, QStringLiteral("The finished movie could not be written (%1).")));
    }
    // The loop ends on any negative result, but only end of file means that everything was copied.
    // Without this check a read error halfway would let a shortened copy replace the movie.
    if (result != AVERROR_EOF)
        return rewriteFail(
            error,
            makeMediaError(
                MediaErrorCode::OpenFailed,
                QStringLiteral("The fragmented movie could not be read (%1).").arg(ffmpegErrorText(result))));
    // Writes out the packets still held for interleaving, then the index, and makes the pass that
    // moves it to the front.
    if ((result = av_write_trailer(files.output)) < 0)
        return rewriteFail(
            error,
            ffmpegWriteError(result, QStringLiteral("The finished movie could not be completed (%1).")));
    // Closing flushes buffered bytes, so a full disk may show up only here; the result is checked
    // before the original is given up. The call also clears pb, which keeps the destructor from
    // closing it again.
    if ((result = avio_closep(&files.output->pb)) < 0)
        return rewriteFail(
            error, ffmpegWriteError(result, QStringLiteral("The finished movie could not be closed (%1).")));
    // Both names are in one directory, so the rename replaces the movie in one step without
    // copying data.
    if (std::rename(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) != 0)
        return rewriteFail(error, makeMediaError(MediaErrorCode::WriteFailed,
                                                 QStringLiteral("The finished movie could not replace the "
                                                                "fragmented one.")));
    temporary.setAutoRemove(false); // it is the movie now
    return true;
}

} // namespace Platform::Media
