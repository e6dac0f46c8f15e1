// Stack files: a sealed container around the compact JSON of one stack, with the stills of its
// stop frames and pasted pictures embedded under "embeddedFrames".
#include "Stack/StackManager.h"

#include "Platform/FileOperations.h"
#include "Shared/ExportDestination.h"
#include "Shared/ProjectPackageSupport.h"
#include "Shared/TextEquality.h"
#include "Shared/ZentuCrypto.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackContentChecks.h"
#include "Stack/StackFileError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <set>

namespace {

// The most JSON one stack file holds: the codec's own limit, which the writer checks too.
constexpr qint64 kMaxStackFileBytes = ZentuCrypto::kMaxContentBytes;

// A stack file is read whole, and only when it is a regular file (a link the user chose is followed
// to its target) no larger than the largest file the writer can make: a FIFO, a device or a folder
// is refused at once, never read or waited on.
QByteArray readStackFileBytes(const QString& path) {
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : path;
    const std::optional<qint64> size =
        target.isEmpty() ? std::nullopt : Platform::FileOperations::regularFileSize(target);
    if (!size) {
        throw StackFileError(StackFileError::unreadable,
                             QStringLiteral("The stack file could not be read: it is missing or not a "
                                            "regular file."));
    }
    if (*size > ZentuCrypto::maxSealedBytes(kMaxStackFileBytes)) {
        throw StackFileError(StackFileError::tooLarge, QStringLiteral("The stack file is too large."));
    }
    const std::optional<QByteArray> bytes =
        Platform::FileOperations::readRegularFile(target, ZentuCrypto::maxSealedBytes(kMaxStackFileBytes));
    if (!bytes) {
        throw StackFileError(StackFileError::unreadable, QStringLiteral("The stack file could not be read."));
    }
    return *bytes;
}

// The embedded stills must be PNG files of an acceptable name and size; a file that carries
// anything else was not written by us and is refused as a whole.
void checkEmbeddedFrames(const Stack& stack) {
    if (!stack.embeddedFrames) {
        return;
    }
    for (const auto& [name, bytes] : *stack.embeddedFrames) {
        if (!ProjectPackageSupport::isAcceptableFrameName(name) ||
            bytes.size() > ProjectPackageSupport::kMaxFrameBytes ||
            !FrameCaptureUtility::hasPngSignature(bytes)) {
            throw StackFileError(StackFileError::unacceptable,
                                 QStringLiteral("The stack file holds a picture that cannot be used."));
        }
    }
}

// Reads, opens, decodes and checks a stack file; the result keeps its embedded stills. Every
// failure is a ZentuError, running out of memory included.
Stack readStackFile(const QString& path) {
    try {
        const QByteArray json = ZentuCrypto::open(readStackFileBytes(path), kMaxStackFileBytes);
        Stack stack = Stack::decode(json);
        if (const std::optional<QString> problem = StackContentChecks::problemWith(stack)) {
            throw StackFileError(StackFileError::unacceptable, *problem);
        }
        checkEmbeddedFrames(stack);
        return stack;
    } catch (const std::bad_alloc&) {
        throw StackFileError(StackFileError::tooLarge,
                             QStringLiteral("There is not enough memory to read the stack file."));
    }
}

} // namespace

std::vector<StackManager::FrameFile> StackManager::referencedFrameFiles(const Stack& stack) {
    std::vector<FrameFile> files;
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            const StackStopFrame* frame = item.content.asStopFrame();
            if (!frame) {
                continue;
            }
            if (!frame->imageFilename.isEmpty()) {
                files.push_back({frame->imageFilename, frame->videoURL});
            }
            for (const SerializableAnnotation& drawing : item.annotations) {
                if (drawing.kind == SerializableAnnotation::Kind::image && drawing.imageFilename &&
                    !drawing.imageFilename->isEmpty()) {
                    files.push_back({*drawing.imageFilename, frame->videoURL});
                }
            }
        }
    }
    return files;
}

void StackManager::exportStack(const QString& path) const {
    Stack copy = m_stack;
    std::map<QString, QByteArray> frames;
    for (const FrameFile& file : referencedFrameFiles(copy)) {
        if (frames.count(file.filename) > 0) {
            continue;
        }
        // Only checked names, read inside the frames folder: a still that cannot be read is left out.
        if (const std::optional<QByteArray> bytes =
                FrameCaptureUtility::readFrameFile(file.videoURL, file.filename)) {
            frames.emplace(file.filename, *bytes);
        }
    }
    if (!frames.empty()) {
        copy.embeddedFrames = std::move(frames);
    }
    const QByteArray json = copy.encode();
    if (json.size() > kMaxStackFileBytes) {
        throw StackFileError(StackFileError::tooLarge,
                             QStringLiteral("The stack is too large to be written."));
    }
    const QByteArray sealed = ZentuCrypto::seal(json);
    if (const auto failure = ExportDestination::writeFile(path, sealed)) {
        throw StackFileError(StackFileError::writeFailed,
                             QStringLiteral("The stack file could not be written: %1").arg(failure->text));
    }
}

Stack StackManager::decodeStack(const QString& path) {
    Stack stack = readStackFile(path);
    stack.embeddedFrames.reset();
    return stack;
}

void StackManager::importStack(const QString& path, ImportMergeMode mode) {
    Stack imported = readStackFile(path);
    // The stills go in first (only now that the user has chosen to import): every missing one must
    // be written, or the import stops before the stack changes.
    if (imported.embeddedFrames && !imported.embeddedFrames->empty()) {
        for (const FrameFile& file : referencedFrameFiles(imported)) {
            const auto embedded = imported.embeddedFrames->find(file.filename);
            if (embedded == imported.embeddedFrames->end()) {
                continue;
            }
            if (FrameCaptureUtility::writeFrameFileIfMissing(file.videoURL, file.filename,
                                                             embedded->second) ==
                FrameCaptureUtility::WriteResult::failed) {
                throw StackFileError(StackFileError::writeFailed,
                                     QStringLiteral("The pictures of the stack file could not be saved."));
            }
        }
    }
    imported.embeddedFrames.reset();
    applyImport(std::move(imported), mode);
}

void StackManager::applyImport(Stack imported, ImportMergeMode mode) {
    std::vector<QUrl> sources;
    for (const StackRow& row : imported.rows) {
        for (const StackItem& item : row.items) {
            if (std::find(sources.begin(), sources.end(), item.content.videoURL()) == sources.end()) {
                sources.push_back(item.content.videoURL());
            }
        }
    }
    const QDateTime stamp = QDateTime::currentDateTimeUtc();
    if (mode == ImportMergeMode::replace) {
        m_stack = std::move(imported);
    } else {
        // Ids the stack holds stay unique: an item it already has is not added again, and a new row
        // whose id it already uses gets a fresh one (a reread would drop the row and its clips).
        std::set<QUuid> itemIds;
        std::set<QUuid> rowIds;
        for (const StackRow& row : m_stack.rows) {
            rowIds.insert(row.id);
            for (const StackItem& item : row.items) {
                itemIds.insert(item.id);
            }
        }
        for (StackRow& incoming : imported.rows) {
            std::vector<StackItem> kept;
            for (StackItem& item : incoming.items) {
                if (itemIds.insert(item.id).second) {
                    kept.push_back(std::move(item));
                }
            }
            const std::optional<size_t> target = rowIndexForName(incoming.name);
            if (target) {
                StackRow& row = m_stack.rows[*target];
                row.items.insert(row.items.end(), kept.begin(), kept.end());
                row.modifiedAt = stamp;
                continue;
            }
            incoming.items = std::move(kept);
            incoming.modifiedAt = stamp;
            if (!rowIds.insert(incoming.id).second) {
                incoming.id = QUuid::createUuid();
                rowIds.insert(incoming.id);
            }
            m_stack.rows.push_back(std::move(incoming));
        }
    }
    m_stack.modifiedAt = stamp;
    if (!sources.empty() && onImportedSources) {
        onImportedSources(sources);
    }
    runEpilogue(Epilogue::saveAndNotify);
}
