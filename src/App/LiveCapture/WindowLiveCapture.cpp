#include "App/LiveCapture/WindowLiveCapture.h"

#include "App/FootageDialogs.h"
#include "App/LiveCapture/InterruptedCaptures.h"
#include "App/LiveCapture/RtspStreamCheck.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/MultiRowTrackControllerPane.h"
#include "App/TagWindowViewControllerPane.h"
#include "Document/ProjectDocument.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/Log.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/MicCapture.h"
#include "Platform/StandardPaths.h"
#include "Platform/UserDefaults.h"
#include "Player/ui/VideoPlayerEmptyStateView.h"
#include "Player/ui/VideoPlayerView.h"
#include "Recording/LiveCapture.h"
#include "Recording/LiveHLSWriter.h"
#include "Recording/RecordingWriter.h"
#include "Recording/ui/LiveSourcePanel.h"
#include "Recording/ui/RecordingStatusItem.h"
#include "TagWindows/TagModeEngine.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/TagModeView.h"
#include "TagWindows/ui/TagWindowViewController.h"
#include "Tagging/TagManager.h"
#include "Track/ui/MultiRowTrackController.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Utilities/DefaultFileName.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

using Platform::MediaTime;

namespace {
const QString kLive = QStringLiteral("[Zentu.Live]");
constexpr int kMaxFragmentProbes = 121;
constexpr double kLiveEdgeGapPoints = 44.0;
constexpr double kColumnDividerWidth = 120.0;

// Every window's live capture, for the check that one camera is captured at a time.
std::vector<WindowLiveCapture*>& allWindows() {
    static std::vector<WindowLiveCapture*> windows;
    return windows;
}

MediaTime at600(double seconds) {
    return MediaTime::fromSeconds(seconds, 600);
}

bool inTrash(const QString& path) {
    const QString trash =
        QDir(Platform::StandardPaths::home()).filePath(QStringLiteral(".local/share/Trash"));
    return QFileInfo(path).absoluteFilePath().startsWith(trash + QLatin1Char('/'));
}

MultiRowTrackController* timelineOf(MainWindowContext& context) {
    auto* pane = dynamic_cast<MultiRowTrackControllerPane*>(context.timelinePane());
    return pane ? &pane->controller() : nullptr;
}

TagWindowViewController* tagWindowOf(MainWindowContext& context) {
    auto* pane = dynamic_cast<TagWindowViewControllerPane*>(context.tagWindowPane());
    return pane ? pane->controller() : nullptr;
}
} // namespace

WindowLiveCapture::WindowLiveCapture(MainWindowContext& context)
    : m_context(context) {
    allWindows().push_back(this);
}

WindowLiveCapture::~WindowLiveCapture() {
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

void WindowLiveCapture::alert(const QString& title, const QString& text) {
    if (showAlert) {
        showAlert(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, window());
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
    if (!made.empty())
        box.setDefaultButton(made.front());
    box.exec();
    const auto chosen = std::find(made.begin(), made.end(), box.clickedButton());
    return chosen == made.end() ? int(buttons.size()) - 1 : int(chosen - made.begin());
}

// --- the coordinator ----------------------------------------------------------------------------------

LiveCapture& WindowLiveCapture::coordinator() {
    if (m_capture)
        return *m_capture;
    m_capture = std::make_shared<LiveCapture>();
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
        if (weakSelf)
            weakSelf->alert(QStringLiteral("Live Capture Error"), message);
    };
    capture.confirmDiscard = [weakSelf] {
        return weakSelf &&
               weakSelf->question(QStringLiteral("Discard this live capture?"),
                                  QStringLiteral("The footage recorded so far will be deleted and "
                                                 "cannot be recovered."),
                                  {QStringLiteral("Discard"), QStringLiteral("Cancel")}) == 0;
    };
    capture.onCaptureEnded = [weakSelf] {
        if (weakSelf)
            weakSelf->tearDownLivePlayback();
    };
    capture.onFinalized = [weakSelf](const QString& path) {
        if (weakSelf)
            weakSelf->handleLiveCaptureFinalized(path);
    };
    capture.onRuntimeFailure = [weakSelf](const QString& description) {
        if (weakSelf)
            weakSelf->presentLiveCaptureRuntimeFailure(description);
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
            kLive + QStringLiteral(" record pressed while this window is still finalizing\n"));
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
            kLive + QStringLiteral(" new capture blocked by window “%1”: %2 (device=%3)\n")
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
        // does, tagging with the template in use here.
        std::optional<TagWindowViewController::TemplateCarryOver> carried;
        if (TagWindowViewController* tags = tagWindowOf(m_context))
            carried = tags->templateCarryOver();
        WindowLiveCapture* other = newProjectWindow ? newProjectWindow() : nullptr;
        if (other) {
            QPointer<WindowLiveCapture> weakOther(other);
            QTimer::singleShot(0, other, [weakOther, carried] {
                if (!weakOther)
                    return;
                if (TagWindowViewController* tags = tagWindowOf(weakOther->m_context); tags && carried)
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
            Platform::Log::info(kLive,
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

void WindowLiveCapture::setPlaceholder(int purpose) {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!player || !player->emptyStateView())
        return;
    player->emptyStateView()->setPurpose(static_cast<VideoPlayerEmptyStateView::Purpose>(purpose));
    if (purpose != int(VideoPlayerEmptyStateView::Purpose::idle))
        player->emptyStateView()->show();
}

void WindowLiveCapture::startDeviceCapture(const LiveSourceChoice& choice,
                                           const CaptureDestination& destination) {
    setPlaceholder(int(VideoPlayerEmptyStateView::Purpose::liveStartup));
    QPointer<WindowLiveCapture> weakSelf(this);
    coordinator().start(choice.videoID, choice.audioUID, choice.quality, destination,
                        [weakSelf](bool started) {
                            if (weakSelf)
                                weakSelf->startCompleted(started);
                        });
}

void WindowLiveCapture::startStreamCapture(const LiveSourceChoice& choice,
                                           const CaptureDestination& destination) {
    setPlaceholder(int(VideoPlayerEmptyStateView::Purpose::streamStartup));
    QPointer<WindowLiveCapture> weakSelf(this);
    coordinator().startStream(choice.url, choice.credentials, destination, [weakSelf](bool started) {
        if (weakSelf)
            weakSelf->startCompleted(started);
    });
}

void WindowLiveCapture::startCompleted(bool started) {
    if (started)
        waitForFirstFragmentThenBeginLiveSession(0);
    else
        setPlaceholder(int(VideoPlayerEmptyStateView::Purpose::idle));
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
    if (m_capture && m_capture->capture()) {
        if (const std::optional<double> closed = m_capture->capture()->snapPictureToLiveEdge())
            Platform::Log::info(
                kLive, QStringLiteral("Go to Live closed %1s of picture drift").arg(*closed, 0, 'f', 0));
    }
}

void WindowLiveCapture::windowWillClose() {
    if (m_capture)
        m_capture->stop();
}

// --- the live session -----------------------------------------------------------------------------------

void WindowLiveCapture::waitForFirstFragmentThenBeginLiveSession(int attempts) {
    if (!m_capture || !m_capture->isCapturing() || !m_capture->activeOutputPath())
        return;
    const QString path = *m_capture->activeOutputPath();
    const int generation = m_capture->generation();
    if (attempts >= kMaxFragmentProbes) {
        Platform::Log::info(
            kLive, QStringLiteral("no readable fragment after %1 probes — aborting session").arg(attempts));
        m_capture->stop();
        alert(QStringLiteral("Live capture stopped"),
              QStringLiteral("The capture file never became readable — the video source is barely delivering "
                             "frames. Whatever arrived has been saved to the project.\n\nCheck the capture "
                             "device's connection and try again."));
        return;
    }
    QPointer<WindowLiveCapture> weakSelf(this);
    Platform::Media::MediaAsset::load(
        Platform::Media::MediaLocation::localFile(path),
        [weakSelf, path, attempts, generation](const std::shared_ptr<Platform::Media::MediaAsset>& asset) {
            if (!weakSelf || !weakSelf->m_capture || !weakSelf->m_capture->isCapturing() ||
                weakSelf->m_capture->generation() != generation)
                return;
            const bool readable = asset && asset->status() == Platform::Media::MediaAsset::Status::Loaded &&
                                  asset->duration().isValid() && asset->duration().seconds() > 0;
            if (readable) {
                weakSelf->beginLiveSession(QUrl::fromLocalFile(path));
                return;
            }
            QTimer::singleShot(500, weakSelf, [weakSelf, attempts] {
                if (weakSelf)
                    weakSelf->waitForFirstFragmentThenBeginLiveSession(attempts + 1);
            });
        },
        3000);
}

void WindowLiveCapture::attachPreview() {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!player || !m_capture || !m_capture->capture())
        return;
    LiveCaptureSource& source = *m_capture->capture();
    source.connectPreviewForDisplay();
    std::weak_ptr<LiveCapture> weakCapture = m_capture;
    player->enterLiveMode(
        source.displayLayer(),
        [weakCapture] {
            const auto capture = weakCapture.lock();
            return capture ? capture->liveEdgeSeconds() : 0.0;
        },
        [weakCapture] {
            const auto capture = weakCapture.lock();
            return capture && capture->capture() ? capture->capture()->previewDelaySeconds() : 0.0;
        },
        [weakCapture] {
            // The source's own status, or that the capture waits for its source and what it lacks.
            const auto capture = weakCapture.lock();
            return capture ? capture->linkStatus() : LinkStatus::quiet();
        });
}

void WindowLiveCapture::beginLiveSession(const QUrl& url) {
    if (!m_capture)
        return;
    QElapsedTimer clock;
    clock.start();
    const double startedAtEdge = m_capture->liveEdgeSeconds();
    if (ProjectDocument* document = m_context.currentDocument())
        document->liveCaptureInProgressURL = url;
    // Until the session ends here, the recording's tags may reach past what is recorded.
    InterruptedCaptures::end(m_interruptedRecord);
    m_interruptedRecord = InterruptedCaptures::begin(url.toLocalFile());
    if (loadVideoFile)
        loadVideoFile(url, true);
    const qint64 t1 = clock.elapsed();
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    const bool skipPreview = defaults.boolean(QStringLiteral("ZentuSkipLivePreviewMount")).value_or(false);
    const bool skipTagMode = defaults.boolean(QStringLiteral("ZentuSkipLiveTagModeSwitch")).value_or(false);
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!skipPreview && m_capture->capture())
        attachPreview();
    if (player) {
        QPointer<WindowLiveCapture> weakSelf(this);
        std::weak_ptr<LiveCapture> weakCapture = m_capture;
        player->onLivePinStateChanged = [weakSelf](bool) {
            if (weakSelf)
                weakSelf->applyLiveAudioRouting();
        };
        player->onLiveHLSFailure = [weakCapture] {
            const auto capture = weakCapture.lock();
            if (capture && capture->liveReviewWriter())
                capture->liveReviewWriter()->dumpDiagnostics();
        };
        player->liveScrubOffsetProvider = [weakCapture]() -> std::optional<double> {
            const auto capture = weakCapture.lock();
            return capture ? capture->reviewToRecordingOffsetSeconds() : std::nullopt;
        };
        player->pictureDriftProvider = [weakCapture] {
            const auto capture = weakCapture.lock();
            return capture && capture->capture() ? capture->capture()->pictureDriftSeconds() : 0.0;
        };
        player->onGoLiveRequested = [weakCapture] {
            const auto capture = weakCapture.lock();
            if (!capture || !capture->capture())
                return;
            if (const std::optional<double> closed = capture->capture()->snapPictureToLiveEdge())
                Platform::Log::info(
                    kLive,
                    QStringLiteral("coach asked for the live edge — closed %1s").arg(*closed, 0, 'f', 0));
        };
        player->livePausedProvider = [weakCapture] {
            const auto capture = weakCapture.lock();
            return capture && capture->isPaused();
        };
        player->onMutedChanged = [weakSelf](bool) {
            if (weakSelf)
                weakSelf->applyLiveAudioRouting();
        };
        applyLiveAudioRouting();
        player->onEndOfFile = [weakSelf] {
            if (!weakSelf)
                return;
            VideoPlayerView* view = weakSelf->m_context.videoPlayerView();
            if (!view)
                return;
            // The wall counts what a fresh snapshot would still miss (the readable trail): review
            // that has played all that can be read goes back to live instead of reopening the file
            // for a sliver.
            if (view->isLiveHLSEngineActive || view->isPinnedToLiveEdge || view->liveDVRHasCaughtTheWall()) {
                view->repinToLiveEdge(false);
                return;
            }
            if (const std::optional<QUrl> current = weakSelf->m_context.shownVideoURL()) {
                // The growing file again at the same moment: review goes on into what came since.
                view->swapSource(*current, at600(view->playerState.currentTime.seconds()), MediaTime::zero(),
                                 true);
                return;
            }
            view->repinToLiveEdge(false);
        };
        player->onRepinnedToLive = [weakSelf] {
            if (!weakSelf)
                return;
            if (MultiRowTrackController* timeline = timelineOf(weakSelf->m_context);
                timeline && timeline->trackView())
                timeline->trackView()->deselectAllForLiveReturn();
        };
    }
    const qint64 t2 = clock.elapsed();
    if (!skipTagMode) {
        if (TagWindowPane* tags = m_context.tagWindowPane(); tags && tags->windowState().selectedTemplate())
            tags->switchToMode(TagWindowMode::tag);
    }
    const qint64 t3 = clock.elapsed();
    if (!skipTagMode && applyPrepopulateIfEnabled)
        applyPrepopulateIfEnabled();
    const qint64 t4 = clock.elapsed();
    delete m_growthTimer;
    delete m_displayTimer;
    m_growthTimer = new QTimer(this);
    m_growthTimer->setObjectName(QStringLiteral("liveGrowth"));
    connect(m_growthTimer, &QTimer::timeout, this, [this] {
        refreshLiveTimelineDuration();
        attachLiveReviewPlaylistIfReady();
    });
    m_growthTimer->start(2000);
    m_displayTimer = new QTimer(this);
    m_displayTimer->setObjectName(QStringLiteral("liveDisplay"));
    connect(m_displayTimer, &QTimer::timeout, this, &WindowLiveCapture::liveDisplayTick);
    m_displayTimer->start(33);
    const qint64 t5 = clock.elapsed();
    QString record =
        kLive + QStringLiteral(" wired phases: startedAtEdge=%1s endedAtEdge=%2s | total=%3ms "
                               "loadVideoFile=%4ms enterLiveMode=%5ms tagMode=%6ms prepopulate=%7ms "
                               "timers=%8ms")
                    .arg(startedAtEdge, 0, 'f', 3)
                    .arg(m_capture->liveEdgeSeconds(), 0, 'f', 3)
                    .arg(t5)
                    .arg(t1)
                    .arg(t2 - t1)
                    .arg(t3 - t2)
                    .arg(t4 - t3)
                    .arg(t5 - t4);
    if (skipTagMode)
        record += QStringLiteral(" [CONTROL: tag-mode switch SKIPPED]");
    if (skipPreview)
        record += QStringLiteral(" [CONTROL: preview mount SKIPPED]");
    RecordingWriter::appendDiagnostic(record + QLatin1Char('\n'));
    Platform::Log::info(kLive, QStringLiteral("live session wired for %1 (%2ms on main)")
                                   .arg(QFileInfo(url.toLocalFile()).fileName())
                                   .arg(t5));
}

void WindowLiveCapture::applyLiveAudioRouting() {
    if (!m_capture)
        return;
    VideoPlayerView* player = m_context.videoPlayerView();
    const bool muted = !player || !player->isPinnedToLiveEdge || player->playerState.isMuted;
    m_capture->liveAudioMuted = muted;
    if (m_capture->capture())
        m_capture->capture()->setLiveAudioMuted(muted);
}

double WindowLiveCapture::liveDisplayDuration(double edgeSeconds, double trackAreaWidth) {
    const double width = std::max(0.0, trackAreaWidth);
    const double factor = width > 3 * kLiveEdgeGapPoints ? width / (width - kLiveEdgeGapPoints) : 1.0;
    return factor * edgeSeconds;
}

void WindowLiveCapture::liveDisplayTick() {
    if (!m_capture || !m_capture->isCapturing() || !m_capture->writer())
        return;
    const double edge = m_capture->liveEdgeSeconds();
    if (!(edge > 0))
        return;
    MultiRowTrackController* timeline = timelineOf(m_context);
    if (!timeline)
        return;
    TimelinePane* pane = m_context.timelinePane();
    const double width =
        pane && pane->containerView() ? pane->containerView()->width() - kColumnDividerWidth : 0.0;
    timeline->updateLiveDuration(at600(liveDisplayDuration(edge, width)));
    VideoPlayerView* player = m_context.videoPlayerView();
    if (player && player->isPinnedToLiveEdge)
        timeline->updateCurrentTime(at600(edge));
}

void WindowLiveCapture::attachLiveReviewPlaylistIfReady() {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!player || !player->isLiveMode() || player->isLiveHLSEngineActive ||
        player->liveHLSFailureCount >= 3 || m_playlistLoading || !m_capture || !m_capture->liveReviewWriter())
        return;
    const std::optional<Platform::Media::MediaLocation> location =
        Platform::Media::MediaLocation::liveReview(m_capture->liveReviewWriter()->playlistUrl());
    if (!location)
        return; // not published yet: four segments first
    m_playlistLoading = true;
    QPointer<WindowLiveCapture> weakSelf(this);
    const int generation = m_capture->generation();
    Platform::Media::MediaAsset::load(*location, [weakSelf, generation](const auto& asset) {
        if (!weakSelf)
            return;
        weakSelf->m_playlistLoading = false;
        VideoPlayerView* view = weakSelf->m_context.videoPlayerView();
        if (!view || !weakSelf->m_capture || weakSelf->m_capture->generation() != generation ||
            asset->status() != Platform::Media::MediaAsset::Status::Loaded)
            return; // tried again at the next tick
        view->attachLiveReviewPlaylist(asset);
        if (view->isLiveHLSEngineActive)
            Platform::Log::info(kLive, QStringLiteral("live review now on the HLS playlist"));
    });
}

void WindowLiveCapture::refreshLiveTimelineDuration() {
    if (!m_capture || !m_capture->isCapturing() || !m_capture->writer())
        return;
    const std::optional<QUrl> current = m_context.shownVideoURL();
    const double edge = m_capture->liveEdgeSeconds();
    if (!current || !(edge > 0))
        return;
    if (MultiRowTrackController* timeline = timelineOf(m_context)) {
        TimelinePane* pane = m_context.timelinePane();
        const double width =
            pane && pane->containerView() ? pane->containerView()->width() - kColumnDividerWidth : 0.0;
        timeline->loadVideo(*current, at600(liveDisplayDuration(edge, width)));
    }
    if (ProjectDocument* document = m_context.currentDocument()) {
        for (auto& entry : document->sourceGroup.entries) {
            if (entry.sourceKey == current->toString()) {
                entry.duration = edge;
                break;
            }
        }
    }
    if (updateTagTimeBoundaries)
        updateTagTimeBoundaries();
}

void WindowLiveCapture::tearDownLivePlayback() {
    setPlaceholder(int(VideoPlayerEmptyStateView::Purpose::idle));
    delete m_growthTimer;
    m_growthTimer = nullptr;
    delete m_displayTimer;
    m_displayTimer = nullptr;
    if (ProjectDocument* document = m_context.currentDocument())
        document->liveCaptureInProgressURL.reset();
    const double edge = m_capture ? m_capture->liveEdgeSeconds() : 0.0;
    VideoPlayerView* player = m_context.videoPlayerView();
    if (player && player->isLiveMode()) {
        if (edge > 0) {
            if (TagWindowViewController* tags = tagWindowOf(m_context); tags && tags->tagModeView())
                tags->tagModeView()->engine().finalizeOpenToggles(at600(edge));
        }
        player->exitLiveMode();
    }
    if (const std::optional<QString> recording = m_capture ? m_capture->activeOutputPath() : std::nullopt;
        recording && edge > 0)
        cutTagsOfRecordingAt(*recording, edge);
    // The session ended here: the next run has nothing to mend.
    InterruptedCaptures::end(std::exchange(m_interruptedRecord, QString()));
    // Rows filled in ahead from the template that no tag of the game used go with the live session.
    if (MultiRowTrackController* timeline = timelineOf(m_context))
        timeline->clearUnusedPrepopulatedRows();
}

int WindowLiveCapture::cutTagsOfRecordingAt(const QString& recordingPath, double edge) {
    // Tags that run past the recorded end are cut back to it. A tag that starts after the edge would
    // invert if only its end moved: it becomes a moment at the edge instead.
    TagManager* store = m_context.tagStore();
    if (!store || !(edge > 0))
        return 0;
    const QString path = QFileInfo(recordingPath).absoluteFilePath();
    const std::vector<VideoTag> tags = store->tags();
    int cut = 0;
    for (const VideoTag& tag : tags) {
        if (!tag.videoURL.isLocalFile() || QFileInfo(tag.videoURL.toLocalFile()).absoluteFilePath() != path)
            continue;
        const double end = tag.timestamp + tag.duration.value_or(0.0);
        if (end <= edge)
            continue;
        if (tag.timestamp >= edge)
            store->updateTagTiming(tag.id, at600(std::max(0.0, edge - 0.5)), at600(edge), std::nullopt,
                                   at600(edge), std::nullopt);
        else
            store->updateTagTiming(tag.id, std::nullopt, at600(edge), std::nullopt, at600(edge),
                                   std::nullopt);
        ++cut;
    }
    return cut;
}

void WindowLiveCapture::shownVideoLengthKnown() {
    const std::optional<QUrl> shown = m_context.shownVideoURL();
    ProjectDocument* document = m_context.currentDocument();
    if (!shown || !shown->isLocalFile() || !document)
        return;
    const QString path = shown->toLocalFile();
    if (m_capture && m_capture->isCapturing() && m_capture->activeOutputPath() &&
        QFileInfo(*m_capture->activeOutputPath()).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
        return; // this window's own growing recording
    const std::optional<QString> record = InterruptedCaptures::leftBehindFor(path);
    if (!record)
        return;
    // The length the movie reads to, as just measured for this source.
    std::optional<double> length;
    if (const auto index = document->sourceGroup.index(SourceGroup::keyOf(*shown)))
        length = document->sourceGroup.entries[*index].duration;
    else if (document->videoURL && QFileInfo(document->videoURL->toLocalFile()).absoluteFilePath() ==
                                       QFileInfo(path).absoluteFilePath())
        length = document->videoDurationSeconds;
    if (!length || !(*length > 0))
        return;
    // The run that recorded it ended without the end of its live session: its cut is made now.
    const int cut = cutTagsOfRecordingAt(path, *length);
    if (cut > 0)
        document->notifyDataChanged();
    InterruptedCaptures::end(*record);
    Platform::Log::info(kLive,
                        QStringLiteral("the capture of %1 was cut off: its movie reads to %2 s, %3 tags cut "
                                       "back to it")
                            .arg(QFileInfo(path).fileName())
                            .arg(*length, 0, 'f', 2)
                            .arg(cut));
}

void WindowLiveCapture::handleLiveCaptureFinalized(const QString& path) {
    // The review of this capture is over: the next capture starts on snapshots with no failure
    // counted, and the substrate on this recording goes.
    if (VideoPlayerView* player = m_context.videoPlayerView()) {
        player->isLiveHLSEngineActive = false;
        player->liveHLSFailureCount = 0;
        player->dropScrubSubstrate();
        player->scrubSubstrateSuspended = false;
    }
    const std::optional<QUrl> current = m_context.shownVideoURL();
    const bool isNew = !current;
    if (isNew || QFileInfo(current->toLocalFile()).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) {
        if (loadVideoFile)
            loadVideoFile(QUrl::fromLocalFile(path), isNew);
        if (ProjectDocument* document = m_context.currentDocument())
            document->notifyDataChanged();
        return;
    }
    Platform::FileManagerReveal().reveal(QUrl::fromLocalFile(path));
}

void WindowLiveCapture::presentLiveCaptureRuntimeFailure(const QString& description) {
    QPointer<WindowLiveCapture> weakSelf(this);
    QTimer::singleShot(0, this, [weakSelf, description] {
        if (weakSelf)
            weakSelf->alert(
                QStringLiteral("Live capture interrupted"),
                QStringLiteral("The video source stopped delivering frames (cable unplugged or device "
                               "powered off). Everything captured so far has been saved.\n\n(") +
                    description + QStringLiteral(")"));
    });
}
