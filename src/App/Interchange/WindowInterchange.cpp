/*
 * Moves tag, stack, template and project files in and out of one window. Dropped URLs go to the
 * routing object, whose callbacks either call a hook the window installed or pass the files to the
 * import queue, and the queue calls back into the import commands. Menu actions reach the same
 * command objects through the table. Those objects are built together at the first use of an
 * accessor and share one dialogs object. Callbacks that need this feature test a weak pointer
 * first, as they may run after it is gone.
 */
#include "App/Interchange/WindowInterchange.h"

#include "App/MainWindowCommandTable.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/WindowPlayhead.h"
#include "Controls/ui/InterchangeDialogPresenter.h"
#include "Platform/UndoManager.h"
#include "ProjectCommands/StackFileCommands.h"
#include "ProjectCommands/TagExportCommands.h"
#include "ProjectCommands/TagImportCommands.h"
#include "Stack/StackManager.h"
#include "TagWindows/TagWindowState.h"
#include "Tagging/InterchangeDialogs.h"
#include "Tagging/TagManager.h"

#include <QPointer>

// The commands keep one dialogs object for their whole life; this one hands each request to the
// feature's `dialogs` when a test set it, else to a sheet on the window the view is in now.
class WindowInterchange::Dialogs : public InterchangeDialogs {
public:
    // The owner is held weakly because the commands share this object by shared_ptr, so its
    // lifetime is not tied to the owner's.
    explicit Dialogs(WindowInterchange& owner)
        : m_owner(&owner) {}

    void chooseFile(const OpenPanel& panel, std::function<void(std::optional<QString>)> completion) override {
        target()->chooseFile(panel, std::move(completion));
    }
    void chooseSaveLocation(const SavePanel& panel,
                            std::function<void(std::optional<QString>)> completion) override {
        target()->chooseSaveLocation(panel, std::move(completion));
    }
    void showAlert(AlertStyle style, const QString& message, const QString& informativeText,
                   const QStringList& buttons, std::function<void(int)> completion) override {
        target()->showAlert(style, message, informativeText, buttons, std::move(completion));
    }
    int askModal(AlertStyle style, const QString& message, const QString& informativeText,
                 const QStringList& buttons) override {
        // The answer is returned directly, so the pointer from target() lives to the end of this
        // statement and keeps a presenter made for this call alive during the whole wait.
        return target()->askModal(style, message, informativeText, buttons);
    }
    void chooseImportAnchor(SharedImportAnchorCandidates candidates, const QString& howRead,
                            std::function<void(std::optional<ImportAnchor>)> completion) override {
        target()->chooseImportAnchor(std::move(candidates), howRead, std::move(completion));
    }
    std::shared_ptr<Progress> showProgress(const QString& title, std::function<void()> onCancel) override {
        return target()->showProgress(title, std::move(onCancel));
    }

private:
    std::shared_ptr<InterchangeDialogs> target() const {
        if (m_owner && m_owner->dialogs) {
            return m_owner->dialogs;
        }
        // With the owner gone its context must not be touched, so the presenter is then given a
        // null view.
        return std::make_shared<InterchangeDialogPresenter>(m_owner ? m_owner->m_context.view() : nullptr);
    }

    QPointer<WindowInterchange> m_owner;
};

// Passing *this to Dialogs in the initializer list works because the QObject base is already built
// and Dialogs just stores a weak pointer to it.
WindowInterchange::WindowInterchange(MainWindowContext& context)
    : m_context(context)
    , m_dialogs(std::make_shared<Dialogs>(*this)) {
    QPointer<WindowInterchange> self(this);
    m_routing.openProject = [self](const QUrl& package) {
        if (!self) {
            return;
        }
        // An empty result means the project opened, so no alert follows. A returned text is shown
        // as the reason, and a hook that is not installed counts as a failure with a text of its
        // own.
        const std::optional<QString> failure =
            self->onOpenProject ? self->onOpenProject(package.toLocalFile())
                                : std::optional<QString>(QStringLiteral("Projects cannot be opened here."));
        if (failure) {
            self->m_dialogs->showAlert(InterchangeDialogs::AlertStyle::warning,
                                       QStringLiteral("Couldn’t Open Project"), *failure, {}, [](int) {});
        }
    };
    m_routing.openTemplate = [self](const QUrl& templateFile) {
        if (self && self->onOpenTemplate) {
            self->onOpenTemplate(templateFile.toLocalFile());
        }
    };
    m_routing.showOpenVideoFirst = [self] {
        if (self) {
            self->tagImports().presentOpenVideoFirstAlert(DropRouting::needsFootageText());
        }
    };
    // Goes through processDropImports(), so these files join the same queue as files handed over
    // from elsewhere.
    m_routing.importNow = [self](const DropImports& imports) {
        if (self) {
            self->processDropImports(imports);
        }
    };
    m_routing.openVideosInNewWindow = [self](const QList<QUrl>& videos, const DropImports& imports) {
        if (self && self->onOpenVideosInNewWindow) {
            self->onOpenVideosInNewWindow(videos, imports);
        }
    };
    m_routing.loadVideosThenImport = [self](const QList<QUrl>& videos, const DropImports& imports) {
        if (self && self->onLoadVideosThenImport) {
            self->onLoadVideosThenImport(videos, imports);
        }
    };

    // Templates have no completion: opening one does not hold up the imports queued with it.
    m_queue.openTemplate = [self](const QString& path) {
        if (self && self->onOpenTemplate) {
            self->onOpenTemplate(path);
        }
    };
    // Each import calls its completion exactly once, also when the window went away meanwhile.
    m_queue.importTrack = [self](const QString& path, std::function<void()> completion) {
        // The completion must be called here too, since the queue waits for it: with a track and a
        // stack queued, leaving it out would keep the stack from getting its turn.
        if (!self) {
            completion();
            return;
        }
        self->tagImports().importTrackFile(path, std::move(completion));
    };
    m_queue.importTagData = [self](const QString& path, std::function<void()> completion) {
        if (!self) {
            completion();
            return;
        }
        self->tagImports().importTagDataFile(path, std::move(completion));
    };
    m_queue.importStack = [self](const QString& path, std::function<void()> completion) {
        if (!self) {
            completion();
            return;
        }
        self->stackFiles().importStackFile(path, std::move(completion));
    };
}

// Defined here, where the command classes are complete types; the header just forward-declares
// them, and the unique_ptr members need the full types to delete them.
WindowInterchange::~WindowInterchange() = default;

void WindowInterchange::makeCommands() {
    // One pointer stands for all three commands, because they are built in the same run and not
    // replaced later.
    if (m_tagImports) {
        return;
    }
    // Capturing this reference by reference binds the lambdas to the context object, not to the
    // local name, so they stay valid after this function returns, for as long as the context
    // lives.
    MainWindowContext& context = m_context;
    // The window owns its tag store for its whole life, which is longer than this feature's: the
    // commands share it without owning it.
    const std::shared_ptr<TagManager> store(std::shared_ptr<TagManager>(), context.tagStore());
    const auto document = [&context] { return context.currentDocument(); };
    QPointer<WindowInterchange> self(this);

    // The tag store, row store and undo manager are read once, now, so they must exist before the
    // first command is needed. Document, video, playhead and stack manager are read through
    // providers at each call, so they follow a change in the window.
    TagImportCommands::Context imports;
    imports.tagManager = store;
    imports.trackRowStore = context.rowStore();
    imports.documentProvider = document;
    imports.currentVideoProvider = [&context] { return context.shownVideoURL(); };
    // With no playhead position the import gets 0 seconds; a position of 12.5 is passed as 12.5.
    imports.playheadProvider = [&context] { return WindowPlayhead::globalSeconds(context).value_or(0); };
    imports.refreshTimeline = [self] {
        if (self) {
            self->refreshTimeline();
        }
    };
    // The forwarding object is shared, not its present target, so setting `dialogs` after the
    // commands are built still takes effect.
    imports.dialogs = m_dialogs;
    m_tagImports = std::make_unique<TagImportCommands>(std::move(imports));

    // This context is filled by position, so the order must follow the order of its fields.
    m_tagExports = std::make_unique<TagExportCommands>(
        TagExportCommands::Context{store, context.rowStore(), document, m_dialogs});

    StackFileCommands::Context stacks;
    stacks.stackManagerProvider = [&context] { return context.currentStackManager(); };
    stacks.documentProvider = document;
    stacks.dialogs = m_dialogs;
    stacks.undoManager = context.globalUndoManager();
    // The hooks are looked up when called, so the window may install or replace them after the
    // commands are made. An unset hook makes the call do nothing.
    stacks.switchToStack = [self](const QString& name) {
        if (self && self->onSwitchToStack) {
            self->onSwitchToStack(name);
        }
    };
    stacks.refreshStackMenu = [self] {
        if (self && self->onRefreshStackMenu) {
            self->onRefreshStackMenu();
        }
    };
    stacks.refreshStackEmptyState = [self] {
        if (self && self->onRefreshStackEmptyState) {
            self->onRefreshStackEmptyState();
        }
    };
    stacks.showStackChrome = [self] {
        if (self) {
            self->showStackChrome();
        }
    };
    stacks.relocateMissingSources = [self](const std::vector<QString>& keys, ProjectDocument& doc) {
        if (self && self->onRelocateMissingSources) {
            self->onRelocateMissingSources(keys, doc);
        }
    };
    m_stackFiles = std::make_unique<StackFileCommands>(std::move(stacks));
}

// Like the two accessors below, builds all the commands if needed; the returned reference stays
// valid as long as this feature does.
TagImportCommands& WindowInterchange::tagImports() {
    makeCommands();
    return *m_tagImports;
}

TagExportCommands& WindowInterchange::tagExports() {
    makeCommands();
    return *m_tagExports;
}

StackFileCommands& WindowInterchange::stackFiles() {
    makeCommands();
    return *m_stackFiles;
}

void WindowInterchange::refreshTimeline() {
    // The imported tags show even when the timeline had been closed.
    if (TimelinePane* timeline = m_context.timelinePane()) {
        // The timeline is opened before the refresh is scheduled, so the refresh finds it open.
        timeline->setTrackClosed(false);
        timeline->scheduleRefresh();
    }
}

void WindowInterchange::showStackChrome() {
    StackPane* stack = m_context.stackPane();
    // A pane that already shows its content is left alone.
    if (stack && stack->isShowingEmptyState()) {
        stack->restoreContent();
    }
}

// --- drops and handed-over files ------------------------------------------------------------------

void WindowInterchange::handleDroppedFiles(const QList<QUrl>& urls) {
    // The flag tells the routing whether a video is shown, which separates dropped videos that
    // open in a new window from those that load here.
    m_routing.route(urls, m_context.shownVideoURL().has_value());
}

void WindowInterchange::processDropImports(const DropImports& imports) {
    m_queue.enqueue(imports);
}

void WindowInterchange::offerSiblingTagListIfPresent() {
    // Without this test the accessor would build the commands around a null tag store and, as they
    // are built once, keep it for good.
    if (m_context.tagStore()) {
        tagImports().offerSiblingTagListIfPresent();
    }
}

// --- File ▸ Export and File ▸ Import --------------------------------------------------------------

void WindowInterchange::exportTrack() {
    tagExports().exportTrack();
}

void WindowInterchange::exportStack() {
    stackFiles().exportStack();
}

void WindowInterchange::exportTemplates() {
    // Without a template in the tag window there is nothing to write, and nothing is said.
    TagWindowPane* tagWindow = m_context.tagWindowPane();
    // Needs the pane, a selected template and the installed hook, tested in that order so the pane
    // is not used when null.
    if (tagWindow && tagWindow->windowState().selectedTemplate() && onExportTemplate) {
        onExportTemplate();
    }
}

void WindowInterchange::exportToXML() {
    tagExports().exportToXML();
}

void WindowInterchange::exportToCSV() {
    tagExports().exportToCSV();
}

void WindowInterchange::importTrack() {
    tagImports().importTrack();
}

void WindowInterchange::importStack() {
    stackFiles().importStack();
}

void WindowInterchange::importTemplates() {
    if (onChooseTemplate) {
        onChooseTemplate();
    }
}

void WindowInterchange::importFromXML() {
    tagImports().importFromXML();
}

void WindowInterchange::registerCommands(MainWindowCommandTable& table) {
    using Command = void (WindowInterchange::*)();
    // The names are the keys under which the table finds its actions, so they must match the
    // table's own spelling.
    const std::pair<const char*, Command> commands[] = {
        {"exportTrack", &WindowInterchange::exportTrack},
        {"exportStack", &WindowInterchange::exportStack},
        {"exportTemplates", &WindowInterchange::exportTemplates},
        {"exportToXML", &WindowInterchange::exportToXML},
        {"exportToCSV", &WindowInterchange::exportToCSV},
        {"importTrack", &WindowInterchange::importTrack},
        {"importStack", &WindowInterchange::importStack},
        {"importTemplates", &WindowInterchange::importTemplates},
        {"importFromXML", &WindowInterchange::importFromXML},
    };
    QPointer<WindowInterchange> self(this);
    for (const auto& [action, command] : commands) {
        // The member pointer is copied into the lambda, because the array ends with this function
        // while the table keeps the callback. The menu request is ignored, as these commands take
        // no arguments.
        table.setPerform(QString::fromLatin1(action), [self, command = command](const MenuItemRequest&) {
            if (self) {
                (self.data()->*command)();
            }
        });
    }
}
