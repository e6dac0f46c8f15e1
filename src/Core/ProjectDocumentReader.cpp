// The package reader: fills the document's fields from a package folder. Lenient: only a package
// that is not a folder fails; a member that cannot be read leaves its field as it was. A data
// member that is there but cannot be used (undecodable, not a regular file, too large, a name that
// is not UTF-8) is reported as damaged and carried, untouched, into the next save's "damaged"
// folder; entries the reader does not know are carried to the same place in the next package.
// The whole read holds at most kMaxPackageReadBytes of opened contents.
#include "Core/ProjectDocument.h"

#include "Core/ProjectPackageSupport.h"
#include "Core/StableTextHash.h"
#include "Platform/FileBookmark.h"
#include "Platform/FileOperations.h"
#include "Platform/Log.h"
#include "Platform/SafePath.h"
#include "Stack/FrameCaptureUtility.h"
#include "Track/TrackRowsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

using namespace ProjectPackageSupport;
using Platform::FileTree;

namespace {

// Lower case and without the dot, because readMembers() compares them with the lower-cased suffix:
// "Clip.MOV" gives "mov" and matches.
const QStringList kEmbeddedVideoExtensions = {"mp4", "mov", "m4v", "avi", "mkv", "mts", "m2ts"};

// Removes every occurrence of the extension, not only the one at the end, and minds case. With
// ".ext", "a.ext.b.ext" becomes "a.b".
QString withoutAll(QString name, const QString& extension) {
    return name.remove(extension);
}

// Every entry the package may hold at its top level that the reader or writer knows.
bool isKnownTopLevelName(const QString& name) {
    // A member added to the package format has to be listed here too. Otherwise
    // noteUnknownEntries() would take it for a foreign entry and carry it along, even though
    // readMembers() had read it.
    static const QStringList known = {kTrackMember,           kBookmarksFolder,     kLegacyBookmarkMember,
                                      kStacksFolder,          kActiveStackMember,   kPreviousStackMember,
                                      kActiveReportMember,    kTemplateRefMember,   kLegacyTagWindowsFolder,
                                      kTrackRowsMember,       kVideoDurationMember, kSourcesMember,
                                      kEmbeddedSourcesMember, kFramesFolder,        kMediaFolder,
                                      kUserStacksMember,      kDamagedFolder};
    return known.contains(name);
}

} // namespace

// Records the damage, then tries to keep the entry. `entry` may be null: the damage is then only
// reported, with nothing kept.
void ProjectDocument::noteDamaged(const QString& member, const QString& reason, const FileTree* entry) {
    m_damagedMembers.push_back({member, reason});
    // autosaveStep() does nothing while this is set, so a timer cannot write over a package whose
    // members were not all read.
    m_hasUnpreservedDamage = true;
    // Kept untouched: carried from the package by path (never loaded), or held when built in memory.
    bool kept = false;
    // An entry that has a path on disk is kept by path or not at all. When keepDamagedEntry()
    // refuses it, its bytes are not loaded instead, and the log line leaves out that it was kept.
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

// Stores the entry's path relative to the package being read. It returns false and stores nothing
// when no package path is set or the entry lies outside the package. Paths stay encoded bytes,
// since a name that is not UTF-8 would not survive a round trip through QString.
bool ProjectDocument::keepDamagedEntry(const QString& member, const QByteArray& nativePath) {
    const QByteArray package = QFile::encodeName(packageBeingRead());
    // The slash makes this a test for the folder, not for a mere text prefix: "/p/a.zentu2/x" is
    // not inside "/p/a.zentu".
    if (package.isEmpty() || !nativePath.startsWith(QByteArray(package + '/'))) {
        return false;
    }
    // The extra 1 skips the slash: with "/p/a.zentu" (10 bytes), "/p/a.zentu/dir/x" is stored as
    // "dir/x".
    m_carriedDamagedMembers[keptDamagedName(member)] = nativePath.mid(package.size() + 1);
    return true;
}

QString ProjectDocument::keptDamagedName(const QString& member) const {
    // Named by member and time, so bytes kept by earlier saves (carried over) are never replaced;
    // a long member name is shortened and told apart by its hash, so the name always fits.
    QString folderAndName = member;
    // A member path has to become a single file name, so "dir/x" turns into "dir_x".
    folderAndName.replace(u'/', u'_');
    const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    constexpr int kReserve = 64; // time, hash and a counter
    QString stem = Platform::SafePath::fileNameComponent(folderAndName, QStringLiteral("member"), kReserve);
    // The hash is added only when the name had to be altered. It is taken from the full member
    // path, so two long names shortened to the same stem still differ.
    if (stem != folderAndName) {
        stem += u'-' + stableTextHashText(member);
    }
    stem += u'-' + time;
    QString name = stem;
    // The time counts whole seconds, so two entries of one read can get the same stem; the second
    // becomes stem-2, the third stem-3. Both maps are searched because both end up in the same
    // "damaged" folder.
    for (int suffix = 2; m_preservedDamagedMembers.count(name) > 0 || m_carriedDamagedMembers.count(name) > 0;
         ++suffix) {
        name = stem + u'-' + QString::number(suffix);
    }
    return name;
}

// Resets the damage records, reads the members, then lists the unknown entries. The stored fields
// themselves are not reset first, so reading into a used document keeps the old value wherever a
// member is absent.
void ProjectDocument::read(const FileTree& package, const QString&) {
    if (!package.isDirectory()) {
        throw Platform::DocumentError(QStringLiteral("ProjectDocument"), 1,
                                      QStringLiteral("Invalid project package format"));
    }
    // Cleared only after the folder check, so a rejected package leaves the records of the
    // previous read in place.
    m_damagedMembers.clear();
    m_hasUnpreservedDamage = false;
    m_preservedDamagedMembers.clear();
    m_carriedDamagedMembers.clear();
    m_unknownEntries.clear();
    // Set before any member is read, because keepDamagedEntry() compares entry paths with it. It
    // is cleared again once the read is over.
    m_readPackagePath = package.sourcePath();
    ReadBudget budget;
    try {
        // readData() and readStacks() turn a lack of memory while decoding one member into damage
        // of that member. What arrives here was raised outside those places and ends the whole
        // read.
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
    const QByteArray root = QFile::encodeName(package.sourcePath());
    // A package built in memory has no path, so there is nothing on disk that could be carried
    // over.
    if (root.isEmpty()) {
        return;
    }
    // What the reader does not know goes into the next package as it is, at the same place.
    for (const auto& [name, entry] : package.children()) {
        if (!isKnownTopLevelName(name)) {
            m_unknownEntries.push_back(QFile::encodeName(name));
        }
    }
    // Names that cannot be listed as text are taken as raw bytes, so the entry can still be found
    // on disk.
    for (const QByteArray& raw : package.unlistedNames()) {
        m_unknownEntries.push_back(raw);
    }
    // The stacks folder is itself a known name, so foreign files inside it are looked for
    // separately and listed with their folder. Its unlisted names are left out here because
    // readStacks() reports them as damaged.
    if (const FileTree* stacks = package.child(kStacksFolder); stacks && stacks->isDirectory()) {
        for (const auto& [name, entry] : stacks->children()) {
            if (!name.endsWith(kStackExtension)) {
                m_unknownEntries.push_back(QFile::encodeName(kStacksFolder + u'/' + name));
            }
        }
    }
}

// The order matters: stacks come first, as the user-created names, the active stack and the
// dropping of empty stacks all check against stacksData. Frames come last, since
// referencedFrames() needs the final stacks.
void ProjectDocument::readMembers(const FileTree& package, ReadBudget& budget) {
    // Opens a data member and decodes it. A member that is there but cannot be used counts as
    // damaged and is kept; an absent member is skipped.
    const auto readData = [&](const FileTree* member, const QString& memberName,
                              const std::function<void(const QByteArray&)>& decode) {
        if (!member) {
            return false;
        }
        bool openFailed = false;
        QString whyNot;
        // Bytes can come back even with openFailed set. Decoding is tried all the same, and only
        // if it fails too is the seal given as the reason.
        const std::optional<QByteArray> bytes = openMember(member, &openFailed, &budget, &whyNot);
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
    // Unlike readData(), this reports no damage: text that is absent, cannot be opened or is not
    // UTF-8 gives nullopt alike.
    const auto readText = [&](const QString& name) -> std::optional<QString> {
        const std::optional<QByteArray> bytes = openMember(package.child(name), nullptr, &budget);
        return bytes ? decodeUtf8(*bytes) : std::nullopt;
    };

    if (const FileTree* bookmarks = package.child(kBookmarksFolder); bookmarks && bookmarks->isDirectory()) {
        for (const auto& [name, member] : bookmarks->children()) {
            // Each bookmark file counts as a member of its own, so one bad file does not cost the
            // others. The key comes from the JSON, not from the file name; if two files hold the
            // same key, the later one wins.
            readData(&member, kBookmarksFolder + u'/' + name, [this](const QByteArray& bytes) {
                const JsonCoding::ObjectReader entry(JsonCoding::parseObject(bytes), QString());
                const QString key = entry.string(QStringLiteral("key"));
                const QString text = entry.string(QStringLiteral("bookmark"));
                // Strict decoding: without the abort option Qt skips invalid characters and would
                // return a wrong bookmark instead of an error.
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
    readData(package.child(kTrackMember), kTrackMember, [this](const QByteArray& bytes) {
        tagsData = TagExportData::decode(bytes, JsonDateForm::iso8601);
    });

    readStacks(package, budget);
    readData(package.child(kUserStacksMember), kUserStacksMember, [this](const QByteArray& bytes) {
        const JsonCoding::ObjectReader reader(JsonCoding::parseObject(bytes), QString());
        for (const QJsonValue& name : reader.array(QStringLiteral("stacks"))) {
            // Names without a stored stack are dropped, so the set cannot refer to a stack that
            // was not read.
            if (name.isString() && stacksData.count(name.toString()) > 0) {
                m_userCreatedStackNames.insert(name.toString());
            }
        }
    });

    const std::optional<QString> active = readText(kActiveStackMember);
    // With stacks "A" and "B", a stored "B" is taken. A stored "C" falls back to "A", the first in
    // map order. If a "Default" stack exists, currentStackName stays as it was.
    if (active && !active->isEmpty() && stacksData.count(*active) > 0) {
        currentStackName = *active;
    } else if (!stacksData.empty() && stacksData.count(QStringLiteral("Default")) == 0) {
        currentStackName = stacksData.begin()->first;
    }
    // An absent member keeps the old value, while a regular file that cannot be read as text
    // clears it.
    if (const FileTree* member = package.child(kPreviousStackMember); member && member->isRegularFile()) {
        previousStackName = readText(kPreviousStackMember);
    }
    if (const FileTree* member = package.child(kActiveReportMember); member && member->isRegularFile()) {
        const std::optional<QString> report = readText(kActiveReportMember);
        activeReportName = report && !report->isEmpty() ? report : std::nullopt;
    }

    // Empty stacks are dropped unless the user created them. If that would leave none, stacksData
    // stays as it is.
    std::map<QString, QByteArray> usable;
    for (const auto& [name, data] : stacksData) {
        if (!isEmptyStackData(data) || m_userCreatedStackNames.count(name) > 0) {
            usable.emplace(name, data);
        }
    }
    if (!usable.empty()) {
        // Resolved against the full map, so this has to come before `usable` replaces it.
        currentStackName = resolvedActiveName(currentStackName, stacksData);
        stacksData = std::move(usable);
    }

    if (const FileTree* media = package.child(kMediaFolder); media && media->isDirectory()) {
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
        // A failed decode must not leave an older reference standing beside the tag windows read
        // below.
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
            // The bytes are stored undecoded, and a file that cannot be opened is skipped without
            // being reported as damaged.
            if (const std::optional<QByteArray> bytes = openMember(&child, nullptr, &budget)) {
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
        // Filled aside and moved in at the end: a value that is not a string throws halfway and
        // leaves embeddedSources unchanged.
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

    // Puts the package's stills back into the frame-store folder of the video each belongs to.
    // Only frames named by referencedFrames() are copied.
    if (const FileTree* frames = package.child(kFramesFolder); frames && frames->isDirectory()) {
        for (const FrameReference& frame : referencedFrames()) {
            const FileTree* image = frames->child(frame.filename);
            if (!isAcceptableFrameName(frame.filename) || !image || !image->isRegularFile()) {
                continue;
            }
            const QString target =
                FrameCaptureUtility::framesDirectory(frame.videoURL) + u'/' + frame.filename;
            // A still already in the store wins and is never overwritten.
            if (Platform::FileOperations::exists(target)) {
                continue;
            }
            // Limited per image by kMaxFrameBytes and not charged to `budget`; the bytes are
            // released before the next frame.
            if (const std::optional<QByteArray> bytes = image->regularFileContents(kMaxFrameBytes);
                bytes && isAcceptableFrameImage(*bytes)) {
                try {
                    // A failed write skips only this frame; the project still opens.
                    Platform::FileOperations::writeNewFile(target, *bytes);
                } catch (const Platform::DocumentError&) {}
            }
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
    for (const QByteArray& raw : stacks->unlistedNames()) {
        // A stack whose file name is not UTF-8 (or not a safe name) cannot be named in the program.
        const QString shown = kStacksFolder + u'/' + QString::fromUtf8(raw);
        // Recorded directly, since an unlisted name has no tree entry to hand to noteDamaged().
        m_damagedMembers.push_back({shown, QStringLiteral("its name cannot be read")});
        m_hasUnpreservedDamage = true;
        // Built from the raw bytes, not from `shown`: fromUtf8() replaces invalid bytes, and the
        // result would no longer name the file.
        keepDamagedEntry(shown, QFile::encodeName(stacks->sourcePath()) + '/' + raw);
    }
    for (const auto& [fileName, member] : stacks->children()) {
        if (!fileName.endsWith(kStackExtension)) {
            continue;
        }
        QString whyNot;
        const std::optional<QByteArray> bytes = openMember(&member, nullptr, &budget, &whyNot);
        if (!bytes) {
            noteDamaged(kStacksFolder + u'/' + fileName, whyNot, &member);
            continue;
        }
        const QString name = withoutAll(fileName, kStackExtension);
        // Undecodable data is kept as it is and written back unchanged.
        try {
            // The right side is evaluated first, so running out of memory in repairedStackData()
            // leaves no empty stack under this name.
            stacksData[name] = repairedStackData(*bytes, name);
        } catch (const std::bad_alloc&) {
            noteDamaged(kStacksFolder + u'/' + fileName,
                        QStringLiteral("there is not enough memory to read it"), &member);
        }
    }
}

// Reads the package, then points its sources at the media inside it. Errors from the reading steps
// pass to the caller, and no document is returned.
std::unique_ptr<ProjectDocument> ProjectDocument::readForeignBundle(const QString& packagePath) {
    const FileTree package = FileTree::read(packagePath);
    auto document = std::make_unique<ProjectDocument>();
    document->read(package, fileExtension());
    // Has to come before the lookup below, which dereferences fileURL().
    document->setFileURL(packagePath);
    if (document->applyEmbeddedSourceRemap()) {
        document->rehydrateBundledFrames();
    }
    if (document->embeddedVideoFilename) {
        // The name came from the listing, so the file is checked again on disk; the maximum value
        // means no size limit. If the check fails, the video URLs stay untouched.
        const std::optional<QString> embedded = Platform::SafePath::existingRegularFileInside(
            *document->fileURL(), kMediaFolder + u'/' + *document->embeddedVideoFilename,
            std::numeric_limits<qint64>::max());
        if (embedded) {
            const QUrl target = QUrl::fromLocalFile(*embedded);
            document->normalizeEmbeddedVideoURLs(target);
            // A video already set is kept. Only a document without one takes the embedded file as
            // its video, along with a bookmark and a source group.
            if (!document->videoURL) {
                document->videoURL = target;
                if (const std::optional<QByteArray> bookmark = document->makeSourceBookmark(target)) {
                    document->videoBookmarks[keyOf(target)] = *bookmark;
                }
                document->seedSourceGroupIfNeeded(target);
            }
        }
    }
    return document;
}
