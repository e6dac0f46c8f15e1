#pragma once

#include "Shared/ZentuError.h"
#include "Stack/StackTypes.h"
#include "Tagging/VideoTag.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class ProjectDocument;
class StackBundleExporter;
class TagManager;

// Copies a selection of one open project into a named stack of another: the selection becomes a
// stack of its own, the bundle exporter writes it as a project package in a staging folder, and the
// receiving window merges that package into itself as one undoable "Send to Stack".

// The staging folder, the bundles' names and the sweep of stale bundles. Main thread.
namespace SendToStackStaging {
// <application support>/Sent Clips (not created by asking).
QString directory();
// Creates the staging folder when missing and returns the path of a new bundle in it: the stack's
// name made safe as a file name, a blank, the UTC time as 2025-03-09T14-05-30Z, and ".zentu"
// (" 2", " 3" … before the extension when that name is taken).
// Throws ZentuError when the folder cannot be created.
QString newBundlePath(const QString& stackName, const QDateTime& now = QDateTime::currentDateTimeUtc());
// The bundle's file name for `stackName` at `now` (the last component of newBundlePath).
QString bundleFileName(const QString& stackName, const QDateTime& now);
// Removes the ".zentu" entries directly in the staging folder (never following links) that were
// last modified more than seven days before `now` and that no open project uses: no key of
// `openSourceKeys` begins with the entry's URL. Failures leave the entry and the sweep goes on.
void sweep(const QStringList& openSourceKeys, const QDateTime& now = QDateTime::currentDateTimeUtc());
void sweep(const QString& folder, const QStringList& openSourceKeys, const QDateTime& now);
} // namespace SendToStackStaging

// Building the stack to send; none when nothing in the selection can be sent.
namespace SendToStackSelection {
// The selected items of `source`, copied with new ids into copies of their rows. Stop frames and
// title cards go only together with at least one clip.
std::optional<Stack> stack(const QString& name, const Stack& source, const QSet<QUuid>& selectedItemIds);
// One clip per tag with a positive duration, in rows named after the tags' titles (rows in the
// order of `rowOrder` when given), clips in time order.
std::optional<Stack>
stack(const QString& name, const std::vector<VideoTag>& tags, const QStringList& rowOrder,
      const QUrl& videoURLFallback,
      const std::function<std::optional<CodableColor>(const VideoTag&)>& frozenTextColor);
} // namespace SendToStackSelection

// The destination of one send.
struct SendToStackTarget {
    ProjectDocument* document = nullptr;
    // The receiving window, and its merge of a foreign project as one undoable action.
    QPointer<QObject> controller;
    std::function<void(const ProjectDocument& foreign, ProjectDocument& into, const QString& actionName,
                       const QString& activateStackNamed)>
        appendForeignProject;
    QString windowTitle;
    QString stackName;
};

// One send, held by the sending window until its completion.
class SendToStackCoordinator : public std::enable_shared_from_this<SendToStackCoordinator> {
public:
    struct Failure : ZentuError {
        enum class Kind { stagingFailed, nothingToSend };
        Failure(Kind kind, QString text);
        Kind kind;
        static Failure nothingToSend();
        static Failure stagingFailed(const QString& reason);
    };

    // Success carries the number of clips sent.
    using Result = std::variant<int, std::exception_ptr>;
    using Completion = std::function<void(const Result&)>;

    SendToStackCoordinator(Stack selection, TagManager* tagManager);
    ~SendToStackCoordinator();

    // Export progress from 0 to 1, always on the main thread.
    std::function<void(double fraction)> onProgress;
    // Makes the exporter; the program's own (StackBundleExporter::factory()) unless replaced.
    std::function<std::unique_ptr<StackBundleExporter>(const Stack&, TagManager*, const QString&)>
        exporterFactory;

    // Completion is called exactly once: before this returns for an empty selection or a staging
    // failure, otherwise later on the main thread. Must be called on a shared_ptr-owned coordinator.
    void send(const SendToStackTarget& target, Completion completion);

    const Stack& selection() const { return m_selection; }
    static int clipCount(const Stack& stack);

private:
    Stack m_selection;
    TagManager* m_tagManager = nullptr;
    std::unique_ptr<StackBundleExporter> m_exporter;
};

// The user-facing text of an error from a send.
QString sendToStackErrorText(const std::exception_ptr& error);
