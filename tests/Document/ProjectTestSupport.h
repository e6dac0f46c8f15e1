/*
 * Prepares project packages and stack data for tests and inspects what a save leaves on disk. A
 * save goes through saveAndWait, which hands the document a callback from SaveResult and waits
 * until that callback has run before reading the error. writeSealed and openedMember are the two
 * directions of the same codec, so a test can plant a member and read one back in plain form. The
 * item builders feed stackWith, whose encoded bytes serve as the content of a stack. inodeOf and
 * linkCount let a test tell a file that was linked from one that was written anew.
 */
#pragma once

// Helpers shared by the project document tests.

#include "Document/ProjectDocument.h"
#include "Platform/FileTree.h"
#include "Shared/ProjectPackageSupport.h"
#include "Shared/ZentuCrypto.h"
#include "Stack/StackTypes.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>
#include <ostream>
#include <sys/stat.h>

// Readable failure messages for Qt text types.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}

namespace ProjectTests {

// Exposes the write step's planning so a forked child can run the writer by itself.
class PlannableDocument : public ProjectDocument {
public:
    using ProjectDocument::prepareWrite;
};

using TestSupport::spin;
using TestSupport::waitUntil;

// Records how often a completion ran as well as its last outcome, so a test can notice a second
// call.
struct SaveResult {
    int calls = 0;
    std::optional<Platform::DocumentError> error;
    // The returned callback captures `this`, so it writes into this very object and not into a
    // copy. The object has to stay in place for as long as the callback may run.
    Platform::Document::Completion completion() {
        return [this](const std::optional<Platform::DocumentError>& result) {
            ++calls;
            error = result;
        };
    }
};

// Saves and waits for the completion; returns the error, if any.
inline std::optional<Platform::DocumentError>
saveAndWait(ProjectDocument& document, const QString& path,
            Platform::SaveOperation operation = Platform::SaveOperation::saveAs) {
    SaveResult result;
    document.save(path, ProjectDocument::typeName(), operation, result.completion());
    // The count is awaited, not the error: a successful save leaves `error` empty, which looks the
    // same as no answer yet.
    if (!waitUntil([&] { return result.calls > 0; })) {
        return Platform::DocumentError(Platform::DocumentError::fileWriteFailed, "the save never completed");
    }
    return result.error;
}

inline std::unique_ptr<ProjectDocument> openPackage(const QString& path) {
    auto document = std::make_unique<ProjectDocument>();
    document->readFromURL(path, ProjectDocument::typeName());
    return document;
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike here.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A package member's bytes opened with the sealed-file codec.
inline QByteArray openedMember(const QString& path) {
    return ZentuCrypto::open(readFile(path));
}

inline void writeSealed(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(ZentuCrypto::seal(bytes));
}

inline ino_t inodeOf(const QString& path) {
    // Zeroed first, so a path that stat cannot reach reports inode 0. Two missing paths therefore
    // compare equal.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

inline nlink_t linkCount(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_nlink;
}

// The id and the category are random on each call, so two tags with the same title still differ
// and share no category.
inline VideoTag makeTag(const QString& title, const QUrl& video, double start = 1, double duration = 2,
                        const QString& notes = QString()) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.timestamp = start;
    tag.duration = duration;
    tag.categoryId = QUuid::createUuid();
    tag.title = title;
    tag.notes = notes;
    tag.videoURL = video;
    tag.createdAt = QDateTime::currentDateTimeUtc();
    // Copied instead of reading the clock again, so the two dates are exactly equal.
    tag.modifiedAt = tag.createdAt;
    return tag;
}

inline StackItem clipItem(const QUrl& video, double start = 1, double end = 3) {
    // Both pairs of times get the same range: with the defaults they are 1, 3 and 1, 3.
    return StackItem::make(StackItemContent::clip({QUuid::createUuid(), video, start, end, start, end}));
}

inline StackItem stopFrameItem(const QUrl& video, const QString& imageFilename) {
    return StackItem::make(StackItemContent::stopFrame({video, 2, 3, imageFilename}));
}

// Stack JSON holding the given items in one row.
inline QByteArray stackWith(const std::vector<StackItem>& items,
                            const QUrl& video = QUrl::fromLocalFile("/")) {
    Stack stack = Stack::make(video);
    // No items gives a stack without rows, not a stack with one empty row; emptyStack depends on
    // this.
    if (!items.empty()) {
        StackRow row = StackRow::make("Pass");
        row.items = items;
        stack.rows.push_back(row);
    }
    return stack.encode();
}

// Frame bytes that pass the picture check: the PNG signature, then `text`.
inline QByteArray pngBytes(const QByteArray& text) {
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + text;
}

inline QByteArray emptyStack() {
    return stackWith({});
}

} // namespace ProjectTests
