/*
 * Inspects finished or growing movies from outside, by running ffprobe and ffmpeg and parsing what
 * they print. probeMovie gathers stream facts from one ffprobe run and the video packets from a
 * second, then walks the file's boxes itself; the ProbedMovie methods only evaluate what was
 * gathered. averagePsnr is independent of that and compares two videos through ffmpeg. Failures of
 * the tools surface as std::runtime_error, whereas fields absent from the JSON become empty
 * strings or zeros.
 */
#include "MovieProbe.h"

#include "ChildProcess.h"
#include "MediaFixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>

namespace TestSupport {
namespace {

QByteArray runFfprobe(const QStringList& arguments) {
    if (QStandardPaths::findExecutable("ffprobe").isEmpty())
        throw std::runtime_error("the ffprobe command line is missing: install the ffmpeg package");
    ChildProcess process;
    process.start("ffprobe", QStringList{"-v", "error", "-of", "json"} + arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error("ffprobe failed: " + process.readAllStandardError().toStdString());
    return process.readAllStandardOutput();
}

// ffprobe writes some numbers as JSON strings, such as "2.000000" for a duration, and others as
// plain numbers. A missing value gives 0.
double number(const QJsonValue& value) {
    return value.isString() ? value.toString().toDouble() : value.toDouble();
}

// The names of the top-level boxes in order; `whole` tells whether the file ends where its last box
// ends (a writer may be half-way through one).
QStringList readTopLevelBoxes(const QString& path, bool* whole) {
    *whole = false;
    QFile file(path);
    QStringList boxes;
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    qint64 offset = 0;
    const qint64 size = file.size();
    while (offset + 8 <= size) {
        file.seek(offset);
        // A box starts with a 4-byte big-endian length and a 4-byte name; 16 bytes also cover the
        // 64-bit length that may follow. The last box may be shorter, so 8 are enough to go on.
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        quint64 length = (quint64(uchar(header[0])) << 24) | (quint64(uchar(header[1])) << 16) |
                         (quint64(uchar(header[2])) << 8) | quint64(uchar(header[3]));
        // Only the list of names is capped. The walk goes on to the end, since `whole` depends on
        // the last box.
        if (boxes.size() < 64)
            boxes << QString::fromLatin1(header.mid(4, 4));
        // A length of 1 means the real one is in the next 8 bytes. A length of 0 means the box
        // runs to the end of the file, which leaves `whole` false.
        if (length == 1 && header.size() >= 16) {
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = (length << 8) | uchar(header[i]);
        } else if (length == 0) {
            break;
        }
        // No box is shorter than its own header, and a smaller step could keep the loop from
        // advancing properly.
        if (length < 8)
            break;
        // The length includes the header. In a 1000-byte file, boxes of 32 and 468 bytes lead to
        // offset 500; a third claiming 700 gives 1200, so the file is not whole.
        offset += qint64(length);
        *whole = offset == size;
    }
    return boxes;
}

} // namespace

// Points into `streams`, so it is valid only while this movie lives and the vector is unchanged.
const ProbedMovie::Stream* ProbedMovie::video() const {
    for (const Stream& stream : streams)
        if (stream.codecType == "video")
            return &stream;
    return nullptr;
}

const ProbedMovie::Stream* ProbedMovie::audio() const {
    for (const Stream& stream : streams)
        if (stream.codecType == "audio")
            return &stream;
    return nullptr;
}

int ProbedMovie::largestKeyFrameDistance() const {
    int largest = 0;
    int run = 0;
    for (std::size_t i = 0; i < keyFrames.size(); ++i) {
        // A key frame closes the run before it and starts a new one. For the flags 1 0 0 1 0 0 0 0
        // the first run is 3 and the last, closed by the final max, is 5. No frames give 0.
        if (keyFrames[i] && i > 0) {
            largest = std::max(largest, run);
            run = 0;
        }
        ++run;
    }
    return std::max(largest, run);
}

bool ProbedMovie::indexAtFront() const {
    const auto moov = topLevelBoxes.indexOf("moov");
    const auto mdat = topLevelBoxes.indexOf("mdat");
    return moov >= 0 && mdat >= 0 && moov < mdat;
}

ProbedMovie probeMovie(const QString& path) {
    ProbedMovie movie;
    const QJsonObject info =
        QJsonDocument::fromJson(runFfprobe({"-show_format", "-show_streams", path})).object();
    movie.formatName = info["format"].toObject()["format_name"].toString();
    movie.duration = number(info["format"].toObject()["duration"]);
    for (const QJsonValue& value : info["streams"].toArray()) {
        const QJsonObject s = value.toObject();
        ProbedMovie::Stream stream;
        stream.codecType = s["codec_type"].toString();
        stream.codecName = s["codec_name"].toString();
        stream.pixelFormat = s["pix_fmt"].toString();
        stream.width = s["width"].toInt();
        stream.height = s["height"].toInt();
        stream.sampleRate = int(number(s["sample_rate"]));
        stream.channels = s["channels"].toInt();
        stream.duration = number(s["duration"]);
        movie.streams.push_back(stream);
    }
    const QJsonObject packets = QJsonDocument::fromJson(runFfprobe({"-select_streams", "v:0", "-show_entries",
                                                                    "packet=pts_time,flags", path}))
                                    .object();
    std::vector<std::pair<double, bool>> frames;
    for (const QJsonValue& value : packets["packets"].toArray()) {
        const QJsonObject p = value.toObject();
        frames.emplace_back(number(p["pts_time"]), p["flags"].toString().contains('K'));
    }
    // Packets arrive in decoding order, which differs from presentation order when there are
    // B-frames. Sorting the pairs keeps each key flag with its time.
    std::sort(frames.begin(), frames.end());
    for (const auto& [time, key] : frames) {
        movie.frameTimes.push_back(time);
        movie.keyFrames.push_back(key);
    }
    movie.topLevelBoxes = readTopLevelBoxes(path, &movie.endsWithAWholeBox);
    return movie;
}

double averagePsnr(const QString& path, const QString& reference,
                   const QStringList& referenceInputArguments) {
    QString output;
    // The filter reports its summary at info level, so this overrides runFfmpeg's quieter setting;
    // without it there would be nothing to match.
    const QStringList arguments =
        QStringList{"-loglevel", "info", "-i", path} + referenceInputArguments +
        QStringList{"-i", reference, "-lavfi", "[0:v][1:v]psnr=shortest=1", "-f", "null", "-"};
    if (MediaFixtures::runFfmpeg(arguments, &output) != 0)
        throw std::runtime_error("ffmpeg's psnr failed: " + output.toStdString());
    const QRegularExpression average("average:([0-9.]+|inf)");
    const QRegularExpressionMatch match = average.match(output);
    if (!match.hasMatch())
        throw std::runtime_error("no psnr in ffmpeg's output: " + output.toStdString());
    // Identical pictures have an infinite PSNR, returned as 1000 so that checks against a minimum
    // still hold.
    return match.captured(1) == "inf" ? 1000.0 : match.captured(1).toDouble();
}

} // namespace TestSupport
