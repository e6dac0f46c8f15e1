/*
 * Runs the import and export of single stack files for a project window. An import first decodes
 * the file on a worker queue as a check, then returns to the main thread to ask how to add it, and
 * apply has a StackManager read the file again to make the change. After a successful import the
 * follow-up steps refresh the window, recover stills from an enclosing package and offer to locate
 * absent videos. The window's parts are reached through the callbacks in m_context and asked for
 * anew after each wait, since the stack or the window may have changed. The import's completion is
 * wrapped so that it runs at most once.
 */
#include "ProjectCommands/StackFileCommands.h"

#include "Document/ProjectDocument.h"
#include "Platform/FileBookmark.h"
#include "Platform/FileOperations.h"
#include "Platform/SafePath.h"
#include "Platform/SerialQueue.h"
#include "Platform/UndoManager.h"
#include "Shared/ExportDestination.h"
#include "Shared/ProjectPackageSupport.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackManager.h"
#include "Stack/WholeStackUndo.h"
#include "Tagging/InterchangeDialogs.h"
#include "Utilities/DefaultFileName.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <set>

namespace {

using Style = InterchangeDialogs::AlertStyle;

// Promises that nothing was changed, so show it only on paths that leave the project's content as
// it was.
const QString kUnreadable =
    QStringLiteral("The file is unreadable or isn’t a valid Zentu file. Nothing was changed.");

// Copies of the returned function share one pending completion through the shared_ptr, so calling
// any of them uses it up for the rest. An empty completion is allowed and makes the call do
// nothing.
std::function<void()> onceOnly(std::function<void()> completion) {
    auto pending = std::make_shared<std::function<void()>>(std::move(completion));
    return [pending] {
        // Moved out and cleared before it runs, so a completion that calls back into this function
        // finds nothing left to run.
        std::function<void()> run = std::move(*pending);
        *pending = nullptr;
        if (run) {
            run();
        }
    };
}

// The innermost folder above the file whose extension is "zentu", or none.
std::optional<QString> enclosingPackage(const QString& filePath) {
    // Starts at the folder holding the file, so the file's own name is never considered. For
    // /a/Derby.zentu/stacks/x.zentu-stack it passes "stacks" and returns /a/Derby.zentu.
    QString folder = QFileInfo(filePath).absolutePath();
    while (folder != QDir::rootPath() && !folder.isEmpty()) {
        if (QFileInfo(folder).suffix() == ProjectDocument::fileExtension()) {
            return folder;
        }
        const QString parent = QFileInfo(folder).absolutePath();
        // A folder that is its own parent is the top of a drive other than the one rootPath()
        // names; without this test the loop would not end there.
        if (parent == folder) {
            break;
        }
        folder = parent;
    }
    return std::nullopt;
}

} // namespace

// The queue is serial, so several imports started in a row are read one after another.
StackFileCommands::StackFileCommands(Context context)
    : m_context(std::move(context))
    , m_readQueue(std::make_unique<Platform::SerialQueue>(QStringLiteral("com.zentu.import.stack"))) {}

StackFileCommands::~StackFileCommands() = default;

const QString& StackFileCommands::needsFootageText() {
    static const QString text =
        QStringLiteral("A stack needs footage to attach to. Open a video before importing a stack.");
    return text;
}

void StackFileCommands::exportStack() {
    if (!m_context.stackManagerProvider()) {
        return;
    }
    QPointer<StackFileCommands> self(this);
    const QString name = DefaultFileName::make(QStringLiteral("stack"), QDateTime::currentDateTime()) +
                         QStringLiteral(".zentu-stack");
    m_context.dialogs->chooseSaveLocation(
        {name, QStringLiteral("zentu-stack"), &ExportDestination::wholeFileRefusal},
        [self](std::optional<QString> path) {
            if (!self || !path) {
                return;
            }
            // Asked for again because the save dialog may have been open for a while; what gets
            // written is the stack current when the path is chosen.
            const std::shared_ptr<StackManager> manager = self->m_context.stackManagerProvider();
            if (!manager) {
                return;
            }
            try {
                manager->exportStack(*path);
            } catch (const std::exception& error) {
                self->m_context.dialogs->showAlert(Style::warning, QStringLiteral("Export Failed"),
                                                   QStringLiteral("“") + QFileInfo(*path).fileName() +
                                                       QStringLiteral("” could not be written. ") +
                                                       QString::fromUtf8(error.what()),
                                                   {}, [](int) {});
            }
        });
}

void StackFileCommands::importStack() {
    // Refused before the file dialog appears, so the user does not pick a file in vain;
    // importStackFile tests again for callers that bring their own path.
    if (!m_context.stackManagerProvider()) {
        m_context.dialogs->showAlert(Style::informational, QStringLiteral("Open a Video First"),
                                     needsFootageText(), {}, [](int) {});
        return;
    }
    QPointer<StackFileCommands> self(this);
    m_context.dialogs->chooseFile({QStringLiteral("Import Stack"), {}, {QStringLiteral("zentu-stack")}},
                                  [self](std::optional<QString> path) {
                                      if (!path) {
                                          return;
                                      }
                                      // `self` is tested inside the posted step, not before it,
                                      // because the window can close in between.
                                      Platform::runOnMain([self, path] {
                                          if (self) {
                                              self->importStackFile(*path);
                                          }
                                      });
                                  });
}

// The entry point for a known path. The stack decoded here only proves the file readable and feeds
// the later prompts; the import itself reads the file again.
void StackFileCommands::importStackFile(const QString& path, std::function<void()> completion) {
    const Completion done = onceOnly(std::move(completion));
    if (!m_context.stackManagerProvider()) {
        m_context.dialogs->showAlert(Style::informational, QStringLiteral("Open a Video First"),
                                     needsFootageText(), {}, [](int) {});
        done();
        return;
    }
    QPointer<StackFileCommands> self(this);
    // Worker queue: the file is read and checked; nothing is written and the window is not touched.
    m_readQueue->async([self, path, done] {
        std::optional<Stack> stack;
        // Any decoding error becomes an empty optional, so no exception leaves the worker; the
        // alert is then shown from the main thread.
        try {
            stack = StackManager::decodeStack(path);
        } catch (const std::exception&) {}
        Platform::runOnMain([self, path, done, stack = std::move(stack)] {
            if (!self) {
                // The completion still runs when the window is gone, so a caller waiting for the
                // import is released.
                done();
                return;
            }
            if (!stack) {
                self->presentFailure();
                done();
                return;
            }
            self->askHowToImport(*stack, path, done);
        });
    });
}

void StackFileCommands::askHowToImport(const Stack& stack, const QString& path,
                                       const Completion& completion) {
    const std::shared_ptr<StackManager> manager = m_context.stackManagerProvider();
    if (!manager) {
        completion();
        return;
    }
    // An empty stack has nothing to lose, so the three choices would mean little and the file is
    // merged without a question.
    if (manager->stack().isEmpty()) {
        apply(Choice::merge, stack, path, completion);
        return;
    }
    QPointer<StackFileCommands> self(this);
    m_context.dialogs->showAlert(
        Style::informational, QStringLiteral("Import Stack"),
        QStringLiteral(
            "Clips keep their original timing from their source videos. Choose how to add this stack "
            "to the project."),
        {QStringLiteral("Merge into Current"), QStringLiteral("Import as New Stack"),
         QStringLiteral("Replace Current"), QStringLiteral("Cancel")},
        [self, stack, path, completion](int button) {
            // Buttons are numbered in the order given above: 0 merges, 1 makes a new stack, 2
            // replaces. Cancel is 3 and falls outside the range, as does a negative answer; both
            // end the import without a change.
            if (!self || button < 0 || button > 2) {
                completion();
                return;
            }
            const Choice choice = button == 0 ? Choice::merge : button == 1 ? Choice::asNew : Choice::replace;
            self->apply(choice, stack, path, completion);
        });
}

// `stack` is the copy decoded earlier and serves only the steps after the import; the content
// added comes from `path`. Each early return runs the completion itself.
void StackFileCommands::apply(Choice choice, const Stack& stack, const QString& path,
                              const Completion& completion) {
    const std::shared_ptr<StackManager> manager = m_context.stackManagerProvider();
    if (!manager) {
        completion();
        return;
    }
    QPointer<StackFileCommands> self(this);
    // Set before importStack so that its sources are caught. The handler stays on the manager
    // afterwards and may outlive this object, hence the QPointer.
    manager->onImportedSources = [self](const std::vector<QUrl>& videos) {
        if (self) {
            self->storeBookmarks(videos);
        }
    };
    if (choice == Choice::asNew) {
        // importAsNew has already shown the alert when it returns false.
        if (!importAsNew(path)) {
            completion();
            return;
        }
    } else {
        // Copied before the import changes it; the undo step of a replace needs the whole earlier
        // stack.
        const Stack before = manager->stack();
        try {
            manager->importStack(path,
                                 choice == Choice::merge ? ImportMergeMode::merge : ImportMergeMode::replace);
        } catch (const std::exception&) {
            presentFailure();
            completion();
            return;
        }
        // Only a replace registers the swap here, with the manager's state after the import as the
        // redo side.
        if (choice == Choice::replace) {
            registerReplaceUndo(manager, before, manager->stack());
        }
    }
    if (m_context.refreshStackEmptyState) {
        m_context.refreshStackEmptyState();
    }
    // Asked for again because importAsNew may have switched the window to another stack, so
    // `manager` need not be the one now shown.
    const std::shared_ptr<StackManager> shown = m_context.stackManagerProvider();
    if (shown && !shown->stack().isEmpty() && m_context.showStackChrome) {
        m_context.showStackChrome();
    }
    // Stills come before the prompt: the prompt is modal, and waiting for the answer would delay
    // them. The completion follows both, so it also waits for the user.
    recoverBundledFrames(stack, path);
    promptRelocateForeignStackSources(stack);
    completion();
}

// Returns false only when the file could not be imported. Without a document it returns true, so
// apply carries on with its later steps.
bool StackFileCommands::importAsNew(const QString& path) {
    ProjectDocument* document = m_context.documentProvider ? m_context.documentProvider() : nullptr;
    if (!document) {
        return true; // nothing to add the stack to; the steps after it still run
    }
    if (const std::shared_ptr<StackManager> manager = m_context.stackManagerProvider()) {
        try {
            // The current stack's edits live in its manager, so they are stored in the table
            // before switchToStack moves the window away from it.
            document->stacksData[document->currentStackName] = manager->stack().encode();
        } catch (const std::exception&) {
            // the table keeps its older entry for the current stack
        }
    }
    // A manager of its own reads the file again and writes its stills, now that the user chose to
    // import; the stack it ends with is the new one.
    StackManager reader(Stack::make());
    std::vector<QUrl> sources;
    // Collected first and bookmarked later, so a failed import adds no bookmarks to the document.
    reader.onImportedSources = [&sources](const std::vector<QUrl>& videos) { sources = videos; };
    QByteArray encoded;
    try {
        reader.importStack(path, ImportMergeMode::replace);
        // Encoding belongs to the guarded part: the new entry reaches the table only when both
        // reading and encoding worked.
        encoded = reader.stack().encode();
    } catch (const std::exception&) {
        presentFailure();
        return false;
    }
    const QString name = newStackName(path, document->stacksData, document->currentStackName);
    document->stacksData[name] = encoded;
    storeBookmarks(sources);
    // Must follow the insertion above, because the switch finds the stack by its name.
    if (m_context.switchToStack) {
        m_context.switchToStack(name);
    }
    if (m_context.refreshStackMenu) {
        m_context.refreshStackMenu();
    }
    document->notifyDataChanged();
    return true;
}

// Uses the file name without its last extension: "Derby 1.5.zentu-stack" gives "Derby 1.5". If
// that is taken, "Derby 1.5 2" is tried, then "Derby 1.5 3", and so on; a name that is empty
// without its extension becomes "Imported Stack".
QString StackFileCommands::newStackName(const QString& path, const std::map<QString, QByteArray>& stacks,
                                        const QString& currentName) {
    QString base = QFileInfo(path).completeBaseName();
    if (base.isEmpty()) {
        base = QStringLiteral("Imported Stack");
    }
    // The current name is compared separately because the current stack may have no entry in the
    // table, for instance when it could not be encoded.
    const auto free = [&](const QString& name) { return stacks.count(name) == 0 && name != currentName; };
    if (free(base)) {
        return base;
    }
    // Ends without a limit of its own: the table is finite, so some number is free.
    for (int number = 2;; ++number) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(number);
        if (free(candidate)) {
            return candidate;
        }
    }
}

void StackFileCommands::storeBookmarks(const std::vector<QUrl>& videos) {
    ProjectDocument* document = m_context.documentProvider ? m_context.documentProvider() : nullptr;
    if (!document) {
        return;
    }
    for (const QUrl& video : videos) {
        const QString key = ProjectPackageSupport::keyOf(video);
        // An existing bookmark is kept, so importing the same source twice neither replaces it nor
        // marks the document as changed for it.
        if (document->videoBookmarks.count(key) > 0) {
            continue;
        }
        // When no bookmark can be made, the video simply has no entry and the import goes on.
        if (const std::optional<QByteArray> bookmark = Platform::FileBookmark::create(video.toLocalFile())) {
            document->videoBookmarks[key] = *bookmark;
        }
        document->notifyDataChanged();
    }
}

// Applies only to a stack file lying inside a project package, whose "frames" folder can supply
// the stills. Outside one, or without that folder, there is nothing to recover and the import
// stands as it is.
void StackFileCommands::recoverBundledFrames(const Stack& stack, const QString& stackFilePath) {
    const std::optional<QString> package = enclosingPackage(stackFilePath);
    if (!package) {
        return;
    }
    const QString frames = *package + QStringLiteral("/frames");
    if (!Platform::FileOperations::isDirectory(frames)) {
        return;
    }
    for (const StackManager::FrameFile& file : StackManager::referencedFrameFiles(stack)) {
        // Names come from the file: only a plain regular file inside the folder is taken, and the
        // frame store checks the name and the picture again before it writes.
        const std::optional<QString> source = Platform::SafePath::existingRegularFileInside(
            frames, file.filename, ProjectPackageSupport::kMaxFrameBytes);
        // One unusable still is skipped without stopping the others.
        if (!source) {
            continue;
        }
        // The size limit is given again for the read, since the file can change after the lookup.
        if (const std::optional<QByteArray> bytes =
                Platform::FileOperations::readRegularFile(*source, ProjectPackageSupport::kMaxFrameBytes)) {
            FrameCaptureUtility::writeFrameFileIfMissing(file.videoURL, file.filename, *bytes);
        }
    }
}

// Lists each video once, in order of first appearance, so ten clips cut from one file lead to a
// single line in the prompt.
std::vector<QUrl> StackFileCommands::sourceVideos(const Stack& stack) {
    std::vector<QUrl> videos;
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            const QUrl& video = item.content.videoURL();
            if (std::find(videos.begin(), videos.end(), video) == videos.end()) {
                videos.push_back(video);
            }
        }
    }
    return videos;
}

void StackFileCommands::promptRelocateForeignStackSources(const Stack& stack) {
    ProjectDocument* document = m_context.documentProvider ? m_context.documentProvider() : nullptr;
    if (!document) {
        return;
    }
    std::vector<QString> missingKeys;
    QStringList names;
    for (const QUrl& video : sourceVideos(stack)) {
        const QString key = ProjectPackageSupport::keyOf(video);
        // A source counts as missing when the document cannot resolve its key, so this must run
        // after the import has stored its bookmarks.
        if (!document->resolvedURL(key)) {
            missingKeys.push_back(key);
            names << ProjectPackageSupport::lastPathComponent(video);
        }
    }
    if (missingKeys.empty()) {
        return;
    }
    // Only the displayed names are sorted; from here on an index into `names` no longer matches
    // the same index in `missingKeys`.
    names.sort();
    const QString message =
        missingKeys.size() == 1
            ? QStringLiteral("A clip source isn’t on this computer")
            : QString::number(missingKeys.size()) + QStringLiteral(" clip sources aren’t on this computer");
    const QString text =
        QStringLiteral("The imported stack references video files that couldn’t be found:\n\n• ") +
        names.join(QStringLiteral("\n• ")) +
        QStringLiteral("\n\nLocate them now to restore clip playback, or do it later via the "
                       "same prompt on reopen.");
    // Blocks until answered. Only button 0, "Locate…", goes on; "Later" and any other answer leave
    // the sources missing.
    const int answer = m_context.dialogs->askModal(Style::warning, message, text,
                                                   {QStringLiteral("Locate…"), QStringLiteral("Later")});
    if (answer == 0 && m_context.relocateMissingSources) {
        m_context.relocateMissingSources(missingKeys, *document);
    }
}

// Takes both stacks by value, because the undo step needs complete states that later edits to the
// manager cannot alter.
void StackFileCommands::registerReplaceUndo(const std::shared_ptr<StackManager>& manager, Stack before,
                                            Stack after) {
    WholeStackUndo::registerSwap(m_context.undoManager.lock(), manager, std::move(before), std::move(after),
                                 QStringLiteral("Replace Stack"));
}

void StackFileCommands::presentFailure() {
    m_context.dialogs->showAlert(Style::warning, QStringLiteral("Couldn’t Import Stack"), kUnreadable, {},
                                 [](int) {});
}
