/*
 * Takes an ended capture from "finalising" to idle along two competing paths, the writer's report
 * and a single-shot watchdog, and lets whichever comes first hand the file over. begin() raises
 * the flag and arms the watchdog, so it has to run before finalize() or discard(), whose
 * completions lower the flag again through endFinalizing(). Both paths carry the generation read
 * when they were set up, and m_deliveredGenerations settles which of them delivers. Completions
 * that may outlive this object hold a weak reference to m_alive and check it before touching any
 * member.
 */
#include "Recording/LiveCaptureFinalizer.h"

#include "Platform/Log.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaLocation.h"
#include "Recording/LiveCapture.h"
#include "Recording/LiveLog.h"
#include "Recording/RecordingWriter.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// Shown when the writer reports no path and the frame count is 0; a missing path with frames
// recorded gets the general failure text instead.
const QString kNoPicture = QStringLiteral(
    "This source never sent a picture, so there was nothing to record. Check the address, and if the "
    "connection is slow, give it longer before starting.");

} // namespace

// The options are held by reference, so values changed through capture.options() after
// construction still apply here.
LiveCaptureFinalizer::LiveCaptureFinalizer(LiveCapture& capture, Hooks hooks)
    : m_coordinator(capture)
    , m_options(capture.options())
    , m_hooks(std::move(hooks)) {}

void LiveCaptureFinalizer::begin(const std::optional<QString>& keptPath) {
    m_isFinalizing = true;
    // A timer left from an earlier capture goes first, so one watchdog at most is pending.
    delete m_finalizeWatchdog;
    m_finalizeWatchdog = new QTimer(&m_coordinator);
    m_finalizeWatchdog->setSingleShot(true);
    const int generation = m_coordinator.generation();
    QObject::connect(
        m_finalizeWatchdog, &QTimer::timeout, &m_coordinator, [this, generation, path = keptPath] {
            if (!m_isFinalizing || generation != m_coordinator.generation())
                return;
            liveDiagnostic(
                QStringLiteral("FINALIZE WATCHDOG fired after %1s — the writer never reported back. "
                               "Clearing isFinalizing so captures are not blocked app-wide; the file may be "
                               "incomplete.")
                    .arg(m_options.finalizeWatchdogSeconds, 0, 'g', 3));
            liveLog(QStringLiteral("finalize watchdog fired — clearing isFinalizing"));
            if (!path) {
                // No path means a discard: there is no file to check, so finalising ends at once.
                if (!wasDelivered(generation))
                    liveLog(QStringLiteral("finalize watchdog: no readable file to keep"));
                endFinalizing(generation);
                return;
            }
            // The file as it stands is kept when it can be read: no recording is forgotten. It is
            // read off the main thread; the capture stays finalising until the answer.
            std::weak_ptr<bool> alive = m_alive;
            m_options.checkReadableMovie(*path, [this, alive, generation, path = *path](bool readable) {
                if (!alive.expired()) // the capture went meanwhile: nothing is left to hand over to
                    watchdogChecked(generation, path, readable);
            });
        });
    // Seconds become whole milliseconds: the default 20.0 gives 20000.
    m_finalizeWatchdog->start(int(std::lround(m_options.finalizeWatchdogSeconds * 1000)));
}

void LiveCaptureFinalizer::checkReadableMovie(const QString& path,
                                              std::function<void(bool readable)> answer) {
    Platform::Media::MediaAsset::load(
        Platform::Media::MediaLocation::localFile(path),
        [answer = std::move(answer)](const std::shared_ptr<Platform::Media::MediaAsset>& asset) {
            answer(asset && asset->status() == Platform::Media::MediaAsset::Status::Loaded &&
                   asset->duration().isValid() && asset->duration().seconds() > 0);
        },
        3000);
}

// Runs when the file check answers, which may be well after the watchdog fired, so the writer can
// have delivered in between. An unreadable file is not marked as delivered, so a later report from
// the writer is still handed over.
void LiveCaptureFinalizer::watchdogChecked(int generation, const QString& path, bool readable) {
    // A later capture has begun (the writer reported meanwhile and finalising ended): not ours.
    if (generation != m_coordinator.generation())
        return;
    if (!wasDelivered(generation)) {
        // The 1 merely stands for "not zero": the count is looked at when the path is missing, and
        // here there is one.
        if (readable)
            deliverFinalized(generation, path, 1);
        else
            liveLog(QStringLiteral("finalize watchdog: no readable file to keep"));
    }
    endFinalizing(generation);
}

bool LiveCaptureFinalizer::wasDelivered(int generation) const {
    return std::find(m_deliveredGenerations.begin(), m_deliveredGenerations.end(), generation) !=
           m_deliveredGenerations.end();
}

void LiveCaptureFinalizer::finalize(const std::shared_ptr<RecordingWriter>& writer, int frames,
                                    const QString& notice) {
    const int generation = m_coordinator.generation();
    if (writer) {
        std::weak_ptr<bool> alive = m_alive;
        // The review encoder stops once the writer has reported; keep it until then.
        writer->finalize([this, alive, generation, frames, notice](std::optional<QString> path) {
            // With this object gone there is no window left to tell, but the log still records
            // where the movie went.
            if (alive.expired()) {
                if (path)
                    liveLog(QStringLiteral("saved ") + *path);
                return;
            }
            deliverFinalized(generation, path, frames);
            if (path && !notice.isEmpty())
                m_hooks.inform(notice);
        });
    } else {
        liveDiagnostic(QStringLiteral("stop() with no writer — nothing to finalize"));
        if (m_coordinator.onStatusHide)
            m_coordinator.onStatusHide(std::nullopt);
        m_hooks.stopLiveReview();
        endFinalizing(generation);
    }
}

void LiveCaptureFinalizer::discard(const std::shared_ptr<RecordingWriter>& writer) {
    const int generation = m_coordinator.generation();
    if (writer) {
        std::weak_ptr<bool> alive = m_alive;
        writer->discard([this, alive, generation] {
            if (alive.expired())
                return;
            // Marked although no file is handed over, so a watchdog firing during the settle delay
            // sees this capture as dealt with.
            m_deliveredGenerations.push_back(generation);
            if (generation == m_coordinator.generation() && m_coordinator.onStatusHide)
                m_coordinator.onStatusHide(std::nullopt);
            liveLog(QStringLiteral("capture discarded"));
            m_hooks.later(m_options.finalizeSettleSeconds, generation,
                          [this, generation] { endFinalizing(generation); });
        });
    } else {
        liveDiagnostic(QStringLiteral("discard() with no writer — nothing to discard"));
        if (m_coordinator.onStatusHide)
            m_coordinator.onStatusHide(std::nullopt);
        endFinalizing(generation);
    }
}

void LiveCaptureFinalizer::deliverFinalized(int generation, const std::optional<QString>& path, int frames) {
    if (wasDelivered(generation)) {
        if (path)
            liveLog(QStringLiteral("late report of a capture already handed over: ") + *path);
        return;
    }
    // Recorded before any callback runs, so a second report for this generation stops at the check
    // above. If the watchdog delivered generation 7, the writer's report for 7 is just logged.
    m_deliveredGenerations.push_back(generation);
    if (generation == m_coordinator.generation() && m_coordinator.onStatusHide)
        m_coordinator.onStatusHide(path);
    if (!path) {
        m_hooks.report(frames == 0 ? kNoPicture : QStringLiteral("The live capture failed to finalize."));
    } else {
        m_lastOutputPath = *path;
        liveLog(QStringLiteral("saved ") + *path);
        liveDiagnostic(QStringLiteral("saved ") + *path);
        if (m_coordinator.onFinalized)
            m_coordinator.onFinalized(*path);
    }
    // A report can arrive after a newer capture has begun. Its path is still stored and announced,
    // but stopping the live review then would hit the newer capture's encoder.
    if (generation == m_coordinator.generation()) {
        m_hooks.stopLiveReview();
        m_hooks.later(m_options.finalizeSettleSeconds, generation,
                      [this, generation] { endFinalizing(generation); });
    }
}

// May be called twice for one capture, by the watchdog and by the settle delay; the second call
// finds the flag down and does not signal again.
void LiveCaptureFinalizer::endFinalizing(int generation) {
    if (generation != m_coordinator.generation())
        return;
    if (m_finalizeWatchdog) {
        m_finalizeWatchdog->stop();
        // deleteLater rather than delete, because this can run inside the timer's own timeout
        // handler.
        m_finalizeWatchdog->deleteLater();
        m_finalizeWatchdog = nullptr;
    }
    if (!m_isFinalizing)
        return;
    // Lowered before the signal, so whoever reacts to stateChanged already reads the capture as no
    // longer finalising.
    m_isFinalizing = false;
    m_hooks.stateChanged();
}
