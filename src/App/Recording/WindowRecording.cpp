/*
 * Joins a project window to its screen recording through one WindowRecordingCommands object that
 * is built on demand. The menu closures and the device submenus reach it through commands(), which
 * creates it if needed. The queries and stop requests test m_commands directly, so asking whether
 * a recording runs does not create anything. Closing the window stops the recording first and then
 * drops the object.
 */
#include "App/Recording/WindowRecording.h"

#include "App/MainWindowCommandTable.h"
#include "App/MainWindowContext.h"
#include "Controls/ui/InterchangeDialogPresenter.h"
#include "Recording/ui/WindowRecordingCommands.h"

#include <QMetaType>
#include <QPointer>
#include <QWidget>

namespace {

// The Recording menu's commands this feature performs.
// The Recording menu's rows without an argument, and what each performs.
struct RecordingCommand {
    // Read with fromLatin1 at registration, so the names have to stay within Latin-1.
    const char* action;
    void (WindowRecordingCommands::*perform)();
};
const RecordingCommand kCommands[] = {
    {"menuToggleRecording", &WindowRecordingCommands::menuToggleRecording},
    {"menuPauseRecording", &WindowRecordingCommands::menuPauseRecording},
    {"menuDiscardRecording", &WindowRecordingCommands::menuDiscardRecording},
    {"menuToggleCamera", &WindowRecordingCommands::menuToggleCamera},
    {"menuShowRecordingsFolder", &WindowRecordingCommands::menuShowRecordingsFolder},
    {"menuRevealLastRecording", &WindowRecordingCommands::menuRevealLastRecording},
    {"menuOpenLastRecording", &WindowRecordingCommands::menuOpenLastRecording},
};

// A device entry's id; none for "System Default" (an entry without one).
std::optional<QString> deviceID(const MenuItemRequest& item) {
    // The exact type is checked because QVariant converts freely: an entry holding the number 5
    // would otherwise come out as the id "5" instead of no id.
    if (!item.representedObject.isValid() || item.representedObject.typeId() != QMetaType::QString)
        return std::nullopt;
    return item.representedObject.toString();
}

} // namespace

// The context is kept by reference and read again later, so it must outlive this object.
WindowRecording::WindowRecording(MainWindowContext& context)
    : m_context(context) {}

// The commands go first: a recording still running is stopped and its file kept.
WindowRecording::~WindowRecording() = default;

WindowRecordingCommands& WindowRecording::commands() {
    if (m_commands)
        return *m_commands;
    // A missing view is tolerated: the window stays null, and that null goes to both the context
    // and the default dialogs.
    QWidget* view = m_context.view();
    QWidget* window = view ? view->window() : nullptr;
    // The context built below is moved into an object held by shared_ptr, so its closures must not
    // rely on this object still being alive.
    QPointer<WindowRecording> weakSelf(this);
    WindowRecordingCommands::Context context;
    context.window = window;
    // Read once, while the commands are built. Setting `dialogs` afterwards does not reach
    // commands that already exist.
    context.dialogs = dialogs ? dialogs : std::make_shared<InterchangeDialogPresenter>(window);
    // The window's content below its menu bar is recorded and hosts the camera picture.
    context.contentProvider = [weakSelf]() -> QWidget* {
        // Looked up again at each call, whereas the window above is fixed when the commands are
        // built.
        return weakSelf ? weakSelf->m_context.view() : nullptr;
    };
    context.presentationActiveProvider = [weakSelf] {
        // The hook is read when asked, so the window may install or replace it after the commands
        // were built. Unset, the answer is false; the other hooks below follow the same pattern.
        return weakSelf && weakSelf->presentationActiveProvider && weakSelf->presentationActiveProvider();
    };
    context.exitPresentationMode = [weakSelf] {
        if (weakSelf && weakSelf->exitPresentationMode)
            weakSelf->exitPresentationMode();
    };
    context.enterWindowedPresentationForRecording = [weakSelf] {
        if (weakSelf && weakSelf->enterWindowedPresentationForRecording)
            weakSelf->enterWindowedPresentationForRecording();
    };
    context.canPresentProvider = [weakSelf] {
        return weakSelf && weakSelf->canPresentProvider && weakSelf->canPresentProvider();
    };
    context.liveCaptureRunningProvider = [weakSelf] {
        return weakSelf && weakSelf->liveCaptureRunningProvider && weakSelf->liveCaptureRunningProvider();
    };
    m_commands = std::make_shared<WindowRecordingCommands>(std::move(context));
    return *m_commands;
}

void WindowRecording::registerCommands(MainWindowCommandTable& commands) {
    QPointer<WindowRecording> weakSelf(this);
    commands.recordingStateProvider = [weakSelf](const QString& action) -> std::optional<MenuCommandState> {
        // Without this object, or for an action the recording does not know, no state is returned.
        // Asking for a state is enough to build the commands.
        if (!weakSelf)
            return std::nullopt;
        const std::optional<WindowRecordingCommands::MenuState> state =
            weakSelf->commands().menuState(action);
        if (!state)
            return std::nullopt;
        MenuCommandState result;
        result.enabled = state->enabled;
        // An empty title means no rewrite: result.title keeps its default.
        if (!state->title.isEmpty())
            result.title = state->title;
        // Only "Include Camera" carries a check mark; the others must not become checkable.
        if (action == QLatin1String("menuToggleCamera"))
            result.checked = state->checked;
        return result;
    };
    for (const RecordingCommand& command : kCommands) {
        // The member pointer is copied into the closure, because the closure outlives the loop
        // variable.
        commands.setPerform(QString::fromLatin1(command.action),
                            [weakSelf, perform = command.perform](const MenuItemRequest&) {
                                if (weakSelf)
                                    (weakSelf->commands().*perform)();
                            });
    }
    // The two device rows stay out of kCommands because they pass on an argument, the id taken
    // from the menu entry.
    commands.setPerform(QStringLiteral("menuSelectCamera"), [weakSelf](const MenuItemRequest& item) {
        if (weakSelf)
            weakSelf->commands().menuSelectCamera(deviceID(item));
    });
    commands.setPerform(QStringLiteral("menuSelectMicrophone"), [weakSelf](const MenuItemRequest& item) {
        if (weakSelf)
            weakSelf->commands().menuSelectMicrophone(deviceID(item));
    });
}

void WindowRecording::windowDidAppear() {
    commands().becomeDeviceDelegate();
}

void WindowRecording::windowWillClose() {
    // Has to come before the reset, since stop() reaches the recording through m_commands.
    stop();
    // Nothing of the recording outlives the window's close: a start still waiting for the
    // presentation to settle never runs, and the window's choices stop reaching it.
    m_commands.reset();
}

void WindowRecording::fillDeviceMenu(const QString& content, QMenu* menu) {
    commands().fillDeviceMenu(content, menu);
}

bool WindowRecording::isRecordingCountingDown() const {
    // No commands object means nothing was started, so the answer is false without building one.
    return m_commands && m_commands->isRecordingCountingDown();
}

void WindowRecording::cancelPendingRecordingStart() {
    if (m_commands)
        m_commands->cancelPendingRecordingStart();
}

void WindowRecording::stopRecordingIfActive() {
    if (m_commands)
        m_commands->stopRecordingIfActive();
}

bool WindowRecording::isRecording() const {
    return m_commands && m_commands->isRecording();
}

bool WindowRecording::isFinalizing() const {
    return m_commands && m_commands->isFinalizing();
}

void WindowRecording::stop() {
    if (!m_commands)
        return;
    // Both calls are made without asking which phase the recording is in, so the caller need not
    // know whether it is still starting or already running.
    m_commands->cancelPendingRecordingStart();
    m_commands->stopRecordingIfActive();
}
