/*
 * Writes the window's tags to a file the user picks, as a track file, an XML list or a CSV list.
 * The two lists share one path: a check that there are tags, the save panel, then bytes built in
 * memory and handed to the atomic write. The track export goes from the panel to the tag manager,
 * which gets the target and the rows. Panel answers arrive in callbacks holding a guarded pointer,
 * so an answer that comes after this object is gone does nothing.
 */
#include "ProjectCommands/TagExportCommands.h"

#include "Document/ProjectDocument.h"
#include "Shared/ExportDestination.h"
#include "Shared/ZentuError.h"
#include "Tagging/CSVExporter.h"
#include "Tagging/InterchangeDialogs.h"
#include "Tagging/TagListFile.h"
#include "Tagging/TagManager.h"
#include "Tagging/XMLExporter.h"
#include "Track/TrackRowStore.h"
#include "Utilities/DefaultFileName.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

namespace {

using Style = InterchangeDialogs::AlertStyle;

// A missing document and a group without sources both become nullopt, so the exporters have a
// single "no group" case to handle. The group is returned as a copy.
std::optional<SourceGroup> exportSourceGroup(const ProjectDocument* document) {
    if (!document || document->sourceGroup.isEmpty()) {
        return std::nullopt;
    }
    return document->sourceGroup;
}

} // namespace

TagExportCommands::TagExportCommands(Context context)
    : m_context(std::move(context)) {}

QByteArray TagExportCommands::xmlFileBytes(const TagManager& tags, const TrackRowStore* rows,
                                           const ProjectDocument* document) {
    // Without a row store the generator gets an empty row list, and the tags are still written.
    return XMLExporter::generateXMLUtf8(tags.tags(), rows ? rows->rows() : std::vector<TrackRow>(),
                                        exportSourceGroup(document));
}

QByteArray TagExportCommands::csvFileBytes(const TagManager& tags, const ProjectDocument* document) {
    // These three bytes are U+FEFF in UTF-8, which toUtf8() does not add by itself. Some
    // spreadsheet programs need them to recognise the encoding and would otherwise garble accented
    // names.
    return QByteArray("\xef\xbb\xbf") +
           CSVExporter::generateCSV(tags.tags(), exportSourceGroup(document)).toUtf8();
}

// The size is checked before the disk is touched, so a refused list leaves an existing target
// alone. A list of exactly kMaxBytes still passes. Code 1 means too large, code 2 a failed write.
void TagExportCommands::writeAtomically(const QString& path, const QByteArray& bytes) {
    // Whatever we write, we read: a list beyond the readers' limit is refused here.
    if (bytes.size() > TagListFile::kMaxBytes) {
        throw ZentuError(QStringLiteral("TagExport"), 1,
                         QStringLiteral("The tag list is too large to be read again by Zentu."));
    }
    // The failure comes back as a value and is rethrown, so the caller handles both refusals in
    // one catch.
    if (const auto failure = ExportDestination::writeFile(path, bytes)) {
        throw ZentuError(QStringLiteral("TagExport"), 2, failure->text);
    }
}

void TagExportCommands::exportTrack() {
    QPointer<TagExportCommands> self(this);
    const QString name = DefaultFileName::make(QStringLiteral("track"), QDateTime::currentDateTime()) +
                         QStringLiteral(".zentu-track");
    m_context.dialogs->chooseSaveLocation(
        {name, QStringLiteral("zentu-track"), &ExportDestination::wholeFileRefusal},
        [self](std::optional<QString> path) {
            if (!self || !path) {
                return;
            }
            // Read only once the panel is answered, so rows changed while it was open are
            // included.
            const TrackRowStore* rows = self->m_context.trackRowStore;
            try {
                // nullopt says there is no row store, which differs from a store that holds no
                // rows.
                self->m_context.tagManager->exportTags(
                    QUrl::fromLocalFile(*path),
                    rows ? std::optional<std::vector<TrackRow>>(rows->rows()) : std::nullopt);
            } catch (const std::exception& error) {
                self->presentExportFailure(*path, QString::fromUtf8(error.what()));
            }
        });
}

void TagExportCommands::exportToXML() {
    exportTagList(Format::xml);
}

void TagExportCommands::exportToCSV() {
    exportTagList(Format::csv);
}

void TagExportCommands::exportTagList(Format format) {
    const QString formatName = format == Format::xml ? QStringLiteral("XML") : QStringLiteral("CSV");
    if (m_context.tagManager->tags().empty()) {
        m_context.dialogs->showAlert(Style::informational, QStringLiteral("No Tags to Export"),
                                     QStringLiteral("Tag some moments first — the ") + formatName +
                                         QStringLiteral(" carries the project’s tags."),
                                     {}, [](int) {});
        return;
    }
    const QString extension = format == Format::xml ? QStringLiteral("xml") : QStringLiteral("csv");
    const QString name = DefaultFileName::make(QStringLiteral("tags"), QDateTime::currentDateTime()) +
                         QLatin1Char('.') + extension;
    QPointer<TagExportCommands> self(this);
    // The callback can outlive this call, so it captures the format by value and no raw `this`;
    // the byte builders and the writer are static and need no object.
    m_context.dialogs->chooseSaveLocation(
        {name, extension, &ExportDestination::wholeFileRefusal}, [self, format](std::optional<QString> path) {
            if (!self || !path) {
                return;
            }
            const Context& context = self->m_context;
            const ProjectDocument* document = context.documentProvider ? context.documentProvider() : nullptr;
            // The tags as they are now, when the panel has been answered.
            const QByteArray bytes = format == Format::xml
                                         ? xmlFileBytes(*context.tagManager, context.trackRowStore, document)
                                         : csvFileBytes(*context.tagManager, document);
            try {
                writeAtomically(*path, bytes);
            } catch (const ZentuError& error) {
                self->presentExportFailure(*path, error.text());
            }
        });
}

// `reason` follows a finished sentence, so it has to read as a sentence of its own. Only the file
// name is shown, not the folder.
void TagExportCommands::presentExportFailure(const QString& path, const QString& reason) {
    m_context.dialogs->showAlert(Style::warning, QStringLiteral("Export Failed"),
                                 QStringLiteral("“") + QFileInfo(path).fileName() +
                                     QStringLiteral("” could not be written. ") + reason,
                                 {}, [](int) {});
}
