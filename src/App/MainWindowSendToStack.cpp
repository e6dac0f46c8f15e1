// Send to Stack, the sending window's side: the submenu of destinations in the context menus of
// stack clips and timeline tags, the selection to send, the hand-over to a coordinator with its
// progress on the stack's edit bar, and the alerts at the end. The receiving window merges the sent
// package itself (appendForeignProject). Main thread only.

#include "App/Footage/ProjectFootageCommands.h"
#include "App/MainWindowController.h"
#include "App/StackClips/TimelineToStackTransfer.h"
#include "Controls/ui/ClosureMenuItem.h"
#include "Stack/SendToStack.h"
#include "Stack/StackManager.h"

#include <QMenu>

#include <map>

namespace {

const QString sendToStackMenuTitle = QStringLiteral("Send to Stack");
// The stack names stand indented under their window's heading.
const QString sendToStackItemIndent = QStringLiteral("    ");

} // namespace

ProjectDocument* MainWindowController::sendToStackDocument() const {
    return currentDocument();
}

// Builds the list afresh on each call, from the documents' stored stacks. Targets of one window
// stand next to each other, which sendToStackMenu relies on to give each window a single heading.
// Without a current document the list is empty.
std::vector<SendToStackTarget> MainWindowController::sendToStackTargets() {
    ProjectDocument* own = sendToStackDocument();
    if (!own)
        return {};
    std::vector<SendToStackWindow> windows;
    // Without a provider this window is the sole entry, so just its own other stacks can become
    // destinations.
    if (sendToStackWindowsProvider) {
        windows = sendToStackWindowsProvider();
    } else {
        const QWidget* shown = m_view ? m_view->window() : nullptr;
        windows.push_back({own, this, shown ? shown->windowTitle() : QString()});
    }
    std::vector<SendToStackTarget> targets;
    // Windows that share a name (two untitled projects) are told apart: "Untitled", "Untitled 2".
    std::map<QString, int> headingsSeen;
    for (const SendToStackWindow& window : windows) {
        if (!window.document || !window.controller)
            continue;
        QString heading = window.document->displayName();
        if (heading.isEmpty())
            heading = window.title;
        // The count is looked up under the bare name, before the suffix is added: the first
        // "Untitled" gets 1 and stays bare, the second gets 2 and reads "Untitled 2". A window is
        // counted even when it ends up offering no stack, so "Untitled 2" can appear in the menu
        // without an "Untitled" above it.
        if (const int seen = ++headingsSeen[heading]; seen > 1)
            heading += u' ' + QString::number(seen);
        const QPointer<MainWindowController> receiver = window.controller;
        // The stored stacks come sorted by name; the stack this window works in is no destination.
        for (const auto& [name, bytes] : window.document->stacksData) {
            // Both halves of the test are needed: another window may well have a stack of the same
            // name, and that one remains a destination.
            if (window.document == own && name == own->currentStackName)
                continue;
            SendToStackTarget target;
            target.document = window.document;
            target.controller = window.controller.data();
            // The target is copied into menu items and can outlive the receiving window; the
            // guarded pointer turns a late call into a no-op.
            target.appendForeignProject = [receiver](const ProjectDocument& foreign, ProjectDocument& into,
                                                     const QString& actionName, const QString& stackName) {
                if (receiver)
                    receiver->projectFootage().appendForeignProject(foreign, into, actionName, stackName);
            };
            target.windowTitle = heading;
            target.stackName = name;
            targets.push_back(std::move(target));
        }
    }
    return targets;
}

// Returns null rather than an empty menu when there is no destination. The caller owns the result.
std::unique_ptr<QMenu> MainWindowController::sendToStackMenu(SendToStackOrigin from) {
    const std::vector<SendToStackTarget> targets = sendToStackTargets();
    if (targets.empty())
        return nullptr;
    auto menu = std::make_unique<QMenu>(sendToStackMenuTitle);
    menu->setSeparatorsCollapsible(false);
    QPointer<MainWindowController> weakSelf(this);
    // Points into the targets vector, which must not change while the loop runs.
    const SendToStackTarget* previous = nullptr;
    for (const SendToStackTarget& target : targets) {
        // One heading per window.
        if (!previous || previous->document != target.document) {
            if (previous)
                menu->addSeparator();
            // A disabled action serves as the heading: it shows the window's name and cannot be
            // triggered.
            menu->addAction(target.windowTitle)->setEnabled(false);
        }
        previous = &target;
        // The menu is the item's parent and deletes it; addAction alone would not take ownership.
        // The closure holds its own copy of the target because the vector is gone once this method
        // returns.
        auto* item = new ClosureMenuItem(
            sendToStackItemIndent + target.stackName, Qt::Unchecked,
            [weakSelf, from, target] {
                if (weakSelf)
                    weakSelf->sendSelection(from, target);
            },
            menu.get());
        menu->addAction(item);
    }
    return menu;
}

// An empty result means there is nothing to send, which sendSelection turns into an alert. The
// selection is built under the name of the destination stack.
std::optional<Stack> MainWindowController::buildSendSelection(SendToStackOrigin from, const QString& named) {
    switch (from) {
    case SendToStackOrigin::stackSelection:
        if (!m_stack || !stackManager)
            return std::nullopt;
        return SendToStackSelection::stack(named, stackManager->stack(), m_stack->selectedItemIds());
    case SendToStackOrigin::trackSelection: {
        const TrackStackTransfer::ResolvedSelection resolved =
            m_stackTransfer->resolveCurrentTrackStackTransfer(std::nullopt);
        const std::optional<QUrl> currentVideoURL = shownVideoURL();
        // Tags alone are not enough: the selection is also built from the URL of the video on
        // show.
        if (resolved.tags.empty() || !currentVideoURL)
            return std::nullopt;
        QPointer<MainWindowController> weakSelf(this);
        return SendToStackSelection::stack(named, resolved.tags, resolved.trackRowOrder, *currentVideoURL,
                                           [weakSelf](const VideoTag& tag) -> std::optional<CodableColor> {
                                               if (!weakSelf || !weakSelf->m_stack)
                                                   return std::nullopt;
                                               return weakSelf->m_stack->resolveFrozenTextColor(tag);
                                           });
    }
    }
    // Both origins return above; this covers a value outside the enumeration.
    return std::nullopt;
}

void MainWindowController::sendSelection(SendToStackOrigin from, const SendToStackTarget& to) {
    // A second coordinator would replace the running one, whose completion then never arrives.
    if (sendToStackCoordinator) {
        showStackAlert(QStringLiteral("A Send to Stack is in progress"),
                       QStringLiteral("Wait until the clips being sent have arrived, then send again."));
        return;
    }
    const std::optional<Stack> selection = buildSendSelection(from, to.stackName);
    if (!selection) {
        showStackAlert(QStringLiteral("Nothing to send"),
                       QStringLiteral("Select one or more clips first. A stop frame or title card travels "
                                      "with the clips around it, not on its own."));
        return;
    }
    // The ids are gathered before the hand-over because the completion uses them to select the
    // arrived clips in the destination, whatever has happened to the selection here by then.
    QSet<QUuid> sentIds;
    for (const StackRow& row : selection->rows) {
        for (const StackItem& item : row.items)
            sentIds.insert(item.id);
    }

    // Held here as well: a failure reported before send() returns clears the member.
    const auto coordinator = std::make_shared<SendToStackCoordinator>(*selection, tagManager.get());
    // Must be set before send(): an early completion resets the member, and assigning it
    // afterwards would leave a finished coordinator there that blocks every later send.
    sendToStackCoordinator = coordinator;
    // Shown before send() for the same reason: after an early failure nothing would hide it again.
    if (m_stack)
        m_stack->showExportProgress();
    QPointer<MainWindowController> weakSelf(this);
    coordinator->onProgress = [weakSelf](double fraction) {
        if (weakSelf && weakSelf->m_stack)
            weakSelf->m_stack->updateExportProgress(fraction);
    };
    // Tracks the destination window during the transfer, so that the completion can tell whether
    // it still exists.
    const QPointer<QObject> receiver = to.controller;
    coordinator->send(to, [weakSelf, receiver, sentIds](const SendToStackCoordinator::Result& result) {
        if (!weakSelf)
            return;
        if (weakSelf->m_stack)
            weakSelf->m_stack->hideExportProgress();
        // Comes before the branch on the result, so that failure and success alike allow the next
        // send.
        weakSelf->sendToStackCoordinator.reset();
        if (const auto* error = std::get_if<std::exception_ptr>(&result)) {
            weakSelf->showStackAlert(QStringLiteral("Send to Stack failed"), sendToStackErrorText(*error));
            return;
        }
        auto* destination = qobject_cast<MainWindowController*>(receiver.data());
        // With the destination window gone, selecting the clips and raising the window are skipped
        // without an alert.
        if (!destination)
            return;
        if (destination->stackPane())
            destination->stackPane()->selectClips(sentIds);
        if (QWidget* shown = destination->view() ? destination->view()->window() : nullptr) {
            shown->raise();
            shown->activateWindow();
        }
    });
}

// Call this once the panes exist: a pane that is null here gets no provider. The two providers
// differ in the origin they pass, which decides whose selection is sent.
void MainWindowController::installSendToStackMenuProviders() {
    QPointer<MainWindowController> weakSelf(this);
    if (m_stack) {
        m_stack->sendToStackMenuProvider = [weakSelf]() -> std::unique_ptr<QMenu> {
            return weakSelf ? weakSelf->sendToStackMenu(SendToStackOrigin::stackSelection) : nullptr;
        };
    }
    if (m_timeline) {
        m_timeline->sendToStackMenuProvider = [weakSelf]() -> std::unique_ptr<QMenu> {
            return weakSelf ? weakSelf->sendToStackMenu(SendToStackOrigin::trackSelection) : nullptr;
        };
    }
}
