#pragma once

#include <QString>
#include <QUrl>

// The frame store: still images of stop frames and image annotations, one folder per source video
// below the persistence base folder ("stack-frames"/<stable hash of the video URL's text>). Only
// the folder look-up lives here so far; main thread.
class FrameCaptureUtility {
public:
    FrameCaptureUtility() = delete;

    // The folder of `videoURL`'s stills, created (with parents) when missing; a failure to create
    // it is ignored and the path is returned all the same.
    static QString framesDirectory(const QUrl& videoURL);
};
