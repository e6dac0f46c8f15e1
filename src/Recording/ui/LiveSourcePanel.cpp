#include "Recording/ui/LiveSourcePanel.h"

#include "Platform/Log.h"
#include "Platform/Media/CaptureDeviceFormats.h"
#include "Platform/UserDefaults.h"
#include "Recording/LiveCaptureSession.h"
#include "Recording/RecordingSettings.h"
#include "Recording/ui/StreamFeedEditor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kVideoKey = QStringLiteral("zentu.live.videoDeviceID");
const QString kAudioKey = QStringLiteral("zentu.live.audioUID");
const QString kQualityKey = QStringLiteral("zentu.live.quality");
const QString kModeKey = QStringLiteral("ZentuLiveSourceMode");
const QString kLastStreamKey = QStringLiteral("ZentuLastStreamURL");

Platform::UserDefaults& defaults() {
    return Platform::UserDefaults::standard();
}

QString qualityLabel(LiveCaptureQuality quality) {
    return QStringLiteral("%1p · %2 fps · about %3 GB per hour")
        .arg(LiveCaptureQualities::height(quality))
        .arg(LiveCaptureQualities::frameRate(quality))
        .arg(double(LiveCaptureQualities::bytesPerHour(quality)) / 1e9, 0, 'f', 1);
}
} // namespace

LiveSourcePanel::LiveSourcePanel(Devices cameras, Devices audioInputs, QWidget* parent)
    : QDialog(parent)
    , m_cameras(std::move(cameras))
    , m_audioInputs(std::move(audioInputs)) {
    setWindowTitle(QStringLiteral("Start Live Capture"));
    setModal(true);
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);

    auto* modeRow = new QHBoxLayout();
    m_modeGroup = new QButtonGroup(this);
    const QStringList modes = {QStringLiteral("Camera"), QStringLiteral("Stream")};
    for (int index = 0; index < modes.size(); ++index) {
        auto* button = new QPushButton(modes[index], this);
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("liveSourceMode") + modes[index]);
        m_modeGroup->addButton(button, index);
        modeRow->addWidget(button);
    }
    modeRow->addStretch();
    layout->addLayout(modeRow);

    m_faces = new QStackedWidget(this);
    auto* cameraFace = new QWidget(m_faces);
    auto* cameraForm = new QFormLayout(cameraFace);
    m_cameraMenu = new QComboBox(cameraFace);
    m_cameraMenu->setObjectName(QStringLiteral("liveCameraMenu"));
    m_microphoneMenu = new QComboBox(cameraFace);
    m_microphoneMenu->setObjectName(QStringLiteral("liveMicrophoneMenu"));
    m_qualityMenu = new QComboBox(cameraFace);
    m_qualityMenu->setObjectName(QStringLiteral("liveQualityMenu"));
    cameraForm->addRow(QStringLiteral("Camera:"), m_cameraMenu);
    cameraForm->addRow(QStringLiteral("Audio:"), m_microphoneMenu);
    cameraForm->addRow(QStringLiteral("Quality:"), m_qualityMenu);
    m_faces->addWidget(cameraFace);

    auto* streamFace = new QWidget(m_faces);
    auto* streamLayout = new QVBoxLayout(streamFace);
    m_feedList = new QListWidget(streamFace);
    m_feedList->setObjectName(QStringLiteral("liveSavedFeeds"));
    m_feedList->setMaximumHeight(120);
    streamLayout->addWidget(new QLabel(QStringLiteral("Saved feeds:"), streamFace));
    streamLayout->addWidget(m_feedList);
    auto* feedButtons = new QHBoxLayout();
    auto* addButton = new QPushButton(QStringLiteral("Add…"), streamFace);
    auto* editButton = new QPushButton(QStringLiteral("Edit…"), streamFace);
    auto* deleteButton = new QPushButton(QStringLiteral("Delete"), streamFace);
    for (QPushButton* button : {addButton, editButton, deleteButton}) {
        button->setAutoDefault(false);
        feedButtons->addWidget(button);
    }
    feedButtons->addStretch();
    streamLayout->addLayout(feedButtons);
    connect(addButton, &QPushButton::clicked, this, &LiveSourcePanel::addFeed);
    connect(editButton, &QPushButton::clicked, this, &LiveSourcePanel::editSelectedFeed);
    connect(deleteButton, &QPushButton::clicked, this, &LiveSourcePanel::deleteSelectedFeed);
    auto* streamForm = new QFormLayout();
    streamLayout->addLayout(streamForm);
    m_addressField = new QLineEdit(streamFace);
    m_addressField->setObjectName(QStringLiteral("liveStreamAddress"));
    m_addressField->setPlaceholderText(QStringLiteral("rtsp://camera.local/live or https://…/index.m3u8"));
    m_userField = new QLineEdit(streamFace);
    m_userField->setPlaceholderText(QStringLiteral("optional"));
    m_passwordField = new QLineEdit(streamFace);
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_passwordField->setPlaceholderText(QStringLiteral("optional"));
    streamForm->addRow(QStringLiteral("Address:"), m_addressField);
    streamForm->addRow(QStringLiteral("User name:"), m_userField);
    streamForm->addRow(QStringLiteral("Password:"), m_passwordField);
    m_faces->addWidget(streamFace);
    layout->addWidget(m_faces);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setWordWrap(true);
    layout->addWidget(m_statusLabel);

    auto* buttons = new QDialogButtonBox(this);
    m_startButton = buttons->addButton(QStringLiteral("Start Capture"), QDialogButtonBox::AcceptRole);
    m_startButton->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &LiveSourcePanel::start);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_microphoneMenu->addItem(QStringLiteral("No Audio"));
    for (const auto& input : m_audioInputs)
        m_microphoneMenu->addItem(input.name, input.uniqueID);
    refreshCameras(m_cameras);
    const std::optional<QString> rememberedAudio = defaults().string(kAudioKey);
    if (rememberedAudio) {
        const int index = m_microphoneMenu->findData(*rememberedAudio);
        if (index >= 0)
            m_microphoneMenu->setCurrentIndex(index);
    }
    if (const std::optional<QString> last = defaults().string(kLastStreamKey))
        m_addressField->setText(*last);

    reloadFeeds(SavedStreamFeedStore::mostRecentlyUsed()
                    ? std::optional<QUuid>(SavedStreamFeedStore::mostRecentlyUsed()->id)
                    : std::nullopt);
    connect(m_feedList, &QListWidget::currentRowChanged, this, [this](int row) {
        const std::vector<SavedStreamFeed> feeds = SavedStreamFeedStore::all();
        if (row < 0 || row >= int(feeds.size()))
            return;
        // The feed's address and user name; its password is read from the keyring only at the start.
        m_addressField->setText(feeds[row].urlString);
        m_userField->setText(feeds[row].username);
        m_passwordField->clear();
        m_passwordField->setPlaceholderText(SavedStreamFeedStore::password(feeds[row].id)
                                                ? QStringLiteral("stored in the keyring")
                                                : QStringLiteral("optional"));
        m_chosenFeed = feeds[row].id;
    });
    connect(m_addressField, &QLineEdit::textEdited, this, [this] { m_chosenFeed.reset(); });
    connect(m_cameraMenu, &QComboBox::currentIndexChanged, this, [this] { cameraChanged(); });
    connect(m_addressField, &QLineEdit::textChanged, this, [this] { updateStartButton(); });
    connect(m_modeGroup, &QButtonGroup::idClicked, this, [this](int id) { showStreamFace(id == 1); });
    showStreamFace(defaults().string(kModeKey).value_or(QString()) == QLatin1String("stream"));

    m_deviceTimer = new QTimer(this);
    m_deviceTimer->setInterval(2000);
    connect(m_deviceTimer, &QTimer::timeout, this, [this] {
        refreshCameras(cameraListProvider ? cameraListProvider()
                                          : LiveCaptureSession::availableVideoDevices());
    });
    m_deviceTimer->start();
}

LiveSourcePanel::~LiveSourcePanel() = default;

bool LiveSourcePanel::isStreamFaceShown() const {
    return m_faces->currentIndex() == 1;
}

void LiveSourcePanel::showStreamFace(bool stream) {
    m_faces->setCurrentIndex(stream ? 1 : 0);
    if (QAbstractButton* button = m_modeGroup->button(stream ? 1 : 0))
        button->setChecked(true);
    m_startButton->setText(stream ? QStringLiteral("Start Recording") : QStringLiteral("Start Capture"));
    m_statusLabel->clear();
    (stream ? static_cast<QWidget*>(m_addressField) : static_cast<QWidget*>(m_cameraMenu))->setFocus();
    updateStartButton();
}

void LiveSourcePanel::refreshCameras(const Devices& cameras) {
    const QString chosen = m_cameraMenu->currentData().toString();
    const bool first = m_cameraMenu->count() == 0 && m_cameras.size() == cameras.size();
    m_cameras = cameras;
    QSignalBlocker blocker(m_cameraMenu);
    m_cameraMenu->clear();
    for (const auto& camera : m_cameras)
        m_cameraMenu->addItem(camera.name, camera.uniqueID);
    QString wanted = chosen;
    if (first || wanted.isEmpty())
        wanted = defaults().string(kVideoKey).value_or(QString());
    const int index = m_cameraMenu->findData(wanted);
    m_cameraMenu->setCurrentIndex(index >= 0 ? index : (m_cameraMenu->count() > 0 ? 0 : -1));
    blocker.unblock();
    if (m_cameraMenu->currentData().toString() != chosen || first)
        cameraChanged();
    updateStartButton();
}

void LiveSourcePanel::cameraChanged() {
    fillQualities();
    // The camera's own microphone is offered first when the user has not chosen one.
    if (!defaults().string(kAudioKey) && m_cameraMenu->currentIndex() >= 0) {
        if (const std::optional<QString> suggested =
                LiveCaptureSession::suggestedAudioUID(m_cameraMenu->currentText(), m_audioInputs)) {
            const int index = m_microphoneMenu->findData(*suggested);
            if (index >= 0)
                m_microphoneMenu->setCurrentIndex(index);
        }
    }
    updateStartButton();
}

void LiveSourcePanel::fillQualities() {
    const QString previous = m_qualityMenu->currentData().toString();
    m_qualityMenu->clear();
    const QString id = m_cameraMenu->currentData().toString();
    if (id.isEmpty())
        return;
    for (LiveCaptureQuality quality : LiveCaptureQualities::supported(Platform::Media::captureFormats(id)))
        m_qualityMenu->addItem(qualityLabel(quality), LiveCaptureQualities::rawValue(quality));
    const QString wanted = previous.isEmpty() ? defaults().string(kQualityKey).value_or(QString()) : previous;
    const int index = m_qualityMenu->findData(wanted);
    if (index >= 0)
        m_qualityMenu->setCurrentIndex(index);
}

std::optional<LiveSourceChoice> LiveSourcePanel::currentChoice() const {
    LiveSourceChoice choice;
    if (isStreamFaceShown()) {
        const StreamAddress address =
            StreamAddress::parse(m_addressField->text(), m_userField->text(), m_passwordField->text());
        if (!address.url.isValid())
            return std::nullopt;
        choice.kind = LiveSourceChoice::Kind::stream;
        choice.url = address.url;
        choice.credentials = address.credentials;
        choice.feedID = m_chosenFeed;
        return choice;
    }
    if (m_cameraMenu->currentIndex() < 0)
        return std::nullopt;
    choice.kind = LiveSourceChoice::Kind::device;
    choice.videoID = m_cameraMenu->currentData().toString();
    if (m_microphoneMenu->currentIndex() > 0)
        choice.audioUID = m_microphoneMenu->currentData().toString();
    choice.quality = LiveCaptureQualities::fromRaw(m_qualityMenu->currentData().toString())
                         .value_or(LiveCaptureQuality::p720f30);
    return choice;
}

void LiveSourcePanel::updateStartButton() {
    const bool ready = currentChoice().has_value();
    m_startButton->setEnabled(ready);
    if (!isStreamFaceShown() && m_cameraMenu->count() == 0)
        m_statusLabel->setText(QStringLiteral("No camera is connected. Plug one in, or record a stream."));
    else if (!isStreamFaceShown())
        m_statusLabel->clear();
}

void LiveSourcePanel::start() {
    std::optional<LiveSourceChoice> choice = currentChoice();
    if (!choice)
        return;
    if (choice->kind == LiveSourceChoice::Kind::stream) {
        if (checkStream) {
            m_statusLabel->setText(QStringLiteral("Checking the stream…"));
            const QString failure = checkStream(choice->url, choice->credentials);
            if (!failure.isEmpty()) {
                m_statusLabel->setText(failure);
                return;
            }
        }
        choice->verified = true;
        // A saved feed's password comes from the keyring unless one was typed.
        if (choice->feedID && m_passwordField->text().isEmpty() && !m_userField->text().isEmpty()) {
            choice->credentials = RTSPCredentials{
                m_userField->text(), SavedStreamFeedStore::password(*choice->feedID).value_or(QString())};
        }
        if (choice->feedID)
            SavedStreamFeedStore::markUsed(*choice->feedID);
        // The login typed into the address now shows in its own fields, never in the address.
        if (choice->credentials) {
            m_userField->setText(choice->credentials->username);
            m_passwordField->setText(choice->credentials->password);
        }
        m_addressField->setText(choice->url.toString());
        RecordingSettings::setLastSavedFeedURLString(choice->url.toString());
        defaults().set(kModeKey, QStringLiteral("stream"));
    } else {
        defaults().set(kVideoKey, *choice->videoID);
        if (choice->audioUID)
            defaults().set(kAudioKey, *choice->audioUID);
        else
            defaults().remove(kAudioKey);
        defaults().set(kQualityKey, LiveCaptureQualities::rawValue(choice->quality));
        defaults().set(kModeKey, QStringLiteral("camera"));
    }
    m_result = choice;
    accept();
}

void LiveSourcePanel::reloadFeeds(const std::optional<QUuid>& select) {
    const std::optional<QUuid> wanted = select ? select : m_chosenFeed;
    QSignalBlocker blocker(m_feedList);
    m_feedList->clear();
    int selectRow = -1;
    const std::vector<SavedStreamFeed> feeds = SavedStreamFeedStore::all();
    for (int row = 0; row < int(feeds.size()); ++row) {
        m_feedList->addItem(feeds[row].name + QStringLiteral(" — ") + feeds[row].displaySubtitle());
        if (wanted && feeds[row].id == *wanted)
            selectRow = row;
    }
    blocker.unblock();
    if (selectRow >= 0)
        m_feedList->setCurrentRow(selectRow);
}

void LiveSourcePanel::addFeed() {
    std::optional<SavedStreamFeed> saved;
    if (editFeed) {
        saved = editFeed(std::nullopt);
    } else {
        StreamFeedEditor editor(std::nullopt, this);
        editor.exec();
        saved = editor.savedFeed();
    }
    if (saved)
        reloadFeeds(saved->id);
}

void LiveSourcePanel::editSelectedFeed() {
    const std::vector<SavedStreamFeed> feeds = SavedStreamFeedStore::all();
    const int row = m_feedList->currentRow();
    if (row < 0 || row >= int(feeds.size()))
        return;
    std::optional<SavedStreamFeed> saved;
    if (editFeed) {
        saved = editFeed(feeds[row]);
    } else {
        StreamFeedEditor editor(feeds[row], this);
        editor.exec();
        saved = editor.savedFeed();
    }
    reloadFeeds(saved ? std::optional<QUuid>(saved->id) : std::nullopt);
}

void LiveSourcePanel::deleteSelectedFeed() {
    const std::vector<SavedStreamFeed> feeds = SavedStreamFeedStore::all();
    const int row = m_feedList->currentRow();
    if (row < 0 || row >= int(feeds.size()))
        return;
    SavedStreamFeedStore::remove(feeds[row].id);
    m_chosenFeed.reset();
    reloadFeeds();
}

std::optional<LiveSourceChoice> LiveSourcePanel::runModal() {
    m_result.reset();
    exec();
    m_deviceTimer->stop();
    return m_result;
}
