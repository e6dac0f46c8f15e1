#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class InterchangeDialogs;
class ProjectDocument;
class TagManager;
class TrackRowStore;

// The project window's tag exports: File ▸ Export ▸ "Track (.zentu-track)…", "Tags as XML (.xml)…"
// and "Tags as CSV (.csv)…". Each asks for a place in a save panel and writes the file atomically
// (a temporary file that replaces the target); a write that fails says "Export Failed" and leaves
// the target as it was. One per window; main thread.
class TagExportCommands : public QObject {
    Q_OBJECT
public:
    struct Context {
        std::shared_ptr<TagManager> tagManager;
        TrackRowStore* trackRowStore = nullptr; // none: no rows are written
        std::function<ProjectDocument*()> documentProvider;
        std::shared_ptr<InterchangeDialogs> dialogs;
    };

    explicit TagExportCommands(Context context);

    void exportTrack();
    void exportToXML();
    void exportToCSV();

    // The texts of the two tag lists as they go to disk: XML without a byte-order mark, CSV with
    // one. The source group is passed on only when it has sources.
    static QByteArray xmlFileBytes(const TagManager& tags, const TrackRowStore* rows,
                                   const ProjectDocument* document);
    static QByteArray csvFileBytes(const TagManager& tags, const ProjectDocument* document);
    // Writes `bytes` to `path` through a temporary file; throws ZentuError (domain "TagExport")
    // when the list is larger than the readers accept or the file cannot be written.
    static void writeAtomically(const QString& path, const QByteArray& bytes);

private:
    enum class Format { xml, csv };
    void exportTagList(Format format);
    void presentExportFailure(const QString& path, const QString& reason);

    Context m_context;
};
