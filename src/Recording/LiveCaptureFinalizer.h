#pragma once

#include "Recording/LiveCapture.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class RecordingWriter;

// How a live capture's file is handed over once the capture ends: its writer finalises the movie
// (or deletes it, for a discard), the window is told where it was saved, and a watchdog keeps the
// next capture from being refused for good when the writer never reports back. Until then the
// capture is finalising and no other may start.
//
// Part of its LiveCapture, whose generation each hand-over carries: a second report of the same
// capture changes nothing. Main thread.
class LiveCaptureFinalizer {
public:
    // What the hand-over does to the capture it belongs to.
    struct Hooks {
        // Runs `step` after `seconds` on the main thread, only while capture `generation` runs.
        std::function<void(double seconds, int generation, std::function<void()> step)> later;
        // The live-review encoder stops, its segments deleted.
        std::function<void()> stopLiveReview;
        std::function<void()> stateChanged;
        // A "Live Capture Error" alert.
        std::function<void(const QString& message)> report;
        // Information about a saved file (what it lacks).
        std::function<void(const QString& message)> inform;
    };

    LiveCaptureFinalizer(LiveCapture& capture, Hooks hooks);
    LiveCaptureFinalizer(const LiveCaptureFinalizer&) = delete;
    LiveCaptureFinalizer& operator=(const LiveCaptureFinalizer&) = delete;

    // Reads the movie at `path` on a worker thread (at most 3 s) and answers on the main thread
    // whether it can be played: a file with a positive length. The capture's default check.
    static void checkReadableMovie(const QString& path, std::function<void(bool readable)> answer);

    bool isFinalizing() const { return m_isFinalizing; }
    // The last file handed over.
    const std::optional<QString>& lastOutputPath() const { return m_lastOutputPath; }

    // The running capture ends: finalising until its file is handed over, or until the watchdog,
    // which keeps `keptPath` (none for a discard) when it can be read (the file is read off the
    // main thread; finalising lasts until the answer).
    void begin(const std::optional<QString>& keptPath);
    // The ended capture's writer finalises its file (`frames` pictures recorded); `notice` follows a
    // saved file when set, as information. Without a writer there is nothing to finalise.
    void finalize(const std::shared_ptr<RecordingWriter>& writer, int frames, const QString& notice);
    // The ended capture's writer deletes its file.
    void discard(const std::shared_ptr<RecordingWriter>& writer);

private:
    void deliverFinalized(int generation, const std::optional<QString>& path, int frames);
    bool wasDelivered(int generation) const;
    // The watchdog's answer for `path`: kept when readable and not handed over already.
    void watchdogChecked(int generation, const QString& path, bool readable);
    void endFinalizing(int generation);

    LiveCapture& m_coordinator;
    const LiveCapture::Options& m_options;
    Hooks m_hooks;
    bool m_isFinalizing = false;
    std::optional<QString> m_lastOutputPath;
    QTimer* m_finalizeWatchdog = nullptr; // a child of the capture
    // Generations whose file was handed over (by the writer or the watchdog): a second report of
    // the same capture changes nothing.
    std::vector<int> m_deliveredGenerations;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
