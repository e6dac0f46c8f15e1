#include "App/MainWindow.h"

#include "App/EditRouting/WindowEditRouting.h"
#include "App/Footage/ProjectFootageCommands.h"
#include "App/Footage/VideoLoading.h"
#include "App/Footage/VideoOpening.h"
#include "App/FootageDialogs.h"
#include "App/Hover/WindowHover.h"
#include "App/LiveCapture/WindowLiveCapture.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "App/ProjectWindowConstruction.h"
#include "App/RecentProjects.h"
#include "App/Recording/WindowRecording.h"
#include "App/Stacks/WindowSendToStack.h"
#include "App/TagWindowMenuCommands.h"
#include "Document/ProjectDocument.h"
#include "Document/SaveErrorText.h"
#include "Platform/Log.h"
#include "Platform/StandardPaths.h"
#include "Player/ui/VideoPlayerView.h"
#include "Recording/LiveCaptureCoordinator.h"
#include "Shared/ExportDestination.h"
#include "TagWindows/ui/TagWindowViewController.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

// "menuSelectTool:3" → action "menuSelectTool", tag 3; a name without a tag has tag 0.
MenuItemRequest requestFor(const QString& command) {
    const qsizetype colon = command.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        return {command};
    }
    return {command.left(colon), command.mid(colon + 1).toInt()};
}

MainWindow* projectWindow(QWidget* window) {
    return qobject_cast<MainWindow*>(window);
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_ownedDocument(std::make_unique<ProjectDocument>())
    , m_document(m_ownedDocument.get())
    , m_controller(std::make_unique<MainWindowController>()) {
    build();
}

MainWindow::MainWindow(ProjectDocument& document, QWidget* parent)
    : QMainWindow(parent)
    , m_document(&document)
    , m_controller(std::make_unique<MainWindowController>()) {
    build();
}

void MainWindow::build() {
    // The title is the document's name, with the edited mark while it has unsaved changes.
    setWindowTitle(m_document->displayName() + QStringLiteral("[*]"));
    setWindowModified(m_document->isDocumentEdited());
    QPointer<MainWindow> weakSelf(this);
    m_document->onEditedChanged = [weakSelf](bool edited) {
        if (weakSelf) {
            weakSelf->setWindowModified(edited);
        }
    };
    // After every save: the title follows the package's name, and a new place joins the recent
    // projects.
    m_document->onWindowTitleChanged = [weakSelf](const QString& title) {
        if (!weakSelf) {
            return;
        }
        weakSelf->setWindowTitle(title + QStringLiteral("[*]"));
        const std::optional<QString>& location = weakSelf->m_document->fileURL();
        if (location && location != weakSelf->m_notedLocation) {
            weakSelf->m_notedLocation = location;
            RecentProjects::note(*location);
        }
    };
    // A package already on disk (opened, or written by the command that made this project) is a
    // recent project now; one that only has its place chosen joins when its first save is written.
    if (const std::optional<QString>& location = m_document->fileURL();
        location && QFileInfo::exists(*location)) {
        m_notedLocation = location;
        RecentProjects::note(*location);
    }
    installSaveHooks();
    // Transparent until laid out and drawn once (see showEvent()).
    setWindowOpacity(0.0);
    setMinimumSize(800, 600);
    // The content fills the main screen's visible frame; 1280 x 720 only without a screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->availableGeometry());
    } else {
        resize(1280, 720);
    }

    // The document gives the window its models before the view is built.
    ProjectWindowConstruction::prepareModels(*m_document, *m_controller);
    m_controller->documentProvider = [this] { return m_document; };
    m_controller->loadView();
    setCentralWidget(m_controller->view());
    ProjectWindowConstruction::loadProjectVideo(*m_document, *m_controller);

    m_controller->onOpenVideoRequested = [this] { openVideo(); };
    m_controller->videoOpening().newProjectWindowProvider = []() -> VideoOpening* {
        MainWindowController* controller = newProjectWindow ? newProjectWindow() : nullptr;
        return controller ? &controller->videoOpening() : nullptr;
    };
    ProjectFootageCommands& projectFootage = m_controller->projectFootage();
    projectFootage.openNewProjectDocument =
        [](std::unique_ptr<ProjectDocument> document) -> ProjectDocument* {
        return addProjectDocument ? addProjectDocument(std::move(document)) : nullptr;
    };
    projectFootage.openProjectPackage = [](const QString& packagePath) -> std::optional<QString> {
        if (!openProjectPackage)
            return QStringLiteral("Projects cannot be opened here.");
        return openProjectPackage(packagePath);
    };
    if (openProjectWindows) {
        m_controller->sendToStack().sendToStackWindowsProvider = [] {
            std::vector<WindowSendToStack::SendToStackWindow> windows;
            for (QWidget* shown : openProjectWindows()) {
                if (MainWindow* project = projectWindow(shown))
                    windows.push_back({&project->document(), &project->controller(),
                                       project->windowTitle().remove(QStringLiteral("[*]"))});
            }
            return windows;
        };
    }
    // The window's models follow videos that a save moved into the package.
    QPointer<MainWindowController> controller(m_controller.get());
    m_document->onEmbeddedVideoURLChanged = [controller](const QUrl& url) {
        if (controller) {
            controller->footage().updateEmbeddedVideoURL(url);
        }
    };
    m_document->onEmbeddedSourcesRemapped = [controller, document = m_document](const auto& remaps,
                                                                                const SourceGroup& group) {
        if (controller) {
            controller->footage().applyEmbeddedSourceRemapsLive(remaps, group);
            // The player opens the files of several videos as it reaches them, and a moved video is
            // gone from its old place: it is loaded again from the package at once, where it stood.
            // Videos still held for that move were never opened: their release loads them.
            if (!document->areVideosHeldForMove()) {
                controller->footage().rebuildContinuousComposition();
            }
        }
    };
    MainWindowCommandTable& commands = m_controller->commands();
    m_router.validate = [&commands](const QString& command) {
        return commands.validate(requestFor(command)).enabled;
    };
    MainWindowController& windowController = *m_controller;
    m_router.perform = [&commands, &windowController](const QString& command) {
        if (!TagWindowMenuCommands::perform(windowController, command)) {
            commands.perform(requestFor(command));
        }
    };
}

void MainWindow::installSaveHooks() {
    QPointer<MainWindow> weakSelf(this);
    // Save and Save As ask here for the project's name and folder; the project is a ".zentu"
    // package folder.
    m_document->saveLocationProvider = [weakSelf](const QString& suggestedName) -> std::optional<QString> {
        if (!weakSelf || !weakSelf->m_controller->footageDialogs()) {
            return std::nullopt;
        }
        const std::optional<QString>& location = weakSelf->m_document->fileURL();
        FootageDialogs::SavePanel panel;
        panel.title = QStringLiteral("Save Project");
        panel.message = QStringLiteral("Name your project and choose where to save it.");
        panel.prompt = QStringLiteral("Save");
        panel.nameFieldLabel = QStringLiteral("Project Name:");
        panel.proposedName = suggestedName;
        panel.fileType = ProjectDocument::fileExtension();
        // Beside the project, else in the Documents folder (the home folder when there is none).
        const QString documents = Platform::StandardPaths::documents();
        panel.directory = location                       ? QFileInfo(*location).absolutePath()
                          : QFileInfo(documents).isDir() ? documents
                                                         : Platform::StandardPaths::home();
        const std::optional<QString> chosen =
            weakSelf->m_controller->footageDialogs()->chooseSaveLocationModal(weakSelf, panel);
        if (!chosen || chosen->isEmpty()) {
            return std::nullopt;
        }
        const QString suffix = u'.' + ProjectDocument::fileExtension();
        return chosen->endsWith(suffix, Qt::CaseInsensitive) ? *chosen : *chosen + suffix;
    };
    // A failed save or autosave: a sheet on this window; the window and its edits stay. A save that
    // found no room while a capture fills the same disk is told with the capture's stop instead.
    m_document->onPresentError = [weakSelf](const Platform::DocumentError& error) {
        if (weakSelf && weakSelf->m_controller->liveCapture().holdsSaveFailure(error)) {
            Platform::Log::warning(QStringLiteral("Save"), error.description());
            return;
        }
        if (weakSelf) {
            weakSelf->presentSaveError(error);
        }
    };
    m_controller->liveCapture().presentSaveFailure = [weakSelf](const Platform::DocumentError& error) {
        if (weakSelf) {
            weakSelf->presentSaveError(error);
        }
    };
}

void MainWindow::presentSaveError(const Platform::DocumentError& error) {
    if (!m_controller->footageDialogs()) {
        return;
    }
    // The mechanism goes to the log; the alert says what happened and what to do.
    Platform::Log::warning(QStringLiteral("Save"), error.description());
    const SaveErrorText text = saveErrorText(error);
    m_controller->footageDialogs()->showSheetAlert(
        this, QStringLiteral("The project “%1” couldn't be saved.").arg(m_document->displayName()),
        text.reason + QStringLiteral("\n\n") + text.advice);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (windowOpacity() < 1.0 && !m_becomingOpaque) {
        // On the next turn the window exists on screen: lay it out and draw it once, then let it
        // be seen, so no half-built frame ever shows.
        m_becomingOpaque = true;
        QTimer::singleShot(0, this, [this] {
            if (layout() != nullptr) {
                layout()->activate();
            }
            repaint();
            setWindowOpacity(1.0);
        });
    }
}

void MainWindow::fillValidationFacts(MenuValidationContext& context) const {
    using Pane = MenuValidationContext::Pane;
    using Quadrant = WindowHover::Quadrant;
    const MainWindowController& window = *m_controller;
    context.hasCurrentVideo = window.shownVideoURL().has_value();
    context.hasStackManager = window.stackManager != nullptr;
    TagWindowMenuCommands::fillFacts(window, context);
    if (const std::optional<Quadrant> hovered = window.hover().hoveredQuadrant()) {
        switch (*hovered) {
        case Quadrant::video:
            context.hoveredPane = Pane::video;
            break;
        case Quadrant::track:
            context.hoveredPane = Pane::track;
            break;
        case Quadrant::stack:
            context.hoveredPane = Pane::stack;
            break;
        case Quadrant::tagWindow:
            context.hoveredPane = Pane::tagWindow;
            break;
        }
    }
}

std::function<MainWindowController*()> MainWindow::newProjectWindow;
std::function<ProjectDocument*(std::unique_ptr<ProjectDocument> document)> MainWindow::addProjectDocument;
std::function<std::optional<QString>(const QString& packagePath)> MainWindow::openProjectPackage;
std::function<std::vector<QWidget*>()> MainWindow::openProjectWindows;

void MainWindow::installWindowHooks(AppDelegate& delegate) {
    installWindowHooks(delegate.windowHooks);
    QPointer<AppDelegate> shell(&delegate);
    newProjectWindow = [shell]() -> MainWindowController* {
        ProjectDocument* document = shell ? shell->newEmptyProject() : nullptr;
        MainWindow* window = document ? projectWindow(shell->window(document)) : nullptr;
        return window ? &window->controller() : nullptr;
    };
    addProjectDocument = [shell](std::unique_ptr<ProjectDocument> document) -> ProjectDocument* {
        return shell ? shell->addProject(std::move(document)) : nullptr;
    };
    openProjectWindows = [shell] {
        std::vector<QWidget*> windows;
        for (ProjectDocument* document : shell ? shell->documents() : std::vector<ProjectDocument*>())
            windows.push_back(shell->window(document));
        return windows;
    };
    // Every export of every window keeps out of all the open projects and off their videos.
    ExportDestination::setOpenProjectsProvider([shell] {
        ExportDestination::OpenProjects open;
        for (const ProjectDocument* document : shell ? shell->documents() : std::vector<ProjectDocument*>()) {
            if (document->fileURL())
                open.packages << *document->fileURL();
            if (document->videoURL && document->videoURL->isLocalFile())
                open.sourceVideos << document->videoURL->toLocalFile();
            for (const SourceGroup::Entry& entry : document->sourceGroup.entries) {
                const std::optional<QUrl> url = document->resolvedURL(entry.sourceKey);
                if (url && url->isLocalFile())
                    open.sourceVideos << url->toLocalFile();
            }
        }
        return open;
    });
    openProjectPackage = [shell](const QString& packagePath) -> std::optional<QString> {
        if (!shell)
            return QStringLiteral("The program is quitting.");
        // The shell tells the user itself when the package cannot be read; no second alert.
        shell->openProjectURL(packagePath);
        return std::nullopt;
    };
}

void MainWindow::installWindowHooks(AppDelegate::WindowHooks& hooks) {
    hooks.makeWindow = [](ProjectDocument& document) -> QWidget* { return new MainWindow(document); };
    hooks.commandRouter = [](QWidget* window) -> MenuCommandRouter* {
        MainWindow* project = projectWindow(window);
        return project ? &project->commandRouter() : nullptr;
    };
    hooks.validateItem = [](QWidget* window, const MainMenuItem& item, MenuEntryState built) {
        MainWindow* project = projectWindow(window);
        if (project == nullptr) {
            built.enabled = false;
            return built;
        }
        const MenuCommandState state =
            project->controller().commands().validate({item.action, std::max(item.tag, 0)});
        built.enabled = state.enabled;
        if (state.title) {
            built.title = *state.title;
        }
        if (state.checked) {
            built.checked = state.checked;
        }
        built.disabledReason = state.enabled ? QString() : state.disabledReason;
        return built;
    };
    hooks.validationFacts = [](QWidget* window, MenuValidationContext& context) {
        if (MainWindow* project = projectWindow(window)) {
            project->fillValidationFacts(context);
        }
    };
    hooks.newProjectFromVideos = [](QWidget* window) {
        if (MainWindow* project = projectWindow(window)) {
            project->controller().projectFootage().newProjectFromVideos();
        }
    };
    hooks.openVideo = [](QWidget* window) {
        if (MainWindow* project = projectWindow(window)) {
            project->openVideo();
        }
    };
    hooks.importFile = [](QWidget* window, FileOpenRouting::Route route, const QString& path) {
        MainWindow* project = projectWindow(window);
        if (project == nullptr || !project->controller().videoOpening().processDropImports) {
            return;
        }
        VideoOpening::PendingImports imports;
        const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        switch (route) {
        case FileOpenRouting::Route::TrackFile:
            imports.tracks << url;
            break;
        case FileOpenRouting::Route::StackFile:
            imports.stacks << url;
            break;
        case FileOpenRouting::Route::TagData:
            imports.tagData << url;
            break;
        default:
            return;
        }
        project->controller().videoOpening().processDropImports(imports);
    };
    hooks.openVideoFile = [](QWidget* window, const QString& path) {
        if (MainWindow* project = projectWindow(window)) {
            project->openVideo(path);
        }
    };
    hooks.performEdit = [](QWidget* window, const QString& action) {
        MainWindow* project = projectWindow(window);
        return project != nullptr && project->controller().editRouting().perform(action);
    };
    installTemplateHooks(hooks);
    installCaptureHooks(hooks);
}

void MainWindow::installTemplateHooks(AppDelegate::WindowHooks& hooks) {
    auto tagWindow = [](QWidget* window) -> TagWindowViewController* {
        MainWindow* project = projectWindow(window);
        return project ? TagWindowMenuCommands::controller(project->controller()) : nullptr;
    };
    hooks.openTemplateFile = [tagWindow](QWidget* window, const QString& path) {
        if (TagWindowViewController* tags = tagWindow(window)) {
            tags->openTemplateFromFile(path);
        }
    };
    hooks.openPresetTemplate = [tagWindow](QWidget* window, const CustomTagWindow& preset) {
        if (TagWindowViewController* tags = tagWindow(window)) {
            tags->adoptPreset(preset);
        }
    };
    hooks.chooseTemplateFile = [tagWindow](QWidget* window) {
        if (TagWindowViewController* tags = tagWindow(window)) {
            tags->openTemplateFromFile();
        }
    };
    hooks.prepareToClose = [tagWindow](QWidget* window) {
        TagWindowViewController* tags = tagWindow(window);
        return tags == nullptr || tags->prepareToCloseWindow();
    };
}

void MainWindow::installCaptureHooks(AppDelegate::WindowHooks& hooks) {
    auto coordinator = [](QWidget* window) -> LiveCaptureCoordinator* {
        MainWindow* project = projectWindow(window);
        return project ? project->controller().liveCaptureCoordinator.get() : nullptr;
    };
    auto recording = [](QWidget* window) -> WindowRecording* {
        MainWindow* project = projectWindow(window);
        return project ? &project->controller().recording() : nullptr;
    };
    // The shell's question before closing or quitting speaks of a live game saved into the project,
    // so only the live capture counts as capturing. A screen recording stops when its window closes
    // and the program waits for its file before it ends (runApplication).
    hooks.isCapturing = [coordinator](QWidget* window) {
        const LiveCaptureCoordinator* capture = coordinator(window);
        return capture != nullptr && capture->isCapturing();
    };
    hooks.isFinalizing = [coordinator, recording](QWidget* window) {
        const LiveCaptureCoordinator* capture = coordinator(window);
        const WindowRecording* screen = recording(window);
        return (capture != nullptr && capture->isFinalizing()) ||
               (screen != nullptr && screen->isFinalizing());
    };
    hooks.stopCapture = [coordinator, recording](QWidget* window) {
        if (LiveCaptureCoordinator* capture = coordinator(window)) {
            capture->stop();
        }
        if (WindowRecording* screen = recording(window)) {
            screen->stop();
        }
    };
    // The Recording menu's Camera and Microphone submenus list the devices as they open.
    hooks.fillMenu = [recording](QWidget* window, const QString& content, QMenu* menu) {
        if (WindowRecording* screen = recording(window)) {
            screen->fillDeviceMenu(content, menu);
        }
    };
}

MainWindow::~MainWindow() {
    // The view belongs to this window; the controller goes first so none of its callbacks outlive it.
    m_controller.reset();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A closed window keeps no application filters, even while the object lives on.
    m_controller->viewWillClose();
    QMainWindow::closeEvent(event);
}

VideoPlayerView* MainWindow::playerView() const {
    return m_controller->videoPlayerView();
}

CombinedControlBar* MainWindow::controlBar() const {
    return m_controller->controlPanel();
}

void MainWindow::openVideo(const QString& path) {
    m_controller->videoOpening().handleOpenedVideoURLs(
        {QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())});
}

void MainWindow::openVideo() {
    m_controller->videoOpening().openVideo();
}
