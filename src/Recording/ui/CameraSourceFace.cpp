/*
 * Fills three linked menus from the device lists and turns their rows into a capture choice. The
 * camera comes first: its name suggests the audio input, and its formats decide the qualities on
 * offer. Menu rows are mapped back to m_cameras, m_audioInputs and m_qualityOptions by position,
 * so each menu and its list must change together. Remembered values are read while the menus are
 * filled, and remember() is the only place here that writes them.
 */
#include "Recording/ui/CameraSourceFace.h"

#include "Controls/ui/OpenListReturnKey.h"
#include "Controls/ui/PlainTextLabel.h"
#include "Platform/UserDefaults.h"
#include "Recording/LiveCaptureSession.h"
#include "Recording/RecordingSettings.h"
#include "Utilities/SystemColors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const QString kVideoKey = QStringLiteral("zentu.live.videoDeviceID");
// Holds an empty string for "No Audio"; an absent value means that no choice was ever remembered.
const QString kAudioKey = QStringLiteral("zentu.live.audioUID");
const QString kQualityKey = QStringLiteral("zentu.live.quality");
constexpr int kCameraTitleWidth = 64;
constexpr int kCameraRowSpacing = 10;

Platform::UserDefaults& liveDefaults() {
    return Platform::UserDefaults::standard();
}

// Title, gap and control together fill the width exactly: at 300 the control gets 300 - 64 - 10 =
// 226.
QWidget* labeledRow(const QString& title, QWidget* control, int width, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kCameraRowSpacing);
    QLabel* label = makePlainTextLabel(title, 13, QFont::Normal, SystemColors::secondaryLabel(), row);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(kCameraTitleWidth);
    control->setFixedWidth(width - kCameraTitleWidth - kCameraRowSpacing);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    row->setFixedWidth(width);
    return row;
}
} // namespace

// An empty formats provider is replaced by the driver query, so m_formats can be called without a
// test. The order in the body matters: the camera menu must be filled before the audio and quality
// steps, since both ask selectedCamera().
CameraSourceFace::CameraSourceFace(Devices cameras, Devices audioInputs, FormatsProvider formats, int width,
                                   QWidget* parent)
    : QWidget(parent)
    , m_cameras(std::move(cameras))
    , m_audioInputs(std::move(audioInputs))
    , m_formats(formats ? std::move(formats) : FormatsProvider(&Platform::Media::captureFormats)) {
    setObjectName(QStringLiteral("cameraFace"));
    m_cameraMenu = new QComboBox(this);
    m_cameraMenu->setObjectName(QStringLiteral("liveCameraMenu"));
    m_audioMenu = new QComboBox(this);
    m_audioMenu->setObjectName(QStringLiteral("liveMicrophoneMenu"));
    m_qualityMenu = new QComboBox(this);
    m_qualityMenu->setObjectName(QStringLiteral("liveQualityMenu"));
    // Return in an open menu picks its item; the panel's Start stays for a Return of its own.
    for (QComboBox* menu : {m_cameraMenu, m_audioMenu, m_qualityMenu})
        keepReturnInOpenList(*menu);

    fillCameraMenu(liveDefaults().string(kVideoKey));
    // Only the user's own pick: a camera chosen from code keeps the audio menu as it is.
    connect(m_cameraMenu, &QComboBox::activated, this, [this] { cameraChanged(); });
    // This row carries no device id and moves every input down by one: input 0 is row 1. choice()
    // subtracts the one again, and the searches by id accept only rows above 0.
    m_audioMenu->addItem(QStringLiteral("No Audio"));
    for (const auto& input : m_audioInputs)
        m_audioMenu->addItem(input.name, input.uniqueID);
    preselectRememberedOrCompanionAudio();
    rebuildQualityOptions();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(labeledRow(QStringLiteral("Camera"), m_cameraMenu, width, this));
    layout->addWidget(labeledRow(QStringLiteral("Audio"), m_audioMenu, width, this));
    layout->addWidget(labeledRow(QStringLiteral("Quality"), m_qualityMenu, width, this));
    setFixedWidth(width);
}

// Rows follow m_cameras one to one. Without cameras the single row is only a notice, and
// selectedCamera() still gives none because row 0 is already beyond the empty list. A preferred id
// that is unset or no longer listed selects the first camera.
void CameraSourceFace::fillCameraMenu(const std::optional<QString>& preferred) {
    m_cameraMenu->clear();
    if (m_cameras.empty()) {
        m_cameraMenu->addItem(QStringLiteral("No camera detected"));
        m_cameraMenu->setEnabled(false);
        return;
    }
    m_cameraMenu->setEnabled(true);
    for (const auto& camera : m_cameras)
        m_cameraMenu->addItem(camera.name, camera.uniqueID);
    int selected = 0;
    for (int index = 0; preferred && index < int(m_cameras.size()); ++index) {
        if (m_cameras[size_t(index)].uniqueID == *preferred) {
            selected = index;
            break;
        }
    }
    m_cameraMenu->setCurrentIndex(selected);
}

std::optional<Platform::Media::CaptureDevice> CameraSourceFace::selectedCamera() const {
    const int index = m_cameraMenu->currentIndex();
    if (index < 0 || index >= int(m_cameras.size()))
        return std::nullopt;
    return m_cameras[size_t(index)];
}

void CameraSourceFace::reloadCameraList(const Devices& fresh) {
    const auto ids = [](const Devices& devices) {
        QStringList list;
        for (const auto& device : devices)
            list << device.uniqueID;
        return list;
    };
    // Only ids are compared, so a camera that merely changed its name keeps the old one in the
    // menu until the ids differ.
    if (ids(fresh) == ids(m_cameras))
        return;
    // Must be read before m_cameras is replaced, because the menu's current row refers to the old
    // list.
    const std::optional<Platform::Media::CaptureDevice> previous = selectedCamera();
    m_cameras = fresh;
    // The camera chosen before stays chosen; the remembered one is asked only when none was.
    fillCameraMenu(previous ? std::optional<QString>(previous->uniqueID) : liveDefaults().string(kVideoKey));
    // Filling the menu from code does not emit activated, so cameraChanged() has not run and the
    // qualities must be rebuilt here.
    rebuildQualityOptions();
    if (onCamerasChanged)
        onCamerasChanged();
}

// Starts again from the remembered quality each time, so one picked by hand but not yet remembered
// is lost on a rebuild. Without a camera the provider is not asked, and an empty result shows one
// disabled row.
void CameraSourceFace::rebuildQualityOptions() {
    m_qualityMenu->clear();
    const std::optional<Platform::Media::CaptureDevice> camera = selectedCamera();
    m_qualityOptions = camera ? LiveCaptureQualities::supported(m_formats(camera->uniqueID))
                              : std::vector<LiveCaptureQuality>();
    if (m_qualityOptions.empty()) {
        m_qualityMenu->addItem(QStringLiteral("Device default"));
        m_qualityMenu->setEnabled(false);
        return;
    }
    m_qualityMenu->setEnabled(true);
    for (LiveCaptureQuality quality : m_qualityOptions)
        m_qualityMenu->addItem(LiveCaptureQualities::menuTitle(quality));
    // A missing value is read as an empty string, and whatever fromRaw() does not recognise
    // becomes 1080p30. preferredIndex() then finds the row for it among the qualities on offer.
    const LiveCaptureQuality preferred =
        LiveCaptureQualities::fromRaw(liveDefaults().string(kQualityKey).value_or(QString()))
            .value_or(LiveCaptureQuality::p1080f30);
    m_qualityMenu->setCurrentIndex(LiveCaptureQualities::preferredIndex(m_qualityOptions, preferred));
}

// Also runs when the user picks the camera already chosen, as activated is emitted then too; audio
// and quality go back to their defaults for it.
void CameraSourceFace::cameraChanged() {
    const std::optional<Platform::Media::CaptureDevice> camera = selectedCamera();
    if (!camera)
        return;
    selectCompanionAudio(camera->name);
    rebuildQualityOptions();
}

// Three cases: a remembered empty string selects "No Audio", a remembered input that is still
// listed is selected, and anything else falls back to the camera's companion. The device menus
// must be filled before this call.
void CameraSourceFace::preselectRememberedOrCompanionAudio() {
    const std::optional<QString> remembered = liveDefaults().string(kAudioKey);
    if (remembered && remembered->isEmpty()) {
        m_audioMenu->setCurrentIndex(0); // "No Audio"
        return;
    }
    if (remembered) {
        // findData() gives -1 when the remembered input is not connected, and the code goes on to
        // the companion.
        const int index = m_audioMenu->findData(*remembered);
        if (index > 0) {
            m_audioMenu->setCurrentIndex(index);
            return;
        }
    }
    if (const std::optional<Platform::Media::CaptureDevice> camera = selectedCamera())
        selectCompanionAudio(camera->name);
}

void CameraSourceFace::selectCompanionAudio(const QString& cameraName) {
    const std::optional<QString> companion = LiveCaptureSession::suggestedAudioUID(cameraName, m_audioInputs);
    const int index = companion ? m_audioMenu->findData(*companion) : -1;
    // No suggestion, or one that is not in the menu, ends at row 0, so an input chosen for the
    // previous camera does not linger.
    m_audioMenu->setCurrentIndex(index > 0 ? index : 0);
}

std::optional<LiveSourceChoice> CameraSourceFace::choice() const {
    if (m_cameras.empty())
        return std::nullopt;
    LiveSourceChoice choice;
    choice.kind = LiveSourceChoice::Kind::device;
    if (const std::optional<Platform::Media::CaptureDevice> camera = selectedCamera())
        choice.videoID = camera->uniqueID;
    // "No Audio" gives -1 and leaves audioUID unset; row 3 gives input 2.
    const int audio = m_audioMenu->currentIndex() - 1;
    if (audio >= 0 && audio < int(m_audioInputs.size()))
        choice.audioUID = m_audioInputs[size_t(audio)].uniqueID;
    const int quality = m_qualityMenu->currentIndex();
    // With the "Device default" notice showing, the row is 0 but the list is empty, so the range
    // test fails and 1080p30 is passed on.
    choice.quality = quality >= 0 && quality < int(m_qualityOptions.size())
                         ? m_qualityOptions[size_t(quality)]
                         : LiveCaptureQuality::p1080f30;
    return choice;
}

// Static, so it stores the choice it is given and not what the menus show by then. No audio is
// written as an empty string, which the next panel reads as a deliberate "No Audio" and does not
// replace with the companion.
void CameraSourceFace::remember(const LiveSourceChoice& choice) {
    liveDefaults().set(kQualityKey, LiveCaptureQualities::rawValue(choice.quality));
    RecordingSettings::setLiveVideoDeviceID(choice.videoID);
    liveDefaults().set(kAudioKey, choice.audioUID.value_or(QString()));
}
