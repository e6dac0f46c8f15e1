// The package writer: the document's fields as a tree of members, sealed except the frames.
#include "Document/ProjectDocument.h"

#include "Platform/FileOperations.h"
#include "Platform/Log.h"
#include "Platform/SafePath.h"
#include "Shared/JsonCoding.h"
#include "Shared/ProjectPackageSupport.h"
#include "Stack/FrameCaptureUtility.h"
#include "Track/TrackRowsFile.h"

#include <QJsonArray>

#include <atomic>
#include <memory>

using namespace ProjectPackageSupport;
using Platform::FileTree;

namespace {

// Clears a flag on every way out of a scope.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag)
        : m_flag(flag) {
        m_flag = true;
    }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
};

// What one write may still put into the members the reader counts against its budget: a package
// is written only when it can be read back whole.
struct WriteBudget {
    std::atomic<qint64> remaining{kMaxPackageReadBytes};
};
using SharedWriteBudget = std::shared_ptr<WriteBudget>;

// Refuses content the reader would refuse: more than its kind's cap, or more than is left of the
// package's budget (none for the tags, which have their own cap). `size` is the member's content so
// far, `charged` what this member took from the budget so far (a member produced twice is counted once).
void chargeMember(const QString& name, qint64 size, qint64 kindCap, WriteBudget* budget,
                  std::atomic<qint64>& charged) {
    if (size > kindCap) {
        throw Platform::DocumentError(
            Platform::DocumentError::memberTooLarge,
            QStringLiteral("“%1” is too large to be saved: it holds more than %2 MB.")
                .arg(name)
                .arg(kindCap >> 20));
    }
    const qint64 more = size - charged.exchange(size);
    if (budget && budget->remaining.fetch_sub(more) < more) {
        throw Platform::DocumentError(
            Platform::DocumentError::memberTooLarge,
            QStringLiteral("The project is too large to be saved: its stacks and other data hold more "
                           "than %1 MB.")
                .arg(kMaxPackageReadBytes >> 20));
    }
}

using ContentWriter = std::function<void(const ZentuCrypto::ContentSink&)>;

// Members whose reader parses them with JsonCoding::parseObject, and so checks its value limits.
enum class MemberText { json, other };

// Seals what `write` hands over in pieces, charging each piece as it passes, so content past a cap
// fails the write there; JSON content is held to the reader's value limits on the way.
QByteArray sealCharged(const QString& name, const ContentWriter& write, qint64 kindCap, WriteBudget* budget,
                       std::atomic<qint64>& charged, MemberText text) {
    return sealStreamed(
        [&](const ZentuCrypto::ContentSink& seal) {
            qint64 size = 0;
            JsonCoding::ValueLimits limits;
            try {
                write([&](std::string_view piece) {
                    size += qint64(piece.size());
                    chargeMember(name, size, kindCap, budget, charged);
                    if (text == MemberText::json) {
                        try {
                            limits.feed(piece);
                        } catch (const JsonDecodeError& error) {
                            throw Platform::DocumentError(
                                Platform::DocumentError::memberTooLarge,
                                QStringLiteral("“%1” is too large to be saved: it would not open again (%2).")
                                    .arg(name, error.text()));
                        }
                    }
                    seal(piece);
                });
            } catch (const ZentuCrypto::CryptoError&) {
                throw; // the seal's own, named by sealStreamed
            } catch (const ZentuError& error) {
                throw Platform::DocumentError(
                    error.domain(), error.code(),
                    QStringLiteral("Could not write “%1”: %2").arg(name, error.text()));
            }
        },
        name);
}

// A member sealed as its content is written, on the writing thread; `write` works on copies captured
// on the main thread when the package was assembled. Content written in pieces is never held whole.
void addStreamSealed(FileTree& folder, const QString& name, ContentWriter write,
                     const SharedWriteBudget& budget, qint64 kindCap, MemberText text = MemberText::other) {
    auto charged = std::make_shared<std::atomic<qint64>>(0);
    folder.addChild(name,
                    FileTree::deferredFile([name, write = std::move(write), budget, kindCap, charged, text] {
                        return sealCharged(name, write, kindCap, budget.get(), *charged, text);
                    }));
}

// A member encoded and sealed on the writing thread. `encode` works on copies captured on the main
// thread when the package was assembled, so it sees the fields as they were then.
void addSealed(FileTree& folder, const QString& name, std::function<QByteArray()> encode,
               const SharedWriteBudget& budget, qint64 kindCap = kMaxSmallMemberBytes) {
    addStreamSealed(
        folder, name,
        [encode = std::move(encode)](const ZentuCrypto::ContentSink& sink) {
            const QByteArray content = encode();
            sink(std::string_view(content.constData(), size_t(content.size())));
        },
        budget, kindCap);
}

void addSealed(FileTree& folder, const QString& name, const QByteArray& bytes,
               const SharedWriteBudget& budget, qint64 kindCap = kMaxSmallMemberBytes) {
    addSealed(
        folder, name, [bytes] { return bytes; }, budget, kindCap);
}

QByteArray pretty(const QJsonObject& object) {
    return JsonCoding::serialize(object, JsonLayout::pretty);
}

// The member name of a stack. Names the user typed are checked when stacks are made; a name that
// arrived some other way and cannot be a file name is written under a safe form of it.
QString stackFileName(const QString& name, const FileTree& folder) {
    QString fileName = name + kStackExtension;
    if (!Platform::SafePath::isSingleComponent(fileName)) {
        fileName = Platform::SafePath::fileNameComponent(name, QStringLiteral("Stack"), 16) + kStackExtension;
        Platform::Log::warning(QStringLiteral("[Zentu]"),
                               QStringLiteral("stack name unfit for a file; stored as %1").arg(fileName));
    }
    for (int suffix = 2; folder.child(fileName); ++suffix) {
        fileName = Platform::SafePath::fileNameComponent(name, QStringLiteral("Stack"), 24) + u' ' +
                   QString::number(suffix) + kStackExtension;
    }
    return fileName;
}

} // namespace

FileTree ProjectDocument::fileWrapper(const QString&) {
    FlagGuard saving(m_isSaving);
    if (onWillSave) {
        onWillSave();
    }
    try {
        return assemblePackage();
    } catch (const ZentuError& error) {
        throw Platform::DocumentError(error.domain(), error.code(), error.text());
    }
}

FileTree ProjectDocument::assemblePackage() const {
    FileTree package = FileTree::directory();
    const auto budget = std::make_shared<WriteBudget>();
    // The tags are read without a JSON tree, so no count of JSON values holds them: only their number
    // (the lists' lengths) and their own cap, outside the package's budget.
    if (const std::optional<QString> problem = tagsData.storageProblem()) {
        throw Platform::DocumentError(
            Platform::DocumentError::memberTooLarge,
            QStringLiteral("“%1” is too large to be saved: %2.").arg(kTrackMember, *problem));
    }
    addStreamSealed(
        package, kTrackMember,
        [tags = tagsData](const ZentuCrypto::ContentSink& sink) {
            tags.encode(JsonDateForm::iso8601, JsonLayout::pretty, sink);
        },
        nullptr, kMaxTagMemberBytes);

    if (!videoBookmarks.empty()) {
        FileTree bookmarks = FileTree::directory();
        for (const auto& [key, bookmark] : videoBookmarks) {
            const QJsonObject entry{{QStringLiteral("key"), key},
                                    {QStringLiteral("bookmark"), QString::fromLatin1(bookmark.toBase64())}};
            addSealed(bookmarks, bookmarkFilename(key), pretty(entry), budget);
        }
        package.addChild(kBookmarksFolder, bookmarks);
    }

    // One decoding of each stack answers both emptiness and the frames it refers to.
    const std::map<QString, StackSummary> summaries = summarizeStacks();
    const auto [stacks, activeName] = persistedStacks([&summaries](const QString& name, const QByteArray&) {
        const auto found = summaries.find(name);
        return found != summaries.end() && found->second.isEmpty;
    });
    FileTree stackFolder = FileTree::directory();
    for (const auto& [name, data] : stacks) {
        addSealed(stackFolder, stackFileName(name, stackFolder), data, budget, kMaxDataMemberBytes);
    }
    package.addChild(kStacksFolder, stackFolder);
    addSealed(package, kActiveStackMember, activeName.toUtf8(), budget);

    QJsonArray keptEmptyStacks;
    for (const QString& name : m_userCreatedStackNames) {
        if (stacks.count(name) > 0) {
            keptEmptyStacks.append(name);
        }
    }
    if (!keptEmptyStacks.isEmpty()) {
        addSealed(package, kUserStacksMember,
                  pretty(QJsonObject{{QStringLiteral("stacks"), keptEmptyStacks}}), budget);
    }

    if (previousStackName) {
        addSealed(package, kPreviousStackMember, previousStackName->toUtf8(), budget);
    }
    if (activeReportName) {
        addSealed(package, kActiveReportMember, activeReportName->toUtf8(), budget);
    }
    if (templateRef) {
        addSealed(package, kTemplateRefMember, templateRef->encode(), budget);
    }
    addSealed(package, kTrackRowsMember,
              pretty(TrackRowsFile{trackRowStore.rows()}.toJson(JsonDateForm::iso8601)), budget);
    if (videoDurationSeconds && std::isfinite(*videoDurationSeconds) && *videoDurationSeconds > 0) {
        addSealed(package, kVideoDurationMember, durationText(*videoDurationSeconds).toUtf8(), budget);
    }
    if (!sourceGroup.entries.empty()) {
        addSealed(
            package, kSourcesMember, [group = sourceGroup] { return pretty(group.toJson()); }, budget);
    }
    if (!embeddedSources.empty()) {
        QJsonObject table;
        for (const auto& [key, relative] : embeddedSources) {
            table.insert(key, relative);
        }
        addSealed(package, kEmbeddedSourcesMember, pretty(table), budget);
    }

    FileTree frames = FileTree::directory();
    std::vector<FrameReference> references;
    for (const auto& [name, summary] : summaries) {
        references.insert(references.end(), summary.frames.begin(), summary.frames.end());
    }
    for (const FrameReference& frame : references) {
        if (frames.child(frame.filename) || !isAcceptableFrameName(frame.filename)) {
            continue;
        }
        // Read through the checked look-up: a frame-store folder that is a link is not followed.
        const std::optional<QString> path = FrameCaptureUtility::framePath(frame.videoURL, frame.filename);
        if (const std::optional<QByteArray> bytes =
                path ? Platform::FileOperations::readRegularFile(*path, kMaxFrameBytes) : std::nullopt;
            bytes && isAcceptableFrameImage(*bytes)) {
            frames.addChild(frame.filename, FileTree::file(*bytes));
        }
    }
    if (!frames.children().empty()) {
        package.addChild(kFramesFolder, frames);
    }

    if (!m_preservedDamagedMembers.empty()) {
        FileTree damaged = FileTree::directory();
        for (const auto& [name, bytes] : m_preservedDamagedMembers) {
            if (!damaged.addChild(name, FileTree::file(bytes))) {
                Platform::Log::warning(QStringLiteral("[Zentu]"),
                                       QStringLiteral("damaged data could not be kept as %1").arg(name));
            }
        }
        package.addChild(kDamagedFolder, damaged);
    }
    return package;
}
