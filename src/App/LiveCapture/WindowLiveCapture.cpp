#include "App/LiveCapture/WindowLiveCapture.h"

#include "App/FootageDialogs.h"
#include "App/LiveCapture/CaptureFullDiskNotice.h"
#include "App/LiveCapture/RtspStreamCheck.h"
#include "App/LiveCapture/WindowLiveSession.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/TagWindowViewControllerPane.h"
#include "Controls/ui/AlertBoxes.h"
#include "Document/ProjectDocument.h"
#include "Platform/Log.h"
#include "Platform/Media/MicCapture.h"
#include "Platform/StandardPaths.h"
#include "Platform/UserDefaults.h"
#include "Player/ui/VideoPlayerEmptyStateView.h"
#include "Player/ui/VideoPlayerView.h"
#include "Recording/LiveCapture.h"
#include "Recording/LiveLog.h"
#include "Recording/RecordingWriter.h"
#include "Recording/ui/LiveSourcePanel.h"
#include "Recording/ui/RecordingStatusItem.h"
#include "TagWindows/ui/TagWindowViewController.h"
#include "Utilities/DefaultFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {
const QString kCaptureStateNotification = QStringLiteral("ZentuLiveCaptureStateDidChange");

// Every window's live capture, for the check that one camera is captured at a time.
std::vector<WindowLiveCapture*>& allWindows() {
    static std::vector<WindowLiveCapture*> windows;
    return windows;
}

bool inTrash(const QString& path) {
    const QString trash =
        QDir(Platform::StandardPaths::home()).filePath(QStringLiteral(".local/share/Trash"));
    return QFileInfo(path).absoluteFilePath().startsWith(trash + QLatin1Char('/'));
}
} // namespace

WindowLiveCapture::WindowLiveCapture(MainWindowContext& context)
    : m_context(context)
    , m_session(std::make_unique<WindowLiveSession>(
          context, *this, [this](const QString& title, const QString& text) { alert(title, text); }))
    , m_fullDisk(std::make_unique<CaptureFullDiskNotice>(
          context, [this](const QString& title, const QString& text) { alert(title, text); },
          [this](const Platform::DocumentError& error) {
              if (presentSaveFailure)
                  presentSaveFailure(error);
          })) {
    allWindows().push_back(this);
}

WindowLiveCapture::~WindowLiveCapture() {
    m_captureStateObserver.reset();
    auto& windows = allWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    if (m_capture) {
        m_capture->onCaptureEnded = nullptr;
        m_capture->onFinalized = nullptr;
        m_capture->onPreviewWithdrawn = nullptr; // the window's player goes with it
        m_capture->onPreviewLayerReplaced = nullptr;
        m_capture->stop();
    }
}

QWidget* WindowLiveCapture::window() const {
    QWidget* view = m_context.view();
    return view ? view->window() : nullptr;
}

void WindowLiveCapture::alert(const QString& title, const QString& text, bool warning) {
    if (showAlert) {
        showAlert(title, text);
        return;
    }
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, title, text, QMessageBox::Ok,
                    window());
    box.setInformativeText(QString());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

int WindowLiveCapture::question(const QString& title, const QString& text, const QStringList& buttons) {
    if (ask)
        return ask(title, text, buttons);
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, window());
    std::vector<QPushButton*> made;
    for (int index = 0; index < buttons.size(); ++index)
        made.push_back(
            box.addButton(buttons[index], index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (const int defaultIndex = AlertBoxes::defaultButtonIndex(buttons); defaultIndex >= 0)
        box.setDefaultButton(made[std::size_t(defaultIndex)]);
    box.exec();
    const auto chosen = std::find(made.begin(), made.end(), box.clickedButton());
    return chosen == made.end() ? int(buttons.size()) - 1 : int(chosen - made.begin());
}

// --- the coordinator ----------------------------------------------------------------------------------

LiveCapture& WindowLiveCapture::coordinator() {
    if (m_capture)
        return *m_capture;
    m_capture = std::make_shared<LiveCapture>();
    m_session->setCapture(m_capture);
    m_statusItem = std::make_unique<RecordingStatusItem>();
    QPointer<WindowLiveCapture> weakSelf(this);
    LiveCapture& capture = *m_capture;
    // One clock: the item counts the recording's length, as the player's LIVE badge does.
    m_statusItem->elapsedProvider = [weakCapture =
                                         std::weak_ptr<LiveCapture>(m_capture)]() -> std::optional<double> {
        const auto running = weakCapture.lock();
        return running ? std::optional<double>(running->liveEdgeSeconds())
                       : std::nullopt; // 0 before a writer
    };
    m_statusItem->onStop = [weakSelf] {
        if (weakSelf && weakSelf->m_capture)
            weakSelf->m_capture->stop();
    };
    m_statusItem->onPauseToggle = [weakSelf] {
        if (weakSelf && weakSelf->m_capture)
            weakSelf->m_capture->togglePause();
    };
    m_statusItem->onDiscard = [weakSelf] {
        if (weakSelf && weakSelf->m_capture)
            weakSelf->m_capture->discardWithConfirmation();
    };
    capture.onStatusShow = [weakSelf] {
        if (weakSelf)
            weakSelf->m_statusItem->show();
    };
    capture.onStatusHide = [weakSelf](std::optional<QString> path) {
        if (weakSelf)
            weakSelf->m_statusItem->hide(path);
    };
    capture.onStatusPaused = [weakSelf](bool paused) {
        if (weakSelf)
            weakSelf->m_statusItem->setPaused(paused);
    };
    capture.presentError = [weakSelf](const QString& message) {
        if (!weakSelf)
            return;
        if (weakSelf->m_fullDisk->holdsCaptureReports()) {
            liveLog(QStringLiteral("told with the full disk: ") + message.left(80));
            return;
        }
        weakSelf->alert(QStringLiteral("Live Capture Error"), message);
    };
    capture.presentNotice = [weakSelf](const QString& message) {
        if (weakSelf)
            weakSelf->alert(QStringLiteral("Live Capture Saved"), message, false);
    };
    capture.onStoppedForFullDisk = [weakSelf](const QString& recordingPath, LiveCapture::FullDiskStop why) {
        if (!weakSelf)
            return;
        weakSelf->m_fullDisk->captureStopped(recordingPath, why);
        // A capture with nothing to finalise has ended already: no change of state follows.
        weakSelf->tellFullDiskIfFinalized();
    };
    Platform::NotificationCenter& center = Platform::NotificationCenter::defaultCenter();
    m_captureStateObserver = Platform::ObserverToken(
        center, center.addObserver(kCaptureStateNotification, m_capture.get(), [weakSelf](const auto&) {
            if (weakSelf)
                weakSelf->tellFullDiskIfFinalized();
        }));
    capture.confirmDiscard = [weakSelf] {
        return weakSelf &&
               weakSelf->question(QStringLiteral("Discard this live capture?"),
                                  QStringLiteral("The footage recorded so far will be deleted and "
                                                 "cannot be recovered."),
                                  {QStringLiteral("Discard"), QStringLiteral("Cancel")}) == 0;
    };
    capture.onCaptureEnded = [weakSelf] {
        if (weakSelf)
            weakSelf->m_session->tearDownLivePlayback();
    };
    capture.onFinalized = [weakSelf](const QString& path) {
        if (weakSelf)
            weakSelf->m_session->handleLiveCaptureFinalized(path);
    };
    capture.onRuntimeFailure = [weakSelf](const QString& description) {
        if (weakSelf)
            weakSelf->m_session->presentLiveCaptureRuntimeFailure(description);
    };
    // The player shows the running source's picture only: recovery withdraws it before the old
    // source goes and hands over the new one; review and the pin are left as they are.
    capture.onPreviewLayerReplaced = [weakSelf](const LivePreview& preview) {
        if (!weakSelf)
            return;
        VideoPlayerView* player = weakSelf->m_context.videoPlayerView();
        if (player && player->isLiveMode())
            player->replaceLivePreview(preview);
    };
    capture.onPreviewWithdrawn = [weakSelf] {
        if (!weakSelf)
            return;
        VideoPlayerView* player = weakSelf->m_context.videoPlayerView();
        if (player && player->isLiveMode())
            player->replaceLivePreview({});
    };
    if (configureCapture)
        configureCapture(capture);
    if (onCoordinatorCreated)
        onCoordinatorCreated(m_capture);
    return capture;
}

WindowLiveCapture::State WindowLiveCapture::state() const {
    State state;
    if (m_capture) {
        state.isCapturing = m_capture->isCapturing();
        state.isPaused = m_capture->isPaused();
        state.isFinalizing = m_capture->isFinalizing();
        state.isStarting = m_capture->isStarting();
        state.isStream = m_capture->sourceKind() == LiveCapture::SourceKind::stream;
    }
    return state;
}

QString WindowLiveCapture::toggleTitle(const State& state) {
    if (!state.isCapturing)
        return QStringLiteral("Start Live Capture\u2026");
    return state.isStream ? QStringLiteral("Stop Stream Recording") : QStringLiteral("Stop Live Capture");
}

void WindowLiveCapture::tellFullDiskIfFinalized() {
    if (m_capture && !m_capture->isFinalizing())
        m_fullDisk->finalizingEnded(m_capture->lastOutputPath());
}

bool WindowLiveCapture::holdsSaveFailure(const Platform::DocumentError& error) {
    return m_fullDisk->holdSaveFailure(error, m_capture && m_capture->isCapturing());
}

bool WindowLiveCapture::isLiveSessionWired() const {
    return m_session->isWired();
}

void WindowLiveCapture::shownVideoLengthKnown() {
    m_session->shownVideoLengthKnown();
}

void WindowLiveCapture::refreshLiveTimelineDuration() {
    m_session->refreshLiveTimelineDuration();
}

void WindowLiveCapture::attachLiveReviewPlaylistIfReady() {
    m_session->attachLiveReviewPlaylistIfReady();
}

std::optional<double> WindowLiveCapture::recordingLiveEdge() const {
    if (!m_capture || !m_capture->isCapturing() || !m_capture->writer())
        return std::nullopt;
    return m_capture->liveEdgeSeconds();
}

// --- the commands --------------------------------------------------------------------------------------

void WindowLiveCapture::registerCommands(MainWindowCommandTable& commands) {
    QPointer<WindowLiveCapture> weakSelf(this);
    commands.liveCaptureStateProvider = [weakSelf](const QString& action) -> std::optional<MenuCommandState> {
        if (!weakSelf)
            return std::nullopt;
        const State state = weakSelf->state();
        const bool screen =
            weakSelf->screenRecordingRunningProvider && weakSelf->screenRecordingRunningProvider();
        MenuCommandState result;
        if (action == QLatin1String("menuToggleLiveCapture")) {
            result.title = toggleTitle(state);
            result.enabled = state.isCapturing || (!state.isFinalizing && !state.isStarting && !screen);
            return result;
        }
        if (action == QLatin1String("menuPauseLiveCapture")) {
            result.title =
                state.isPaused ? QStringLiteral("Resume Live Capture") : QStringLiteral("Pause Live Capture");
            result.enabled = state.isCapturing && !state.isFinalizing;
            return result;
        }
        if (action == QLatin1String("menuGoToLive")) {
            VideoPlayerView* player = weakSelf->m_context.videoPlayerView();
            result.enabled = player && player->isLiveMode();
            return result;
        }
        return std::nullopt;
    };
    commands.setPerform(QStringLiteral("menuToggleLiveCapture"), [weakSelf](const MenuItemRequest&) {
        if (weakSelf)
            weakSelf->menuToggleLiveCapture();
    });
    commands.setPerform(QStringLiteral("menuPauseLiveCapture"), [weakSelf](const MenuItemRequest&) {
        if (weakSelf)
            weakSelf->menuPauseLiveCapture();
    });
    commands.setPerform(QStringLiteral("menuGoToLive"), [weakSelf](const MenuItemRequest&) {
        if (weakSelf)
            weakSelf->menuGoToLive();
    });
}

void WindowLiveCapture::menuToggleLiveCapture() {
    if (m_capture && m_capture->isCapturing()) {
        const bool device = m_capture->sourceKind() == LiveCapture::SourceKind::device;
        const int answer = question(device ? QStringLiteral("Stop this live capture?")
                                           : QStringLiteral("Stop recording this stream?"),
                                    QStringLiteral("The recording will end and be saved to the project. "
                                                   "Everything captured so far is kept."),
                                    {QStringLiteral("Stop Capture"), QStringLiteral("Keep Recording")});
        if (answer == 0 && m_capture)
            m_capture->stop();
        return;
    }
    if (screenRecordingRunningProvider && screenRecordingRunningProvider())
        return;
    if (m_capture && m_capture->isFinalizing()) {
        RecordingWriter::appendDiagnostic(
            liveLogPrefix() + QStringLiteral(" record pressed while this window is still finalizing\n"));
        alert(
            QStringLiteral("Zentu is still saving the previous capture"),
            QStringLiteral("The recording has stopped and is being written to disk. Try again in a moment."));
        return;
    }
    for (WindowLiveCapture* other : allWindows()) {
        if (other == this)
            continue;
        QWidget* otherWindow = other->window();
        const QString title = otherWindow && !otherWindow->windowTitle().isEmpty()
                                  ? otherWindow->windowTitle().remove(QStringLiteral("[*]"))
                                  : QStringLiteral("Untitled");
        const State otherState = other->state();
        const bool screen = other->screenRecordingRunningProvider && other->screenRecordingRunningProvider();
        if (!otherState.isCapturing && !otherState.isFinalizing && !screen)
            continue;
        const bool holdsDevice =
            screen || (other->m_capture && other->m_capture->sourceKind() == LiveCapture::SourceKind::device);
        const QString reason = otherState.isCapturing    ? QStringLiteral("still capturing")
                               : otherState.isFinalizing ? QStringLiteral("still saving the previous capture")
                                                         : QStringLiteral("screen recording");
        RecordingWriter::appendDiagnostic(
            liveLogPrefix() +
            QStringLiteral(" new capture blocked by window “%1”: %2 (device=%3)\n")
                .arg(title, reason, holdsDevice ? QStringLiteral("true") : QStringLiteral("false")));
        if (!holdsDevice)
            break;
        if (!otherState.isCapturing && otherState.isFinalizing)
            alert(
                QStringLiteral("Zentu is still saving the previous capture"),
                QStringLiteral("The capture in “%1” has stopped and is being written to disk. Try again in a "
                               "moment.")
                    .arg(title));
        else
            alert(
                QStringLiteral("A recording is already running"),
                QStringLiteral("Another Zentu window (“%1”) is already capturing. Stop that recording before "
                               "starting a new one.")
                    .arg(title));
        return;
    }
    if (m_context.shownVideoURL()) {
        // A window that shows a video never captures into its own project: a new project window
        // does, tagging with the template in use here. It stays open whatever the user then chooses
        // there, cancelling included: it is an ordinary new project that holds that template.
        std::optional<TagWindowViewController::TemplateCarryOver> carried;
        if (TagWindowViewController* tags = TagWindowViewControllerPane::controllerOf(m_context))
            carried = tags->templateCarryOver();
        WindowLiveCapture* other = newProjectWindow ? newProjectWindow() : nullptr;
        if (other) {
            QPointer<WindowLiveCapture> weakOther(other);
            QTimer::singleShot(0, other, [weakOther, carried] {
                if (!weakOther)
                    return;
                if (TagWindowViewController* tags =
                        TagWindowViewControllerPane::controllerOf(weakOther->m_context);
                    tags && carried)
                    tags->adoptTemplateCarryOver(*carried);
                weakOther->menuToggleLiveCapture();
            });
        }
        return;
    }
    std::optional<LiveSourceChoice> choice;
    if (chooseSource) {
        choice = chooseSource(window());
    } else {
        const std::unique_ptr<LiveSourcePanel> panel = makeSourcePanel();
        choice = panel->runModal();
    }
    if (choice)
        startWithChoice(*choice);
}

std::unique_ptr<LiveSourcePanel> WindowLiveCapture::makeSourcePanel() {
    auto panel =
        std::make_unique<LiveSourcePanel>(LiveCaptureSession::availableVideoDevices(),
                                          Platform::Media::AudioDeviceEnumerator::inputDevices(), window());
    panel->rtspCheck = &RtspStreamCheck::check;
    return panel;
}

void WindowLiveCapture::startWithChoice(const LiveSourceChoice& choice) {
    const bool stream = choice.kind == LiveSourceChoice::Kind::stream;
    const std::optional<CaptureDestination> destination =
        ensureProjectDestinationForCapture(stream ? QStringLiteral("stream") : QStringLiteral("capture"),
                                           stream ? std::nullopt : std::optional(choice.quality));
    if (!destination)
        return;
    if (stream)
        startStreamCapture(choice, *destination);
    else
        startDeviceCapture(choice, *destination);
}

std::optional<CaptureDestination>
WindowLiveCapture::ensureProjectDestinationForCapture(const QString& kind,
                                                      std::optional<LiveCaptureQuality> quality) {
    ProjectDocument* document = m_context.currentDocument();
    if (!document)
        return std::nullopt;
    if (const std::optional<QString>& saved = document->fileURL();
        saved && QFileInfo::exists(*saved) && !inTrash(*saved)) {
        const QFileInfo info(*saved);
        return CaptureDestination{info.absolutePath(), info.completeBaseName()};
    }
    const std::shared_ptr<FootageDialogs>& dialogs = m_context.footageDialogs();
    if (!dialogs)
        return std::nullopt;
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    FootageDialogs::SavePanel panel;
    panel.title = QStringLiteral("Save Project");
    panel.message =
        QStringLiteral("Name this game's project. The recording is saved next to the project file.");
    panel.prompt = QStringLiteral("Save and Record");
    panel.nameFieldLabel = QStringLiteral("Project Name:");
    panel.proposedName = DefaultFileName::make(kind, QDateTime::currentDateTime());
    panel.fileType = ProjectDocument::fileExtension();
    const std::optional<QString> remembered = defaults.string(QStringLiteral("zentu.live.saveDirectory"));
    if (remembered && QFileInfo::exists(*remembered)) {
        panel.directory = *remembered;
    } else {
        panel.directory = QDir(Platform::StandardPaths::movies()).filePath(QStringLiteral("Zentu"));
        QDir().mkpath(panel.directory);
    }
    std::optional<QString> chosen = dialogs->chooseSaveLocationModal(window(), panel);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    const QString suffix = u'.' + ProjectDocument::fileExtension();
    if (!chosen->endsWith(suffix, Qt::CaseInsensitive))
        *chosen += suffix;
    const QFileInfo info(*chosen);
    defaults.set(QStringLiteral("zentu.live.saveDirectory"), info.absolutePath());
    // A capture that will be refused for lack of room writes nothing first, not even the project.
    if (coordinator().refuseForLowDisk(info.absolutePath(), quality))
        return std::nullopt;
    QPointer<WindowLiveCapture> weakSelf(this);
    document->save(
        *chosen, ProjectDocument::typeName(), Platform::SaveOperation::saveAs,
        [weakSelf](const std::optional<Platform::DocumentError>& error) {
            if (!error)
                return;
            Platform::Log::info(liveLogPrefix(),
                                QStringLiteral("pre-capture project save failed: ") + error->description());
            // The capture goes on into the chosen folder; the user learns the project is unsaved.
            if (weakSelf)
                weakSelf->alert(QStringLiteral("The project could not be saved"),
                                QStringLiteral("The capture goes on and is kept in the chosen folder. "
                                               "Save the project again once it ends.\n\n(") +
                                    error->description() + QStringLiteral(")"));
        });
    return CaptureDestination{info.absolutePath(), info.completeBaseName()};
}

void WindowLiveCapture::startDeviceCapture(const LiveSourceChoice& choice,
                                           const CaptureDestination& destination) {
    m_session->setPlaceholder(int(VideoPlayerEmptyStateView::Purpose::liveStartup));
    QPointer<WindowLiveCapture> weakSelf(this);
    coordinator().start(choice.videoID, choice.audioUID, choice.quality, destination,
                        [weakSelf](bool started) {
                            if (weakSelf)
                                weakSelf->startCompleted(started);
                        });
}

void WindowLiveCapture::startStreamCapture(const LiveSourceChoice& choice,
                                           const CaptureDestination& destination) {
    m_session->setPlaceholder(int(VideoPlayerEmptyStateView::Purpose::streamStartup));
    QPointer<WindowLiveCapture> weakSelf(this);
    coordinator().startStream(choice.url, choice.credentials, destination, [weakSelf](bool started) {
        if (weakSelf)
            weakSelf->startCompleted(started);
    });
}

void WindowLiveCapture::startCompleted(bool started) {
    if (started)
        m_session->waitForFirstFragmentThenBeginLiveSession(0);
    else
        m_session->setPlaceholder(int(VideoPlayerEmptyStateView::Purpose::idle));
}

void WindowLiveCapture::menuPauseLiveCapture() {
    if (m_capture && m_capture->isCapturing() && !m_capture->isFinalizing())
        m_capture->togglePause();
}

void WindowLiveCapture::menuGoToLive() {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!player || !player->isLiveMode())
        return;
    player->repinToLiveEdge(true);
    m_session->bringPictureToLiveEdge(WindowLiveSession::LiveEdgeRequest::goToLive);
}

void WindowLiveCapture::windowWillClose() {
    if (m_capture)
        m_capture->stop();
}
