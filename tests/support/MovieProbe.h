#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace TestSupport {

// What ffprobe says about a movie, and what our checks of exported movies need of it.
struct ProbedMovie {
    struct Stream {
        QString codecType; // "video", "audio"
        QString codecName; // "h264", "aac"
        QString pixelFormat;
        int width = 0;
        int height = 0;
        int sampleRate = 0;
        int channels = 0;
        double duration = 0;
    };

    QString formatName;
    double duration = 0;
    std::vector<Stream> streams;
    // Video packets in presentation order: their times and whether each is a key frame.
    std::vector<double> frameTimes;
    std::vector<bool> keyFrames;
    // The top-level boxes of the file in order ("ftyp", "moov", "mdat"…).
    QStringList topLevelBoxes;
    // Read after ffprobe: the file ends where its last top-level box ends, so a movie still being
    // written held no half-written fragment when it was read (what ffprobe counted is whole).
    bool endsWithAWholeBox = false;

    const Stream* video() const;
    const Stream* audio() const;
    // The most frames from one key frame to the next (counting the last run to the end).
    int largestKeyFrameDistance() const;
    // True when the index ("moov") comes before the media data ("mdat").
    bool indexAtFront() const;
};

// Runs ffprobe on `path`; throws std::runtime_error when ffprobe is missing or fails.
ProbedMovie probeMovie(const QString& path);

// The average PSNR (dB, over Y, U and V) of the video of `path` against `reference`, frame by frame
// in time order, using ffmpeg's psnr filter. `referenceInputArguments` go before the reference's -i
// (for example -ss 1 -t 2). Throws std::runtime_error when ffmpeg fails.
double averagePsnr(const QString& path, const QString& reference,
                   const QStringList& referenceInputArguments = {});

} // namespace TestSupport
