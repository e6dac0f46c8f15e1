/*
 * Keeps reports as sealed files in one library folder, one report per file, and lists, saves,
 * duplicates, renames and deletes them by name. Reading goes through loadEntries(), which skips
 * unreadable files and lets the newest report of each name win. Writing runs from size checks and
 * sealing through a check of the target to an atomic swap, and an old file is removed only after
 * the new one is in place. The file name is derived from the report name but need not match it, so
 * existing reports are located by reading their files. Nothing is cached: each operation works
 * from what is on disk at that moment.
 */
#include "Analytics/ReportTemplateManager.h"

#include "Analytics/ReportLimits.h"
#include "Platform/FileOperations.h"
#include "Platform/SafePath.h"
#include "Platform/StandardPaths.h"
#include "Shared/TextEquality.h"
#include "Shared/ZentuCrypto.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QSet>

namespace FileOperations = Platform::FileOperations;
using Error = ReportTemplateManager::Error;

namespace {

// The path is kept beside the template because a file may have any name; recomputing it with
// fileURL() could lead to another file.
struct LibraryEntry {
    ReportTemplate reportTemplate;
    QString path;
};

// Every failure, whether in reading or decoding, ends as std::nullopt, so one bad file cannot stop
// the whole library from loading.
std::optional<ReportTemplate> readTemplateFile(const QString& path) {
    const std::optional<QByteArray> bytes =
        FileOperations::readRegularFile(path, ReportLimits::kMaxLibraryFileBytes);
    if (!bytes) {
        return std::nullopt;
    }
    QByteArray content;
    try {
        content = ZentuCrypto::open(*bytes, ReportLimits::kMaxLibraryFileBytes);
    } catch (const ZentuError&) {
        // Content that open() refuses is tried as an unsealed template; decode() then decides
        // whether it is one.
        content = *bytes;
    }
    try {
        return ReportTemplate::decode(content, ReportLimits::kMaxLibraryFileBytes);
    } catch (const ZentuError&) {
        return std::nullopt;
    }
}

// The readable templates with the files they came from, in the order loadLibrary() lists them.
std::vector<LibraryEntry> loadEntries() {
    ReportTemplateManager::ensureLibraryDirectory();
    const QString folder = ReportTemplateManager::libraryDirectory();
    const QString suffix = u'.' + ReportTemplateManager::kFileExtension;
    std::vector<LibraryEntry> entries;
    // Links are left out, and the listing is sorted by file name, which settles the order of
    // reports with equal modification times below.
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : names) {
        // A file whose whole name is just the suffix has no base name and is skipped.
        if (!name.endsWith(suffix) || name.size() == suffix.size()) {
            continue;
        }
        const QString path = folder + u'/' + name;
        if (std::optional<ReportTemplate> read = readTemplateFile(path)) {
            entries.push_back({std::move(*read), path});
        }
    }
    // Newest first. This must happen before duplicates are dropped, because the pass below keeps
    // the first report of each name.
    std::stable_sort(entries.begin(), entries.end(), [](const LibraryEntry& a, const LibraryEntry& b) {
        return a.reportTemplate.modifiedAt() > b.reportTemplate.modifiedAt();
    });
    QSet<QString> seen;
    // Names are compared in canonical form. Older files with the same name stay on disk and are
    // merely not listed; one of them shows up again once the newer file is gone.
    std::erase_if(entries, [&seen](const LibraryEntry& entry) {
        const QString name = TextEquality::canonical(entry.reportTemplate.name);
        if (seen.contains(name)) {
            return true;
        }
        seen.insert(name);
        return false;
    });
    return entries;
}

// The sealed bytes of a template, within what the library reads back.
QByteArray sealedBytes(const ReportTemplate& reportTemplate) {
    const auto tooLarge = [&reportTemplate] {
        return Error(Error::tooLarge,
                     QStringLiteral("The report “%1” is too large to save.").arg(reportTemplate.name));
    };
    // The size is checked at three stages: the template's own limits, the encoded bytes and the
    // sealed bytes. The last two use the limit that readTemplateFile() applies, so a file that
    // could not be loaded again is never written.
    if (!reportTemplate.fitsStoredLimits()) {
        throw tooLarge();
    }
    QByteArray sealed;
    try {
        const QByteArray json = reportTemplate.encode();
        if (json.size() > ReportLimits::kMaxLibraryFileBytes) {
            throw tooLarge();
        }
        sealed = ZentuCrypto::seal(json);
    } catch (const Error&) {
        // A tooLarge error raised inside the block passes through unchanged and is not reworded as
        // unwritable.
        throw;
    } catch (const ZentuError& error) {
        throw Error(
            Error::unwritable,
            QStringLiteral("The report “%1” could not be saved: %2").arg(reportTemplate.name, error.text()));
    }
    if (sealed.size() > ReportLimits::kMaxLibraryFileBytes) {
        throw tooLarge();
    }
    return sealed;
}

// Refuses to replace what is at `path` unless it is nothing, a file that holds no readable report,
// or a report named as one of `holders`: names that share a file must not overwrite each other.
void checkReplaceable(const QString& path, const QStringList& holders, const QString& name) {
    if (!FileOperations::exists(path)) {
        return;
    }
    // The link test is made separately so that a link is refused even if it points at a regular
    // file.
    if (QFileInfo(path).isSymLink() || !FileOperations::isRegularFile(path)) {
        throw Error(Error::unwritable,
                    QStringLiteral("The report “%1” could not be saved: “%2” is not a regular "
                                   "file.")
                        .arg(name, QFileInfo(path).fileName()));
    }
    const std::optional<ReportTemplate> current = readTemplateFile(path);
    // An unreadable file yields no `current` and may be replaced. A readable one may be replaced
    // only if its name is among the holders.
    if (current && std::none_of(holders.begin(), holders.end(), [&current](const QString& holder) {
            return ReportText::same(current->name, holder);
        })) {
        throw Error(Error::nameTaken,
                    QStringLiteral("The report “%1” is stored in the same file as the report "
                                   "“%2”. Choose another name.")
                        .arg(name, current->name));
    }
}

// Writes the bytes beside `path` and moves them into place in one step; on failure nothing changed.
void writeAtomically(const QString& path, const QByteArray& bytes, const QString& name) {
    const QString folder = QFileInfo(path).absolutePath();
    // The temporary file lies in the target's own folder, so moving it into place stays within one
    // directory. The random id keeps concurrent writes from using the same name.
    const QString partial = folder + QStringLiteral("/.") + QUuid::createUuid().toString(QUuid::Id128) +
                            QStringLiteral(".partial");
    try {
        FileOperations::writeNewFile(partial, bytes);
        if (FileOperations::exists(path)) {
            // The swap puts the new file at `path` and the former one at `partial`, so `path`
            // holds a complete report before anything is deleted.
            FileOperations::exchange(partial, path, partial + QStringLiteral("-old"));
            FileOperations::removeTree(partial); // now the previous file
        } else {
            FileOperations::renameNoReplace(partial, path);
        }
    } catch (const Platform::DocumentError& error) {
        FileOperations::removeTree(partial);
        throw Error(Error::unwritable,
                    QStringLiteral("The report “%1” could not be saved: %2").arg(name, error.description()));
    }
    try {
        FileOperations::syncDirectory(folder);
    } catch (const Platform::DocumentError&) {
        // The file is in place; only its directory entry may reach the disk later.
    }
}

// Name and size are checked and the bytes sealed before the folder is touched, so a report that
// cannot be stored leaves the library as it was. The check of the target comes directly before the
// write.
void writeTemplate(const ReportTemplate& reportTemplate, const QString& path, const QStringList& holders) {
    if (reportTemplate.name.isEmpty()) {
        throw Error(Error::emptyName, QStringLiteral("A report needs a name."));
    }
    const QByteArray bytes = sealedBytes(reportTemplate);
    ReportTemplateManager::ensureLibraryDirectory();
    checkReplaceable(path, holders, reportTemplate.name);
    writeAtomically(path, bytes, reportTemplate.name);
}

// The file the library's report of that name was read from; none when no readable file holds it.
std::optional<QString> entryPath(const QString& name) {
    for (const LibraryEntry& entry : loadEntries()) {
        if (ReportText::same(entry.reportTemplate.name, name)) {
            return entry.path;
        }
    }
    return std::nullopt;
}

// Removes one library file, never a folder and never what a link points at; true when nothing is
// left at the path.
bool removeLibraryFile(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links, so a link with a missing target counts as absent; the extra test
    // makes sure such a link is still removed.
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    if (info.isDir() && !info.isSymLink()) {
        return false;
    }
    // A failed removal still counts as success if the file is gone anyway, for example because
    // something else deleted it first.
    return QFile::remove(path) || !FileOperations::exists(path);
}

// After a write that replaced the report `replaced`: its file goes when it is another one than
// `written` (the write itself took the place of a shared file).
void removeReplaced(const std::optional<QString>& replacedPath, const QString& written, const QString& name) {
    if (!replacedPath || *replacedPath == written) {
        return;
    }
    // By now the new report is already stored, so this error reports a leftover file and not a
    // failed save.
    if (!removeLibraryFile(*replacedPath)) {
        throw Error(Error::undeletable, QStringLiteral("The report “%1” was saved, but the file “%2” of the "
                                                       "report it replaces could not be removed.")
                                            .arg(name, QFileInfo(*replacedPath).fileName()));
    }
}

ReportTemplate renamedCopy(const ReportTemplate& source, const QString& name, const QDateTime& now) {
    ReportTemplate renamed = source;
    // A single table named after its report follows the rename: the report "Sales" with the one
    // table "Sales" becomes "Costs" with the table "Costs". With several tables, or another table
    // name, the tables keep theirs.
    if (renamed.tables.size() == 1 && ReportText::same(renamed.tables.front().name, source.name)) {
        renamed.tables.front().name = name;
    }
    renamed.name = name;
    // The new time also moves the report towards the front of the library list.
    renamed.setModifiedAt(now);
    return renamed;
}

} // namespace

// The override, when set, replaces the standard location for every library operation, since all of
// them get the folder here.
QString ReportTemplateManager::libraryDirectory() {
    if (libraryDirectoryOverride) {
        return *libraryDirectoryOverride;
    }
    return Platform::StandardPaths::applicationSupport() + QStringLiteral("/Reports");
}

void ReportTemplateManager::ensureLibraryDirectory() {
    const QString folder = libraryDirectory();
    if (FileOperations::exists(folder)) {
        return;
    }
    try {
        FileOperations::createDirectories(folder);
    } catch (const Platform::DocumentError&) {
        // Loading then lists nothing and saving reports its own failure.
    }
}

// Different names can lead to the same file: "A/B" and "A:B" both flatten to "A_B".
// checkReplaceable() exists for such cases. The byte length of the suffix is passed along because
// the suffix is appended after the component has been built.
QString ReportTemplateManager::fileURL(const QString& name) {
    QString flat = name;
    flat.replace(u'/', u'_').replace(u':', u'_').replace(u'\\', u'_');
    const QString suffix = u'.' + kFileExtension;
    const QString component =
        Platform::SafePath::fileNameComponent(flat, QStringLiteral("Untitled"), int(suffix.toUtf8().size()));
    return libraryDirectory() + u'/' + component + suffix;
}

std::vector<ReportTemplate> ReportTemplateManager::loadLibrary() {
    std::vector<ReportTemplate> templates;
    for (LibraryEntry& entry : loadEntries()) {
        templates.push_back(std::move(entry.reportTemplate));
    }
    return templates;
}

void ReportTemplateManager::saveToLibrary(const ReportTemplate& reportTemplate,
                                          const std::optional<QString>& replacing) {
    const std::optional<QString>& replaced = replacing;
    // Where the replaced report lives is found before the write, which may take its file.
    const std::optional<QString> replacedPath = replaced ? entryPath(*replaced) : std::nullopt;
    const QString path = fileURL(reportTemplate.name);
    // The target may hold the report's own earlier state or the report being replaced; any other
    // readable report there stops the save.
    QStringList holders{reportTemplate.name};
    if (replaced) {
        holders << *replaced;
    }
    writeTemplate(reportTemplate, path, holders);
    // This runs after the write, so a failed save leaves the replaced report untouched. If
    // `replacing` is the report's own name, a copy stored under a different file name is cleared
    // away here as well.
    removeReplaced(replacedPath, path, reportTemplate.name);
}

ReportTemplate ReportTemplateManager::duplicateToLibrary(const ReportTemplate& reportTemplate) {
    QSet<QString> names;
    for (const ReportTemplate& stored : loadLibrary()) {
        names.insert(TextEquality::canonical(stored.name));
    }
    // A free name is not enough: its file may already exist because it is unreadable or belongs to
    // a name that flattens to the same file. Both must be free, so a duplicate does not overwrite
    // anything found here.
    const auto taken = [&names](const QString& candidate) {
        return names.contains(TextEquality::canonical(candidate)) ||
               FileOperations::exists(fileURL(candidate));
    };
    QString candidate = reportTemplate.name + QStringLiteral(" copy");
    // For "Sales" the candidates are "Sales copy", "Sales copy 2", "Sales copy 3" and so on.
    for (qint64 counter = 2; taken(candidate); ++counter) {
        candidate = reportTemplate.name + QStringLiteral(" copy ") + QString::number(counter);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ReportTemplate copy(QUuid::createUuid(), candidate, reportTemplate.tables, reportTemplate.valueType, now,
                        now);
    // The table is compared with the original report's name, as the copy already carries the new
    // one.
    if (copy.tables.size() == 1 && ReportText::same(copy.tables.front().name, reportTemplate.name)) {
        copy.tables.front().name = candidate;
    }
    saveToLibrary(copy);
    return copy;
}

// Returns false without writing when no report has the old name, or when the target file is
// occupied and no replacement was named. Later failures throw. The old file is deleted only after
// the new one has been read back and found equal.
bool ReportTemplateManager::renameInLibrary(const QString& oldName, const QString& newName,
                                            const std::optional<QString>& replacing) {
    if (newName.isEmpty()) {
        throw Error(Error::emptyName, QStringLiteral("A report needs a name."));
    }
    const std::vector<LibraryEntry> entries = loadEntries();
    const auto source = std::find_if(entries.begin(), entries.end(), [&oldName](const LibraryEntry& entry) {
        return ReportText::same(entry.reportTemplate.name, oldName);
    });
    if (source == entries.end()) {
        return false;
    }
    const QString target = fileURL(newName);
    const bool sameFile = source->path == target;
    std::optional<QString> replaced = replacing;
    // A report cannot replace itself. Without this reset, naming it here would switch off the
    // check for an occupied target further down.
    if (replaced && ReportText::same(*replaced, oldName)) {
        replaced.reset();
    }
    std::optional<QString> replacedPath;
    if (replaced) {
        const auto holder =
            std::find_if(entries.begin(), entries.end(), [&replaced](const LibraryEntry& entry) {
                return ReportText::same(entry.reportTemplate.name, *replaced);
            });
        if (holder != entries.end()) {
            replacedPath = holder->path;
        }
    }
    // When the new name leads to the file the report already has, that file is expected to exist
    // and does not block the rename.
    if (!sameFile && FileOperations::exists(target) && !replaced) {
        return false;
    }
    const ReportTemplate renamed =
        renamedCopy(source->reportTemplate, newName, QDateTime::currentDateTimeUtc());
    QStringList holders{source->reportTemplate.name};
    if (replaced) {
        holders << *replaced;
    }
    writeTemplate(renamed, target, holders);
    // An unreadable file gives std::nullopt, which also differs from `renamed`, so one comparison
    // covers both failures.
    if (readTemplateFile(target) != renamed) {
        // The target is removed only if this call created it at a free path. Otherwise it has
        // taken the place of an earlier file and is left alone.
        if (!sameFile && !replaced) {
            removeLibraryFile(target);
        }
        throw Error(Error::unverified,
                    QStringLiteral("The renamed report “%1” could not be read back; the report "
                                   "keeps its name “%2”.")
                        .arg(newName, oldName));
    }
    if (!sameFile && !removeLibraryFile(source->path)) {
        throw Error(Error::undeletable,
                    QStringLiteral("The report was saved as “%1”, but its old file “%2” could "
                                   "not be removed.")
                        .arg(newName, QFileInfo(source->path).fileName()));
    }
    // The source file has already been dealt with above and must not be removed a second time. An
    // empty replacedPath also passes this test, and removeReplaced() then returns at once.
    if (replacedPath != source->path) {
        removeReplaced(replacedPath, target, newName);
    }
    return true;
}

void ReportTemplateManager::deleteFromLibrary(const QString& name) {
    // Only a file the report was read from: a name's guessed file may hold another report, or be
    // something that is no report at all.
    const std::optional<QString> path = entryPath(name);
    // Deleting a report the library does not list is not an error.
    if (!path) {
        return;
    }
    if (!removeLibraryFile(*path)) {
        throw Error(
            Error::undeletable,
            QStringLiteral("The report file “%1” could not be removed.").arg(QFileInfo(*path).fileName()));
    }
}
