#include "App/MainWindow.h"

#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "App/ProjectWindowConstruction.h"
#include "App/TagWindowMenuCommands.h"
#include "Core/ProjectDocument.h"
#include "Player/ui/VideoPlayerView.h"
#include "Recording/LiveCaptureCoordinator.h"
#include "Shared/ZentuFileKind.h"
#include "TagWindows/ui/TagWindowViewController.h"

#include <QFileDialog>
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
    m_document->onWindowTitleChanged = [weakSelf](const QString& title) {
        if (weakSelf) {
            weakSelf->setWindowTitle(title + QStringLiteral("[*]"));
        }
    };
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
    // Until the import paths exist, the first video of a drop plays here; other files are left alone.
    m_controller->handleDroppedFiles = [this](const QList<QUrl>& urls) {
        for (const QUrl& url : urls) {
            if (ZentuFileKind::kind(url) == ZentuFileKind::Kind::video) {
                m_controller->loadVideoFile(url, true);
                return;
            }
        }
    };
    MainWindowCommandTable& commands = m_controller->commands();
    m_router.validate = [&commands](const QString& command) {
        return commands.validate(requestFor(command)).enabled;
    };
    MainWindowController& controller = *m_controller;
    m_router.perform = [&commands, &controller](const QString& command) {
        if (!TagWindowMenuCommands::perform(controller, command)) {
            commands.perform(requestFor(command));
        }
    };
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
    using Quadrant = MainWindowController::HoveredQuadrant;
    const MainWindowController& window = *m_controller;
    context.hasCurrentVideo = window.currentVideoURL.has_value();
    context.hasStackManager = window.stackManager != nullptr;
    TagWindowMenuCommands::fillFacts(window, context);
    if (window.hoveredQuadrant) {
        switch (*window.hoveredQuadrant) {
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
        return built;
    };
    hooks.validationFacts = [](QWidget* window, MenuValidationContext& context) {
        if (MainWindow* project = projectWindow(window)) {
            project->fillValidationFacts(context);
        }
    };
    hooks.openVideo = [](QWidget* window) {
        if (MainWindow* project = projectWindow(window)) {
            project->openVideo();
        }
    };
    hooks.openVideoFile = [](QWidget* window, const QString& path) {
        if (MainWindow* project = projectWindow(window)) {
            project->openVideo(path);
        }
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
}

void MainWindow::installCaptureHooks(AppDelegate::WindowHooks& hooks) {
    auto coordinator = [](QWidget* window) -> LiveCaptureCoordinator* {
        MainWindow* project = projectWindow(window);
        return project ? project->controller().liveCaptureCoordinator.get() : nullptr;
    };
    hooks.isCapturing = [coordinator](QWidget* window) {
        const LiveCaptureCoordinator* capture = coordinator(window);
        return capture != nullptr && capture->isCapturing();
    };
    hooks.isFinalizing = [coordinator](QWidget* window) {
        const LiveCaptureCoordinator* capture = coordinator(window);
        return capture != nullptr && capture->isFinalizing();
    };
    hooks.stopCapture = [coordinator](QWidget* window) {
        if (LiveCaptureCoordinator* capture = coordinator(window)) {
            capture->stop();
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
    m_controller->loadVideoFile(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), true);
}

void MainWindow::openVideo() {
    QStringList patterns;
    for (const QString& extension : ZentuFileKind::openPanelVideoTypes()) {
        patterns << QStringLiteral("*.") + extension;
    }
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open Video"), QString(),
                                     QStringLiteral("Videos (") + patterns.join(' ') + QStringLiteral(")"));
    if (!path.isEmpty()) {
        openVideo(path);
    }
}
