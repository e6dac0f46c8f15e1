// The package reader: fills the document's fields from a package folder. Lenient: only a package
// that is not a folder fails; a member that cannot be read leaves its field as it was. A member
// that holds data but cannot be decoded is reported as damaged and its bytes are kept.
#include "Core/ProjectDocument.h"

#include "Core/ProjectPackageSupport.h"
#include "Platform/FileBookmark.h"
#include "Platform/FileOperations.h"
#include "Platform/Log.h"
#include "Platform/SafePath.h"
#include "Stack/FrameCaptureUtility.h"
#include "Track/TrackRowsFile.h"

#include <QFileInfo>
#include <QJsonArray>

using namespace ProjectPackageSupport;
using Platform::FileTree;

namespace {

const QStringList kEmbeddedVideoExtensions = {"mp4", "mov", "m4v", "avi", "mkv", "mts", "m2ts"};

QString withoutAll(QString name, const QString& extension) {
    return name.remove(extension);
}

} // namespace

void ProjectDocument::noteDamaged(const QString& member, const QString& reason,
                                  const std::optional<QByteArray>& bytes) {
    m_damagedMembers.push_back({member, reason});
    m_hasUnpreservedDamage = true;
    Platform::Log::warning(QStringLiteral("[Zentu]"),
                           QStringLiteral("project member %1 is damaged (%2); its data is "
                                          "kept and autosave is paused")
                               .arg(member, reason));
    if (bytes) {
        // Named by member and time, so bytes kept by earlier saves (carried over) are never replaced.
        QString stem = member;
        stem.replace(u'/', u'_');
        stem += u'-' + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
        QString name = stem;
        for (int suffix = 2; m_preservedDamagedMembers.count(name) > 0; ++suffix) {
            name = stem + u'-' + QString::number(suffix);
        }
        m_preservedDamagedMembers[name] = *bytes;
    }
}

void ProjectDocument::read(const FileTree& package, const QString&) {
    if (!package.isDirectory()) {
        throw Platform::DocumentError(QStringLiteral("ProjectDocument"), 1,
                                      QStringLiteral("Invalid project package format"));
    }
    m_damagedMembers.clear();
    m_hasUnpreservedDamage = false;
    m_preservedDamagedMembers.clear();
    readMembers(package);
}

void ProjectDocument::readMembers(const FileTree& package) {
    // Opens a data member and decodes it; a member present as a regular file that fails counts as
    // damaged. Absent members and members of the wrong kind are skipped.
    const auto readData = [&](const FileTree* member, const QString& memberName,
                              const std::function<void(const QByteArray&)>& decode) {
        if (!member || !member->isRegularFile()) {
            return false;
        }
        bool openFailed = false;
        const std::optional<QByteArray> bytes = openMember(member, &openFailed);
        if (!bytes) {
            noteDamaged(memberName, QStringLiteral("it cannot be read or is too large"), std::nullopt);
            return false;
        }
        try {
            decode(*bytes);
            return true;
        } catch (const ZentuError& error) {
            noteDamaged(memberName, openFailed ? QStringLiteral("its seal is damaged") : error.text(),
                        member->regularFileContents());
            return false;
        }
    };
    const auto readText = [&](const QString& name) -> std::optional<QString> {
        const std::optional<QByteArray> bytes = openMember(package.child(name));
        return bytes ? decodeUtf8(*bytes) : std::nullopt;
    };

    if (const FileTree* bookmarks = package.child(kBookmarksFolder); bookmarks && bookmarks->isDirectory()) {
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
    if (const std::optional<QByteArray> legacy = openMember(package.child(kLegacyBookmarkMember))) {
        legacyVideoBookmark = *legacy;
    }
    readData(package.child(kTrackMember), kTrackMember, [this](const QByteArray& bytes) {
        tagsData = TagExportData::decode(bytes, JsonDateForm::iso8601);
    });

    readStacks(package);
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
    if (const FileTree* member = package.child(kPreviousStackMember); member && member->isRegularFile()) {
        previousStackName = readText(kPreviousStackMember);
    }
    if (const FileTree* member = package.child(kActiveReportMember); member && member->isRegularFile()) {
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

    if (const FileTree* member = package.child(kTemplateRefMember); member && member->isRegularFile()) {
        if (!readData(member, kTemplateRefMember,
                      [this](const QByteArray& bytes) { templateRef = TemplateRef::decode(bytes); })) {
            templateRef.reset();
        }
    } else if (const FileTree* legacy = package.child(kLegacyTagWindowsFolder);
               legacy && legacy->isDirectory()) {
        for (const auto& [name, child] : legacy->children()) {
            if (!name.endsWith(kLegacyTagWindowExtension)) {
                continue;
            }
            if (const std::optional<QByteArray> bytes = openMember(&child)) {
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

    if (const FileTree* frames = package.child(kFramesFolder); frames && frames->isDirectory()) {
        for (const FrameReference& frame : referencedFrames()) {
            const FileTree* image = frames->child(frame.filename);
            if (!isAcceptableFrameName(frame.filename) || !image || !image->isRegularFile()) {
                continue;
            }
            const QString target =
                FrameCaptureUtility::framesDirectory(frame.videoURL) + u'/' + frame.filename;
            if (Platform::FileOperations::exists(target)) {
                continue;
            }
            if (const std::optional<QByteArray> bytes = image->regularFileContents(kMaxFrameBytes)) {
                try {
                    Platform::FileOperations::writeNewFile(target, *bytes);
                } catch (const Platform::DocumentError&) {}
            }
        }
    }
}

void ProjectDocument::readStacks(const FileTree& package) {
    const FileTree* stacks = package.child(kStacksFolder);
    if (!stacks || !stacks->isDirectory()) {
        return;
    }
    for (const auto& [fileName, member] : stacks->children()) {
        if (!fileName.endsWith(kStackExtension)) {
            continue;
        }
        const std::optional<QByteArray> bytes = openMember(&member);
        if (!bytes) {
            continue;
        }
        const QString name = withoutAll(fileName, kStackExtension);
        // Undecodable data is kept as it is and written back unchanged.
        stacksData[name] = repairedStackData(*bytes, name);
    }
}

std::unique_ptr<ProjectDocument> ProjectDocument::readForeignBundle(const QString& packagePath) {
    const FileTree package = FileTree::read(packagePath);
    auto document = std::make_unique<ProjectDocument>();
    document->read(package, fileExtension());
    document->setFileURL(packagePath);
    if (document->applyEmbeddedSourceRemap()) {
        document->rehydrateBundledFrames();
    }
    if (document->embeddedVideoFilename) {
        const std::optional<QString> embedded = Platform::SafePath::existingRegularFileInside(
            *document->fileURL(), kMediaFolder + u'/' + *document->embeddedVideoFilename,
            std::numeric_limits<qint64>::max());
        if (embedded) {
            const QUrl target = QUrl::fromLocalFile(*embedded);
            document->normalizeEmbeddedVideoURLs(target);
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
