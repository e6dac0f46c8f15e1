#pragma once

#include "Analytics/ReportTemplate.h"
#include "Shared/ZentuError.h"

#include <QString>

#include <optional>
#include <vector>

// The user's report library: one sealed "zentu-report" file per template in the "Reports" folder of
// the application-support folder, named after the template. Nothing is kept in memory; every
// operation reads the folder afresh. Files are read size-capped and links are never followed.
// Main thread.
class ReportTemplateManager {
public:
    // A library file could not be written, checked or removed; the text is for the user.
    class Error : public ZentuError {
    public:
        enum Code { emptyName = 1, nameTaken, tooLarge, unwritable, unverified, undeletable };
        Error(Code code, const QString& text)
            : ZentuError(QStringLiteral("ReportTemplateManager"), code, text) {}
    };

    ReportTemplateManager() = delete;

    static inline const QString kFileExtension = QStringLiteral("zentu-report");

    // Replaces the default folder while set (tests).
    static inline std::optional<QString> libraryDirectoryOverride;
    // The override, or StandardPaths::applicationSupport() + "/Reports". Not created here.
    static QString libraryDirectory();
    // Creates the folder and its parents when nothing is at its path; failures show in what follows.
    static void ensureLibraryDirectory();
    // The file of a name: "/", ":" and "\" become "_", the rest is made one safe file-name component,
    // then ".zentu-report". Different names may share a file ("A/B" and "A:B").
    static QString fileURL(const QString& name);

    // Every readable template, newest modifiedAt first (files in name order on equal dates), one per
    // name. Damaged, oversized and foreign files are skipped.
    static std::vector<ReportTemplate> loadLibrary();
    // Writes the template's file atomically, unchanged (the caller stamps modifiedAt). With
    // `replacing`, the library report of that name (which the user agreed to replace) may hold the
    // file; once the new file is written, that report's own file goes when it is another one. Throws
    // Error: an empty name, a template beyond the stored limits, a file of that name holding a report
    // of another name, or a failed write (nothing is then changed).
    static void saveToLibrary(const ReportTemplate& reportTemplate,
                              const std::optional<QString>& replacing = std::nullopt);
    // Saves and returns a copy under the first free name of "<name> copy", "<name> copy 2", …, with a
    // new id and both dates now. Throws Error when the copy cannot be written.
    static ReportTemplate duplicateToLibrary(const ReportTemplate& reportTemplate);
    // False when no library template has the old name or another file already has the new name's
    // file name (unless it holds the report `replacing`, which the user agreed to replace). The
    // renamed template is written and read back before the file it came from, and the replaced
    // report's file, are removed. Throws Error for an empty new name or a failed write, check or
    // removal.
    static bool renameInLibrary(const QString& oldName, const QString& newName,
                                const std::optional<QString>& replacing = std::nullopt);
    // Removes the one file the library's report of that name was read from, so a report stored under
    // another file name really goes; nothing when no readable file holds that report. Never removes a
    // folder, nor a file guessed from the name. Throws Error when the file remains.
    static void deleteFromLibrary(const QString& name);
};
