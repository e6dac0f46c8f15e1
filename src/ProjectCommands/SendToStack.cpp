/*
 * Copies clips from one project into a stack of another in two steps: a selection function builds
 * a standalone Stack, then the coordinator exports it as a package, reads that package back as a
 * foreign project and hands it to the receiving window's merge callback. Exporter reports may
 * arrive on other threads, so they are queued to the main thread, where a shared flag lets only
 * the first final result through. Bundles stay in the staging folder after a send; sweep removes
 * them once they are old and no open project uses them. The exporter's callbacks must be in place
 * before exportTo starts, and the coordinator must be owned by a shared_ptr because send takes a
 * weak reference to itself.
 */
#include "ProjectCommands/SendToStack.h"

#include "Document/ProjectDocument.h"
#include "Export/StackBundleExporter.h"
#include "Platform/DocumentError.h"
#include "Platform/HandOver.h"
#include "Platform/SafePath.h"
#include "Platform/StandardPaths.h"
#include "Shared/ProjectPackageSupport.h"
#include "Stack/StackRowOrdering.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <map>

#include <sys/stat.h>

namespace {

const QString kSentClipsFolder = QStringLiteral("Sent Clips");
const QString kBundleExtension = QStringLiteral("zentu");
// Seven days, which is 604800 seconds; sweep subtracts it from the current time.
constexpr qint64 kStaleBundleSeconds = 7 * 24 * 60 * 60;

// Runs `work` on the main thread's event loop (the exporter reports from any thread).
void sendToStackOnMainThread(std::function<void()> work) {
    // The queued connection defers the work even when the caller is already on the main thread, so
    // a report made during exportTo runs only after send has returned.
    Platform::invokeOn(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// Content, note and labels carry over unchanged. The fresh id keeps the copy distinct from its
// source item, and both dates take the one time passed in, so the items of one send share it.
StackItem sendToStackCopy(const StackItem& source, const QDateTime& now) {
    StackItem copy = source;
    copy.id = QUuid::createUuid();
    copy.createdAt = now;
    copy.modifiedAt = now;
    return copy;
}

// The entry's own modification time (a link's, not its target's); none when it cannot be read.
std::optional<QDateTime> sendToStackEntryModified(const QString& path) {
    struct stat status {};
    // lstat rather than stat: a link must be judged by its own age, since the link itself is what
    // would be removed.
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(qint64(status.st_mtim.tv_sec), Qt::UTC);
}

bool removeStagedEntry(const QFileInfo& entry) {
    // The link test comes first because isDir() follows links: a link to a folder would otherwise
    // take the recursive branch below instead of being unlinked.
    if (entry.isSymLink() || !entry.isDir())
        return QFile::remove(entry.absoluteFilePath());
    // A package is a folder; QDir::removeRecursively does not follow links inside it.
    return QDir(entry.absoluteFilePath()).removeRecursively();
}

} // namespace

// --- staging -----------------------------------------------------------------------------------

namespace SendToStackStaging {

QString directory() {
    return QDir(Platform::StandardPaths::applicationSupport()).filePath(kSentClipsFolder);
}

QString bundleFileName(const QString& stackName, const QDateTime& now) {
    // Colons are replaced because they are not usable in file names on every platform. The time is
    // converted to UTC first, so the stamp does not depend on the local zone.
    const QString stamp = now.toUTC().toString(Qt::ISODate).replace(u':', u'-');
    const QString suffix = u' ' + stamp + u'.' + kBundleExtension;
    QString base = stackName;
    base.replace(u'/', u'-');
    // The suffix length is counted in UTF-8 bytes and reserved, so a long stack name is shortened
    // instead of the stamp or extension. For a stamp like 2025-03-09T14-05-30Z that is 27 bytes: a
    // blank, 20 for the stamp, a dot and 5 for the extension.
    base = Platform::SafePath::fileNameComponent(base, QStringLiteral("Stack"), int(suffix.toUtf8().size()));
    return base + suffix;
}

QString newBundlePath(const QString& stackName, const QDateTime& now) {
    const QString folder = directory();
    // mkpath also succeeds when the folder already exists, so only a real failure throws; send
    // turns that into a stagingFailed result.
    if (!QDir().mkpath(folder)) {
        throw ZentuError(QStringLiteral("SendToStack"), 1,
                         QCoreApplication::translate("SendToStack", "The folder “%1” could not be created.")
                             .arg(QDir::toNativeSeparators(folder)));
    }
    // Two sends to one stack within a second would share a name: the later one gets a number, so
    // it never writes into a package that is still being read.
    const QString name = bundleFileName(stackName, now);
    QString path = QDir(folder).filePath(name);
    // Cuts off the dot and the extension, 6 characters, so that the number lands before the
    // extension: "Goals 2025-03-09T14-05-30Z.zentu" becomes "Goals 2025-03-09T14-05-30Z 2.zentu".
    const QString stem = name.chopped(kBundleExtension.size() + 1);
    for (int number = 2; QFileInfo::exists(path); ++number)
        path = QDir(folder).filePath(stem + QStringLiteral(" %1.").arg(number) + kBundleExtension);
    return path;
}

void sweep(const QStringList& openSourceKeys, const QDateTime& now) {
    sweep(directory(), openSourceKeys, now);
}

// Taking the folder and the time as arguments lets the rules run on any directory; the shorter
// overload supplies the staging folder.
void sweep(const QString& folder, const QStringList& openSourceKeys, const QDateTime& now) {
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // With `now` at noon on 9 March the cut-off is noon on 2 March; an entry modified exactly then
    // is still kept, because only strictly older ones go.
    const QDateTime cutOff = now.addSecs(-kStaleBundleSeconds);
    // Hidden entries are left out of the listing; links are listed (and removed as links).
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() != kBundleExtension)
            continue;
        const std::optional<QDateTime> modified = sendToStackEntryModified(entry.absoluteFilePath());
        // An entry whose time cannot be read counts as recent, so doubt leads to keeping it.
        if (!modified || *modified >= cutOff)
            continue;
        const QString key = ProjectPackageSupport::keyOf(QUrl::fromLocalFile(entry.absoluteFilePath()));
        // An open source may be the package itself or something inside it. The added slash keeps a
        // longer sibling name from matching: a key ending in "A.zentu" is not found in one ending
        // in "A.zentu.zentu".
        const bool inUse =
            std::any_of(openSourceKeys.begin(), openSourceKeys.end(),
                        [&](const QString& open) { return open == key || open.startsWith(key + u'/'); });
        if (!inUse)
            removeStagedEntry(entry); // a failure leaves it for a later launch
    }
}

} // namespace SendToStackStaging

// --- selection -----------------------------------------------------------------------------------

namespace SendToStackSelection {

std::optional<Stack> stack(const QString& name, const Stack& source, const QSet<QUuid>& selectedItemIds) {
    Q_UNUSED(name);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Stack result = Stack::make(source.videoURL);
    result.createdAt = now;
    result.modifiedAt = now;
    result.showsClipNotes = source.showsClipNotes;
    for (const StackRow& row : source.rows) {
        // The row is rebuilt from its name, category and colour, and filled only with the chosen
        // items in their old order.
        StackRow copy = StackRow::make(row.name, row.sourceCategoryId, row.frozenTextColor);
        for (const StackItem& item : row.items) {
            if (selectedItemIds.contains(item.id))
                copy.items.push_back(sendToStackCopy(item, now));
        }
        // Rows without a chosen item are dropped, so the receiving stack gets no empty rows.
        if (!copy.items.empty())
            result.rows.push_back(std::move(copy));
    }
    // Tested on the finished result, not on the ids: a selection of two title cards fills a row
    // but holds no clip, so it yields nothing, while one clip with those two cards yields all
    // three.
    if (SendToStackCoordinator::clipCount(result) == 0)
        return std::nullopt;
    return result;
}

std::optional<Stack>
stack(const QString& name, const std::vector<VideoTag>& tags, const QStringList& rowOrder,
      const QUrl& videoURLFallback,
      const std::function<std::optional<CodableColor>(const VideoTag&)>& frozenTextColor) {
    Q_UNUSED(name);
    // Pointers into `tags` avoid copying whole tags while sorting; they are valid because the
    // vector is not changed during the call.
    std::vector<const VideoTag*> kept;
    for (const VideoTag& tag : tags) {
        if (tag.duration && *tag.duration > 0)
            kept.push_back(&tag);
    }
    if (kept.empty())
        return std::nullopt;
    // Chosen before sorting, so it comes from the first usable tag in the caller's order, not from
    // the earliest in time.
    const QUrl videoURL = kept.front()->videoURL.isEmpty() ? videoURLFallback : kept.front()->videoURL;
    // The stable sort keeps the caller's order for tags with equal timestamps.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const VideoTag* a, const VideoTag* b) { return a->timestamp < b->timestamp; });

    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<StackRow> rows;
    // Holds indexes rather than pointers, because growing `rows` can move its elements.
    std::map<QString, size_t> rowIndexByTitle;
    for (const VideoTag* tag : kept) {
        auto found = rowIndexByTitle.find(tag->title);
        if (found == rowIndexByTitle.end()) {
            // The earliest tag with a title creates the row and fixes its category and colour;
            // later tags with that title join it even if their category differs.
            rows.push_back(StackRow::make(tag->title, tag->categoryId,
                                          frozenTextColor ? frozenTextColor(*tag) : std::nullopt));
            found = rowIndexByTitle.emplace(tag->title, rows.size() - 1).first;
        }
        StackClip clip;
        clip.sourceTagId = tag->id;
        clip.videoURL = tag->videoURL;
        // The trim starts out equal to the tag's full range: a tag at 12.0 with a duration of 3.5
        // gives a clip from 12.0 to 15.5.
        clip.trimStart = clip.originalTagStart = tag->timestamp;
        clip.trimEnd = clip.originalTagEnd = tag->timestamp + *tag->duration;
        StackItem item = StackItem::make(StackItemContent::clip(std::move(clip)));
        item.createdAt = item.modifiedAt = now;
        item.appliedLabels = tag->appliedLabels;
        item.labelsDetached = true;
        const QString notes = tag->userNotes();
        if (!notes.isEmpty())
            item.note = notes;
        rows[found->second].items.push_back(std::move(item));
    }

    Stack result = Stack::make(videoURL);
    result.createdAt = now;
    result.modifiedAt = now;
    result.showsClipNotes = false;
    // Without a given order, rows stand in the order in which their titles first occur in time.
    result.rows = rowOrder.isEmpty() ? std::move(rows) : StackRowOrdering::ordered(rows, rowOrder);
    return result;
}

} // namespace SendToStackSelection

// --- one send ------------------------------------------------------------------------------------

SendToStackCoordinator::Failure::Failure(Kind kind, QString text)
    : ZentuError(QStringLiteral("SendToStackCoordinator.Failure"), int(kind), std::move(text))
    , kind(kind) {}

SendToStackCoordinator::Failure SendToStackCoordinator::Failure::nothingToSend() {
    return Failure(Kind::nothingToSend,
                   QStringLiteral("Nothing in the selection can be sent — a stop frame or "
                                  "title card needs a clip beside it."));
}

// Passes on the reason from the folder error, so the user reads what actually failed while callers
// can still tell the case by its kind.
SendToStackCoordinator::Failure SendToStackCoordinator::Failure::stagingFailed(const QString& reason) {
    return Failure(Kind::stagingFailed, reason);
}

SendToStackCoordinator::SendToStackCoordinator(Stack selection, TagManager* tagManager)
    : exporterFactory(StackBundleExporter::factory())
    , m_selection(std::move(selection))
    , m_tagManager(tagManager) {}

// The callbacks are cleared in the body because members, m_exporter among them, are destroyed only
// after it.
SendToStackCoordinator::~SendToStackCoordinator() {
    if (m_exporter) {
        // A late report from a dying exporter must not reach this coordinator.
        m_exporter->onProgress = nullptr;
        m_exporter->onCompleted = nullptr;
        m_exporter->onError = nullptr;
    }
}

// Counts clips only; stills and title cards are left out. It serves both as the test for a
// sendable stack and as the number reported on success.
int SendToStackCoordinator::clipCount(const Stack& stack) {
    int count = 0;
    for (const StackRow& row : stack.rows)
        count += int(std::count_if(row.items.begin(), row.items.end(),
                                   [](const StackItem& item) { return item.content.isClip(); }));
    return count;
}

void SendToStackCoordinator::send(const SendToStackTarget& target, Completion completion) {
    // Checked before the staging folder is touched, so an empty send leaves nothing on disk.
    const int clips = clipCount(m_selection);
    if (clips < 1) {
        completion(std::make_exception_ptr(Failure::nothingToSend()));
        return;
    }
    QString packagePath;
    try {
        packagePath = SendToStackStaging::newBundlePath(target.stackName);
    } catch (const ZentuError& error) {
        completion(std::make_exception_ptr(Failure::stagingFailed(error.text())));
        return;
    }
    if (!exporterFactory) {
        completion(std::make_exception_ptr(
            ZentuError(QStringLiteral("SendToStack"), 2,
                       QCoreApplication::translate("SendToStack", "Movie export is not available."))));
        return;
    }
    m_exporter = exporterFactory(m_selection, m_tagManager, target.stackName);

    // The completion is reported once, whichever of the exporter's reports comes first.
    auto finished = std::make_shared<std::atomic_bool>(false);
    // Captures the completion and the flag but not the coordinator, so a result can still be
    // delivered if the coordinator goes away while the package is being read back.
    auto finish = [finished, completion](const Result& result) {
        if (!finished->exchange(true))
            completion(result);
    };
    // The coordinator owns the exporter, which owns these callbacks; a shared_ptr captured here
    // would form a cycle and neither would be released.
    std::weak_ptr<SendToStackCoordinator> weakSelf = weak_from_this();
    m_exporter->onProgress = [weakSelf](double fraction) {
        sendToStackOnMainThread([weakSelf, fraction] {
            if (auto self = weakSelf.lock(); self && self->onProgress)
                self->onProgress(fraction);
        });
    };
    m_exporter->onError = [finish](std::exception_ptr error) {
        sendToStackOnMainThread([finish, error] { finish(error); });
    };
    m_exporter->onCompleted = [finish, target, clips](const QString& writtenPath) {
        sendToStackOnMainThread([finish, target, clips, writtenPath] {
            // The written package is read off the main thread, then merged in on it.
            ProjectDocument::readForeignBundleInBackground(
                writtenPath, [finish, target, clips](std::unique_ptr<ProjectDocument> foreign,
                                                     const std::optional<Platform::DocumentError>& error) {
                    // A missing document decides the failure, with or without a reason from the
                    // reader; the generic read error stands in when none was given.
                    if (!foreign) {
                        finish(std::make_exception_ptr(
                            error ? *error
                                  : Platform::DocumentError(Platform::DocumentError::fileReadFailed,
                                                            QString())));
                        return;
                    }
                    // Tested only now, because export and reading take time and the window may
                    // have closed meanwhile; the QPointer then reads as null.
                    if (!target.document || !target.controller || !target.appendForeignProject) {
                        finish(std::make_exception_ptr(
                            ZentuError(QStringLiteral("SendToStack"), 3,
                                       QCoreApplication::translate("SendToStack",
                                                                   "The receiving project was closed."))));
                        return;
                    }
                    // `foreign` is destroyed when this callback ends, so the merge must not keep
                    // references into it.
                    target.appendForeignProject(*foreign, *target.document, QStringLiteral("Send to Stack"),
                                                target.stackName);
                    finish(clips);
                });
        });
    };
    // Last on purpose: an export that reported before the callbacks were set would lose its
    // result.
    m_exporter->exportTo(packagePath);
}

// The specific error types are caught before std::exception so that their user-facing text wins
// over what(). A null pointer throws nothing and falls through to the generic text.
QString sendToStackErrorText(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ZentuError& known) {
        return known.text();
    } catch (const Platform::DocumentError& document) {
        return document.description();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {}
    return QCoreApplication::translate("SendToStack", "An unknown error occurred.");
}
