// Send to Stack, the sending window's side (see the header). Main thread only.

#include "App/Stacks/WindowSendToStack.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "Controls/ui/ClosureMenuItem.h"
#include "Document/ProjectDocument.h"
#include "ProjectCommands/SendToStack.h"
#include "Stack/StackManager.h"

#include <QMenu>

#include <map>

WindowSendToStack::WindowSendToStack(MainWindowContext& context)
    : m_context(context) {}

// Without an installed `onAlert` the message is dropped. The callers in this class return right
// after the call either way.
void WindowSendToStack::showAlert(const QString& message, const QString& informativeText) {
    if (onAlert)
        onAlert(message, informativeText);
}

ProjectDocument* WindowSendToStack::sendToStackDocument() const {
    return m_context.currentDocument();
}

std::vector<SendToStackTarget> WindowSendToStack::sendToStackTargets() {
    ProjectDocument* own = sendToStackDocument();
    // No document or no installed provider gives an empty list, which the menu turns into no
    // submenu at all.
    if (!own || !sendToStackWindowsProvider)
        return {};
    const std::vector<SendToStackWindow> windows = sendToStackWindowsProvider();
    std::vector<SendToStackTarget> targets;
    // Windows that share a name (two untitled projects) are told apart: "Untitled", "Untitled 2".
    std::map<QString, int> headingsSeen;
    for (const SendToStackWindow& window : windows) {
        if (!window.document || !window.controller)
            continue;
        QString heading = window.document->displayName();
        if (heading.isEmpty())
            heading = window.title;
        // The count runs on the bare heading, before a number is added, so three windows called
        // "Match" become "Match", "Match 2" and "Match 3". It goes up before the stacks are looked
        // at. A window whose stacks are all skipped below therefore still uses up its number, and
        // the next one of that name is listed as "Match 2".
        if (const int seen = ++headingsSeen[heading]; seen > 1)
            heading += u' ' + QString::number(seen);
        const QPointer<QObject> receiver = window.controller;
        // The stored stacks come sorted by name; the stack this window works in is no destination.
        for (const auto& [name, bytes] : window.document->stacksData) {
            // Both tests are needed: a stack of the same name in another project stays a
            // destination, and so do the other stacks of this window's own project.
            if (window.document == own && name == own->currentStackName)
                continue;
            SendToStackTarget target;
            target.document = window.document;
            target.controller = window.controller;
            // The merge is the receiver's: it goes on when this window has closed meanwhile.
            target.appendForeignProject = [append = onAppendToReceiver,
                                           receiver](const ProjectDocument& foreign, ProjectDocument& into,
                                                     const QString& actionName, const QString& stackName) {
                // `receiver` turns null when the receiving controller is destroyed, and then
                // nothing is merged. `append` is a copy taken while the targets were built, so
                // this call doesn't touch the sending object, and a later change of
                // `onAppendToReceiver` doesn't reach it.
                if (receiver && append)
                    append(receiver, foreign, into, actionName, stackName);
            };
            target.windowTitle = heading;
            target.stackName = name;
            targets.push_back(std::move(target));
        }
    }
    return targets;
}

std::unique_ptr<QMenu> WindowSendToStack::sendToStackMenu(SendToStackOrigin from) {
    static const QString menuTitle = QStringLiteral("Send to Stack");
    // The stack names stand indented under their window's heading.
    static const QString itemIndent = QStringLiteral("    ");
    const std::vector<SendToStackTarget> targets = sendToStackTargets();
    if (targets.empty())
        return nullptr;
    auto menu = std::make_unique<QMenu>(menuTitle);
    // By default QMenu merges neighbouring separators and hides those at its edges; this keeps
    // each one as it was added.
    menu->setSeparatorsCollapsible(false);
    QPointer<WindowSendToStack> weakSelf(this);
    // Points into `targets`, which must not change during the loop. Only neighbours are compared,
    // so one heading per window depends on sendToStackTargets() listing a window's stacks in one
    // run.
    const SendToStackTarget* previous = nullptr;
    for (const SendToStackTarget& target : targets) {
        // One heading per window.
        if (!previous || previous->document != target.document) {
            if (previous)
                menu->addSeparator();
            menu->addAction(target.windowTitle)->setEnabled(false);
        }
        previous = &target;
        // The closure copies `target`, because the vector it comes from is gone once the menu has
        // been returned.
        auto* item = new ClosureMenuItem(
            itemIndent + target.stackName, Qt::Unchecked,
            [weakSelf, from, target] {
                if (weakSelf)
                    weakSelf->sendSelection(from, target);
            },
            menu.get());
        menu->addAction(item);
    }
    return menu;
}

std::optional<Stack> WindowSendToStack::buildSendSelection(SendToStackOrigin from, const QString& named) {
    switch (from) {
    case SendToStackOrigin::stackSelection: {
        StackPane* pane = m_context.stackPane();
        const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
        // No result here means that there is no stack editor or no current stack to read from.
        if (!pane || !manager)
            return std::nullopt;
        return SendToStackSelection::stack(named, manager->stack(), pane->selectedItemIds());
    }
    case SendToStackOrigin::trackSelection: {
        // An unset provider yields an empty selection, which the test below turns into no result.
        const TrackStackTransfer::ResolvedSelection resolved =
            trackSelectionProvider ? trackSelectionProvider() : TrackStackTransfer::ResolvedSelection{};
        const std::optional<QUrl> video = m_context.shownVideoURL();
        if (resolved.tags.empty() || !video)
            return std::nullopt;
        QPointer<WindowSendToStack> weakSelf(this);
        // The one shown video is passed for all the tags. The colour lookup finds the pane again
        // at each call and answers with no colour once the window's object or its pane is gone.
        return SendToStackSelection::stack(named, resolved.tags, resolved.trackRowOrder, *video,
                                           [weakSelf](const VideoTag& tag) -> std::optional<CodableColor> {
                                               StackPane* pane =
                                                   weakSelf ? weakSelf->m_context.stackPane() : nullptr;
                                               if (!pane)
                                                   return std::nullopt;
                                               return pane->resolveFrozenTextColor(tag);
                                           });
    }
    }
    // Reached only by a value outside the two enumerators, since both cases return.
    return std::nullopt;
}

void WindowSendToStack::sendSelection(SendToStackOrigin from, const SendToStackTarget& to) {
    // A second coordinator would replace the running one, whose completion then never arrives.
    if (m_coordinator) {
        showAlert(QStringLiteral("A Send to Stack is in progress"),
                  QStringLiteral("Wait until the clips being sent have arrived, then send again."));
        return;
    }
    // The selection is read when the item is clicked, not when the menu was built, so it can be
    // empty by now. The new stack takes the destination's name.
    const std::optional<Stack> selection = buildSendSelection(from, to.stackName);
    if (!selection) {
        showAlert(QStringLiteral("Nothing to send"),
                  QStringLiteral("Select one or more clips first. A stop frame or title card travels "
                                 "with the clips around it, not on its own."));
        return;
    }
    // Collected before the send and copied into the completion, which needs the ids after
    // `selection` has gone out of scope.
    QSet<QUuid> sentIds;
    for (const StackRow& row : selection->rows) {
        for (const StackItem& item : row.items)
            sentIds.insert(item.id);
    }

    // Held here as well: a failure reported before send() returns clears the member.
    const auto coordinator = std::make_shared<SendToStackCoordinator>(*selection, m_context.tagStore());
    // Must be set before send(). If a completion running inside send() had already reset the
    // member, setting it afterwards would keep a finished coordinator there, and each later send
    // would be refused as still in progress. The progress display comes before send() for the same
    // reason, so that the completion can hide it.
    m_coordinator = coordinator;
    if (StackPane* pane = m_context.stackPane())
        pane->showExportProgress();
    QPointer<WindowSendToStack> weakSelf(this);
    coordinator->onProgress = [weakSelf](double fraction) {
        if (StackPane* pane = weakSelf ? weakSelf->m_context.stackPane() : nullptr)
            pane->updateExportProgress(fraction);
    };
    const QPointer<QObject> receiver = to.controller;
    coordinator->send(to, [weakSelf, receiver, sentIds](const SendToStackCoordinator::Result& result) {
        if (!weakSelf)
            return;
        // Hiding the progress and clearing the member come before the result is looked at, so
        // success and failure both end the send.
        if (StackPane* pane = weakSelf->m_context.stackPane())
            pane->hideExportProgress();
        // Cleared before the callbacks below, so that a send started from within one of them is
        // not refused.
        weakSelf->m_coordinator.reset();
        if (const auto* error = std::get_if<std::exception_ptr>(&result)) {
            weakSelf->showAlert(QStringLiteral("Send to Stack failed"), sendToStackErrorText(*error));
            return;
        }
        // When the receiving controller is gone there is nothing to select, and the send ends
        // without an alert.
        if (receiver && weakSelf->onSentClipsArrived)
            weakSelf->onSentClipsArrived(receiver, sentIds);
    });
}

// Each pane gets the origin that matches its own selection, and a pane that doesn't exist is
// skipped. The menu is built when the pane asks for it, so it shows the stacks of that moment.
void WindowSendToStack::installSendToStackMenuProviders() {
    QPointer<WindowSendToStack> weakSelf(this);
    if (StackPane* pane = m_context.stackPane()) {
        pane->sendToStackMenuProvider = [weakSelf]() -> std::unique_ptr<QMenu> {
            return weakSelf ? weakSelf->sendToStackMenu(SendToStackOrigin::stackSelection) : nullptr;
        };
    }
    if (TimelinePane* timeline = m_context.timelinePane()) {
        timeline->sendToStackMenuProvider = [weakSelf]() -> std::unique_ptr<QMenu> {
            return weakSelf ? weakSelf->sendToStackMenu(SendToStackOrigin::trackSelection) : nullptr;
        };
    }
}
