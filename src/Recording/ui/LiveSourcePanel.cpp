/*
 * Runs the modal dialog that picks what to capture: a camera, a typed stream address or a saved
 * feed. A camera is accepted at once, while a stream takes two presses of the start button: the
 * first checks the address on a worker thread, the second hands over the verified address.
 * Failures that may pass start a waiting loop that repeats the check on a timer. The mode, the
 * editing flag, the waiting flag and the probe state together decide the button's title and
 * action, so code that changes one of them must refresh the button. Widgets and probe state are
 * touched on the main thread.
 */
#include "Recording/ui/LiveSourcePanel.h"

#include "Controls/ui/FieldShellView.h"
#include "Controls/ui/LinkButton.h"
#include "Controls/ui/ModalMessageBox.h"
#include "Controls/ui/PlainTextLabel.h"
#include "Controls/ui/PrimaryButton.h"
#include "Platform/SerialQueue.h"
#include "Platform/UserDefaults.h"
#include "Recording/LiveCaptureSession.h"
#include "Recording/RecordingSettings.h"
#include "Recording/RecordingWriter.h"
#include "Recording/ui/ModeToggleControl.h"
#include "Recording/ui/ProbeStatusView.h"
#include "Recording/ui/SavedFeedsFace.h"
#include "Recording/ui/StreamFeedEditor.h"
#include "Recording/ui/StreamLinkFace.h"
#include "Utilities/SystemColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

namespace {
// The stored number is int(Mode), read back in the constructor as 1 for link, 2 for feeds and
// anything else for camera. Reordering the enumerators would change what an already stored value
// means.
const QString kModeKey = QStringLiteral("ZentuLiveSourceMode");
const QString kLastStreamKey = QStringLiteral("ZentuLastStreamURL");
constexpr int kPanelWidth = 480;
constexpr int kToggleWidth = 320;

// The time of day with seconds, as the user's locale writes it (without a time zone).
QString timeWithSeconds(const QTime& time) {
    // The long format ends in a zone on many locales: "h:mm:ss AP t" loses its "t", and trimming
    // then drops the space left behind.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale().toString(time, format.trimmed());
}
} // namespace

LiveSourcePanel::LiveSourcePanel(Devices cameras, Devices audioInputs, QWidget* parent,
                                 CameraSourceFace::FormatsProvider formats)
    : QDialog(parent)
    , m_audioInputs(std::move(audioInputs)) {
    setWindowTitle(QStringLiteral("Start Live Capture"));
    setModal(true);
    // A missing or unknown value falls back to camera mode.
    const qint64 remembered = Platform::UserDefaults::standard().integer(kModeKey).value_or(0);
    m_mode = remembered == 1 ? Mode::link : remembered == 2 ? Mode::feeds : Mode::camera;
    // Only the camera mode gives way: with no camera, a saved feed is the likelier source.
    if (m_mode == Mode::camera && cameras.empty() && !SavedStreamFeedStore::all().empty())
        m_mode = Mode::feeds;
    // The device list is moved away here, so the emptiness test above has to come first. The face
    // must exist before buildLayout, which hooks its callback and puts it in the layout.
    m_cameraFace =
        new CameraSourceFace(std::move(cameras), m_audioInputs, std::move(formats), kContentWidth, this);
    buildLayout();
    applyMode();
    focusMode();

    // Polls every two seconds so that a camera plugged in while the dialog is open turns up in the
    // menu. A cameraListProvider, when set, replaces the system's device list.
    m_deviceTimer = new QTimer(this);
    m_deviceTimer->setInterval(2000);
    connect(m_deviceTimer, &QTimer::timeout, this, [this] {
        reloadCameraList(cameraListProvider ? cameraListProvider()
                                            : LiveCaptureSession::availableVideoDevices());
    });
    m_deviceTimer->start();
}

// A check may still be running on its detached thread. Cancelling tells the probe to stop, and the
// weak pointer held by the answer keeps it from reaching a destroyed panel.
LiveSourcePanel::~LiveSourcePanel() {
    stopWaiting();
    cancelProbe();
}

// Creates the faces first and the buttons after them. Callbacks that fire in between reach
// updateStartEnabled, which returns while there is no start button; the call at the end of this
// method sets the real state.
void LiveSourcePanel::buildLayout() {
    QLabel* title = makePlainTextLabel(QStringLiteral("Start Live Capture"), 16, QFont::Medium,
                                       SystemColors::label(), this);
    title->setAlignment(Qt::AlignHCenter);
    m_descriptionLabel =
        makePlainTextLabel(QString(), 13, QFont::Normal, SystemColors::secondaryLabel(), this);
    m_descriptionLabel->setObjectName(QStringLiteral("liveSourceDescription"));
    m_descriptionLabel->setAlignment(Qt::AlignHCenter);
    m_descriptionLabel->setFixedWidth(kContentWidth);

    m_modeToggle = new ModeToggleControl(
        {QStringLiteral("Camera"), QStringLiteral("Stream Link"), QStringLiteral("Saved Feeds")},
        kToggleWidth, this);
    m_modeToggle->setObjectName(QStringLiteral("liveSourceMode"));
    // The mode's number doubles as the toggle's index, so the three labels above must stay in the
    // order of the Mode values.
    m_modeToggle->select(int(m_mode), false);
    QPointer<LiveSourcePanel> weakSelf(this);
    m_modeToggle->onChange = [weakSelf] {
        if (weakSelf)
            weakSelf->modeChanged();
    };

    m_cameraFace->onCamerasChanged = [this] { updateStartEnabled(); };
    m_linkFace = new StreamLinkFace(kContentWidth, kFieldTextInset, this);
    // The remembered address is filled in before onAddressChanged is set. Otherwise the change
    // could run resetProbe, which uses m_feedsFace, and that is created only further down.
    if (const std::optional<QString> last = Platform::UserDefaults::standard().string(kLastStreamKey);
        last && !last->isEmpty())
        m_linkFace->addressField()->setText(*last);
    m_linkFace->onAddressChanged = [this] {
        resetProbe(); // any edit of the address or its login loses its check
        updateStartEnabled();
    };
    m_linkFace->onSaveNameChanged = [this] { updateStartEnabled(); };
    m_linkFace->onSaveToggled = [this] { saveFeedToggled(); };
    m_feedsFace = new SavedFeedsFace(kContentWidth, kFieldTextInset, this);
    m_feedsFace->onSelectionChanged = [this] { feedSelectionChanged(); };
    // Activating a row does what the start button does. The guard matters because startTapped
    // would commit the editor's contents while a feed is being edited.
    m_feedsFace->onFeedActivated = [this] {
        if (!m_isEditingFeed)
            startTapped();
    };
    m_feedsFace->onAdd = [this] { addFeed(); };
    m_feedsFace->onEdit = [this] { editSelectedFeed(); };
    m_feedsFace->onDelete = [this] { deleteSelectedFeed(); };
    m_editor = new StreamFeedEditor(kContentWidth, this);
    m_editor->onChanged = [this] { updateStartEnabled(); };

    m_startButton = new PrimaryButton(QStringLiteral("Start Capture"), this);
    m_startButton->setObjectName(QStringLiteral("liveSourceStart"));
    m_startButton->setFixedSize(220, 38);
    // Push buttons inside a QDialog are auto-default unless told otherwise, which would let Return
    // in a text field click one of them.
    m_startButton->setAutoDefault(false);
    connect(m_startButton, &QPushButton::clicked, this, [this] { startTapped(); });
    m_cancelLink = new LinkButton(QStringLiteral("Cancel"), this);
    m_cancelLink->setObjectName(QStringLiteral("liveSourceCancel"));
    m_cancelLink->setContentTintColor(SystemColors::tertiaryLabel());
    m_cancelLink->hoverTint = SystemColors::secondaryLabel();
    m_cancelLink->setShowsLinkCursor(false);
    m_cancelLink->setAutoDefault(false);
    // Kept out of the tab order and unable to take focus from a field on a click; Escape does the
    // same from the keyboard.
    m_cancelLink->setFocusPolicy(Qt::NoFocus);
    connect(m_cancelLink, &QPushButton::clicked, this, [this] { cancelTapped(); });

    // One face shows at a time; the hidden ones take no room, and the window follows the content's
    // height with its top edge in place.
    auto* faces = new QVBoxLayout();
    faces->setSpacing(0);
    for (QWidget* face : std::initializer_list<QWidget*>{m_cameraFace, m_linkFace, m_feedsFace, m_editor})
        faces->addWidget(face, 0, Qt::AlignHCenter);
    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);
    // The side margins add up to kPanelWidth minus kContentWidth, so a column of content width
    // gives a window exactly kPanelWidth wide.
    column->setContentsMargins((kPanelWidth - kContentWidth) / 2, 36, (kPanelWidth - kContentWidth) / 2, 24);
    column->setSpacing(0);
    column->addWidget(title);
    column->addSpacing(8);
    column->addWidget(m_descriptionLabel, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(m_modeToggle, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addLayout(faces);
    column->addSpacing(20);
    column->addWidget(m_startButton, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(m_cancelLink, 0, Qt::AlignHCenter);

    // The modes from the keyboard: Alt+C, Alt+S and Alt+F.
    const std::pair<const char*, Mode> keys[] = {
        {"Alt+C", Mode::camera}, {"Alt+S", Mode::link}, {"Alt+F", Mode::feeds}};
    // The toggle is disabled while a feed is edited, and the shortcuts have to respect that
    // themselves. The mode is captured as a copy because C++17 lambdas cannot capture a structured
    // binding by name.
    for (const auto& [key, mode] : keys) {
        connect(new QShortcut(QKeySequence(QString::fromLatin1(key)), this), &QShortcut::activated, this,
                [this, mode = mode] {
                    if (!m_isEditingFeed)
                        switchMode(mode);
                });
    }

    // Preselects the feed used last, or passes no selection when there is none.
    const std::optional<SavedStreamFeed> recent = SavedStreamFeedStore::mostRecentlyUsed();
    reloadFeeds(recent ? std::optional<QUuid>(recent->id) : std::nullopt);
    updateStartEnabled();
}

// --- modes -------------------------------------------------------------------------------------------

QString LiveSourcePanel::description() const {
    // Editing is tested before the mode, since the mode stays at saved feeds while the editor is
    // open. An editor without a feed ID is adding a new feed.
    if (m_isEditingFeed)
        return m_editor->editingFeedID() ? QStringLiteral("Change this feed's name, address or login.")
                                         : QStringLiteral("Name the feed, and paste its address.");
    switch (m_mode) {
    case Mode::camera:
        return QStringLiteral("Pick the camera or capture box delivering the game feed.");
    case Mode::link:
        return QStringLiteral("Paste an RTSP or HLS address and press Return.");
    case Mode::feeds:
        return QStringLiteral("Pick a saved camera or stream to record.");
    }
    return {};
}

QWidget* LiveSourcePanel::shownFace() const {
    // The editor stands in for the feeds face without being a mode of its own, so it has to win
    // over the switch.
    if (m_isEditingFeed)
        return m_editor;
    switch (m_mode) {
    case Mode::camera:
        return m_cameraFace;
    case Mode::link:
        return m_linkFace;
    case Mode::feeds:
        return m_feedsFace;
    }
    return m_cameraFace;
}

// Brings the whole panel in line with m_mode and m_isEditingFeed. Change those first and call this
// afterwards; it does not touch the probe or the keyboard focus.
void LiveSourcePanel::applyMode() {
    QWidget* shown = shownFace();
    for (QWidget* face : std::initializer_list<QWidget*>{m_cameraFace, m_linkFace, m_feedsFace, m_editor})
        face->setVisible(face == shown);
    // The name row belongs to the checkbox rather than to the mode, and saveFeedToggled relies on
    // this line to show or hide it.
    m_linkFace->saveNameRow()->setVisible(m_linkFace->saveCheckbox()->isChecked());
    m_modeToggle->setEnabled(!m_isEditingFeed);
    // The label has a fixed width, so a description too long for it is cut with an ellipsis.
    m_descriptionLabel->setText(
        m_descriptionLabel->fontMetrics().elidedText(description(), Qt::ElideRight, kContentWidth));
    updateStartEnabled();
}

// Takes the mode from the toggle, whether the user clicked it or switchMode moved it. Resetting
// after m_mode has changed is fine, because resetProbe clears the status of both stream faces and
// not just the current one.
void LiveSourcePanel::modeChanged() {
    const int index = m_modeToggle->selectedIndex();
    m_mode = index == 1 ? Mode::link : index == 2 ? Mode::feeds : Mode::camera;
    Platform::UserDefaults::standard().set(kModeKey, int(m_mode));
    resetProbe(); // the check and the waiting of the mode left end
    applyMode();
    focusMode();
}

void LiveSourcePanel::switchMode(Mode mode) {
    // Pressing the shortcut of the current mode must not reset a check or a wait that is under
    // way.
    if (mode == m_mode)
        return;
    // The toggle has to move first, since modeChanged reads the new mode back from it.
    m_modeToggle->select(int(mode), true);
    modeChanged();
}

void LiveSourcePanel::focusMode() {
    switch (m_mode) {
    case Mode::camera:
        // Without a camera there is no choice to make in the menu, so the panel itself takes the
        // focus.
        if (m_cameraFace->cameras().empty())
            setFocus();
        else
            m_cameraFace->cameraMenu()->setFocus();
        break;
    case Mode::link:
        m_linkFace->addressField()->setFocus();
        break;
    case Mode::feeds:
        m_feedsFace->list()->setFocus();
        break;
    }
}

// --- the start button ----------------------------------------------------------------------------------

void LiveSourcePanel::updateStartEnabled() {
    // Works out the button's title and state afresh from the current state, so it may be called at
    // any time and any number of times.
    if (!m_startButton)
        return; // still being built
    QString title;
    bool enabled = false;
    bool feedsEditable = false;
    if (m_isEditingFeed) {
        title = QStringLiteral("Save Feed");
        enabled = m_editor->isValid();
    } else if (m_mode == Mode::camera) {
        title = QStringLiteral("Start Capture");
        enabled = !m_cameraFace->cameras().empty();
    } else if (m_waiting) {
        // While waiting, the button stays enabled even during a retry, so the user can always get
        // out. The selected feed can still be edited or deleted, and both of those end the wait.
        title = QStringLiteral("Stop waiting");
        enabled = true;
        feedsEditable = selectedFeed().has_value();
    } else if (m_mode == Mode::link) {
        const std::optional<QUrl> url = m_linkFace->currentURL();
        const bool verified = isVerified(url);
        // A missing name blocks only the second press. With the box ticked and the name empty,
        // "Check Feed" still works; once the address is verified, "Go Live" stays disabled until a
        // name is typed.
        const bool nameMissing = m_linkFace->saveCheckbox()->isChecked() &&
                                 m_linkFace->saveNameField()->text().trimmed().isEmpty() && verified;
        title = verified ? QStringLiteral("Go Live") : QStringLiteral("Check Feed");
        enabled = url && m_probeState != ProbeState::checking && !nameMissing;
    } else {
        // A feed whose stored address does not parse counts as unverified, so the button offers a
        // check, which startFeed then declines.
        const std::optional<SavedStreamFeed> feed = selectedFeed();
        title = feed && isVerified(feedURL(*feed)) ? QStringLiteral("Go Live") : QStringLiteral("Check Feed");
        enabled = feed && m_probeState != ProbeState::checking;
        feedsEditable = feed.has_value();
    }
    m_startButton->setText(title);
    m_startButton->setEnabled(enabled);
    m_cancelLink->setText(m_isEditingFeed ? QStringLiteral("Back") : QStringLiteral("Cancel"));
    m_cancelLink->adjustSize();
    m_feedsFace->setEditable(feedsEditable);
}

// The branches mirror updateStartEnabled, so the action fits the title shown. Waiting can be
// tested before the mode because changing modes ends any wait.
void LiveSourcePanel::startTapped() {
    if (m_isEditingFeed) {
        // When commit gives no ID, the editor stays open with its contents. Otherwise the saved
        // feed becomes the selected one in the list.
        if (const std::optional<QUuid> saved = m_editor->commit())
            leaveEditor(saved);
        return;
    }
    if (m_waiting) {
        stopWaitingByUser();
        return;
    }
    switch (m_mode) {
    case Mode::camera:
        startCamera();
        return;
    case Mode::link:
        startLink();
        return;
    case Mode::feeds:
        startFeed();
        return;
    }
}

void LiveSourcePanel::startCamera() {
    // Without a choice the dialog stays open and nothing is remembered.
    const std::optional<LiveSourceChoice> choice = m_cameraFace->choice();
    if (!choice)
        return;
    CameraSourceFace::remember(*choice);
    finish(choice);
}

// Called for both presses: the first finds the address unverified and starts the check, the second
// finds it verified and finishes the dialog. Address and login are read before separateLogin moves
// the login into its own fields.
void LiveSourcePanel::startLink() {
    const std::optional<QUrl> url = m_linkFace->currentURL();
    if (!url)
        return;
    std::optional<RTSPCredentials> login = m_linkFace->login();
    // A Basic login over plain rtsp:// only where the user allowed it, for this panel's use.
    if (login)
        login->allowsBasicOverPlainRTSP = m_basicInClearAllowedFor && *m_basicInClearAllowedFor == *url;
    // A login written into the address now shows in its own fields, never in the address.
    m_linkFace->separateLogin();
    // The feed is saved while the arguments are built, so go already receives the new ID and can
    // mark that feed as used.
    if (isVerified(url))
        go(*url, login, saveLinkAsFeedIfAsked(*url, login));
    else
        check(*url, login);
}

void LiveSourcePanel::startFeed() {
    // The feed, its address and its login are read again on each press, so an edit made between
    // the check and going live is taken into account.
    const std::optional<SavedStreamFeed> feed = selectedFeed();
    if (!feed)
        return;
    const std::optional<QUrl> url = feedURL(*feed);
    if (!url)
        return;
    const std::optional<RTSPCredentials> login = feedLogin(*feed);
    if (isVerified(url))
        go(*url, login, feed->id);
    else
        check(*url, login);
}

void LiveSourcePanel::cancelTapped() {
    // While editing, this is the "Back" button: it drops the edit and returns to the list instead
    // of closing the dialog. The edited feed's ID is passed on so that it is selected again.
    if (m_isEditingFeed) {
        leaveEditor(m_editor->editingFeedID());
        return;
    }
    cancelProbe();
    finish(std::nullopt);
}

void LiveSourcePanel::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject at once on Escape. Handling it here lets Escape leave the editor first
    // and close the dialog only on the next press.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancelTapped();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The result has to be stored before done(), which ends the exec() that runModal is blocked in.
void LiveSourcePanel::finish(std::optional<LiveSourceChoice> choice) {
    m_result = std::move(choice);
    done(m_result ? QDialog::Accepted : QDialog::Rejected);
}

// Blocks until the dialog closes and returns nothing unless a source was chosen. The old result is
// dropped first, so closing the window by its frame also counts as cancelling.
std::optional<LiveSourceChoice> LiveSourcePanel::runModal() {
    m_result.reset();
    exec();
    // Closing by the window frame bypasses cancelTapped, so the device polling, the retry timer
    // and a running check are ended here for every way out.
    m_deviceTimer->stop();
    stopWaiting();
    cancelProbe();
    return m_result;
}

void LiveSourcePanel::reloadCameraList(const Devices& cameras) {
    m_cameraFace->reloadCameraList(cameras);
}

// --- the stream hand-over -----------------------------------------------------------------------------

void LiveSourcePanel::go(const QUrl& url, const std::optional<RTSPCredentials>& login,
                         const std::optional<QUuid>& feedID) {
    // Both callers have tested isVerified, which is why the choice below can be marked as verified
    // without another look.
    stopWaiting();
    if (feedID)
        SavedStreamFeedStore::markUsed(*feedID);
    // The address is offered again next time only when it came from a saved feed.
    RecordingSettings::setLastSavedFeedURLString(feedID ? std::optional<QString>(url.toString())
                                                        : std::nullopt);
    // A successful check leaves its probe in place to report the frame rate. It is ended here,
    // before the stream is handed over.
    cancelProbe();
    LiveSourceChoice choice;
    choice.kind = LiveSourceChoice::Kind::stream;
    choice.url = url;
    choice.credentials = login;
    choice.feedID = feedID;
    choice.verified = true;
    finish(choice);
}

std::optional<QUuid> LiveSourcePanel::saveLinkAsFeedIfAsked(const QUrl& url,
                                                            const std::optional<RTSPCredentials>& login) {
    // Gives the ID of the new feed, or nothing if the box is off or the name is blank. Each call
    // makes a new ID, so it adds a feed rather than updating one with the same address.
    if (!m_linkFace->saveCheckbox()->isChecked())
        return std::nullopt;
    const QString name = m_linkFace->saveNameField()->text().trimmed();
    if (name.isEmpty())
        return std::nullopt;
    // The feed keeps its login: the user name with it, the password only in the secret store.
    SavedStreamFeed feed{QUuid::createUuid(), name, url.adjusted(QUrl::RemoveUserInfo).toString(),
                         login ? login->username : QString(), std::nullopt};
    feed.allowsBasicOverPlainRTSP = login && login->allowsBasicOverPlainRTSP; // the yes given here
    // An empty password is passed as no password at all, not as an empty string.
    const std::optional<QString> password =
        login && !login->password.isEmpty() ? std::optional<QString>(login->password) : std::nullopt;
    QString error;
    // A failure here is only written to the diagnostics. The ID is returned all the same, and the
    // capture goes ahead with the login already in hand.
    if (!SavedStreamFeedStore::save(feed, password, &error))
        RecordingWriter::appendDiagnostic(
            QStringLiteral("[Zentu.Stream] the saved feed's password could not be stored: %1\n").arg(error));
    return feed.id;
}

void LiveSourcePanel::saveFeedToggled() {
    // The row must be visible before its field can take the focus.
    applyMode(); // the name row follows the box
    if (m_linkFace->saveCheckbox()->isChecked())
        m_linkFace->saveNameField()->setFocus();
}

// --- the saved feeds -----------------------------------------------------------------------------------

std::optional<SavedStreamFeed> LiveSourcePanel::selectedFeed() const {
    return m_feedsFace->selectedFeed();
}

std::optional<QUrl> LiveSourcePanel::feedURL(const SavedStreamFeed& feed) {
    // Strict parsing refuses a malformed address instead of quietly repairing it. Surrounding
    // spaces are trimmed first so that they alone do not spoil a good address.
    const QUrl url(feed.urlString.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

std::optional<RTSPCredentials> LiveSourcePanel::feedLogin(const SavedStreamFeed& feed) const {
    // A feed without a user name starts without a login; its password is not read. A Basic login
    // over plain rtsp:// goes only where the feed keeps the user's yes.
    if (feed.username.isEmpty())
        return std::nullopt;
    // If the store has no password for the feed, the login goes out with the user name and an
    // empty password.
    return RTSPCredentials{feed.username, SavedStreamFeedStore::password(feed.id).value_or(QString()),
                           feed.allowsBasicOverPlainRTSP};
}

void LiveSourcePanel::reloadFeeds(const std::optional<QUuid>& select) {
    // Reads the list from the store again, so it has to follow each save or removal for the change
    // to show.
    m_feedsFace->showFeeds(SavedStreamFeedStore::all(), select);
    updateStartEnabled();
}

void LiveSourcePanel::feedSelectionChanged() {
    const std::optional<SavedStreamFeed> feed = selectedFeed();
    // Selecting a feed whose address is the verified one keeps the check. With any other feed, or
    // none, the check and the waiting end, as their answer would show under the wrong feed.
    if (!isVerified(feed ? feedURL(*feed) : std::nullopt))
        resetProbe();
    updateStartEnabled();
}

void LiveSourcePanel::addFeed() {
    m_editor->open(std::nullopt);
    // The flag is set before applyMode, which reads it to swap the list for the editor. The reset
    // keeps a running check from answering while the editor covers its status.
    m_isEditingFeed = true;
    resetProbe();
    applyMode();
    m_editor->nameField()->setFocus();
}

void LiveSourcePanel::editSelectedFeed() {
    const std::optional<SavedStreamFeed> feed = selectedFeed();
    if (!feed)
        return;
    m_editor->open(feed);
    m_isEditingFeed = true;
    resetProbe();
    applyMode();
    // The address is selected as a whole, so pasting replaces it.
    m_editor->addressField()->setFocus();
    m_editor->addressField()->selectAll();
}

void LiveSourcePanel::deleteSelectedFeed() {
    const std::optional<SavedStreamFeed> feed = selectedFeed();
    if (!feed)
        return;
    const QString message = QStringLiteral("Delete \u201C%1\u201D?").arg(feed->name);
    // A feed saved without a login has no password to speak of.
    const QString informative =
        SavedStreamFeedStore::password(feed->id).value_or(QString()).isEmpty()
            ? QStringLiteral("The address is removed from this computer.")
            : QStringLiteral("The address and its saved password are removed from this computer.");
    // The confirmDelete hook, when set, answers in place of the message box. The box returns the
    // index of the pressed button, and 0 is "Delete".
    const bool confirmed =
        confirmDelete
            ? confirmDelete(message, informative)
            : ModalMessageBox::ask(this, message, informative,
                                   {QStringLiteral("Delete"), QStringLiteral("Cancel")}, [](int index, int) {
                                       return index == 0 ? QMessageBox::DestructiveRole
                                                         : QMessageBox::RejectRole;
                                   }) == 0;
    if (!confirmed)
        return;
    SavedStreamFeedStore::remove(feed->id);
    // A wait may still be retrying the deleted feed's address, so it is ended before the list is
    // shown again without it.
    resetProbe();
    reloadFeeds(std::nullopt);
}

// Serves both a saved edit and "Back". m_mode was never changed by the editor, so clearing the
// flag is enough for applyMode to bring the feeds list back; the list gets the focus once it is
// visible.
void LiveSourcePanel::leaveEditor(const std::optional<QUuid>& select) {
    m_isEditingFeed = false;
    applyMode();
    reloadFeeds(select);
    m_feedsFace->list()->setFocus();
}

// --- the stream check -------------------------------------------------------------------------------

ProbeStatusView* LiveSourcePanel::probeStatus() const {
    // Null in camera mode, which has no stream to check; callers test for that.
    switch (m_mode) {
    case Mode::link:
        return m_linkFace->status();
    case Mode::feeds:
        return m_feedsFace->status();
    case Mode::camera:
        break;
    }
    return nullptr;
}

QDateTime LiveSourcePanel::now() const {
    // The give-up limit and the time shown while waiting both go through here, so a clock that is
    // set governs both.
    return clock ? clock() : QDateTime::currentDateTime();
}

bool LiveSourcePanel::isVerified(const std::optional<QUrl>& url) const {
    // Verification belongs to an address, not to the panel: after address A passes, asking about B
    // is false and the button falls back to "Check Feed". No address is never verified.
    return url && m_probeState == ProbeState::verified && m_verifiedURL && *m_verifiedURL == *url;
}

void LiveSourcePanel::cancelProbe() {
    // Cancelling the probe cannot recall an answer already queued for the main thread. Raising the
    // number does: an answer carrying 2 is dropped once this has made it 3.
    ++m_checkGeneration;
    if (m_probe) {
        // The worker thread holds its own reference to the probe, so the reset below does not
        // destroy it during a run. Dropping the callback first keeps a late frame rate away from
        // the panel.
        m_probe->onFrameRate = nullptr;
        m_probe->cancel();
        m_probe.reset();
    }
}

void LiveSourcePanel::check(const QUrl& url, const std::optional<RTSPCredentials>& login) {
    // Only one check counts at a time, so starting one drops the one before it along with its
    // verified address.
    cancelProbe();
    m_probeState = ProbeState::checking;
    m_verifiedURL.reset();
    m_verifiedResult.reset();
    // Counts each check of a wait, including the first one, which began before the panel knew it
    // would have to wait.
    ++m_waitAttempts;
    if (ProbeStatusView* status = probeStatus(); status && !m_waiting)
        status->showChecking(QStringLiteral("Checking feed\u2026")); // while waiting, the waiting text stays
    updateStartEnabled();

    auto probe = std::make_shared<StreamProbe>();
    // The probe is configured in full before the thread starts, since run() uses it over there
    // from then on.
    probe->rtspCheck = rtspCheck;
    if (probePlayableTimeoutMs)
        probe->setPlayableTimeoutMs(*probePlayableTimeoutMs);
    QPointer<LiveSourcePanel> weakSelf(this);
    // Captures the panel weakly and not the probe: a probe whose own callback held a shared
    // pointer to it would never be freed.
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
                // The weak pointer is tested here on the main thread, where the panel lives and
                // dies. The number then sorts out answers from checks that were cancelled or
                // replaced meanwhile.
                if (weakSelf && weakSelf->m_checkGeneration == generation)
                    weakSelf->checkAnswered(url, login, outcome);
            });
    }).detach();
}

// Turns an answer into one of four outcomes: verified, checked again with permission, waiting for
// the next try, or failed for good.
void LiveSourcePanel::checkAnswered(const QUrl& url, const std::optional<RTSPCredentials>& login,
                                    const std::variant<StreamProbeResult, StreamError>& outcome) {
    if (m_probeState != ProbeState::checking)
        return;
    ProbeStatusView* status = probeStatus();
    if (const auto* result = std::get_if<StreamProbeResult>(&outcome)) {
        // Ends the wait on success, so no retry can fire and undo the verified state.
        stopWaiting();
        m_probeState = ProbeState::verified;
        m_verifiedResult = *result;
        m_verifiedURL = url;
        if (status)
            status->showSuccess(result->summaryLine());
        updateStartEnabled();
        return;
    }
    const StreamError& error = std::get<StreamError>(outcome);
    if (error.kind == StreamError::Kind::Cancelled)
        return;
    // A true result means that a new check has already been started, so this answer must leave the
    // state alone from here on.
    if (error.kind == StreamError::Kind::Rtsp && error.rtsp.kind == RTSPFailure::Kind::BasicLoginInClear &&
        allowBasicLoginInClear(url, login))
        return;
    const QString message = StreamFailureCopy::message(error, url);
    m_probeState = ProbeState::failed;
    // Kept so that stopWaitingByUser can show the reason again in place of the waiting text.
    m_lastFailureMessage = message;
    // The start time is set by the first failure worth waiting for, so that one can never give up.
    // The limit is tested only when an answer arrives, so a wait may overrun it by a retry pause
    // and a check. The text below spells out the minutes and has to change together with
    // kGiveUpSeconds.
    if (m_waitStartedAt && m_waitStartedAt->msecsTo(now()) >= qint64(kGiveUpSeconds) * 1000) {
        stopWaiting();
        if (status)
            status->showFailure(QStringLiteral("Stopped waiting after 20 minutes.\n\n") + message);
    } else if (StreamFailureCopy::isWorthWaitingFor(error)) {
        // Only the first failure sets the start time and writes the log line; later ones keep the
        // time, or the limit would never be reached.
        if (!m_waiting) {
            m_waiting = true;
            m_waitStartedAt = now();
            RecordingWriter::appendDiagnostic(
                QStringLiteral("[Zentu.Probe] waiting for the stream to come up, retrying every %1s\n")
                    .arg(kRetrySeconds));
        }
        showWaiting(StreamFailureCopy::waitingReason(error, url));
        // The next try is timed from this answer rather than from the last start, so checks do not
        // overlap however long one takes.
        scheduleNextAttempt(url, login);
    } else {
        // A failure that waiting cannot mend ends the wait even when earlier tries looked
        // promising.
        stopWaiting();
        if (status)
            status->showFailure(message);
    }
    updateStartEnabled();
}

// Returns true only if the user agreed and a new check is running. A login that already carries
// the permission is turned down here, so the same failure cannot ask again and again.
bool LiveSourcePanel::allowBasicLoginInClear(const QUrl& url, const std::optional<RTSPCredentials>& login) {
    if (!login || login->allowsBasicOverPlainRTSP)
        return false;
    // The feed checked is the one selected: choosing another resets the check.
    std::optional<SavedStreamFeed> feed = m_mode == Mode::feeds ? selectedFeed() : std::nullopt;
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
            (feedName
                 ? QStringLiteral(" Zentu keeps your answer with the feed \u201C%1\u201D.").arg(*feedName)
                 : QString()));
        QPushButton* send = box.addButton(QStringLiteral("&Send Anyway"), QMessageBox::AcceptRole);
        // Cancel is the default, so a stray Return does not send the password. Closing the box
        // leaves the clicked button different from send, which counts as a no.
        box.setDefaultButton(box.addButton(QMessageBox::Cancel));
        box.exec();
        allowed = box.clickedButton() == send;
    }
    if (!allowed)
        return false;
    // A feed keeps the yes in the store and applies it through feedLogin. A typed address keeps it
    // only in this panel, where startLink looks it up.
    if (feed) {
        feed->allowsBasicOverPlainRTSP = true;
        SavedStreamFeedStore::save(*feed, std::nullopt);
        reloadFeeds(feed->id);
    } else {
        m_basicInClearAllowedFor = url;
    }
    // The changed copy travels with the new check and its retries, so they carry the permission
    // without asking again.
    RTSPCredentials allowedLogin = *login;
    allowedLogin.allowsBasicOverPlainRTSP = true;
    m_probeState = ProbeState::idle;
    // Started last: if reloading the feeds reports a selection change, feedSelectionChanged resets
    // the probe and would end a check begun earlier.
    check(url, allowedLogin);
    return true;
}

void LiveSourcePanel::frameRateMeasured(const QUrl& url, double rate) {
    // The rate may come after the check has been answered, so it is used only while that same
    // address is still the verified one. The summary is then shown again with the rate filled in.
    if (!isVerified(url) || !m_verifiedResult)
        return;
    m_verifiedResult->frameRate = rate;
    if (ProbeStatusView* status = probeStatus())
        status->showSuccess(m_verifiedResult->summaryLine());
}

void LiveSourcePanel::scheduleNextAttempt(const QUrl& url, const std::optional<RTSPCredentials>& login) {
    // Replaces the timer of the previous try; deleting a null pointer does nothing.
    delete m_waitTimer;
    m_waitTimer = new QTimer(this);
    m_waitTimer->setSingleShot(true);
    // The address and login are copied into the timer, so retries repeat what was first checked.
    // check must not delete m_waitTimer, because it runs inside that timer's own signal.
    connect(m_waitTimer, &QTimer::timeout, this, [this, url, login] {
        if (m_waiting)
            check(url, login);
    });
    m_waitTimer->start(retryIntervalMs);
}

void LiveSourcePanel::showWaiting(const QString& reason) {
    ProbeStatusView* status = probeStatus();
    if (!status)
        return;
    // The first failure reads "checked once", the one after the first retry "checked 2 times".
    const QString attempts = m_waitAttempts == 1 ? QStringLiteral("checked once")
                                                 : QStringLiteral("checked %1 times").arg(m_waitAttempts);
    status->showWaiting(QStringLiteral("Waiting for the stream to come up\u2026"), reason,
                        attempts + QStringLiteral(" \u00B7 last at ") + timeWithSeconds(now().time()));
}

void LiveSourcePanel::stopWaiting() {
    // The pointer is cleared because the next stopWaiting or scheduleNextAttempt deletes it again.
    delete m_waitTimer;
    m_waitTimer = nullptr;
    // Leaves the probe, its state and the last failure message alone. A caller that also wants a
    // running check to end has to call cancelProbe as well.
    m_waiting = false;
    m_waitAttempts = 0;
    m_waitStartedAt.reset();
}

// Unlike resetProbe, this keeps the last failure, so the user goes back from the waiting text to
// the reason for it.
void LiveSourcePanel::stopWaitingByUser() {
    stopWaiting();
    cancelProbe();
    if (ProbeStatusView* status = probeStatus(); status && m_lastFailureMessage)
        status->showFailure(*m_lastFailureMessage);
    // A retry under way when the user stopped waiting will never answer: the last failure stands, so
    // the address can be checked again at once instead of leaving Start disabled.
    if (m_probeState == ProbeState::checking)
        m_probeState = m_lastFailureMessage ? ProbeState::failed : ProbeState::idle;
    updateStartEnabled();
}

// Brings the check back to its starting state. Callers must refresh the start button afterwards,
// directly or through applyMode or reloadFeeds. The permission for a Basic login stays, as it is
// tied to its own address.
void LiveSourcePanel::resetProbe() {
    stopWaiting();
    m_lastFailureMessage.reset();
    cancelProbe();
    m_probeState = ProbeState::idle;
    m_verifiedURL.reset();
    m_verifiedResult.reset();
    m_linkFace->status()->clear();
    m_feedsFace->status()->clear();
}

// --- parts -----------------------------------------------------------------------------------------------

QComboBox* LiveSourcePanel::cameraMenu() const {
    // This and the accessors below hand out widgets that belong to the faces, so the pointers are
    // for use only while the panel exists.
    return m_cameraFace->cameraMenu();
}
QComboBox* LiveSourcePanel::microphoneMenu() const {
    return m_cameraFace->audioMenu();
}
QComboBox* LiveSourcePanel::qualityMenu() const {
    return m_cameraFace->qualityMenu();
}
QLineEdit* LiveSourcePanel::addressField() const {
    return m_linkFace->addressField();
}
QLineEdit* LiveSourcePanel::userField() const {
    return m_linkFace->userField();
}
QLineEdit* LiveSourcePanel::passwordField() const {
    return m_linkFace->passwordField();
}
QCheckBox* LiveSourcePanel::saveFeedCheckbox() const {
    return m_linkFace->saveCheckbox();
}
QLabel* LiveSourcePanel::saveFeedLabel() const {
    return m_linkFace->saveLabel();
}
QWidget* LiveSourcePanel::saveNameRow() const {
    return m_linkFace->saveNameRow();
}
QLineEdit* LiveSourcePanel::saveNameField() const {
    return m_linkFace->saveNameField();
}
ProbeStatusView* LiveSourcePanel::linkStatus() const {
    return m_linkFace->status();
}
QListWidget* LiveSourcePanel::feedList() const {
    return m_feedsFace->list();
}
ProbeStatusView* LiveSourcePanel::feedStatus() const {
    return m_feedsFace->status();
}
