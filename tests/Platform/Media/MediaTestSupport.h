#pragma once

#include "Platform/Media/FFmpegSupport.h"
#include "support/EventWait.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include <ostream>

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace Platform::Media {
class Player;
}

namespace MediaTest {

// One decoded frame as `ffmpeg -f framemd5` lists it.
struct ReferenceFrame {
    double seconds = 0; // presentation time, from the start of the file
    QString md5;
};

// The frames of the first video stream of `path`, decoded by the ffmpeg command line, in order.
// `extraInputArguments` go before -i (for example -f concat -safe 0).
std::vector<ReferenceFrame> framemd5(const QString& path, const QStringList& extraInputArguments = {},
                                     const QStringList& extraOutputArguments = {});
// The same md5 of a frame we decoded (its planes packed without padding, as ffmpeg's rawvideo).
QString frameMd5(const AVFrame* frame);

// A movie made by the ffmpeg command line with `arguments` (inputs, options; the output path is
// appended), kept in the shared fixture folder under `name`.
QString customMovie(const QString& name, const QStringList& arguments);
// A silent movie with frame numbers drawn in, stored unrotated with a 90-degree display rotation.
QString rotatedMovie();

// The md5 (as frameMd5) of the frame the player shows; empty when it shows none.
QString shownMd5(const Platform::Media::Player& player);

using TestSupport::spin;
using TestSupport::waitUntil;

// ffmpeg's own picture at `seconds` (decoded exactly, autorotated), as RGB32.
QImage ffmpegPicture(const QString& path, double seconds);
// Mean absolute difference per channel between two same-sized images; large when sizes differ.
double meanDifference(const QImage& a, const QImage& b);

} // namespace MediaTest
