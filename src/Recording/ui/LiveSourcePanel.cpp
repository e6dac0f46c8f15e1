#include "Recording/ui/LiveSourcePanel.h"

#include "Platform/Log.h"
#include "Platform/Media/CaptureDeviceFormats.h"
#include "Platform/SerialQueue.h"
#include "Platform/UserDefaults.h"
#include "Recording/LiveCaptureSession.h"
#include "Recording/RecordingSettings.h"
#include "Recording/RecordingWriter.h"
#include "Recording/ui/ProbeStatusView.h"
#include "Recording/ui/StreamFeedEditor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

namespace {
const QString kVideoKey = QStringLiteral("zentu.live.videoDeviceID");
const QString kAudioKey = QStringLiteral("zentu.live.audioUID");
const QString kQualityKey = QStringLiteral("zentu.live.quality");
const QString kModeKey = QStringLiteral("ZentuLiveSourceMode");
const QString kLastStreamKey = QStringLiteral("ZentuLastStreamURL");

Platform::UserDefaults& defaults() {
    return Platform::UserDefaults::standard();
}

// The time of day with seconds, as the user's locale writes it (without a time zone).
QString timeWithSeconds(const QTime& time) {
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale().toString(time, format.trimmed());
}

// The width of the column the save box sits in, as wide as the status line's mark.
constexpr int kSaveRowIconColumn = 18;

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
    m_probeStatus = new ProbeStatusView(streamFace);
    streamLayout->addWidget(m_probeStatus);

    // "Save this feed for next time": the box has no text of its own; a click on its label flips it.
    auto* saveRow = new QWidget(streamFace);
    auto* saveRowLayout = new QHBoxLayout(saveRow);
    saveRowLayout->setContentsMargins(0, 0, 0, 0);
    saveRowLayout->setSpacing(8);
    m_saveFeedCheckbox = new QCheckBox(saveRow);
    m_saveFeedCheckbox->setObjectName(QStringLiteral("saveFeedCheckbox"));
    m_saveFeedCheckbox->setMinimumWidth(kSaveRowIconColumn);
    m_saveFeedLabel = new QLabel(QStringLiteral("Save this feed for next time"), saveRow);
    m_saveFeedLabel->setObjectName(QStringLiteral("saveFeedLabel"));
    QFont labelFont = m_saveFeedLabel->font();
    labelFont.setPointSize(12);
    m_saveFeedLabel->setFont(labelFont);
    QPalette labelPalette = m_saveFeedLabel->palette();
    labelPalette.setColor(QPalette::WindowText, labelPalette.color(QPalette::PlaceholderText));
    m_saveFeedLabel->setPalette(labelPalette);
    m_saveFeedLabel->installEventFilter(this);
    saveRowLayout->addWidget(m_saveFeedCheckbox, 0, Qt::AlignVCenter);
    saveRowLayout->addWidget(m_saveFeedLabel, 1, Qt::AlignVCenter);
    streamLayout->addWidget(saveRow);
    m_saveNameRow = new QWidget(streamFace);
    m_saveNameRow->setObjectName(QStringLiteral("saveNameRow"));
    auto* saveNameLayout = new QHBoxLayout(m_saveNameRow);
    saveNameLayout->setContentsMargins(kSaveRowIconColumn + 8, 0, 0, 0);
    m_saveNameField = new QLineEdit(m_saveNameRow);
    m_saveNameField->setObjectName(QStringLiteral("saveNameField"));
    m_saveNameField->setPlaceholderText(QStringLiteral("Name this feed"));
    saveNameLayout->addWidget(m_saveNameField);
    m_saveNameRow->hide();
    streamLayout->addWidget(m_saveNameRow);
    connect(m_saveFeedCheckbox, &QCheckBox::toggled, this, [this] { saveFeedToggled(); });
    // The name only decides whether Go Live is offered; it never loses the check.
    connect(m_saveNameField, &QLineEdit::textChanged, this, [this] { updateStartButton(); });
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
    // Any change of the address or its login loses the check it passed.
    for (QLineEdit* field : {m_addressField, m_userField, m_passwordField}) {
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (!m_quietEdits)
                resetProbe();
            updateStartButton();
        });
    }
    connect(m_modeGroup, &QButtonGroup::idClicked, this, [this](int id) { showStreamFace(id == 1); });
    // The faces from the keyboard: Alt+C and Alt+S.
    connect(new QShortcut(QKeySequence(QStringLiteral("Alt+C")), this), &QShortcut::activated, this,
            [this] { showStreamFace(false); });
    connect(new QShortcut(QKeySequence(QStringLiteral("Alt+S")), this), &QShortcut::activated, this,
            [this] { showStreamFace(true); });
    showStreamFace(defaults().string(kModeKey).value_or(QString()) == QLatin1String("stream"));

    m_deviceTimer = new QTimer(this);
    m_deviceTimer->setInterval(2000);
    connect(m_deviceTimer, &QTimer::timeout, this, [this] {
        refreshCameras(cameraListProvider ? cameraListProvider()
                                          : LiveCaptureSession::availableVideoDevices());
    });
    m_deviceTimer->start();
}

LiveSourcePanel::~LiveSourcePanel() {
    stopWaiting();
    cancelProbe();
}

bool LiveSourcePanel::isStreamFaceShown() const {
    return m_faces->currentIndex() == 1;
}

void LiveSourcePanel::showStreamFace(bool stream) {
    m_faces->setCurrentIndex(stream ? 1 : 0);
    if (QAbstractButton* button = m_modeGroup->button(stream ? 1 : 0))
        button->setChecked(true);
    m_startButton->setText(stream ? QStringLiteral("Start Recording") : QStringLiteral("Start Capture"));
    m_statusLabel->clear();
    if (m_probeStatus)
        resetProbe();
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
        if (!address.url.isValid() || !SavedStreamFeed::isPlayableURL(address.url.toString()))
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
    const std::optional<LiveSourceChoice> choice = currentChoice();
    if (isStreamFaceShown()) {
        if (m_waiting) {
            m_startButton->setText(QStringLiteral("Stop waiting"));
            m_startButton->setEnabled(true);
        } else {
            const bool verified = choice && isVerified(choice->url);
            // A checked address that is to be saved goes live only once it has a name.
            const bool nameMissing =
                verified && isSavingAsked() && m_saveNameField->text().trimmed().isEmpty();
            m_startButton->setText(verified ? QStringLiteral("Go Live") : QStringLiteral("Check Feed"));
            m_startButton->setEnabled(choice && m_probeState != ProbeState::checking && !nameMissing);
        }
        return;
    }
    m_startButton->setText(QStringLiteral("Start Capture"));
    m_startButton->setEnabled(choice.has_value());
    if (!isStreamFaceShown() && m_cameraMenu->count() == 0)
        m_statusLabel->setText(QStringLiteral("No camera is connected. Plug one in, or record a stream."));
    else if (!isStreamFaceShown())
        m_statusLabel->clear();
}

void LiveSourcePanel::start() {
    if (isStreamFaceShown()) {
        startStream();
        return;
    }
    const std::optional<LiveSourceChoice> choice = currentChoice();
    if (!choice)
        return;
    defaults().set(kVideoKey, *choice->videoID);
    if (choice->audioUID)
        defaults().set(kAudioKey, *choice->audioUID);
    else
        defaults().remove(kAudioKey);
    defaults().set(kQualityKey, LiveCaptureQualities::rawValue(choice->quality));
    defaults().set(kModeKey, QStringLiteral("camera"));
    m_result = choice;
    accept();
}

void LiveSourcePanel::startStream() {
    if (m_waiting) {
        stopWaitingByUser();
        return;
    }
    std::optional<LiveSourceChoice> choice = currentChoice();
    if (!choice)
        return;
    // The login typed into the address now shows in its own fields, never in the address; the
    // address is checked without the spaces around it.
    {
        const QScopedValueRollback<bool> quiet(m_quietEdits, true);
        if (choice->credentials) {
            m_userField->setText(choice->credentials->username);
            m_passwordField->setText(choice->credentials->password);
        }
        m_addressField->setText(choice->url.toString());
    }
    const std::optional<RTSPCredentials> login = loginFor(*choice);
    if (isVerified(choice->url)) {
        // An address picked from the saved feeds is one already; only a typed one is saved.
        if (!choice->feedID)
            choice->feedID = saveLinkAsFeedIfAsked(choice->url);
        go(*choice, login);
    } else
        check(choice->url, login);
}

std::optional<RTSPCredentials> LiveSourcePanel::loginFor(const LiveSourceChoice& choice) const {
    // A saved feed's password comes from the keyring unless one was typed.
    std::optional<RTSPCredentials> login = choice.credentials;
    if (choice.feedID && m_passwordField->text().isEmpty() && !m_userField->text().isEmpty())
        login = RTSPCredentials{m_userField->text(),
                                SavedStreamFeedStore::password(*choice.feedID).value_or(QString())};
    // A Basic login over plain rtsp:// only where the user allowed it: kept with a saved feed,
    // given for this panel's use of a typed address.
    if (login) {
        if (choice.feedID) {
            for (const SavedStreamFeed& feed : SavedStreamFeedStore::all()) {
                if (feed.id == *choice.feedID)
                    login->allowsBasicOverPlainRTSP = feed.allowsBasicOverPlainRTSP;
            }
        } else {
            login->allowsBasicOverPlainRTSP =
                m_basicInClearAllowedFor && *m_basicInClearAllowedFor == choice.url;
        }
    }
    return login;
}

void LiveSourcePanel::go(LiveSourceChoice choice, const std::optional<RTSPCredentials>& login) {
    stopWaiting();
    if (choice.feedID)
        SavedStreamFeedStore::markUsed(*choice.feedID);
    // The address is offered again next time only when it came from a saved feed.
    RecordingSettings::setLastSavedFeedURLString(choice.feedID ? std::optional<QString>(choice.url.toString())
                                                               : std::nullopt);
    cancelProbe();
    defaults().set(kModeKey, QStringLiteral("stream"));
    choice.credentials = login;
    choice.verified = true;
    m_result = choice;
    accept();
}

bool LiveSourcePanel::isSavingAsked() const {
    return m_saveFeedCheckbox && m_saveFeedCheckbox->isChecked() && !m_chosenFeed;
}

std::optional<QUuid> LiveSourcePanel::saveLinkAsFeedIfAsked(const QUrl& url) {
    if (!m_saveFeedCheckbox->isChecked())
        return std::nullopt;
    const QString name = m_saveNameField->text().trimmed();
    if (name.isEmpty())
        return std::nullopt;
    // The feed keeps no login: a password written into the address would otherwise be stored.
    const SavedStreamFeed feed{QUuid::createUuid(), name, url.adjusted(QUrl::RemoveUserInfo).toString(),
                               QString(), std::nullopt};
    SavedStreamFeedStore::save(feed, std::nullopt);
    return feed.id;
}

void LiveSourcePanel::saveFeedToggled() {
    const bool on = m_saveFeedCheckbox->isChecked();
    m_saveNameRow->setVisible(on);
    if (on)
        m_saveNameField->setFocus();
    updateStartButton();
}

void LiveSourcePanel::saveFeedLabelClicked() {
    m_saveFeedCheckbox->toggle(); // toggled() shows or hides the name row
}

bool LiveSourcePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_saveFeedLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        saveFeedLabelClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// --- the stream check -------------------------------------------------------------------------------

QDateTime LiveSourcePanel::now() const {
    return clock ? clock() : QDateTime::currentDateTime();
}

bool LiveSourcePanel::isVerified(const QUrl& url) const {
    return m_probeState == ProbeState::verified && m_verifiedURL && *m_verifiedURL == url;
}

void LiveSourcePanel::cancelProbe() {
    ++m_checkGeneration;
    if (m_probe) {
        m_probe->onFrameRate = nullptr;
        m_probe->cancel();
        m_probe.reset();
    }
}

void LiveSourcePanel::check(const QUrl& url, const std::optional<RTSPCredentials>& login) {
    cancelProbe();
    m_probeState = ProbeState::checking;
    m_verifiedURL.reset();
    m_verifiedResult.reset();
    ++m_waitAttempts;
    if (!m_waiting) // while waiting, the waiting text stays up during each retry
        m_probeStatus->showChecking(QStringLiteral("Checking feed\u2026"));
    updateStartButton();

    auto probe = std::make_shared<StreamProbe>();
    probe->rtspCheck = rtspCheck;
    if (probePlayableTimeoutMs)
        probe->setPlayableTimeoutMs(*probePlayableTimeoutMs);
    QPointer<LiveSourcePanel> weakSelf(this);
    probe->onFrameRate = [weakSelf, url](double rate) {
        if (weakSelf)
            weakSelf->frameRateMeasured(url, rate);
    };
    m_probe = probe;
    const quint64 generation = ++m_checkGeneration;
    // A check may take 15 s, so it runs on a thread of its own; its answer comes back to the main
    // thread with the probe, which is dropped there (the panel may be gone by then).
    std::thread([probe, url, login, weakSelf, generation]() mutable {
        auto outcome = probe->run(url, login);
        Platform::runOnMain(
            [probe = std::move(probe), outcome = std::move(outcome), url, login, weakSelf, generation] {
                if (weakSelf && weakSelf->m_checkGeneration == generation)
                    weakSelf->checkAnswered(url, login, outcome);
            });
    }).detach();
}

void LiveSourcePanel::checkAnswered(const QUrl& url, const std::optional<RTSPCredentials>& login,
                                    const std::variant<StreamProbeResult, StreamError>& outcome) {
    if (m_probeState != ProbeState::checking)
        return;
    if (const auto* result = std::get_if<StreamProbeResult>(&outcome)) {
        stopWaiting();
        m_probeState = ProbeState::verified;
        m_verifiedResult = *result;
        m_verifiedURL = url;
        m_probeStatus->showSuccess(result->summaryLine());
        updateStartButton();
        return;
    }
    const StreamError& error = std::get<StreamError>(outcome);
    if (error.kind == StreamError::Kind::Cancelled)
        return;
    if (error.kind == StreamError::Kind::Rtsp && error.rtsp.kind == RTSPFailure::Kind::BasicLoginInClear &&
        allowBasicLoginInClear(url, login))
        return;
    const QString message = StreamFailureCopy::message(error, url);
    m_probeState = ProbeState::failed;
    m_lastFailureMessage = message;
    if (m_waitStartedAt && m_waitStartedAt->msecsTo(now()) >= qint64(kGiveUpSeconds) * 1000) {
        stopWaiting();
        m_probeStatus->showFailure(QStringLiteral("Stopped waiting after 20 minutes.\n\n") + message);
    } else if (StreamFailureCopy::isWorthWaitingFor(error)) {
        if (!m_waiting) {
            m_waiting = true;
            m_waitStartedAt = now();
            RecordingWriter::appendDiagnostic(
                QStringLiteral("[Zentu.Probe] waiting for the stream to come up, retrying every %1s\n")
                    .arg(kRetrySeconds));
        }
        showWaiting(StreamFailureCopy::headline(error, url));
        scheduleNextAttempt(url, login);
    } else {
        stopWaiting();
        m_probeStatus->showFailure(message);
    }
    updateStartButton();
}

bool LiveSourcePanel::allowBasicLoginInClear(const QUrl& url, const std::optional<RTSPCredentials>& login) {
    if (!login || login->allowsBasicOverPlainRTSP)
        return false;
    std::optional<SavedStreamFeed> feed;
    if (m_chosenFeed) {
        for (const SavedStreamFeed& saved : SavedStreamFeedStore::all()) {
            if (saved.id == *m_chosenFeed)
                feed = saved;
        }
    }
    const QString host = url.host();
    const std::optional<QString> feedName = feed ? std::optional<QString>(feed->name) : std::nullopt;
    bool allowed = false;
    if (confirmBasicLoginInClear) {
        allowed = confirmBasicLoginInClear(host, feedName);
    } else {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Send the password readable?"),
                        QStringLiteral("%1 takes its password only in a form that anyone on the network "
                                       "between this computer and the camera could read (a Basic login over "
                                       "rtsp://).")
                            .arg(host),
                        QMessageBox::NoButton, this);
        box.setInformativeText(
            QStringLiteral("Send it anyway to this camera? Do so only on a network you trust.") +
            (feedName ? QStringLiteral(" Zentu keeps your answer with the feed “%1”.").arg(*feedName)
                      : QString()));
        QPushButton* send = box.addButton(QStringLiteral("Send Anyway"), QMessageBox::AcceptRole);
        box.setDefaultButton(box.addButton(QMessageBox::Cancel));
        box.exec();
        allowed = box.clickedButton() == send;
    }
    if (!allowed)
        return false;
    if (feed) {
        feed->allowsBasicOverPlainRTSP = true;
        SavedStreamFeedStore::save(*feed, std::nullopt);
    } else {
        m_basicInClearAllowedFor = url;
    }
    RTSPCredentials allowedLogin = *login;
    allowedLogin.allowsBasicOverPlainRTSP = true;
    m_probeState = ProbeState::idle;
    check(url, allowedLogin);
    return true;
}

void LiveSourcePanel::frameRateMeasured(const QUrl& url, double rate) {
    if (!isVerified(url) || !m_verifiedResult)
        return;
    m_verifiedResult->frameRate = rate;
    m_probeStatus->showSuccess(m_verifiedResult->summaryLine());
}

void LiveSourcePanel::scheduleNextAttempt(const QUrl& url, const std::optional<RTSPCredentials>& login) {
    delete m_waitTimer;
    m_waitTimer = new QTimer(this);
    m_waitTimer->setSingleShot(true);
    connect(m_waitTimer, &QTimer::timeout, this, [this, url, login] {
        if (m_waiting)
            check(url, login);
    });
    m_waitTimer->start(retryIntervalMs);
}

void LiveSourcePanel::showWaiting(const QString& reason) {
    const QString attempts = m_waitAttempts == 1 ? QStringLiteral("checked once")
                                                 : QStringLiteral("checked %1 times").arg(m_waitAttempts);
    m_probeStatus->showWaiting(QStringLiteral("Waiting for the stream to come up\u2026"), reason,
                               attempts + QStringLiteral(" \u00B7 last at ") + timeWithSeconds(now().time()));
}

void LiveSourcePanel::stopWaiting() {
    delete m_waitTimer;
    m_waitTimer = nullptr;
    m_waiting = false;
    m_waitAttempts = 0;
    m_waitStartedAt.reset();
}

void LiveSourcePanel::stopWaitingByUser() {
    stopWaiting();
    cancelProbe();
    if (m_lastFailureMessage)
        m_probeStatus->showFailure(*m_lastFailureMessage);
    // A retry under way when the user stopped waiting will never answer: the last failure stands, so
    // the address can be checked again at once instead of leaving Start disabled.
    if (m_probeState == ProbeState::checking)
        m_probeState = m_lastFailureMessage ? ProbeState::failed : ProbeState::idle;
    updateStartButton();
}

void LiveSourcePanel::resetProbe() {
    stopWaiting();
    m_lastFailureMessage.reset();
    cancelProbe();
    m_probeState = ProbeState::idle;
    m_verifiedURL.reset();
    m_verifiedResult.reset();
    m_probeStatus->clear();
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
    if (saved) {
        resetProbe();
        reloadFeeds(saved->id);
    }
    updateStartButton();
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
    if (saved)
        resetProbe();
    reloadFeeds(saved ? std::optional<QUuid>(saved->id) : std::nullopt);
    updateStartButton();
}

void LiveSourcePanel::deleteSelectedFeed() {
    const std::vector<SavedStreamFeed> feeds = SavedStreamFeedStore::all();
    const int row = m_feedList->currentRow();
    if (row < 0 || row >= int(feeds.size()))
        return;
    SavedStreamFeedStore::remove(feeds[row].id);
    m_chosenFeed.reset();
    resetProbe();
    reloadFeeds();
    updateStartButton();
}

std::optional<LiveSourceChoice> LiveSourcePanel::runModal() {
    m_result.reset();
    exec();
    m_deviceTimer->stop();
    stopWaiting();
    cancelProbe();
    return m_result;
}
