#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class LiveCapture;
class MainWindowContext;
class QTimer;
class WindowLiveCapture;

// A project window's side of its running live capture, from a started capture to the file that
// becomes the project's video: waits until the growing recording can be read, then loads it as the
// window's video, puts the player live on the source's own picture (review behind the edge, through
// the live-review playlist once it is published), switches the tag window to Tag mode and keeps the
// timeline growing with the recording; when the capture ends, closes open toggles at the edge, cuts
// the recording's tags back to what was recorded and leaves live mode; once the file is saved, loads
// it (or shows it in the file manager) and tells of capture failures.
//
// Part of its WindowLiveCapture, whose installed hooks it calls. Main thread; every hook it hands
// out holds it weakly.
class WindowLiveSession : public QObject {
    Q_OBJECT
public:
    // `alert`: the window's alert (a test seam answers it).
    WindowLiveSession(MainWindowContext& context, WindowLiveCapture& owner,
                      std::function<void(const QString& title, const QString& text)> alert);
    ~WindowLiveSession() override;

    // The window's capture, once made (it is never replaced).
    void setCapture(std::shared_ptr<LiveCapture> capture);
    bool isWired() const { return m_growthTimer != nullptr; }

    // The player's empty state while a capture starts (a VideoPlayerEmptyStateView::Purpose).
    void setPlaceholder(int purpose);
    void waitForFirstFragmentThenBeginLiveSession(int attempts);
    void beginLiveSession(const QUrl& url);
    void tearDownLivePlayback();
    void handleLiveCaptureFinalized(const QString& path);
    // The window's video was measured. When it is the recording this window's capture just handed
    // over, or a recording whose run ended during its live session (killed, crashed), the recording's
    // tags are cut back to the movie's length and the project is marked changed when any was.
    void shownVideoLengthKnown();
    void presentLiveCaptureRuntimeFailure(const QString& description);
    // Go to Live, or a tap on the LIVE badge of a picture that drifted: the source's picture jumps
    // to the live edge. The drift it closed is logged once it landed; a jump that found no picture
    // there, or a press the stream had nothing newer for, is told over the player as well as in the
    // log.
    enum class LiveEdgeRequest { goToLive, liveBadge };
    void bringPictureToLiveEdge(LiveEdgeRequest request);
    // What the player shows when the picture could not be brought to the live edge: `why` as the
    // source said it, or (none said) that it stays `driftSeconds` behind.
    static QString liveEdgeMissedText(double driftSeconds, const QString& why = {});
    void refreshLiveTimelineDuration();
    // Every 2 s of a live session: once the live-review playlist is published, the player reviews
    // through it (until it has failed three times).
    void attachLiveReviewPlaylistIfReady();
    void liveDisplayTick();
    // The timeline's length for a live edge: a little more, so the edge sits 44 points in from the
    // right end of the track area.
    static double liveDisplayDuration(double edgeSeconds, double trackAreaWidth);

private:
    void applyLiveAudioRouting();
    // Cuts the tags of the recording at `recordingPath` that run past `edge` back to it; how many.
    int cutTagsOfRecordingAt(const QString& recordingPath, double edge);
    void attachPreview();

    MainWindowContext& m_context;
    WindowLiveCapture& m_owner;
    std::function<void(const QString& title, const QString& text)> m_alert;
    std::shared_ptr<LiveCapture> m_capture;
    QTimer* m_growthTimer = nullptr;
    QTimer* m_displayTimer = nullptr;
    bool m_playlistLoading = false; // a live-review playlist is being opened for the player
    QString m_interruptedRecord;    // the record of the running live session (InterruptedCaptures)
    QString m_finishedRecording;    // the recording handed over last, until it has been measured
};
