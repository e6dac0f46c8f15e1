#pragma once

#include "Platform/Media/CaptureDeviceInput.h"
#include "Recording/LiveSourceChoice.h"
#include "Recording/SavedStreamFeed.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;

// The live-source panel: the camera face (camera, microphone and quality, remembered between uses,
// following cameras plugged in and out) and the stream face (an address with its login). Made anew
// for every use; runModal() returns the choice, none when cancelled. Main thread.
class LiveSourcePanel : public QDialog {
    Q_OBJECT
public:
    using Devices = std::vector<Platform::Media::CaptureDevice>;

    LiveSourcePanel(Devices cameras, Devices audioInputs, QWidget* parent = nullptr);
    ~LiveSourcePanel() override;

    // Lists the cameras again (every 2 s while the panel is up); unset, the system's list. A test seam.
    std::function<Devices()> cameraListProvider;
    // Checks a stream before it is handed over: the failure text, or empty when it plays. Installed by
    // the stream probe's owner; unset, every address counts as checked.
    std::function<QString(const QUrl& url, const std::optional<RTSPCredentials>& login)> checkStream;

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

private:
    void fillQualities();
    void cameraChanged();
    void updateStartButton();
    void start();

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
    QListWidget* m_feedList = nullptr;
    std::optional<QUuid> m_chosenFeed;
    QPushButton* m_startButton = nullptr;
    QTimer* m_deviceTimer = nullptr;
    std::optional<LiveSourceChoice> m_result;
};
