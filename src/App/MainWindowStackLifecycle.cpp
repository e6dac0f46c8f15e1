// The project's stacks from the stack menu: switching, the empty state's back target and mode, and
// creating, renaming and deleting stacks.

#include "App/FootageDialogs.h"
#include "App/MainWindowController.h"
#include "Controls/ui/TextCardPopover.h"
#include "Platform/UndoManager.h"
#include "Shared/ZentuError.h"
#include "Stack/StackManager.h"

#include <algorithm>
#include <set>

namespace {

std::optional<QByteArray> encodedStack(const Stack& stack) {
    try {
        return stack.encode();
    } catch (const ZentuError&) {
        return std::nullopt;
    }
}

QString duplicateStackMessage(const QString& name) {
    return QStringLiteral("A stack named \u201C%1\u201D already exists.").arg(name);
}

} // namespace

std::optional<QString> MainWindowController::currentStackName() const {
    const ProjectDocument* doc = currentDocument();
    return doc ? std::optional<QString>(doc->currentStackName) : std::nullopt;
}

void MainWindowController::showStackAlert(const QString& message, const QString& informativeText) {
    if (m_footageDialogs)
        m_footageDialogs->showAlert(m_view, message, informativeText);
}

void MainWindowController::storeShownStack(ProjectDocument& doc) {
    if (!stackManager)
        return;
    if (const std::optional<QByteArray> bytes = encodedStack(stackManager->stack()))
        doc.stacksData[doc.currentStackName] = *bytes;
}

void MainWindowController::installStackManager(std::shared_ptr<StackManager> manager, ProjectDocument& doc,
                                               StackChangeHandling handling) {
    if (stackManager && stackManager != manager) {
        // The old manager may still be reachable (an editor not yet rebuilt, a late callback): it
        // must not store its stack under the new current name, and its undo steps (its own and the
        // window's, which target it) would act on a stack that is no longer shown.
        stackManager->onDataChanged = nullptr;
        stackManager->onStackChanged = nullptr;
        if (m_globalUndoManager)
            m_globalUndoManager->removeAllActions(stackManager.get());
    }
    manager->undoManager = m_globalUndoManager;
    QPointer<ProjectDocument> weakDoc(&doc);
    std::weak_ptr<StackManager> weakManager(manager);
    manager->onDataChanged = [weakDoc, weakManager] {
        const std::shared_ptr<StackManager> strong = weakManager.lock();
        if (!weakDoc || !strong)
            return;
        // Stored under the name current when the edit is saved (a rename may have moved it).
        if (const std::optional<QByteArray> bytes = encodedStack(strong->stack()))
            weakDoc->stacksData[weakDoc->currentStackName] = *bytes;
        weakDoc->notifyDataChanged();
    };
    QPointer<MainWindowController> weakSelf(this);
    manager->onStackChanged = [weakSelf, handling](const Stack&) {
        if (!weakSelf)
            return;
        if (weakSelf->m_stack) {
            if (handling == StackChangeHandling::reconcile)
                weakSelf->m_stack->stackContentChanged();
            else if (!weakSelf->m_stack->isTrimDragging())
                weakSelf->m_stack->reloadClips();
        }
        // Whatever the editor did, the row title slides follow their rows' first items.
        weakSelf->refreshAutoTitleBackdrops();
        weakSelf->refreshClipNoteOverlayForCurrentItem(); // a note edited, undone or numbered anew
    };
    stackManager = std::move(manager);
}

void MainWindowController::switchToStack(const QString& name) {
    ProjectDocument* doc = currentDocument();
    if (!doc || name == doc->currentStackName)
        return;
    const auto found = doc->stacksData.find(name);
    if (found == doc->stacksData.end())
        return;
    std::optional<Stack> stack = Stack::decodeOrNone(found->second);
    if (!stack)
        return;
    if (stackManager) {
        if (stackManager->stack().isEmpty() && doc->stacksData.size() >= 2) {
            // An empty stack is not kept when the user leaves it for another one.
            const QString left = doc->currentStackName;
            doc->deleteStack(left);
            if (doc->previousStackName == left)
                doc->previousStackName.reset();
        } else {
            storeShownStack(*doc);
            doc->previousStackName = doc->currentStackName;
        }
    }
    doc->currentStackName = name;
    installStackManager(std::make_shared<StackManager>(std::move(*stack)), *doc,
                        StackChangeHandling::reconcile);
    refreshStackEmptyState();
    if (m_stack)
        m_stack->showEmptyState();
    setupStackController();
    refreshStackMenu();
    doc->notifyDataChanged();
}

std::optional<QString> MainWindowController::stackBackTarget() const {
    const ProjectDocument* doc = currentDocument();
    if (!doc)
        return std::nullopt;
    if (doc->previousStackName && *doc->previousStackName != doc->currentStackName &&
        doc->stacksData.count(*doc->previousStackName) > 0)
        return doc->previousStackName;
    // The map is ordered by name: the others in ascending order.
    std::optional<QString> first;
    for (const auto& [name, data] : doc->stacksData) {
        if (name == doc->currentStackName)
            continue;
        if (!first)
            first = name;
        const std::optional<Stack> stack = Stack::decodeOrNone(data);
        if (!stack || !stack->isEmpty())
            return name;
    }
    return first;
}

void MainWindowController::refreshStackEmptyState() {
    if (!m_stack)
        return;
    StackPane::EmptyStateMode mode = StackPane::EmptyStateMode::emptyStack;
    if (!shownVideoURL())
        mode = StackPane::EmptyStateMode::noVideo;
    else if (!stackManager || stackManager->stack().isEmpty())
        mode = stackBackTarget() ? StackPane::EmptyStateMode::newStackBack
                                 : StackPane::EmptyStateMode::emptyStack;
    m_stack->setEmptyStateMode(mode);
}

// --- create, rename, delete ------------------------------------------------------------------------

QRect MainWindowController::stackPaneBounds() const {
    // The stack menu sits at the pane's leading edge: a card centred on it would spread over the
    // player's controls beside the pane.
    const QWidget* pane = m_stack ? m_stack->containerView() : nullptr;
    return pane && pane->isVisible() ? QRect(pane->mapToGlobal(QPoint(0, 0)), pane->size()) : QRect();
}

void MainWindowController::promptCreateNewStack() {
    QWidget* anchor = m_stack ? m_stack->stackMenuAnchor() : nullptr;
    if (!anchor)
        return;
    TextCardPopover::Request request;
    request.caption = QStringLiteral("New stack");
    request.placeholder = QStringLiteral("Stack name");
    request.hint = QStringLiteral("Return creates \u00B7 Esc cancels");
    request.textSize = 16;
    request.commitsOnDismiss = false;
    request.keptWithin = stackPaneBounds();
    QPointer<MainWindowController> weakSelf(this);
    TextCardPopover::shared().show(anchor, request, [weakSelf](std::optional<QString> text) {
        if (weakSelf && text)
            weakSelf->createStack(*text);
    });
}

bool MainWindowController::createStack(const QString& name) {
    ProjectDocument* doc = currentDocument();
    if (!doc)
        return false;
    if (doc->stacksData.count(name) > 0) {
        showStackAlert(duplicateStackMessage(name));
        return false;
    }
    storeShownStack(*doc);
    std::set<QString> before;
    for (const auto& entry : doc->stacksData)
        before.insert(entry.first);
    if (!doc->createStack(name, shownVideoURL())) {
        showStackAlert(QStringLiteral("The name \u201C%1\u201D cannot be used for a stack.").arg(name),
                       QStringLiteral("Choose another name."));
        return false;
    }
    // The document stores the name as it keeps it (trimmed): switch to the entry it added.
    QString created = name;
    for (const auto& entry : doc->stacksData) {
        if (before.count(entry.first) == 0)
            created = entry.first;
    }
    switchToStack(created);
    refreshStackMenu();
    return true;
}

void MainWindowController::promptRenameCurrentStack() {
    QWidget* anchor = m_stack ? m_stack->stackMenuAnchor() : nullptr;
    const ProjectDocument* doc = currentDocument();
    if (!doc || !anchor)
        return;
    TextCardPopover::Request request;
    request.caption = QStringLiteral("Rename stack");
    request.text = doc->currentStackName;
    request.placeholder = QStringLiteral("Stack name");
    request.hint = QStringLiteral("Return renames \u00B7 Esc cancels");
    request.textSize = 16;
    request.commitsOnDismiss = false;
    request.keptWithin = stackPaneBounds();
    QPointer<MainWindowController> weakSelf(this);
    TextCardPopover::shared().show(anchor, request, [weakSelf](std::optional<QString> text) {
        if (weakSelf && text)
            weakSelf->renameCurrentStack(*text);
    });
}

bool MainWindowController::renameCurrentStack(const QString& name) {
    ProjectDocument* doc = currentDocument();
    if (!doc || name == doc->currentStackName)
        return false;
    if (doc->stacksData.count(name) > 0) {
        showStackAlert(duplicateStackMessage(name));
        return false;
    }
    storeShownStack(*doc);
    if (!doc->renameCurrentStack(name)) {
        showStackAlert(QStringLiteral("The stack cannot be renamed \u201C%1\u201D.").arg(name),
                       QStringLiteral("Choose another name."));
        return false;
    }
    refreshStackMenu();
    return true;
}

void MainWindowController::promptDeleteCurrentStack() {
    ProjectDocument* doc = currentDocument();
    if (!doc || doc->stacksData.size() < 2)
        return;
    const QString deleted = doc->currentStackName;
    const int answer =
        m_footageDialogs
            ? m_footageDialogs->ask(m_view, QStringLiteral("Delete \u201C%1\u201D?").arg(deleted),
                                    QStringLiteral("This cannot be undone."),
                                    {QStringLiteral("Delete"), QStringLiteral("Cancel")})
            : -1;
    if (answer != 0)
        return;
    const std::optional<QString> next = doc->deleteStack(deleted);
    if (!next)
        return;
    if (doc->previousStackName == deleted)
        doc->previousStackName.reset();
    const auto found = doc->stacksData.find(*next);
    std::optional<Stack> stack =
        found != doc->stacksData.end() ? Stack::decodeOrNone(found->second) : std::nullopt;
    if (!stack) {
        // The stack that became current cannot be read: the deleted stack's manager goes (it would
        // store the deleted content under that name) and the pane shows its empty state.
        if (stackManager) {
            stackManager->onDataChanged = nullptr;
            stackManager->onStackChanged = nullptr;
            if (m_globalUndoManager)
                m_globalUndoManager->removeAllActions(stackManager.get());
            stackManager.reset();
        }
        if (m_stack) {
            m_stack->clearSelection();
            refreshStackEmptyState();
            m_stack->showEmptyState();
        }
        refreshStackMenu();
        return;
    }
    installStackManager(std::make_shared<StackManager>(std::move(*stack)), *doc, StackChangeHandling::reload);
    refreshStackEmptyState();
    if (m_stack)
        m_stack->showEmptyState();
    setupStackController();
    refreshStackMenu();
}

void MainWindowController::installActiveStackManager(ProjectDocument& doc) {
    const auto found = doc.stacksData.find(doc.currentStackName);
    if (found == doc.stacksData.end())
        return;
    std::optional<Stack> stack;
    try {
        stack = Stack::decode(found->second);
    } catch (const ZentuError&) {
        return; // the window keeps the stack it shows
    }
    installStackManager(std::make_shared<StackManager>(std::move(*stack)), doc,
                        StackChangeHandling::reconcile);
    setupStackController();
}

void MainWindowController::prepareStackForVideo(const QUrl& url, bool isNewProject) {
    if (isNewProject && m_stack) {
        m_stack->refreshEmptyState();
        m_stack->showEmptyState();
    }
    // A window whose document gave it no stack store gets one now; a later load keeps it.
    if (!stackManager) {
        stackManager = std::make_shared<StackManager>(Stack::make(url));
        stackManager->undoManager = m_globalUndoManager;
        if (ProjectDocument* doc = currentDocument()) {
            QPointer<MainWindowController> weakSelf(this);
            QPointer<ProjectDocument> weakDoc(doc);
            stackManager->onDataChanged = [weakSelf, weakDoc] {
                if (!weakSelf || !weakDoc || !weakSelf->stackManager)
                    return;
                weakDoc->stacksData[weakDoc->currentStackName] = weakSelf->stackManager->stack().encode();
                weakDoc->notifyDataChanged();
            };
        }
    }
    if (m_stack) {
        // The editor is built over the stack the window keeps (made above or given by the document).
        setupStackController();
        refreshStackEmptyState();
        if (!isNewProject)
            m_stack->refreshEmptyState();
    }
}
