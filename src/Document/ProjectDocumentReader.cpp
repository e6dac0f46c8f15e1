// The package reader: fills the document's fields from a package folder. Lenient: only a package
// that is not a folder fails; a member that cannot be read leaves its field as it was. A member
// that is there but cannot be used (undecodable, not a regular file or folder, too large, a name
// that is not UTF-8, a still no stack uses, a stack naming a video that is not a local file, a stack
// file read as the name of another) and every entry the reader does not know is reported as damaged
// and carried, untouched, into the next save's "damaged" folder. The whole read holds at most
// kMaxPackageReadBytes of opened contents beside the tags (kMaxTagMemberBytes), and no member more
// than its kind's cap. Any thread, on a
// document no other thread touches meanwhile (a package is read off the main thread).
#include "Document/ProjectDocument.h"

#include "Platform/FileBookmark.h"
#include "Platform/FileOperations.h"
#include "Platform/Log.h"
#include "Platform/PackageSafeWrite.h"
#include "Platform/SafePath.h"
#include "Platform/SerialQueue.h"
#include "Shared/ProjectPackageSupport.h"
#include "Shared/StableTextHash.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackContentChecks.h"
#include "Stack/StackTypes.h"
#include "Track/TrackRowsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <limits>
#include <set>

using namespace ProjectPackageSupport;
using Platform::FileTree;

namespace {

const QStringList kEmbeddedVideoExtensions = {"mp4", "mov", "m4v", "avi", "mkv", "mts", "m2ts"};

QString withoutAll(QString name, const QString& extension) {
    return name.remove(extension);
}

// Every entry the package may hold at its top level that the reader or writer knows.
bool isKnownTopLevelName(const QString& name) {
    static const QStringList known = {kTrackMember,           kBookmarksFolder,     kLegacyBookmarkMember,
                                      kStacksFolder,          kActiveStackMember,   kPreviousStackMember,
                                      kActiveReportMember,    kTemplateRefMember,   kLegacyTagWindowsFolder,
                                      kTrackRowsMember,       kVideoDurationMember, kSourcesMember,
                                      kEmbeddedSourcesMember, kFramesFolder,        kMediaFolder,
                                      kUserStacksMember,      kDamagedFolder};
    return known.contains(name);
}

} // namespace

void ProjectDocument::noteDamaged(const QString& member, const QString& reason, const FileTree* entry) {
    m_damagedMembers.push_back({member, reason});
    m_hasUnpreservedDamage = true;
    // Kept untouched: carried from the package by path (never loaded), or held when built in memory.
    bool kept = false;
    if (entry && !entry->sourcePath().isEmpty()) {
        kept = keepDamagedEntry(member, QFile::encodeName(entry->sourcePath()));
    } else if (const std::optional<QByteArray> bytes = entry ? entry->regularFileContents() : std::nullopt) {
        m_preservedDamagedMembers[keptDamagedName(member)] = *bytes;
        kept = true;
    }
    Platform::Log::warning(
        QStringLiteral("[Zentu]"),
        QStringLiteral("project member %1 is damaged (%2); autosave is paused%3")
            .arg(member, reason, kept ? QStringLiteral(" and it is kept for the next save") : QString()));
}

bool ProjectDocument::keepDamagedEntry(const QString& member, const QByteArray& nativePath) {
    const QByteArray package = QFile::encodeName(packageBeingRead());
    if (package.isEmpty() || !nativePath.startsWith(QByteArray(package + '/'))) {
        return false;
    }
    m_carriedDamagedMembers[keptDamagedName(member)] = nativePath.mid(package.size() + 1);
    return true;
}

QString ProjectDocument::keptDamagedName(const QString& member) const {
    // Named by member and time, so bytes kept by earlier saves (carried over) are never replaced;
    // a long member name is shortened and told apart by its hash, so the name always fits.
    QString folderAndName = member;
    folderAndName.replace(u'/', u'_');
    const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    constexpr int kReserve = 64; // time, hash and a counter
    QString stem = Platform::SafePath::fileNameComponent(folderAndName, QStringLiteral("member"), kReserve);
    if (stem != folderAndName) {
        stem += u'-' + stableTextHashText(member);
    }
    stem += u'-' + time;
    QString name = stem;
    for (int suffix = 2; m_preservedDamagedMembers.count(name) > 0 || m_carriedDamagedMembers.count(name) > 0;
         ++suffix) {
        name = stem + u'-' + QString::number(suffix);
    }
    return name;
}

void ProjectDocument::read(const FileTree& package, const QString&) {
    if (!package.isDirectory()) {
        throw Platform::DocumentError(QStringLiteral("ProjectDocument"), 1,
                                      QStringLiteral("Invalid project package format"));
    }
    m_damagedMembers.clear();
    m_hasUnpreservedDamage = false;
    m_preservedDamagedMembers.clear();
    m_carriedDamagedMembers.clear();
    m_readPackagePath = package.sourcePath();
    ReadBudget budget;
    try {
        readMembers(package, budget);
    } catch (const std::bad_alloc&) {
        m_readPackagePath.clear();
        throw Platform::DocumentError(Platform::DocumentError::fileReadFailed,
                                      QStringLiteral("There is not enough memory to open the project."));
    }
    noteUnknownEntries(package);
    m_readPackagePath.clear();
}

QString ProjectDocument::packageBeingRead() const {
    return m_readPackagePath;
}

void ProjectDocument::noteUnknownEntries(const FileTree& package) {
    // What the reader does not know may be a newer program's or a damaged member: it is kept, and
    // writing over the package waits for the user as for any other damage.
    const QString unknown = QStringLiteral("the program does not know it");
    for (const auto& [name, entry] : package.children()) {
        if (!isKnownTopLevelName(name)) {
            noteDamaged(name, unknown, &entry);
        }
    }
    noteUnlistedEntries(package, QString());
    if (const FileTree* damaged = package.child(kDamagedFolder); damaged && !damaged->isDirectory()) {
        noteDamaged(kDamagedFolder, QStringLiteral("it is not a folder"), damaged);
    }
    if (const FileTree* stacks = package.child(kStacksFolder); stacks && stacks->isDirectory()) {
        for (const auto& [name, entry] : stacks->children()) {
            if (!name.endsWith(kStackExtension)) {
                noteDamaged(kStacksFolder + u'/' + name, unknown, &entry);
            }
        }
    }
}

void ProjectDocument::noteUnlistedEntries(const FileTree& folder, const QString& prefix) {
    for (const QByteArray& raw : folder.unlistedNames()) {
        // A name that is not UTF-8 (or not a safe name) cannot be named in the program.
        const QString shown = prefix + QString::fromUtf8(raw);
        m_damagedMembers.push_back({shown, QStringLiteral("its name cannot be read")});
        m_hasUnpreservedDamage = true;
        keepDamagedEntry(shown, QFile::encodeName(folder.sourcePath()) + '/' + raw);
    }
}

void ProjectDocument::readMembers(const FileTree& package, ReadBudget& budget) {
    // Opens a data member and decodes it. A member that is there but cannot be used counts as
    // damaged and is kept; an absent member is skipped.
    // The tags have a cap of their own instead of a share of the budget.
    enum class Charged { toBudget, ownCap };
    const auto readData = [&](const FileTree* member, const QString& memberName,
                              const std::function<void(const QByteArray&)>& decode,
                              qint64 kindCap = kMaxSmallMemberBytes, Charged charged = Charged::toBudget) {
        if (!member) {
            return false;
        }
        bool openFailed = false;
        QString whyNot;
        const std::optional<QByteArray> bytes = openMember(
            member, &openFailed, charged == Charged::toBudget ? &budget : nullptr, &whyNot, kindCap);
        if (!bytes) {
            noteDamaged(memberName, whyNot, member);
            return false;
        }
        try {
            decode(*bytes);
            return true;
        } catch (const ZentuError& error) {
            noteDamaged(memberName, openFailed ? QStringLiteral("its seal is damaged") : error.text(),
                        member);
        } catch (const std::bad_alloc&) {
            noteDamaged(memberName, QStringLiteral("there is not enough memory to read it"), member);
        }
        return false;
    };
    // A text member that is there but cannot be read (not a regular file, too large, not UTF-8) is
    // damage like any other: the next save would write over it.
    const auto readText = [&](const QString& name) -> std::optional<QString> {
        std::optional<QString> text;
        readData(package.child(name), name, [&text](const QByteArray& bytes) {
            text = decodeUtf8(bytes);
            if (!text) {
                throw JsonDecodeError(JsonDecodeError::invalidValue, QStringLiteral("it is not UTF-8 text"));
            }
        });
        return text;
    };

    if (const FileTree* bookmarks = package.child(kBookmarksFolder); bookmarks && !bookmarks->isDirectory()) {
        noteDamaged(kBookmarksFolder, QStringLiteral("it is not a folder"), bookmarks);
    } else if (bookmarks) {
        noteUnlistedEntries(*bookmarks, kBookmarksFolder + u'/');
        for (const auto& [name, member] : bookmarks->children()) {
            readData(&member, kBookmarksFolder + u'/' + name, [this](const QByteArray& bytes) {
                const JsonCoding::ObjectReader entry(JsonCoding::parseObject(bytes), QString());
                const QString key = entry.string(QStringLiteral("key"));
                const QString text = entry.string(QStringLiteral("bookmark"));
                const auto bookmark =
                    QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (!bookmark) {
                    throw JsonDecodeError(JsonDecodeError::invalidValue,
                                          QStringLiteral("bookmark: not valid Base64"));
                }
                videoBookmarks[key] = *bookmark;
            });
        }
    }
    if (const std::optional<QByteArray> legacy =
            openMember(package.child(kLegacyBookmarkMember), nullptr, &budget)) {
        legacyVideoBookmark = *legacy;
    }
    readData(
        package.child(kTrackMember), kTrackMember,
        [this](const QByteArray& bytes) { tagsData = TagExportData::decode(bytes, JsonDateForm::iso8601); },
        kMaxTagMemberBytes, Charged::ownCap);

    readStacks(package, budget);
    readData(package.child(kUserStacksMember), kUserStacksMember, [this](const QByteArray& bytes) {
        const JsonCoding::ObjectReader reader(JsonCoding::parseObject(bytes), QString());
        for (const QJsonValue& name : reader.array(QStringLiteral("stacks"))) {
            if (name.isString() && stacksData.count(name.toString()) > 0) {
                m_userCreatedStackNames.insert(name.toString());
            }
        }
    });

    const std::optional<QString> active = readText(kActiveStackMember);
    if (active && !active->isEmpty() && stacksData.count(*active) > 0) {
        currentStackName = *active;
    } else if (!stacksData.empty() && stacksData.count(QStringLiteral("Default")) == 0) {
        currentStackName = stacksData.begin()->first;
    }
    if (package.child(kPreviousStackMember)) {
        previousStackName = readText(kPreviousStackMember);
    }
    if (package.child(kActiveReportMember)) {
        const std::optional<QString> report = readText(kActiveReportMember);
        activeReportName = report && !report->isEmpty() ? report : std::nullopt;
    }

    std::map<QString, QByteArray> usable;
    for (const auto& [name, data] : stacksData) {
        if (!isEmptyStackData(data) || m_userCreatedStackNames.count(name) > 0) {
            usable.emplace(name, data);
        }
    }
    if (!usable.empty()) {
        currentStackName = resolvedActiveName(currentStackName, stacksData);
        stacksData = std::move(usable);
    }

    if (const FileTree* media = package.child(kMediaFolder); media && !media->isDirectory()) {
        // Saves carry "media" over as a folder; a link or file there is kept aside instead.
        noteDamaged(kMediaFolder, QStringLiteral("it is not a folder"), media);
    } else if (media) {
        embeddedVideoFilename.reset();
        for (const auto& [name, member] : media->children()) {
            if (member.isRegularFile() &&
                kEmbeddedVideoExtensions.contains(QFileInfo(name).suffix().toLower())) {
                embeddedVideoFilename = name;
                break;
            }
        }
    }

    // The template reference first; the older tag-window folder when there is none that can be used
    // (absent, not a file, unreadable, too large or undecodable).
    bool haveTemplateRef = false;
    if (const FileTree* member = package.child(kTemplateRefMember); member && member->isRegularFile()) {
        haveTemplateRef = readData(member, kTemplateRefMember, [this](const QByteArray& bytes) {
            templateRef = TemplateRef::decode(bytes);
        });
        if (!haveTemplateRef) {
            templateRef.reset();
        }
    }
    if (const FileTree* legacy = package.child(kLegacyTagWindowsFolder);
        !haveTemplateRef && legacy && legacy->isDirectory()) {
        for (const auto& [name, child] : legacy->children()) {
            if (!name.endsWith(kLegacyTagWindowExtension)) {
                continue;
            }
            if (const std::optional<QByteArray> bytes =
                    openMember(&child, nullptr, &budget, nullptr, kMaxDataMemberBytes)) {
                legacyTagWindowConfigs[withoutAll(name, kLegacyTagWindowExtension)] = *bytes;
            }
        }
    }

    readData(package.child(kTrackRowsMember), kTrackRowsMember, [this](const QByteArray& bytes) {
        const TrackRowsFile file =
            TrackRowsFile::fromJson(JsonCoding::parseObject(bytes), JsonDateForm::iso8601);
        trackRowStore.replaceAll(file.rows);
    });
    if (const std::optional<QString> duration = readText(kVideoDurationMember)) {
        if (const std::optional<double> seconds = parseDuration(*duration)) {
            videoDurationSeconds = seconds;
        }
    }
    readData(package.child(kSourcesMember), kSourcesMember, [this](const QByteArray& bytes) {
        sourceGroup = SourceGroup::fromJson(JsonCoding::parseObject(bytes));
    });
    readData(package.child(kEmbeddedSourcesMember), kEmbeddedSourcesMember, [this](const QByteArray& bytes) {
        const QJsonObject object = JsonCoding::parseObject(bytes);
        std::map<QString, QString> table;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString()) {
                throw JsonDecodeError(JsonDecodeError::wrongType,
                                      QStringLiteral("%1: expected a string").arg(it.key()));
            }
            table[it.key()] = it.value().toString();
        }
        embeddedSources = std::move(table);
    });

    if (const FileTree* frames = package.child(kFramesFolder); frames && !frames->isDirectory()) {
        noteDamaged(kFramesFolder, QStringLiteral("it is not a folder"), frames);
    } else if (frames) {
        readFrames(*frames);
    }
}

void ProjectDocument::readFrames(const FileTree& frames) {
    const std::vector<FrameReference> references = referencedFrames();
    std::set<QString> named;
    for (const FrameReference& frame : references) {
        named.insert(frame.filename);
    }
    // A still the program cannot use is kept aside, never dropped by the next save: the stacks'
    // stills are written afresh from the frame store, so anything else in "frames" would be lost.
    noteUnlistedEntries(frames, kFramesFolder + u'/');
    const auto isUsablePicture = [](const FileTree& image) {
        if (!image.sourcePath().isEmpty()) {
            return isAcceptableFrameFile(image.sourcePath());
        }
        const std::optional<QByteArray> bytes = image.regularFileContents(kMaxFrameBytes);
        return bytes && isAcceptableFrameImage(*bytes);
    };
    std::set<QString> usable;
    for (const auto& [name, image] : frames.children()) {
        const QString member = kFramesFolder + u'/' + name;
        if (!image.isRegularFile()) {
            noteDamaged(member, QStringLiteral("it is not a regular file"), &image);
        } else if (named.count(name) == 0) {
            noteDamaged(member, QStringLiteral("no stack uses it"), &image);
        } else if (!isAcceptableFrameName(name) || !isUsablePicture(image)) {
            noteDamaged(member, QStringLiteral("it is not a PNG or JPEG picture the program can use"),
                        &image);
        } else {
            usable.insert(name);
        }
    }
    // The package's stills go into the frame store where it lacks them; the store's folders are
    // checked on the way, so a linked folder there is never written through.
    for (const FrameReference& frame : references) {
        const FileTree* image = frames.child(frame.filename);
        const std::optional<QString> target =
            usable.count(frame.filename) > 0 ? FrameCaptureUtility::framePath(frame.videoURL, frame.filename)
                                             : std::nullopt;
        if (!image || !target || Platform::FileOperations::exists(*target)) {
            continue;
        }
        if (const std::optional<QByteArray> bytes = image->regularFileContents(kMaxFrameBytes);
            bytes && isAcceptableFrameImage(*bytes)) {
            try {
                Platform::FileOperations::writeNewFile(*target, *bytes);
            } catch (const Platform::DocumentError&) {}
        }
    }
}

void ProjectDocument::readStacks(const FileTree& package, ReadBudget& budget) {
    const FileTree* stacks = package.child(kStacksFolder);
    if (!stacks) {
        return;
    }
    if (!stacks->isDirectory()) {
        noteDamaged(kStacksFolder, QStringLiteral("it is not a folder"), stacks);
        return;
    }
    noteUnlistedEntries(*stacks, kStacksFolder + u'/');
    // The reader names a stack by its file name without every ".zentu-stack", so two files may give
    // one name. The file written under that name is read first and kept; another is set aside.
    std::vector<std::pair<QString, const FileTree*>> files;
    for (const auto& [fileName, member] : stacks->children()) {
        if (fileName.endsWith(kStackExtension)) {
            files.emplace_back(fileName, &member);
        }
    }
    std::stable_partition(files.begin(), files.end(), [](const auto& file) {
        return withoutAll(file.first, kStackExtension) + kStackExtension == file.first;
    });
    std::set<QString> named;
    for (const auto& [fileName, member] : files) {
        const QString memberName = kStacksFolder + u'/' + fileName;
        const QString name = withoutAll(fileName, kStackExtension);
        if (named.count(name) > 0) {
            noteDamaged(memberName,
                        QStringLiteral("another stack file is read as the same stack “%1”").arg(name),
                        member);
            continue;
        }
        bool openFailed = false;
        QString whyNot;
        const std::optional<QByteArray> bytes =
            openMember(member, &openFailed, &budget, &whyNot, kMaxDataMemberBytes);
        if (!bytes) {
            noteDamaged(memberName, whyNot, member);
            continue;
        }
        // Data that does not decode (a damaged seal, cut short, not a stack) is kept aside as it is,
        // never sealed again as a stack; so is a stack that names a video that is not a local file
        // (or a still name that cannot be used).
        try {
            std::optional<Stack> stack;
            try {
                stack = Stack::decode(*bytes);
            } catch (const ZentuError& error) {
                noteDamaged(memberName, openFailed ? QStringLiteral("its seal is damaged") : error.text(),
                            member);
                continue;
            }
            if (const std::optional<QString> problem = StackContentChecks::problemWith(*stack)) {
                noteDamaged(memberName, *problem, member);
                continue;
            }
            stacksData[name] = repairedStackData(*bytes, *stack, name);
            named.insert(name);
        } catch (const std::bad_alloc&) {
            noteDamaged(memberName, QStringLiteral("there is not enough memory to read it"), member);
        }
    }
}

std::unique_ptr<ProjectDocument> ProjectDocument::readForeignBundle(const QString& packagePath) {
    auto document = std::make_unique<ProjectDocument>();
    readForeignBundleInto(*document, packagePath);
    return document;
}

void ProjectDocument::readForeignBundleInto(ProjectDocument& document, const QString& packagePath) {
    // A save of that project interrupted between its renames may have left it only in a sibling.
    Platform::recoverInterruptedSave(packagePath);
    const FileTree package = FileTree::read(packagePath);
    document.read(package, fileExtension());
    document.setFileURL(packagePath);
    if (document.applyEmbeddedSourceRemap()) {
        document.rehydrateBundledFrames();
    }
    if (document.embeddedVideoFilename) {
        const std::optional<QString> embedded = Platform::SafePath::existingRegularFileInside(
            *document.fileURL(), kMediaFolder + u'/' + *document.embeddedVideoFilename,
            std::numeric_limits<qint64>::max());
        if (embedded) {
            const QUrl target = QUrl::fromLocalFile(*embedded);
            document.normalizeEmbeddedVideoURLs(target);
            if (!document.videoURL) {
                document.videoURL = target;
                if (const std::optional<QByteArray> bookmark = document.makeSourceBookmark(target)) {
                    document.videoBookmarks[keyOf(target)] = *bookmark;
                }
                document.seedSourceGroupIfNeeded(target);
            }
        }
    }
}

// --- reading off the main thread ----------------------------------------------------------------

std::function<void()> ProjectDocument::beforeBackgroundRead;

namespace {

// The program's one read worker: package reads run one after another, never on the main thread.
Platform::SerialQueue& readQueue() {
    static Platform::SerialQueue queue(QStringLiteral("zentu.document.read"));
    return queue;
}

Platform::DocumentError readFailure(const QString& text) {
    return Platform::DocumentError(Platform::DocumentError::fileReadFailed, text);
}

} // namespace

void ProjectDocument::readOnWorker(std::unique_ptr<ProjectDocument> document,
                                   std::function<void(ProjectDocument&)> read,
                                   std::function<void(ProjectDocument&)> finishOnMain,
                                   ReadCompletion completion) {
    struct Handover {
        std::unique_ptr<ProjectDocument> document;
        std::optional<Platform::DocumentError> error;
    };
    auto handover = std::make_shared<Handover>();
    handover->document = std::move(document);
    const std::function<void()> hook = beforeBackgroundRead;
    // Everything the main thread needs again is moved on, never copied on the worker.
    readQueue().async([handover, hook, read = std::move(read), finishOnMain = std::move(finishOnMain),
                       completion = std::move(completion)]() mutable {
        // Read worker: until it is handed back, nothing else touches the document.
        try {
            if (hook) {
                hook();
            }
            read(*handover->document);
        } catch (const Platform::DocumentError& error) {
            handover->error = error;
        } catch (const ZentuError& error) {
            handover->error = Platform::DocumentError(error.domain(), error.code(), error.text());
        } catch (const std::bad_alloc&) {
            handover->error = readFailure(QStringLiteral("There is not enough memory to open the project."));
        } catch (const std::exception& error) {
            handover->error = readFailure(QString::fromLocal8Bit(error.what()));
        }
        Platform::runOnMain([handover = std::move(handover), finishOnMain = std::move(finishOnMain),
                             completion = std::move(completion)] {
            if (!handover->error) {
                try {
                    finishOnMain(*handover->document);
                } catch (const Platform::DocumentError& error) {
                    handover->error = error;
                }
            }
            if (handover->error) {
                handover->document.reset();
            }
            if (completion) {
                completion(std::move(handover->document), handover->error);
            }
        });
    });
}

void ProjectDocument::readInBackground(const QString& path, ReadCompletion completion) {
    readOnWorker(
        std::make_unique<ProjectDocument>(),
        [path](ProjectDocument& document) { document.readContents(path, typeName()); },
        [path](ProjectDocument& document) { document.adoptReadLocation(path, typeName()); },
        std::move(completion));
}

void ProjectDocument::readForeignBundleInBackground(const QString& packagePath, ReadCompletion completion) {
    readOnWorker(
        std::make_unique<ProjectDocument>(),
        [packagePath](ProjectDocument& document) { readForeignBundleInto(document, packagePath); },
        [](ProjectDocument&) {}, std::move(completion));
}
