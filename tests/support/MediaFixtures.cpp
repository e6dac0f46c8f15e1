/*
 * Generates test movies with ffmpeg and keeps them in a folder under names derived from their
 * recipe, so a second request finds the file instead of encoding again. A request goes from the
 * recipe to a hashed name and an argument list, then to cachedFfmpegOutput, which encodes into a
 * partial file and renames it when complete. One process-wide mutex guards the making of files;
 * between processes, the process id in the partial name and the rename keep them apart. That mutex
 * is not recursive, so functions building on movie() call it before they lock.
 */
#include "MediaFixtures.h"

#include "ChildProcess.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace TestSupport {
namespace {

QMutex& fixtureMutex() {
    static QMutex mutex;
    return mutex;
}

// Bump when the way fixtures are made changes, so a kept fixture folder is not reused.
constexpr int kFixtureRecipeVersion = 1;

// Every recipe field that changes the movie has to be part of this text, or two different recipes
// would share one file. The default recipe gives "v1/320x240@30/2/1/-1/0/0/mp4/", and hashing it
// makes a name free of slashes and spaces. The numbered markers are filled lowest first, so the
// version, last in the chain, lands in %11 at the front.
QString recipeKey(const MovieRecipe& recipe) {
    const QString text = QStringLiteral("v%11/%1x%2@%3/%4/%5/%6/%7/%8/%9/%10")
                             .arg(recipe.width)
                             .arg(recipe.height)
                             .arg(recipe.frameRate)
                             .arg(recipe.durationSeconds)
                             .arg(recipe.withAudio)
                             .arg(recipe.audioDurationSeconds)
                             .arg(recipe.keyFrameInterval)
                             .arg(recipe.drawFrameNumbers)
                             .arg(recipe.container, recipe.extraOutputArguments.join(' '))
                             .arg(kFixtureRecipeVersion);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool hasDrawText() {
    // ffmpeg is asked once per process. Output that does not mention the filter, even empty
    // output, counts as not having it.
    static const bool available = [] {
        ChildProcess process;
        process.start("ffmpeg", {"-hide_banner", "-filters"});
        process.waitForFinished(30000);
        return process.readAllStandardOutput().contains("drawtext");
    }();
    return available;
}

} // namespace

bool MediaFixtures::ffmpegAvailable() {
    return !QStandardPaths::findExecutable("ffmpeg").isEmpty();
}

QString MediaFixtures::folder() {
    // Settled on the first call: a later change of the environment variable has no effect. The
    // variable wins over the folder compiled in.
    static const QString shared = [] {
        QString path = QString::fromUtf8(qgetenv("ZENTU_TEST_FIXTURES"));
#ifdef ZENTU_TEST_FIXTURE_FOLDER
        if (path.isEmpty())
            path = QStringLiteral(ZENTU_TEST_FIXTURE_FOLDER);
#endif
        if (!path.isEmpty())
            QDir().mkpath(path);
        return path;
    }();
    if (!shared.isEmpty())
        return shared;
    // With no shared folder configured, fixtures go to a temporary folder that is removed when the
    // process ends normally, so nothing is reused by the next run.
    static std::unique_ptr<QTemporaryDir> dir =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + "/zentu-fixtures-XXXXXX");
    return dir->path();
}

QString MediaFixtures::cachedFfmpegOutput(const QString& name, const QStringList& arguments) {
    QMutexLocker lock(&fixtureMutex());
    const QDir dir(folder());
    const QString path = dir.filePath(name);
    // Only the name is compared, not the arguments, so a caller that changes its arguments must
    // also change the name.
    if (QFileInfo::exists(path))
        return path;
    // The partial name keeps the extension: ffmpeg picks the container from it.
    const QString partial =
        dir.filePath(QStringLiteral("partial-%1-%2").arg(QCoreApplication::applicationPid()).arg(name));
    QString errors;
    // An exit code of 0 is not enough: the output file must be there as well before it is moved
    // into place.
    if (runFfmpeg(arguments + QStringList{partial}, &errors) != 0 || !QFileInfo::exists(partial)) {
        QFile::remove(partial);
        throw std::runtime_error("ffmpeg could not make " + name.toStdString() + ": " + errors.toStdString());
    }
    // POSIX rename replaces an existing target in one step, so if another process made the same
    // fixture meanwhile, this one simply takes its place. QFile::rename would refuse instead.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(partial);
        throw std::runtime_error("cannot move the fixture " + name.toStdString() + " into place");
    }
    return path;
}

QString MediaFixtures::cutShortMovie() {
    MovieRecipe recipe;
    recipe.durationSeconds = 6;
    recipe.withAudio = false;
    recipe.keyFrameInterval = 30;
    recipe.extraOutputArguments = {"-movflags", "+faststart"};
    // Called before the lock is taken, because movie() may lock the same mutex. The 6 s at 30 fps
    // make 180 frames with a key frame every 30, and faststart puts the index at the front, where
    // the cut leaves it intact.
    const QString whole = movie(recipe);
    QMutexLocker lock(&fixtureMutex());
    const QString path = QDir(folder()).filePath(QStringLiteral("cut-short.mp4"));
    // The name is fixed, so a change to the recipe above needs a new name too, or a kept file is
    // handed out.
    if (QFileInfo::exists(path))
        return path;
    QFile source(whole);
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + whole.toStdString());
    const QByteArray bytes = source.readAll();
    const QString partial = path + QStringLiteral(".partial-%1").arg(QCoreApplication::applicationPid());
    QFile cut(partial);
    // The division rounds down: 100000 bytes leave 33333. A short write counts as a failure.
    if (!cut.open(QIODevice::WriteOnly) || cut.write(bytes.left(bytes.size() / 3)) != bytes.size() / 3) {
        throw std::runtime_error("cannot write " + partial.toStdString());
    }
    cut.close();
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(partial);
        throw std::runtime_error("cannot move the fixture cut-short.mp4 into place");
    }
    return path;
}

// Throws when ffmpeg is missing, cannot start or runs out of time; a failure of ffmpeg itself
// comes back as a nonzero exit code with its messages in `output`.
int MediaFixtures::runFfmpeg(const QStringList& arguments, QString* output, int timeoutMs) {
    if (!ffmpegAvailable())
        throw std::runtime_error("the ffmpeg command line is missing: install the ffmpeg package");
    ChildProcess process;
    // The caller's arguments come last so they can override these: averagePsnr raises the log
    // level that way. Without -y ffmpeg would not overwrite a leftover partial file.
    if (!process.start("ffmpeg",
                       QStringList{"-hide_banner", "-nostdin", "-y", "-loglevel", "error"} + arguments))
        throw std::runtime_error(process.errorString().toStdString());
    if (!process.waitForFinished(timeoutMs))
        throw std::runtime_error("ffmpeg timed out"); // killed as the process goes
    if (output)
        *output = QString::fromUtf8(process.readAllStandardError());
    return process.exitCode();
}

QString MediaFixtures::movie(const MovieRecipe& recipe) {
    const QString name = recipeKey(recipe) + "." + recipe.container;
    // Needs no lock, since a file gets its final name only when complete. It also lets kept
    // fixtures serve where ffmpeg is missing.
    if (QFileInfo::exists(QDir(folder()).filePath(name)))
        return QDir(folder()).filePath(name);

    const QString size = QStringLiteral("%1x%2").arg(recipe.width).arg(recipe.height);
    QStringList args{"-f", "lavfi", "-i",
                     QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3")
                         .arg(size)
                         .arg(recipe.frameRate)
                         .arg(recipe.durationSeconds)};
    if (recipe.withAudio) {
        // A negative length follows the video: -1 with a 2 s movie gives 2 s of sound, while 0.5
        // stays 0.5.
        const double audioSeconds =
            recipe.audioDurationSeconds >= 0 ? recipe.audioDurationSeconds : recipe.durationSeconds;
        args << "-f"
             << "lavfi"
             << "-i" << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(audioSeconds);
    }
    if (recipe.drawFrameNumbers && hasDrawText())
        args << "-vf"
             << "drawtext=text='%{frame_num}':fontsize=48:fontcolor=white:box=1:boxcolor=black:x=8:y=8";
    args << "-c:v"
         << "libx264"
         << "-preset"
         << "ultrafast"
         << "-pix_fmt"
         << "yuv420p";
    // Equal upper and lower limits, with scene-cut detection off, put key frames at exact
    // intervals: 30 at 30 fps gives one at 0 s, 1 s, 2 s and so on.
    if (recipe.keyFrameInterval > 0)
        args << "-g" << QString::number(recipe.keyFrameInterval) << "-keyint_min"
             << QString::number(recipe.keyFrameInterval) << "-sc_threshold"
             << "0";
    if (recipe.withAudio)
        args << "-c:a"
             << "aac"
             << "-b:a"
             << "96k";
    // Placed after the encoder options, so a recipe can override them.
    args << recipe.extraOutputArguments;
    return cachedFfmpegOutput(name, args);
}

QString MediaFixtures::movableMovie(const MovieRecipe& recipe) {
    const QString shared = movie(recipe);
    static const std::unique_ptr<QTemporaryDir> copies =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + "/zentu-movable-XXXXXX");
    const QString copy = QDir(copies->path()).filePath(QFileInfo(shared).fileName());
    QMutexLocker lock(&fixtureMutex());
    // An existing copy is handed out as it is, including any changes a test made to it; only a
    // missing one is copied again.
    if (!QFileInfo::exists(copy) && !QFile::copy(shared, copy))
        throw std::runtime_error("cannot copy the fixture " + shared.toStdString());
    return copy;
}

} // namespace TestSupport
