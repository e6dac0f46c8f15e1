#pragma once

#include <QString>
#include <QStringList>

namespace TestSupport {

// What a generated test movie holds. Defaults make a 2-second 320x240 30 fps H.264/AAC MP4.
struct MovieRecipe {
    int width = 320;
    int height = 240;
    double frameRate = 30.0;
    double durationSeconds = 2.0;
    bool withAudio = true;
    double audioDurationSeconds = -1.0; // < 0: same as the video
    int keyFrameInterval = 0;           // frames between key frames; 0 lets the encoder choose
    bool drawFrameNumbers = false;      // burns the frame number into the picture when drawtext exists
    QString container = "mp4";
    QStringList extraOutputArguments; // appended before the output path
};

// Makes small movies with the ffmpeg command line into a folder shared by the test run and hands
// out the same file again for the same recipe. A test needing ffmpeg fails with a clear message
// when it is missing.
class MediaFixtures {
public:
    // The path of a movie made to `recipe`, made on first use; throws std::runtime_error on failure.
    static QString movie(const MovieRecipe& recipe = {});
    // The same movie copied into a folder of this test process, for a test whose code may move or
    // delete the file it is given (a project that takes its videos in): the shared fixture stays.
    // The same recipe gives the same path; a copy that went is made again.
    static QString movableMovie(const MovieRecipe& recipe = {});
    // Runs ffmpeg with `arguments`; returns its exit code and fills `output` with stderr.
    static int runFfmpeg(const QStringList& arguments, QString* output = nullptr, int timeoutMs = 120000);
    // True when the ffmpeg command line is on the PATH.
    static bool ffmpegAvailable();
    // The path of `name` in the fixture folder; when it is not there yet, runs ffmpeg with
    // `arguments` followed by an output path and moves the result into place in one step, so test
    // processes running side by side never see a half-written file.
    static QString cachedFfmpegOutput(const QString& name, const QStringList& arguments);
    // A 6-second silent movie (30 fps, a key frame every second, its index at the front) of which only
    // the first third of the bytes is there: it says it lasts 6 s, but its pictures stop near 2 s, as
    // in a copy that stopped half way.
    static QString cutShortMovie();
    // The folder that holds the fixtures, shared by every test process of a build: $ZENTU_TEST_FIXTURES
    // when set, else the build's test-fixtures folder.
    static QString folder();
};

} // namespace TestSupport
