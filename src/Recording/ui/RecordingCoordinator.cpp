/*
 * Drives a recording through its states on the main thread, with flags that decide what each
 * command may do. Starting claims the program-wide capture slot, opens the picture source and the
 * microphone, and counts down while their samples go nowhere; only then is a writer created and
 * connected through the shared route. Every way out cuts the route before stopping the sources and
 * gives the slot back. Finalizing and discarding end in callbacks that may come after the
 * coordinator is gone, so callbacks hold a weak lifetime token and test it before touching
 * members.
 */
#include "Recording/ui/RecordingCoordinator.h"

#include "Controls/ui/FinishedFileNotice.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/Log.h"
#include "Platform/Media/CameraCapture.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MicCapture.h"
#include "Platform/SerialQueue.h"
#include "Platform/StandardPaths.h"
#include "Recording/CaptureActivity.h"
#include "Recording/RecordingSettings.h"
#include "Recording/RecordingWriter.h"
#include "Recording/ui/DelayedStep.h"
#include "Recording/ui/RecordingCountdownOverlay.h"
#include "Recording/ui/WindowScreenSource.h"
#include "Shared/TimeUtilities.h"
#include "Tagging/InterchangeDialogs.h"
#include "Utilities/DefaultFileName.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>

#include <cmath>
#include <mutex>
#include <utility>

namespace {

// Also bounds how late a failed writer is noticed: about half a second.
constexpr int kSweepIntervalMs = 500;
constexpr int kVideoBitRate = 4'000'000;
constexpr int kFrameRate = 30;

// One count shared by all coordinators, returned by reference so that finishStop can raise it and
// its callback lower it. It outlives each coordinator, which lets a movie be waited for after its
// window has gone.
int& finalizingCount() {
    static int count = 0; // main thread
    return count;
}

void logLine(const QString& text) {
    Platform::Log::info(QStringLiteral("[Zentu.Recording]"), text);
}

// The coordinator's key monitor during the countdown: Escape cancels, every other key goes on.
class CountdownKeyMonitor : public QObject {
public:
    explicit CountdownKeyMonitor(std::function<bool()> cancel)
        : m_cancel(std::move(cancel)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        // The cast holds for both event types let through above, as Qt sends ShortcutOverride as a
        // QKeyEvent too.
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting the override makes Qt deliver Escape as an ordinary KeyPress, which then
            // comes back through this filter and reaches m_cancel below.
            event->accept(); // Escape is ours while counting down, not a shortcut's
            return false;
        }
        // True swallows the key; false, when no countdown is running any more, lets it go on to
        // its widget.
        return m_cancel();
    }

private:
    std::function<bool()> m_cancel;
};

} // namespace

// Where the capture threads send their samples: the writer once the recording has begun, nobody
// before (the countdown's pictures and sound reach no one) or after.
struct RecordingCoordinator::SampleRoute {
    // Guards the writer pointer, which the main thread changes while capture threads read it.
    std::mutex mutex;
    // Weak, so the route never keeps a writer alive; current() hands out a strong pointer that
    // holds it for the length of one append, outside the lock. After set(nullptr) it returns null
    // and samples are dropped.
    std::weak_ptr<RecordingWriter> writer;

    std::shared_ptr<RecordingWriter> current() {
        std::lock_guard lock(mutex);
        return writer.lock();
    }
    void set(const std::shared_ptr<RecordingWriter>& target) {
        std::lock_guard lock(mutex);
        writer = target;
    }
};

RecordingCoordinator::RecordingCoordinator(Context context)
    : m_context(std::move(context)) {
    // The token dies with m_lifetime, which is the last member declared and so the first
    // destroyed: callbacks find it expired before any other member goes.
    std::weak_ptr<int> alive = m_lifetime;
    auto guarded = [this, alive](void (RecordingCoordinator::*method)()) {
        return [this, alive, method] {
            if (!alive.expired())
                (this->*method)();
        };
    };
    m_statusItem.onStop = guarded(&RecordingCoordinator::stop);
    m_statusItem.onPauseToggle = guarded(&RecordingCoordinator::togglePause);
    m_statusItem.onDiscard = guarded(&RecordingCoordinator::discardWithConfirmation);
    // The time the status menu is open is left out of the movie; the user's pause is not touched.
    m_statusItem.onMenuOpen = [this, alive] {
        // Only the writer is paused, not m_isPaused, so closing the menu can tell its own pause
        // from the user's. Choosing Pause from the menu ends paused in either order: if the toggle
        // comes first, the close handler sees m_isPaused and does nothing; if the close comes
        // first, the toggle pauses again.
        if (!alive.expired() && m_isRecording && !m_isPaused && m_writer)
            m_writer->setPaused(true);
    };
    m_statusItem.onMenuClose = [this, alive] {
        if (!alive.expired() && m_isRecording && !m_isPaused && m_writer)
            m_writer->setPaused(false);
    };
    revealFile = [](const QString& path) {
        static Platform::FileManagerReveal reveal;
        reveal.reveal(QUrl::fromLocalFile(path));
    };
    screenSourceFactory = [this]() -> std::unique_ptr<RecordingScreenSource> {
        return std::make_unique<WindowScreenSource>(m_context.window, m_context.contentProvider);
    };
}

RecordingCoordinator::~RecordingCoordinator() {
    // A recording still running when its window goes is stopped and its file kept.
    if (m_isRecording)
        stop();
    else if (m_isCountingDown || m_isStarting)
        abandonStart();
    removeCountdownKeyMonitor();
    if (m_countdown)
        m_countdown->deleteLater();
}

QString RecordingCoordinator::buildOutputPath() {
    QString movies = Platform::StandardPaths::movies();
    // Without a known movies folder the recording goes under the home folder; mkpath then creates
    // whatever part of the path is missing.
    if (movies.isEmpty())
        movies = Platform::StandardPaths::home() + QStringLiteral("/Movies");
    const QString folder = movies + QStringLiteral("/Zentu");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') +
                         DefaultFileName::make(QStringLiteral("recording"), QDateTime::currentDateTime()) +
                         QStringLiteral(".mp4");
    // The plain name is taken only when it is free, so an earlier recording is not written over.
    if (!QFile::exists(path))
        return path;
    return folder + QLatin1Char('/') +
           DefaultFileName::makeUnique(QStringLiteral("recording"), QDateTime::currentDateTime()) +
           QStringLiteral(".mp4");
}

bool RecordingCoordinator::waitForFinalizingRecordings(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // Events must run here, since the count falls in callbacks on this same thread; blocking would
    // wait for the full timeout. A timeout of 0 skips the loop and just reports whether any are
    // left.
    while (finalizingCount() > 0 && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return finalizingCount() == 0;
}

// --- alerts -----------------------------------------------------------------------------------------

void RecordingCoordinator::presentError(const QString& text) {
    presentNotice(QStringLiteral("Recording Error"), text);
}

void RecordingCoordinator::presentNotice(const QString& message, const QString& text) {
    std::shared_ptr<InterchangeDialogs> dialogs = m_context.dialogs;
    if (!dialogs)
        return;
    // The title picks the style: presentError's exact title gives a warning, any other an
    // informational alert. Changing the text in one place only would lose the warning.
    const auto style = message == QLatin1String("Recording Error")
                           ? InterchangeDialogs::AlertStyle::warning
                           : InterchangeDialogs::AlertStyle::informational;
    // Queued: an alert never runs inside the step that found the trouble.
    QTimer::singleShot(0, qApp, [dialogs, style, message, text] {
        dialogs->askModal(style, message, text, {QStringLiteral("OK")});
    });
}

// --- start ------------------------------------------------------------------------------------------------

void RecordingCoordinator::start() {
    if (m_isRecording)
        return;
    // These checks come before the claim below, so a cancelled or refused start never touches the
    // slot on its own account.
    if (m_isCountingDown || m_isStarting) {
        cancelPendingStart(); // choosing Start again while it starts cancels it
        return;
    }
    if (m_isFinalizing) {
        presentNotice(
            QStringLiteral("Saving the previous recording…"),
            QStringLiteral("Zentu is still wrapping up your last recording. Please try again in a moment."));
        return;
    }
    QWidget* window = m_context.window;
    if (!window)
        window = QApplication::activeWindow();
    if (!window) {
        presentError(QStringLiteral("No window available for recording."));
        return;
    }
    // From here on, each failing path has to release the claim, or no later recording could start.
    if (!CaptureActivity::claim(this)) {
        presentError(QStringLiteral("Another recording is running. Stop it before starting a new one."));
        return;
    }
    m_isStarting = true;
    // A fresh route for each start: callbacks of an earlier source hold a weak pointer to the old
    // one and can be told apart.
    m_route = std::make_shared<SampleRoute>();
    std::unique_ptr<RecordingScreenSource> screen = screenSourceFactory ? screenSourceFactory() : nullptr;
    // The capture thread calls these from its first moment on: they are in place before it starts.
    std::weak_ptr<SampleRoute> route = m_route;
    std::weak_ptr<int> alive = m_lifetime;
    if (screen) {
        screen->onSample = [route](const Platform::Media::SampleBuffer& sample) {
            if (auto target = route.lock())
                if (auto writer = target->current())
                    writer->appendVideo(sample);
        };
        screen->onError = [this, alive, route](const QString& text) {
            Platform::runOnMain([this, alive, route, text] {
                // The expired() test is needed beside the comparison: an expired route locks to
                // null, which would equal an empty m_route.
                if (alive.expired() || route.expired() || route.lock() != m_route)
                    return; // the source of an earlier recording
                logLine(QStringLiteral("stream error: ") + text);
                if (m_isRecording)
                    stop(); // the file is finished and kept like after a normal stop
                else if (m_isCountingDown)
                    failPendingStart(text); // nothing is recorded: the start failed
            });
        };
    }
    QString error;
    const std::optional<QSize> size = screen ? screen->start(&error) : std::nullopt;
    // Also taken when there is no factory or it gave no source; the error is then empty and the
    // general text is shown.
    if (!size) {
        m_isStarting = false;
        m_route.reset();
        CaptureActivity::release(this);
        presentError(error.isEmpty() ? QStringLiteral("The window could not be recorded.") : error);
        return;
    }
    m_size = *size;
    auto mic = std::make_unique<Platform::Media::MicCapture>();
    mic->onSample = [route](const Platform::Media::SampleBuffer& sample) {
        if (auto target = route.lock())
            if (auto writer = target->current())
                writer->appendAudio(sample);
    };
    // A microphone that does not start is no failure: the result is kept and later tells the
    // writer whether to expect sound.
    m_micRunning = mic->start(RecordingSettings::micDeviceID());
    if (!m_micRunning)
        logLine(QStringLiteral("mic permission denied or unavailable — recording silently."));
    m_screen = std::move(screen);
    m_mic = std::move(mic);
    m_isStarting = false;
    m_isCountingDown = true;
    installCountdownKeyMonitor();
    // Called at once without a camera, otherwise when the camera has answered. The user may have
    // cancelled in between, hence the test of the flag and not just of the lifetime.
    auto countdown = [this, alive] {
        if (alive.expired() || !m_isCountingDown)
            return;
        m_countdown = new RecordingCountdownOverlay(m_context.window);
        runCountdown(3);
    };
    if (RecordingSettings::cameraEnabled())
        startCameraAndShowPiP(countdown); // the picture is on screen before the countdown
    else
        countdown();
}

// Each call shows one number and schedules the next. With the default delays 3 appears at 0 s, 2
// at 1 s and 1 at 2 s; the overlay hides at 3 s and recording begins at 3.4 s, so the overlay has
// left the window before its first recorded picture.
void RecordingCoordinator::runCountdown(int number) {
    // Cancelled since this step was scheduled: the chain ends here.
    if (!m_isCountingDown) {
        if (m_countdown)
            m_countdown->hide();
        return;
    }
    if (number < 1) {
        if (m_countdown)
            m_countdown->hide();
        runLaterWhileAlive(m_lifetime, countdownTailMs, [this] { beginRecording(); });
        return;
    }
    if (m_countdown)
        m_countdown->showNumber(number);
    runLaterWhileAlive(m_lifetime, countdownStepMs, [this, number] { runCountdown(number - 1); });
}

// Turns the countdown into a recording. The sources have been running since start(), so the output
// file is the only thing still to be made, and a countdown cancelled earlier leaves none behind.
void RecordingCoordinator::beginRecording() {
    if (m_countdown) {
        m_countdown->deleteLater();
        m_countdown = nullptr;
    }
    if (!m_isCountingDown)
        return; // cancelled during the last moments
    m_isCountingDown = false;
    removeCountdownKeyMonitor();
    const QString path = buildOutputPath();
    std::shared_ptr<RecordingWriter> writer =
        RecordingWriter::create(path, m_size.width(), m_size.height(), m_micRunning,
                                RecordingWriter::Profile::screen, kVideoBitRate, kFrameRate);
    if (!writer) {
        // The sources are still running and the slot is still claimed, so the whole start is
        // undone before the alert.
        abandonStart();
        presentError(QStringLiteral("Could not create output file at %1.").arg(path));
        return;
    }
    m_writer = writer;
    // From this line on samples reach the file; m_isRecording follows in the same main-thread
    // step, so no queued callback can see one without the other.
    m_route->set(writer);
    m_isRecording = true;
    m_statusItem.show();
    m_sweepTimer = std::make_unique<QTimer>();
    m_sweepTimer->setInterval(kSweepIntervalMs);
    QObject::connect(m_sweepTimer.get(), &QTimer::timeout, m_sweepTimer.get(), [this] {
        if (!m_isRecording)
            return;
        // Tested before the sweep, as a failed writer ends the recording and leaves no source to
        // sweep.
        if (m_writer && m_writer->writerStatus() == RecordingWriter::WriterStatus::failed) {
            stopAfterWriterFailure();
            return;
        }
        if (m_screen)
            m_screen->sweep();
    });
    m_sweepTimer->start();
}

// Stops what a start had begun, before any writer existed.
void RecordingCoordinator::abandonStart() {
    // The flags fall first, so whatever runs during the teardown already sees no start pending.
    // The pointers are tested because a start can be abandoned before the sources are stored. The
    // overlay is left to the callers, who hide or delete it.
    m_isStarting = false;
    m_isCountingDown = false;
    removeCountdownKeyMonitor();
    if (m_route)
        m_route->set(nullptr);
    if (m_screen)
        m_screen->stop();
    m_screen.reset();
    if (m_mic)
        m_mic->stop();
    m_mic.reset();
    stopCameraAndHidePiP();
    CaptureActivity::release(this);
}

// The start ended by itself, so the user gets an alert; cancelPendingStart takes down the same
// things but only logs, as the user asked for it.
void RecordingCoordinator::failPendingStart(const QString& text) {
    abandonStart();
    if (m_countdown)
        m_countdown->hide();
    presentError(text.isEmpty() ? QStringLiteral("The window could not be recorded.") : text);
}

void RecordingCoordinator::cancelPendingStart() {
    if (!m_isCountingDown && !m_isStarting)
        return;
    abandonStart();
    if (m_countdown)
        m_countdown->hide();
    logLine(QStringLiteral("countdown cancelled before start"));
}

void RecordingCoordinator::installCountdownKeyMonitor() {
    // Drops any monitor left from before, so there is at most one filter on the application.
    removeCountdownKeyMonitor();
    std::weak_ptr<int> alive = m_lifetime;
    m_keyMonitor = std::make_unique<CountdownKeyMonitor>([this, alive] {
        if (alive.expired() || !m_isCountingDown)
            return false;
        // Queued: the filter must not end the object it runs in.
        QTimer::singleShot(0, qApp, [this, alive] {
            if (!alive.expired())
                cancelPendingStart();
        });
        return true;
    });
    qApp->installEventFilter(m_keyMonitor.get());
}

void RecordingCoordinator::removeCountdownKeyMonitor() {
    if (!m_keyMonitor)
        return;
    qApp->removeEventFilter(m_keyMonitor.get());
    // Ownership passes to the event loop, because the filter may still be on the call stack;
    // removing it first keeps new events from reaching it.
    m_keyMonitor.release()->deleteLater();
}

// --- stop and discard --------------------------------------------------------------------------------------

void RecordingCoordinator::stop() {
    finishStop(true);
}

void RecordingCoordinator::discard() {
    finishStop(false);
}

// The movie can no longer be written (its disk is full): the recording stops at once, keeping what
// reached the disk, and says why once the file is settled.
void RecordingCoordinator::stopAfterWriterFailure() {
    // Read before stop(), which moves m_writer away. A failed writer may give no error; the texts
    // below then fall back to general wording.
    const std::optional<Platform::Media::MediaError> error = m_writer->writerError();
    const bool diskFull = error && error->code == static_cast<int>(Platform::Media::MediaErrorCode::DiskFull);
    logLine(QStringLiteral("writer failed: ") + (error ? error->description : QStringLiteral("unknown")));
    // Has to be set before stop(), since finishStop takes it from here for its finalize callback.
    m_writerFailure = WriterFailure{diskFull, error ? error->description
                                                    : QStringLiteral("the movie could not be written.")};
    stop();
}

// Says why a recording stopped by itself and how long the movie it left is: on the note where a
// saved recording is named (never "Recording saved"), and in an alert. `length` is none when the
// movie could not be measured.
void RecordingCoordinator::presentStoppedEarly(const WriterFailure& failure, const QString& path,
                                               std::optional<double> length) {
    // To the nearest second: a movie of 0.98 s reads as one second long, not as none.
    const QString lasts =
        length ? TimeUtilities::formatTimecode(Platform::MediaTime::fromSeconds(std::round(*length)))
               : QString();
    QString headline;
    QString text;
    // A full disk gets its own wording without the writer's text; any other reason is quoted in
    // the alert but left out of the short headline.
    if (failure.diskFull) {
        headline = length ? QStringLiteral("Recording stopped after %1: the disk is full").arg(lasts)
                          : QStringLiteral("Recording stopped: the disk is full");
        text = length ? QStringLiteral("The disk is full, so the recording stopped after %1.").arg(lasts)
                      : QStringLiteral("The disk is full, so the recording stopped.");
    } else {
        headline = length ? QStringLiteral("Recording stopped after %1").arg(lasts)
                          : QStringLiteral("Recording stopped");
        text = length ? QStringLiteral("The recording stopped after %1: %2").arg(lasts, failure.reason)
                      : QStringLiteral("The recording stopped: %1").arg(failure.reason);
    }
    // The note goes up now, while the alert is queued and follows from the event loop.
    showFinishedNotice(headline, path);
    presentError(
        text + QLatin1Char(' ') +
        QStringLiteral("What was recorded until then is kept in “%1”.").arg(QFileInfo(path).fileName()));
}

// The one way out of a running recording, keeping or deleting the file. It works in two halves:
// the sources stop here and now, the writer finishes later in a callback.
void RecordingCoordinator::finishStop(bool keep) {
    // With the flag cleared right below, a second stop, from the menu or a late stream error,
    // returns here and cannot finalize twice.
    if (!m_isRecording)
        return;
    m_isRecording = false;
    m_isPaused = false;
    m_isFinalizing = true;
    ++finalizingCount();
    m_sweepTimer.reset();
    m_route->set(nullptr); // nothing more reaches the writer
    // Moved into locals, so the members are already empty while the stops run and the sources are
    // freed when this function returns.
    std::unique_ptr<RecordingScreenSource> screen = std::move(m_screen);
    std::unique_ptr<Platform::Media::MicCapture> mic = std::move(m_mic);
    std::shared_ptr<RecordingWriter> writer = std::move(m_writer);
    if (screen)
        screen->stop();
    if (mic)
        mic->stop();
    stopCameraAndHidePiP();
    std::weak_ptr<int> alive = m_lifetime;
    // Only a key for the claim, never dereferenced, so it may be used after the object is gone.
    const void* owner = this;
    // The last step of both branches. The count and the claim are given back whatever became of
    // the window; only the flag needs the coordinator. It stays set for finalizingHoldMs more, 800
    // ms by default, during which start() answers that the last recording is still being saved.
    auto settled = [this, alive, owner] {
        --finalizingCount();
        CaptureActivity::release(owner); // also when the window went meanwhile
        if (alive.expired())
            return;
        runLaterWhileAlive(m_lifetime, finalizingHoldMs, [this] { m_isFinalizing = false; });
    };
    if (keep) {
        // A copy, because the movie is revealed even when the window closed meanwhile and the
        // member went with it.
        std::function<void(const QString&)> reveal = revealFile;
        // Taken and cleared in one step, so the next recording does not inherit this reason.
        const std::optional<WriterFailure> failure = std::exchange(m_writerFailure, std::nullopt);
        // Path and failure give four outcomes: both, a movie cut short; path alone, a normal save;
        // failure alone, nothing kept and the reason told; neither, a general error. In each the
        // status item is hidden first and settled() runs last.
        writer->finalize([this, alive, settled, reveal, failure](std::optional<QString> path) {
            if (!alive.expired())
                m_statusItem.hide(path);
            if (path) {
                logLine(QStringLiteral("saved ") + *path);
                if (!alive.expired())
                    m_lastOutputPath = path;
                if (reveal)
                    reveal(*path);
            }
            if (!alive.expired() && path && failure) {
                // How long the kept movie is, read from the movie itself (off the main thread).
                const QString kept = *path;
                const WriterFailure why = *failure;
                Platform::Media::MediaAsset::load(
                    Platform::Media::MediaLocation::localFile(kept),
                    [this, alive, why, kept](const std::shared_ptr<Platform::Media::MediaAsset>& asset) {
                        if (alive.expired())
                            return;
                        // A movie that does not load or has no numeric duration is still reported,
                        // just without its length.
                        const bool measured =
                            asset->status() == Platform::Media::MediaAsset::Status::Loaded &&
                            asset->duration().isNumeric();
                        presentStoppedEarly(why, kept,
                                            measured ? std::optional<double>(asset->duration().seconds())
                                                     : std::nullopt);
                    });
            } else if (!alive.expired() && path) {
                showFinishedNotice(QStringLiteral("Recording saved"), *path);
            } else if (!alive.expired() && failure) {
                presentError((failure->diskFull
                                  ? QStringLiteral("The disk is full, so the recording stopped.")
                                  : QStringLiteral("The recording stopped: %1").arg(failure->reason)) +
                             QStringLiteral(" Nothing of it could be kept."));
            } else if (!alive.expired()) {
                presentError(QStringLiteral("Recording failed to finalize."));
            }
            settled();
        });
    } else {
        writer->discard([this, alive, settled] {
            if (!alive.expired())
                m_statusItem.hide(std::nullopt);
            logLine(QStringLiteral("recording discarded"));
            settled();
        });
    }
}

void RecordingCoordinator::discardWithConfirmation() {
    if (!m_isRecording || !m_context.dialogs)
        return;
    const int answer = m_context.dialogs->askModal(
        InterchangeDialogs::AlertStyle::warning, QStringLiteral("Discard this recording?"),
        QStringLiteral("The current recording will be deleted and cannot be recovered."),
        {QStringLiteral("Discard"), QStringLiteral("Cancel")});
    // Zero is the place of "Discard" in the button list; another answer keeps recording. If the
    // recording ended by itself meanwhile, discard() finds m_isRecording false and the saved file
    // stays.
    if (answer == 0)
        discard(); // the recording ran on while the question was up
}

void RecordingCoordinator::togglePause() {
    if (!m_isRecording)
        return;
    m_isPaused = !m_isPaused;
    // The writer is there whenever m_isRecording is true: beginRecording sets it first, and
    // finishStop clears the flag before moving it away.
    m_writer->setPaused(m_isPaused);
    m_statusItem.setPaused(m_isPaused);
}

// --- camera --------------------------------------------------------------------------------------------

void RecordingCoordinator::startCameraAndShowPiP(std::function<void()> then) {
    if (m_camera) {
        if (then)
            then();
        return;
    }
    m_camera = std::make_unique<Platform::Media::CameraCapture>();
    std::weak_ptr<int> alive = m_lifetime;
    Platform::Media::CameraCapture* camera = m_camera.get();
    camera->start(RecordingSettings::cameraDeviceID(), [this, alive, camera, then](bool running) {
        if (alive.expired())
            return;
        // The camera may have been stopped or replaced before it answered; a late answer must not
        // show its picture or reset a newer one. The pointer is only compared until it matches.
        if (m_camera.get() == camera) {
            if (running) {
                if (onShowPiP)
                    onShowPiP(camera->previewLayer());
            } else {
                logLine(QStringLiteral("camera failed to start — continuing screen-only."));
                // Emptied so that switching the camera on again makes a new attempt.
                m_camera.reset();
            }
        }
        if (then)
            then();
    });
}

void RecordingCoordinator::stopCameraAndHidePiP() {
    if (m_camera)
        m_camera->stop();
    m_camera.reset();
    // Called even when no camera ran, since each stop and abandoned start passes here; the hook
    // has to bear having nothing to remove.
    if (onHidePiP)
        onHidePiP();
}

void RecordingCoordinator::applyCameraToggleIfRecording() {
    // Outside a recording the setting is not acted on here; start() reads it anew.
    if (!m_isRecording)
        return;
    if (RecordingSettings::cameraEnabled())
        startCameraAndShowPiP();
    else
        stopCameraAndHidePiP();
}

void RecordingCoordinator::applyCameraDeviceSelection() {
    // Switches the running camera in place. With none running nothing is done, as the device is
    // read from the settings at the next camera start.
    if (m_camera)
        m_camera->switchDevice(RecordingSettings::cameraDeviceID());
}

void RecordingCoordinator::showFinishedNotice(const QString& headline, const QString& path) {
    // Where the movie went, also when no file manager shows it.
    QWidget* host = m_context.contentProvider ? m_context.contentProvider() : nullptr;
    // The window pointer is a QPointer and turns null once the window is destroyed.
    if (!host)
        host = m_context.window.data();
    std::weak_ptr<int> alive = m_lifetime;
    FinishedFileNotice::show(host, headline, {QUrl::fromLocalFile(path)},
                             [this, alive](const QList<QUrl>& files) {
                                 // Looks up revealFile at the click, unlike finishStop's copy, so
                                 // the lifetime has to be tested before the member is read.
                                 if (!alive.expired() && revealFile && !files.isEmpty())
                                     revealFile(files.front().toLocalFile());
                             });
}
