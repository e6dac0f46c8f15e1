#pragma once

#include "Export/StackExportComposition.h"
#include "Export/StackExportItem.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace Platform {
class SerialQueue;
}

// Exports a stack as MPEG-4 movies: one movie of all its rows, one per row, or one per item. The
// outputs are planned and checked on the calling (main) thread; they are then composed and written
// one after another on the manager's own queue, and every report reaches the main thread. One
// export at a time: a second request while one runs is refused (see isExporting()).
//
// A movie replaces an older file of its name only once it is complete; a failure leaves the older
// file and the movies written before it. Dropping the manager cancels its export without a report.
class StackExportManager : public std::enable_shared_from_this<StackExportManager> {
public:
    using ExportItem = StackExportItem;
    using RowGroup = StackExportRowGroup;
    using TimelineSource = StackExportSource;
    enum class ExportMode { singleVideo, rowByRow, individualClips };

    static std::shared_ptr<StackExportManager> make();
    ~StackExportManager();
    StackExportManager(const StackExportManager&) = delete;
    StackExportManager& operator=(const StackExportManager&) = delete;

    // Whether clip notes are burnt into the movies (the stack's own flag).
    bool showsClipNotes = false;
    // The project's sources in timeline order, to cut clips of a multi-video project across files.
    std::vector<TimelineSource> timelineSources;
    // Folders no movie may be written into: the open project's package.
    QStringList protectedFolders;

    // Main thread: the whole export's progress (0 … 1); the movies written, in order, once; or the
    // first error, once (at once, on the calling thread, when nothing can be exported or the
    // destination is refused).
    std::function<void(double fraction)> onExportProgress;
    std::function<void(const std::vector<QUrl>& movies)> onExportCompleted;
    std::function<void(std::exception_ptr error)> onExportError;

    // The stretches of a clip over the project's sources (see StackExportComposition::clipSegments).
    std::vector<StackExportComposition::ClipSegment> clipSegments(const QUrl& url, double start,
                                                                  double end) const;

    // Main thread. One movie at `moviePath`; one movie per row with items, named after the row, in
    // `folder`; one movie per item, named after its row and its position in it, in `folder`.
    void exportSingleVideo(const std::vector<RowGroup>& rows, const QString& moviePath);
    void exportRowByRow(const std::vector<RowGroup>& rows, const QString& folder);
    void exportIndividualClips(const std::vector<RowGroup>& rows, const QString& folder);

    bool isExporting() const { return m_exporting; }

    // A row name as a file-name stem: letters (of every script) and digits, "-", "_" and spaces,
    // trimmed; "Row" when nothing is left.
    static QString sanitizeFilename(const QString& name);

private:
    struct Output {
        QString path;
        std::vector<ExportItem> items;
        double progressOffset = 0;
        double progressTotal = 0;
    };
    struct Job;

    StackExportManager() = default;
    bool refuseWhileExporting();
    std::exception_ptr checkDestinations(const std::vector<Output>& outputs) const;
    void start(std::vector<Output> outputs);
    void reportError(std::exception_ptr error);

    bool m_exporting = false;
    std::shared_ptr<Job> m_job;
    std::unique_ptr<Platform::SerialQueue> m_queue;
};
