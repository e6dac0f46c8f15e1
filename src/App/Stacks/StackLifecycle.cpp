// The project's stacks as the window shows them (see the header). Main thread only.

#include "App/Stacks/StackLifecycle.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "Controls/ui/TextCardPopover.h"
#include "Document/ProjectDocument.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/ZentuError.h"
#include "Stack/StackManager.h"

#include <QPointer>

#include <algorithm>
#include <set>

using Platform::MediaTime;

StackLifecycle::StackLifecycle(MainWindowContext& context)
    : m_context(context) {}

// Only a ZentuError turns into none; any other exception passes through to the caller. Both places
// that store a stack go through here, so a failed encoding skips the write instead of replacing
// the stored bytes.
std::optional<QByteArray> StackLifecycle::encodedStack(const Stack& stack) {
    try {
        return stack.encode();
    } catch (const ZentuError&) {
        return std::nullopt;
    }
}

QString StackLifecycle::duplicateStackMessage(const QString& name) {
    return QStringLiteral("A stack named \u201C%1\u201D already exists.").arg(name);
}

// None means that no document is open, which callers can tell apart from a document whose current
// name is empty.
std::optional<QString> StackLifecycle::currentStackName() const {
    const ProjectDocument* doc = m_context.currentDocument();
    return doc ? std::optional<QString>(doc->currentStackName) : std::nullopt;
}

void StackLifecycle::showStackAlert(const QString& message, const QString& informativeText) {
    if (onAlert)
        onAlert(message, informativeText);
}

void StackLifecycle::notifyShownStackChanged() {
    if (onShownStackChanged)
        onShownStackChanged();
}

// --- the manager shown --------------------------------------------------------------------------------

void StackLifecycle::storeShownStack(ProjectDocument& doc) {
    // The target key is the document's current name at this moment, so callers run this before
    // they change that name; afterwards the shown stack would land in another stack's entry. It
    // only writes the bytes and does not tell the document that its data changed.
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    if (!manager)
        return;
    if (const std::optional<QByteArray> bytes = encodedStack(manager->stack()))
        doc.stacksData[doc.currentStackName] = *bytes;
}

// Works on whichever manager the context holds now and leaves it there, so the caller must run
// this before it puts another manager, or null, in its place. The undo steps are found by the
// manager's address, the same target that StackUndo::registerAlternating registers with.
void StackLifecycle::detachShownManager() {
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    if (!manager)
        return;
    // The old manager may still be reachable (an editor not yet rebuilt, a late callback): it must not
    // store its stack under the new current name, and its undo steps (its own and the window's, which
    // target it) would act on a stack that is no longer shown.
    manager->onDataChanged = nullptr;
    manager->onStackChanged = nullptr;
    if (const std::shared_ptr<Platform::UndoManager>& undo = m_context.globalUndoManager())
        undo->removeAllActions(manager.get());
}

void StackLifecycle::installStackManager(std::shared_ptr<StackManager> manager, ProjectDocument& doc,
                                         StackChangeHandling handling) {
    // Installing the manager that is already shown only renews its callbacks. Detaching it here
    // would throw away undo steps that still apply to the stack on screen.
    if (m_context.currentStackManager() != manager)
        detachShownManager();
    manager->undoManager = m_context.globalUndoManager();
    QPointer<ProjectDocument> weakDoc(&doc);
    // The callback below is stored in the manager itself, so it holds the manager weakly: a shared
    // pointer would form a cycle and the manager would never be freed.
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
    QPointer<StackLifecycle> weakSelf(this);
    // `handling` is captured by value and stays fixed for as long as this callback is installed.
    // With reload, a change that arrives during a trim drag leaves the clips alone, because
    // rebuilding them would pull the dragged view away. The notification at the end is sent in
    // either case, even without a pane.
    manager->onStackChanged = [weakSelf, handling](const Stack&) {
        if (!weakSelf)
            return;
        if (StackPane* pane = weakSelf->m_context.stackPane()) {
            if (handling == StackChangeHandling::reconcile)
                pane->stackContentChanged();
            else if (!pane->isTrimDragging())
                pane->reloadClips();
        }
        // Whatever the editor did, the row title slides follow their rows' first items and the note
        // band its item (a note edited, undone or numbered anew).
        weakSelf->notifyShownStackChanged();
    };
    // Comes last: the context receives a manager whose callbacks are already set, and the move
    // leaves the local pointer null, so nothing after this line may use it.
    m_context.setCurrentStackManager(std::move(manager));
}

// Expects the manager to be in the context already, so callers install it first; without one
// nothing is set up. It can run again for the same manager, since each assignment replaces the one
// before.
void StackLifecycle::setupStackController() {
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    if (!manager)
        return;
    QPointer<StackLifecycle> weakSelf(this);
    // The providers are asked at the time of use, so the limits follow sources added to the
    // document later. Once this object is gone they answer none.
    manager->sourceDurationProvider = [weakSelf](const QUrl& url) -> std::optional<double> {
        return weakSelf ? weakSelf->stackSourceDuration(url) : std::nullopt;
    };
    manager->sourceFloorProvider = [weakSelf](const QUrl& url) -> std::optional<double> {
        return weakSelf ? weakSelf->stackSourceFloor(url) : std::nullopt;
    };
    // Fills the callback only when it is empty. A manager that came through installStackManager
    // keeps the callback made there, along with its choice between reconciling and reloading.
    if (!manager->onStackChanged) {
        // A manager made by the document or by a video load: its changes reach the editor too.
        manager->onStackChanged = [weakSelf](const Stack&) {
            if (!weakSelf)
                return;
            if (StackPane* pane = weakSelf->m_context.stackPane())
                pane->stackContentChanged();
            weakSelf->notifyShownStackChanged();
        };
    }
    if (ProjectDocument* doc = m_context.currentDocument()) {
        // The drawings on the stop frame shown are stored before the stack is written.
        doc->onWillSave = [weakSelf] {
            if (weakSelf && weakSelf->onSaveShownStopFrameDrawings)
                weakSelf->onSaveShownStopFrameDrawings();
        };
    }
    StackPane* pane = m_context.stackPane();
    // The pane gets the manager after the providers and callbacks are in place, so whatever it
    // reads or edits at once already goes through them.
    if (pane)
        pane->stackManagerReplaced(manager);
    refreshStackMenu();
    const std::vector<StackRow>& rows = manager->stack().rows;
    // Rows alone do not count: a stack with three empty rows leaves the edit bar as it is.
    const bool hasItems =
        std::any_of(rows.begin(), rows.end(), [](const StackRow& row) { return !row.items.empty(); });
    if (hasItems && pane)
        pane->revealEditBar();
}

// With sources of 10, 20 and 30 seconds, the second one starts at 10 of 60, so the result is 50:
// its own 20 seconds plus the 30 that follow. A video outside the group, or one with nothing from
// its start onwards, falls through to the player's duration.
std::optional<double> StackLifecycle::stackSourceDuration(const QUrl& videoURL) const {
    if (const ProjectDocument* doc = m_context.currentDocument()) {
        const std::optional<double> offset = doc->sourceGroup.cumulativeOffset(SourceGroup::keyOf(videoURL));
        double total = 0;
        for (const SourceGroup::Entry& entry : doc->sourceGroup.entries)
            total += entry.duration;
        // From this source's start to the end of the last source: trims may run on into the next.
        if (offset && total > *offset)
            return total - *offset;
    }
    const std::optional<QUrl> shown = m_context.shownVideoURL();
    // The player knows only the length of the video it shows, so any other video gets none. Just
    // the paths are compared; URLs that differ in scheme or query still match.
    if (!shown || shown->path() != videoURL.path())
        return std::nullopt;
    const VideoPlayerView* player = m_context.videoPlayerView();
    const std::optional<MediaTime> duration = player ? player->duration() : std::nullopt;
    // A duration that is not a number or not above zero counts as unknown. Passing it on would
    // give trims a limit of 0 or less.
    if (!duration || !duration->isNumeric() || duration->seconds() <= 0)
        return std::nullopt;
    return duration->seconds();
}

std::optional<double> StackLifecycle::stackSourceFloor(const QUrl& videoURL) const {
    const ProjectDocument* doc = m_context.currentDocument();
    if (!doc)
        return std::nullopt;
    const std::optional<double> offset = doc->sourceGroup.cumulativeOffset(SourceGroup::keyOf(videoURL));
    if (!offset)
        return std::nullopt;
    // The floor is negative or zero, in the source's own seconds: a source that starts 10 seconds
    // into the group gives -10, so a trim may reach back through the 10 seconds before it. The
    // first source gives 0. Unlike the duration, there is no fallback to the player.
    return -*offset;
}

// --- the stack menu -----------------------------------------------------------------------------------

void StackLifecycle::refreshStackMenu() {
    const ProjectDocument* doc = m_context.currentDocument();
    StackPane* pane = m_context.stackPane();
    if (!doc || !pane)
        return;
    QStringList names;
    for (const auto& entry : doc->stacksData)
        names << entry.first;
    // The current stack may have no entry until it is first stored, yet the menu has to list it.
    if (!names.contains(doc->currentStackName))
        names << doc->currentStackName;
    // The appended name can be out of order, so the list is sorted again. QString compares by
    // character code, which puts "Zoom" before "intro".
    std::sort(names.begin(), names.end());
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    pane->setStackMenu(names, doc->currentStackName, manager && manager->stack().showsClipNotes);
}

// Each handler is a plain function slot on the pane, so running this again replaces the handlers
// and does not stack them up.
void StackLifecycle::installStackMenuHandlers() {
    StackPane* pane = m_context.stackPane();
    if (!pane)
        return;
    QPointer<StackLifecycle> weakSelf(this);
    pane->onSelectStack = [weakSelf](const QString& name) {
        if (weakSelf)
            weakSelf->switchToStack(name);
    };
    pane->onNewStack = [weakSelf] {
        if (weakSelf)
            weakSelf->promptCreateNewStack();
    };
    pane->onRenameStack = [weakSelf] {
        if (weakSelf)
            weakSelf->promptRenameCurrentStack();
    };
    pane->onDeleteStack = [weakSelf] {
        if (weakSelf)
            weakSelf->promptDeleteCurrentStack();
    };
    pane->onBackClicked = [weakSelf] {
        if (!weakSelf)
            return;
        // The target is worked out at the click, not when the button was shown, so stacks deleted
        // or renamed in between are taken into account.
        if (const std::optional<QString> target = weakSelf->stackBackTarget())
            weakSelf->switchToStack(*target);
    };
    pane->onEmptyStateShown = [weakSelf] {
        if (weakSelf)
            weakSelf->refreshStackEmptyState();
    };
}

// --- switching and the empty state --------------------------------------------------------------------

void StackLifecycle::switchToStack(const QString& name) {
    ProjectDocument* doc = m_context.currentDocument();
    if (!doc || name == doc->currentStackName)
        return;
    const auto found = doc->stacksData.find(name);
    if (found == doc->stacksData.end())
        return;
    // Decoded before anything changes: if the bytes cannot be read, the shown stack, its manager
    // and its undo steps stay as they were. The decoded copy also stays valid if the document's
    // map changes below.
    std::optional<Stack> stack = Stack::decodeOrNone(found->second);
    if (!stack)
        return;
    if (const std::shared_ptr<StackManager>& shown = m_context.currentStackManager()) {
        // The target is in the map already, so a count of 1 means that the shown stack has no
        // entry yet; it is then stored below even when empty. With 2 or more, an empty shown stack
        // is deleted, and it does not become the previous stack either.
        if (shown->stack().isEmpty() && doc->stacksData.size() >= 2) {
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
    // The name changes after the old stack is stored and before the new manager is installed,
    // because both the store and the manager's save callback write under the current name.
    doc->currentStackName = name;
    installStackManager(std::make_shared<StackManager>(std::move(*stack)), *doc,
                        StackChangeHandling::reconcile);
    // The mode depends on the manager just installed and on the new current name, so it is worked
    // out after both and before the pane is asked to show it.
    refreshStackEmptyState();
    if (StackPane* pane = m_context.stackPane())
        pane->showEmptyState();
    setupStackController();
    refreshStackMenu();
    doc->notifyDataChanged();
}

// If "C" is shown, "A" is empty and "B" has items, the answer is "B"; if "B" is empty too, it is
// "A". The previous stack wins over both, even when it is empty, provided it still has an entry
// and is not the one shown.
std::optional<QString> StackLifecycle::stackBackTarget() const {
    const ProjectDocument* doc = m_context.currentDocument();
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

// Only sets the mode; callers that want the empty state drawn call showEmptyState afterwards. A
// missing video outranks an empty stack, and the back button is offered only when stackBackTarget
// finds somewhere to go.
void StackLifecycle::refreshStackEmptyState() {
    StackPane* pane = m_context.stackPane();
    if (!pane)
        return;
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    StackPane::EmptyStateMode mode = StackPane::EmptyStateMode::emptyStack;
    if (!m_context.shownVideoURL())
        mode = StackPane::EmptyStateMode::noVideo;
    else if (!manager || manager->stack().isEmpty())
        mode = stackBackTarget() ? StackPane::EmptyStateMode::newStackBack
                                 : StackPane::EmptyStateMode::emptyStack;
    pane->setEmptyStateMode(mode);
}

// --- create, rename, delete ------------------------------------------------------------------------

QRect StackLifecycle::stackPaneBounds() const {
    // The stack menu sits at the pane's leading edge: a card centred on it would spread over the
    // player's controls beside the pane.
    const StackPane* stackPane = m_context.stackPane();
    const QWidget* pane = stackPane ? stackPane->containerView() : nullptr;
    // In global coordinates, since the card is kept within an area of the screen. A hidden or
    // missing pane gives an empty rectangle.
    return pane && pane->isVisible() ? QRect(pane->mapToGlobal(QPoint(0, 0)), pane->size()) : QRect();
}

// Without a pane or a menu anchor no card appears and `commit` is never called. The caller fills
// in caption, hint and starting text; the settings below are shared by both name cards and
// overwrite whatever the request held for them.
void StackLifecycle::askStackName(TextCardPopover::Request request,
                                  void (StackLifecycle::*commit)(const QString& name)) {
    StackPane* pane = m_context.stackPane();
    QWidget* anchor = pane ? pane->stackMenuAnchor() : nullptr;
    if (!anchor)
        return;
    request.placeholder = QStringLiteral("Stack name");
    request.textSize = 16;
    request.commitsOnDismiss = false;
    request.keptWithin = stackPaneBounds();
    QPointer<StackLifecycle> weakSelf(this);
    TextCardPopover::shared().show(anchor, request, [weakSelf, commit](std::optional<QString> text) {
        // QPointer offers no ->* operator, so the call goes through the raw pointer, which the
        // test just before has found alive.
        if (weakSelf && text)
            (weakSelf.data()->*commit)(*text);
    });
}

void StackLifecycle::promptCreateNewStack() {
    TextCardPopover::Request request;
    request.caption = QStringLiteral("New stack");
    request.hint = QStringLiteral("Return creates \u00B7 Esc cancels");
    askStackName(std::move(request), &StackLifecycle::commitNewStackName);
}

bool StackLifecycle::createStack(const QString& name) {
    ProjectDocument* doc = m_context.currentDocument();
    if (!doc)
        return false;
    // Compares the name exactly as typed. A name that clashes only after the document has trimmed
    // it gets past this test and is left to the document's own createStack.
    if (doc->stacksData.count(name) > 0) {
        showStackAlert(duplicateStackMessage(name));
        return false;
    }
    // Storing can add an entry for the shown stack, so it comes before the names are collected;
    // otherwise that entry would look like the new one below.
    storeShownStack(*doc);
    std::set<QString> before;
    for (const auto& entry : doc->stacksData)
        before.insert(entry.first);
    if (!doc->createStack(name, m_context.shownVideoURL())) {
        showStackAlert(QStringLiteral("The name \u201C%1\u201D cannot be used for a stack.").arg(name),
                       QStringLiteral("Choose another name."));
        return false;
    }
    // The document stores the name as it keeps it (trimmed): switch to the entry it added.
    QString created = name;
    // Looks for the name that was not there before: typing " Intro " adds "Intro", and only the
    // latter can be found by switchToStack. If no new name turns up, the typed one is used.
    for (const auto& entry : doc->stacksData) {
        if (before.count(entry.first) == 0)
            created = entry.first;
    }
    switchToStack(created);
    refreshStackMenu();
    return true;
}

void StackLifecycle::promptRenameCurrentStack() {
    const ProjectDocument* doc = m_context.currentDocument();
    if (!doc)
        return;
    TextCardPopover::Request request;
    request.caption = QStringLiteral("Rename stack");
    request.text = doc->currentStackName;
    request.hint = QStringLiteral("Return renames \u00B7 Esc cancels");
    askStackName(std::move(request), &StackLifecycle::commitStackRename);
}

// askStackName takes a member function that returns void, while createStack returns bool. The
// result can be dropped because createStack has already shown an alert for a name it refuses.
void StackLifecycle::commitNewStackName(const QString& name) {
    createStack(name);
}

void StackLifecycle::commitStackRename(const QString& name) {
    renameCurrentStack(name);
}

bool StackLifecycle::renameCurrentStack(const QString& name) {
    ProjectDocument* doc = m_context.currentDocument();
    // An unchanged name also returns false, but without an alert, so false does not always mean
    // that the user was told something.
    if (!doc || name == doc->currentStackName)
        return false;
    if (doc->stacksData.count(name) > 0) {
        showStackAlert(duplicateStackMessage(name));
        return false;
    }
    // Stored first, so that the entry to be renamed exists and holds the latest edits. The manager
    // stays installed: its save callback reads the current name at each save, and its undo steps
    // remain usable after the rename.
    storeShownStack(*doc);
    if (!doc->renameCurrentStack(name)) {
        showStackAlert(QStringLiteral("The stack cannot be renamed \u201C%1\u201D.").arg(name),
                       QStringLiteral("Choose another name."));
        return false;
    }
    refreshStackMenu();
    return true;
}

void StackLifecycle::promptDeleteCurrentStack() {
    ProjectDocument* doc = m_context.currentDocument();
    // The last stack cannot be deleted, as there would be none left to show.
    if (!doc || doc->stacksData.size() < 2)
        return;
    const QString deleted = doc->currentStackName;
    const int answer = questionProvider
                           ? questionProvider(QStringLiteral("Delete \u201C%1\u201D?").arg(deleted),
                                              QStringLiteral("This cannot be undone."),
                                              {QStringLiteral("Delete"), QStringLiteral("Cancel")})
                           : -1;
    // Index 0 is the Delete button. Cancel gives 1 and a missing provider -1, so nothing is
    // deleted without an explicit answer.
    if (answer != 0)
        return;
    // The shown stack is not stored beforehand, since its content is going away. The name returned
    // is that of the stack to show next.
    const std::optional<QString> next = doc->deleteStack(deleted);
    if (!next)
        return;
    // An unset previous name never equals `deleted`. Clearing a match keeps a later stack of the
    // same name from being taken for the one the user came from.
    if (doc->previousStackName == deleted)
        doc->previousStackName.reset();
    const auto found = doc->stacksData.find(*next);
    std::optional<Stack> stack =
        found != doc->stacksData.end() ? Stack::decodeOrNone(found->second) : std::nullopt;
    StackPane* pane = m_context.stackPane();
    if (!stack) {
        // The stack that became current cannot be read: the deleted stack's manager goes (it would
        // store the deleted content under that name) and the pane shows its empty state.
        if (m_context.currentStackManager()) {
            // Detaching reads the manager from the context, so it has to run before the context is
            // set to null.
            detachShownManager();
            m_context.setCurrentStackManager(nullptr);
        }
        if (pane) {
            pane->clearSelection();
            refreshStackEmptyState();
            pane->showEmptyState();
        }
        refreshStackMenu();
        return;
    }
    // The deleted stack's manager is detached in here, before the new one takes over, so no late
    // save can bring the deleted content back under the new name.
    installStackManager(std::make_shared<StackManager>(std::move(*stack)), *doc, StackChangeHandling::reload);
    refreshStackEmptyState();
    if (pane)
        pane->showEmptyState();
    setupStackController();
    refreshStackMenu();
}
