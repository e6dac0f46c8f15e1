#pragma once

#include "Platform/Media/CaptureDeviceInput.h"
#include "Recording/LiveSourceChoice.h"
#include "Recording/SavedStreamFeed.h"
#include "Recording/Stream/StreamProbe.h"

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class ProbeStatusView;
class QPushButton;
class QStackedWidget;
class QTimer;

// The live-source panel: the camera face (camera, microphone and quality, remembered between uses,
// following cameras plugged in and out) and the stream face (an address with its login). A stream
// is checked before it can start: "Check Feed" runs the check on a thread of its own while the panel
// stays usable, and "Go Live" hands over the address that passed. A stream that is not up yet is
// checked again every 3 s, for up to 20 minutes, until the user stops waiting. A typed address can be
// kept as a saved feed when it goes live ("Save this feed for next time", with a name). Made anew for
// every use; runModal() returns the choice, none when cancelled. Main thread.
class LiveSourcePanel : public QDialog {
    Q_OBJECT
public:
    using Devices = std::vector<Platform::Media::CaptureDevice>;

    LiveSourcePanel(Devices cameras, Devices audioInputs, QWidget* parent = nullptr);
    ~LiveSourcePanel() override;

    // Lists the cameras again (every 2 s while the panel is up); unset, the system's list. A test seam.
    std::function<Devices()> cameraListProvider;
    // The network-camera half of the stream check, run on the check's own thread. Set by the window
    // before the panel runs; unset, RTSP addresses fail their check as not checkable.
    StreamProbe::RtspCheck rtspCheck;
    // "Send the password readable?": asked when a camera takes its password only as a Basic login
    // over plain rtsp:// (`feedName`: the saved feed the answer is kept with, else none: a typed
    // address is asked again each time). True allows it. Unset: a message box on the panel.
    std::function<bool(const QString& host, const std::optional<QString>& feedName)> confirmBasicLoginInClear;
    // Test seams: a shorter HLS playability limit, a faster retry and a clock of their own.
    std::optional<int> probePlayableTimeoutMs;
    int retryIntervalMs = kRetrySeconds * 1000;
    std::function<QDateTime()> clock;

    static constexpr int kRetrySeconds = 3;
    static constexpr int kGiveUpSeconds = 20 * 60;

    // --- the stream check
    enum class ProbeState { idle, checking, verified, failed };
    ProbeState probeState() const { return m_probeState; }
    bool isWaitingForStream() const { return m_waiting; }
    // Checks made since waiting last stopped (the first one counts).
    int waitAttempts() const { return m_waitAttempts; }
    // What the address that passed its check carries; none unless verified.
    const std::optional<StreamProbeResult>& verifiedResult() const { return m_verifiedResult; }
    ProbeStatusView* probeStatus() const { return m_probeStatus; }
    // Starts checking an address (a check still running is abandoned).
    void check(const QUrl& url, const std::optional<RTSPCredentials>& login);
    // Abandons any check, waiting and verification, and clears the status line.
    void resetProbe();

    std::optional<LiveSourceChoice> runModal();
    // The choice of the face shown now (what Start hands over); none while it is not complete.
    std::optional<LiveSourceChoice> currentChoice() const;

    // --- parts (tests)
    QComboBox* cameraMenu() const { return m_cameraMenu; }
    QComboBox* microphoneMenu() const { return m_microphoneMenu; }
    QComboBox* qualityMenu() const { return m_qualityMenu; }
    QLineEdit* addressField() const { return m_addressField; }
    QLineEdit* userField() const { return m_userField; }
    QLineEdit* passwordField() const { return m_passwordField; }
    QPushButton* startButton() const { return m_startButton; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QListWidget* feedList() const { return m_feedList; }
    // Lists the saved feeds again, keeping the one selected (or `select`).
    void reloadFeeds(const std::optional<QUuid>& select = std::nullopt);
    // Add, Edit and Delete of the feed list; the editor runs modally unless this test seam answers.
    std::function<std::optional<SavedStreamFeed>(std::optional<SavedStreamFeed> feed)> editFeed;
    void addFeed();
    void editSelectedFeed();
    void deleteSelectedFeed();
    bool isStreamFaceShown() const;
    void showStreamFace(bool stream);
    // Re-reads the cameras, keeping the one chosen when it is still there.
    void refreshCameras(const Devices& cameras);

    // --- "Save this feed for next time": a typed address becomes a saved feed when it goes live.
    QCheckBox* saveFeedCheckbox() const { return m_saveFeedCheckbox; }
    QLabel* saveFeedLabel() const { return m_saveFeedLabel; }
    QWidget* saveNameRow() const { return m_saveNameRow; }
    QLineEdit* saveNameField() const { return m_saveNameField; }
    // Saves the address as a new feed (no login, no password) when the box is on and a name is
    // typed; the new feed's id, else none.
    std::optional<QUuid> saveLinkAsFeedIfAsked(const QUrl& url);

private:
    void fillQualities();
    void cameraChanged();
    void updateStartButton();
    void start();
    void startStream();
    // The login a stream is checked and started with: the typed one, or a saved feed's from the
    // secret store.
    std::optional<RTSPCredentials> loginFor(const LiveSourceChoice& choice) const;
    bool isVerified(const QUrl& url) const;
    void checkAnswered(const QUrl& url, const std::optional<RTSPCredentials>& login,
                       const std::variant<StreamProbeResult, StreamError>& outcome);
    // The camera wants a Basic login over plain rtsp://: asks, keeps a yes (with the saved feed, or
    // for this typed address while the panel is up) and checks again. False when not allowed.
    bool allowBasicLoginInClear(const QUrl& url, const std::optional<RTSPCredentials>& login);
    void frameRateMeasured(const QUrl& url, double rate);
    void scheduleNextAttempt(const QUrl& url, const std::optional<RTSPCredentials>& login);
    void showWaiting(const QString& reason);
    void stopWaiting();
    // "Stop waiting": the panel shows the last failure and is ready for another check.
    void stopWaitingByUser();
    // The running check is abandoned: its late answer changes nothing.
    void cancelProbe();
    void go(LiveSourceChoice choice, const std::optional<RTSPCredentials>& login);
    QDateTime now() const;
    // Saving is asked: the box is on and the address was typed, not picked from the saved feeds.
    bool isSavingAsked() const;
    void saveFeedToggled();
    void saveFeedLabelClicked();
    bool eventFilter(QObject* watched, QEvent* event) override;

    Devices m_cameras;
    Devices m_audioInputs;
    QButtonGroup* m_modeGroup = nullptr;
    QStackedWidget* m_faces = nullptr;
    QComboBox* m_cameraMenu = nullptr;
    QComboBox* m_microphoneMenu = nullptr;
    QComboBox* m_qualityMenu = nullptr;
    QLineEdit* m_addressField = nullptr;
    QLineEdit* m_userField = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QLabel* m_statusLabel = nullptr;
    QCheckBox* m_saveFeedCheckbox = nullptr;
    QLabel* m_saveFeedLabel = nullptr;
    QWidget* m_saveNameRow = nullptr;
    QLineEdit* m_saveNameField = nullptr;
    QListWidget* m_feedList = nullptr;
    std::optional<QUuid> m_chosenFeed;
    QPushButton* m_startButton = nullptr;
    QTimer* m_deviceTimer = nullptr;
    std::optional<LiveSourceChoice> m_result;

    ProbeStatusView* m_probeStatus = nullptr;
    std::shared_ptr<StreamProbe> m_probe; // the running or last check's
    quint64 m_checkGeneration = 0;        // answers of older checks are dropped
    ProbeState m_probeState = ProbeState::idle;
    std::optional<QUrl> m_verifiedURL;
    std::optional<StreamProbeResult> m_verifiedResult;
    bool m_waiting = false;
    QTimer* m_waitTimer = nullptr;
    int m_waitAttempts = 0;
    std::optional<QDateTime> m_waitStartedAt;
    std::optional<QString> m_lastFailureMessage;
    bool m_quietEdits = false; // fields filled by the panel itself keep the check
    // A typed address whose Basic login over plain rtsp:// the user allowed while the panel is up.
    std::optional<QUrl> m_basicInClearAllowedFor;
};
