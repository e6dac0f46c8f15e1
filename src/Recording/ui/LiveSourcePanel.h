#pragma once

#include "Platform/Media/CaptureDeviceInput.h"
#include "Recording/LiveSourceChoice.h"
#include "Recording/SavedStreamFeed.h"
#include "Recording/Stream/StreamProbe.h"
#include "Recording/ui/CameraSourceFace.h"

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class LinkButton;
class ModeToggleControl;
class PrimaryButton;
class ProbeStatusView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;
class SavedFeedsFace;
class StreamFeedEditor;
class StreamLinkFace;

// The live-source panel: what a live capture records. A title, a one-line description, a three-way
// toggle (Camera, Stream Link, Saved Feeds) and the face of the mode chosen, then the start button and
// Cancel. The camera face chooses a camera, its audio input and a quality; the Stream Link face an
// address (with an optional login) that can be kept as a saved feed; the Saved Feeds face lists the
// saved feeds, whose editor takes the list's place while a feed is added or edited. A stream is
// checked before it can start: "Check Feed" runs the check on a thread of its own while the panel stays
// usable, and "Go Live" hands over the address that passed. A stream that is not up yet is checked
// again every 3 s, for up to 20 minutes, until the user stops waiting. The mode is remembered at every
// switch; with no camera and a saved feed, a panel that would open on the camera opens on the feeds.
// Made anew for every use; runModal() returns the choice, none when cancelled. Main thread.
class LiveSourcePanel : public QDialog {
    Q_OBJECT
public:
    using Devices = std::vector<Platform::Media::CaptureDevice>;
    enum class Mode { camera = 0, link = 1, feeds = 2 };

    static constexpr int kContentWidth = 400;
    static constexpr int kFieldTextInset = 14;

    // `formats`: what a camera delivers (a test seam; unset, the driver is asked).
    LiveSourcePanel(Devices cameras, Devices audioInputs, QWidget* parent = nullptr,
                    CameraSourceFace::FormatsProvider formats = {});
    ~LiveSourcePanel() override;

    // Lists the cameras again (every 2 s while the panel is up); unset, the system's list. A test seam.
    std::function<Devices()> cameraListProvider;
    // The network-camera half of the stream check, run on the check's own thread. Set by the window
    // before the panel runs; unset, RTSP addresses fail their check as not checkable.
    StreamProbe::RtspCheck rtspCheck;
    // "Send the password readable?": asked when a camera takes its password only as a Basic login
    // over plain rtsp:// (`feedName`: the saved feed the answer is kept with, else none: a typed
    // address is asked again each time). True allows it. A test seam; unset, a message box on the
    // panel asks.
    std::function<bool(const QString& host, const std::optional<QString>& feedName)> confirmBasicLoginInClear;
    // Asks whether to delete a feed: true for Delete. A test seam; unset, an application-modal alert
    // with Delete and Cancel asks.
    std::function<bool(const QString& message, const QString& informativeText)> confirmDelete;
    // Test seams: a shorter HLS playability limit, a faster retry and a clock of their own.
    std::optional<int> probePlayableTimeoutMs;
    int retryIntervalMs = kRetrySeconds * 1000;
    std::function<QDateTime()> clock;

    static constexpr int kRetrySeconds = 3;
    static constexpr int kGiveUpSeconds = 20 * 60;

    std::optional<LiveSourceChoice> runModal();

    // --- modes and faces
    Mode mode() const { return m_mode; }
    // Switches the mode as the toggle does: remembered at once, any check of the mode left ends.
    void switchMode(Mode mode);
    bool isEditingFeed() const { return m_isEditingFeed; }
    QString description() const;
    // The face shown now.
    QWidget* shownFace() const;

    // --- the stream check
    enum class ProbeState { idle, checking, verified, failed };
    ProbeState probeState() const { return m_probeState; }
    bool isWaitingForStream() const { return m_waiting; }
    // Checks made since waiting last stopped (the first one counts).
    int waitAttempts() const { return m_waitAttempts; }
    // What the address that passed its check carries; none unless verified.
    const std::optional<StreamProbeResult>& verifiedResult() const { return m_verifiedResult; }
    // The status line of the mode shown (none on the camera face).
    ProbeStatusView* probeStatus() const;
    // Starts checking an address (a check still running is abandoned).
    void check(const QUrl& url, const std::optional<RTSPCredentials>& login);
    // Abandons any check, waiting and verification, and clears both status lines.
    void resetProbe();

    // --- the saved feeds
    // Lists the saved feeds again, selecting `select` (else the first).
    void reloadFeeds(const std::optional<QUuid>& select = std::nullopt);
    void addFeed();
    void editSelectedFeed();
    // Asks first; Delete removes the feed and its stored password.
    void deleteSelectedFeed();
    // Back from the editor to the list, selecting `select`.
    void leaveEditor(const std::optional<QUuid>& select);
    // Saves the address as a new feed when the box is on and a name is typed, with its login: the user
    // name with the feed, the password in the secret store. The new feed's id, else none.
    std::optional<QUuid> saveLinkAsFeedIfAsked(const QUrl& url, const std::optional<RTSPCredentials>& login);

    // Takes a fresh camera list (what the 2 s poll does).
    void reloadCameraList(const Devices& cameras);

    // --- parts (tests)
    ModeToggleControl* modeToggle() const { return m_modeToggle; }
    QLabel* descriptionLabel() const { return m_descriptionLabel; }
    PrimaryButton* startButton() const { return m_startButton; }
    LinkButton* cancelLink() const { return m_cancelLink; }
    CameraSourceFace* cameraFace() const { return m_cameraFace; }
    QComboBox* cameraMenu() const;
    QComboBox* microphoneMenu() const;
    QComboBox* qualityMenu() const;
    StreamLinkFace* linkFace() const { return m_linkFace; }
    QLineEdit* addressField() const;
    QLineEdit* userField() const;
    QLineEdit* passwordField() const;
    QCheckBox* saveFeedCheckbox() const;
    QLabel* saveFeedLabel() const;
    QWidget* saveNameRow() const;
    QLineEdit* saveNameField() const;
    ProbeStatusView* linkStatus() const;
    SavedFeedsFace* feedsFace() const { return m_feedsFace; }
    QListWidget* feedList() const;
    ProbeStatusView* feedStatus() const;
    StreamFeedEditor* feedEditor() const { return m_editor; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void applyMode();
    void modeChanged();
    void focusMode();
    void updateStartEnabled();
    void startTapped();
    void cancelTapped();
    void startCamera();
    void startLink();
    void startFeed();
    std::optional<SavedStreamFeed> selectedFeed() const;
    // The address of a saved feed, none when it is no address.
    static std::optional<QUrl> feedURL(const SavedStreamFeed& feed);
    std::optional<RTSPCredentials> feedLogin(const SavedStreamFeed& feed) const;
    void feedSelectionChanged();
    void saveFeedToggled();
    bool isVerified(const std::optional<QUrl>& url) const;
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
    void go(const QUrl& url, const std::optional<RTSPCredentials>& login, const std::optional<QUuid>& feedID);
    QDateTime now() const;
    void finish(std::optional<LiveSourceChoice> choice);

    Devices m_audioInputs;
    Mode m_mode = Mode::camera;
    bool m_isEditingFeed = false;
    ModeToggleControl* m_modeToggle = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    CameraSourceFace* m_cameraFace = nullptr;
    StreamLinkFace* m_linkFace = nullptr;
    SavedFeedsFace* m_feedsFace = nullptr;
    StreamFeedEditor* m_editor = nullptr;
    PrimaryButton* m_startButton = nullptr;
    LinkButton* m_cancelLink = nullptr;
    QTimer* m_deviceTimer = nullptr;
    std::optional<LiveSourceChoice> m_result;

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
    // A typed address whose Basic login over plain rtsp:// the user allowed while the panel is up.
    std::optional<QUrl> m_basicInClearAllowedFor;
};
