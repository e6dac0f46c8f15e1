/*
 * Gets reference pictures and checksums from the ffmpeg program and computes the matching values
 * from the player's own frames, so tests can compare the two. References about an input go through
 * a helper that derives the cache file's name from the command and the input, while whole test
 * movies are stored under a name chosen by the caller. Checksums on both sides cover the tightly
 * packed bytes of the decoded picture, so equal strings mean identical pictures. Where exact
 * equality is too strict, two images can be compared by their mean difference.
 */
#include "MediaTestSupport.h"

#include "Platform/Media/Player.h"

#include "support/EventWait.h"
#include "support/MediaFixtures.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cmath>
#include <stdexcept>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace MediaTest {

namespace {

// ffmpeg's answer about `input` is kept in the fixture folder, named by the command and the input's
// content (a concat list in a temporary folder gets the same name every run): later runs read it,
// and so does the thread-sanitizer build (scripts/tsan fills the folder with a plain build first).
QString cachedAnswer(const QString& input, const QStringList& arguments, const QString& extension) {
    QCryptographicHash key(QCryptographicHash::Sha1);
    // A marker stands in for the input's path, so the same content in another folder gives the
    // same key. The line break after each argument keeps lists such as "a", "bc" and "ab", "c"
    // apart.
    for (const QString& argument : arguments)
        key.addData(QByteArray((argument == input ? QStringLiteral("<input>") : argument).toUtf8() + '\n'));
    QFile file(input);
    if (file.open(QIODevice::ReadOnly))
        key.addData(&file);
    else
        key.addData(input.toUtf8()); // a served address: each run's has its own port and token
    const QString name =
        QStringLiteral("answer-%1.%2").arg(QString::fromLatin1(key.result().toHex()), extension);
    return TestSupport::MediaFixtures::cachedFfmpegOutput(name, arguments);
}

} // namespace

// The order of the arguments matters: ffmpeg applies options before -i to the input and those
// after it to the output.
std::vector<ReferenceFrame> framemd5(const QString& path, const QStringList& extraInputArguments,
                                     const QStringList& extraOutputArguments) {
    // Pictures as stored: our decoder's frames are compared before any rotation.
    const QStringList arguments = QStringList{"-autorotate", "0"} + extraInputArguments +
                                  QStringList{"-i", path, "-map", "0:v:0"} + extraOutputArguments +
                                  QStringList{"-f", "framemd5"};
    QFile file(cachedAnswer(path, arguments, QStringLiteral("framemd5")));
    // Throwing keeps a missing reference from looking like a video without frames.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("ffmpeg framemd5 gave nothing");
    const QString text = QString::fromUtf8(file.readAll());
    std::vector<ReferenceFrame> frames;
    double tick = 0;
    for (const QString& line : text.split('\n')) {
        if (line.startsWith("#tb 0:")) {
            const QStringList base = line.mid(6).trimmed().split('/');
            // The time base line comes before the frames and turns their ticks into seconds. With
            // a base of 1/15360, a frame at tick 512 lies at 0.0333 s.
            tick = base.value(0).toDouble() / base.value(1).toDouble();
            continue;
        }
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        const QStringList parts = line.split(',');
        if (parts.size() < 6)
            continue;
        // Of the comma-separated fields, the third is the presentation time and the sixth the
        // checksum, which is why shorter lines are skipped above.
        frames.push_back(ReferenceFrame{parts[2].trimmed().toDouble() * tick, parts[5].trimmed()});
    }
    return frames;
}

QString frameMd5(const AVFrame* frame) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    // An alignment of 1 leaves out the padding at the end of each row, which may differ between
    // decoders. A 320 × 240 picture in yuv420p gives 76,800 + 2 × 19,200 = 115,200 bytes.
    const int size = av_image_get_buffer_size(format, frame->width, frame->height, 1);
    QByteArray bytes(size, Qt::Uninitialized);
    av_image_copy_to_buffer(reinterpret_cast<std::uint8_t*>(bytes.data()), size, frame->data, frame->linesize,
                            format, frame->width, frame->height, 1);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// No hash of the arguments is added to the name here, so different commands need different names.
QString customMovie(const QString& name, const QStringList& arguments) {
    return TestSupport::MediaFixtures::cachedFfmpegOutput(name, arguments);
}

QString rotatedMovie() {
    TestSupport::MovieRecipe recipe;
    recipe.withAudio = false;
    recipe.drawFrameNumbers = true;
    // Copying the stream leaves the encoded pictures as they are and changes only the rotation
    // stored with them.
    return customMovie("rotated-numbers.mp4", {"-i", TestSupport::MediaFixtures::movie(recipe), "-c", "copy",
                                               "-metadata:s:v:0", "rotate=90"});
}

QString shownMd5(const Platform::Media::Player& player) {
    const auto frame = player.currentFrame();
    // Without a decoded frame the result is an empty string, which matches no checksum.
    return frame && frame->decoded ? frameMd5(frame->decoded.get()) : QString();
}

QImage ffmpegPicture(const QString& path, double seconds) {
    // With -ss after the input, ffmpeg decodes from the start and drops pictures up to that time,
    // instead of jumping to a key frame. Unlike framemd5 above, this leaves ffmpeg's automatic
    // rotation on.
    const QStringList arguments{"-i",        path, "-ss",      QString::number(seconds, 'f', 6),
                                "-frames:v", "1",  "-pix_fmt", "bgra"};
    return QImage(cachedAnswer(path, arguments, QStringLiteral("bmp"))).convertToFormat(QImage::Format_RGB32);
}

double meanDifference(const QImage& a, const QImage& b) {
    // Images that cannot be compared get the largest possible difference, so a test with an upper
    // limit fails on them.
    if (a.size() != b.size() || a.isNull())
        return 255.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column)
            total += std::abs(qRed(p[column]) - qRed(q[column])) +
                     std::abs(qGreen(p[column]) - qGreen(q[column])) +
                     std::abs(qBlue(p[column]) - qBlue(q[column]));
    }
    // The sum covers three channels per pixel, so the result lies between 0 and 255. In an image
    // of two pixels, a single red value that is off by 30 gives 30 / 6 = 5.
    return total / (3.0 * x.width() * x.height());
}

} // namespace MediaTest
