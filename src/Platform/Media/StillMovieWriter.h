#pragma once

#include "Platform/Media/MediaError.h"
#include "Platform/MediaTime.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <optional>

namespace Platform::Media {

// Writes one picture as an MP4 movie of identical H.264 frames, with a key frame every
// `groupLength` frames and no sound. One group of frames is encoded and written again and again
// with later times (every group starts with a key frame and refers to nothing before it), so a long
// still costs about what one group does. Blocking; any thread but the main one.
class StillMovieWriter {
public:
    struct Settings {
        QString path; // created or replaced
        QSize size;   // even; the picture is scaled to it
        MediaTime frameDuration = MediaTime(1, 30);
        int frameCount = 0;
        int groupLength = 30;
        QString preset = QStringLiteral("ultrafast"); // x264's speed preset
    };

    // None on success; the error otherwise, with the file removed.
    static std::optional<MediaError> write(const QImage& picture, const Settings& settings,
                                           const std::atomic<bool>* cancelled = nullptr);
};

} // namespace Platform::Media
